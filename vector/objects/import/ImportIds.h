#pragma once
// Resource ids of the import library.

#define IDS_IMPORT_EMFFILTER 3171
#define IDS_IMPORT_EMFEXT 3172
#define IDS_IMPORT_ALLFORMATS 3173

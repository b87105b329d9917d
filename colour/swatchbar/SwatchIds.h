#pragma once
// Resource identifiers of the colour palette bar.

#define IDS_SWATCH_OPENFILTER 32202
#define IDS_SWATCH_SAVEFILTER 32203
#define IDS_SWATCH_SAVETITLE 32204
#define IDS_SWATCH_DEFAULTPAL 32212
#define IDS_SWATCH_REPLACE 32213

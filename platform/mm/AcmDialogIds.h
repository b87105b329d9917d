#pragma once
// The controls of the format chooser (acmFormatChoose). A caller's own
// template (ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE) uses the same ids: the
// name list, the format tag list, the attributes list, OK and Cancel, and
// the help button that ACMFORMATCHOOSE_STYLEF_SHOWHELP shows.
#define IDD_ACMFORMATCHOOSE_CMB_CUSTOM 100
#define IDD_ACMFORMATCHOOSE_CMB_FORMATTAG 101
#define IDD_ACMFORMATCHOOSE_CMB_FORMAT 102
#define IDD_ACMFORMATCHOOSE_BTN_HELP 1038

// Internal: the chooser's own template in the multimedia layer's resources.
#define IDD_KN_ACMFORMATCHOOSE 1600

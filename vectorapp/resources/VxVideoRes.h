#pragma once
// Resources of Create Video File's options page.

#define IDD_VIDEO_OPTIONS 332
#define IDC_VIDEO_FRAMETYPE 1561
#define IDC_VIDEO_PLAYAFTER 1522
#define IDS_FRAME_BASED 24008
#define IDS_FIELD_ORDER_A 24009
#define IDS_FIELD_ORDER_B 24010

#pragma once
// Resource ids of the V-LAN deck plug-in.
#define IDC_DS_PORT 501
#define IDC_DS_PREROLL 503
#define IDC_DS_FORMAT 505
#define IDC_DS_PREROLL_SPIN 506
#define IDS_DS_DESCRIPTION 201
#define IDS_DS_NTSC_NDF 600
#define IDS_DS_NTSC_DF 601
#define IDS_DS_PAL 602
#define IDS_DS_COM1 603
#define IDS_DS_COM2 604

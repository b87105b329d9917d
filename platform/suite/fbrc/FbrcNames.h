#pragma once
// Names the paint program keeps its settings under. The resource library
// holds each of them as a string too (ids beside); every reader and writer
// uses these.

#define FBRC_REGISTRY_KEY "Kinovia"                                // 20001
#define FBRC_GALLERY_KEY "Software\\Kinovia\\framebrush\\Gallery" // 20002
#define FBRC_INI_LIMITS "Limits"                                   // 20003
#define FBRC_INI_NOTICEDELAY "NoticeDelay"                         // 20004
#define FBRC_INI_FILE "framebrush.ini"                             // 20014
#define FBRC_INI_GALLERY "Gallery"                                 // 20016
#define FBRC_INI_TOOLBITMAP "ToolBitmap"                           // 20017
#define FBRC_INI_MAXFRAMES "MaxFrames"                             // 20019

// Profile sections 26140-26151.
#define FBRC_SECTION_26140 "Settings"
#define FBRC_SECTION_26141 "StdToolBar"
#define FBRC_SECTION_26142 "StatusBar"
#define FBRC_SECTION_26143 "OptionBar"
#define FBRC_SECTION_26144 "ColorBar"
#define FBRC_SECTION_26145 "NavigatorBar"
#define FBRC_SECTION_26146 "FrameStripBar"
#define FBRC_SECTION_26147 "ColorPaletteBar"
#define FBRC_SECTION_26148 "PaintManagerBar"
#define FBRC_SECTION_26149 "GalleryWindow"
#define FBRC_SECTION_26150 "Tools"
#define FBRC_SECTION_26151 "Preferences"

// The twelve section names by id - 26140.
inline const char* const kFbrcSections[12] = {
    FBRC_SECTION_26140, FBRC_SECTION_26141, FBRC_SECTION_26142, FBRC_SECTION_26143,
    FBRC_SECTION_26144, FBRC_SECTION_26145, FBRC_SECTION_26146, FBRC_SECTION_26147,
    FBRC_SECTION_26148, FBRC_SECTION_26149, FBRC_SECTION_26150, FBRC_SECTION_26151,
};

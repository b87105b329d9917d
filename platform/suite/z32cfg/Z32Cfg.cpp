/*
 * Describes the suite's interface font, building it in a zeroed local that is copied out whole.
 */
#include "platform/suite/z32cfg/Z32Cfg.h"

#include <cstring>

int z32CfgGetDefaultFont(HINSTANCE, int nWhich, LOGFONTA* pFont) {
    if (!pFont || nWhich != Z32CFG_FONT_INTERFACE)
        return 0;
    LOGFONTA font{};
    // Negative for character height: 8 points at 96 dpi are 8 * 96 / 72, about 11 pixels.
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(font.lfFaceName, "MS Sans Serif");
    *pFont = font;
    return 1;
}

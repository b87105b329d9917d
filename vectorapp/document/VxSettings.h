#pragma once
// The vector program's settings: the registry profile (window and bar
// layout, preferences, video options, the last New frame format), the
// delay level in "quarro32.ini" and the default object style in "VX.CFG".
// Each settings class reads its values once at start-up and writes them
// when the main window closes.

#include <array>
#include <string>

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "vector/render/CzStyle.h"

class CWinApp;

class CConfig : public CObject {
public:
    explicit CConfig(LPCSTR pszSection) : m_strSection(pszSection) {}
    virtual int fnLoad(LPCSTR pszAppName) = 0;
    virtual int fnSave() = 0;
    CString m_strSection;
};

// The production library window's placement.
class CLibWindowUI : public CObject {
public:
    void fnCopy(const CLibWindowUI& other);
    int32_t m_nReserved = 0;
    int32_t m_nVisible = 1;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

// Visibility of one bar ("StdToolBar" ...).
struct VxBarUI {
    const char* section;
    int visible;
};

class CUIConfig : public CConfig {
public:
    CUIConfig();
    int fnLoad(LPCSTR pszAppName) override;
    int fnSave() override;

    // Bars of the settings, in the order they are stored.
    enum Bar { STD_TOOL, OPT_TOOL, EDIT_TOOL, STATUS_BAR, OBJ_STYLE, COLOR_PAL, BAR_COUNT };
    static const char* fnBarSection(int nBar);

    int m_nVxVersion = 0;
    int m_nVxUIVersion = 0;
    int m_bBigButton = 0;
    int m_bColorButton = 1;
    int m_bToolTip = 1;
    std::array<COLORREF, 16> m_customColors{};
    int m_nActiveTool = 1; // tool id - 500
    int m_nShowCmd = 3;
    int m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0;
    std::array<int, BAR_COUNT> m_barVisible{};
    int m_nObjStylePage = 0;
    int m_nColorPalPage = 0;
    int m_bColorPalCompact = 1;
    CLibWindowUI m_libWindow;
    int m_nTreeViewWidth = 0;
    int m_nThumbSizeIndex = 2;
    CString m_strSampleChar = "A";
    int m_nSampleType = 0;
    CString m_strHWLibPath, m_strImgHWLibPath, m_strVideoHWLibPath;
    int m_bEnableSaveToLib = 0, m_bImgEnableSaveToLib = 0, m_bVideoEnableSaveToLib = 0;

    // The default-style file: the suite's data folder and "VX.CFG".
    std::string fnStyleFilePath() const;

    static const COLORREF s_builtinColors[16];
};

class CPreferenceConfig : public CConfig {
public:
    CPreferenceConfig() : CConfig("Preference") {}
    int fnLoad(LPCSTR pszAppName) override;
    int fnSave() override;
    void fnCopy(const CPreferenceConfig& other);

    int m_bUndo = 1;
    int m_nUndoLevel = 99;
    int m_nMRU = 9;
    double m_dMovement = 1.0;
    int m_nSelectMode = 1;
    int m_nColorFilter = 2;
    int m_nTitleSafe = 10;
    int m_nDisplayQuality = 0;
    // The colour standard (0 NTSC, 1 PAL) kept while the filter is off.
    int m_nColorStandard = 0;
};

class CVideoConfig : public CConfig {
public:
    CVideoConfig() : CConfig("VXVideo") {}
    int fnLoad(LPCSTR pszAppName) override;
    int fnSave() override;
    int m_bPlayAfterSaved = 0;
    int m_nFieldBased = 0;
};

class CLastNewFrameFmt : public CConfig {
public:
    CLastNewFrameFmt() : CConfig("LastNewFrameFormat") {}
    int fnLoad(LPCSTR pszAppName) override;
    int fnSave() override;
    int m_bStandard = 1;
    int m_nStandardIdx = 8;
    int m_nUserWidth = 320;
    int m_nUserHeight = 240;
    int m_bKeepRatio = 1;
    int m_nFrameCount = 30;
    double m_dFrameRate = 29.97;
};

// The delay of the delayed-update timer in milliseconds, by the
// "DelayTimerLevel" of the program's section in "quarro32.ini" (1..5; any
// other value counts as 2).
int VxDelayTimerMs(int nLevel);
int VxReadDelayTimerLevel(LPCSTR pszAppName);

// The program-wide settings.
CUIConfig& VxUIConfig();
CPreferenceConfig& VxPreferences();
CVideoConfig& VxVideoConfig();
CLastNewFrameFmt& VxLastNewFrameFmt();
BOOL IsUndoEnabled();

// The default object style, and the built-in one (with the gradient
// plug-in's default options; the path may be empty).
CzStyle& VxDefaultStyle();
void VxBuildBuiltinStyle(CzStyle* pStyle, const char* pszGradPluginPath);
// TRUE when every field of a stored style lies within its bounds.
BOOL VxIsStyleUsable(const CzStyle& style);
// Reads "VX.CFG" into the default style: a missing file or one without a
// valid style gives the built-in style; a damaged one warns once (21014).
int LoadDefaultStyle();
// Writes the version record and the default style to "VX.CFG", replacing
// the file only once the new one is whole; 21015 on failure.
int SaveDefaultStyle();
// The settings written at close, in order; the first failure shows 21005
// and stops (the style file is then not written). TRUE when all went.
BOOL VxSaveAllSettings();

// Size of "VX.CFG": the 12-byte version record and the style record.
constexpr size_t VX_CFG_SIZE = 12 + sizeof(CzStyle);
static_assert(VX_CFG_SIZE == 8740, "VX.CFG is 8740 bytes");

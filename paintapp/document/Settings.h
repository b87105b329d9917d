#pragma once
// The paint program's settings: three values in a private INI file in the
// Windows folder, everything else in the profile sections 26141-26151 of
// the resource library.

#include <map>
#include <string>

#include "platform/base/Color.h"
#include "platform/mfc/CObject.h"

// Section ids of the profile.
enum : int {
    FRB_SEC_TOOLBAR = 26141,
    FRB_SEC_STATUSBAR = 26142,
    FRB_SEC_OPTIONBAR = 26143,
    FRB_SEC_COLORBAR = 26144,
    FRB_SEC_NAVIGATOR = 26145,
    FRB_SEC_FRAMESTRIP = 26146,
    FRB_SEC_PALETTE = 26147,
    FRB_SEC_PAINTMANAGER = 26148,
    FRB_SEC_GALLERY = 26149,
    FRB_SEC_TOOLS = 26150,
    FRB_SEC_GENERAL = 26151,
};

// Where profile values live: the application's profile in the program, a
// map in tests.
class IFrbProfile {
public:
    virtual ~IFrbProfile() = default;
    virtual int fnGetInt(const char* pszSection, const char* pszKey, int nDefault) = 0;
    virtual void fnWriteInt(const char* pszSection, const char* pszKey, int nValue) = 0;
    virtual std::string fnGetString(const char* pszSection, const char* pszKey, const char* pszDefault) = 0;
    virtual void fnWriteString(const char* pszSection, const char* pszKey, const char* pszValue) = 0;
};

// A profile held in memory.
class CFrbMemoryProfile : public IFrbProfile {
public:
    int fnGetInt(const char* pszSection, const char* pszKey, int nDefault) override;
    void fnWriteInt(const char* pszSection, const char* pszKey, int nValue) override;
    std::string fnGetString(const char* pszSection, const char* pszKey, const char* pszDefault) override;
    void fnWriteString(const char* pszSection, const char* pszKey, const char* pszValue) override;
    std::map<std::string, std::string> m_values; // "section\\key"
};

// Section ids to section names.
class CConfig : public CObject {
public:
    int fnLoadSections(const char* pszName);
    int fnGetInt(int nSection, const char* pszKey, int nDefault);
    void fnWriteInt(int nSection, const char* pszKey, int nValue);
    // The value, also copied into pszOut (260 characters) when given.
    std::string fnGetString(int nSection, const char* pszKey, const char* pszDefault, char* pszOut = nullptr);
    void fnWriteString(int nSection, const char* pszKey, const char* pszValue);
    const char* fnSectionName(int nSection) const;

    std::string m_strName;
    std::string m_sections[12];
    IFrbProfile* m_pProfile = nullptr;
};

CConfig& FrbConfig();

// The INI values (read once, never written).
struct FrbIniSettings {
    int bToolBitmap = 1;  // gallery thumbnails carry the tool's button bitmap
    int nMaxFrames = 900; // 30..32767
    int nNoticeDelay = 3; // seconds
};
// Reads them from the INI file at pszPath (a missing file gives the
// defaults), clamping the frame limit.
FrbIniSettings FrbReadIniSettings(const char* pszPath);
// The INI path: the Windows folder and the resource library's file name.
std::string FrbIniPath();

// The profile values the settings stages load and save.
struct FrbSettings {
    int nColorButton = 6;
    int bBigButton = 0;
    int bToolTip = 1;
    int bFileNewKeepRatio = 1;
    int bFileNewUseStdSize = 1;
    int nFileNewStdSize = 8;
    int nFileNewWidth = 320;
    int nFileNewHeight = 240;
    int nFileNewFrames = 15;
    double dFileNewRate = 29.97;
    std::string strDefPath;
    int bEnableUndo = 1;
    int nUndoLevel = 10;
    int nFilterMode = 2;
    int nSizeMRU = 8;
    int bResetFrame = 0;
    int nSafeRegion = 10;
    int bEnableSkip = 1;
    int nFrameSkip = 2;
    int bMacroPlay = 0;
    COLORREF crColorFill = 0xFF0000;
    int nPlayOn = 2;
    int nPlayBy = 1;
    int bCreateWhole = 1;
    int bPlayAfter = 0;
    int nToolId = 500;
    COLORREF crFore = 0;
    COLORREF crBack = 0xFFFFFF;
};

FrbSettings& FrbSettingsValues();

// Reads the profile values of the settings load with their clamps.
// bManyColours: the display shows more than 256 colours (automatic button
// colours 6, else 1). pszCurDir is the default of FileDefPathName.
void FrbReadSettingValues(CConfig& config, FrbSettings& s, bool bManyColours, const char* pszCurDir);
// Writes every value the settings save stores; pszCurDir becomes
// FileDefPathName.
void FrbWriteSettingValues(CConfig& config, const FrbSettings& s, const char* pszCurDir);

// A tool panel id 500-509; others become 500.
int FrbClampToolId(int nId);
// A rate written as "%f" does, in any locale, and read back.
std::string FrbFormatRate(double dRate);
double FrbParseRate(const std::string& text, double dDefault);

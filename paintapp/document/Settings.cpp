/*
 * Moves the program's settings between a profile or an INI file and plain structures. Each profile
 * access goes through CConfig, which turns a section id into a name and passes the call to
 * whichever IFrbProfile is attached; with none attached, reads give the caller's default and
 * writes do nothing. fnLoadSections has to run before values are read or written, because until
 * then the section names are empty. FrbReadSettingValues and FrbWriteSettingValues use the same
 * sections and keys, so a key changed in one must be changed in the other. Range limits are
 * applied on reading, not on writing.
 */
#include "paintapp/document/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/fbrc/FbrcNames.h"

namespace {
std::string Key(const char* s, const char* k) {
    return std::string(s ? s : "") + "\\" + (k ? k : "");
}
} // namespace

// from_chars leaves v alone when the text has no leading number or the number overflows, so such
// entries give nDefault. Trailing text is ignored: "12abc" reads as 12.
int CFrbMemoryProfile::fnGetInt(const char* pszSection, const char* pszKey, int nDefault) {
    auto it = m_values.find(Key(pszSection, pszKey));
    if (it == m_values.end())
        return nDefault;
    int v = nDefault;
    std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
    return v;
}

// Stored as decimal text, so fnGetString can read the same entry.
void CFrbMemoryProfile::fnWriteInt(const char* pszSection, const char* pszKey, int nValue) {
    m_values[Key(pszSection, pszKey)] = std::to_string(nValue);
}

std::string CFrbMemoryProfile::fnGetString(const char* pszSection, const char* pszKey, const char* pszDefault) {
    auto it = m_values.find(Key(pszSection, pszKey));
    return it == m_values.end() ? std::string(pszDefault ? pszDefault : "") : it->second;
}

void CFrbMemoryProfile::fnWriteString(const char* pszSection, const char* pszKey, const char* pszValue) {
    m_values[Key(pszSection, pszKey)] = pszValue ? pszValue : "";
}

int CConfig::fnLoadSections(const char* pszName) {
    m_strName = pszName ? pszName : "";
    // Copies exactly the twelve names that fnSectionName can index, so the two bounds and the size
    // of m_sections must change together.
    for (int i = 0; i < 12; ++i)
        m_sections[i] = kFbrcSections[i];
    return TRUE;
}

// Ids count from 26140, so 26151 (FRB_SEC_GENERAL) gives index 11, the last one. Any other id
// gives an empty name rather than an error. The pointer belongs to m_sections and must not be kept
// across another fnLoadSections.
const char* CConfig::fnSectionName(int nSection) const {
    int i = nSection - 26140;
    return i >= 0 && i < 12 ? m_sections[i].c_str() : "";
}

int CConfig::fnGetInt(int nSection, const char* pszKey, int nDefault) {
    return m_pProfile ? m_pProfile->fnGetInt(fnSectionName(nSection), pszKey, nDefault) : nDefault;
}

void CConfig::fnWriteInt(int nSection, const char* pszKey, int nValue) {
    if (m_pProfile)
        m_pProfile->fnWriteInt(fnSectionName(nSection), pszKey, nValue);
}

// The returned string is always whole; only the copy in pszOut is cut, to 259 bytes plus the
// terminator.
std::string CConfig::fnGetString(int nSection, const char* pszKey, const char* pszDefault, char* pszOut) {
    std::string v = m_pProfile ? m_pProfile->fnGetString(fnSectionName(nSection), pszKey, pszDefault)
                               : std::string(pszDefault ? pszDefault : "");
    if (pszOut) {
        size_t n = std::min(v.size(), size_t(259));
        std::memcpy(pszOut, v.data(), n);
        pszOut[n] = 0;
    }
    return v;
}

void CConfig::fnWriteString(int nSection, const char* pszKey, const char* pszValue) {
    if (m_pProfile)
        m_pProfile->fnWriteString(fnSectionName(nSection), pszKey, pszValue);
}

// Built on the first call and shared by all callers; its m_pProfile stays null until someone
// attaches a profile.
CConfig& FrbConfig() {
    static CConfig s_config;
    return s_config;
}

FrbSettings& FrbSettingsValues() {
    static FrbSettings s_settings;
    return s_settings;
}

std::string FrbIniPath() {
    char folder[260] = {};
    GetWindowsDirectory(folder, sizeof folder);
    return std::string(folder) + "/" + FBRC_INI_FILE;
}

FrbIniSettings FrbReadIniSettings(const char* pszPath) {
    FrbIniSettings s;
    s.bToolBitmap = int(GetPrivateProfileInt(FBRC_INI_GALLERY, FBRC_INI_TOOLBITMAP, 1, pszPath));
    // The cast makes a negative entry negative again, so -5 is raised to 30 instead of passing as
    // a huge unsigned number; 40000 comes down to 32767.
    int frames = int(GetPrivateProfileInt(FBRC_INI_LIMITS, FBRC_INI_MAXFRAMES, 900, pszPath));
    s.nMaxFrames = std::clamp(frames, 30, 32767);
    s.nNoticeDelay = int(GetPrivateProfileInt(FBRC_INI_LIMITS, FBRC_INI_NOTICEDELAY, 3, pszPath));
    return s;
}

// Does not pick the nearest bound: 510 becomes 500, not 509.
int FrbClampToolId(int nId) {
    return nId >= 500 && nId <= 509 ? nId : 500;
}

// Gives 29.97 as "29.970000". to_chars writes no terminator, so the string is built from the end
// pointer.
std::string FrbFormatRate(double dRate) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, dRate, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

double FrbParseRate(const std::string& text, double dDefault) {
    double v = dDefault;
    const char* b = text.data();
    // from_chars does not skip leading blanks, so " 25" would otherwise fail and give the default.
    while (b < text.data() + text.size() && *b == ' ')
        ++b;
    auto r = std::from_chars(b, text.data() + text.size(), v);
    return r.ec == std::errc() ? v : dDefault;
}

void FrbReadSettingValues(CConfig& c, FrbSettings& s, bool bManyColours, const char* pszCurDir) {
    s.nColorButton = c.fnGetInt(FRB_SEC_TOOLS, "ColorButton", 1);
    // Only a stored 2 survives. Any other value, including a missing one, is replaced by the
    // choice for the current display, so a 6 saved earlier becomes 1 on a display with few
    // colours.
    if (s.nColorButton != 2)
        s.nColorButton = bManyColours ? 6 : 1;
    s.bBigButton = c.fnGetInt(FRB_SEC_TOOLS, "BigButton", 0);
    s.bToolTip = c.fnGetInt(FRB_SEC_TOOLS, "ToolTip", 1);
    s.bFileNewKeepRatio = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgKeepRatio", 1);
    s.bFileNewUseStdSize = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgUseStdSize", 1);
    s.nFileNewStdSize = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgStdSize", 8);
    s.nFileNewWidth = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgCustomWidth", 320);
    s.nFileNewHeight = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgCustomHeight", 240);
    s.nFileNewFrames = c.fnGetInt(FRB_SEC_TOOLS, "FileNewDlgFrames", 15);
    // The text default covers a missing key, the numeric one a value that cannot be parsed.
    s.dFileNewRate = FrbParseRate(c.fnGetString(FRB_SEC_TOOLS, "FileNewDlgFrameRate", "29.97"), 29.97);
    s.strDefPath = c.fnGetString(FRB_SEC_TOOLS, "FileDefPathName", pszCurDir ? pszCurDir : "");
    s.bEnableUndo = c.fnGetInt(FRB_SEC_GENERAL, "EnableUndo", 1);
    // A stored 0 becomes 1 and 500 becomes 99.
    s.nUndoLevel = std::clamp(c.fnGetInt(FRB_SEC_GENERAL, "UndoLevel", 10), 1, 99);
    s.nFilterMode = c.fnGetInt(FRB_SEC_GENERAL, "FilterMode", 2);
    // The recent-file list has 9 entries: more would give menu ids past it.
    s.nSizeMRU = std::clamp(c.fnGetInt(FRB_SEC_GENERAL, "SizeMRU", 8), 1, 9);
    s.bResetFrame = c.fnGetInt(FRB_SEC_GENERAL, "ResetFrame", 0);
    s.nSafeRegion = c.fnGetInt(FRB_SEC_GENERAL, "SafeRegion", 10);
    s.bEnableSkip = c.fnGetInt(FRB_SEC_GENERAL, "EnableSkip", 1);
    s.nFrameSkip = c.fnGetInt(FRB_SEC_GENERAL, "FrameSkip", 2);
    s.bMacroPlay = c.fnGetInt(FRB_SEC_GENERAL, "MacroPlay", 0);
    s.crColorFill = COLORREF(c.fnGetInt(FRB_SEC_GENERAL, "ColorFill", 0xFF0000));
    // Narrowing to 16 bits restores the sign lost in the masked write: 65535 reads back as -1.
    s.nPlayOn = int16_t(c.fnGetInt(FRB_SEC_TOOLS, "PlayOn", 2));
    s.nPlayBy = int16_t(c.fnGetInt(FRB_SEC_TOOLS, "PlayBy", 1));
    s.bCreateWhole = c.fnGetInt(FRB_SEC_TOOLS, "CreateWhole", 1);
    s.bPlayAfter = c.fnGetInt(FRB_SEC_TOOLS, "PlayAfter", 0);
    s.crFore = COLORREF(c.fnGetInt(FRB_SEC_TOOLS, "FGColor", 0));
    s.crBack = COLORREF(c.fnGetInt(FRB_SEC_TOOLS, "BGColor", 0xFFFFFF));
    // A missing key selects 508, while a stored id outside the panel range falls back to 500.
    s.nToolId = FrbClampToolId(c.fnGetInt(FRB_SEC_TOOLS, "ToolID", 508));
}

// Takes the settings as const, so nothing is normalised here: an UndoLevel of 500 is stored as it
// stands and limited at the next load.
void FrbWriteSettingValues(CConfig& c, const FrbSettings& s, const char* pszCurDir) {
    c.fnWriteInt(FRB_SEC_GENERAL, "EnableUndo", s.bEnableUndo);
    c.fnWriteInt(FRB_SEC_GENERAL, "UndoLevel", s.nUndoLevel);
    c.fnWriteInt(FRB_SEC_GENERAL, "FilterMode", s.nFilterMode);
    c.fnWriteInt(FRB_SEC_GENERAL, "SizeMRU", s.nSizeMRU);
    c.fnWriteInt(FRB_SEC_GENERAL, "ResetFrame", s.bResetFrame);
    c.fnWriteInt(FRB_SEC_GENERAL, "SafeRegion", s.nSafeRegion);
    c.fnWriteInt(FRB_SEC_GENERAL, "EnableSkip", s.bEnableSkip);
    c.fnWriteInt(FRB_SEC_GENERAL, "FrameSkip", s.nFrameSkip);
    c.fnWriteInt(FRB_SEC_GENERAL, "MacroPlay", s.bMacroPlay);
    c.fnWriteInt(FRB_SEC_GENERAL, "ColorFill", int(s.crColorFill));
    c.fnWriteInt(FRB_SEC_TOOLS, "ToolID", s.nToolId);
    c.fnWriteInt(FRB_SEC_TOOLS, "FGColor", int(s.crFore));
    c.fnWriteInt(FRB_SEC_TOOLS, "BGColor", int(s.crBack));
    c.fnWriteInt(FRB_SEC_TOOLS, "ColorButton", s.nColorButton);
    c.fnWriteInt(FRB_SEC_TOOLS, "BigButton", s.bBigButton);
    c.fnWriteInt(FRB_SEC_TOOLS, "ToolTip", s.bToolTip);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgKeepRatio", s.bFileNewKeepRatio);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgUseStdSize", s.bFileNewUseStdSize);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgStdSize", s.nFileNewStdSize);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgCustomWidth", s.nFileNewWidth);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgCustomHeight", s.nFileNewHeight);
    c.fnWriteInt(FRB_SEC_TOOLS, "FileNewDlgFrames", s.nFileNewFrames);
    // Kept as text because the profile interface has no floating-point type; FrbParseRate reads it
    // back.
    c.fnWriteString(FRB_SEC_TOOLS, "FileNewDlgFrameRate", FrbFormatRate(s.dFileNewRate).c_str());
    // A given pszCurDir wins over strDefPath, which itself keeps its old value until the next
    // load.
    c.fnWriteString(FRB_SEC_TOOLS, "FileDefPathName", pszCurDir ? pszCurDir : s.strDefPath.c_str());
    // Stores the low 16 bits as a non-negative number, -1 as 65535; the reader's int16_t cast
    // undoes it.
    c.fnWriteInt(FRB_SEC_TOOLS, "PlayOn", s.nPlayOn & 0xFFFF);
    c.fnWriteInt(FRB_SEC_TOOLS, "PlayBy", s.nPlayBy);
    c.fnWriteInt(FRB_SEC_TOOLS, "CreateWhole", s.bCreateWhole);
    c.fnWriteInt(FRB_SEC_TOOLS, "PlayAfter", s.bPlayAfter);
}

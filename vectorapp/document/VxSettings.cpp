// The vector program's settings.

#include "vectorapp/document/VxSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zur/Zur.h"
#include "platform/user/User.h"
#include "vector/objects/CzvxFile.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"

namespace {

constexpr int kModuleStart = 16065;

// The profile call returns an unsigned value; the cast turns it back into a signed one, so
// negative entries and the -1 default used for the custom colours survive.
int GetInt(LPCSTR section, LPCSTR key, int def) {
    return static_cast<int>(AfxGetApp()->GetProfileInt(section, key, def));
}

bool PutInt(LPCSTR section, LPCSTR key, int value) {
    return AfxGetApp()->WriteProfileInt(section, key, value) != FALSE;
}

bool PutString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return AfxGetApp()->WriteProfileString(section, key, value) != FALSE;
}

// Indexed by CUIConfig::Bar, so the order here must follow that enum. A new bar needs an entry in
// both places, or its visibility would be kept under another bar's section.
const char* const kBarSections[CUIConfig::BAR_COUNT] = {"StdToolBar", "OptToolBar", "EditToolBar",
                                                         "StatusBar",  "ObjStylePal", "ColorPal"};

} // namespace

void CLibWindowUI::fnCopy(const CLibWindowUI& other) {
    m_nReserved = other.m_nReserved;
    m_nVisible = other.m_nVisible;
    m_nX = other.m_nX;
    m_nY = other.m_nY;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
}

// A COLORREF holds blue in the high byte and red in the low one, so 0x0000FF is pure red and
// 0xFF0000 pure blue.
const COLORREF CUIConfig::s_builtinColors[16] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF,
                                                 0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x0080FF, 0xFF8000,
                                                 0x80FF00, 0xFF0080, 0x8000FF, 0x00FF80};

// Fills the two arrays whose defaults are not all zero, so the object has usable colours and
// visible bars even before fnLoad runs.
CUIConfig::CUIConfig() : CConfig("UIConfig") {
    for (int i = 0; i < 16; ++i)
        m_customColors[static_cast<size_t>(i)] = s_builtinColors[i];
    m_barVisible.fill(1);
}

const char* CUIConfig::fnBarSection(int nBar) {
    return nBar >= 0 && nBar < BAR_COUNT ? kBarSections[nBar] : "";
}

// The file name is appended directly, so the folder has to end with its own separator. If no
// folder is found, the bare name is returned and the file is looked for in the current directory.
std::string CUIConfig::fnStyleFilePath() const {
    char folder[MAX_PATH] = {0};
    if (!z32GetQuarroTempDir(folder))
        return "VX.CFG";
    return std::string(folder) + "VX.CFG";
}

// The argument is not used. Missing entries take the defaults given here, and stored numbers are
// taken as they are, without range checks; the result is 1 in every case.
int CUIConfig::fnLoad(LPCSTR) {
    m_nVxVersion = GetInt("UIConfig", "VxVersion", 0);
    m_nVxUIVersion = GetInt("UIConfig", "VxUIVersion", 0);
    m_bBigButton = GetInt("UIConfig", "BigButton", 0);
    m_bColorButton = GetInt("UIConfig", "ColorButton", 1);
    m_bToolTip = GetInt("UIConfig", "ToolTip", 1);
    for (int i = 0; i < 16; ++i) {
        char key[20];
        std::snprintf(key, sizeof key, "CustomColor%d", i);
        // -1 marks a missing entry. It cannot be confused with a stored colour, since even white
        // is 0xFFFFFF, which reads as 16777215.
        const int value = GetInt("UIConfig", key, -1);
        m_customColors[static_cast<size_t>(i)] = value == -1 ? s_builtinColors[i] : static_cast<COLORREF>(value);
    }
    m_nActiveTool = GetInt("UIConfig", "ActiveTool", 1);
    // fnSave writes 2 as the layout version, so a stored tool is kept only when this layout wrote
    // it; a first start reads 0 and lands here too.
    if (m_nVxUIVersion != 2)
        m_nActiveTool = 1; // the Shape tool after a first start or an old layout
    const int screenW = ::GetSystemMetrics(SM_CXFULLSCREEN), screenH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    m_nShowCmd = GetInt("MainWindowUI", "ShowCmd", 3);
    m_nX = GetInt("MainWindowUI", "X", 0);
    m_nY = GetInt("MainWindowUI", "Y", 0);
    m_nWidth = GetInt("MainWindowUI", "Width", screenW);
    m_nHeight = GetInt("MainWindowUI", "Height", screenH);
    for (int bar = 0; bar < BAR_COUNT; ++bar)
        m_barVisible[static_cast<size_t>(bar)] = GetInt(kBarSections[bar], "Visible", 1);
    m_nObjStylePage = GetInt("ObjStylePal", "PageNO", 0);
    m_nColorPalPage = GetInt("ColorPal", "PageNO", 0);
    m_bColorPalCompact = GetInt("ColorPal", "Compact", 1);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    m_libWindow.m_nReserved = 0;
    // By default the library window takes the right third of the screen at full height. On a
    // screen 1920 wide, cx / 3 is 640, so X becomes 640 short of the edge, 1280, and the width
    // 640.
    m_libWindow.m_nX = GetInt("HoardWindowUI", "X", cx - cx / 3 > 0 ? cx - cx / 3 : 0);
    m_libWindow.m_nY = GetInt("HoardWindowUI", "Y", 0);
    m_libWindow.m_nWidth = GetInt("HoardWindowUI", "Width", cx / 3);
    m_libWindow.m_nHeight = GetInt("HoardWindowUI", "Height", cy);
    m_libWindow.m_nVisible = GetInt("HoardWindowUI", "Visible", 1);
    // The default depends on the width just read, so this line has to follow the one that loads
    // m_nWidth: a window 640 wide gives a tree 320 wide.
    m_nTreeViewWidth = GetInt("HoardWindowUI", "TreeViewWidth", m_libWindow.m_nWidth / 2);
    m_nThumbSizeIndex = GetInt("HoardWindowUI", "ThumbSizeIndex", 2);
    m_strSampleChar = AfxGetApp()->GetProfileString("DefaultStyleSample", "SampleChar", "A");
    m_nSampleType = GetInt("DefaultStyleSample", "SampleType", 0);
    CWinApp* app = AfxGetApp();
    m_strHWLibPath = app->GetProfileString("WorkPaths", "HWLibPath", "");
    m_bEnableSaveToLib = GetInt("WorkPaths", "EnableSaveToLib", 0);
    m_strImgHWLibPath = app->GetProfileString("WorkPaths", "ImgHWLibPath", "");
    m_bImgEnableSaveToLib = GetInt("WorkPaths", "ImgEnableSaveToLib", 0);
    m_strVideoHWLibPath = app->GetProfileString("WorkPaths", "VideoHWLibPath", "");
    m_bVideoEnableSaveToLib = GetInt("WorkPaths", "VideoEnableSaveToLib", 0);
    return 1;
}

// Writes the values in a chain that stops at the first failure and then returns 0; entries written
// before it stay in the profile. The two version entries get fixed numbers, not the members fnLoad
// filled, so a save marks the profile as the current layout.
int CUIConfig::fnSave() {
    bool ok = PutInt("UIConfig", "VxVersion", 89) && PutInt("UIConfig", "VxUIVersion", 2) &&
              PutInt("UIConfig", "BigButton", m_bBigButton) && PutInt("UIConfig", "ColorButton", m_bColorButton) &&
              PutInt("UIConfig", "ToolTip", m_bToolTip) && PutInt("UIConfig", "ActiveTool", m_nActiveTool);
    for (int i = 0; ok && i < 16; ++i) {
        char key[20];
        std::snprintf(key, sizeof key, "CustomColor%d", i);
        // The colour goes through int both ways, here and in fnLoad, so its bits come back
        // unchanged.
        ok = PutInt("UIConfig", key, static_cast<int>(m_customColors[static_cast<size_t>(i)]));
    }
    ok = ok && PutInt("MainWindowUI", "ShowCmd", m_nShowCmd) && PutInt("MainWindowUI", "X", m_nX) &&
         PutInt("MainWindowUI", "Y", m_nY) && PutInt("MainWindowUI", "Width", m_nWidth) &&
         PutInt("MainWindowUI", "Height", m_nHeight);
    for (int bar = 0; ok && bar < BAR_COUNT; ++bar)
        ok = PutInt(kBarSections[bar], "Visible", m_barVisible[static_cast<size_t>(bar)]);
    ok = ok && PutInt("ObjStylePal", "PageNO", m_nObjStylePage) && PutInt("ColorPal", "PageNO", m_nColorPalPage) &&
         PutInt("ColorPal", "Compact", m_bColorPalCompact) && PutInt("HoardWindowUI", "X", m_libWindow.m_nX) &&
         PutInt("HoardWindowUI", "Y", m_libWindow.m_nY) && PutInt("HoardWindowUI", "Width", m_libWindow.m_nWidth) &&
         PutInt("HoardWindowUI", "Height", m_libWindow.m_nHeight) &&
         PutInt("HoardWindowUI", "Visible", m_libWindow.m_nVisible) &&
         PutInt("HoardWindowUI", "TreeViewWidth", m_nTreeViewWidth) &&
         PutInt("HoardWindowUI", "ThumbSizeIndex", m_nThumbSizeIndex) &&
         PutString("DefaultStyleSample", "SampleChar", m_strSampleChar) &&
         PutInt("DefaultStyleSample", "SampleType", m_nSampleType) &&
         PutString("WorkPaths", "HWLibPath", m_strHWLibPath) &&
         PutInt("WorkPaths", "EnableSaveToLib", m_bEnableSaveToLib) &&
         PutString("WorkPaths", "ImgHWLibPath", m_strImgHWLibPath) &&
         PutInt("WorkPaths", "ImgEnableSaveToLib", m_bImgEnableSaveToLib) &&
         PutString("WorkPaths", "VideoHWLibPath", m_strVideoHWLibPath) &&
         PutInt("WorkPaths", "VideoEnableSaveToLib", m_bVideoEnableSaveToLib);
    return ok ? 1 : 0;
}

int CPreferenceConfig::fnLoad(LPCSTR) {
    LPCSTR s = m_strSection;
    m_bUndo = GetInt(s, "Undo", 1);
    const int level = GetInt(s, "UndoLevel", 99);
    // Keeps the level within 1..99. Zero becomes 1, while negative or too large values become the
    // maximum: -5 and 150 both give 99, and 40 stays 40.
    m_nUndoLevel = level == 0 ? 1 : (level < 0 || level >= 100 ? 99 : level);
    const int mru = GetInt(s, "MRU", 9);
    // The same rule with a range of 1..9: 0 gives 1, 12 gives 9.
    m_nMRU = mru == 0 ? 1 : (mru < 0 || mru >= 10 ? 9 : mru);
    // The profile holds only a flag for the step: 0 means 1.0, anything else 0.1. fnSave writes 1
    // for every step other than 1.0, so a step of 0.5 would come back as 0.1.
    m_dMovement = GetInt(s, "Movement", 0) == 0 ? 1.0 : 0.1;
    m_nSelectMode = GetInt(s, "SelectMode", 1) != 0 ? 1 : 0;
    m_nColorFilter = GetInt(s, "ColorFilter", 2);
    m_nTitleSafe = GetInt(s, "TitleSafeRgnRange", 10);
    m_nDisplayQuality = 0;
    return 1;
}

int CPreferenceConfig::fnSave() {
    LPCSTR s = m_strSection;
    return PutInt(s, "Undo", m_bUndo) && PutInt(s, "UndoLevel", m_nUndoLevel) && PutInt(s, "MRU", m_nMRU) &&
                   PutInt(s, "Movement", m_dMovement != 1.0 ? 1 : 0) && PutInt(s, "SelectMode", m_nSelectMode) &&
                   PutInt(s, "ColorFilter", m_nColorFilter) && PutInt(s, "TitleSafeRgnRange", m_nTitleSafe) &&
                   PutInt(s, "DisplayQuality", m_nDisplayQuality)
               ? 1
               : 0;
}

void CPreferenceConfig::fnCopy(const CPreferenceConfig& other) {
    m_bUndo = other.m_bUndo;
    m_nUndoLevel = other.m_nUndoLevel;
    m_nMRU = other.m_nMRU;
    m_dMovement = other.m_dMovement;
    m_nSelectMode = other.m_nSelectMode;
    m_nColorFilter = other.m_nColorFilter;
    m_nTitleSafe = other.m_nTitleSafe;
    m_nDisplayQuality = other.m_nDisplayQuality;
    // Copied along with the rest, although fnLoad and fnSave do not touch it: the colour standard
    // lives in memory only, and a copy without it would lose the current choice.
    m_nColorStandard = other.m_nColorStandard;
}

int CVideoConfig::fnLoad(LPCSTR) {
    m_bPlayAfterSaved = GetInt(m_strSection, "PlayAfterSaved", 0);
    m_nFieldBased = GetInt(m_strSection, "FieldBased", 0);
    return 1;
}

int CVideoConfig::fnSave() {
    return PutInt(m_strSection, "PlayAfterSaved", m_bPlayAfterSaved) &&
                   PutInt(m_strSection, "FieldBased", m_nFieldBased)
               ? 1
               : 0;
}

int CLastNewFrameFmt::fnLoad(LPCSTR) {
    LPCSTR s = m_strSection;
    m_bStandard = GetInt(s, "StandardSize", 1);
    m_nStandardIdx = GetInt(s, "StandardSizeIdx", 8);
    m_nUserWidth = GetInt(s, "UserDefineWidth", 320);
    m_nUserHeight = GetInt(s, "UserDefineHeight", 240);
    // Both sides must lie within 30..2048. One bad side resets the pair, so 3000 by 480 becomes
    // 320 by 240 and not a mixture of stored and default values.
    if (m_nUserWidth < 30 || m_nUserWidth > 2048 || m_nUserHeight < 30 || m_nUserHeight > 2048) {
        m_nUserWidth = 320;
        m_nUserHeight = 240;
    }
    m_bKeepRatio = GetInt(s, "KeepRatio", 1);
    // The key is spelled this way in fnSave as well. Changing it in one place alone would make the
    // stored count unreadable and bring back the default of 30.
    m_nFrameCount = GetInt(s, "TotlaFrameNo", 30);
    // The rate is kept as text because an integer entry could not hold its fraction.
    const CString rate = AfxGetApp()->GetProfileString(s, "FrameRate", "29.97");
    char* end = nullptr;
    const double value = std::strtod(rate, &end);
    // Text that is not a number parses as 0 and falls outside 1..60, and the finite test rejects
    // infinities and NaN; all of these give 29.97. A stored "25.000" gives 25.
    m_dFrameRate = std::isfinite(value) && value > 0 && value >= 1.0 && value <= 60.0 ? value : 29.97;
    return 1;
}

int CLastNewFrameFmt::fnSave() {
    LPCSTR s = m_strSection;
    char rate[32];
    // Three decimals are kept: 29.97 is stored as "29.970". A rate of 5 gets a leading blank, "
    // 5.000", which strtod skips when it is read back.
    std::snprintf(rate, sizeof rate, "%6.3f", m_dFrameRate);
    return PutInt(s, "StandardSize", m_bStandard) && PutInt(s, "StandardSizeIdx", m_nStandardIdx) &&
                   PutInt(s, "UserDefineWidth", m_nUserWidth) && PutInt(s, "UserDefineHeight", m_nUserHeight) &&
                   PutInt(s, "KeepRatio", m_bKeepRatio) && PutInt(s, "TotlaFrameNo", m_nFrameCount) &&
                   PutString(s, "FrameRate", rate)
               ? 1
               : 0;
}

// Levels count from 1, the table from 0: level 3 gives 1500. A level outside 1..5 gives 1000, the
// same delay as level 2.
int VxDelayTimerMs(int nLevel) {
    static const int kDelays[] = {600, 1000, 1500, 2000, 2500};
    return nLevel >= 1 && nLevel <= 5 ? kDelays[nLevel - 1] : 1000;
}

// The application name selects the section of the ini file. Level 2 is returned when the Windows
// folder cannot be found, the entry is missing or its value lies outside 1..5.
int VxReadDelayTimerLevel(LPCSTR pszAppName) {
    char windows[MAX_PATH] = {0};
    if (!GetWindowsDirectory(windows, sizeof windows))
        return 2;
    const std::string ini = std::string(windows) + "/" + VxString(IDS_QUARRO_INI);
    const int level = static_cast<int>(GetPrivateProfileInt(pszAppName, "DelayTimerLevel", 2, ini.c_str()));
    return level >= 1 && level <= 5 ? level : 2;
}

// This accessor and the three after it each build their object on the first call and return that
// same object from then on, so a change made through the reference is seen by all callers.
CUIConfig& VxUIConfig() {
    static CUIConfig config;
    return config;
}

CPreferenceConfig& VxPreferences() {
    static CPreferenceConfig config;
    return config;
}

CVideoConfig& VxVideoConfig() {
    static CVideoConfig config;
    return config;
}

CLastNewFrameFmt& VxLastNewFrameFmt() {
    static CLastNewFrameFmt config;
    return config;
}

BOOL IsUndoEnabled() {
    return VxPreferences().m_bUndo;
}

// The default style.

CzStyle& VxDefaultStyle() {
    static CzStyle style;
    return style;
}

namespace {

// Writes a value at a byte offset into the style record. The type of T decides how many bytes are
// written, 8 for 1.0 and 4 for an int32_t, so it must match the field at that offset, and offset
// plus size must stay within CzStyle.
template <typename T> void Put(CzStyle* style, size_t offset, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(reinterpret_cast<BYTE*>(style) + offset, &value, sizeof value);
}

} // namespace

// Clears the whole record first, so each field not set below is zero. The gradient and texture
// defaults come from the plug-in at the path; a null path is passed on as an empty one. The same
// gradient options go into the record at three places.
void VxBuildBuiltinStyle(CzStyle* pStyle, const char* pszGradPluginPath) {
    std::memset(static_cast<void*>(pStyle), 0, sizeof *pStyle);
    GradOption grad{};
    TextureOption texture{};
    zurGetGradOption(pszGradPluginPath ? pszGradPluginPath : "", &grad, ZUR_OPTION_DEFAULT);
    zurGetTextureOption(pszGradPluginPath ? pszGradPluginPath : "", &texture, ZUR_OPTION_DEFAULT);
    Put(pStyle, 0, 1.0);
    Put<int32_t>(pStyle, 16, 1);
    Put<uint32_t>(pStyle, 20, 0x0000FF);
    Put(pStyle, 24, grad);
    Put<int32_t>(pStyle, 2156, 1);
    Put<uint32_t>(pStyle, 2160, 0xFF0000);
    Put(pStyle, 2164, grad);
    Put(pStyle, 4292, texture);
    Put<int32_t>(pStyle, 6424, 1);
    CzGradFill fill;
    fill.fnSetDefault();
    Put(pStyle, 6440, fill);
    // Has to come after the fill is stored: it replaces the first four bytes of that default fill
    // with white and would be overwritten if the two were swapped.
    Put<uint32_t>(pStyle, 6440, 0xFFFFFF);
    Put<int32_t>(pStyle, 6504, 1);
    Put(pStyle, 6512, 3.0);
    Put(pStyle, 6520, 1.0);
    Put<int32_t>(pStyle, 6532, 20);
    Put<uint32_t>(pStyle, 6544, 0xFFFF);
    Put(pStyle, 6552, 10.0);
    Put<int32_t>(pStyle, 6560, 20);
    Put(pStyle, 6568, 3.0);
    Put(pStyle, 6576, 1.0);
    Put<int32_t>(pStyle, 6584, 4);
    Put<uint32_t>(pStyle, 6588, 0xFFFF00);
    Put(pStyle, 6592, grad);
    Put<int32_t>(pStyle, 8720, 1);
}

// Checks the line width, cap, joint and flags here and leaves the remaining fields to fnVerify.
// That call works on a copy, because the style handed in is const.
BOOL VxIsStyleUsable(const CzStyle& style) {
    CzStyle copy = style;
    if (!std::isfinite(copy.m_dLineWidth) || copy.m_nLineCap < 0 || copy.m_nLineCap > 2 || copy.m_nLineJoint < 0 ||
        copy.m_nLineJoint > 2 || (copy.m_bEvenOdd != 0 && copy.m_bEvenOdd != 1) ||
        (copy.m_bFillPrecedence != 0 && copy.m_bFillPrecedence != 1) ||
        (copy.m_bAntiAliasing != 0 && copy.m_bAntiAliasing != 1))
        return FALSE;
    return copy.fnVerify() ? TRUE : FALSE;
}

// Leaves the default style filled whatever happens and returns 1. Only a file that opens but has
// the wrong size or an unusable style brings up the warning; a missing file or a refused version
// record leads to the built-in style without a message.
int LoadDefaultStyle() {
    CzStyle& style = VxDefaultStyle();
    const std::string path = VxUIConfig().fnStyleFilePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool read = false;
    if (fd >= 0) {
        // One byte more than a valid file, so that a longer one is noticed: 8740 bytes read is
        // right, while 8741 or fewer than 8740 counts as damaged.
        BYTE bytes[VX_CFG_SIZE + 1];
        size_t got = 0;
        ssize_t n;
        // A read may return less than was asked for, so it is repeated until the buffer is full,
        // the file ends or an error occurs.
        while (got < sizeof bytes && (n = ::read(fd, bytes + got, sizeof bytes - got)) > 0)
            got += static_cast<size_t>(n);
        ::close(fd);
        bool damaged = got != VX_CFG_SIZE;
        if (!damaged) {
            CzvxVersion version;
            std::memcpy(&version, bytes, sizeof version);
            if (version.fnCheckVersion()) {
                CzStyle stored;
                // The bytes go into a local style first; the program's default style is replaced
                // only after the check has passed.
                std::memcpy(static_cast<void*>(&stored), bytes + sizeof version, sizeof stored);
                if (VxIsStyleUsable(stored)) {
                    style = stored;
                    read = true;
                } else {
                    damaged = true;
                }
            }
        }
        if (damaged)
            VxMessageBoxId(IDS_CFG_READ, MB_OK | MB_ICONEXCLAMATION);
    }
    if (!read)
        VxBuildBuiltinStyle(&style, VxGradientPluginPath().c_str());
    return 1;
}

int SaveDefaultStyle() {
    const std::string path = VxUIConfig().fnStyleFilePath();
    // The new file is made beside the old one and takes its place whole.
    std::string temp = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X characters in temp, so the rename and unlink below
    // refer to the file really created. Being in the target's folder keeps it on the same file
    // system, which rename needs.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        c32SetDLLErrInfo(VxString(IDS_CFG_WRITE), IDS_CFG_WRITE, 1, kModuleStart, 1, 0);
        VxMessageBoxId(IDS_CFG_WRITE, MB_OK | MB_ICONEXCLAMATION);
        c32ResetDLLErrInfo();
        return 0;
    }
    BYTE bytes[VX_CFG_SIZE];
    CzvxVersion version;
    std::memcpy(version.m_Signature, CzvxVersion::zvx_Signature, 4);
    version.m_dwVersion = 89;
    version.m_dwReserved = 72;
    std::memcpy(bytes, &version, sizeof version);
    // The style is stored as its raw memory, which makes the layout of CzStyle the file format.
    // Changing the class changes what older files mean, even if the total size stays the same.
    std::memcpy(bytes + sizeof version, &VxDefaultStyle(), sizeof(CzStyle));
    size_t done = 0;
    // A write may take only part of the data, so it continues from the bytes done. An error or a
    // write of nothing ends the loop early, and the short count then makes the save fail.
    while (done < sizeof bytes) {
        const ssize_t n = ::write(fd, bytes + done, sizeof bytes - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The order matters: the data is flushed to disk and the file closed before the rename puts it
    // in place of the old one, so the old style file stays intact if an earlier step fails.
    const bool ok = done == sizeof bytes && ::fsync(fd) == 0 && ::close(fd) == 0 &&
                    ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        VxMessageBoxId(IDS_CFG_WRITE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// Stops at the first group that cannot be written, so the later ones keep their former profile
// values. A failure of the style file is reported by SaveDefaultStyle itself and does not change
// the TRUE returned here.
BOOL VxSaveAllSettings() {
    CConfig* order[] = {&VxLastNewFrameFmt(), &VxUIConfig(), &VxPreferences(), &VxVideoConfig()};
    for (CConfig* config : order)
        if (!config->fnSave()) {
            VxMessageBoxId(IDS_REGISTRY_WRITE, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
    SaveDefaultStyle();
    return TRUE;
}

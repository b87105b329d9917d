// capdesk's program-wide state, profile, messages and the capture manager's
// cached facts.

#include "capture/app/CapDesk.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Messages.h"
#include "platform/kernel/Registry.h"
#include "platform/user/CommonDialogs.h"
#include "platform/mm/Acm.h"
#include "platform/mm/AcmDialogIds.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"

using namespace capdesk;

// Keeps one program-wide state object, created on the first Cap() call, and builds shared services
// on it: the registry profile, message boxes, file dialog hooks, range-checked edits, the capture
// driver and the audio format. Texts come from string resources through LoadText, and messages
// pass through ShowMessage, whose ModalBox sets the modal flag and pauses a running preview.
// Connecting a driver empties the cached driver facts; CaptureCaps and CaptureVideoFormat then
// fill them again when asked. ChooseAudioFormat ties the parts together, reading the profile,
// matching hardware formats and writing the user's choice back.
CapDeskState& Cap() {
    static CapDeskState state;
    return state;
}

// ---- profile ------------------------------------------------------------------------

namespace {

// ReadProfile visits only these sections, so a value written under another section name does not
// come back from it.
const char* const kSections[] = {kSecMain, kSecPref, kSecCapture, kSecAudio, kSecCapPal};

}  // namespace

// Builds the map by enumerating the registry values of each section. Without an application object
// the result is empty, and values that are neither a 4-byte REG_DWORD nor a REG_SZ are passed
// over.
Profile ReadProfile() {
    Profile p;
    CWinApp* app = AfxGetApp();
    if (!app)
        return p;
    for (const char* section : kSections) {
        HKEY key = app->GetSectionKey(section);
        if (!key)
            continue;
        for (DWORD i = 0;; ++i) {
            char name[256];
            // RegEnumValue overwrites both sizes with the lengths it found, so they must be set to
            // the full room again on every pass.
            DWORD nameSize = sizeof name, type = 0;
            BYTE data[1024];
            // One byte is held back for the terminator added below: with the largest dataSize,
            // 1023, it lands in data[1023], the last byte.
            DWORD dataSize = sizeof data - 1;
            if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
                break;
            if (type == REG_DWORD && dataSize == 4) {
                DWORD v;
                std::memcpy(&v, data, 4);
                p.WriteInt(section, name, static_cast<int>(v));
            } else if (type == REG_SZ) {
                // The registry does not guarantee that a stored string ends in a null, so one is
                // added before the bytes are read as text.
                data[dataSize] = 0;
                p.WriteString(section, name, reinterpret_cast<const char*>(data));
            }
        }
        RegCloseKey(key);
    }
    return p;
}

// Writes just the entries the map holds and removes nothing, so a partly filled profile, as
// ChooseAudioFormat passes, leaves other stored values alone.
void WriteProfile(const Profile& profile) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (const auto& [key, value] : profile.Values()) {
        if (profile.IsInt(key.first, key.second))
            app->WriteProfileInt(key.first.c_str(), key.second.c_str(), profile.GetInt(key.first, key.second, 0));
        else
            app->WriteProfileString(key.first.c_str(), key.second.c_str(), value.c_str());
    }
}

// ---- texts and messages ----------------------------------------------------------------

std::string LoadText(UINT id) {
    char text[1024] = {0};
    // LoadStringA gives the number of characters copied, 0 for a missing id, which becomes an
    // empty string. A text over 1023 characters is cut to fit.
    int n = LoadStringA(CapDeskResModule(), id, text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

std::string ProgramTitle() { return LoadText(8000); }

ModalBox::ModalBox() {
    CapDeskState& c = Cap();
    // The earlier value is kept because boxes can nest: an inner box then puts back true, and only
    // the outermost one clears the flag.
    wasModal_ = c.modal;
    c.modal = true;
    // Remembered so that the destructor restarts the preview only if this box stopped it.
    paused_ = (c.modeFlags & kModePreview) && !c.frozen && c.driverConnected;
    if (paused_)
        SetCaptureMode(CAPMODE_OFF);
}

// Should the driver be disconnected while the box was up, SetCaptureMode returns without calling
// the manager.
ModalBox::~ModalBox() {
    if (paused_)
        SetCaptureMode(CAPMODE_PREVIEW);
    Cap().modal = wasModal_;
}

int ShowMessage(HWND owner, const std::string& text, UINT flags) {
    ModalBox box;
    std::string caption = ProgramTitle();
    int result;
    CWnd* main = AfxGetMainWnd();
    // With a main window its handle stands in for a missing owner. Without one, the system's own
    // box is used and `owner` is ignored.
    if (main && main->m_hWnd) {
        C32MBREC r{};
        r.hwndOwner = owner ? owner : main->m_hWnd;
        r.pszCaption = caption.c_str();
        r.uStyle = flags;
        r.pszText = text.c_str();
        result = c32ShowMb(&r);
    } else {
        // With no owner window, MB_TASKMODAL is what blocks the thread's other top-level windows
        // while the box is up.
        result = MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_TASKMODAL);
    }
    return result;
}

void PlaceDialogWindow(HWND window, int placement) {
    RECT r{};
    GetWindowRect(window, &r);
    Rect parent;
    // For a pop-up dialog GetParent returns its owner. With neither owner nor parent, PlaceDialog
    // gets a null rectangle and only the screen's measures.
    HWND owner = GetParent(window);
    if (owner) {
        RECT o{};
        GetWindowRect(owner, &o);
        parent = Rect{o.left, o.top, o.right, o.bottom};
    }
    int x = 0, y = 0;
    PlaceDialog(r.right - r.left, r.bottom - r.top, placement, owner ? &parent : nullptr,
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CYCAPTION),
                GetSystemMetrics(SM_CYDLGFRAME), &x, &y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

int ShowMessageId(HWND owner, UINT id, const std::string& extra) {
    // Only the resource text is cut, so `extra` always survives whole: a 200-character text with a
    // 10-character extra gives 139 characters.
    std::string text = LoadText(id).substr(0, 129) + extra;
    return ShowMessage(owner, text, MessageFlagsFor(static_cast<int>(id)));
}

bool FileOkNotice(HWND child, UINT message, LPARAM lParam, HWND* dialog, std::string* path) {
    // The message is tested first because lParam points to an NMHDR only for WM_NOTIFY.
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != CDN_FILEOK)
        return false;
    *dialog = GetParent(child);
    char typed[1024] = {0};
    if (SendMessageA(*dialog, CDM_GETFILEPATH, sizeof typed, reinterpret_cast<LPARAM>(typed)) <= 0)
        typed[0] = '\0';
    *path = typed;
    return true;
}

bool ExplorerStyleDialogs() {
    // The state starts with kind 2, so the answer is true until another kind is stored.
    const int kind = Cap().windowsKind;
    return kind == 0 || kind == 2;
}

UINT_PTR KeepFileDialog(HWND child) {
    // A dialog procedure passes its real answer through DWLP_MSGRESULT; the nonzero return only
    // says that the message was handled. The file dialog needs both to stay open.
    SetWindowLongPtrA(child, DWLP_MSGRESULT, 1);
    return 1;
}

bool ConfirmReplace(HWND owner, const std::string& path) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as not
    // existing and goes on without a question.
    if (!std::filesystem::exists(path, ec))
        return true;
    char text[1200];
    std::snprintf(text, sizeof text, LoadText(6000).c_str(), path.c_str());
    return ShowMessage(owner, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Both pointers are borrowed and must stay valid while the dialog using the hook is open. Null
// means that the path is not reported, or that no extension is added.
std::string* g_replaceChosen = nullptr;
const char* g_replaceExtension = nullptr;

UINT_PTR CALLBACK ReplaceQuestionHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    HWND dialog = nullptr;
    std::string path;
    if (!FileOkNotice(child, message, lParam, &dialog, &path))
        return 0;
    // Only the file name is searched for a dot, so one in a folder name does not count. With
    // ".avi" as the extension, "take" becomes "take.avi" while "take.1" stays as it is.
    const std::string name = std::filesystem::path(path).filename().string();
    if (g_replaceExtension && name.find('.') == std::string::npos)
        path += g_replaceExtension;
    if (path.empty() || !ConfirmReplace(dialog, path))
        return KeepFileDialog(child);
    // The extension is added to this copy and not to the dialog's own text, so a caller that needs
    // the full name must take it from here.
    if (g_replaceChosen)
        *g_replaceChosen = path;
    return 0;
}

int ShowErrorMessage(HWND owner, UINT id) {
    std::string text = ComposeErrorMessage(static_cast<int>(id), [](int s) { return LoadText(static_cast<UINT>(s)); });
    return ShowMessage(owner, text, MessageFlagsFor(static_cast<int>(id)));
}

// Returns 1 when the message was handled and the value accepted. A 0 means either a message of no
// concern here or a rejected number, so at IDOK the dialog must stay open on 0.
int RangeEditProc(const RangeEditRecord& r) {
    HWND edit = GetDlgItem(r.dialog, r.editId);
    if (!edit || !r.value)
        return 0;
    if (r.message == WM_INITDIALOG) {
        SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(RangeTextLimit(r.minimum, r.maximum)), 0);
        SetWindowTextA(edit, std::to_string(*r.value).c_str());
        return 1;
    }
    if (r.message != WM_COMMAND)
        return 0;
    char text[32] = {0};
    if (LOWORD(r.wParam) == r.editId && HIWORD(r.wParam) == EN_CHANGE) {
        // While typing: any number is kept (an empty field too is allowed);
        // the range is checked at OK.
        GetWindowTextA(edit, text, sizeof text);
        // The full span of long lets passing values through: with a range of 10 to 50, the "1"
        // typed on the way to "15" is stored. *value can thus be out of range until OK, and
        // nothing here restores it on Cancel.
        return RangeValue(text, LONG_MIN, LONG_MAX, r.value) ? 1 : 0;
    }
    if (LOWORD(r.wParam) != IDOK)
        return 0;
    // A disabled field cannot be corrected by the user, so its text is not checked.
    if (!IsWindowEnabled(edit)) {
        *r.value = r.minimum;
        return 1;
    }
    GetWindowTextA(edit, text, sizeof text);
    if (RangeValue(text, r.minimum, r.maximum, r.value))
        return 1;
    if (r.customMessage && r.messageId) {
        ShowMessageId(r.dialog, r.messageId);
    } else {
        char range[64] = {0};
        std::snprintf(range, sizeof range, LoadText(8110).c_str(), r.minimum, r.maximum);
        ShowMessageId(r.dialog, 5007, range);
    }
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return 0;
}

// ---- the capture manager ------------------------------------------------------------------

int SetCaptureMode(int mode) {
    // Without a driver the manager is not called and the result is 1.
    if (!Cap().driverConnected)
        return 1;
    return zvcSetMode(mode);
}

void SetPreviewRate(int msPerFrame) {
    // The manager is given thousandths of a millisecond: 66 becomes 66000. Zero and negative
    // values leave the rate unchanged.
    if (msPerFrame > 0)
        zvcSetPreviewRate(static_cast<DWORD>(msPerFrame) * 1000);
}

const CapCaps& CaptureCaps() {
    CapDeskState& c = Cap();
    if (!c.capsValid) {
        // The result depends on driverConnected as well as on the manager, so that flag must be
        // right before the first call after a reset. The returned reference is to the shared state
        // and changes with it.
        c.caps = DecodeCapCaps(zvcGetCapability(), c.driverConnected);
        c.capsValid = true;
    }
    return c.caps;
}

const BITMAPINFOHEADER* CaptureVideoFormat() {
    CapDeskState& c = Cap();
    if (!c.videoFormatValid) {
        BITMAPINFOHEADER* header = nullptr;
        // The header is copied into the state, and the valid flag is set only on success, so a
        // failed read is tried again at the next call.
        if (zvcGetVideoFormat(&header) && header) {
            c.videoFormat = *header;
            c.videoFormatValid = true;
        }
    }
    return c.videoFormatValid ? &c.videoFormat : nullptr;
}

void VideoFormatChanged() {
    CapDeskState& c = Cap();
    c.videoFormatValid = false;
    if (const BITMAPINFOHEADER* f = CaptureVideoFormat()) {
        c.previewW = f->biWidth;
        // A top-down bitmap has a negative height, so -240 gives a preview height of 240. If no
        // format can be read, the old preview size stays.
        c.previewH = std::abs(f->biHeight);
    }
    AfxGetApp()->WriteProfileInt(kSecCapture, "IsUser", 1);
    LayoutVideoWindow();
}

void ResetDriverCaches() {
    CapDeskState& c = Cap();
    c.capsValid = false;
    c.caps = CapCaps{};
    c.videoFormatValid = false;
    char ext[40] = {0};
    // The manager's extension comes without a dot, so "avi" is stored as ".avi"; if it gives none,
    // string 8101 is used.
    if (zvcGetExtensionName(ext) && ext[0])
        c.extension = std::string(".") + ext;
    else
        c.extension = LoadText(8101);
}

int ConnectCaptureDriver(int index) {
    CapDeskState& c = Cap();
    HWND box = CreateDialogParamA(CapDeskResModule(), "INIT_CAPTURE_DRIVER", nullptr, nullptr, 0);
    if (box) {
        PlaceDialogWindow(box, 1);
        SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    // Cleared before the attempt, so a failed connect leaves the state disconnected. The caches
    // are reset in either case, since they described the previous driver.
    c.captureAvailable = c.driverConnected = false;
    int result = zvcConnectDriver(index);
    ResetDriverCaches();
    if (result) {
        c.driverReleased = false;
        // Must be set before CaptureCaps, which passes it on when decoding the capabilities.
        c.driverConnected = true;
        c.capsValid = false;
        CaptureCaps();
        c.captureAvailable = true;
    }
    if (box)
        DestroyWindow(box);
    return result;
}

namespace {

INT_PTR CALLBACK NoDriverProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        std::string name = LoadText(8000);
        char text[512];
        std::snprintf(text, sizeof text, LoadText(121).c_str(), name.c_str());
        SetDlgItemTextA(dlg, 121, text);
        std::snprintf(text, sizeof text, LoadText(122).c_str(), name.c_str());
        SetDlgItemTextA(dlg, 122, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            EndDialog(dlg, IDOK);
        else if (LOWORD(wParam) == IDCANCEL)
            EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int ShowNoCaptureDriver() {
    CapDeskState& c = Cap();
    bool wasModal = c.modal;
    c.modal = true;
    // A dialog that cannot be created returns -1, which the last line turns into 0, the same as
    // Cancel.
    INT_PTR r = DialogBoxParamA(CapDeskResModule(), "NO_CAPTURE_DRIVER", nullptr, NoDriverProc, 0);
    c.modal = wasModal;
    return r == IDOK ? IDOK : 0;
}

// ---- the audio format ---------------------------------------------------------------------------

namespace {

// Carries the search through the ACM callback: the byte rate wanted (0 accepts any), and the first
// format that matched.
struct FindFormat {
    DWORD avg;
    WAVEFORMATEX found;
    bool ok;
};

// Returns TRUE even after a match, so the enumeration runs to its end; the `ok` test keeps later
// formats from replacing the first.
BOOL CALLBACK MatchFormat(HACMDRIVERID, LPACMFORMATDETAILS details, DWORD_PTR instance, DWORD) {
    auto* f = reinterpret_cast<FindFormat*>(instance);
    if (!f->ok && (f->avg == 0 || details->pwfx->nAvgBytesPerSec == f->avg)) {
        f->found = *details->pwfx;
        // Only the fixed part of the structure is copied, so no extra format bytes may be
        // announced.
        f->found.cbSize = 0;
        f->ok = true;
    }
    return TRUE;
}

bool EnumHardwareFormat(const WAVEFORMATEX& want, DWORD flags, WAVEFORMATEX* out) {
    std::vector<BYTE> buffer(146, 0);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
    *wfx = want;
    wfx->cbSize = 0;
    ACMFORMATDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwFormatTag = want.wFormatTag;
    details.pwfx = wfx;
    details.cbwfx = static_cast<DWORD>(buffer.size());
    // The byte rate is compared only when the channel count is among the criteria. 44,100 Hz,
    // 16-bit stereo PCM must then match 176,400 bytes a second, while the looser PCM search takes
    // the first format offered.
    FindFormat f{flags & ACM_FORMATENUMF_NCHANNELS ? want.nAvgBytesPerSec : 0, {}, false};
    if (acmFormatEnum(nullptr, &details, MatchFormat, reinterpret_cast<DWORD_PTR>(&f), flags) != 0 || !f.ok)
        return false;
    *out = f.found;
    return true;
}

}  // namespace

// Settles the record on a format the hardware offers, then lets the user choose if `show` is set.
// Returns 1 when done, and 0 when the chooser cannot be used, fails or is cancelled; the record
// then keeps the format settled before.
int ChooseAudioFormat(HWND owner, CaptureSettings& record, bool show) {
    Profile p = ReadProfile();
    LoadAudioFormat(p, record.waveFormat);
    WAVEFORMATEX found;
    const DWORD exact = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC |
                        ACM_FORMATENUMF_WBITSPERSAMPLE | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    if (EnumHardwareFormat(record.waveFormat, exact, &found)) {
        record.waveFormat = found;
    } else {
        // No exact match: any PCM input format of the hardware will do. If there is none either,
        // the format loaded from the profile stays.
        WAVEFORMATEX pcm = record.waveFormat;
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        if (EnumHardwareFormat(pcm, ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT,
                               &found))
            record.waveFormat = found;
    }
    record.waveFormatSize = sizeof(WAVEFORMATEX);
    if (!show)
        return 1;
    DWORD maxSize = 0;
    if (!AudioChooserFits(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &maxSize), maxSize))
        return 0;
    std::vector<BYTE> buffer(146, 0);
    // The chooser works on a larger copy, since formats may carry extra bytes after the structure;
    // the record changes only after OK.
    std::memcpy(buffer.data(), &record.waveFormat, sizeof(WAVEFORMATEX));
    ACMFORMATCHOOSE choose{};
    choose.cbStruct = sizeof choose;
    choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE;
    choose.hwndOwner = owner;
    choose.pwfx = reinterpret_cast<LPWAVEFORMATEX>(buffer.data());
    choose.cbwfx = static_cast<DWORD>(buffer.size());
    choose.fdwEnum = ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    choose.hInstance = CapDeskResModule();
    choose.pszTemplateName = "FORMAT_CHOOSE";
    MMRESULT r;
    {
        // The inner scope ends the modal state and resumes the preview as soon as the chooser
        // closes, before its result is handled.
        ModalBox box;
        r = acmFormatChoose(&choose);
    }
    if (r != 0)
        return 0;
    std::memcpy(&record.waveFormat, buffer.data(), sizeof(WAVEFORMATEX));
    record.waveFormat.cbSize = 0;
    record.waveFormatSize = sizeof(WAVEFORMATEX);
    Profile out;
    WriteAudioFormat(record.waveFormat, out);
    WriteProfile(out);
    return 1;
}

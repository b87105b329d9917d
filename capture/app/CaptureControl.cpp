// capdesk's capture control: the Capture Video command with its outcome
// messages, the status callback, the options sheet and frame grabs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Messages.h"
#include "capture/app/core/Naming.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/ShortPath.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mm/Wave.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/suite/z32misc/Z32Misc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Reply.h"
#include "platform/user/controls/ComboBox.h"
#include "colour/videotune/Calibrate.h"
#include "platform/suite/vcvrt32/Vcvrt32.h"

namespace fs = std::filesystem;
using namespace capdesk;

namespace {

// Progress of the take that is running. StreamingCapture restarts it before each take, the status
// callback feeds it, and its warning flag is read again afterwards to decide whether the
// dropped-frame text is shown.
CaptureProgress g_progress;
// Set when the user answers the start question with Cancel. StreamingCapture reads it once the
// capture call has failed, and then ends without an error message.
bool g_cancelled = false;
bool g_userAbort = false;
// The last grabbed frame, a movable global block with header, palette and pixels in one piece.
// This file owns it: GrabFrame replaces it, FreeGrab releases it, and a 24-bit grab given to the
// calibration dialog is let go of by setting this to null.
HGLOBAL g_grab = nullptr;

constexpr int kModuleCapDesk = 16249;

}  // namespace

// ---- status callback -------------------------------------------------------------------

LONG CALLBACK CaptureStatusProc(LONG kind, void* data) {
    CapDeskState& c = Cap();
    CMainFrame* frame = MainFrame();
    // The answer steers the capture: 1 lets it go on, 0 refuses the start or ends the take. Kinds
    // that are not handled here answer 1, so they do not stop anything.
    switch (kind) {
    case CAPCB_START:
        // The device method skips the question, so a batch of takes is not held up by a message
        // box before each one.
        if (c.capture.confirmStart && c.capture.method != kMethodDevice) {
            if (ShowMessage(frame ? frame->m_hWnd : nullptr, LoadText(6705), MB_OKCANCEL | MB_ICONEXCLAMATION) !=
                IDOK) {
                // The 0 returned here makes the capture call fail. The flag tells StreamingCapture
                // that this was the user's choice and not an error.
                g_cancelled = true;
                return 0;
            }
            // Cleared so that a later failure of this take is reported and not mistaken for a
            // cancelled start. The wait cursor is set again because the message box has shown its
            // own.
            g_cancelled = false;
            SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        }
        return 1;
    case CAPCB_PROGRESS: {
        // A report that comes outside a take or carries no data changes nothing.
        if (!c.capturing || !data)
            return 1;
        CaptureProgress::Update u = g_progress.OnProgress(*static_cast<CAPSTATREC*>(data));
        if (frame && u.setPosition)
            frame->m_wndStatusBar.StepProgress(u.position);
        if (frame && u.statusText)
            frame->m_wndStatusBar.SetStatusText(u.text + LoadText(1904));
        // Nothing is shown while frames are still coming in. The code and text are left where
        // StreamingCapture finds them after the take, and there 513 counts as a warning that keeps
        // the file.
        if (u.dropped) {
            SetLastErrorCode(513);
            c32SetDLLErrInfo(u.dropText.c_str(), 5000, 2, kModuleCapDesk, 0, 1);
        }
        return 1;
    }
    case CAPCB_YIELD: {
        MSG msg;
        // The key range as filter leaves mouse, paint and other messages in the queue. One key
        // message is taken at each call; if it is not Esc going down, it is simply dropped.
        if (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) && msg.message == WM_KEYDOWN &&
            msg.wParam == VK_ESCAPE) {
            g_userAbort = true;
            c.batchUserAbort = true;
            return 0;
        }
        return 1;
    }
    case CAPCB_PREROLL:
        // The deck is cued to the range's start; a deck that does not get
        // there in time, or Esc, ends the capture.
        if (CueForRangeCapture(c.capture))
            return 1;
        // Only Esc is noted as the user's stop. A deck that missed its cue point ends this take
        // but leaves the batch flag alone.
        if (c.cueFailed && c.deck.escape)
            g_userAbort = c.batchUserAbort = true;
        if (!c.batchRunning)  // a batch run logs it
            ShowMessageId(frame ? frame->m_hWnd : nullptr, 5018);
        return 0;
    case CAPCB_DEVICE_BACK:
        c.captureAvailable = c.driverConnected = true;
        return 1;
    case CAPCB_DEVICE_GONE:
        c.captureAvailable = c.driverConnected = false;
        return 1;
    default:
        return 1;
    }
}

// ---- the capture ---------------------------------------------------------------------------

namespace {

// True only for a file that exists with length 0. A missing file, or one whose size can't be read,
// counts as not empty, so finish leaves it alone.
bool FileEmpty(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && fs::file_size(path, ec) == 0;
}

// The error_code form is used so that a missing or locked file does not throw; the failure is
// ignored.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The plug-in takes Esc from the queue itself to end a take early; this
// hook on the messages taken notes it, so that a batch run knows that the
// user stopped the take.
LRESULT CALLBACK EscapeWatch(int code, WPARAM wParam, LPARAM lParam) {
    // A WH_GETMESSAGE hook also sees messages that are merely peeked at. The PM_REMOVE test counts
    // the key when it is really taken from the queue, and the capturing test leaves out an Esc
    // pressed outside a take.
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg && msg->message == WM_KEYDOWN &&
        msg->wParam == VK_ESCAPE && Cap().capturing)
        g_userAbort = Cap().batchUserAbort = true;
    // The message is passed on in every case, since this hook just watches and other hooks may be
    // waiting for it.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// One capture of the stream through the manager: false when the command
// ends here (the start refused, a failed setup or mode switch).

bool StreamingCapture(CMainFrame* frame, CaptureSettings& s, const std::string& file, bool preview, bool* failed,
                      TakeOutcome* batch, const CaptureRequestInput* range) {
    // There are two outcomes to read. False means the command ends here; true with *failed set
    // means the take went wrong and has been reported, so it must not go to the library or be
    // played as a take. A null `batch` is a single capture with message boxes, and a null `range`
    // starts from an empty request.
    CapDeskState& c = Cap();
    // In a batch run nothing is shown: the outcome goes to the run's log,
    // and only a file the run created may be deleted.
    auto say = [&](const std::string& text, UINT flags) {
        if (batch)
            batch->text = text;
        else
            ShowMessage(frame->m_hWnd, text, flags);
    };
    auto drop = [&](const std::string& path) {
        if (!batch || batch->mayDelete)
            RemoveFile(path);
    };
    // Must be set before the capture call: the status callback ignores progress and EscapeWatch
    // ignores Esc while it is false.
    c.capturing = true;
    g_progress.Start(s.method, s.time, s.warnDropped != 0, s.dropPercent, LoadText(5055), LoadText(61220));
    CaptureParms parms;
    CAPFILEREQ request;
    CaptureRequestInput input;
    if (range)
        input = *range;
    // These four are filled in after the range was copied, so they apply to a batch take as well
    // and replace whatever the range held for them.
    input.audioBuffers = LoadAudioBuffers(ReadProfile());
    input.safeFrames = c.program.safeFrames;
    input.vfwPlugin = zvcIsVFWPlugin() != 0;
    input.file = file.c_str();
    bool built = BuildCaptureParams(s, input, &parms, &request);
    // The sound format is handed over only when sound is recorded and the driver does not bring a
    // format of its own. A refused format counts as a failed setup and gives message 6509.
    if (built && s.audioSource == kAudioCapture && !CaptureCaps().ownAudioFormat)
        built = zvcSetAudioFormat(&s.waveFormat) != 0;
    if (!built) {
        if (batch)
            batch->text = LoadText(6509);
        else
            ShowMessageId(frame->m_hWnd, 6509);
        return false;
    }
    bool modeOff = false;
    // With the display preference off, the live picture is switched off for the take. modeOff
    // remembers this, so that the preview is turned on again after success and after failure, but
    // not when it was left running.
    if (!c.program.prefs.display && preview) {
        if (!SetCaptureMode(CAPMODE_OFF)) {
            ShowMessage(frame->m_hWnd, "", MB_ICONEXCLAMATION);
            return false;
        }
        modeOff = true;
    }
    std::string status = LoadText(1903) + (s.method == kMethodNoLimit ? LoadText(1904) : LoadText(8213));
    // The time is in seconds and the bar's total in thousandths, so a 60 second take gets a total
    // of 60000.
    frame->m_wndStatusBar.StartProgress(LoadText(1903), static_cast<long>(s.time) * 1000, false);
    frame->m_wndStatusBar.SetStatusText(status);
    if (s.method != kMethodNoLimit)
        frame->m_wndStatusBar.StepProgress(0);
    // Cleared last thing before the capture, so that a code found by LastError below was set by
    // this take and is not left over from an earlier command.
    SetLastErrorCode(0);

    // The priority is raised just around the capture call. There must be no return between here
    // and the line that sets it back to normal, or the program would go on running at the raised
    // priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Needed in a batch run, where a user's stop has to end the whole list and not just this take.
    // It hooks this thread alone and is removed as soon as the capture call returns.
    HHOOK escapeWatch = batch ? SetWindowsHookExA(WH_GETMESSAGE, EscapeWatch, nullptr, GetCurrentThreadId()) : nullptr;
    int ok = zvcCaptureVideo(&request);
    if (escapeWatch)
        UnhookWindowsHookEx(escapeWatch);
    SetCursor(old);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    c.capturing = false;
    frame->m_wndStatusBar.EndProgress(ok != 0);

    // An empty text means that no reason has been fetched yet. The failure branch may fill it, and
    // the code further down asks again only if it is still empty.
    char errorText[C32_ERRTEXT_SIZE] = {0};
    int errorCode = 0, severity = 0, module = 0, function = 0, place = 0;
    if (ok) {
        CAPSTATREC state{};
        zvcGetCurrentVideoState(0, &state);
        frame->SetFocus();
        if (modeOff && !SetCaptureMode(CAPMODE_PREVIEW)) {
            ShowMessage(frame->m_hWnd, "", MB_ICONEXCLAMATION);
            return false;
        }
        // The manager can report success without having taken a frame. That gets the same code as
        // a failure without a reason, so the user is asked about the file in both cases.
        if (state.dwFramesCaptured == 0)
            SetLastErrorCode(431);
    } else {
        // This comes before the cancel test, so a start the user refused also gets its preview
        // back.
        if (modeOff)
            SetCaptureMode(CAPMODE_PREVIEW);
        if (g_cancelled) {
            drop(s.fileName);
            return false;
        }
        // The plug-in's own reason, when it recorded one, is shown as it is.
        if (c32GetDLLErrorInfo(errorText, &errorCode, &severity, &module, &function, &place) && errorText[0])
            SetLastErrorCode(-1);
        else
            SetLastErrorCode(431);
    }
    // Three cases follow: 0 is a take without remarks, 513 is the dropped-frame warning, and any
    // other code is a failure.
    const int code = LastError();
    if (code != 0) {
        if (!errorText[0])
            c32GetDLLErrorInfo(errorText, &errorCode, &severity, &module, &function, &place);
        if (batch)
            batch->code = code;
        // *failed stays untouched here, so a take with dropped frames still goes to the library
        // and is played. A batch puts the text in its log; a single capture shows it if the
        // progress object raised its warning flag.
        if (code == 513) {
            if (batch)
                batch->text = errorText;
            else if (g_progress.WarningFlag())
                ShowMessage(frame->m_hWnd, errorText, MB_ICONEXCLAMATION);
            SetLastErrorCode(0);
        } else {
            *failed = true;
            c.modeFlags &= ~kModeFileOpen;
            // Without a reason from the plug-in the user decides about the file in a single
            // capture, and Yes deletes it. After No it stays, unless it is empty, in which case
            // finish in CaptureVideoCommand removes it.
            if (code == 431 && !batch) {
                std::string text = std::string(errorText) + LoadText(5062);
                if (ShowMessage(frame->m_hWnd, text, MB_YESNO | MB_ICONQUESTION) == IDYES)
                    RemoveFile(s.fileName);
            } else {
                // With a recorded reason, or in a batch, nothing is asked: the file goes (in a
                // batch only if the run may delete it) and the text is shown or logged.
                drop(s.fileName);
                say(errorText[0] ? std::string(errorText) : LoadText(5017), MB_ICONEXCLAMATION);
            }
            SetLastErrorCode(0);
            // Posted and not sent, so the switch to playback runs after the capture command has
            // returned and reset its state.
            if (s.playAfterCapture && !batch)
                frame->PostMessage(WM_COMMAND, kCmdPlayback);
        }
    } else if (s.autoNaming) {
        // Reached only when no code at all was set; a take with the dropped-frame warning does not
        // store this.
        AfxGetApp()->WriteProfileInt(kSecCapture, "Autonaming", 1);
    }
    return true;
}

void AddTakeToLibrary(const CaptureSettings& s) {
    auto* item = new CZItem();
    item->GetFileName() = s.fileName.c_str();
    std::string name = NameOfPath(s.fileName);
    size_t dot = name.rfind('.');
    // The item's name is the file name without its last extension: "take.01.avi" becomes
    // "take.01", and a name without a dot is kept whole.
    item->GetItemName() = (dot == std::string::npos ? name : name.substr(0, dot)).c_str();
    std::string root = GetLibraryFolderName().GetString();
    std::string folder = s.capTwPath;
    // The library gets the folder relative to its root. With root "C:\Lib" and path "C:\Lib\Trips"
    // it is "\Trips". The comparison is by exact characters, and a path that does not begin with
    // the root is passed on unchanged.
    if (folder.size() >= root.size() && folder.compare(0, root.size(), root) == 0)
        folder = folder.substr(root.size());
    item->SetModified(1);
    item->SetItemType(8192);
    AddTakeThumbnail(item, s.fileName);
    CZItem* items[1] = {item};
    AddItemsToLibrary2(items, 1, folder.c_str());  // the library owns it now
}

// Runs the whole command: switch to a live view, get the options, then take a batch, single frames
// or a stream, and last file and play the result. Once the preview rate has been changed, each way
// out must go through restoreRate, either directly or by way of finish.
void CaptureVideoCommand(CMainFrame* frame) {
    CapDeskState& c = Cap();
    // Drops the reason recorded by an earlier failure, which would otherwise be shown as the
    // reason of this one.
    c32ResetDLLErrInfo();
    // When another thread sent the command, it is answered at once. Otherwise the sender would
    // stay blocked until the capture is over.
    if (InSendMessage())
        ReplyMessage(0);
    // Sent and not posted, so the mode flags have been updated when they are tested next. If no
    // live view came up, the command ends without a message.
    if (c.modeFlags & kModePlayback)
        frame->SendMessage(WM_COMMAND, CaptureCaps().overlay ? kCmdOverlay : kCmdPreview, 0);
    if (!(c.modeFlags & (kModeOverlay | kModePreview)))
        return;
    if (c.frozen)
        frame->SendMessage(WM_COMMAND, kCmdUnfreeze, 0);
    const bool preview = (c.modeFlags & kModePreview) != 0;
    // Pictures per second become milliseconds per picture: 10 gives 100. Rates below 1 count as 1,
    // which avoids a division by zero and keeps the interval at 1000 or less.
    const int previewMs = static_cast<int>(1000.0 / std::max(1.0, c.program.previewRate));
    // Five pictures a second while the command runs; restoreRate puts the user's interval back.
    if (preview)
        SetPreviewRate(200);
    auto restoreRate = [&] {
        // The mode is tested again because it may have changed during the command. The rate is set
        // only if the preview is still on.
        if (preview && (c.modeFlags & kModePreview))
            SetPreviewRate(previewMs);
    };
    // The request holds for one command. It is cleared before the options are opened, so the next
    // command shows them as usual even if this one is given up. With it set, the settings of the
    // last take are used as they are.
    const bool recapture = c.recaptureRequest;
    c.recaptureRequest = false;
    if (!recapture && !OpenCaptureOptions(c.capture, c.program.prefs.setting != 0)) {
        restoreRate();
        return;
    }
    CaptureSettings& s = c.capture;
    frame->SetActiveWindow();
    c.busy = true;
    if (s.method == kMethodDevice) {
        // Every task of the batch list, each into a file of its own.
        RunBatchCapture(frame, s, preview, recapture);
        c.busy = false;
        restoreRate();
        return;
    }

    // The capture file is created empty and handed on by its name.
    std::string file = s.fileName;
    // Append mode creates a missing file but does not cut an existing one. The file has to exist
    // before the next step, because Windows gives a short path only for a file that is there.
    if (FILE* f = std::fopen(file.c_str(), "ab"))
        std::fclose(f);
    char shortPath[MAX_PATH] = {0};
    // If no short name can be had, the long one is used.
    if (GetShortPathName(file.c_str(), shortPath, sizeof shortPath) > 0)
        file = shortPath;

    // Common end of a single capture. It removes the empty file created above if nothing was
    // written to it, and clears the capturing flag, which StreamingCapture leaves set when it
    // returns before the capture has run.
    auto finish = [&] {
        c.busy = false;
        c.capturing = false;
        if (FileEmpty(s.fileName))
            RemoveFile(s.fileName);
        restoreRate();
    };
    g_cancelled = g_userAbort = false;
    bool failed = false;
    if (s.method == kMethodManual) {
        // Frames one at a time, as many as the disk has room for.
        const int room = c.program.prefs.maxFrames;
        bool taken = false;
        // With no room for even one frame the manual capture is not started, and the command ends
        // as it does when no frame was taken.
        if (room <= 0) {
            SetLastErrorCode(-319);
            ShowErrorMessage(frame->m_hWnd, 5001);
        } else {
            taken = RunManualCapture(frame->m_hWnd, s, file.c_str(), room) != 0;
        }
        if (!taken) {
            c.modeFlags &= ~kModeFileOpen;
            if (s.playAfterCapture)
                frame->PostMessage(WM_COMMAND, kCmdPlayback);
            finish();
            return;
        }
    } else if (!StreamingCapture(frame, s, file, preview, &failed)) {
        finish();
        return;
    }
    // Input that came during the capture is dropped; an Esc among it counts.
    MSG msg;
    // Clicks made during the take would otherwise be carried out now as commands. This loop covers
    // the frame and its child windows, the next one key presses for any window of the thread.
    while (PeekMessageA(&msg, frame->m_hWnd, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        if (msg.wParam == VK_ESCAPE)
            g_userAbort = true;
    if (!failed && s.capSaveLib)
        AddTakeToLibrary(s);
    if (!failed && s.playAfterCapture) {
        // Set just around the opening, so that the code which opens the file can tell a finished
        // take from a file the user chose. It is cleared whether or not the opening worked.
        c.playAfterOpen = true;
        if (CapApp()->OpenDocumentFile(s.fileName.c_str()))
            frame->PostMessage(WM_COMMAND, kCmdPlayback);
        c.playAfterOpen = false;
    }
    finish();
}

// ---- grabs -------------------------------------------------------------------------------------

HGLOBAL GrabBuffer() { return g_grab; }

// May be called when nothing is held. The handle is set to null so that the block can't be freed
// twice.
void FreeGrab() {
    if (g_grab) {
        GlobalFree(g_grab);
        g_grab = nullptr;
    }
}

// Copies the manager's frame into a block of our own. The result is the manager's answer and says
// nothing about the block: a compressed frame or a lack of memory leaves it nonzero with no grab.
// Callers therefore test g_grab too. The previous grab is gone in every case, even when the new
// one fails.
int GrabFrame(int freeze) {
    void* dib = nullptr;
    int result = zvcCaptureImage(&dib, freeze);
    FreeGrab();
    if (!result || !dib)
        return result;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    if (header.biCompression != 0) {
        SetLastErrorCode(9896);
        return result;
    }
    // Taken before GrabDibSize, since the colour count in the header may differ afterwards, while
    // the frame itself is still laid out by its own count.
    const DWORD usedBefore = header.biClrUsed;
    size_t size = GrabDibSize(header);
    if (!size) {
        SetLastErrorCode(9896);
        return result;
    }
    // Zeroed memory, so palette entries that the frame does not supply come out black and not
    // random.
    g_grab = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!g_grab) {
        SetLastErrorCode(-1);
        return result;
    }
    auto* out = static_cast<BYTE*>(GlobalLock(g_grab));
    const size_t palette = header.biBitCount == 8 ? header.biClrUsed * 4 : 0;
    // A colour count of 0 in an 8-bit frame means the full 256. Its palette then takes 1024 bytes
    // and the pixels start at 40 + 1024 = 1064. Other depths have no palette here.
    const size_t srcPalette = header.biBitCount == 8 ? (usedBefore ? usedBefore : 256) * 4 : 0;
    std::memcpy(out, &header, sizeof header);
    const auto* src = static_cast<const BYTE*>(dib);
    // The smaller of the two palette sizes is copied, so neither the source's table nor the
    // block's is overrun when their counts differ.
    std::memcpy(out + 40, src + 40, std::min(palette, srcPalette));
    // Source and target each skip their own palette, so the pixels land in the right place even
    // when the two tables differ in length.
    std::memcpy(out + 40 + palette, src + 40 + srcPalette, size - 40 - palette);
    GlobalUnlock(g_grab);
    return result;
}

// ---- colour calibration ---------------------------------------------------------------------

namespace {

// The calibration dialog's window. The dialog can disappear by itself, so code that needs it
// should ask CalibrationWindow, which gives null for a handle that is no longer a window.
HWND g_calibration = nullptr;

// The calibration dialog reads 24-bit frames: a 24-bit grab goes as it is,
// any other depth is converted into a new block (the grab is left to the
// caller).
bool ConvertGrabTo24(HGLOBAL grab, HGLOBAL* out) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(grab));
    if (!h)
        return false;
    // Here *out is the grab itself. The caller compares the two handles to learn whether a second
    // block exists that has to be dealt with.
    if (h->biBitCount == 24 && h->biCompression == 0) {
        GlobalUnlock(grab);
        *out = grab;
        return true;
    }
    BITMAPINFOHEADER dst = *h;
    dst.biSize = 40;
    dst.biBitCount = 24;
    dst.biCompression = 0;
    dst.biClrUsed = 0;
    dst.biClrImportant = 0;
    // A negative height marks a picture stored from the top row down. The sizes need the plain
    // number of rows, while the copied header keeps the sign.
    const size_t rows = static_cast<size_t>(std::abs(h->biHeight));
    // A 720 by 480 picture has rows of 720 * 3 = 2160 bytes, in all 1036800 bytes.
    dst.biSizeImage = static_cast<DWORD>(DibStride(24, h->biWidth) * rows);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 40 + dst.biSizeImage);
    bool ok = false;
    if (block) {
        auto* p = static_cast<BYTE*>(GlobalLock(block));
        std::memcpy(p, &dst, sizeof dst);
        // The source's pixels follow its header and colour table (or masks).
        size_t table = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : (1u << h->biBitCount)) * 4 : 0;
        // With bit fields, three colour masks of 4 bytes each stand between header and pixels.
        if (h->biCompression == 3 /* BI_BITFIELDS */)
            table = 12;
        const auto* src = reinterpret_cast<const BYTE*>(h) + h->biSize + table;
        // The bytes the source must have. An 8-bit picture of 320 by 240 with a full table needs
        // 40 + 1024 + 76800 = 77864. If the block is smaller, the conversion is not started, as it
        // would read beyond the end.
        const size_t need = h->biSize + table + DibStride(h->biBitCount, h->biWidth) * rows;
        ok = GlobalSize(grab) >= need && vcConvert(src, h, p + 40, &dst) == 1;
        GlobalUnlock(block);
        if (!ok)
            GlobalFree(block);
    }
    GlobalUnlock(grab);
    // *out is written only on success; on failure the new block has been freed already and the
    // grab is still the caller's.
    if (ok)
        *out = block;
    return ok;
}

}  // namespace

HWND CalibrationWindow() { return g_calibration && IsWindow(g_calibration) ? g_calibration : nullptr; }

void OpenCalibration(CWnd* frame) {
    g_calibration = VCCalibrateCreate(frame->m_hWnd, CalibrationFrameProc);
    if (!g_calibration)
        ShowErrorMessage(frame->m_hWnd, 5017);
}

void CloseCalibration() {
    // The dialog is told to close only if its window still exists, but the handle is forgotten
    // either way.
    if (CalibrationWindow())
        CalibrateClose(1);
    g_calibration = nullptr;
}

// Answers the calibration dialog's requests. A 1 means the request was met, and for a description
// or a frame the result is behind the pointer; a 0 means there is nothing to give.
LONG CALLBACK CalibrationFrameProc(int code, void* pointer, void*) {
    switch (code) {
    case CALIB_DESCRIBE: {
        const BITMAPINFOHEADER* f = CaptureVideoFormat();
        if (!f || !pointer)
            return 0;
        BITMAPINFOHEADER h = *f;
        // The driver may describe its picture with a negative height; the dialog is given the
        // positive number of rows.
        h.biHeight = std::abs(h.biHeight);
        std::memcpy(pointer, &h, sizeof h);
        return 1;
    }
    case CALIB_GRAB: {
        if (!pointer)
            return 0;
        // The frame is taken while the source runs (as Freeze does): the
        // manager has none to hand once its mode is off.
        const int grabbed = GrabFrame(0);
        // Both are tested because GrabFrame can report success without leaving a block, as with a
        // compressed frame.
        if (!grabbed || !g_grab)
            return 0;
        HGLOBAL out = nullptr;
        if (!ConvertGrabTo24(g_grab, &out)) {
            FreeGrab();
            return 0;
        }
        // In the other case the dialog owns the converted block and the grab is freed here, so
        // exactly one block lives on.
        if (out == g_grab)
            g_grab = nullptr;  // the dialog owns the block now
        else
            FreeGrab();
        *static_cast<HGLOBAL*>(pointer) = out;
        return 1;
    }
    case CALIB_CLOSED:
        g_calibration = nullptr;
        return 1;
    case CALIB_HELP:
        WinHelpA(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, ">d", HELP_CONTEXT, 5321);
        return 1;
    case 1:
    case CALIB_CLOSING:
        return 1;
    default:
        return 0;
    }
}

void FrameToClipboard(CWnd* owner) {
    CapDeskState& c = Cap();
    if (!(c.modeFlags & (kModeOverlay | kModePreview)))
        return;
    // Over a frozen picture the grab already held is used, so the clipboard gets what the user
    // sees. Over a live picture a new frame is taken.
    if (!c.frozen && (!GrabFrame(0) || !g_grab)) {
        ShowErrorMessage(owner->m_hWnd, 5017);
        return;
    }
    if (!g_grab) {
        ShowErrorMessage(owner->m_hWnd, 5017);
        return;
    }
    SIZE_T size = GlobalSize(g_grab);
    // The clipboard takes ownership of the block it is given, so it gets a copy and the frozen
    // picture's grab remains ours. Clipboard memory has to be movable.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (!copy) {
        SetLastErrorCode(-1);
        ShowErrorMessage(owner->m_hWnd, 9999);
        return;
    }
    std::memcpy(GlobalLock(copy), GlobalLock(g_grab), size);
    GlobalUnlock(copy);
    GlobalUnlock(g_grab);
    // A grab made for this command alone is no longer needed; a frozen one must stay for the next
    // copy.
    if (!c.frozen)
        FreeGrab();
    if (!OpenClipboard(owner->m_hWnd)) {
        GlobalFree(copy);
        return;
    }
    // Emptying makes the owner window the clipboard's owner and has to come between opening it and
    // setting the data.
    EmptyClipboard();
    // After success the system owns the copy and it must not be freed. After a refusal it is still
    // ours.
    if (!SetClipboardData(CF_DIB, copy))
        GlobalFree(copy);
    CloseClipboard();
}

// ---- the options sheet -----------------------------------------------------------------------------

void PlaceDialogNearCaptureWindow(HWND window) {
    CapDeskState& c = Cap();
    CMainFrame* frame = MainFrame();
    // Without a frame or a live capture window there is nothing to place the dialog by, so the
    // general placement is used.
    if (!frame || !frame->m_hWnd || !c.captureWindow || !IsWindow(c.captureWindow)) {
        PlaceDialogWindow(window, 1);
        return;
    }
    RECT capture{}, main{}, own{};
    GetWindowRect(c.captureWindow, &capture);
    GetWindowRect(frame->m_hWnd, &main);
    GetWindowRect(window, &own);
    Rect area{main.left, main.top, main.right, main.bottom};
    // The free area is the frame less its visible bars. For a frame from 0 to 600 with the control
    // bar at the top and a status bar 20 high, it runs from 30 to 580.
    if (frame->m_wndControlBar.m_hWnd && frame->m_wndControlBar.IsVisible()) {
        if (c.program.prefs.toolTop)
            area.top += 30;
        else
            area.bottom -= 30;
    }
    if (frame->m_wndStatusBar.m_hWnd && frame->m_wndStatusBar.IsVisible()) {
        RECT status{};
        GetWindowRect(frame->m_wndStatusBar.m_hWnd, &status);
        area.bottom -= status.bottom - status.top;
    }
    int x = 0, y = 0;
    PlaceNearCaptureWindow(own.right - own.left, own.bottom - own.top,
                           Rect{capture.left, capture.top, capture.right, capture.bottom}, area,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &x, &y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

namespace {

// The text is cut after 299 characters, which is more than the 260 the file name field takes.
std::string ItemText(HWND dlg, int id) {
    char text[300] = {0};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

// Puts corrected text into a field as it is typed (the caret at its end);
// `filling` keeps the change that causes from being handled again.
void CorrectField(HWND dlg, int id, const std::string& text, bool& filling) {
    // An unchanged text is not written again. Doing so would move the caret to the end at each
    // key, even when the user types in the middle.
    if (ItemText(dlg, id) == text)
        return;
    // Setting the text sends the change message before the call returns, so it is enough to hold
    // the flag around this one call.
    filling = true;
    SetDlgItemTextA(dlg, id, text.c_str());
    filling = false;
    SendDlgItemMessageA(dlg, id, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

// A number field brought into [low, high] as it is typed; an empty field
// stays empty. The value, or -1 for an empty field.
int ClampField(HWND dlg, int id, int low, int high, bool& filling) {
    const std::string text = ItemText(dlg, id);
    if (text.empty())
        return -1;
    const long typed = std::strtol(text.c_str(), nullptr, 10);
    // With limits 0 and 100, "250" becomes 100 and "abc" becomes 0. The limits are applied to the
    // long, so a very long number is cut down before it is narrowed to int.
    const int value = static_cast<int>(std::clamp<long>(typed, low, high));
    CorrectField(dlg, id, std::to_string(value), filling);
    return value;
}

// The default number of video buffers for the driver's format and the
// machine's memory.
int DefaultVideoBufferCount() {
    MEMORYSTATUS ms{};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    return DefaultVideoBuffers(CaptureVideoFormat(), ms.dwTotalPhys, ms.dwAvailPhys, ms.dwAvailPageFile,
                               ms.dwAvailVirtual);
}

// The free megabytes where the take goes, at most 4090: the file system of
// the name's folder (or of the nearest folder above it that exists), of the
// program's folder for a bare name.
int FreeSpaceLimitMB(const std::string& fileName, const std::string& programFolder) {
    // For "C:\Clips\New\a.avi" the search starts at "C:\Clips\New\", and if that folder does not
    // exist it goes on to "C:\Clips\" and then "C:\".
    const size_t cut = fileName.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? programFolder : fileName.substr(0, cut + 1);
    double bytes = zfdGetDiskFreeSpace(folder.c_str());
    while (bytes < 0 && folder.size() > 1) {
        // The folder ends in a separator, so the search starts one character before it; otherwise
        // it would find the same separator again and not move up.
        const size_t up = folder.find_last_of("/\\", folder.size() - 2);
        if (up == std::string::npos)
            break;
        folder.resize(up + 1);
        bytes = zfdGetDiskFreeSpace(folder.c_str());
    }
    // 5 GB free are 5120 MB and give 4090. The limit is applied before the cast, so a huge disk
    // does not overflow the int. If no folder could be measured, the result is 0.
    return bytes < 0 ? 0 : static_cast<int>(std::min(4090.0, bytes / 1048576));
}

// The first page of the options sheet. It edits the working copy that OpenCaptureOptions made,
// which the advanced page shares, so Cancel drops those changes. The ids of the radio buttons 208
// to 211 are themselves the values of the capture method.
class CCapOptionPage : public CPropertyPage {
public:
    CCapOptionPage(CaptureSettings& s, int& freeLimitMB)
        : CPropertyPage("CapOption"), m_s(s), m_freeLimitMB(freeLimitMB) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        CapDeskState& c = Cap();
        HWND d = m_hWnd;
        // No "?" in the caption; the Help button gets its access key.
        HWND sheet = ::GetParent(d);
        ::SetWindowLongA(sheet, GWL_EXSTYLE, ::GetWindowLongA(sheet, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
        char help[64] = {0};
        if (::GetDlgItemTextA(sheet, IDHELP, help, sizeof help - 1) > 0 && help[0] != '&')
            ::SetDlgItemTextA(sheet, IDHELP, (std::string("&") + help).c_str());
        SendDlgItemMessageA(d, 205, EM_LIMITTEXT, 4, 0);
        PlaceDialogNearCaptureWindow(sheet);
        SendDlgItemMessageA(d, 225, CB_LIMITTEXT, 5, 0);
        for (const char* rate : kFrameRateList) {
            std::string t = rate;
            // The list is written with a point; the user sees and types the separator in use.
            std::replace(t.begin(), t.end(), '.', c.decimalSeparator);
            SendDlgItemMessageA(d, 225, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        }
        SetDlgItemTextA(d, 225, FormatFrameRate(m_s.frameRate, m_s.frameRateDecimal, c.decimalSeparator).c_str());
        SendDlgItemMessageA(d, 214, EM_LIMITTEXT, 260, 0);
        SetDlgItemTextA(d, 214, m_s.fileName.c_str());
        const CapCaps& caps = CaptureCaps();
        // Device control needs a deck.
        ::EnableWindow(::GetDlgItem(d, 211), c.deck.selected);
        // A stored method may no longer be possible. Without a deck, device control falls back to
        // a timed capture, and so does manual capture further down when the driver can't do it.
        if (m_s.method == kMethodDevice && !c.deck.selected)
            m_s.method = kMethodTimed;
        ::EnableWindow(::GetDlgItem(d, 210), caps.manualCapture);
        ::EnableWindow(::GetDlgItem(d, 219), caps.formatDialog);
        ::EnableWindow(::GetDlgItem(d, 226), caps.sourceDialog);
        ::EnableWindow(::GetDlgItem(d, 227), caps.propertiesDialog);
        ::EnableWindow(::GetDlgItem(d, 218), FALSE);  // the library folder dialog is not offered here
        ::CheckDlgButton(d, 223, m_s.conform ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(d, 224, m_s.autoNaming ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(d, 216, m_s.capSaveLib ? BST_CHECKED : BST_UNCHECKED);
        std::string root = GetLibraryFolderName().GetString();
        std::string folder = m_s.capTwPath;
        // No folder, or just a backslash, stands for the library's root, and the root's full path
        // is shown.
        if (folder.empty() || folder == "\\")
            folder = root;
        SetDlgItemTextA(d, 217, folder.c_str());
        if (m_s.method == kMethodManual && !caps.manualCapture)
            m_s.method = kMethodTimed;
        ::CheckRadioButton(d, 208, 211, m_s.method);
        m_waveIn = waveInGetNumDevs() > 0;
        if (!m_waveIn)
            m_s.audioSource = kAudioNone;
        if (m_s.method == kMethodManual)
            m_s.audioSource = kAudioNone;
        ::SetDlgItemInt(d, 205, static_cast<UINT>(m_s.time), FALSE);
        ::CheckDlgButton(d, 212, m_s.audioSource == kAudioCapture ? BST_CHECKED : BST_UNCHECKED);
        SendDlgItemMessageA(d, 206, UDM_SETRANGE32, 1, 9999);
        SendDlgItemMessageA(d, 206, UDM_SETPOS32, 0, m_s.time);
        // A DV format of the plug-in fixes the frame rate (and a DV stream
        // its sound).
        const BITMAPINFOHEADER* f = CaptureVideoFormat();
        const bool pluginFormat = f && f->biClrImportant == 0xFFFFFFFFu;
        const long height = f ? std::abs(static_cast<long>(f->biHeight)) : 0;
        // The rate is fixed only for the plug-in's own formats of 720 by 480 or 720 by 576. The
        // rate list and the box for conforming are then switched off below.
        const bool fixed = pluginFormat && f->biWidth == 720 && (height == 480 || height == 576);
        m_dvStream = fixed && f->biCompression == CAPBI_MADEUP;
        // The height narrows the search when the format fixes the rate; 0 leaves it open. A
        // negative entry means the stored rate is not in the list, and its text is put in as
        // typed.
        const int entry = FrameRateEntry(m_s.rateOrd, m_s.rateExtra, c.decimalSeparator, fixed ? height : 0);
        if (entry >= 0)
            SendDlgItemMessageA(d, 225, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        else
            SetDlgItemTextA(d, 225, m_s.rateExtra.c_str());
        if (fixed) {
            ::EnableWindow(::GetDlgItem(d, 225), FALSE);
            ::EnableWindow(::GetDlgItem(d, 223), FALSE);
        }
        // Measured when the page opens, so that the advanced page has its upper limit before the
        // user gets there.
        m_freeLimitMB = FreeSpaceLimitMB(m_s.fileName, c.programFolder);
        Enable();
        return TRUE;
    }
    // Sets which controls can be used from the method and the sound state. It has to be called
    // after each change to either, as the controls do not follow by themselves.
    void Enable() {
        HWND d = m_hWnd;
        ::EnableWindow(::GetDlgItem(d, 270), m_s.method == kMethodManual);
        ::EnableWindow(::GetDlgItem(d, 205), m_s.method == kMethodTimed);
        ::EnableWindow(::GetDlgItem(d, 206), m_s.method == kMethodTimed);
        ::EnableWindow(::GetDlgItem(d, 214), m_s.method != kMethodDevice);
        ::EnableWindow(::GetDlgItem(d, 222), m_s.method != kMethodDevice);
        ::EnableWindow(::GetDlgItem(d, 221), m_s.method == kMethodDevice);
        // Sound needs a recording device and is not offered for single frames or for the plug-in's
        // DV stream. The button for the sound format also needs the sound box ticked.
        const bool sound = m_s.method != kMethodManual && m_waveIn && !m_dvStream;
        ::EnableWindow(::GetDlgItem(d, 212), sound);
        ::EnableWindow(::GetDlgItem(d, 220), sound && m_s.audioSource == kAudioCapture);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id >= 208 && id <= 211 && code == BN_CLICKED) {
            m_s.method = id;
            m_s.destination = 213;
            // Frames taken one at a time have no sound, so the setting and its box are cleared
            // together.
            if (id == kMethodManual) {
                m_s.audioSource = kAudioNone;
                ::CheckDlgButton(m_hWnd, 212, BST_UNCHECKED);
            }
            Enable();
            return TRUE;
        }
        if (id == 221 && code == BN_CLICKED) {
            OpenBatchSettings(m_hWnd);
            return TRUE;
        }
        switch (id) {
        case 205:
            if (code == EN_CHANGE && !m_filling) {
                // Leading zeros go as they are typed ("007" is 7, a lone 0 nothing).
                const std::string text = ItemText(m_hWnd, 205);
                const size_t first = text.find_first_not_of('0');
                CorrectField(m_hWnd, 205, first == std::string::npos ? std::string() : text.substr(first), m_filling);
            }
            break;
        case 222:
            if (code == BN_CLICKED)
                Browse();
            return TRUE;
        case 225:
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
                // The rate as it stands, without a message; OK checks it.
                int whole = 0, hundredths = 0;
                // A text that can't be read as a rate, as may happen halfway through typing,
                // leaves the last readable rate in the settings.
                if (ParseFrameRate(ItemText(m_hWnd, 225), Cap().decimalSeparator, &whole, &hundredths)) {
                    m_s.frameRate = whole;
                    m_s.frameRateDecimal = hundredths;
                }
            }
            break;
        case 1000:
        case ID_HELP:
            OpenHelpContext(m_hWnd, 5504);
            return TRUE;
        case 214:
            // The name may now point to another disk. Measuring on leaving the field, and not at
            // each key, avoids a disk query for every half-typed path.
            if (code == EN_KILLFOCUS) {
                char name[261] = {0};
                ::GetDlgItemTextA(m_hWnd, 214, name, sizeof name);
                m_freeLimitMB = FreeSpaceLimitMB(name, Cap().programFolder);
            }
            break;
        case 212:
            m_s.audioSource = ::IsDlgButtonChecked(m_hWnd, 212) ? kAudioCapture : kAudioNone;
            Enable();
            return TRUE;
        case 216:
            m_s.capSaveLib = ::IsDlgButtonChecked(m_hWnd, 216) ? 1 : 0;
            return TRUE;
        case 223:
            m_s.conform = ::IsDlgButtonChecked(m_hWnd, 223) ? 1 : 0;
            return TRUE;
        case 224:
            m_s.autoNaming = ::IsDlgButtonChecked(m_hWnd, 224) ? 1 : 0;
            return TRUE;
        case 220:
            if (code == BN_CLICKED) {
                // The choice is made on a copy, and just the sound format is taken over if it
                // succeeds.
                CaptureSettings copy = m_s;
                if (ChooseAudioFormat(m_hWnd, copy, true))
                    m_s.waveFormat = copy.waveFormat;
            }
            return TRUE;
        case 219:
        case 227:
            if (code == BN_CLICKED) {
                // The page is disabled while the driver's dialog is up, so the settings can't be
                // changed underneath it. Disabling costs the button its focus, which is given back
                // at the end.
                EnableWindow(FALSE);
                id == 219 ? zvcShowDlgVideoFormat() : zvcShowDlgProperty();
                EnableWindow(TRUE);
                VideoFormatChanged();
                ::SetFocus(::GetDlgItem(m_hWnd, id));
            }
            return TRUE;
        case 270:
            if (code == BN_CLICKED)
                OpenManualCaptureSettings(m_hWnd, m_s);
            return TRUE;
        case 226:
            if (code == BN_CLICKED) {
                EnableWindow(FALSE);
                zvcShowDlgVideoSource();
                EnableWindow(TRUE);
            }
            return TRUE;
        default:
            break;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    BOOL OnApply() override {
        CapDeskState& c = Cap();
        HWND d = m_hWnd;
        m_s.capSaveLib = ::IsDlgButtonChecked(d, 216) ? 1 : 0;
        m_s.capTwPath = ItemText(d, 217);
        Profile lib;
        lib.WriteInt(kSecCapture, "CapSaveLib", m_s.capSaveLib);
        lib.WriteString(kSecCapture, "CapTwPath", m_s.capTwPath);
        WriteProfile(lib);
        BOOL translated = FALSE;
        UINT t = ::GetDlgItemInt(d, 205, &translated, FALSE);
        // An empty or unreadable time field keeps the time that was set before.
        if (translated)
            m_s.time = static_cast<int>(t);
        // CheckCaptureOptions makes the decisions and reaches windows and disk through the
        // functions given here, so questions, messages and deletions all pass through this page.
        OptionsCheck check;
        check.captureViewShowing = (c.modeFlags & (kModeOverlay | kModePreview)) != 0;
        check.applying = m_applying;
        check.rateText = ItemText(d, 225);
        check.separator = c.decimalSeparator;
        check.fileText = ItemText(d, 214);
        check.extension = c.extension;
        check.taskCount = static_cast<int>(c.tasks.size());
        if (!c.tasks.empty()) {
            const BatchTask& first = c.tasks.front();
            check.firstTaskFile = first.file;
            // Both marks belong to the range: from frame 100 to frame 199 there are 199 - 100 + 1
            // = 100 frames.
            check.markFrames = TimeCodeToFrames(first.markOut, c.deck.rate, c.deck.infoTimeFormat) -
                               TimeCodeToFrames(first.markIn, c.deck.rate, c.deck.infoTimeFormat) + 1;
        }
        check.checkFile = [this](std::string& name, int* messageId) {
            int r = CheckCaptureFileName(name, Cap().extension, false, messageId);
            if (r == 0)
                ShowMessage(m_hWnd, LoadText(static_cast<UINT>(*messageId)), MB_ICONINFORMATION);
            return r;
        };
        check.estimate = [this](CaptureSettings& s) -> long {
            std::error_code ec;
            fs::space_info space = fs::space(fs::path(s.fileName).parent_path(), ec);
            // If the folder can't be measured, the estimate works with no free space at all.
            long long freeBytes = ec ? 0 : static_cast<long long>(space.available);
            // The sound's share of the disk: 60 seconds at 176400 bytes a second take 10584000
            // bytes.
            long long audio = s.audioSource == kAudioCapture
                                  ? static_cast<long long>(s.time) * s.waveFormat.nAvgBytesPerSec
                                  : 0;
            const BITMAPINFOHEADER* f = CaptureVideoFormat();
            // Uncompressed formats may leave the image size at 0, and then it is worked out from
            // row length and number of rows. With no format the size is 0.
            DWORD image = f ? (f->biSizeImage ? f->biSizeImage
                                              : static_cast<DWORD>(DibStride(f->biBitCount, f->biWidth) *
                                                                   static_cast<size_t>(std::abs(f->biHeight))))
                            : 0;
            long frames = EstimateFramesOnDisk(freeBytes, audio, image);
            if (frames == -2)
                ShowMessageId(m_hWnd, 5053);
            return frames;
        };
        check.askYesNo = [this](int id, const std::string& arg) {
            char text[600];
            std::snprintf(text, sizeof text, LoadText(static_cast<UINT>(id)).c_str(), arg.c_str());
            return ShowMessage(m_hWnd, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
        };
        check.deleteFile = [](const std::string& path) {
            RemoveFile(path);
            return true;
        };
        OptionsCheckResult r = CheckCaptureOptions(m_s, check, c.program.prefs.maxFrames);
        // Kept in the page, because the check may have changed it and the next press of OK must go
        // on from there.
        m_applying = check.applying;
        if (!r.ok) {
            // Message 5053 has been shown by the estimate function already, so it is not repeated;
            // 9685 and 9699 are left out here as well.
            if (r.messageId && r.messageId != 9685 && r.messageId != 9699 && r.messageId != 5053)
                ShowMessageId(m_hWnd, static_cast<UINT>(r.messageId));
            if (r.focus)
                ::SetFocus(::GetDlgItem(d, r.focus));
            if (r.messageId == 5045)
                ::SetDlgItemInt(d, 205, static_cast<UINT>(m_s.time), FALSE);
            // FALSE keeps the sheet open, so the user can correct the field that now has the
            // focus.
            return FALSE;
        }
        c.program.prefs.maxFrames = r.maxFrames;
        Profile rates;
        rates.WriteString(kSecCapture, "RateExtra", check.rateText);
        // A rate typed over an entry leaves none chosen (-1); an empty
        // text takes the first entry.
        const int sel = static_cast<int>(SendDlgItemMessageA(d, 225, CB_GETCURSEL, 0, 0));
        rates.WriteInt(kSecCapture, "RateOrd", sel < 0 && check.rateText.empty() ? 0 : sel);
        WriteProfile(rates);
        return CPropertyPage::OnApply();
    }

private:
    // The suite's file browser for the take's name, with the live picture
    // off while it is up.
    void Browse() {
        CapDeskState& c = Cap();
        char name[MAX_PATH] = {0};
        // The buffer goes both ways: it holds a pattern such as "*.avi" on the way in and the
        // chosen name on the way out.
        std::snprintf(name, sizeof name, "*%s", c.extension.c_str());
        int r = 0;
        {
            ModalBox box;
            r = zbBrowseFile(AfxGetInstanceHandle(), CapDeskResModule(), m_hWnd, name, 1007);
        }
        // Above 0 a file was chosen and below 0 the browser failed. At 0 the name stays as it was.
        if (r > 0) {
            m_s.fileName = name;
            ::SetDlgItemTextA(m_hWnd, 214, name);
            m_freeLimitMB = FreeSpaceLimitMB(name, c.programFolder);
        } else if (r < 0) {
            char text[256] = {0};
            const int id = z32MiscGetErrorText(r, text, sizeof text);
            ShowMessage(m_hWnd, id > 0 ? LoadText(static_cast<UINT>(id)) : std::string(text), MB_ICONEXCLAMATION);
        }
        ::SetFocus(::GetDlgItem(m_hWnd, 222));
    }

    CaptureSettings& m_s;
    // Belongs to OpenCaptureOptions. This page writes it and the advanced page reads it as the
    // upper limit for pre-allocation.
    int& m_freeLimitMB;
    bool m_waveIn = false;
    bool m_applying = false;
    bool m_filling = false;
    bool m_dvStream = false;  // the plug-in's own DV stream: no sound of ours
};

// The second page, on the same working copy. Some fields are taken over as they are typed, and
// OnApply reads them all once more.
class CCapAdvancedPage : public CPropertyPage {
public:
    CCapAdvancedPage(CaptureSettings& s, const int& freeLimitMB)
        : CPropertyPage("CapAdvance"), m_s(s), m_freeLimitMB(freeLimitMB) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        HWND d = m_hWnd;
        ::CheckDlgButton(d, 251, m_s.confirmStart ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(d, 268, m_s.playAfterCapture ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(d, 252, m_s.warnDropped ? BST_CHECKED : BST_UNCHECKED);
        SendDlgItemMessageA(d, 254, EM_LIMITTEXT, 3, 0);
        ::SetDlgItemInt(d, 254, static_cast<UINT>(m_s.dropPercent), FALSE);
        const bool vfw = zvcIsVFWPlugin() != 0;
        for (int id : {267, 256, 258, 259, 262, 265})
            ::EnableWindow(::GetDlgItem(d, id), vfw);
        for (const char* g : {"0", "512", "1024", "2048"})
            SendDlgItemMessageA(d, 262, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g));
        // Dividing by 512 gives 0, 1, 2 and 4 for the four entries; the 4 of 2048 has to become
        // index 3.
        SendDlgItemMessageA(d, 262, CB_SETCURSEL, static_cast<WPARAM>(m_s.granularity / 512 == 4 ? 3 : m_s.granularity / 512), 0);
        ::CheckDlgButton(d, 267, m_s.syncAudio ? BST_CHECKED : BST_UNCHECKED);
        ::SetDlgItemInt(d, 265, static_cast<UINT>(m_s.videoBuffers), FALSE);
        SendDlgItemMessageA(d, 265, EM_LIMITTEXT, 4, 0);
        SendDlgItemMessageA(d, 259, UDM_SETRANGE32, 0, 32767);
        SendDlgItemMessageA(d, 259, UDM_SETPOS32, 0, m_s.preallocMB);
        ::EnableWindow(::GetDlgItem(d, 254), m_s.warnDropped != 0);
        m_vfw = vfw;
        return TRUE;
    }
    // The method and the free space may have changed on the other page.
    BOOL OnSetActive() override {
        HWND d = m_hWnd;
        // Filling the size field sends a change message. Without the flag it would be checked
        // against the free space, and a message could pop up just from turning to this page.
        m_filling = true;
        ::CheckDlgButton(d, 256, m_s.preallocate ? BST_CHECKED : BST_UNCHECKED);
        SendDlgItemMessageA(d, 258, EM_LIMITTEXT, 6, 0);
        ::SetDlgItemInt(d, 258, static_cast<UINT>(m_s.preallocMB), FALSE);
        m_filling = false;
        ::EnableWindow(::GetDlgItem(d, 251), m_s.method != kMethodDevice);
        EnablePreallocation();
        return CPropertyPage::OnSetActive();
    }
    // Pre-allocation needs a VFW plug-in and is not offered with device control. The size field
    // and its arrows also need the box to be ticked.
    void EnablePreallocation() {
        const bool device = m_s.method == kMethodDevice;
        ::EnableWindow(::GetDlgItem(m_hWnd, 256), m_vfw && !device);
        for (int id : {258, 259})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), m_vfw && !device && m_s.preallocate);
    }
    // The pre-allocation is bounded by the free space where the take goes.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == ID_HELP || id == 1000) {
            OpenHelpContext(m_hWnd, 5503);
            return TRUE;
        }
        // Changes made while the page fills its own fields are not the user's and go straight to
        // the base class.
        if (!m_hWnd || m_filling)
            return CPropertyPage::OnCommand(wParam, lParam);
        if (code == BN_CLICKED && (id == 252 || id == 256)) {
            const bool on = ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
            if (id == 252) {
                m_s.warnDropped = on ? 1 : 0;
                ::EnableWindow(::GetDlgItem(m_hWnd, 254), on);
            } else {
                m_s.preallocate = on ? 1 : 0;
                EnablePreallocation();
            }
            return TRUE;
        }
        if (code == EN_CHANGE && (id == 254 || id == 265)) {
            // An emptied field gives -1 and leaves the setting as it was, so the user can clear it
            // before typing a new number.
            const int value = id == 254 ? ClampField(m_hWnd, 254, 0, 100, m_filling)
                                        : ClampField(m_hWnd, 265, 1, 1000, m_filling);
            if (value >= 0)
                (id == 254 ? m_s.dropPercent : m_s.videoBuffers) = value;
            return TRUE;
        }
        // Puts the default values into the settings and the controls together, with the change
        // messages held off. Playing after capture and the size of the pre-allocation are not
        // touched.
        if (id == 266 && code == BN_CLICKED) {
            m_s.confirmStart = 1;
            m_s.warnDropped = 1;
            m_s.dropPercent = 0;
            m_s.preallocate = 0;
            m_s.granularity = 2048;
            m_s.videoBuffers = DefaultVideoBufferCount();
            m_s.syncAudio = 1;
            m_filling = true;
            ::CheckDlgButton(m_hWnd, 251, BST_CHECKED);
            ::CheckDlgButton(m_hWnd, 252, BST_CHECKED);
            ::SetDlgItemInt(m_hWnd, 254, 0, FALSE);
            ::CheckDlgButton(m_hWnd, 256, BST_UNCHECKED);
            SendDlgItemMessageA(m_hWnd, 262, CB_SETCURSEL, 3, 0);
            ::SetDlgItemInt(m_hWnd, 265, static_cast<UINT>(m_s.videoBuffers), FALSE);
            ::CheckDlgButton(m_hWnd, 267, BST_CHECKED);
            m_filling = false;
            ::EnableWindow(::GetDlgItem(m_hWnd, 254), TRUE);
            EnablePreallocation();
            return TRUE;
        }
        if (id == 258 && code == EN_CHANGE) {
            BOOL number = FALSE;
            const UINT mb = ::GetDlgItemInt(m_hWnd, 258, &number, FALSE);
            // With 4090 MB free, 5000 is replaced by 4090 and the user is told. Writing the field
            // sends another change message, but the new value is no longer above the limit, so it
            // ends there.
            if (number && mb > static_cast<UINT>(m_freeLimitMB)) {
                ::SetDlgItemInt(m_hWnd, 258, static_cast<UINT>(m_freeLimitMB), FALSE);
                char text[160];
                std::snprintf(text, sizeof text, LoadText(5059).c_str(), m_freeLimitMB);
                ShowMessage(m_hWnd, text, MessageFlagsFor(5059));
            }
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    BOOL OnApply() override {
        HWND d = m_hWnd;
        // A page without a window has no fields to read, and the settings keep the values they
        // were loaded with.
        if (!d)
            return TRUE;
        m_s.confirmStart = ::IsDlgButtonChecked(d, 251) ? 1 : 0;
        m_s.playAfterCapture = ::IsDlgButtonChecked(d, 268) ? 1 : 0;
        m_s.warnDropped = ::IsDlgButtonChecked(d, 252) ? 1 : 0;
        // Clamped again because an empty field reads as 0 here. That is allowed for the
        // percentage, whereas the number of buffers below is raised to 1.
        m_s.dropPercent = std::clamp(static_cast<int>(::GetDlgItemInt(d, 254, nullptr, FALSE)), 0, 100);
        m_s.syncAudio = ::IsDlgButtonChecked(d, 267) ? 1 : 0;
        m_s.preallocate = ::IsDlgButtonChecked(d, 256) ? 1 : 0;
        m_s.preallocMB = std::max(0, static_cast<int>(::GetDlgItemInt(d, 258, nullptr, FALSE)));
        int vb = static_cast<int>(::GetDlgItemInt(d, 265, nullptr, FALSE));
        m_s.videoBuffers = std::clamp(vb, 1, 1000);
        int sel = static_cast<int>(SendDlgItemMessageA(d, 262, CB_GETCURSEL, 0, 0));
        static const int kGran[] = {0, 512, 1024, 2048};
        // Without a selection the index is -1, and the former granularity stays.
        if (sel >= 0 && sel < 4)
            m_s.granularity = kGran[sel];
        return CPropertyPage::OnApply();
    }

private:
    CaptureSettings& m_s;
    const int& m_freeLimitMB;
    bool m_vfw = false;
    bool m_filling = false;
};

}  // namespace

// Returns 1 when the capture may go ahead and 0 when the user cancelled, the sheet failed or there
// is no file name. The stored options are loaded first, with or without the sheet, so `settings`
// has been replaced even after a Cancel.
int OpenCaptureOptions(CaptureSettings& settings, bool show) {
    CapDeskState& c = Cap();
    Profile profile = ReadProfile();
    CaptureContext context;
    context.extension = c.extension;
    context.programFolder = c.programFolder;
    context.libraryRoot = GetLibraryFolderName().GetString();
    context.defaultVideoBuffers = DefaultVideoBufferCount();
    LoadCaptureOptions(profile, context, settings);
    ChooseAudioFormat(nullptr, settings, false);
    if (show) {
        // The pages work on a copy, which becomes the real settings only after OK.
        CaptureSettings working = settings;
        CPropertySheet sheet(LoadText(8038).c_str(), MainFrame());
        sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
        // Declared before the pages because both hold a reference to it. The options page is added
        // first, so it opens first and fills in the value.
        int freeLimitMB = 0;
        CCapOptionPage options(working, freeLimitMB);
        CCapAdvancedPage advanced(working, freeLimitMB);
        sheet.AddPage(&options);
        sheet.AddPage(&advanced);
        // The former value is put back and not simply false, because the sheet may be opened while
        // another dialog already counts as modal.
        bool wasModal = c.modal;
        c.modal = true;
        INT_PTR r = sheet.DoModal();
        c.modal = wasModal;
        if (r == -1) {
            SetLastErrorCode(-320);
            ShowErrorMessage(MainFrame() ? MainFrame()->m_hWnd : nullptr, 5001);
            return 0;
        }
        if (r != IDOK)
            return 0;
        settings = working;
        Profile out;
        WriteCaptureOptions(settings, out);
        WriteProfile(out);
    }
    // This test also covers the way without the sheet, where no page has checked the name.
    if (settings.fileName.empty()) {
        ShowMessageId(MainFrame() ? MainFrame()->m_hWnd : nullptr, 9685);
        return 0;
    }
    // Comes last, as it needs the final settings and the frame limit that the options page may
    // have changed.
    ComputeExpectedFrames(settings, c.program.prefs.maxFrames);
    return 1;
}

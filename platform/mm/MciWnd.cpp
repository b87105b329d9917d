// The media-player window over FFmpeg, DrawDib and the wave output.
//
// While it plays, a 10 ms window timer shows the picture that is due: the
// latest one whose time has come by the clock, which is the sound's
// position on the wave output (or the tick clock for a silent file). Four
// sound buffers are refilled as the device hands them back.

#include "platform/mm/MciWnd.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/MediaSource.h"
#include "platform/mm/Wave.h"
#include "platform/user/controls/TrackBar.h"

namespace kn::mm {

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTick = 10;
constexpr int kBarHeight = 26;
constexpr int kPlayButton = 1, kSlider = 2;
constexpr int kSoundBuffers = 4;

// NotReady means that no file is open. Play, Stop and Scrolled then do nothing to the media, and
// the first two answer MCIERR_DEVICE_NOT_READY.
enum class Mode { NotReady, Stopped, Playing };

// One player belongs to one window: PlayerProc creates it in WM_CREATE and deletes it in
// WM_DESTROY. Timer ticks, painting and sound-done notices reach it as window messages, so its
// state needs no lock.
class Player {
public:
    Player(HWND hwnd, DWORD style, std::string file) : hwnd_(hwnd), style_(style), file_(std::move(file)) {}
    ~Player() { CloseFile(); }

    // A file that fails to open does not fail the window: the mode stays NotReady and CanPlay
    // answers false. FitWindow needs the opened file and the play bar to know its size, so it
    // comes after both. Layout is called outright because FitWindow may leave the size as it was.
    void Create() {
        if (!(style_ & MCIWNDF_NOPLAYBAR)) {
            button_ =
                CreateWindowExA(0, "BUTTON", "Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40,
                                kBarHeight, hwnd_, reinterpret_cast<HMENU>(kPlayButton), nullptr, nullptr);
            slider_ = CreateWindowExA(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 40, 0, 100, kBarHeight,
                                      hwnd_, reinterpret_cast<HMENU>(kSlider), nullptr, nullptr);
        }
        if (!file_.empty() && !OpenFile()) {
            if (!(style_ & MCIWNDF_NOERRORDLG)) {
                std::string text =
                    "Cannot play \"" + file_ + "\": it is not a movie or sound file that can be played.";
                MessageBoxA(hwnd_, text.c_str(), "Media Player", MB_OK | MB_ICONEXCLAMATION);
            }
        }
        FitWindow();
        Layout();
        UpdateTitle();
    }

    bool CanPlay() const { return mode_ != Mode::NotReady; }

    // Starting reads the file again from its beginning up to the stop position. Stop throws away
    // sound that was read but not yet heard, so the reader stands ahead of what was played and
    // cannot simply carry on.
    LONG Play() {
        if (mode_ == Mode::NotReady)
            return MCIERR_DEVICE_NOT_READY;
        if (mode_ == Mode::Playing)
            return 0;
        if (ended_)
            Restart();
        else
            SeekTo(shownTime_);
        if (media_.HasSound() && !OpenSound()) {
            // No sound device: the pictures play on the tick clock.
        }
        // This start time matters when there is no wave device, because Clock then counts ticks
        // from here on top of loopBase_.
        clockStart_ = GetTickCount();
        mode_ = Mode::Playing;
        if (device_)
            for (int i = 0; i < kSoundBuffers; ++i)
                QueueSound(&headers_[i]);
        SetTimer(hwnd_, kTimer, kTick, nullptr);
        SetButtonText("Stop");
        UpdateTitle();
        // Shows a picture that is already due now, without waiting for the first timer message.
        Tick();
        return 0;
    }

    LONG Stop() {
        if (mode_ != Mode::Playing)
            return mode_ == Mode::NotReady ? MCIERR_DEVICE_NOT_READY : 0;
        // The position has to be read before CloseSound, since Clock takes it from the open
        // device. The next Play seeks to this value.
        shownTime_ = Clock();
        KillTimer(hwnd_, kTimer);
        CloseSound();
        mode_ = Mode::Stopped;
        SetButtonText("Play");
        UpdateTitle();
        return 0;
    }

    LONG Close() {
        // Stop must run while the mode is still Playing, because it returns early in the others
        // and the button would keep its "Stop" text.
        Stop();
        CloseFile();
        mode_ = Mode::NotReady;
        InvalidateRect(hwnd_, nullptr, TRUE);
        UpdateTitle();
        return 0;
    }

    void SetRepeat(bool on) { repeat_ = on; }
    bool Repeat() const { return repeat_; }

    // One step of playback: take the clock, move on to the latest due picture, then see whether
    // pictures and sound have both run out. The end either loops, keeping the wave device open, or
    // stops with ended_ set so that the next Play begins at the start.
    void Tick() {
        if (mode_ != Mode::Playing)
            return;
        double t = Clock();
        bool changed = false;
        // Show the latest picture that is due; skip those that came late.
        while (haveNext_ && nextTime_ <= t) {
            // With pictures at 0.04, 0.08 and 0.12 s and the clock at 0.13, the loop passes
            // through all three and paints just the last. Swapping avoids copying a picture, and
            // the old buffer is handed to the next read.
            current_.swap(next_);
            shownTime_ = nextTime_;
            ++shown_;
            changed = true;
            haveNext_ = media_.NextPicture(next_, &nextTime_);
        }
        if (changed) {
            InvalidateRect(hwnd_, &pictureRect_, FALSE);
            UpdateSlider();
            if (style_ & MCIWNDF_SHOWPOS)
                UpdateTitle();
        }
        // The last picture stays up for a full frame time: at 25 frames a second, one due at 3.96
        // s ends at 4.00 s.
        bool picturesDone =
            !media_.HasPictures() || (!haveNext_ && t >= shownTime_ + 1.0 / media_.FramesPerSecond());
        // Reaching the end of the sound data is not enough, as buffers already written may still
        // be playing; inFlight_ must drop to zero as well.
        bool soundDone = !device_ || (soundEnded_ && inFlight_ == 0);
        if (picturesDone && soundDone) {
            if (repeat_) {
                // Restart comes first: it rewinds the reader and clears soundEnded_, without which
                // the QueueSound calls in RestartClock would return at once.
                Restart();
                RestartClock();
            } else {
                ended_ = true;
                Stop();
            }
        }
    }

    // Called for MM_WOM_DONE with the header the device has finished. The count drops before
    // QueueSound, which raises it again if the buffer is refilled and written.
    void SoundDone(LPWAVEHDR h) {
        --inFlight_;
        if (mode_ == Mode::Playing)
            QueueSound(h);
    }

    void Paint(HDC dc) {
        // CloseFile empties current_, so a closed file paints black, as does a file that has sound
        // alone.
        if (!current_.empty()) {
            const BITMAPINFOHEADER& f = media_.PictureFormat();
            DrawDibDraw(draw_, dc, 0, 0, f.biWidth, f.biHeight, &f, current_.data(), 0, 0, f.biWidth,
                        f.biHeight, 0);
        } else {
            FillRect(dc, &pictureRect_, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }

    void Command(int id) {
        if (id == kPlayButton) {
            if (mode_ == Mode::Playing)
                Stop();
            else
                Play();
        }
    }

    // Seeks when the user lets go of the slider; the codes sent during the drag are ignored, since
    // a seek decodes from the start of the file.
    void Scrolled(int code) {
        if (!slider_ || mode_ == Mode::NotReady || code != TB_ENDTRACK || !media_.HasPictures())
            return;
        LRESULT frame = SendMessageA(slider_, TBM_GETPOS, 0, 0);
        bool playing = mode_ == Mode::Playing;
        // Stop overwrites shownTime_ with the clock, so the new position is set after it. Frame 50
        // at 25 frames a second becomes 2.0 s.
        Stop();
        shownTime_ = static_cast<double>(frame) / media_.FramesPerSecond();
        // Left set, this flag would make Play go back to the beginning instead of the chosen
        // picture.
        ended_ = false;
        SeekTo(shownTime_);
        InvalidateRect(hwnd_, &pictureRect_, FALSE);
        if (playing)
            Play();
    }

    // Splits the client area into picture and bar. A 320 by 266 client gives a 320 by 240 picture,
    // with the button at y 240 and a slider 280 wide beside it. Button and slider are created
    // together, so testing slider_ serves for both.
    void Layout() {
        RECT client;
        GetClientRect(hwnd_, &client);
        int bar = slider_ ? kBarHeight : 0;
        pictureRect_ = RECT{0, 0, client.right, std::max<LONG>(0, client.bottom - bar)};
        if (slider_) {
            MoveWindow(button_, 0, pictureRect_.bottom, 40, bar, TRUE);
            MoveWindow(slider_, 40, pictureRect_.bottom, std::max(0, static_cast<int>(client.right) - 40),
                       bar, TRUE);
        }
    }

private:
    bool OpenFile() {
        if (!media_.Open(file_))
            return false;
        draw_ = DrawDibOpen();
        mode_ = Mode::Stopped;
        Restart();
        if (slider_) {
            // MAKELONG packs both ends of the range into 16 bits each, hence the cap at 32767. For
            // 100 frames the range is 0 to 99; with no frames it is 0 to 0.
            int frames = static_cast<int>(std::min<int64_t>(media_.FrameCount(), 0x7FFF));
            SendMessageA(slider_, TBM_SETRANGE, TRUE, MAKELONG(0, std::max(0, frames - 1)));
        }
        return true;
    }

    // Runs from Close and again from the destructor, so the device and the drawing handle are
    // tested before they are released. The timer and the sound go first because both read from
    // media_.
    void CloseFile() {
        KillTimer(hwnd_, kTimer);
        CloseSound();
        media_.Close();
        if (draw_)
            DrawDibClose(draw_);
        draw_ = nullptr;
        current_.clear();
        next_.clear();
        haveNext_ = false;
    }

    // Back to the first picture, which is shown at once.
    void Restart() {
        media_.Rewind();
        current_.clear();
        shown_ = 0;
        shownTime_ = 0;
        ended_ = false;
        soundEnded_ = false;
        double t = 0;
        if (media_.HasPictures() && media_.NextPicture(current_, &t)) {
            haveNext_ = media_.NextPicture(next_, &nextTime_);
            shown_ = 1;
        } else {
            haveNext_ = false;
        }
        loopBase_ = 0;
        InvalidateRect(hwnd_, &pictureRect_, FALSE);
    }

    // Reads forward to the picture due at `seconds` and the sound there.
    void SeekTo(double seconds) {
        media_.Rewind();
        soundEnded_ = false;
        current_.clear();
        double t = 0;
        // Here haveNext_ briefly tells whether a first picture was read; the next line gives it
        // its usual meaning.
        haveNext_ = media_.HasPictures() && media_.NextPicture(current_, &t);
        if (haveNext_)
            haveNext_ = media_.NextPicture(next_, &nextTime_);
        // Pictures are decoded one after another, so a seek costs more the further it goes. The
        // small tolerance keeps rounding in the seconds from stopping one picture short.
        while (haveNext_ && nextTime_ <= seconds + 1e-9) {
            current_.swap(next_);
            haveNext_ = media_.NextPicture(next_, &nextTime_);
        }
        if (media_.HasSound()) {
            const WAVEFORMATEX& f = media_.SoundFormat();
            // The cast drops the fraction of a sample before the multiplication, so the skip is a
            // whole number of blocks. Half a second at 44100 Hz with 4-byte blocks is 22050 * 4 =
            // 88200 bytes.
            size_t skip = static_cast<size_t>(seconds * f.nSamplesPerSec) * f.nBlockAlign;
            std::vector<BYTE> sink(65536);
            while (skip > 0) {
                size_t n = media_.ReadSound(sink.data(), std::min(skip, sink.size()));
                // The sound may be shorter than the pictures; reading nothing means it has ended,
                // and the loop would otherwise not finish.
                if (n == 0)
                    break;
                skip -= n;
            }
        }
        loopBase_ = seconds;
    }

    bool OpenSound() {
        const WAVEFORMATEX& f = media_.SoundFormat();
        // CALLBACK_WINDOW makes the device report finished buffers as MM_WOM_DONE messages to this
        // window, where PlayerProc passes them to SoundDone.
        if (waveOutOpen(&device_, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(hwnd_), 0, CALLBACK_WINDOW) !=
            MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        // A tenth of a second per buffer, rounded down to whole blocks and at least one block. At
        // 44100 bytes a second with 4-byte blocks, 4410 becomes 4408.
        size_t bytes =
            std::max<size_t>(f.nBlockAlign, f.nAvgBytesPerSec / 10 / f.nBlockAlign * f.nBlockAlign);
        for (int i = 0; i < kSoundBuffers; ++i) {
            sound_[i].resize(bytes);
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = reinterpret_cast<LPSTR>(sound_[i].data());
            headers_[i].dwBufferLength = static_cast<DWORD>(bytes);
            waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
        }
        inFlight_ = 0;
        soundBase_ = 0;
        return true;
    }

    void CloseSound() {
        if (!device_)
            return;
        HWAVEOUT device = device_;
        device_ = nullptr; // done messages that follow find no device
        // The reset makes the device give back the buffers it still holds; a header cannot be
        // unprepared, nor the device closed, while they are queued.
        waveOutReset(device);
        for (int i = 0; i < kSoundBuffers; ++i)
            waveOutUnprepareHeader(device, &headers_[i], sizeof(WAVEHDR));
        waveOutClose(device);
        inFlight_ = 0;
        // Done messages still queued for the old device are dropped.
        MSG msg;
        // SoundDone lowers inFlight_ whichever device a message came from, so a leftover one would
        // upset the count for the next device and with it the end-of-sound test in Tick.
        while (PeekMessageA(&msg, hwnd_, MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
        }
    }

    void QueueSound(LPWAVEHDR h) {
        if (!device_ || soundEnded_)
            return;
        // The capacity comes from the vector, not from dwBufferLength, which a short read at the
        // end of the file lowers and which would then keep the buffer short in the next loop.
        size_t n = media_.ReadSound(reinterpret_cast<BYTE*>(h->lpData), sound_[0].size());
        if (n == 0) {
            soundEnded_ = true;
            return;
        }
        h->dwBufferLength = static_cast<DWORD>(n);
        if (waveOutWrite(device_, h, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
            ++inFlight_;
    }

    // Seconds of the file played: the sound's position when there is sound.
    double Clock() {
        if (device_) {
            MMTIME t{};
            t.wType = TIME_SAMPLES;
            if (waveOutGetPosition(device_, &t, sizeof t) == MMSYSERR_NOERROR && t.wType == TIME_SAMPLES)
                return loopBase_ +
                       static_cast<double>(t.u.sample - soundBase_) / media_.SoundFormat().nSamplesPerSec;
        }
        // The unsigned subtraction still gives the right interval when the tick count wraps round
        // to zero.
        return loopBase_ + static_cast<double>(GetTickCount() - clockStart_) / 1000.0;
    }

    // A new loop counts from the sound played so far.
    void RestartClock() {
        loopBase_ = 0;
        clockStart_ = GetTickCount();
        if (device_) {
            MMTIME t{};
            t.wType = TIME_SAMPLES;
            // The device goes on counting across loops. If 441000 samples have been played when a
            // loop begins, a later position of 463050 at 44100 Hz reads as 0.5 s.
            if (waveOutGetPosition(device_, &t, sizeof t) == MMSYSERR_NOERROR)
                soundBase_ = t.u.sample;
            for (int i = 0; i < kSoundBuffers; ++i)
                if (!(headers_[i].dwFlags & WHDR_INQUEUE))
                    QueueSound(&headers_[i]);
        }
    }

    void SetButtonText(const char* text) {
        if (button_)
            SetWindowTextA(button_, text);
    }

    void UpdateSlider() {
        if (slider_ && media_.HasPictures())
            SendMessageA(slider_, TBM_SETPOS, TRUE, std::max(0, shown_ - 1));
    }

    // Builds the title from the parts the style asks for, for example "clip.avi - Playing 12". The
    // position is a picture number when there are pictures and seconds otherwise.
    void UpdateTitle() {
        if (!(style_ & MCIWNDF_SHOWALL))
            return;
        std::string title;
        if (style_ & MCIWNDF_SHOWNAME) {
            size_t slash = file_.find_last_of("/\\");
            title = slash == std::string::npos ? file_ : file_.substr(slash + 1);
        }
        if (style_ & MCIWNDF_SHOWMODE) {
            const char* mode = mode_ == Mode::Playing   ? "Playing"
                               : mode_ == Mode::Stopped ? "Stopped"
                                                        : "Not Ready";
            title += (title.empty() ? "" : " - ") + std::string(mode);
        }
        if ((style_ & MCIWNDF_SHOWPOS) && mode_ != Mode::NotReady) {
            char pos[32];
            if (media_.HasPictures())
                std::snprintf(pos, sizeof pos, "%d", std::max(0, shown_ - 1));
            else
                std::snprintf(pos, sizeof pos, "%.1f s", shownTime_);
            title += (title.empty() ? "" : " ") + std::string(pos);
        }
        SetWindowTextA(hwnd_, title.c_str());
    }

    // The window takes the picture's size, with the bar under it.
    void FitWindow() {
        if (style_ & MCIWNDF_NOAUTOSIZEWINDOW)
            return;
        int w = media_.HasPictures() ? media_.PictureFormat().biWidth : 240;
        int h = (media_.HasPictures() ? media_.PictureFormat().biHeight : 0) + (slider_ ? kBarHeight : 0);
        RECT r{0, 0, w, h};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)));
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    HWND hwnd_;
    DWORD style_;
    std::string file_;
    HWND button_ = nullptr, slider_ = nullptr;
    MediaSource media_;
    HDRAWDIB draw_ = nullptr;
    Mode mode_ = Mode::NotReady;
    bool repeat_ = false;
    bool ended_ = false;
    // The picture on show and the one read ahead. nextTime_ belongs to next_ and means something
    // just while haveNext_ is true.
    std::vector<BYTE> current_, next_;
    bool haveNext_ = false;
    double nextTime_ = 0;
    // While playing, the time at which the current picture was due; after Stop, the clock position
    // at which playback stopped.
    double shownTime_ = 0;
    int shown_ = 0;
    RECT pictureRect_{};
    HWAVEOUT device_ = nullptr;
    // The headers point into the sound_ vectors, which must not be resized while the device is
    // open.
    WAVEHDR headers_[kSoundBuffers]{};
    std::vector<BYTE> sound_[kSoundBuffers];
    // Buffers written to the device and not yet reported done.
    int inFlight_ = 0;
    bool soundEnded_ = false;
    DWORD soundBase_ = 0;
    double loopBase_ = 0;
    DWORD clockStart_ = 0;
};

Player* PlayerOf(HWND hwnd) {
    return reinterpret_cast<Player*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK PlayerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null before WM_CREATE has stored the player and after WM_DESTROY has cleared it; messages
    // arrive at both times, which is why the cases below test it.
    Player* p = PlayerOf(hwnd);
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* args = static_cast<std::pair<DWORD, std::string>*>(cs->lpCreateParams);
        p = new Player(hwnd, args->first, args->second);
        // Stored before Create runs, because creating the controls and resizing the window send
        // messages back to this procedure.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        p->Create();
        return 0;
    }
    case WM_DESTROY:
        // Cleared before the delete, so that messages sent while the player shuts down do not
        // reach a half-destroyed object.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        delete p;
        return 0;
    case WM_SIZE:
        if (p)
            p->Layout();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (p)
            p->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (p && wParam == kTimer)
            p->Tick();
        return 0;
    case MM_WOM_DONE:
        if (p)
            p->SoundDone(reinterpret_cast<LPWAVEHDR>(lParam));
        return 0;
    case WM_COMMAND:
        if (p)
            p->Command(LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        if (p)
            p->Scrolled(LOWORD(wParam));
        return 0;
    case MCIWNDM_CAN_PLAY:
        return p && p->CanPlay();
    case MCI_PLAY:
        return p ? p->Play() : MCIERR_DEVICE_NOT_READY;
    case MCI_STOP:
        return p ? p->Stop() : MCIERR_DEVICE_NOT_READY;
    case MCI_CLOSE:
        return p ? p->Close() : 0;
    case MCIWNDM_SETREPEAT:
        if (p)
            p->SetRepeat(lParam != 0);
        return 0;
    case MCIWNDM_GETREPEAT:
        return p && p->Repeat();
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

} // namespace kn::mm

BOOL MCIWndRegisterClass() {
    // Registration is tried once and its result kept, so later calls repeat the first answer.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &kn::mm::PlayerProc;
        wc.lpszClassName = MCIWND_WINDOW_CLASS;
        // A class background may be a system colour index plus one in place of a brush handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        return RegisterClassA(&wc) != 0;
    }();
    return registered;
}

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file) {
    if (!MCIWndRegisterClass())
        return nullptr;
    // The high half of style holds ordinary window styles and the low half the player's own flags.
    // With no window styles given, a parent decides between a bordered child and a top-level
    // window.
    DWORD windowStyle = style & 0xFFFF0000u;
    if (windowStyle == 0)
        windowStyle = parent ? WS_CHILD | WS_BORDER | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // A local is enough here: WM_CREATE arrives before CreateWindowExA returns, and the player
    // copies both values.
    std::pair<DWORD, std::string> args(style & 0xFFFFu, file ? file : "");
    return CreateWindowExA(0, MCIWND_WINDOW_CLASS, "", windowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 240, 80,
                           parent, nullptr, instance, &args);
}

// Returns TRUE for a code in the table, even when there is no buffer to fill. An unknown code
// leaves an empty string, and a long text is cut to fit with its terminator: size 10 turns "The
// device is not ready." into "The devic".
BOOL mciGetErrorStringA(DWORD error, LPSTR text, UINT size) {
    static const struct {
        DWORD code;
        const char* text;
    } kTexts[] = {
        {MCIERR_INVALID_DEVICE_ID, "Invalid MCI device ID. Use the ID returned when opening the MCI device."},
        {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
        {MCIERR_HARDWARE, "There is a problem with your media device. Make sure it is working correctly."},
        {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
        {MCIERR_OUT_OF_MEMORY, "Your system does not have enough memory for this task."},
        {MCIERR_CANNOT_LOAD_DRIVER, "The specified device driver will not load properly."},
        {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device you are using does not support the specified command."},
        {MCIERR_FILE_NOT_FOUND, "The specified file cannot be found. Make sure the path and filename are correct."},
        {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
        {MCIERR_INTERNAL, "An internal error has occurred."},
        {MCIERR_INVALID_FILE, "The specified file cannot be played on the specified MCI device. The file may be "
                              "corrupt, or not in the correct format."},
    };
    if (text && size)
        text[0] = 0;
    for (const auto& t : kTexts) {
        if (t.code != error)
            continue;
        if (text && size)
            std::snprintf(text, size, "%s", t.text);
        return TRUE;
    }
    return FALSE;
}

// capdesk's shuttle bar: dragging the slider plays the file faster or
// slower, forward or backward, or shuttles the deck; letting go returns it
// to the centre at normal speed.

#include <algorithm>
#include <cstdio>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Deck.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/DueSources.h"
#include "platform/user/Resources.h"

using namespace capdesk;

namespace {

// The player and the deck as the shuttle drives them.
class FrameShuttleEngine : public ShuttleEngine {
public:
    // Reads the player's position before stopping it, because marks.current is where PlayFromHere
    // later starts; the same frame is then shown as a still.
    void StopPlaying() override {
        CapDeskState& c = Cap();
        if (!c.player)
            return;
        int at = 0;
        zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
        c.marks.current = at;
        zVideoPlayAction(&c.fileInfo, ZVPLAY_STOP, 0, 0, 0, c.player);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_SHOW, at, 0, 0, c.player);
    }
    void SetSpeed(int thousandths) override {
        CapDeskState& c = Cap();
        if (c.player)
            zVideoPlayAction(&c.fileInfo, ZVPLAY_SPEED, thousandths, 0, 0, c.player);
    }
    void PlayFromHere(bool backwards) override {
        CapDeskState& c = Cap();
        if (!c.player)
            return;
        const long count = static_cast<long>(c.fileInfo.dwFrames);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_DIRECTION, backwards ? 1 : 0, 0, 0, c.player);
        // Each choice switches off one track flag only: kCmdAudioOnly clears the first,
        // kCmdVideoOnly the second, and any other choice leaves both set.
        zVideoPlayAction(&c.fileInfo, ZVPLAY_TRACKS, c.avChoice != kCmdAudioOnly, c.avChoice != kCmdVideoOnly, 0,
                         c.player);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_RANGE, 0, count, c.marks.current, c.player);
    }
    void Transport(unsigned command) override {
        // Sent, not posted, so the command has been handled by the time the shuttle logic goes on
        // to its next step.
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_COMMAND, command, 0);
    }
    void DeckPause() override { DeckCommand(kCmdPause); }
    void DeckShuttle(int steps) override {
        if (Cap().deck.selected)
            zdevExecute(kDeckShuttle, steps, 0);
    }
    void Wait(int ms) override { kn::TickSleep(static_cast<DWORD>(ms)); }
};

// The shuttle drives the deck whenever the playback bit is clear, so any mode other than playback
// counts as the deck.
bool OverTheDeck() {
    return !(Cap().modeFlags & kModePlayback);
}

}  // namespace

BEGIN_MESSAGE_MAP(CVCapShuttleBar, CDialogBar)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

void CVCapShuttleBar::SetShuttleRange(bool deck) {
    const int reach = deck ? kShuttleDeckReach : kShuttlePlaybackReach;
    // OnUpdateCmdUI asks for the range over and over, so an unchanged reach returns without
    // touching the slider. The window test comes before m_reach is stored; a request made too
    // early is therefore repeated later instead of being taken as done.
    if (reach == m_reach || !m_hWnd)
        return;
    m_reach = reach;
    // The range is symmetric, which puts normal speed at position 0. With line and page sizes of
    // zero, arrow keys and clicks beside the thumb have no step to move it by.
    HWND slider = ::GetDlgItem(m_hWnd, kCmdShuttle);
    ::SendMessage(slider, TBM_SETRANGE, TRUE, MAKELPARAM(-reach, reach));
    ::SendMessage(slider, TBM_SETTICFREQ, 1, 0);
    ::SendMessage(slider, TBM_SETLINESIZE, 0, 0);
    ::SendMessage(slider, TBM_SETPAGESIZE, 0, 0);
}

// Lays out the slider and the rate text from left to right and derives the bar's size from them.
// Both flags are kept even without a window, but only `large` affects the measurements. The new
// size takes effect at the frame's next layout, which the caller has to ask for.
void CVCapShuttleBar::SetShuttleLook(bool colour, bool large) {
    m_colour = colour;
    m_large = large;
    if (!m_hWnd)
        return;
    // As high as a third of the Stop button's strip, and some frame.
    int stopHeight = large ? 90 : 66;
    // The bitmap is loaded only to read its height; if that fails, the preset 90 or 66 stands.
    if (HBITMAP stop = LoadBitmapA(CapDeskResModule(), MAKEINTRESOURCEA(large ? 357 : 286))) {
        BITMAP info{};
        if (GetObjectA(stop, sizeof info, &info))
            stopHeight = info.bmHeight;
        DeleteObject(stop);
    }
    const int frameW = GetSystemMetrics(SM_CXFRAME), frameH = GetSystemMetrics(SM_CYFRAME);
    // With a strip 66 high and a frame 4 high this gives 66 / 3 + 3 * 4 - 2 = 32.
    const int height = stopHeight / 3 + 3 * frameH - 2;
    HWND slider = ::GetDlgItem(m_hWnd, kCmdShuttle), rate = ::GetDlgItem(m_hWnd, kCmdShuttleText);
    RECT r{};
    ::GetWindowRect(slider, &r);
    // The slider keeps its width and is cut down to the bar's height if taller, but not stretched.
    const int sliderW = r.right - r.left, sliderH = std::min<int>(r.bottom - r.top, height);
    const int x = 2 * frameW;
    ::SetWindowPos(slider, nullptr, x, (height - sliderH) / 2, sliderW, sliderH, SWP_NOZORDER | SWP_NOACTIVATE);
    // The rate text as wide as the widest rate it shows.
    char filled[128] = {0};
    // Sample digits and a leading minus stand in for the longest rate, using the same format text
    // that ShowRate fills.
    std::snprintf(filled, sizeof filled, LoadText(61213).c_str(), 555, 555);
    const std::string widest = std::string("-") + filled;
    SIZE extent{0, 0};
    if (HDC dc = ::GetDC(rate)) {
        // A fresh device context does not carry the control's font, so it is selected before
        // measuring and put back before the context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(rate, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32A(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
        SelectObject(dc, old);
        ::ReleaseDC(rate, dc);
    }
    const int rateX = x + sliderW + frameW, rateW = extent.cx + 2 * frameW;
    ::SetWindowPos(rate, nullptr, rateX, (height - extent.cy) / 2, rateW, extent.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // CDialogBar reports m_sizeDefault as its size when the frame lays out its bars.
    m_sizeDefault = CSize(rateX + rateW + frameW, height);
}

void CVCapShuttleBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CDialogBar::OnUpdateCmdUI(target, disableIfNoHandler);
    // Command updates recur while the program idles, so the range follows a change of mode without
    // anyone having to tell the bar.
    SetShuttleRange(OverTheDeck());
}

void CVCapShuttleBar::ShowRate(int value) {
    const std::string text = ShuttleRateText(LoadText(61213), static_cast<long>(Cap().fileInfo.dwRate), value);
    ::SetDlgItemTextA(m_hWnd, kCmdShuttleText, text.c_str());
}

// The engine object holds no data, so a new one per call is enough; what must last between moves
// is in m_state. An empty result leaves the rate text as it is.
void CVCapShuttleBar::MoveTo(int position) {
    FrameShuttleEngine engine;
    if (const std::optional<int> text =
            ShuttleTo(m_state, position, OverTheDeck(), Cap().program.prefs.jogControlSpeed, engine))
        ShowRate(*text);
}

void CVCapShuttleBar::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    HWND slider = ::GetDlgItem(m_hWnd, kCmdShuttle);
    if (!bar || bar->m_hWnd != slider) {
        CDialogBar::OnHScroll(code, pos, bar);
        return;
    }
    CapDeskState& c = Cap();
    if (code == TB_THUMBTRACK) {
        m_released = false;
        // Playback started by the transport is paused first, and the send completes before MoveTo
        // begins to drive the player.
        if (c.transportState == kCmdPlay)
            AfxGetMainWnd()->SendMessage(WM_COMMAND, kCmdPause, 0);
        // The position arrives as an unsigned 16-bit value, so positions left of the centre need
        // the cast to short: 0xFFFD becomes -3, not 65533.
        const int position = static_cast<short>(pos & 0xFFFF);
        ::SendMessage(slider, TBM_SETPOS, TRUE, position);
        MoveTo(position);
    } else if (code == TB_ENDTRACK) {
        // TBM_SETPOS sends no scroll message back, so centring the thumb does not run MoveTo;
        // ShuttleRelease alone ends the shuttling.
        m_released = true;
        ::SendMessage(slider, TBM_SETPOS, TRUE, 0);
        FrameShuttleEngine engine;
        if (const std::optional<int> text =
                ShuttleRelease(m_state, OverTheDeck(), Cap().program.prefs.jogControlSpeed, engine))
            ShowRate(*text);
    }
}

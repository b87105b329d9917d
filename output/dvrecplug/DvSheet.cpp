/*
 * Runs the wizard that previews a DV movie and then sends it to a camcorder. The first page plays
 * the clip held in the shared DvRec() state; the second starts the capture manager for the
 * camcorder's picture and the device manager for its transport, and hands the movie over in
 * Transmit. During that call the device manager calls back through DeviceCallback into the page's
 * Poll, which handles some messages and keeps others until the call is over. ShutDown stops the
 * device manager, the driver and the capture manager in that order.
 */
#include "output/dvrecplug/DvSheet.h"

#include <algorithm>
#include <cstring>

#include "capture/plugins/devif/DevIf.h"
#include "output/dvrecplug/DvRecIds.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/DueSources.h"
#include "platform/user/WinHelp.h"

namespace {

constexpr UINT_PTR kPlayTimer = 100;
// Twenty updates of the slider and the time text per second while playing.
constexpr UINT kPlayTimerMs = 50;

// The buttons of each page, in the order of their arrays.
const UINT kPage1Buttons[9] = {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE,   IDC_DVR_BEGIN, IDC_DVR_REWIND,
                               IDC_DVR_PREV, IDC_DVR_NEXT, IDC_DVR_FORWARD, IDC_DVR_END};
// Runs parallel to kPage1Buttons: entry i is the tip of button i, so both arrays must be changed
// together. PAUSE, the third, gets 1510.
const UINT kPage1Tips[9] = {1501, 1502, 1510, 1504, 1505, 1506, 1507, 1508, 1509};
const UINT kPage2Buttons[9] = {IDC_DVR_STOP, IDC_DVR_PLAY,    IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_PREV,
                               IDC_DVR_NEXT, IDC_DVR_FORWARD, IDC_DVR_TRANS, IDC_DVR_RECORD};
// Parallel to kPage2Buttons in the same way.
const UINT kPage2Tips[9] = {1694, 1695, 1696, 1697, 1698, 1699, 1700, 1727, 1701};

// The device callback gets a code and no context, so it finds its sheet here. The sheet's
// constructor sets it.
CzDVSheet* gSheet = nullptr;

std::string Text(UINT id) {
    CString s;
    s.LoadString(id);
    return std::string(static_cast<LPCSTR>(s));
}

void WarnBox(CWnd* owner, const std::string& text) {
    ::MessageBox(owner ? owner->m_hWnd : nullptr, text.c_str(), Text(IDS_DVR_TITLE).c_str(),
                 MB_OK | MB_ICONWARNING);
}

LONG CALLBACK CaptureStatus(LONG, void*) {
    return 1;
}

int32_t DeviceCallback(int32_t code) {
    // Until the second page has a window there is nothing to update, so the codes 2000 to 2004 are
    // acknowledged with 1 and others get 0.
    CzDVSheet* sheet = CurrentDvSheet();
    if (!sheet || !sheet->m_page2.m_hWnd)
        return code >= 2000 && code <= 2004 ? 1 : 0;
    return sheet->m_page2.DeviceNotify(code);
}

// The folder of the running program, with a trailing separator.
std::string HostFolder() {
    char self[MAX_PATH * 4] = {0};
    // A null module names the running program, not this plug-in; the sheet's constructor finds the
    // plug-in's own folder another way.
    GetModuleFileName(nullptr, self, sizeof self);
    std::string folder = self;
    // Keeps the slash: "/opt/app/prog" gives "/opt/app/". Without any slash npos + 1 is 0 and the
    // folder is empty.
    return folder.substr(0, folder.find_last_of('/') + 1);
}

// The rectangle of a child control in its parent's client coordinates.
CRect ChildRect(CWnd* parent, UINT id) {
    CRect r;
    if (CWnd* child = parent->GetDlgItem(id)) {
        child->GetWindowRect(&r);
        parent->ScreenToClient(&r);
    }
    return r;
}

void Place(CWnd* parent, UINT id, int x, int y, int width, int height) {
    // A control the page does not have is skipped. SWP_NOZORDER matters because the z-order of the
    // controls is also their tab order.
    if (CWnd* child = parent->GetDlgItem(id))
        child->SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Enable(CWnd* parent, UINT id, bool enable) {
    if (CWnd* child = parent->GetDlgItem(id))
        child->EnableWindow(enable ? TRUE : FALSE);
}

void Show(CWnd* parent, UINT id, bool show) {
    if (CWnd* child = parent->GetDlgItem(id))
        child->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// An etched line across the page: highlight, then button text below it.
void Separator(CWnd* page, CDC& dc, int y) {
    CRect client;
    page->GetClientRect(&client);
    CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    CPen* old = dc.SelectObject(&light);
    dc.MoveTo(client.left, y);
    dc.LineTo(client.right, y);
    dc.SelectObject(&dark);
    dc.MoveTo(client.left, y + 1);
    dc.LineTo(client.right, y + 1);
    // The old pen goes back before `light` and `dark` are destroyed, as a pen must not be deleted
    // while a device context has it selected.
    dc.SelectObject(old);
}

// Tells whether the caller runs on the thread that owns the window; DeviceNotify touches the
// controls directly only then.
bool OnThread(CWnd* wnd) {
    return ::GetWindowThreadProcessId(wnd->m_hWnd, nullptr) == ::GetCurrentThreadId();
}

} // namespace

// The flag makes repeated calls harmless, which matters because zpppOpen, zpppClose and both pages
// may call this. Afterwards the first page counts 0 frames.
void DvRecState::Free() {
    if (held) {
        zVideoFreeFileInfo(&info);
        held = false;
    }
}

void DvRecState::InitVideo() {
    // Remembers success alone, so a failed start is tried again on the next opening and ExitVideo
    // undoes just a start that worked.
    if (!video)
        video = zVideoInit() > 0;
}

void DvRecState::ExitVideo() {
    if (video) {
        zVideoExit();
        video = false;
    }
}

DvRecState& DvRec() {
    // One state for the plug-in's entry points and both pages, created on first use.
    static DvRecState state;
    return state;
}

CzDVSheet* CurrentDvSheet() {
    return gSheet;
}

// ---- slider -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CzDVSlider, CSliderCtrl)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CzDVSlider::SetUp(long frames) {
    // A thumb 6 pixels longer than the default (the slider has TBS_FIXEDLENGTH).
    SetThumbLength(GetThumbLength() + 6);
    // Measured after the thumb has its new length, because half its width sets both ends of the
    // range.
    CRect channel, thumb;
    GetChannelRect(&channel);
    GetThumbRect(&thumb);
    const int half = thumb.Width() / 2;
    // Positions are pixels of the thumb's centre: a channel from 0 to 200 with a 12-pixel thumb
    // gives 6 to 194. The maximum stays at least 1 above the minimum so that the range is not
    // empty.
    map.minimum = channel.left + half;
    map.maximum = std::max(map.minimum + 1, static_cast<int>(channel.right) - half);
    map.frames = frames;
    // The range comes before the position, since the control limits positions to its current
    // range.
    SetRange(map.minimum, map.maximum, TRUE);
    SetSelection(map.minimum, map.maximum);
    SetPos(map.minimum);
}

void CzDVSlider::OnLButtonDown(UINT nFlags, CPoint point) {
    CRect channel, thumb;
    GetChannelRect(&channel);
    GetThumbRect(&thumb);
    // A press on the thumb goes to the control, which does the dragging. Other clicks are handled
    // here, so the control does not move by its own page step.
    if (thumb.PtInRect(point)) {
        CSliderCtrl::OnLButtonDown(nFlags, point);
        return;
    }
    // The channel, grown to the thumb's height so that a click beside it counts.
    CRect band(channel.left, thumb.top, channel.right, thumb.bottom);
    if (!band.PtInRect(point))
        return;
    // The position whose thumb is centred on the click.
    const int span = std::max(1, static_cast<int>(channel.Width()));
    // Scales the channel onto the range: with channel 0 to 200 and range 6 to 194, a click at 50
    // gives 6 + 50 * 188 / 200 = 53.
    const int position = map.minimum + static_cast<int>(static_cast<long long>(point.x - channel.left) *
                                                        (map.maximum - map.minimum) / span);
    SetPos(std::clamp(position, map.minimum, map.maximum));
    // SetPos does not notify the parent, so the click is reported by hand. SendMessage waits, and
    // the page's OnNotify reads the new position before this returns.
    NMHDR hdr{};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = IDC_DVR_SLIDER;
    hdr.code = NM_CLICK;
    GetParent()->SendMessage(WM_NOTIFY, IDC_DVR_SLIDER, reinterpret_cast<LPARAM>(&hdr));
}

// ---- preview area -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CzDVPreview, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CzDVPreview::OnPaint() {
    // Needed even when the library draws the picture: constructing it validates the area, and
    // without that Windows would keep asking for a repaint.
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // `player` points at the page's m_player, so the area follows the player being opened and
    // closed without being told.
    if (player && *player && DvRec().held) {
        zVideoPlayAction(&DvRec().info, ZVPLAY_REPAINT, 0, 0, 0, *player);
    } else {
        dc.FillSolidRect(&r, RGB(0, 0, 0));
    }
}

BOOL CzDVPreview::OnEraseBkgnd(CDC*) {
    // OnPaint covers the whole area, so erasing first would only make it flicker.
    return TRUE;
}

// ---- page 1 ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CzDVPage1, CPropertyPage)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CzDVPage1::CzDVPage1() : CPropertyPage(IDD_DVR_PAGE1) {}

CzDVSheet* CzDVPage1::Sheet() const {
    // Valid once the page has its window, whose parent is the sheet.
    return static_cast<CzDVSheet*>(GetParent());
}

long CzDVPage1::Frames() const {
    // With the information freed the count is 0, which brings the clamps and the slider mapping
    // down to the start.
    return DvRec().held ? static_cast<long>(DvRec().info.dwFrames) : 0;
}

BOOL CzDVPage1::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < 9; ++i)
        m_buttons[i].AutoLoad(kPage1Buttons[i], this);
    m_preview.SubclassDlgItem(IDC_DVR_PREVIEW, this);
    // The address is passed because the player is opened further down and cleared again in
    // OnDestroy.
    m_preview.player = &m_player;
    const VIOFILEINFO& info = DvRec().info;
    SetDlgItemText(IDC_DVR_DURATION, dvrec::FormatFrameTime(Frames(), info.dwRate, info.wHeight).c_str());
    SetDlgItemText(IDC_DVR_CURRENTTIME, dvrec::FormatFrameTime(0, info.dwRate, info.wHeight).c_str());
    Layout();
    m_tips.Create(this, TTS_ALWAYSTIP);
    for (int i = 0; i < 9; ++i)
        m_tips.AddTool(GetDlgItem(kPage1Buttons[i]), kPage1Tips[i]);
    m_tips.Activate(TRUE);
    Sheet()->SetTitle(Text(IDS_DVR_PREVIEWTITLE).c_str());
    // The sheet's Help button takes its caption from a text control of this page.
    if (CWnd* help = Sheet()->GetDlgItem(IDHELP)) {
        CString text;
        GetDlgItemText(IDC_DVR_HELP, text);
        help->SetWindowText(text);
    }
    if (DvRec().held &&
        zVideoPlayBegin(&DvRec().info, GetDlgItem(IDC_DVR_PREVIEW)->m_hWnd, m_hWnd, &m_player) > 0) {
        // Posted, so that the first frame is shown after the page has finished initialising. The
        // high word is 0, which equals BN_CLICKED, so OnCommand treats it as a press of BEGIN.
        PostMessage(WM_COMMAND, IDC_DVR_BEGIN);
    } else {
        m_player = nullptr;
        WarnBox(this, Text(IDS_DVR_NOPREVIEW));
        // The wizard stays open without a player; Frames() now gives 0 and the preview paints
        // black.
        DvRec().Free();
    }
    return TRUE;
}

void CzDVPage1::Layout() {
    const CRect box = ChildRect(this, IDC_DVR_PREVIEW);
    // Below the picture come the slider at 6 pixels, the separator of OnPaint at 40 and the
    // buttons at 48; the three offsets belong together.
    for (const dvrec::ButtonPlace& b : dvrec::PreviewRow(box.left, box.Width()))
        Place(this, b.id, b.left, box.bottom + 48, b.width, 28);
    const CRect strip = ChildRect(this, IDC_DVR_SLIDERHEIGHT);
    const CRect sliderRect(box.left + 29, box.bottom + 6, box.right - 29,
                           box.bottom + 6 + std::max<int>(strip.Height(), 12));
    // Created once, as each SetUp would lengthen the thumb by another 6 pixels.
    if (!m_slider.m_hWnd) {
        m_slider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_ENABLESELRANGE |
                            TBS_FIXEDLENGTH,
                        sliderRect, this, IDC_DVR_SLIDER);
        m_slider.SetUp(Frames());
    }
}

BOOL CzDVPage1::OnSetActive() {
    Sheet()->SetWizardButtons(PSWIZB_NEXT);
    if (CWnd* preview = GetDlgItem(IDC_DVR_PREVIEW))
        preview->SetFocus();
    Sheet()->SetTitle(Text(IDS_DVR_PREVIEWTITLE).c_str());
    return CPropertyPage::OnSetActive();
}

BOOL CzDVPage1::OnKillActive() {
    // Pausing also fetches the frame the player reached, so coming back to the page continues from
    // there.
    if (m_playing)
        Pause();
    return CPropertyPage::OnKillActive();
}

// Brings the picture, the slider and the time text in line with m_position, and restarts the
// playing from there if it is running.
void CzDVPage1::ShowPosition() {
    const long frames = Frames();
    const VIOFILEINFO& info = DvRec().info;
    // m_position may equal the frame count, meaning the end, which has no picture. A 100-frame
    // clip at position 100 shows frame 99, while the slider and the time show 100.
    if (m_player && frames > 0)
        zVideoPlayAction(&DvRec().info, ZVPLAY_SHOW, std::min(m_position, frames - 1), 0, 0, m_player);
    if (m_slider.m_hWnd)
        m_slider.SetPos(m_slider.map.PositionOf(m_position));
    SetDlgItemText(IDC_DVR_CURRENTTIME,
                   dvrec::FormatFrameTime(m_position, info.dwRate, info.wHeight).c_str());
    // Callers that want the display alone clear m_playing around the call.
    if (m_playing && m_player)
        zVideoPlayAction(&DvRec().info, ZVPLAY_RANGE, m_position, frames, m_position, m_player);
}

void CzDVPage1::Pause() {
    KillTimer(kPlayTimer);
    if (m_player) {
        zVideoPlayAction(&DvRec().info, 3, 0, 0, 0, m_player);
        // m_position is as old as the last timer tick, so the player is asked for its frame. It
        // writes through the pointer passed as an integer; presetting `at` keeps the old position
        // if it writes nothing.
        int at = static_cast<int>(m_position);
        zVideoPlayAction(&DvRec().info, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, m_player);
        m_position = std::clamp<long>(at, 0, Frames());
    }
    // PLAY and PAUSE share one place in the row, so showing one goes with hiding the other.
    Show(this, IDC_DVR_PLAY, true);
    Enable(this, IDC_DVR_PLAY, true);
    Show(this, IDC_DVR_PAUSE, false);
    Enable(this, IDC_DVR_STOP, false);
    m_playing = false;
}

void CzDVPage1::Press(UINT id) {
    const long frames = Frames();
    // A tenth of the clip, but at least one frame: 250 frames give 25, and 7 frames give 1 where
    // the division gives 0.
    const long step = std::max<long>(1, frames / 10);
    switch (id) {
    case IDC_DVR_PLAY:
        Show(this, IDC_DVR_PAUSE, true);
        Enable(this, IDC_DVR_PAUSE, true);
        Enable(this, IDC_DVR_STOP, true);
        Enable(this, IDC_DVR_PLAY, false);
        Show(this, IDC_DVR_PLAY, false);
        m_playing = true;
        // From the end, PLAY starts over; otherwise the range to play would be empty.
        if (m_position >= frames)
            m_position = 0;
        // The timer makes the slider and the time text follow the player; it does not drive the
        // playing.
        SetTimer(kPlayTimer, kPlayTimerMs, nullptr);
        if (m_player)
            zVideoPlayAction(&DvRec().info, ZVPLAY_RANGE, m_position, frames, m_position, m_player);
        break;
    case IDC_DVR_PAUSE:
        Pause();
        break;
    case IDC_DVR_STOP:
        Pause();
        m_position = 0;
        ShowPosition();
        break;
    case IDC_DVR_BEGIN:
        m_position = 0;
        ShowPosition();
        break;
    case IDC_DVR_REWIND:
        m_position -= step;
        if (m_position < 1)
            m_position = 0;
        ShowPosition();
        break;
    case IDC_DVR_PREV:
        m_position = std::max<long>(0, m_position - 1);
        ShowPosition();
        break;
    case IDC_DVR_NEXT:
        m_position = std::min(frames, m_position + 1);
        ShowPosition();
        break;
    case IDC_DVR_FORWARD:
        m_position = std::min(frames, m_position + step);
        ShowPosition();
        break;
    case IDC_DVR_END:
        // Pause has to come before the assignment, because it overwrites m_position with the
        // player's frame. It also clears m_playing, which keeps ShowPosition from playing a range
        // that starts at the end.
        if (m_playing)
            Pause();
        m_position = frames;
        ShowPosition();
        break;
    default:
        return;
    }
    // Moves the focus to the picture so that it does not stay on a button that was just hidden or
    // disabled.
    if (CWnd* preview = GetDlgItem(IDC_DVR_PREVIEW))
        preview->SetFocus();
}

BOOL CzDVPage1::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The player reports its end as a WM_COMMAND with this notice in the high word, so it is
    // tested before the button ids.
    if (HIWORD(wParam) == ZVPLAY_ENDNOTICE) {
        KillTimer(kPlayTimer);
        if (m_player)
            zVideoPlayAction(&DvRec().info, 3, 0, 0, 0, m_player);
        // If playing was already paused or stopped, the notice must not move the position to the
        // end.
        if (m_playing) {
            Show(this, IDC_DVR_PLAY, true);
            Enable(this, IDC_DVR_PLAY, true);
            Show(this, IDC_DVR_PAUSE, false);
            Enable(this, IDC_DVR_PAUSE, false);
            Enable(this, IDC_DVR_STOP, false);
            // Cleared before ShowPosition, which would otherwise start playing again from the end.
            m_playing = false;
            m_position = Frames();
            ShowPosition();
        }
        return TRUE;
    }
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED &&
        std::find(std::begin(kPage1Buttons), std::end(kPage1Buttons), id) != std::end(kPage1Buttons)) {
        Press(id);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CzDVPage1::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The notice that CzDVSlider::OnLButtonDown sends for a click beside the thumb.
    if (hdr && hdr->idFrom == IDC_DVR_SLIDER && hdr->code == static_cast<UINT>(NM_CLICK)) {
        m_position = m_slider.map.FrameOf(m_slider.GetPos());
        const bool playing = m_playing;
        // With the flag off for this call, ShowPosition shows the frame without restarting the
        // range; the flag is put back right after.
        m_playing = false;
        ShowPosition();
        m_playing = playing;
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

void CzDVPage1::OnHScroll(UINT nSBCode, UINT, CScrollBar*) {
    // The arrow keys on the slider arrive as line codes and act like PREV and NEXT, including the
    // move of the focus to the picture.
    switch (nSBCode) {
    case SB_LINEUP:
        Press(IDC_DVR_PREV);
        break;
    case SB_LINEDOWN:
        Press(IDC_DVR_NEXT);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The position is read from the control itself, so the position argument of the message is
        // not needed.
        m_position = m_slider.map.FrameOf(m_slider.GetPos());
        const bool playing = m_playing;
        m_playing = false;
        ShowPosition();
        m_playing = playing;
        break;
    }
    default:
        break;
    }
}

void CzDVPage1::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kPlayTimer) {
        CPropertyPage::OnTimer(nIDEvent);
        return;
    }
    if (!m_player)
        return;
    int at = static_cast<int>(m_position);
    zVideoPlayAction(&DvRec().info, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, m_player);
    m_position = std::clamp<long>(at, 0, Frames());
    // The slider and the text are set directly, not through ShowPosition, which would restart the
    // range at every tick.
    m_slider.SetPos(m_slider.map.PositionOf(m_position));
    const VIOFILEINFO& info = DvRec().info;
    SetDlgItemText(IDC_DVR_CURRENTTIME,
                   dvrec::FormatFrameTime(m_position, info.dwRate, info.wHeight).c_str());
}

void CzDVPage1::OnPaint() {
    CPaintDC dc(this);
    Separator(this, dc, ChildRect(this, IDC_DVR_PREVIEW).bottom + 40);
    // The preview area repaints the current frame itself, after this.
    m_preview.Invalidate(FALSE);
}

void CzDVPage1::OnDestroy() {
    KillTimer(kPlayTimer);
    // Clearing m_player after closing makes any later paint of the preview fall back to black.
    if (m_player) {
        zVideoPlayEnd(&DvRec().info, m_player);
        m_player = nullptr;
    }
    CPropertyPage::OnDestroy();
}

void CzDVPage1::OnHelp() {
    ::WinHelp(m_hWnd, (Sheet()->m_helpPath + ">d").c_str(), HELP_CONTEXT, 10);
}

// ---- page 2 ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CzDVPage2, CPropertyPage)
    ON_MESSAGE(WM_DVR_TRANSMITEND, OnTransmitEnd)
    ON_MESSAGE(WM_DVR_TRANSFAILED, OnTransmitFailed)
    ON_MESSAGE(WM_DVR_RECORDFAILED, OnRecordFailed)
    ON_MESSAGE(WM_DVR_DEVICEEVENT, OnDeviceEvent)
    ON_WM_DEVICECHANGE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CzDVPage2::CzDVPage2() : CPropertyPage(IDD_DVR_PAGE2) {}

CzDVSheet* CzDVPage2::Sheet() const {
    return static_cast<CzDVSheet*>(GetParent());
}

BOOL CzDVPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < 9; ++i)
        m_buttons[i].AutoLoad(kPage2Buttons[i], this);
    Layout();
    m_tips.Create(this);
    for (int i = 0; i < 9; ++i)
        m_tips.AddTool(GetDlgItem(kPage2Buttons[i]), kPage2Tips[i]);
    m_tips.Activate(TRUE);
    // Messages about a single device interface reach just the windows that registered for them.
    // OnDestroy cancels the registration.
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_CAPTURE;
    m_deviceNotify = RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return TRUE;
}

void CzDVPage2::Layout() {
    const CRect box = ChildRect(this, IDC_DVR_CAPTUREAREA);
    const CRect strip = ChildRect(this, IDC_DVR_STRIP);
    // The row starts 18 pixels below the strip's height, leaving room for the separator that
    // OnPaint draws at 12.
    for (const dvrec::ButtonPlace& b : dvrec::RecordRow(box.left, box.Width()))
        Place(this, b.id, b.left, box.bottom + strip.Height() + 18, b.width, 28);
}

void CzDVPage2::Warn(UINT id, const std::string& more) {
    WarnBox(this, Text(id) + more);
}

void CzDVPage2::EnableAll(bool enable) {
    for (UINT id : kPage2Buttons)
        Enable(this, id, enable);
}

// Puts the row in its state for a deck that is ready. Stepping stays off until PAUSE is pressed,
// and sending the clip depends on the format check.
void CzDVPage2::SetButtons(bool formatOk) {
    for (UINT id : {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_FORWARD})
        Enable(this, id, true);
    Enable(this, IDC_DVR_PREV, false);
    Enable(this, IDC_DVR_NEXT, false);
    Enable(this, IDC_DVR_TRANS, formatOk);
    Enable(this, IDC_DVR_RECORD, formatOk);
}

// The deck's time format against the clip's lines: the text and the buttons.
void CzDVPage2::ReadDeckFormat(bool activation) {
    DEVINFOREC info{};
    // If the deck cannot be read, an activation enables TRANS and RECORD anyway, while a device
    // that came back leaves those two as they were.
    if (!zdevGetInfo(&info)) {
        if (activation) {
            SetButtons(true);
        } else {
            for (UINT id : {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_FORWARD})
                Enable(this, id, true);
            Enable(this, IDC_DVR_PREV, false);
            Enable(this, IDC_DVR_NEXT, false);
        }
        return;
    }
    const int lines = DvRec().info.wHeight;
    bool ok = true;
    // A 480-line clip goes with an NTSC deck and a 576-line clip with a PAL one. A mismatch warns
    // and turns TRANS and RECORD off; the transport buttons still work.
    if (info.timeFormat == DEVTF_NTSC_NDF || info.timeFormat == DEVTF_NTSC_DF) {
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NTSC).c_str());
        if (lines == 576) {
            Warn(IDS_DVR_INCONSISTENT);
            ok = false;
        }
    } else if (info.timeFormat == DEVTF_PAL) {
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_PAL).c_str());
        if (lines == 480) {
            Warn(IDS_DVR_INCONSISTENT);
            ok = false;
        }
    } else {
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NONE).c_str());
        // A time format that is neither counts as a mismatch, but without a warning.
        ok = false;
    }
    SetButtons(ok);
}

BOOL CzDVPage2::OnSetActive() {
    CzDVSheet* sheet = Sheet();
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    sheet->SetTitle(Text(IDS_DVR_RECORDTITLE).c_str());

    // A capture failure is kept and reported after the device manager has started, since the deck
    // can be driven without its picture.
    UINT captureMessage = 0;
    // Each manager starts only if its flag says it is not running, so returning after Back
    // restarts what ShutDown stopped.
    if (!m_captureStarted) {
        char settings[PPP_HOST_BUFFERSIZE] = {0};
        PPPHOSTPROC host = DvRec().host;
        if (!host || !host(PPP_HOST_SETTINGSFILE, 0, settings, 0)) {
            captureMessage = IDS_DVR_INITFAILED;
        } else {
            CAPMGRINITREC rec{};
            rec.hwndParent = GetDlgItem(IDC_DVR_CAPTUREAREA)->m_hWnd;
            rec.dwStyle = WS_CHILD;
            rec.lpfnStatus = CaptureStatus;
            std::strcpy(rec.szPlugin, "dshowcapdev.dll");
            BeginWaitCursor();
            const int started = zvcCaptureInit(settings, &rec);
            EndWaitCursor();
            if (!started) {
                captureMessage = IDS_DVR_INITFAILED;
            } else {
                // Set before connecting, so that ShutDown releases the manager even if the driver
                // cannot be connected.
                m_captureStarted = true;
                // The manager's window is made a plain child (not visible):
                // the camcorder's picture shows once it is shown.
                if (rec.hwndCapture)
                    ::ShowWindow(rec.hwndCapture, SW_SHOWNA);
                BeginWaitCursor();
                const int connected = zvcConnectDriver(-1);
                EndWaitCursor();
                if (!connected) {
                    captureMessage = IDS_DVR_CONNECTFAILED;
                } else {
                    m_driverConnected = true;
                    BeginWaitCursor();
                    const int preview = zvcSetMode(2);
                    EndWaitCursor();
                    // The driver stays connected after this failure, and its flag makes ShutDown
                    // disconnect it.
                    if (!preview)
                        captureMessage = IDS_DVR_PREVIEWFAILED;
                }
            }
        }
    }

    if (!m_deviceStarted) {
        // Reset before the start, because a loss reported during it is checked at the end of this
        // method.
        m_lastEvent = 0;
        DEVMGRINITREC rec{};
        rec.owner = m_hWnd;
        const std::string folder = HostFolder();
        const std::string ini = kn::DataFolder() + "/quarro.dat/TamDev.ini";
        std::snprintf(rec.programFolder, sizeof rec.programFolder, "%s", folder.c_str());
        std::snprintf(rec.iniFile, sizeof rec.iniFile, "%s", ini.c_str());
        std::strcpy(rec.plugin, "rbdevctl.dev");
        rec.callback = DeviceCallback;
        BeginWaitCursor();
        // A manager that starts but has no plug-in selected counts as no device.
        const bool started = zdevInit(&rec) && zdevIsPluginSelected();
        EndWaitCursor();
        if (!started) {
            EnableAll(false);
            SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NONE).c_str());
            Warn(IDS_DVR_NODEVICE);
            // Without a deck the page is refused, so the capture side is undone in reverse order
            // of its start. The FALSE below keeps the page from becoming active, hence the title
            // of the first page.
            if (m_driverConnected) {
                zvcSetMode(3);
                zvcDisconnectDriver();
                m_driverConnected = false;
            }
            if (m_captureStarted) {
                zvcCaptureUninit();
                m_captureStarted = false;
            }
            // Called although m_deviceStarted is still false: zdevInit may have succeeded with no
            // plug-in selected.
            zdevUninit();
            sheet->SetTitle(Text(IDS_DVR_PREVIEWTITLE).c_str());
            return FALSE;
        }
        m_deviceStarted = true;
        ReadDeckFormat(true);
    }
    if (captureMessage)
        Warn(captureMessage, Text(IDS_DVR_CAPTUREHINT));
    // ReadDeckFormat may have enabled the buttons after a loss was reported during the start, so
    // they are disabled again here.
    if (m_lastEvent == 2001 || m_lastEvent == 2004) {
        EnableAll(false);
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NONE).c_str());
    }
    return CPropertyPage::OnSetActive();
}

BOOL CzDVPage2::OnKillActive() {
    // Called directly to clear the transmission flags and reset the buttons before the page is
    // left.
    OnTransmitEnd(0, 0);
    return CPropertyPage::OnKillActive();
}

// Each flag is cleared only when its step succeeds, so a step that failed is tried again on the
// next call, for instance from OnDestroy. With `freeInfo` false the movie stays held, as Back
// returns to a page that plays it.
void CzDVPage2::ShutDown(bool freeInfo) {
    if (m_deviceStarted) {
        // The deck is stopped while the device manager can still pass the command on.
        Press(IDC_DVR_STOP);
        if (zdevUninit())
            m_deviceStarted = false;
        else
            Warn(IDS_DVR_DEVUNINITFAILED);
    }
    if (m_driverConnected) {
        zvcSetMode(3);
        if (zvcDisconnectDriver())
            m_driverConnected = false;
        else
            Warn(IDS_DVR_DISCONNECTFAILED);
    }
    if (m_captureStarted) {
        if (zvcCaptureUninit())
            m_captureStarted = false;
        else
            Warn(IDS_DVR_UNINITFAILED);
    }
    if (freeInfo)
        DvRec().Free();
}

LRESULT CzDVPage2::OnWizardBack() {
    ShutDown(false);
    return CPropertyPage::OnWizardBack();
}

BOOL CzDVPage2::OnWizardFinish() {
    // Done before the base class, which goes on to close the sheet.
    ShutDown(true);
    return CPropertyPage::OnWizardFinish();
}

void CzDVPage2::OnCancel() {
    ShutDown(true);
    CPropertyPage::OnCancel();
}

void CzDVPage2::OnDestroy() {
    if (m_deviceNotify) {
        UnregisterDeviceNotification(m_deviceNotify);
        m_deviceNotify = nullptr;
    }
    // Catches a window closed without Back, Finish or Cancel, and the steps that failed there.
    if (m_deviceStarted || m_driverConnected || m_captureStarted)
        ShutDown(false);
    CPropertyPage::OnDestroy();
}

void CzDVPage2::Press(UINT id) {
    CWnd* button = GetDlgItem(id);
    switch (id) {
    case IDC_DVR_STOP:
        m_recording = m_transmitting = false;
        for (UINT on : {IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_FORWARD})
            Enable(this, on, true);
        // Single steps make sense on a paused tape, so every case that moves or stops it turns
        // them off and PAUSE turns them on.
        Enable(this, IDC_DVR_PREV, false);
        Enable(this, IDC_DVR_NEXT, false);
        zdevExecute(DEVCMD_STOP, 0, 0);
        return;
    case IDC_DVR_PLAY:
    case IDC_DVR_REWIND:
    case IDC_DVR_FORWARD:
        Enable(this, IDC_DVR_PREV, false);
        Enable(this, IDC_DVR_NEXT, false);
        if (button)
            button->SetFocus();
        zdevExecute(id == IDC_DVR_PLAY     ? DEVCMD_PLAY
                    : id == IDC_DVR_REWIND ? DEVCMD_REWIND
                                           : DEVCMD_FASTFORWARD,
                    0, 0);
        return;
    case IDC_DVR_PAUSE:
        Enable(this, IDC_DVR_PREV, true);
        Enable(this, IDC_DVR_NEXT, true);
        if (button)
            button->SetFocus();
        zdevExecute(DEVCMD_PAUSE, 0, 0);
        return;
    case IDC_DVR_PREV:
        zdevExecute(DEVCMD_STEPBACK, 0, 0);
        return;
    case IDC_DVR_NEXT:
        zdevExecute(DEVCMD_STEPFORWARD, 0, 0);
        return;
    case IDC_DVR_TRANS:
        Transmit(false);
        return;
    case IDC_DVR_RECORD:
        Transmit(true);
        return;
    default:
        return;
    }
}

// Sends the movie to the deck and returns when the transmission is over. Meanwhile the capture
// side is disconnected and the sheet is locked; afterwards the driver is reconnected and what was
// kept back is delivered.
void CzDVPage2::Transmit(bool record) {
    CzDVSheet* sheet = Sheet();
    if (!record) {
        zdevExecute(DEVCMD_STOP, 0, 0);
        kn::TickSleep(1500);
        m_recording = false;
        m_transmitting = true;
    } else {
        // After a transmission still marked as running, RECORD takes over without a stop command;
        // otherwise the deck is stopped first.
        if (m_transmitting)
            m_transmitting = false;
        else
            zdevExecute(DEVCMD_STOP, 0, 0);
        m_recording = true;
    }
    EnableAll(false);
    // STOP stays enabled because Poll takes a press on it, or Esc, as the wish to break off.
    Enable(this, IDC_DVR_STOP, true);
    // Locked so that the wizard cannot be left or closed while zdevTransmit is still running.
    const UINT sheetButtons[] = {IDC_PS_BACK, IDC_PS_FINISH, IDCANCEL, IDHELP};
    for (UINT id : sheetButtons)
        Enable(sheet, id, false);

    // The camcorder is released from the capture side while it takes the movie.
    if (m_captureStarted) {
        zvcSetMode(3);
        zvcSetMode(3);
        zvcDisconnectDriver();
        m_driverConnected = false;
    }

    DEVTRANSMITREC rec{};
    std::snprintf(rec.path, sizeof rec.path, "%s", sheet->m_source.c_str());
    rec.record = record ? 1 : 0;
    rec.type1 = DvRec().info.dwDVType == 1 ? 1 : 0;
    // Set around the blocking call; OnDeviceChange keeps changes back while it is true.
    m_inTransmit = true;
    const int sent = zdevTransmit(&rec);
    m_inTransmit = false;
    // Posted, so that a warning box in the handler does not hold up the reconnecting below.
    PostMessage(sent ? WM_DVR_TRANSMITEND : (record ? WM_DVR_RECORDFAILED : WM_DVR_TRANSFAILED));

    if (m_captureStarted) {
        BeginWaitCursor();
        // A failed reconnection is kept in the flag without a warning, and ShutDown then has no
        // driver to disconnect.
        m_driverConnected = zvcConnectDriver(-1) != 0;
        EndWaitCursor();
        if (m_driverConnected) {
            BeginWaitCursor();
            zvcSetMode(2);
            EndWaitCursor();
        }
    }
    for (UINT id : sheetButtons)
        Enable(sheet, id, true);
    // What came in during the transmission and was kept back: the device
    // changes, now that the managers are free for them, and the messages
    // that were not the sheet's painting, timers or input, in their order.
    std::vector<std::pair<UINT, DWORD_PTR>> changes;
    // Swapped into a local list, so that anything added during the replay goes into the emptied
    // member and does not disturb the loop.
    changes.swap(m_deferredChanges);
    for (const auto& change : changes)
        OnDeviceChange(change.first, change.second);
    std::vector<MSG> held;
    held.swap(m_heldMessages);
    for (const MSG& msg : held) {
        // Poll took these off the queue, so they are queued again. A lost WM_QUIT would keep the
        // program from ending, and messages without a window can go only to the thread.
        if (msg.message == WM_QUIT)
            ::PostQuitMessage(static_cast<int>(msg.wParam));
        else if (msg.hwnd)
            ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        else
            ::PostThreadMessage(::GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
    }
}

// The common end of a transmission, whether it worked, failed or the page is being left.
LRESULT CzDVPage2::OnTransmitEnd(WPARAM, LPARAM) {
    m_recording = m_transmitting = false;
    for (UINT id : {IDC_DVR_STOP, IDC_DVR_PLAY, IDC_DVR_PAUSE, IDC_DVR_REWIND, IDC_DVR_FORWARD, IDC_DVR_TRANS,
                    IDC_DVR_RECORD})
        Enable(this, id, true);
    Enable(this, IDC_DVR_PREV, false);
    Enable(this, IDC_DVR_NEXT, false);
    return 0;
}

LRESULT CzDVPage2::OnTransmitFailed(WPARAM, LPARAM) {
    // The box is modal, so the buttons come back after it is closed.
    Warn(IDS_DVR_TRANSMITFAILED);
    return OnTransmitEnd(0, 0);
}

LRESULT CzDVPage2::OnRecordFailed(WPARAM, LPARAM) {
    Warn(IDS_DVR_RECORDFAILED);
    return OnTransmitEnd(0, 0);
}

int CzDVPage2::DeviceNotify(int code) {
    if (!OnThread(this)) {
        // The device manager delivers on the page's thread. Should a
        // notification come from another, the page's own thread handles it
        // (the poll only makes sense on the waiting thread itself).
        if (code == DEVCB_POLL)
            return 1;
        // The handler has not run yet, so the reply rests on the code alone, with the same range
        // as in DeviceCallback.
        PostMessage(WM_DVR_DEVICEEVENT, static_cast<WPARAM>(code));
        return code >= DEVCB_DONE && code <= DEVCB_GONE_CAPTURE ? 1 : 0;
    }
    switch (code) {
    case DEVCB_DONE:
        return 1;
    case DEVCB_GONE:
        Warn(IDS_DVR_DEVICEFAILURE);
        // Remembered for OnSetActive, as the loss may be reported while the page is still
        // starting.
        m_lastEvent = 2001;
        EnableAll(false);
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NONE).c_str());
        return 1;
    case DEVCB_BACK:
        ReadDeckFormat(false);
        m_lastEvent = 0;
        return 1;
    case DEVCB_POLL:
        // A 0 tells the device manager to stop waiting.
        return Poll() ? 1 : 0;
    case DEVCB_GONE_CAPTURE:
        // Treated like DEVCB_GONE, but without a warning.
        m_lastEvent = 2004;
        EnableAll(false);
        SetDlgItemText(IDC_DVR_FORMAT, Text(IDS_DVR_NONE).c_str());
        return 1;
    default:
        return 0;
    }
}

LRESULT CzDVPage2::OnDeviceEvent(WPARAM code, LPARAM) {
    // Now on the page's own thread, so DeviceNotify goes on to the switch.
    return DeviceNotify(static_cast<int>(code));
}

// One message while the device manager waits inside a call: false (stop
// waiting) for Esc or a press on STOP. Only the sheet's painting, timers
// and input are handled now; device changes and every other message wait
// until the call returns, so nothing reaches the managers in the middle of
// the transmission. Input for other windows is dropped, as in any modal
// loop; painting is done for every window.
bool CzDVPage2::Poll() {
    MSG msg;
    // PeekMessage does not wait, so an empty queue lets the device manager carry on at once.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        return true;
    const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
    const bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
        return false;
    CWnd* stop = GetDlgItem(IDC_DVR_STOP);
    // The press is swallowed and the button does not see it, so Press does not run; the buttons
    // are reset by the message Transmit posts.
    if (msg.message == WM_LBUTTONDOWN && stop && msg.hwnd == stop->m_hWnd)
        return false;
    HWND sheet = Sheet()->m_hWnd;
    const bool ours = msg.hwnd && (msg.hwnd == sheet || ::IsChild(sheet, msg.hwnd));
    // PeekMessage does not remove WM_PAINT, so a paint left undispatched, for whichever window,
    // would come back on every poll and block the messages behind it.
    if (msg.message == WM_PAINT || (ours && (key || mouse || msg.message == WM_TIMER))) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    } else if (msg.message == WM_DEVICECHANGE) {
        // Covers a change found in the queue; one sent straight to the window goes to
        // OnDeviceChange, which uses the same list.
        m_deferredChanges.push_back({static_cast<UINT>(msg.wParam), static_cast<DWORD_PTR>(msg.lParam)});
    } else if (!key && !mouse && msg.message != WM_TIMER) {
        // Timers of other windows are left out along with their input, since they fire again by
        // themselves.
        m_heldMessages.push_back(msg);
    }
    return true;
}

BOOL CzDVPage2::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
    if (m_inTransmit) {
        m_deferredChanges.push_back({nEventType, dwData});
        return TRUE;
    }
    // An arrival or removal just sets m_devicePresent; the managers hear of it with the next
    // DBT_DEVNODES_CHANGED, which passes them its address.
    if (nEventType == DBT_DEVICEARRIVAL)
        m_devicePresent = 1;
    else if (nEventType == DBT_DEVICEREMOVECOMPLETE)
        m_devicePresent = 0;
    else if (nEventType == DBT_DEVNODES_CHANGED) {
        zvcDeviceChange(&m_devicePresent);
        zdevDeviceChange(&m_devicePresent);
    }
    return TRUE;
}

BOOL CzDVPage2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED &&
        std::find(std::begin(kPage2Buttons), std::end(kPage2Buttons), id) != std::end(kPage2Buttons)) {
        Press(id);
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CzDVPage2::OnPaint() {
    CPaintDC dc(this);
    // Six pixels above the button row that Layout places at 18.
    Separator(this, dc,
              ChildRect(this, IDC_DVR_CAPTUREAREA).bottom + ChildRect(this, IDC_DVR_STRIP).Height() + 12);
}

void CzDVPage2::OnHelp() {
    ::WinHelp(m_hWnd, (Sheet()->m_helpPath + ">d").c_str(), HELP_CONTEXT, 20);
}

// ---- sheet ------------------------------------------------------------------------

CzDVSheet::CzDVSheet(const char* source, int width, int height, CWnd* parent)
    : CPropertySheet("DV recording", parent), m_source(source), m_width(width), m_height(height) {
    // The sheet's flag gives it a Help button and each page's flag enables it for that page, so
    // all three are needed.
    m_psh.dwFlags |= PSH_HASHELP;
    m_page1.m_psp.dwFlags |= PSP_HASHELP;
    m_page2.m_psp.dwFlags |= PSP_HASHELP;
    AddPage(&m_page1);
    AddPage(&m_page2);
    char module[MAX_PATH * 4] = {0};
    // The address of a function in this plug-in identifies its module; a null handle would give
    // the host program's path and the help file would be looked for there.
    GetModuleFileName(kn::InstanceOfAddress(reinterpret_cast<const void*>(&CurrentDvSheet)), module,
                      sizeof module);
    m_folder = module;
    m_folder = m_folder.substr(0, m_folder.find_last_of('/') + 1);
    m_helpPath = m_folder + "zpppdvr.hlp";
    gSheet = this;
}

BOOL CzDVSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    // Takes the close box away, so the user leaves through the wizard's buttons.
    ModifyStyle(WS_SYSMENU, 0);
    return TRUE;
}

LRESULT CzDVSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows broadcasts this message to top-level windows, so the sheet passes it on to the page,
    // which is a child. Nothing is passed while the first page is active.
    if (message == WM_DEVICECHANGE && m_page2.m_hWnd && GetActivePage() == &m_page2)
        return m_page2.SendMessage(WM_DEVICECHANGE, wParam, lParam);
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

BOOL CzDVSheet::PreTranslateMessage(MSG* pMsg) {
    // Alt+H presses Help.
    if (pMsg->message == WM_SYSCHAR && (pMsg->wParam == 'h' || pMsg->wParam == 'H') &&
        (pMsg->lParam & (1 << 29))) {
        // Bit 29, tested above, is set while Alt is down. Returning TRUE keeps the dialog from
        // handling the key a second time.
        PressButton(PSBTN_HELP);
        return TRUE;
    }
    return CPropertySheet::PreTranslateMessage(pMsg);
}

// Dialogs and the property page of the video capture filter.

#include "platform/directshow/capture/CaptureDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/TaskMemory.h"
#include "platform/directshow/core/CaptureInterfaces.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/TrackBar.h"

namespace kn::dshow {

namespace {

using kn::devices::ControlRange;
using kn::devices::VideoControl;
using kn::devices::VideoDevice;
using kn::devices::VideoFormat;

// Two modal dialogs and three property pages edit a capture device through controls that are made
// in code on empty dialog templates. Each dialog keeps a state struct, and each page its own
// object, in the window's DWLP_USER slot, set at WM_INITDIALOG and read back on later messages.
// Values flow from the device to the controls when a window is filled, and back only on OK or
// Apply, so Cancel changes nothing. The pages share one base class that handles site, window and
// dirty state, and leaves binding, filling and saving to the derived page.
const char* const kControlNames[kn::devices::kVideoControlCount] = {"Brightness", "Contrast",  "Hue",
                                                                    "Saturation", "Sharpness", "Gain"};
constexpr int kRow = 28;   // pixels per control row
constexpr int kWidth = 320; // pixels

// For a child window the menu argument carries the control's id. Labels that are never looked up
// pass -1.
HWND Make(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The picture controls as rows of a label and a trackbar, from `top`; the
// bottom of the last row.
int MakeControls(HWND parent, VideoDevice& device, int top) {
    // Unsupported controls take no row and leave no gap: three supported ones from a top of 44 end
    // at 44 + 3 * 28 = 128. The names, the control ids and the VideoControl values share one
    // index, so ApplyControls can find each bar again although rows are missing.
    int y = top;
    for (int c = 0; c < kn::devices::kVideoControlCount; ++c) {
        const ControlRange r = device.QueryControl(static_cast<VideoControl>(c));
        if (!r.supported)
            continue;
        // The default stands in when the device cannot report a current value.
        long value = r.defaultValue;
        device.GetControl(static_cast<VideoControl>(c), &value);
        Make(parent, "STATIC", kControlNames[c], 0, 10, y + 4, 80, 16, -1);
        HWND bar = Make(parent, TRACKBAR_CLASS, "", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 95, y, kWidth - 105, 24,
                        IDC_CAPTURE_CONTROL + c);
        // The range goes in before the position, because a trackbar holds its position within the
        // range it has at that moment.
        SendMessage(bar, TBM_SETRANGEMIN, FALSE, r.minimum);
        SendMessage(bar, TBM_SETRANGEMAX, FALSE, r.maximum);
        SendMessage(bar, TBM_SETPOS, TRUE, value);
        y += kRow;
    }
    return y;
}

// Must count by the same test as MakeControls, since the page height is worked out from it before
// any control exists.
int ControlRows(VideoDevice& device) {
    int rows = 0;
    for (int c = 0; c < kn::devices::kVideoControlCount; ++c)
        rows += device.QueryControl(static_cast<VideoControl>(c)).supported ? 1 : 0;
    return rows;
}

// The trackbars' positions to the device; false when one is refused.
bool ApplyControls(HWND parent, VideoDevice& device) {
    bool ok = true;
    for (int c = 0; c < kn::devices::kVideoControlCount; ++c)
        if (HWND bar = GetDlgItem(parent, IDC_CAPTURE_CONTROL + c)) {
            const long value = static_cast<long>(SendMessage(bar, TBM_GETPOS, 0, 0));
            long current = 0;
            // Only a value that differs, or one that cannot be read, is written. SetControl stands
            // before "&& ok" so that the remaining controls are still tried after one has been
            // refused.
            if (device.GetControl(static_cast<VideoControl>(c), &current) != 0 || current != value)
                ok = device.SetControl(static_cast<VideoControl>(c), value) == 0 && ok;
        }
    return ok;
}

void MakeButtons(HWND dialog, int y) {
    // Placed from the right edge: OK spans 150 to 225 and Cancel 235 to 310, which leaves 10
    // pixels between them and 10 at the margin.
    Make(dialog, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kWidth - 170, y, 75, 24, IDOK);
    Make(dialog, "BUTTON", "Cancel", WS_TABSTOP, kWidth - 85, y, 75, 24, IDCANCEL);
}

// Sizes the dialog to hold `clientHeight` pixels under its caption.
void Fit(HWND dialog, int clientHeight) {
    RECT r{0, 0, kWidth, clientHeight};
    // The rectangle grows outwards from the client area, so left and top can turn negative and the
    // window's size is the difference of the edges. This replaces the nominal size given in the
    // dialog template.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtr(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtr(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

// Lives on the stack of ShowSourceDialog, which is sound because the dialog is modal.
struct SourceState {
    VideoDevice* device;
};

INT_PTR CALLBACK SourceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it. Messages that arrive earlier fall to the default
    // case, which does not use it.
    auto* s = reinterpret_cast<SourceState*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<SourceState*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetWindowText(dialog, "Video Source");
        Make(dialog, "STATIC", "Input", 0, 10, 14, 80, 16, -1);
        HWND inputs = Make(dialog, WC_COMBOBOX, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 95, 10,
                           kWidth - 105, 120, IDC_CAPTURE_INPUT);
        // Added in device order to an unsorted list, so that a position in the list is the input
        // number that CurrentInput and SelectInput use.
        for (const auto& in : s->device->Inputs())
            SendMessage(inputs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(in.name.c_str()));
        SendMessage(inputs, CB_SETCURSEL, s->device->CurrentInput(), 0);
        const int bottom = MakeControls(dialog, *s->device, 44);
        MakeButtons(dialog, bottom + 10);
        // The 44 pixels below the last row are a gap of 10, the 24 of the buttons and a margin of
        // 10.
        Fit(dialog, bottom + 44);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const int input = static_cast<int>(SendDlgItemMessage(dialog, IDC_CAPTURE_INPUT, CB_GETCURSEL, 0, 0));
            // With nothing selected the combo box answers -1 and the input stays. The input is
            // switched before the picture controls are applied, so ApplyControls compares the bars
            // with what the device reports on the new input.
            if (input >= 0 && input != s->device->CurrentInput())
                s->device->SelectInput(input);
            ApplyControls(dialog, *s->device);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The two vectors run parallel to the combo boxes: entry n of a list is element n of its vector.
// The result is only handed out after OK.
struct FormatState {
    VideoDevice* device;
    std::vector<std::pair<int, int>> sizes;
    std::vector<kn::devices::VideoSubtype> subtypes;
    const std::function<HRESULT(const VideoFormat&)>* apply;
    HRESULT result = S_FALSE;
};

INT_PTR CALLBACK FormatProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<FormatState*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<FormatState*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetWindowText(dialog, "Video Format");
        const VideoFormat current = s->device->CurrentFormat();
        // Sizes and subtypes are collected separately, each without duplicates and in the order
        // first seen. A device with 640 x 480 in one subtype and 320 x 240 in another therefore
        // offers four combinations, and it is left to the apply function to accept or refuse the
        // choice.
        for (const VideoFormat& f : s->device->Formats()) {
            if (std::find(s->sizes.begin(), s->sizes.end(), std::pair{f.width, f.height}) == s->sizes.end())
                s->sizes.push_back({f.width, f.height});
            if (std::find(s->subtypes.begin(), s->subtypes.end(), f.subtype) == s->subtypes.end())
                s->subtypes.push_back(f.subtype);
        }
        const char* labels[] = {"Size", "Format", "Frames per second"};
        for (int i = 0; i < 3; ++i)
            Make(dialog, "STATIC", labels[i], 0, 10, 14 + 30 * i, 150, 16, -1);
        HWND sizes = Make(dialog, WC_COMBOBOX, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 165, 10,
                          kWidth - 175, 120, IDC_CAPTURE_SIZE);
        for (size_t i = 0; i < s->sizes.size(); ++i) {
            const std::string text = std::to_string(s->sizes[i].first) + " x " + std::to_string(s->sizes[i].second);
            SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            // If the current size is not among the listed ones, nothing is selected, and OK asks
            // for a choice.
            if (s->sizes[i] == std::pair{current.width, current.height})
                SendMessage(sizes, CB_SETCURSEL, i, 0);
        }
        HWND subtypes = Make(dialog, WC_COMBOBOX, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 165, 40,
                             kWidth - 175, 120, IDC_CAPTURE_SUBTYPE);
        for (size_t i = 0; i < s->subtypes.size(); ++i) {
            SendMessage(subtypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kn::devices::SubtypeName(s->subtypes[i])));
            if (s->subtypes[i] == current.subtype)
                SendMessage(subtypes, CB_SETCURSEL, i, 0);
        }
        char rate[32];
        // The interval is seconds per frame, so the rate is its inverse: 1001 over 30000 shows as
        // 29.97. A zero numerator shows 0, which OK does not accept.
        std::snprintf(rate, sizeof rate, "%g",
                      current.intervalNum ? static_cast<double>(current.intervalDen) / current.intervalNum : 0.0);
        Make(dialog, "EDIT", rate, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 165, 70, 80, 22, IDC_CAPTURE_RATE);
        MakeButtons(dialog, 110);
        Fit(dialog, 144);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const auto size = SendDlgItemMessage(dialog, IDC_CAPTURE_SIZE, CB_GETCURSEL, 0, 0);
            const auto subtype = SendDlgItemMessage(dialog, IDC_CAPTURE_SUBTYPE, CB_GETCURSEL, 0, 0);
            char text[32] = {};
            GetDlgItemText(dialog, IDC_CAPTURE_RATE, text, sizeof text);
            const double fps = std::atof(text);
            // Written as a negated range so that a text which parses as not-a-number fails too.
            // The lower limit also keeps the denominator computed below from becoming zero. The
            // dialog stays open after the message.
            if (size < 0 || subtype < 0 || !(fps >= 1.0 / 60 && fps <= 120)) {
                MessageBox(dialog, "Choose a size, a format and a rate from 1/60 to 120 frames per second.",
                           "Video Format", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            // Starting from the current format keeps the fields that this dialog does not show.
            VideoFormat f = s->device->CurrentFormat();
            f.width = s->sizes[size].first;
            f.height = s->sizes[size].second;
            f.subtype = s->subtypes[subtype];
            // The rate as a fraction of thousandths.
            f.intervalNum = 1000;
            // Adding a half rounds to the nearest thousandth: 29.97 gives 29970, an interval of
            // 1000 over 29970. The lowest rate, 1/60, gives 17.
            f.intervalDen = static_cast<uint32_t>(fps * 1000 + 0.5);
            s->result = (*s->apply)(f);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// What every page of a property frame shares: the page site, the object the
// page works on, its child dialog and the dirty state that enables Apply.
// A page says what it binds to, what it shows and how it applies.
class FramePage : public CUnknown, public IPropertyPage {
public:
    FramePage(const char* name, LPUNKNOWN outer) : CUnknown(name, outer) {}
    ~FramePage() override { SetPageSite(nullptr); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IPropertyPage))
            return GetInterface(static_cast<IPropertyPage*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
        // The new site is referenced before the old one is released, so that setting the same site
        // again cannot destroy it in between.
        if (site)
            site->AddRef();
        if (m_site)
            m_site->Release();
        m_site = site;
        return S_OK;
    }
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
        // The old object is let go whatever follows, so a failing call leaves the page unbound. A
        // count of zero is the way to release it without giving another, and only the first object
        // of several is used.
        Unbind();
        if (count == 0)
            return S_OK;
        if (!objects || !objects[0])
            return E_POINTER;
        return Bind(objects[0]) ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
        if (!info)
            return E_POINTER;
        const std::u16string title = Title();
        // The size includes the terminating null. The title is allocated with CoTaskMemAlloc
        // because the caller frees it.
        const size_t bytes = (title.size() + 1) * sizeof(char16_t);
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (info->pszTitle)
            std::memcpy(info->pszTitle, title.c_str(), bytes);
        info->size = SIZE{kWidth, PageHeight()};
        info->pszDocString = info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
        // Fill relies on this check: the derived pages use their object there without testing it
        // again.
        if (!Bound())
            return E_UNEXPECTED;
        // The size of 1 by 1 is only nominal; Move gives the window the frame's rectangle.
        m_template = kn::EmptyDialogTemplate(WS_CHILD | DS_CONTROL, 1, 1);
        m_window = CreateDialogIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(m_template.data()), parent,
                                             PageProc, reinterpret_cast<LPARAM>(this));
        if (!m_window)
            return E_FAIL;
        Move(rect);
        // Controls can send change notices while they are being made and filled. The flag keeps
        // MarkDirty from taking those for the user's edits.
        m_filling = true;
        Fill(m_window);
        m_filling = false;
        m_dirty = false;
        return S_OK;
    }
    STDMETHODIMP Deactivate() override {
        // Values that were not applied go with the window. The object stays bound, so a later
        // Activate fills a new window from it.
        if (m_window)
            DestroyWindow(m_window);
        m_window = nullptr;
        return S_OK;
    }
    STDMETHODIMP Show(UINT show) override {
        if (m_window)
            ShowWindow(m_window, show);
        return S_OK;
    }
    STDMETHODIMP Move(LPCRECT rect) override {
        if (!rect)
            return E_POINTER;
        if (m_window)
            MoveWindow(m_window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    STDMETHODIMP Apply() override {
        if (!Bound() || !m_window)
            return E_UNEXPECTED;
        // A refused save leaves the page dirty, so that it can be applied again.
        if (!Save(m_window))
            return E_FAIL;
        m_dirty = false;
        return S_OK;
    }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

protected:
    virtual bool Bind(IUnknown* object) = 0;
    virtual void Unbind() = 0;
    virtual bool Bound() const = 0;
    virtual std::u16string Title() const = 0;
    virtual int PageHeight() = 0;
    // Makes the page's controls with the object's values.
    virtual void Fill(HWND page) = 0;
    // The controls' values to the object; false when one is refused.
    virtual bool Save(HWND page) = 0;

private:
    void MarkDirty() {
        // The site hears only of the first change; further ones are silent until Apply or a new
        // Activate clears the flag.
        if (m_filling || m_dirty)
            return;
        m_dirty = true;
        if (m_site)
            m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtr(hwnd, DWLP_USER, lParam);
            return TRUE;
        }
        auto* page = reinterpret_cast<FramePage*>(GetWindowLongPtr(hwnd, DWLP_USER));
        // Messages sent before WM_INITDIALOG find no page stored yet.
        if (!page)
            return FALSE;
        // A trackbar moved, a choice or a text changed: the page has
        // something to apply.
        if (message == WM_HSCROLL ||
            (message == WM_COMMAND && (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == EN_CHANGE))) {
            page->MarkDirty();
            return TRUE;
        }
        return FALSE;
    }

    IPropertyPageSite* m_site = nullptr;
    std::vector<WORD> m_template;
    HWND m_window = nullptr;
    bool m_dirty = false;
    bool m_filling = false;
};

// The controls page: the picture controls of the device behind the filter.
class ControlsPage final : public FramePage {
public:
    explicit ControlsPage(LPUNKNOWN outer) : FramePage("Video controls page", outer) {}
    // Each derived page unbinds in its own destructor, because by the time the base destructor
    // runs its Unbind can no longer be reached.
    ~ControlsPage() override { Unbind(); }

protected:
    bool Bind(IUnknown* object) override {
        // A successful query stores a counted reference, which Unbind releases.
        return SUCCEEDED(object->QueryInterface(IID_IKinoviaVideoDevice, reinterpret_cast<void**>(&m_object)));
    }
    void Unbind() override {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }
    bool Bound() const override { return m_object != nullptr; }
    std::u16string Title() const override { return u"Video Controls"; }
    int PageHeight() override {
        const int rows = m_object ? ControlRows(*m_object->Device()) : 0;
        // The frame may ask for the size while nothing is bound, so at least one row is counted:
        // 28 + 20 = 48 pixels. Five rows give 160.
        return std::max(rows, 1) * kRow + 20;
    }
    void Fill(HWND page) override { MakeControls(page, *m_object->Device(), 10); }
    bool Save(HWND page) override { return ApplyControls(page, *m_object->Device()); }

private:
    IKinoviaVideoDevice* m_object = nullptr;
};

const char* ConnectorName(long type) {
    // In the order of the PhysConn_Video values from tuner to black, which run without gaps, so
    // the difference from the first is the index. Audio connectors have higher numbers and come
    // out as "Other".
    static const char* const video[] = {"Tuner",     "Composite",  "S-Video",       "RGB",           "YRYBY",
                                        "Serial Digital", "Parallel Digital", "SCSI", "AUX",  "1394",
                                        "USB",       "Video Decoder", "Video Encoder", "SCART",     "Black"};
    if (type >= PhysConn_Video_Tuner && type <= PhysConn_Video_Black)
        return video[type - PhysConn_Video_Tuner];
    return "Other";
}

// The crossbar page: which of the crossbar's video inputs feeds its video
// output. The input's sound follows it, as the capture plug-ins route them.
class CrossbarPage final : public FramePage {
public:
    explicit CrossbarPage(LPUNKNOWN outer) : FramePage("Crossbar page", outer) {}
    ~CrossbarPage() override { Unbind(); }

protected:
    bool Bind(IUnknown* object) override {
        if (FAILED(object->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&m_crossbar))))
            return false;
        // The video output: the first output that is a video decoder or
        // any other video connector.
        long outputs = 0, inputs = 0;
        m_crossbar->get_PinCounts(&outputs, &inputs);
        // Stays -1 when no output qualifies. The input list is then empty, and the page still
        // binds but offers nothing to choose.
        m_videoOut = -1;
        for (long o = 0; o < outputs && m_videoOut < 0; ++o) {
            long related = -1, type = 0;
            if (SUCCEEDED(m_crossbar->get_CrossbarPinInfo(FALSE, o, &related, &type)) && type < PhysConn_Audio_Tuner)
                m_videoOut = o;
        }
        m_inputs.clear();
        for (long i = 0; i < inputs && m_videoOut >= 0; ++i)
            if (m_crossbar->CanRoute(m_videoOut, i) == S_OK)
                m_inputs.push_back(i);
        return true;
    }
    void Unbind() override {
        if (m_crossbar)
            m_crossbar->Release();
        m_crossbar = nullptr;
        m_inputs.clear();
    }
    bool Bound() const override { return m_crossbar != nullptr; }
    std::u16string Title() const override { return u"Crossbar"; }
    int PageHeight() override { return 50; }
    void Fill(HWND page) override {
        Make(page, "STATIC", "Video input", 0, 10, 14, 80, 16, -1);
        HWND list = Make(page, WC_COMBOBOX, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 95, 10, kWidth - 105,
                         120, IDC_CROSSBAR_INPUT);
        // No pin has the number -1, so nothing is selected when the routing is unknown.
        long routed = -1;
        if (m_videoOut >= 0)
            m_crossbar->get_IsRoutedTo(m_videoOut, &routed);
        for (size_t n = 0; n < m_inputs.size(); ++n) {
            long related = -1, type = 0;
            m_crossbar->get_CrossbarPinInfo(TRUE, m_inputs[n], &related, &type);
            const std::string text = std::to_string(m_inputs[n]) + ": " + ConnectorName(type);
            SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            if (m_inputs[n] == routed)
                SendMessage(list, CB_SETCURSEL, n, 0);
        }
    }
    bool Save(HWND page) override {
        const LRESULT n = SendDlgItemMessage(page, IDC_CROSSBAR_INPUT, CB_GETCURSEL, 0, 0);
        if (n < 0 || static_cast<size_t>(n) >= m_inputs.size())
            return true; // nothing chosen: nothing to route
        // The list position is turned back into a pin number: if inputs 0 and 2 can be routed, the
        // second entry stands for pin 2.
        const long in = m_inputs[static_cast<size_t>(n)];
        if (FAILED(m_crossbar->Route(m_videoOut, in)))
            return false;
        long inRelated = -1, outRelated = -1, type = 0;
        // Each pin names its related pin, for video its sound, or -1 for none. The sound is routed
        // only when both ends have one and the crossbar allows it. Its outcome does not fail the
        // page, as the picture has already been switched.
        if (SUCCEEDED(m_crossbar->get_CrossbarPinInfo(TRUE, in, &inRelated, &type)) &&
            SUCCEEDED(m_crossbar->get_CrossbarPinInfo(FALSE, m_videoOut, &outRelated, &type)) && inRelated >= 0 &&
            outRelated >= 0 && m_crossbar->CanRoute(outRelated, inRelated) == S_OK)
            m_crossbar->Route(outRelated, inRelated);
        return true;
    }

private:
    IAMCrossbar* m_crossbar = nullptr;
    long m_videoOut = -1;
    std::vector<long> m_inputs; // the inputs the video output can take
};

// The TV tuner page: country code, antenna or cable, and channel.
class TunerPage final : public FramePage {
public:
    explicit TunerPage(LPUNKNOWN outer) : FramePage("TV tuner page", outer) {}
    ~TunerPage() override { Unbind(); }

protected:
    bool Bind(IUnknown* object) override {
        return SUCCEEDED(object->QueryInterface(IID_IAMTVTuner, reinterpret_cast<void**>(&m_tuner)));
    }
    void Unbind() override {
        if (m_tuner)
            m_tuner->Release();
        m_tuner = nullptr;
    }
    bool Bound() const override { return m_tuner != nullptr; }
    std::u16string Title() const override { return u"TV Tuner"; }
    int PageHeight() override { return 130; }
    void Fill(HWND page) override {
        // The starting values are what the page shows for anything the tuner fails to report.
        long country = 0, channel = 0, video = 0, audio = 0, lowest = 0, highest = 0;
        TunerInputType input = TunerInputAntenna;
        m_tuner->get_CountryCode(&country);
        m_tuner->get_InputType(0, &input);
        m_tuner->get_Channel(&channel, &video, &audio);
        m_tuner->ChannelMinMax(&lowest, &highest);
        Make(page, "STATIC", "Country code", 0, 10, 14, 110, 16, -1);
        Make(page, "EDIT", std::to_string(country).c_str(), WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 125,
             10, 60, 22, IDC_TUNER_COUNTRY);
        Make(page, "STATIC", "Input", 0, 10, 44, 110, 16, -1);
        HWND type = Make(page, WC_COMBOBOX, "", WS_TABSTOP | CBS_DROPDOWNLIST, 125, 40, 120, 80, IDC_TUNER_INPUT);
        SendMessage(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Antenna"));
        SendMessage(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Cable"));
        // The order of the two strings fixes the meaning of the index that Save reads back: 0 is
        // antenna and 1 is cable.
        SendMessage(type, CB_SETCURSEL, input == TunerInputCable ? 1 : 0, 0);
        Make(page, "STATIC", "Channel", 0, 10, 74, 110, 16, -1);
        Make(page, "EDIT", std::to_string(channel).c_str(), WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 125,
             70, 60, 22, IDC_TUNER_CHANNEL);
        const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
        Make(page, "STATIC", range.c_str(), 0, 195, 74, kWidth - 205, 16, IDC_TUNER_RANGE);
    }
    // Country first (it sets the channel table), then the input type and
    // the channel; a refused value fails the page with the tuner left at
    // what it took.
    bool Save(HWND page) override {
        BOOL countryOk = FALSE, channelOk = FALSE;
        const UINT country = GetDlgItemInt(page, IDC_TUNER_COUNTRY, &countryOk, FALSE);
        const UINT channel = GetDlgItemInt(page, IDC_TUNER_CHANNEL, &channelOk, FALSE);
        // An empty or unreadable number is caught before the tuner is touched.
        if (!countryOk || !channelOk)
            return false;
        long current = 0;
        // A country that is already set is not written again; one that cannot be read is written.
        if (m_tuner->get_CountryCode(&current) != S_OK || current != static_cast<long>(country))
            if (FAILED(m_tuner->put_CountryCode(static_cast<long>(country))))
                return false;
        const bool cable = SendDlgItemMessage(page, IDC_TUNER_INPUT, CB_GETCURSEL, 0, 0) == 1;
        if (FAILED(m_tuner->put_InputType(0, cable ? TunerInputCable : TunerInputAntenna)))
            return false;
        // The page only offers a channel number, so the picture and sound subchannels are left at
        // the tuner's defaults.
        return SUCCEEDED(
            m_tuner->put_Channel(static_cast<long>(channel), AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT));
    }

private:
    IAMTVTuner* m_tuner = nullptr;
};

} // namespace

HRESULT ShowSourceDialog(HWND owner, VideoDevice& device) {
    SourceState state{&device};
    // The template must outlive the call, which returns only when the dialog has closed.
    const std::vector<WORD> t = kn::EmptyDialogTemplate(kDialogStyle, 200, 150);
    INT_PTR r = DialogBoxIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()), owner, SourceProc,
                                       reinterpret_cast<LPARAM>(&state));
    // Any value other than the two buttons' ids means that the dialog could not be shown.
    return r == IDOK ? S_OK : r == IDCANCEL ? S_FALSE : E_FAIL;
}

HRESULT ShowFormatDialog(HWND owner, VideoDevice& device, const std::function<HRESULT(const VideoFormat&)>& apply) {
    FormatState state{&device, {}, {}, &apply};
    const std::vector<WORD> t = kn::EmptyDialogTemplate(kDialogStyle, 200, 100);
    INT_PTR r = DialogBoxIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(t.data()), owner, FormatProc,
                                       reinterpret_cast<LPARAM>(&state));
    // OK passes on what the apply function returned, so a refused format reaches the caller as a
    // failure, while Cancel gives S_FALSE.
    if (r == IDOK)
        return state.result;
    return r == IDCANCEL ? S_FALSE : E_FAIL;
}

namespace {

// The page is returned without a reference of its own, as class factory functions for CUnknown
// objects do; the first one is added by whoever takes it. The status pointer may be null.
template <class Page>
CUnknown* MakePage(LPUNKNOWN outer, HRESULT* phr) {
    auto* page = new Page(outer);
    if (phr)
        *phr = S_OK;
    return page;
}

} // namespace

CUnknown* CreateVideoControlsPage(LPUNKNOWN outer, HRESULT* phr) {
    return MakePage<ControlsPage>(outer, phr);
}

CUnknown* CreateCrossbarPage(LPUNKNOWN outer, HRESULT* phr) {
    return MakePage<CrossbarPage>(outer, phr);
}

CUnknown* CreateTvTunerPage(LPUNKNOWN outer, HRESULT* phr) {
    return MakePage<TunerPage>(outer, phr);
}

} // namespace kn::dshow

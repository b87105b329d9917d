// The MPEG settings dialog with its audio and advanced dialogs: a working
// copy of the type sets is edited and handed back on OK only.

#include "capture/plugins/dshowcap/MpegDialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

namespace dshowcap {

namespace {

// Kilobits per second in mono; FillBitrates doubles them for the other modes, so item 0 reads 32
// in mono and 64 in stereo. The set stores the item index and not the rate, so the order of the
// table is part of the stored value.
const int kMonoKbps[10] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
// Item i stands for frame_rate_code i + 1: code 1 shows 23.97 and code 5 shows 30. FillSettings
// subtracts the 1 and SettingsProc adds it back.
const char* const kRates[5] = {"23.97", "24", "25", "29.97", "30"};

// Help contexts of the three dialogs.
constexpr ULONG_PTR kSettingsHelp = 10, kAudioHelp = 11, kAdvancedHelp = 12;

bool HalfD1Size(LONG w, LONG h) { return (w == 720 || w == 704) && (h == 480 || h == 576); }

// What the three dialogs edit, with the plug-in's layout.
struct Edited {
    // LoadWorking fills these members by position from a braced list, so a new or moved member has
    // to be matched there and copied in StoreWorking.
    MPEGENCPARAMS block{};
    short iFrameOnly = 0, pFrames = 0, bFrames = 0;
    // The value 2 ticks the variable rate button in the advanced dialog; other values tick the
    // constant one.
    LONG closedGops = 0, bitRateMode = 1;
};

// State of one run of the settings dialog. It lives on the stack of RunMpegSettingsDialog, which
// is long enough because the dialog is modal. edit holds the values of sets[set] while they are on
// screen; StoreWorking puts them back into the set and LoadWorking fetches those of the next one.
struct Working {
    const MpegDialogLayout* layout = nullptr;
    const MpegDialogHost* host = nullptr;
    std::vector<MpegTypeSet> sets;
    int set = 0;
    Edited edit;
    LONG captureW = 0, captureH = 0;
    // Setting an edit control's text sends EN_CHANGE at once. While this is true SettingsProc
    // ignores WM_COMMAND, so values being shown are not read back as user input.
    bool filling = false;
    // Set by OnOk after the bit rate check; RunMpegSettingsDialog asks for it as well as for IDOK.
    bool accepted = false;
};

// What the audio or advanced dialog gets through its lParam. edit is a copy, so Cancel needs no
// undo: RunSubDialog simply drops it.
struct SubEdit {
    const MpegDialogLayout* layout = nullptr;
    const MpegDialogHost* host = nullptr;
    Edited edit;
    bool modifiable = false;
};

// A missing string gives an empty text because the buffer starts zeroed; a longer one is cut to
// 599 characters. Several of these texts serve as printf formats, so their placeholders must agree
// in type and order with the arguments at the call.
std::string Text(const MpegDialogHost& host, UINT id) {
    char text[600] = {};
    LoadStringA(host.resources, id, text, sizeof text);
    return text;
}

// In a WinHelp file name the part after > names the window that shows the topic. CloseHelp builds
// the same string, so both calls speak of the same file.
std::string HelpFile(const MpegDialogLayout& l, const MpegDialogHost& host) {
    return host.folder + Text(host, l.helpFile) + ">d";
}

void Help(HWND d, const MpegDialogLayout& l, const MpegDialogHost& host, ULONG_PTR context) {
    WinHelpA(d, HelpFile(l, host).c_str(), HELP_CONTEXT, context);
}

// Called on both ways out of the settings dialog: on OK once the input has passed, and on Cancel.
void CloseHelp(HWND d, const MpegDialogLayout& l, const MpegDialogHost& host) {
    WinHelpA(d, HelpFile(l, host).c_str(), HELP_QUIT, 0);
}

// Reads a signed number, so a typed -3 arrives as -3 and can be clamped or refused by the caller.
// ok turns FALSE for empty or non-numeric text.
int DlgInt(HWND d, int id, BOOL* ok) { return static_cast<int>(GetDlgItemInt(d, id, ok, TRUE)); }

void Message(HWND owner, const MpegDialogHost& host, const std::string& text, UINT captionId, UINT icon) {
    MessageBoxA(owner, text.c_str(), Text(host, captionId).c_str(), MB_OK | icon);
}

// The callers treat the item index as the value, so these lists depend on keeping the order of
// insertion; a sorted combo box style in a template would break that.
void AddString(HWND list, const std::string& text) {
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Rebuilds the list for the mode, 0 being mono, and keeps the place in it rather than the rate:
// index 6 reads 112 in mono and 224 otherwise. An index outside the list, such as -1 for no
// selection, is brought into 0 to 9.
void FillBitrates(HWND d, int id, int mode, int index) {
    HWND list = GetDlgItem(d, id);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int k : kMonoKbps)
        AddString(list, std::to_string(mode == 0 ? k : 2 * k));
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(index, 0, 9)), 0);
}

// Gives the zero-based item, or -1 when nothing is selected.
int Selection(HWND d, int id) { return static_cast<int>(SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0)); }

// The combo boxes hold the user's choice until OK, which reads the three of them into the copy in
// SubEdit. Before that only audio_mode is followed, because the list of bit rates depends on it.
INT_PTR CALLBACK AudioProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; a dialog receives some messages before that
    // one, hence the test in WM_COMMAND.
    auto* e = reinterpret_cast<SubEdit*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        e = reinterpret_cast<SubEdit*>(lParam);
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        const MpegDialogLayout& l = *e->layout;
        MPEGENCPARAMS& b = e->edit.block;
        HWND modes = GetDlgItem(d, l.audioMode);
        // Four string ids in a row, in the order of audio_mode 0 to 3.
        for (UINT id = l.firstAudioMode; id < l.firstAudioMode + 4; ++id)
            AddString(modes, Text(*e->host, id));
        SendMessageA(modes, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(b.audio_mode, 0, 3)), 0);
        FillBitrates(d, l.audioBitRate, b.audio_mode, b.audio_bitrate_index);
        HWND rates = GetDlgItem(d, l.audioFrequency);
        AddString(rates, "44100");
        AddString(rates, "48000");
        // A frequency other than 48000 is shown as 44100, and OK then stores it as 44100.
        SendMessageA(rates, CB_SETCURSEL, b.audio_frequency == 48000 ? 1 : 0, 0);
        // A set that may not be modified can still be looked at; its controls are just disabled.
        for (int id : {l.audioMode, l.audioBitRate, l.audioFrequency})
            EnableWindow(GetDlgItem(d, id), e->modifiable);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!e)
            break;
        const MpegDialogLayout& l = *e->layout;
        MPEGENCPARAMS& b = e->edit.block;
        const int id = LOWORD(wParam);
        if (id == l.audioMode) {
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                int mode = Selection(d, l.audioMode);
                // The rates differ only between mono and the rest, so a change from stereo to
                // joint stereo leaves the list alone, while one from stereo to mono refills it.
                // The test needs the old audio_mode and must come before the assignment below.
                if ((mode == 0) != (b.audio_mode == 0))
                    FillBitrates(d, l.audioBitRate, mode, Selection(d, l.audioBitRate));
                b.audio_mode = mode;
            }
            return TRUE;
        }
        if (id == l.audioHelp) {
            Help(d, l, *e->host, kAudioHelp);
            return TRUE;
        }
        if (id == IDOK) {
            b.audio_mode = Selection(d, l.audioMode);
            b.audio_bitrate_index = Selection(d, l.audioBitRate);
            b.audio_frequency = Selection(d, l.audioFrequency) == 1 ? 48000 : 44100;
            EndDialog(d, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// The format takes three integers: lowest, highest and default value. They are display text; the
// limits themselves are applied in AdvancedProc, so a changed limit has to be changed in both
// places.
void SetRangeText(HWND d, const SubEdit& e, int id, int low, int high, int fallback) {
    char text[128];
    std::snprintf(text, sizeof text, Text(*e.host, e.layout->rangeFormat).c_str(), low, high, fallback);
    SetDlgItemTextA(d, id, text);
}

// Derives the group lengths from the frame counts: 2 B frames and 3 P frames give a subgroup of 2
// + 1 = 3 and a group of 3 * 4 = 12 frames. The counts are the source, so this has to follow each
// change to them.
void RecomputeGroups(Edited& e) {
    e.block.frames_in_subgroup = e.bFrames + 1;
    e.block.frames_in_group = (e.bFrames + 1) * (e.pFrames + 1);
}

// Unlike the audio dialog, this one writes changes into its copy as they are made; OK merely
// checks the numbers on screen and closes.
INT_PTR CALLBACK AdvancedProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* e = reinterpret_cast<SubEdit*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        e = reinterpret_cast<SubEdit*>(lParam);
        // Stored before the controls are filled, because SetDlgItemInt below sends EN_CHANGE, and
        // the WM_COMMAND branch handles it with this pointer while the dialog is still being set
        // up.
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        const MpegDialogLayout& l = *e->layout;
        Edited& v = e->edit;
        const bool mpeg1 = v.block.mpeg_type == 1;
        SetDlgItemTextA(d, l.aspectLabel, Text(*e->host, mpeg1 ? l.mpeg1AspectLabel : l.mpeg2AspectLabel).c_str());
        HWND list = GetDlgItem(d, l.aspect);
        // Fifteen consecutive strings from the base id of the MPEG type. pixel_aspect_ratio counts
        // from 1, so item 0 stands for ratio 1.
        for (UINT i = 0; i < 15; ++i)
            AddString(list, Text(*e->host, (mpeg1 ? l.mpeg1Aspects : l.mpeg2Aspects) + i));
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(v.block.pixel_aspect_ratio - 1, 0, 14)), 0);
        // UDM_SETRANGE takes the upper limit in the low word and the lower one in the high word,
        // so this is 0 to 4. The EN_CHANGE branch and the OK check repeat the three limits.
        SendDlgItemMessageA(d, l.pSpin, UDM_SETRANGE, 0, MAKELONG(4, 0));
        SendDlgItemMessageA(d, l.bSpin, UDM_SETRANGE, 0, MAKELONG(6, 0));
        SendDlgItemMessageA(d, l.closedGopSpin, UDM_SETRANGE, 0, MAKELONG(25, 0));
        SetDlgItemInt(d, l.pFrames, static_cast<UINT>(v.pFrames), FALSE);
        SetDlgItemInt(d, l.bFrames, static_cast<UINT>(v.bFrames), FALSE);
        if (l.closedGopsEditable) {
            SetDlgItemInt(d, l.closedGops, static_cast<UINT>(std::clamp<LONG>(v.closedGops, 0, 25)), FALSE);
        } else {
            // The box shows 0, but the stored count survives: the EN_CHANGE this causes writes
            // closedGops only when the layout lets it be edited.
            SetDlgItemInt(d, l.closedGops, 0, FALSE);
            EnableWindow(GetDlgItem(d, l.closedGops), FALSE);
        }
        SetRangeText(d, *e, l.pRange, 0, 4, 3);
        SetRangeText(d, *e, l.bRange, 0, 6, 2);
        SetRangeText(d, *e, l.gopRange, 0, 25, 0);
        CheckRadioButton(d, l.constantRate, l.variableRate, v.bitRateMode == 2 ? l.variableRate : l.constantRate);
        // The rate mode buttons are hidden and have no branch in WM_COMMAND, so bitRateMode passes
        // through this dialog unchanged.
        for (int id : {l.constantRate, l.variableRate, l.rateGroup})
            ShowWindow(GetDlgItem(d, id), SW_HIDE);
        CheckDlgButton(d, l.iFramesOnly, v.iFrameOnly ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(d, l.pFrames), !v.iFrameOnly);
        EnableWindow(GetDlgItem(d, l.bFrames), !v.iFrameOnly);
        // Comes last so that it overrides the enabling of the P and B boxes just above.
        if (!e->modifiable)
            for (int id : {l.aspect, l.pFrames, l.bFrames, l.closedGops, l.constantRate, l.variableRate, l.iFramesOnly})
                EnableWindow(GetDlgItem(d, id), FALSE);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!e)
            break;
        const MpegDialogLayout& l = *e->layout;
        Edited& v = e->edit;
        const int id = LOWORD(wParam);
        // Arrives for typing, for the spin buttons and for the numbers this procedure sets itself.
        if ((id == l.pFrames || id == l.bFrames || id == l.closedGops) && HIWORD(wParam) == EN_CHANGE) {
            BOOL ok = FALSE;
            int typed = DlgInt(d, id, &ok);
            // An empty box leaves the stored count as it was, so the user can delete a number
            // before typing a new one.
            if (!ok)
                return TRUE;
            const int high = id == l.pFrames ? 4 : id == l.bFrames ? 6 : 25;
            int clamped = std::clamp(typed, 0, high);
            // Writing the text sends EN_CHANGE again from inside this call. A typed 9 P frames
            // becomes 4, the nested call finds 4 within range and stops there, and the outer one
            // then stores the same 4.
            if (clamped != typed)
                SetDlgItemInt(d, id, static_cast<UINT>(clamped), FALSE);
            if (id == l.pFrames)
                v.pFrames = static_cast<short>(clamped);
            else if (id == l.bFrames)
                v.bFrames = static_cast<short>(clamped);
            else if (l.closedGopsEditable)
                v.closedGops = clamped;
            RecomputeGroups(v);
            return TRUE;
        }
        if (id == l.aspect) {
            if (HIWORD(wParam) == CBN_SELCHANGE)
                v.block.pixel_aspect_ratio = Selection(d, l.aspect) + 1;
            return TRUE;
        }
        if (id == l.iFramesOnly) {
            // The P and B counts keep their values while their boxes are disabled, so clearing the
            // tick brings them back.
            v.iFrameOnly = static_cast<short>(IsDlgButtonChecked(d, l.iFramesOnly) == BST_CHECKED);
            EnableWindow(GetDlgItem(d, l.pFrames), !v.iFrameOnly && e->modifiable);
            EnableWindow(GetDlgItem(d, l.bFrames), !v.iFrameOnly && e->modifiable);
            return TRUE;
        }
        if (id == l.advancedHelp) {
            Help(d, l, *e->host, kAdvancedHelp);
            return TRUE;
        }
        if (id == IDOK) {
            if (!v.iFrameOnly) {
                const struct {
                    int id, high;
                } fields[] = {{l.pFrames, 4}, {l.bFrames, 6}, {l.closedGops, 25}};
                for (const auto& f : fields) {
                    BOOL ok = FALSE;
                    int typed = DlgInt(d, f.id, &ok);
                    // Catches what EN_CHANGE leaves standing, above all an empty box. Returning
                    // without EndDialog keeps the dialog open with the focus on the field
                    // concerned.
                    if (!ok || typed < 0 || typed > f.high) {
                        Message(d, *e->host, Text(*e->host, l.invalidValue), l.warningCaption, MB_ICONWARNING);
                        SetFocus(GetDlgItem(d, f.id));
                        return TRUE;
                    }
                }
            }
            EndDialog(d, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// Both sizes count: the capture size must be a half D1 source size, and so must the set's own size
// if it is fixed. A 640 x 480 capture fails at once; a 720 x 576 capture with a fixed 352 x 288
// set fails at the second test.
bool HalfD1Allowed(const Working& w) {
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    if (!HalfD1Size(w.captureW, w.captureH))
        return false;
    return !t.fixedSize || HalfD1Size(t.width, t.height);
}

// Shows w.edit without changing it. The filling guard matters for rounding too: a bit_rate of
// 1000000 is shown as 976, and reading that back would store 976 * 1024 = 999424.
void FillSettings(HWND d, Working& w) {
    const MpegDialogLayout& l = *w.layout;
    w.filling = true;
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    const bool modifiable = t.allowModify != 0;
    const MPEGENCPARAMS& b = w.edit.block;
    // CheckRadioButton wants the lower id first, and the layouts are free to number the two
    // buttons either way round.
    CheckRadioButton(d, std::min(l.mpeg1, l.mpeg2), std::max(l.mpeg1, l.mpeg2), b.mpeg_type == 1 ? l.mpeg1 : l.mpeg2);
    SendDlgItemMessageA(d, l.frameRate, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(b.frame_rate_code - 1, 0, 4)), 0);
    SetDlgItemInt(d, l.bitRate, static_cast<UINT>(b.bit_rate / 1024), FALSE);
    SetDlgItemInt(d, l.performance, static_cast<UINT>(b.me_performance), FALSE);
    const bool halfD1 = b.mpeg_type == 0 && HalfD1Allowed(w);
    CheckDlgButton(d, l.halfD1, halfD1 && b.hD1_mode ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {l.mpeg1, l.mpeg2, l.frameRate, l.bitRate, l.bitRateSpin, l.performance, l.performanceSpin})
        EnableWindow(GetDlgItem(d, id), modifiable);
    EnableWindow(GetDlgItem(d, l.halfD1), modifiable && halfD1);
    w.filling = false;
}

// Puts the edited values into the current set. It goes by w.set, so it has to run before another
// set is made current. A set that may not be modified is left as it is.
void StoreWorking(Working& w) {
    MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    if (!t.allowModify)
        return;
    t.block = w.edit.block;
    t.iFrameOnly = w.edit.iFrameOnly;
    t.pFrames = w.edit.pFrames;
    t.bFrames = w.edit.bFrames;
    t.closedGops = w.edit.closedGops;
    t.bitRateMode = w.edit.bitRateMode;
    // A fixed size outside the half D1 source sizes cannot carry the mode, whatever the capture
    // size allowed while editing.
    if (t.fixedSize && !HalfD1Size(t.width, t.height))
        t.block.hD1_mode = 0;
}

// Positional: the order must be that of the members of Edited. Values of the previous set are
// overwritten, so StoreWorking comes first when they are to be kept.
void LoadWorking(Working& w) {
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    w.edit = {t.block, t.iFrameOnly, t.pFrames, t.bFrames, t.closedGops, t.bitRateMode};
}

void SetCaption(HWND d, const Working& w) {
    char text[256];
    std::snprintf(text, sizeof text, Text(*w.host, w.layout->caption).c_str(), static_cast<int>(w.captureW),
                  static_cast<int>(w.captureH));
    SetWindowTextA(d, text);
}

// A fixed-size set picked while the device has another size: the user is
// offered to change it.
void AdjustCaptureSize(HWND d, Working& w) {
    const MpegDialogLayout& l = *w.layout;
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    // Enabled again at the end. A return added in between would leave the settings dialog unable
    // to take input.
    EnableWindow(d, FALSE);
    char text[1024];
    std::snprintf(text, sizeof text, Text(*w.host, l.adjustMessage).c_str(), static_cast<int>(w.captureW),
                  static_cast<int>(w.captureH), t.name, static_cast<int>(t.width), static_cast<int>(t.height),
                  static_cast<int>(t.width), static_cast<int>(t.height));
    Message(d, *w.host, text, l.adjustCaption, MB_ICONINFORMATION);
    // This callback may be left empty; captureSize is called without a test and has to be set.
    if (w.host->changeCaptureSize)
        w.host->changeCaptureSize(d);
    // The user may have kept the old size or picked a third one, so the device is asked again. The
    // caption, the comparison below and the half D1 rules then use the answer.
    w.host->captureSize(&w.captureW, &w.captureH);
    // A remaining difference is reported, but the set stays selected.
    if (w.captureW != t.width || w.captureH != t.height) {
        std::snprintf(text, sizeof text, Text(*w.host, l.mismatchMessage).c_str(), static_cast<int>(w.captureW),
                      static_cast<int>(w.captureH), t.name, static_cast<int>(t.width), static_cast<int>(t.height));
        Message(d, *w.host, text, l.adjustCaption, MB_ICONEXCLAMATION);
    }
    EnableWindow(d, TRUE);
    SetCaption(d, w);
}

// Runs one of the two smaller dialogs on a copy of the working values; OK
// with a modifiable set keeps the copy.
void RunSubDialog(HWND d, Working& w, UINT dialog, DLGPROC proc) {
    SubEdit e{w.layout, w.host, w.edit, w.sets[static_cast<size_t>(w.set)].allowModify != 0};
    // DialogBoxParamA gives -1 when the dialog cannot be created, which counts like Cancel: the
    // working values stay. The address of e may be passed because the call returns after the
    // dialog has closed.
    if (DialogBoxParamA(w.host->resources, MAKEINTRESOURCEA(dialog), d, proc, reinterpret_cast<LPARAM>(&e)) ==
            IDOK &&
        e.modifiable)
        w.edit = e.edit;
}

// BeginPaint and EndPaint run even without a place or an icon, since they mark the window as
// painted; without them WM_PAINT would keep coming.
void PaintIcon(HWND d, const Working& w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(d, &ps);
    RECT r{};
    if (HWND place = GetDlgItem(d, w.layout->iconPlace)) {
        GetWindowRect(place, &r);
        // GetWindowRect answers in screen coordinates while the device context draws in client
        // ones; the rectangle is converted as two points.
        MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
        if (HICON icon = LoadIconA(w.host->resources, MAKEINTRESOURCEA(w.layout->icon)))
            DrawIconEx(dc, r.left, r.top, icon, 64, 64, 0, nullptr, DI_NORMAL);
    }
    EndPaint(d, &ps);
}

void InitSettings(HWND d, Working& w) {
    const MpegDialogLayout& l = *w.layout;
    SetCaption(d, w);
    // Upper limit first again: 401 to 8000, the same range that OnOk accepts.
    SendDlgItemMessageA(d, l.bitRateSpin, UDM_SETRANGE, 0, MAKELONG(8000, 401));
    SendDlgItemMessageA(d, l.performanceSpin, UDM_SETRANGE, 0, MAKELONG(15, 1));
    HWND sets = GetDlgItem(d, l.typeSet);
    // Added in the order of w.sets, so the item index is the index of the set.
    for (const MpegTypeSet& t : w.sets)
        AddString(sets, t.name);
    SendMessageA(sets, CB_SETCURSEL, static_cast<WPARAM>(w.set), 0);
    HWND rates = GetDlgItem(d, l.frameRate);
    for (const char* r : kRates)
        AddString(rates, r);
    // Must follow the filling of the frame rate list, as it selects an item there.
    FillSettings(d, w);
}

// Turning the mode on needs a fitting capture size; otherwise the user is told the current size
// and the tick is taken back, so box and hD1_mode agree again.
void OnHalfD1(HWND d, Working& w) {
    const MpegDialogLayout& l = *w.layout;
    if (IsDlgButtonChecked(d, l.halfD1) != BST_CHECKED) {
        w.edit.block.hD1_mode = 0;
        return;
    }
    if (HalfD1Size(w.captureW, w.captureH)) {
        w.edit.block.hD1_mode = 1;
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text, Text(*w.host, l.halfD1Message).c_str(), static_cast<int>(w.captureW),
                  static_cast<int>(w.captureH));
    Message(d, *w.host, text, l.halfD1Caption, MB_ICONERROR);
    CheckDlgButton(d, l.halfD1, BST_UNCHECKED);
    w.edit.block.hD1_mode = 0;
}

// Changes the current set. No selection and picking the same set again are ignored, so pending
// edits are not reloaded over.
void OnTypeSet(HWND d, Working& w) {
    int pick = Selection(d, w.layout->typeSet);
    if (pick < 0 || pick >= static_cast<int>(w.sets.size()) || pick == w.set)
        return;
    // Must run while w.set still names the old set; after the next line the edits would land in
    // the new one.
    StoreWorking(w);
    w.set = pick;
    const MpegTypeSet& t = w.sets[static_cast<size_t>(pick)];
    // Comes before FillSettings because the half D1 box depends on the capture size, which this
    // may change.
    if (t.fixedSize && (t.width != w.captureW || t.height != w.captureH))
        AdjustCaptureSize(d, w);
    LoadWorking(w);
    FillSettings(d, w);
}

// Judges the text on screen and not the stored rate, which SettingsProc has already forced into
// range: a typed 300 is stored as 400 * 1024 but refused here, so the user does not get a rate
// other than the one shown.
void OnOk(HWND d, Working& w) {
    const MpegDialogLayout& l = *w.layout;
    BOOL ok = FALSE;
    UINT kbps = GetDlgItemInt(d, l.bitRate, &ok, FALSE);
    if (!ok || kbps <= 400 || kbps > 8000) {
        char text[256];
        std::snprintf(text, sizeof text, Text(*w.host, l.bitRateMessage).c_str(), 400, 8000);
        Message(d, *w.host, text, l.warningCaption, MB_ICONWARNING);
        SetFocus(GetDlgItem(d, l.bitRate));
        return;
    }
    CloseHelp(d, l, *w.host);
    // The current set's edits are still in w.edit alone; without this they would be missing from
    // the sets handed back.
    StoreWorking(w);
    w.accepted = true;
    EndDialog(d, IDOK);
}

INT_PTR CALLBACK SettingsProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = reinterpret_cast<Working*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        w = reinterpret_cast<Working*>(lParam);
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        InitSettings(d, *w);
        return TRUE;
    case WM_PAINT:
        if (!w)
            break;
        PaintIcon(d, *w);
        return TRUE;
    case WM_COMMAND: {
        // Also turns away the notifications sent by FillSettings.
        if (!w || w->filling)
            break;
        const MpegDialogLayout& l = *w->layout;
        MPEGENCPARAMS& b = w->edit.block;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == l.mpeg1) {
            // Half D1 goes with MPEG-2 here, so the choice of MPEG-1 clears the mode along with
            // its box.
            b.mpeg_type = 1;
            b.hD1_mode = 0;
            CheckDlgButton(d, l.halfD1, BST_UNCHECKED);
            EnableWindow(GetDlgItem(d, l.halfD1), FALSE);
        } else if (id == l.mpeg2) {
            b.mpeg_type = 0;
            EnableWindow(GetDlgItem(d, l.halfD1), HalfD1Allowed(*w));
        } else if (id == l.frameRate) {
            if (code == CBN_SELCHANGE)
                b.frame_rate_code = Selection(d, l.frameRate) + 1;
        } else if (id == l.bitRate) {
            BOOL ok = FALSE;
            long v = static_cast<long>(GetDlgItemInt(d, l.bitRate, &ok, FALSE)) * 1024;
            // Kilobits are stored times 1024 and held between 400 * 1024 = 409600 and 8000 * 1024
            // = 8192000; 7999 gives 8190976 and is still stored as typed. The text is not
            // corrected, so one can type 4 on the way to 4000.
            if (code == EN_CHANGE && ok)
                b.bit_rate = v <= 409600 ? 409600 : v >= 8190977 ? 8192000 : v;
        } else if (id == l.performance) {
            BOOL ok = FALSE;
            int v = DlgInt(d, l.performance, &ok);
            if (code == EN_CHANGE && ok) {
                int clamped = std::clamp(v, 1, 15);
                // Here the text is corrected at once: 20 becomes 15. The nested EN_CHANGE finds a
                // value in range and ends.
                if (clamped != v)
                    SetDlgItemInt(d, l.performance, static_cast<UINT>(clamped), FALSE);
                b.me_performance = clamped;
            }
        } else if (id == l.halfD1) {
            OnHalfD1(d, *w);
        } else if (id == l.typeSet) {
            if (code == CBN_SELCHANGE)
                OnTypeSet(d, *w);
        } else if (id == l.audioButton) {
            RunSubDialog(d, *w, l.audioDialog, AudioProc);
        } else if (id == l.advancedButton) {
            RunSubDialog(d, *w, l.advancedDialog, AdvancedProc);
        } else if (id == l.helpButton) {
            Help(d, l, *w->host, kSettingsHelp);
        } else if (id == IDOK) {
            OnOk(d, *w);
        } else if (id == IDCANCEL) {
            CloseHelp(d, l, *w->host);
            EndDialog(d, IDCANCEL);
        } else {
            // Unknown ids leave the switch and answer FALSE, which hands them to the default
            // dialog handling.
            break;
        }
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

bool RunMpegSettingsDialog(const MpegDialogLayout& layout, const MpegDialogHost& host, std::vector<MpegTypeSet>* sets,
                           int* selected) {
    // An empty list has no set to edit, and the clamp below would get an upper limit of -1.
    if (sets->empty())
        return false;
    Working w;
    w.layout = &layout;
    w.host = &host;
    w.sets = *sets;
    w.set = std::clamp(*selected, 0, static_cast<int>(sets->size()) - 1);
    LoadWorking(w);
    // Asked before the dialog opens, because InitSettings puts the size into the caption and uses
    // it for the half D1 box.
    host.captureSize(&w.captureW, &w.captureH);
    if (DialogBoxParamA(host.resources, MAKEINTRESOURCEA(layout.settingsDialog), host.parent, SettingsProc,
                        reinterpret_cast<LPARAM>(&w)) != IDOK ||
        !w.accepted)
        return false;
    // Sets that may not be modified are not written back, so the caller's entries stay as they
    // were.
    for (size_t n = 0; n < sets->size(); ++n)
        if (w.sets[n].allowModify)
            (*sets)[n] = w.sets[n];
    *selected = w.set;
    return true;
}

} // namespace dshowcap

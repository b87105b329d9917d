#pragma once
// The option controls of a single-filter plug-in's dialog, compiled into
// each plug-in (included by VftSkeleton.h). A plug-in describes its controls
// in a VftDialogTable and calls vftDialogHandle from its vftDialogProc; the
// preview dialog of filterhost passes every message on to that procedure.
//
// Controls of template 100: 210 the edit field of the numeric option, 270
// its up-down control, 260 the track bar, 250 and up radio buttons, 280 and
// up labels and group boxes, 295 Help, 1 and 2 OK and Cancel.
//
// The state is the plug-in's, one dialog at a time.

#include <cstdlib>
#include <cstring>

#include "platform/suite/coolctl/CoolCtl.h"
#include "platform/user/User.h"
#include "platform/user/WinHelp.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/user/controls/UpDown.h"

#define VFCTL_EDIT 210
#define VFCTL_TRACK 260
#define VFCTL_UPDOWN 270
#define VFCTL_FIRSTRADIO 250

// How a radio group's choice reaches the options.
enum VftRadioMode {
    VFRADIO_CURRENT, // the current key only; the preview follows at the next tick
    VFRADIO_ALLKEYS, // every key, through the ruler; the preview follows at the next tick
    VFRADIO_RESTART, // one value for the clip: the pass restarts, every key, rendered at once
};

// A group of radio buttons first ... last; choosing id sets the option field
// at `offset` to id - base.
struct VftRadioGroup {
    int first;
    int last;
    int base;
    int offset;
    VftRadioMode mode;
};

struct VftDialogTable {
    int numericOffset; // the option the edit field, up-down and track bar show
    int low, high;     // its range
    int pageSize, ticFrequency;
    bool renderAtOnce; // the track bar renders at once, else the value is stored at the end of tracking
    const VftRadioGroup* groups;
    int groupCount;
    const int* switched; // the controls enabled only on a key
    int switchedCount;
};

namespace vftdialog {

struct State {
    VFDLGPARAM* dlg = nullptr;
    HWND edit = nullptr;
    bool ignoreEdit = false;
    bool disabled = false; // the option controls are disabled (between keys)
};

inline State& S() {
    static State state;
    return state;
}

inline int* Field(void* record, int offset) {
    return reinterpret_cast<int*>(static_cast<BYTE*>(record) + offset);
}

// The option record being edited: the current key's.
inline void* Record() {
    VFDLGPARAM* dlg = S().dlg;
    return dlg && dlg->currentKey ? dlg->currentKey->options : nullptr;
}

inline void Report(int id) {
    VFDLGPARAM* dlg = S().dlg;
    if (dlg)
        vftskeleton::Report(dlg->param, id);
}

inline void CheckGroups(HWND dialog, const VftDialogTable& t, const void* record) {
    for (int i = 0; i < t.groupCount; ++i) {
        const VftRadioGroup& g = t.groups[i];
        const int id = *Field(const_cast<void*>(record), g.offset) + g.base;
        CheckRadioButton(dialog, g.first, g.last, id);
    }
}

// Shows a record: the numeric option limited to its range (and stored
// back), the up-down and track-bar positions, the edit field, the radios.
inline void Show(HWND dialog, const VftDialogTable& t, void* record) {
    if (!record)
        return;
    int* value = Field(record, t.numericOffset);
    if (*value < t.low)
        *value = t.low;
    if (*value > t.high)
        *value = t.high;
    // The up-down control writes into its buddy: edit notifications are ignored.
    S().ignoreEdit = true;
    SetUpDownAttr(dialog, GetDlgItem(dialog, VFCTL_UPDOWN), 0, 0, *value);
    SetSlider(GetDlgItem(dialog, VFCTL_TRACK), 0, *value, 0, 0);
    SetDlgItemInt(dialog, VFCTL_EDIT, static_cast<UINT>(*value), FALSE);
    S().ignoreEdit = false;
    CheckGroups(dialog, t, record);
}

inline void Enable(HWND dialog, const VftDialogTable& t, bool enable) {
    S().disabled = !enable;
    for (int i = 0; i < t.switchedCount; ++i)
        EnableWindow(GetDlgItem(dialog, t.switched[i]), enable);
}

// Renders the preview at once at the preview's index and shows it.
inline void RenderPreview() {
    VFDLGPARAM* dlg = S().dlg;
    if (!dlg || !dlg->apply.options)
        return;
    vftskeleton::OptionsAt(dlg->param.keySeq, static_cast<unsigned>(dlg->param.frameCount < 0 ? 0 : dlg->param.frameCount),
                           static_cast<unsigned>(dlg->previewFrame), dlg->apply.options);
    dlg->apply.action = VFACTION_FILTER;
    const int result = dlg->filterProc(&dlg->apply);
    if (result >= 2) {
        Report(result);
        return;
    }
    if (dlg->previewPane) {
        InvalidateRect(dlg->previewPane, nullptr, FALSE);
        UpdateWindow(dlg->previewPane);
    }
}

// The text of the edit field as an unsigned number within the range.
inline bool ReadNumber(HWND dialog, const VftDialogTable& t, int* out, bool* empty) {
    char text[32] = {0};
    GetDlgItemTextA(dialog, VFCTL_EDIT, text, sizeof text);
    *empty = text[0] == 0;
    if (*empty)
        return false;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > t.high)
            return false;
    }
    if (v < t.low)
        return false;
    *out = static_cast<int>(v);
    return true;
}

inline void EditChanged(HWND dialog, const VftDialogTable& t) {
    void* record = Record();
    if (!record)
        return;
    int* value = Field(record, t.numericOffset);
    int typed = 0;
    bool empty = false;
    if (ReadNumber(dialog, t, &typed, &empty)) {
        *value = typed;
        SetSlider(GetDlgItem(dialog, VFCTL_TRACK), 0, typed, 0, 0);
        // The up-down control reads its buddy's number when it steps.
        return;
    }
    if (empty)
        return;
    Report(IDS_VFT_OPTIONCHECK);
    S().ignoreEdit = true;
    SetDlgItemInt(dialog, VFCTL_EDIT, static_cast<UINT>(*value), FALSE);
    S().ignoreEdit = false;
    SetEditCtlFocus(dialog, VFCTL_EDIT);
}

inline void Tracked(HWND dialog, const VftDialogTable& t, int code) {
    VFDLGPARAM* dlg = S().dlg;
    void* record = Record();
    if (!record)
        return;
    int* value = Field(record, t.numericOffset);
    if (!t.renderAtOnce) {
        S().ignoreEdit = true;
        HandleSlider(dialog, VFCTL_TRACK, code, VFCTL_EDIT, value);
        S().ignoreEdit = false;
        return;
    }
    filterhostCloseTimer();
    S().ignoreEdit = true;
    const int pos = static_cast<int>(SendDlgItemMessageA(dialog, VFCTL_TRACK, TBM_GETPOS, 0, 0));
    if (pos != *value) {
        *value = pos;
        SetDlgItemInt(dialog, VFCTL_EDIT, static_cast<UINT>(pos), FALSE);
        SetUpDownAttr(dialog, GetDlgItem(dialog, VFCTL_UPDOWN), 0, 0, pos);
        UpdateWindow(GetDlgItem(dialog, VFCTL_EDIT));
        RenderPreview();
    }
    filterhostOpenTimer(dlg);
    S().ignoreEdit = false;
}

inline void RadioChosen(HWND dialog, const VftDialogTable& t, const VftRadioGroup& g, int id) {
    VFDLGPARAM* dlg = S().dlg;
    void* record = Record();
    if (!record)
        return;
    int value = id - g.base;
    if (*Field(record, g.offset) == value)
        return;
    HWND framer = GetDlgItem(dialog, VFDLG_FRAMER);
    const WPARAM field = MAKELONG(g.offset, sizeof(int));
    switch (g.mode) {
    case VFRADIO_CURRENT:
        *Field(record, g.offset) = value;
        break;
    case VFRADIO_ALLKEYS:
        SendMessageA(framer, CFM_SETFIELD, field, reinterpret_cast<LPARAM>(&value));
        break;
    case VFRADIO_RESTART: {
        // The work area depends on this value: the pass starts again.
        *Field(dlg->apply.options, g.offset) = value;
        dlg->apply.action = VFACTION_END;
        if (dlg->filterProc(&dlg->apply) != 1)
            return;
        dlg->apply.action = VFACTION_BEGIN;
        const int begun = dlg->filterProc(&dlg->apply);
        if (begun >= 2) {
            Report(begun);
            return;
        }
        dlg->apply.action = VFACTION_FILTER;
        filterhostCloseTimer();
        SendMessageA(framer, CFM_SETFIELD, field, reinterpret_cast<LPARAM>(&value));
        RenderPreview();
        filterhostOpenTimer(dlg);
        break;
    }
    }
    CheckGroups(dialog, t, Record());
}

} // namespace vftdialog

// The option controls' part of a plug-in's dialog procedure. TRUE when the
// message was handled.
inline INT_PTR vftDialogHandle(const VftDialogTable& t, HWND dialog, UINT message, WPARAM w, LPARAM l) {
    using namespace vftdialog;
    State& s = S();
    switch (message) {
    case WM_INITDIALOG:
        s = State{};
        s.dlg = reinterpret_cast<VFDLGPARAM*>(l);
        s.edit = GetDlgItem(dialog, VFCTL_EDIT);
        SetFocus(s.edit);
        if (Record())
            CheckGroups(dialog, t, Record());
        SetUpDownAttr(dialog, GetDlgItem(dialog, VFCTL_UPDOWN), MAKELONG(t.high, t.low), VFCTL_EDIT, 0);
        SetSlider(GetDlgItem(dialog, VFCTL_TRACK), MAKELONG(t.low, t.high), 0, t.pageSize, t.ticFrequency);
        Show(dialog, t, Record());
        return FALSE;
    case WM_COMMAND: {
        if (!s.dlg)
            return FALSE;
        const int id = LOWORD(w);
        const int code = HIWORD(w);
        if (id == VFDLG_FRAMER) {
            auto* rec = reinterpret_cast<COOLFRAMERKEY*>(l);
            if (rec) {
                Enable(dialog, t, rec->keyIndex != -1);
                Show(dialog, t, rec->key.options);
            }
            return TRUE;
        }
        if (id == VFCTL_EDIT) {
            if (code == EN_CHANGE && !s.ignoreEdit)
                EditChanged(dialog, t);
            return TRUE;
        }
        for (int i = 0; i < t.groupCount; ++i) {
            if (id >= t.groups[i].first && id <= t.groups[i].last) {
                if (code == BN_CLICKED)
                    RadioChosen(dialog, t, t.groups[i], id);
                return TRUE;
            }
        }
        if (id == VFDLG_HELP) {
            WinHelpA(dialog, reinterpret_cast<LPCSTR>(l), HELP_CONTEXT, static_cast<ULONG_PTR>(g_vftTable.helpId));
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            s = State{};
            return TRUE;
        }
        return FALSE;
    }
    case WM_HSCROLL:
        if (s.dlg && reinterpret_cast<HWND>(l) == GetDlgItem(dialog, VFCTL_TRACK)) {
            Tracked(dialog, t, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOLORCHANGE:
        SendDlgItemMessageA(dialog, VFCTL_TRACK, WM_SYSCOLORCHANGE, 0, 0);
        return FALSE;
    }
    return FALSE;
}

// The key-frame ruler and the position slider.

#include "platform/suite/coolctl/CoolCtl.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/user/User.h"

namespace {

// FrameX and FrameAt both build on this margin, so drawing and mouse hits stay in step.
constexpr int kMargin = 6; // space left and right of the first and last frame

// x of frame `pos` in a control `width` pixels wide showing 0 ... last.
int FrameX(int pos, int last, int width) {
    // The extra 1 puts the last frame on a pixel inside the right margin: width 213 gives span
    // 200, so with last 10 frame 3 lies at 6 + 3 * 200 / 10 = 66. The floor of 1 keeps the span
    // positive in a very narrow control.
    const int span = std::max(1, width - 2 * kMargin - 1);
    return last > 0 ? kMargin + static_cast<int>(static_cast<long long>(pos) * span / last) : kMargin;
}

// The frame nearest to x.
int FrameAt(int x, int last, int width) {
    // Must match the span in FrameX, of which this is the inverse.
    const int span = std::max(1, width - 2 * kMargin - 1);
    // A single frame has no distance to divide by, so every x means frame 0.
    if (last <= 0)
        return 0;
    // Adding half the span rounds to the nearest frame. With span 200 and last 10, x = 75 gives
    // (690 + 100) / 200 = 3 and x = 76 gives 4.
    const long long f = (static_cast<long long>(x - kMargin) * last + span / 2) / span;
    // A captured mouse can be left or right of the control, which gives values outside 0 ... last.
    return static_cast<int>(std::clamp<long long>(f, 0, last));
}

// Sent, not posted: the parent handles the notice before the control goes on, so it reads a record
// passed by address in the state it was sent in.
void Notify(HWND control, int code, LPARAM l) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), l);
}

// What both controls do with the mouse and the focus: a press or a drag
// moves the position to the frame under the mouse (moveTo), the focus and
// the enabled state repaint. True when the message was handled.
template <class MoveTo>
bool CommonInput(HWND hwnd, UINT msg, LPARAM l, bool& dragging, int last, int current, MoveTo moveTo) {
    // Valid just for mouse messages, whose l holds the coordinates. GET_X_LPARAM keeps the sign,
    // so a drag past the left edge gives a negative x and FrameAt brings it back to 0.
    auto frameUnder = [&] {
        RECT rc;
        GetClientRect(hwnd, &rc);
        return FrameAt(GET_X_LPARAM(l), last, rc.right);
    };
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        // The capture keeps mouse moves coming while the drag is outside the control.
        SetCapture(hwnd);
        dragging = true;
        moveTo(frameUnder());
        return true;
    case WM_MOUSEMOVE:
        // The comparison with the current frame spares the parent a notice for mouse moves that
        // stay within one frame.
        if (dragging && frameUnder() != current)
            moveTo(frameUnder());
        return true;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        // The flag is cleared before the capture goes, so messages sent during the release find
        // the drag already ended.
        if (dragging) {
            dragging = false;
            ReleaseCapture();
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- ruler

struct Framer {
    // Owned by whoever sent CFM_SETKEYSEQ. It must outlive its use here, since the records below
    // are freed through its option procedure.
    DSKEYSEQ* seq = nullptr;
    // key.time is the position itself and the input of Update, which derives the other fields from
    // it. key.options is borrowed from a key or from `between` and is not freed through this
    // field.
    COOLFRAMERKEY current{};
    // Allocated at the first position between keys and then overwritten for later ones.
    void* between = nullptr; // the options interpolated between keys
    void* copied = nullptr;  // options of Ctrl+C
    bool dragging = false;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it; window extra
// bytes start as zero.
Framer* FramerOf(HWND hwnd) {
    return reinterpret_cast<Framer*>(GetWindowLongPtrA(hwnd, 0));
}

// Without a sequence the ruler has the single frame 0.
int LastFrame(const Framer& f) {
    return f.seq ? static_cast<int>(f.seq->endPosition) : 0;
}

// The guard before touching the key array; a sequence may be set and still have no keys.
bool HasKeys(const Framer& f) {
    return f.seq && f.seq->keys && f.seq->keyCount > 0;
}

// A record goes back through the procedure that made it, which may own more than the one block.
// The sequence must therefore still be the one the record was made for. Clearing the pointer makes
// the next use allocate afresh.
void FreeRecord(const Framer& f, void*& rec) {
    if (rec && f.seq && f.seq->optionProc)
        f.seq->optionProc(VFOPT_FREE, 0, &rec, nullptr, nullptr);
    else
        kn::FreeLocked(rec);
    rec = nullptr;
}

// A new record of the sequence's procedure (NULL without one or when short).
void* NewRecord(const Framer& f) {
    void* rec = nullptr;
    // Success needs both a nonzero result and a stored pointer; a procedure that reports success
    // but leaves rec null counts as having failed.
    if (f.seq && f.seq->optionProc && f.seq->optionProc(VFOPT_ALLOC, 0, &rec, nullptr, nullptr) && rec)
        return rec;
    return nullptr;
}

// Brings the current-key record up to the position: the key there, or the
// options interpolated between the keys around it.
void Update(Framer& f) {
    // Reset first, so that the early return for a sequence without keys leaves no key index or
    // options of an earlier state.
    f.current.seq = f.seq;
    f.current.keyIndex = -1;
    f.current.key.options = nullptr;
    if (!HasKeys(f))
        return;
    const unsigned pos = f.current.key.time;
    const DSKEY* keys = f.seq->keys;
    const int count = f.seq->keyCount;
    int before = 0;
    // The keys are sorted, so the last one found below the position is its left neighbour. With
    // keys at 0, 4 and 10, position 6 ends with before = 1.
    for (int i = 0; i < count; ++i) {
        if (keys[i].time == pos) {
            f.current.keyIndex = i;
            f.current.key.options = keys[i].options;
            return;
        }
        if (keys[i].time < pos)
            before = i;
    }
    // At or past the last key there is no right neighbour to interpolate with, so its record is
    // used as it is.
    if (before + 1 >= count) {
        f.current.key.options = keys[count - 1].options;
        return;
    }
    if (!f.between)
        f.between = NewRecord(f);
    // Without a scratch record the left key's own options stand in for the interpolated ones.
    if (!f.between) {
        f.current.key.options = keys[before].options;
        return;
    }
    // The procedure takes the address of a pointer; a local copy keeps f.between from being
    // changed through it. A failed interpolation falls back to a copy of the left key. optionProc
    // needs no test here because f.between came from it.
    void* out = f.between;
    if (!f.seq->optionProc(VFOPT_INTERPOLATE, pos, &out, const_cast<DSKEY*>(&keys[before]),
                           const_cast<DSKEY*>(&keys[before + 1])))
        f.seq->optionProc(VFOPT_COPY, pos, &out, const_cast<DSKEY*>(&keys[before]), nullptr);
    f.current.key.options = f.between;
}

// Moves the position for the mouse, the keys and CFM_SETPOS alike. Update runs before the notice
// so the parent reads the options of the new frame. A notice goes out even when clamping left the
// position unchanged, as with Left at frame 0.
void MoveTo(HWND hwnd, Framer& f, int pos, bool notify) {
    pos = std::clamp(pos, 0, LastFrame(f));
    const bool moved = f.current.key.time != static_cast<unsigned>(pos);
    f.current.key.time = pos;
    Update(f);
    if (moved)
        InvalidateRect(hwnd, nullptr, TRUE);
    if (notify)
        Notify(hwnd, CFN_MOVED, reinterpret_cast<LPARAM>(&f.current));
}

// Replaces the key array by one of count + delta keys; `fill` writes it.
template <class Fill>
bool Rebuild(Framer& f, int count, Fill fill) {
    // Room for at least one key, so an empty result still has an array.
    auto* keys = static_cast<DSKEY*>(kn::AllocLocked(sizeof(DSKEY) * std::max(count, 1)));
    if (!keys)
        return false;
    // `fill` reads from the old array, so that is freed afterwards. A failed allocation returns
    // before this point and leaves the sequence untouched. The option records are not freed here:
    // they pass to the new array or stay with the caller.
    fill(keys);
    kn::FreeLocked(f.seq->keys);
    f.seq->keys = keys;
    f.seq->keyCount = count;
    return true;
}

// A key at the position holding the options there; its index, or -1.
int AddKey(Framer& f) {
    if (f.current.keyIndex >= 0)
        return f.current.keyIndex;
    // The new key copies the options at the position, so a sequence without keys has nothing to
    // start from and gets none.
    if (!HasKeys(f) || !f.current.key.options)
        return -1;
    void* rec = NewRecord(f);
    if (!rec)
        return -1;
    // VFOPT_COPY takes its source as a key, so the current options are wrapped in a temporary one.
    // The copy gives the new key a record of its own, apart from the shared `between`.
    DSKEY source{f.current.key.time, f.current.key.options};
    f.seq->optionProc(VFOPT_COPY, source.time, &rec, &source, nullptr);
    const unsigned pos = f.current.key.time;
    const int count = f.seq->keyCount;
    int at = 0;
    // The first key not before the position marks the insertion point and keeps the array sorted:
    // with keys at 0, 4 and 10, position 6 gives at = 2.
    while (at < count && f.seq->keys[at].time < pos)
        ++at;
    DSKEY* old = f.seq->keys;
    if (!Rebuild(f, count + 1, [&](DSKEY* keys) {
            std::copy(old, old + at, keys);
            keys[at] = DSKEY{pos, rec};
            std::copy(old + at, old + count, keys + at + 1);
        })) {
        // The new record is in no array yet, so it would leak if not freed here.
        FreeRecord(f, rec);
        return -1;
    }
    // Finds the new key, which sets keyIndex and switches the current options from `between` to
    // the key's record.
    Update(f);
    return at;
}

// Removes the key at the position and its record. The index test refuses the first and last keys,
// which hold the ends of the sequence, and also -1, which means no key here.
bool DeleteKey(Framer& f) {
    const int at = f.current.keyIndex;
    if (!HasKeys(f) || at <= 0 || at >= f.seq->keyCount - 1)
        return false;
    // Taken before Rebuild, which frees the array it is read from.
    void* rec = f.seq->keys[at].options;
    const int count = f.seq->keyCount;
    DSKEY* old = f.seq->keys;
    if (!Rebuild(f, count - 1, [&](DSKEY* keys) {
            std::copy(old, old + at, keys);
            std::copy(old + at + 1, old + count, keys + at);
        }))
        return false;
    // Freed once the array no longer refers to it. The current options still point to this record
    // until Update replaces them with interpolated ones.
    FreeRecord(f, rec);
    Update(f);
    return true;
}

// Shifts the key at the position by `step` frames, with the same limits on the ends as DeleteKey.
bool MoveKey(Framer& f, int step) {
    const int at = f.current.keyIndex;
    if (!HasKeys(f) || at <= 0 || at >= f.seq->keyCount - 1)
        return false;
    // Signed and wide, so that a negative step or a time near the top of the unsigned range cannot
    // wrap. Between neighbours at 0 and 10, a key at 4 may go to 3 or 5, while one at 1 is refused
    // the step to 0.
    const long long to = static_cast<long long>(f.seq->keys[at].time) + step;
    if (to <= f.seq->keys[at - 1].time || to >= f.seq->keys[at + 1].time)
        return false;
    f.seq->keys[at].time = static_cast<unsigned>(to);
    // The position travels with the key, so Update finds the key there again and repeated steps
    // keep moving it.
    f.current.key.time = static_cast<unsigned>(to);
    Update(f);
    return true;
}

// Takes a separate copy, so later edits or the removal of the key do not change what is pasted.
// The record is reused by the next copy and lasts until another sequence is set or the window
// goes.
bool CopyOptions(Framer& f) {
    if (!f.current.key.options)
        return false;
    if (!f.copied)
        f.copied = NewRecord(f);
    if (!f.copied)
        return false;
    DSKEY source{f.current.key.time, f.current.key.options};
    return f.seq->optionProc(VFOPT_COPY, source.time, &f.copied, &source, nullptr) != 0;
}

bool PasteOptions(Framer& f) {
    if (!f.copied)
        return false;
    // Returns the key already at the position, or adds one with the options there, which the copy
    // below then overwrites.
    const int at = AddKey(f);
    if (at < 0)
        return false;
    DSKEY source{f.current.key.time, f.copied};
    void* out = f.seq->keys[at].options;
    f.seq->optionProc(VFOPT_COPY, source.time, &out, &source, nullptr);
    Update(f);
    return true;
}

// Sets a field of every key's option record (and of the record between keys).
void SetField(Framer& f, WPARAM w, const void* value) {
    // For example w = 0x00040000 means 4 bytes at offset 0. The caller must keep offset + size
    // within the record, whose layout is known just to the option procedure.
    const size_t size = HIWORD(w);
    const size_t offset = LOWORD(w);
    if (!HasKeys(f) || !value || size == 0)
        return;
    for (int i = 0; i < f.seq->keyCount; ++i)
        if (f.seq->keys[i].options)
            std::memcpy(static_cast<BYTE*>(f.seq->keys[i].options) + offset, value, size);
    // Between keys this interpolates anew from the changed records, which brings the field into
    // `between` too.
    Update(f);
}

// Draws back to front: background, base line with ticks, keys, position, focus frame. x values
// come from FrameX, so a click on a drawn frame leads FrameAt back to it.
void PaintFramer(HWND hwnd, Framer& f) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rc;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    const int width = rc.right;
    const int last = LastFrame(f);
    const int base = rc.bottom - 6;
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, dark);
    MoveToEx(dc, FrameX(0, last, width), base, nullptr);
    // LineTo leaves out its end point; the 1 brings the line onto the last frame.
    LineTo(dc, FrameX(last, last, width) + 1, base);
    // Ticks: every frame when there is room, else every tenth.
    const int step = last > 0 && (width - 2 * kMargin) / std::max(1, last) >= 4 ? 1 : 10;
    // Ticks at multiples of ten are 4 pixels high, others 2. At width 213, up to 50 frames past
    // the first get single ticks (201 / 50 = 4), while 51 give 3 and fall back to tens.
    for (int i = 0; i <= last; i += step) {
        const int x = FrameX(i, last, width);
        MoveToEx(dc, x, base - (i % 10 == 0 ? 4 : 2), nullptr);
        LineTo(dc, x, base);
    }
    // A pen or brush must be selected out of the DC before it is deleted, hence this order here
    // and below.
    SelectObject(dc, oldPen);
    DeleteObject(dark);
    // Keys: diamonds above the line, the one at the position filled red.
    if (HasKeys(f)) {
        // With keyIndex -1 no key matches and none is red.
        for (int i = 0; i < f.seq->keyCount; ++i) {
            const int x = FrameX(static_cast<int>(f.seq->keys[i].time), last, width);
            const int y = base - 9;
            POINT d[4] = {{x, y - 4}, {x + 4, y}, {x, y + 4}, {x - 4, y}};
            HBRUSH fill = CreateSolidBrush(i == f.current.keyIndex ? RGB(192, 0, 0) : RGB(0, 0, 0));
            HGDIOBJ oldBrush = SelectObject(dc, fill);
            HGDIOBJ oldP = SelectObject(dc, GetStockObject(BLACK_PEN));
            Polygon(dc, d, 4);
            SelectObject(dc, oldP);
            SelectObject(dc, oldBrush);
            DeleteObject(fill);
        }
    }
    // The position: a blue line with a marker at the top.
    const int px = FrameX(static_cast<int>(f.current.key.time), last, width);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 192));
    oldPen = SelectObject(dc, blue);
    MoveToEx(dc, px, 2, nullptr);
    LineTo(dc, px, rc.bottom - 2);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    HBRUSH marker = CreateSolidBrush(RGB(0, 0, 192));
    HGDIOBJ oldBrush = SelectObject(dc, marker);
    POINT tri[3] = {{px - 3, 2}, {px + 3, 2}, {px, 5}};
    Polygon(dc, tri, 3);
    SelectObject(dc, oldBrush);
    DeleteObject(marker);
    if (GetFocus() == hwnd) {
        RECT focus = {rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(hwnd, &ps);
}

// Takes the result of an edit already made. A refused one, such as deleting the last key, causes
// neither a repaint nor a notice.
void Edited(HWND hwnd, Framer& f, bool changed) {
    if (!changed)
        return;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, CFN_KEYSEDITED, reinterpret_cast<LPARAM>(&f.current));
}

// True when the key was used; other keys go on to DefWindowProcA.
bool FramerKey(HWND hwnd, Framer& f, WPARAM key) {
    // A negative state means the key is down.
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const int pos = static_cast<int>(f.current.key.time);
    if (control) {
        switch (key) {
        case VK_LEFT:
            Edited(hwnd, f, MoveKey(f, -1));
            return true;
        case VK_RIGHT:
            Edited(hwnd, f, MoveKey(f, +1));
            return true;
        case 'C':
            // Copying leaves the sequence as it was, so no notice goes out.
            CopyOptions(f);
            return true;
        case 'V':
            Edited(hwnd, f, PasteOptions(f));
            return true;
        }
        return false;
    }
    switch (key) {
    case VK_LEFT:
        MoveTo(hwnd, f, pos - 1, true);
        return true;
    case VK_RIGHT:
        MoveTo(hwnd, f, pos + 1, true);
        return true;
    case VK_HOME:
        MoveTo(hwnd, f, 0, true);
        return true;
    case VK_END:
        MoveTo(hwnd, f, LastFrame(f), true);
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (HasKeys(f)) {
            int to = key == VK_PRIOR ? 0 : LastFrame(f);
            // The keys are sorted: for Page Up the last one before the position wins, for Page
            // Down the first one after it, where the loop stops. From 6 with keys at 0, 4 and 10
            // they lead to 4 and 10.
            for (int i = 0; i < f.seq->keyCount; ++i) {
                const int t = static_cast<int>(f.seq->keys[i].time);
                if (key == VK_PRIOR && t < pos)
                    to = t;
                if (key == VK_NEXT && t > pos) {
                    to = t;
                    break;
                }
            }
            MoveTo(hwnd, f, to, true);
        }
        return true;
    case VK_INSERT: {
        // AddKey also returns an index for a key that was there before, so the test comes first;
        // otherwise Insert on a key would report an edit.
        const bool had = f.current.keyIndex >= 0;
        Edited(hwnd, f, !had && AddKey(f) >= 0);
        return true;
    }
    case VK_DELETE:
        Edited(hwnd, f, DeleteKey(f));
        return true;
    }
    return false;
}

LRESULT CALLBACK FramerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    Framer* f = FramerOf(hwnd);
    // The shared input comes first. The position is passed by value, as it stands before this
    // message.
    if (f && CommonInput(hwnd, msg, l, f->dragging, LastFrame(*f), static_cast<int>(f->current.key.time),
                         [&](int to) { MoveTo(hwnd, *f, to, true); }))
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        // The state is created with the first message that can carry it; the default handling that
        // follows must accept WM_NCCREATE for the window to be made.
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new Framer));
        break;
    case WM_NCDESTROY:
        if (f) {
            // The records are freed through the sequence's procedure, so the sequence must still
            // exist when the window is destroyed.
            FreeRecord(*f, f->between);
            FreeRecord(*f, f->copied);
            delete f;
            SetWindowLongPtrA(hwnd, 0, 0);
        }
        break;
    case CFM_SETKEYSEQ:
        if (f) {
            // Both records belong to the old sequence's procedure and are freed before seq
            // changes. This also drops the copied options, so nothing can be pasted from one
            // sequence into another.
            FreeRecord(*f, f->between);
            FreeRecord(*f, f->copied);
            f->seq = reinterpret_cast<DSKEYSEQ*>(l);
            f->current.key.time = 0;
            Update(*f);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case CFM_GETKEYSEQ:
        return f ? reinterpret_cast<LRESULT>(f->seq) : 0;
    case CFM_GETCURRENT:
        // The address stays the same for the window's life, while the contents follow the
        // position.
        return f ? reinterpret_cast<LRESULT>(&f->current) : 0;
    case CFM_SETPOS:
        if (f)
            MoveTo(hwnd, *f, static_cast<int>(l), w == CFM_SETPOS_NOTIFY);
        return 0;
    case CFM_SETFIELD:
        if (f)
            SetField(*f, w, reinterpret_cast<const void*>(l));
        return 0;
    case WM_GETDLGCODE:
        // Claims the arrows and characters, which a dialog would otherwise use for its own
        // navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
        if (f) {
            PaintFramer(hwnd, *f);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        // Painting fills the whole client area itself, so erasing first would just flicker.
        return 1;
    case WM_KEYDOWN:
        if (f && FramerKey(hwnd, *f, w))
            return 0;
        break;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// ---------------------------------------------------------------- slider

struct Mover {
    int range = 0;
    int pos = 0;
    bool dragging = false;
};

Mover* MoverOf(HWND hwnd) {
    return reinterpret_cast<Mover*>(GetWindowLongPtrA(hwnd, 0));
}

// Moves the thumb for input and CMM_SETPOS. As in the ruler, a notice is sent even if the clamped
// position is the old one. After the clamp pos is not negative, so the mask leaves its value
// alone.
void MoverSet(HWND hwnd, Mover& m, int pos, bool notify) {
    pos = std::clamp(pos, 0, std::max(0, m.range));
    if (pos != m.pos) {
        m.pos = pos;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (notify)
        Notify(hwnd, 0, static_cast<LPARAM>(static_cast<unsigned>(pos) & 0x7FFFFFFFu));
}

void PaintMover(HWND hwnd, const Mover& m) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    const int mid = rc.bottom / 2;
    RECT channel = {kMargin - 2, mid - 2, rc.right - kMargin + 2, mid + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    const int x = FrameX(m.pos, m.range, rc.right);
    // Nine pixels wide with x in the middle, as the right edge is exclusive: x = 66 covers 62 ...
    // 70. It is filled before its edge is drawn, to hide the channel beneath.
    RECT thumb = {x - 4, 2, x + 5, rc.bottom - 2};
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    if (GetFocus() == hwnd) {
        RECT focus = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MoverProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    Mover* m = MoverOf(hwnd);
    if (m && CommonInput(hwnd, msg, l, m->dragging, m->range, m->pos,
                         [&](int to) { MoverSet(hwnd, *m, to, true); }))
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new Mover));
        break;
    case WM_NCDESTROY:
        delete m;
        SetWindowLongPtrA(hwnd, 0, 0);
        break;
    case CMM_SETRANGE:
        if (m) {
            // A negative range becomes 0. A position above the new range is pulled down to it
            // without telling the parent.
            m->range = std::max(0, static_cast<int>(l));
            m->pos = std::min(m->pos, m->range);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case CMM_SETPOS:
        if (m)
            MoverSet(hwnd, *m, static_cast<int>(l), false);
        return 0;
    case CMM_GETPOS:
        return m ? m->pos : 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_PAINT:
        if (m) {
            PaintMover(hwnd, *m);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
        if (m) {
            switch (w) {
            case VK_LEFT:
                // Steps past either end are left to the clamp in MoverSet.
                MoverSet(hwnd, *m, m->pos - 1, true);
                return 0;
            case VK_RIGHT:
                MoverSet(hwnd, *m, m->pos + 1, true);
                return 0;
            case VK_HOME:
                MoverSet(hwnd, *m, 0, true);
                return 0;
            case VK_END:
                MoverSet(hwnd, *m, m->range, true);
                return 0;
            }
        }
        break;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

ATOM Register(const char* name, WNDPROC proc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    // Room for the state pointer that both window procedures keep at offset 0.
    wc.cbWndExtra = sizeof(void*);
    // The owner is the module that contains this code, found from the address of one of its
    // functions, and not the program that loaded it.
    wc.hInstance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&coolRegisterClasses));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExA(&wc);
}

} // namespace

// A class that is already there is found by the probe and not registered again. The two results
// are worked out separately, so a failure of the ruler's class still lets the slider's be
// registered.
BOOL coolRegisterClasses() {
    WNDCLASSEXA probe{};
    probe.cbSize = sizeof probe;
    const bool framer =
        GetClassInfoExA(nullptr, COOLFRAMER_CLASS, &probe) || Register(COOLFRAMER_CLASS, FramerProc) != 0;
    const bool mover = GetClassInfoExA(nullptr, COOLMOVER_CLASS, &probe) || Register(COOLMOVER_CLASS, MoverProc) != 0;
    return framer && mover;
}

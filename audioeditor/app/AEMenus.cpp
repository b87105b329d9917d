// The state of the frame's menus: which top-level menus are enabled, the
// items of each pop-up as it opens, and the recent-file items of the File
// menu.

#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/user/Clipboard.h"

// Decides which menu entries can be used, working from the active document, playback and
// recording, the clipboard and the settings. AEUpdateTopMenus handles the entries of the menu bar
// itself, while AEInitMenuPopup passes a pop-up that is about to open to the function that works
// out its items afresh. Item states therefore need no upkeep while a menu is closed. Within those
// functions a wide range is often set first and single items corrected after it, so the order of
// the calls matters. AERebuildRecentMenu instead changes the File menu's contents and has to run
// when the recent list changes.
int AEUndoSlot = 0; // kept in step with the undo record by UndoSlot()

namespace {

// No real state is -1, so the first call of AEUpdateTopMenus always finds a difference and draws
// the bar.
int gLastStates[3] = {-1, -1, -1};
HMENU gRecentSeparatorMenu = nullptr; // the File menu holding the separator, null while none

// 1 when the active document window is maximised (its system menu then
// takes position 0 of the menu bar).
int MaximisedShift() {
    BOOL maximised = FALSE;
    // WM_MDIGETACTIVE writes the maximised flag through lParam. Without an MDI client the flag
    // stays FALSE and the shift is 0.
    if (AEhwndMDIClient)
        SendMessageA(AEhwndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
    return maximised ? 1 : 0;
}

void Enable(HMENU menu, UINT id, bool on) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// Both ends are included. Ids in the range that the menu doesn't have do no harm, as
// EnableMenuItem just reports them as not found.
void EnableRange(HMENU menu, UINT from, UINT to, bool on) {
    for (UINT id = from; id <= to; ++id)
        Enable(menu, id, on);
}

// AECurDoc is used only when a document is open; otherwise callers get null and must test for it.
const AEDocSlot* Active() {
    return AEDocCount ? AEDoc(AECurDoc) : nullptr;
}

DWORD ActiveFrames() {
    return AEDocCount ? AEDocFrames(AECurDoc) : 0;
}

int ActiveChannels() {
    const AEDocSlot* d = Active();
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    // Without a document or a buffer the count is 0, so the tests for one and for two channels
    // both fail.
    return b ? b->format.wf.nChannels : 0;
}

void FileMenu(HMENU menu) {
    const AEDocSlot* d = Active();
    if (d) {
        Enable(menu, 5007, true);
        ModifyMenuA(menu, 1004, MF_BYCOMMAND | MF_STRING, 1004, AEFixedString(1083));
        ModifyMenuA(menu, 1005, MF_BYCOMMAND | MF_STRING, 1005, AEFixedString(1084));
        if (AEPlaying || AERecording) {
            // The range also covers the recent files at 1101 to 1109, so none can be opened during
            // playback or recording. Item 1003 and Exit, 1008, are switched on again afterwards.
            EnableRange(menu, 1000, 1109, false);
            Enable(menu, 1003, true);
            Enable(menu, 1008, true);
        } else {
            EnableRange(menu, 1000, 1109, true);
            Enable(menu, 1002, d->modified && !d->untitled);
        }
    } else {
        EnableRange(menu, 1000, 1109, true);
        EnableRange(menu, 1002, 1005, false);
        Enable(menu, 5007, false);
    }
}

void EditMenu(HMENU menu) {
    // Slot 0 stands for no undo record, here and in the tests below.
    AEUndoSlot = AEUndo.command ? AEUndo.doc : 0;
    if (AEUndoSlot)
        ModifyMenuA(menu, 2010, MF_BYCOMMAND | MF_STRING, 2010, AEUndoMenuText);
    const bool wave = AEClipboardHasWave();
    // The paste entry opens a pop-up and has no command id, so it is reached by its position.
    EnableMenuItem(menu, 4, MF_BYPOSITION | (wave ? MF_ENABLED : MF_GRAYED));
    const AEDocSlot* d = Active();
    if (!d) {
        ModifyMenuA(menu, 2010, MF_BYCOMMAND | MF_STRING, 2010, AEString(1069).c_str());
        AEDisableEditItems(menu);
        EnableRange(menu, 2041, 2044, false);
        return;
    }
    EnableRange(menu, 2041, 2044, wave);
    // Stays grey unless the clipboard holds a wave and there is a selection, which is tested
    // further down.
    Enable(menu, 2043, false);
    if (!AEUndoSlot)
        ModifyMenuA(menu, 2010, MF_BYCOMMAND | MF_STRING, 2010, AEString(1069).c_str());
    if (AEPlaying || AERecording) {
        AEDisableEditItems(menu);
        Enable(menu, 2030, false);
        EnableMenuItem(menu, 4, MF_BYPOSITION | MF_GRAYED);
        return;
    }
    const DWORD frames = ActiveFrames();
    // A negative selStart means that nothing is selected.
    const bool selection = d->selStart >= 0;
    Enable(menu, 2030, frames > 0);
    // Undo works only in the document that the record belongs to: with a record for slot 2 and
    // slot 3 active, the item shows the undo text but is grey.
    Enable(menu, 2010, AEUndoSlot == AECurDoc && AEUndoSlot != 0);
    for (UINT id : {2020u, 2050u, 2060u, 2070u, 2160u})
        Enable(menu, id, selection);
    if (wave)
        Enable(menu, 2043, selection);
    for (UINT id : {2075u, 2080u, 2081u, 2090u, 2120u, 2130u})
        Enable(menu, id, true);
    // Must come after the selection and clipboard tests, since it takes back items they may have
    // enabled in an empty document.
    if (!frames) {
        Enable(menu, 2042, false);
        Enable(menu, 2044, false);
        Enable(menu, 2150, false);
        Enable(menu, 2160, false);
    } else {
        Enable(menu, 2150, true);
    }
    Enable(menu, 2110, ActiveChannels() == 2);
    Enable(menu, 2100, ActiveChannels() == 1);
    // These three are unavailable with a single document open, whatever was decided above, so this
    // test has to come last.
    if (AEDocCount == 1) {
        Enable(menu, 2090, false);
        Enable(menu, 2100, false);
        Enable(menu, 2120, false);
    }
}

void EffectsMenu(HMENU menu) {
    const bool on = Active() && !AEPlaying && !AERecording;
    EnableRange(menu, 3001, 3016, on);
    // Corrects the range set just before: this item needs exactly two channels.
    if (on)
        Enable(menu, 3011, ActiveChannels() == 2);
}

void PlayMenu(HMENU menu) {
    // Depends only on the mixer setting, so it is set before the branches that return early.
    Enable(menu, 4021, AEPrefs.mixer[0] != 0);
    const AEDocSlot* d = Active();
    if (!d) {
        EnableRange(menu, 4001, 4011, false);
        Enable(menu, 4031, false);
        Enable(menu, 4032, false);
        Enable(menu, 4002, true);
        return;
    }
    if (AEPlaying || AERecording) {
        EnableRange(menu, 4002, 4011, false);
        Enable(menu, 4031, false);
        Enable(menu, 4032, false);
        Enable(menu, 4003, true);
        Enable(menu, 4007, true);
        if (AEPlaying)
            Enable(menu, 4005, true);
        return;
    }
    const DWORD frames = ActiveFrames();
    EnableRange(menu, 4001, 4011, true);
    Enable(menu, 4005, false);
    Enable(menu, 4006, false);
    Enable(menu, 4003, d->caret != 0);
    Enable(menu, 4004, d->selStart >= 0);
    Enable(menu, 4007, frames > 0);
    Enable(menu, 4031, frames > 0);
    Enable(menu, 4032, frames > 0);
    if (d->cueCount > 0) {
        bool before = false, after = false;
        for (int i = 0; i < d->cueCount; ++i) {
            // Both comparisons are strict, so a cue exactly at the caret counts for neither
            // direction. With the caret at 500 and cues at 500 and 900, only 4009 is enabled.
            before = before || d->cuePos[i] < d->caret;
            after = after || d->cuePos[i] > d->caret;
        }
        Enable(menu, 4008, before);
        Enable(menu, 4009, after);
    } else {
        EnableRange(menu, 4008, 4011, false);
    }
}

void ViewMenu(HMENU menu) {
    const AEDocSlot* d = Active();
    if (!d) {
        EnableRange(menu, 5001, 5006, false);
        return;
    }
    if (AEPlaying || AERecording) {
        Enable(menu, 5008, false);
        EnableRange(menu, 5001, 5006, false);
        return;
    }
    // A minimised document keeps 5008 but loses the range 5001 to 5006.
    if (d->hwnd && IsIconic(d->hwnd)) {
        Enable(menu, 5008, true);
        EnableRange(menu, 5001, 5006, false);
        return;
    }
    Enable(menu, 5008, true);
    EnableRange(menu, 5001, 5006, true);
    Enable(menu, 5005, d->selStart >= 0);
}

void WindowMenu(HMENU menu) {
    EnableRange(menu, 5100, 5104, Active() && !AEPlaying && !AERecording);
}

} // namespace

bool AEClipboardHasWave() {
    return IsClipboardFormatAvailable(CF_WAVE) != FALSE;
}

// Positions 0 and 4 are never touched, so those two menus stay open to the user even without a
// document. The others are reached by position and need the shift for a maximised document window.
void AEUpdateTopMenus() {
    if (!AEhMenu)
        return;
    const int shift = MaximisedShift();
    int states[3];
    if (AEDocCount > 0) {
        states[0] = states[1] = states[2] = 1;
        for (int position : {1, 2, 3, 5})
            EnableMenuItem(AEhMenu, position + shift, MF_BYPOSITION | MF_ENABLED);
    } else {
        states[0] = AEClipboardHasWave() ? 1 : 0;
        states[1] = 0;
        states[2] = AEPrefs.mixer[0] ? 1 : 0;
        EnableMenuItem(AEhMenu, 1 + shift, MF_BYPOSITION | (states[0] ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(AEhMenu, 2 + shift, MF_BYPOSITION | MF_GRAYED);
        EnableMenuItem(AEhMenu, 5 + shift, MF_BYPOSITION | MF_GRAYED);
        EnableMenuItem(AEhMenu, 3 + shift, MF_BYPOSITION | (states[2] ? MF_ENABLED : MF_GRAYED));
    }
    // EnableMenuItem doesn't redraw the bar, and drawing it on each call would be wasteful, so it
    // is drawn only when a state has changed.
    if (std::memcmp(states, gLastStates, sizeof states) != 0) {
        std::memcpy(gLastStates, states, sizeof states);
        if (AEhwndFrame)
            DrawMenuBar(AEhwndFrame);
    }
}

// Draws the bar each time, because this path doesn't go through the states kept in gLastStates.
void AEEnableEditAndEffectsMenus(int enable) {
    if (!AEhMenu)
        return;
    const int shift = MaximisedShift();
    for (int position : {1, 2})
        EnableMenuItem(AEhMenu, position + shift, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
    if (AEhwndFrame)
        DrawMenuBar(AEhwndFrame);
}

// The paste items 2041 to 2044 aren't in this list; EditMenu sets them separately.
void AEDisableEditItems(HMENU edit) {
    for (UINT id : {2010u, 2020u, 2030u, 2050u, 2060u, 2070u, 2075u, 2080u, 2081u, 2090u, 2100u, 2110u, 2120u, 2130u,
                    2150u, 2160u})
        Enable(edit, id, false);
}

// Pop-ups are recognised by handle, so the shift of a maximised window plays no part. Others, such
// as the paste pop-up, are left as they are; its items were set when the Edit menu opened.
void AEInitMenuPopup(HMENU popup) {
    if (popup == AEhTopMenus[0])
        FileMenu(popup);
    else if (popup == AEhTopMenus[1])
        EditMenu(popup);
    else if (popup == AEhTopMenus[2])
        EffectsMenu(popup);
    else if (popup == AEhTopMenus[3])
        PlayMenu(popup);
    else if (popup == AEhTopMenus[4])
        ViewMenu(popup);
    else if (popup == AEhTopMenus[5])
        WindowMenu(popup);
}

void AERebuildRecentMenu() {
    HMENU file = AEhTopMenus[0] ? AEhTopMenus[0] : (AEhMenu ? GetSubMenu(AEhMenu, 0) : nullptr);
    if (!file)
        return;
    // All nine possible ids are removed, and missing ones are ignored. AERecentCount must not pass
    // 9, or the entries beyond 1109 would survive a rebuild.
    for (UINT id = 1101; id <= 1109; ++id)
        DeleteMenu(file, id, MF_BYCOMMAND);
    // The separator is tracked by its id, wherever other entries put it.
    if (gRecentSeparatorMenu) {
        // Runs from the end, because each deletion moves the later items down by one position.
        for (int i = GetMenuItemCount(gRecentSeparatorMenu) - 1; i >= 0; --i)
            if (GetMenuItemID(gRecentSeparatorMenu, i) == AE_RECENT_SEPARATOR)
                DeleteMenu(gRecentSeparatorMenu, static_cast<UINT>(i), MF_BYPOSITION);
        gRecentSeparatorMenu = nullptr;
    }
    if (AERecentCount <= 0)
        return;
    // The entries go in front of Exit, newest first, with a separator of
    // their own between them and Exit.
    const int count = GetMenuItemCount(file);
    // If Exit isn't found, the entries are added at the end of the menu.
    int exitPosition = count;
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(file, i) == 1008)
            exitPosition = i;
    int at = exitPosition;
    // An entry without a path is skipped, but the others keep their numbers, so the digit shown
    // always matches the id: "&3" belongs to 1103. The position moves on only after an insertion.
    // With Exit at 8 and two entries, these land at 8 and 9, the separator at 10 and Exit at 11.
    for (int n = 1; n <= AERecentCount; ++n) {
        char path[AE_MAX_PATH] = {0};
        if (!AERecentPath(1100 + n, path))
            continue;
        char text[AE_MAX_PATH + 8];
        std::snprintf(text, sizeof text, "&%d %s", n, path);
        InsertMenuA(file, at++, MF_BYPOSITION | MF_STRING, 1100 + n, text);
    }
    InsertMenuA(file, at, MF_BYPOSITION | MF_SEPARATOR, AE_RECENT_SEPARATOR, nullptr);
    gRecentSeparatorMenu = file;
}

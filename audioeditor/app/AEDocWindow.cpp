// The document windows: making, activating, closing and reverting
// documents, the New command with its format dialog, the save questions
// and the status bar's panes of a document.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPeaks.h"
#include "audioeditor/core/AETime.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/user/Mdi.h"

// Creates, activates, reverts and closes the document windows and fills the status panes for them.
// A document lives in a numbered slot; its window keeps the slot in window word 0 and the handles
// of its wave and ruler children in further words, so the window procedure and the slot can find
// each other. A new document gets its slot and buffer first and its window after them. Destroying
// the window gives the slot back, and the closing paths that have a window end there. AECurDoc
// names the active slot, which the commands and the status bar follow.
PCMWAVEFORMAT AENewFormat = {{WAVE_FORMAT_PCM, 1, 11025, 11025, 1}, 8};

namespace {

// Window word 0 holds this while the window is being made.
constexpr LONG kCreating = 32760;

// Nonzero only while CreateMDIWindowA runs, so that WM_CREATE can store the handle in the slot
// before the call has returned.
int gCreatingSlot = 0;

PCMWAVEFORMAT PcmFormat(DWORD rate, WORD channels, WORD bits) {
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes a frame, and 44100 frames a second then make
    // 176400 bytes.
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    return f;
}

std::string RateTextFor(int slot) {
    char text[64];
    std::snprintf(text, sizeof text, AEString(1006).c_str(), AERateText(AEDocRate(slot)).c_str());
    return text;
}

} // namespace

int AESlotOfWindow(HWND hwnd) {
    if (!hwnd)
        return 0;
    // While the window is being made the word holds kCreating, which lies above the slot range, so
    // the answer is 0 as for a window without a document.
    const LONG slot = GetWindowLongA(hwnd, 0);
    return slot > 0 && slot <= AE_MAX_DOCS ? static_cast<int>(slot) : 0;
}

HWND AEWaveWindow(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    return d && d->hwnd ? reinterpret_cast<HWND>(static_cast<intptr_t>(GetWindowLongPtrA(d->hwnd, AE_DOC_WAVE_WORD))) : nullptr;
}

HWND AERulerWindow(int slot) {
    const AEDocSlot* d = AEDoc(slot);
    return d && d->hwnd ? reinterpret_cast<HWND>(static_cast<intptr_t>(GetWindowLongPtrA(d->hwnd, AE_DOC_RULER_WORD))) : nullptr;
}

void AEShowDocStatus(int slot) {
    AESetStatusPanesMode();
    if (slot == -1) {
        for (std::string& pane : AEStatusPanes)
            pane = " ";
        if (AEhwndStatus)
            InvalidateRect(AEhwndStatus, nullptr, TRUE);
        const AESampleInfoTexts none{};
        AEShowSampleInfo(&none);
        return;
    }
    const AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!AEDocCount || !d || !b)
        return;
    const DWORD rate = b->format.wf.nSamplesPerSec;
    AEStatusPanes[0] = AEFormatTime(b->frames, rate, 2);
    AEStatusPanes[1] = b->frames ? AEFormatTime(d->caret, rate, 2) : " ";
    if (d->selStart >= 0) {
        AEStatusPanes[5] = AEFormatTime(d->selStart, rate, 2);
        AEStatusPanes[7] = AEFormatTime(d->selEnd, rate, 2);
        AEStatusPanes[6] = AEFormatTime(std::abs(d->selEnd - d->selStart), rate, 2);
    } else {
        AEStatusPanes[5] = AEStatusPanes[6] = AEStatusPanes[7] = " ";
    }
    AEStatusPanes[2] = RateTextFor(slot);
    AEStatusPanes[3] = AEString(b->format.wBitsPerSample == 8 ? 1007 : 1008);
    AEStatusPanes[4] = AEString(b->format.wf.nChannels == 1 ? 1004 : 1005);
    if (AEhwndStatus)
        InvalidateRect(AEhwndStatus, nullptr, TRUE);
}

// Takes a position in AEDocOrder, not a slot; callers translate with AEFindOrder.
void AEActivateDoc(int position) {
    if (position < 0 || position >= AEDocCount)
        return;
    if (AEPlaying || AERecording)
        SendMessageA(AEhwndFrame, WM_COMMAND, 4003, 0);
    AECurDoc = AEDocOrder[position];
    AEShowDocStatus(AECurDoc);
    AERefreshOverview();
    const int fit = AEFitFramesPerPixel(AECurDoc);
    AEUpdateZoomControls(AECurDoc);
    (void)fit;
    AEUpdateTopMenus();
}

// Builds the window in two passes. The size and zoom are first estimated from the client area,
// because messages arrive while the window is being created; after that the real client size gives
// viewWidth, halfHeight and the zoom. Null means failure and has been reported to the user, except
// when the slot has no document or buffer.
HWND AECreateDocWindow(int slot) {
    AEDocSlot* d = AEDoc(slot);
    const AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!d || !b)
        return nullptr;
    RECT client{};
    GetClientRect(AEhwndMDIClient, &client);
    int clientWidth = AEMdiClientSize.cx, clientHeight = AEMdiClientSize.cy;
    if (clientWidth <= 10 || clientHeight <= 10) {
        clientWidth = client.right;
        clientHeight = client.bottom;
    }
    const int width = clientWidth * 2 / 3;
    int height = clientHeight * 4 / 5;
    if (b->frames) {
        d->viewWidth = std::max(1, width - 2 * AEDraw.frameWidth - AEDraw.labelWidth - 1);
        d->framesPerPixel = AEFitZoom(b->frames, d->viewWidth);
        d->prevFramesPerPixel = d->fitFramesPerPixel = d->framesPerPixel;
        const int bands = b->format.wf.nChannels == 1 ? AEDraw.minHeightMono : AEDraw.minHeightStereo;
        // For mono with a band of 100, caption 20, frame 4 and scroll bar 16 this gives 200 + 20 +
        // 8 + 16 = 244; in a client 600 high the half, 300, wins, and the limit below of 480
        // leaves it alone.
        height = std::max(bands * 2 + AEDraw.captionHeight + 2 * AEDraw.frameHeight + AEDraw.scrollHeight,
                          clientHeight / 2);
        height = std::min(height, std::max(clientHeight * 4 / 5, bands + AEDraw.captionHeight));
        d->firstColumn = 0;
    } else {
        // 0 marks a document without samples; code that divides by the scale has to test for it
        // first.
        d->framesPerPixel = 0;
    }
    gCreatingSlot = slot;
    const std::string title = AEDocTitleText(slot);
    HWND window = CreateMDIWindowA("AE MDI Child Class", title.c_str(), WS_VISIBLE | WS_HSCROLL | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                   CW_USEDEFAULT, width, height, AEhwndMDIClient, AEhInstance, slot);
    gCreatingSlot = 0;
    if (!window) {
        AEMsg(2076, MB_ICONSTOP, 6045, 1, 1);
        return nullptr;
    }
    d->hwnd = window;
    SetScrollRange(window, SB_HORZ, 0, 0, FALSE);
    // From here on messages to the window find their slot. Before this, WM_SIZE and WM_MDIACTIVATE
    // saw kCreating and skipped the layout and activation, which are made up for at the end.
    SetWindowLongA(window, 0, slot);
    RECT frame{};
    GetClientRect(AEhwndFrame, &frame);
    RECT inside{};
    GetClientRect(window, &inside);
    // A window wider than the frame is cut to two thirds of the frame's width, and the inner size
    // is read again since the heights and widths below rest on it.
    if (inside.right > frame.right) {
        RECT outer{};
        GetWindowRect(window, &outer);
        SetWindowPos(window, nullptr, 0, 0, frame.right * 2 / 3, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(window, &inside);
    }
    const int rulerH = AEDraw.rulerHeight;
    // Mono divides the height in two, stereo in four. With an inner height of 400 and a ruler of
    // 20 that is 379 / 2 = 189 for mono and 377 / 4 = 94 for stereo.
    d->halfHeight = b->format.wf.nChannels == 1 ? (inside.bottom - rulerH - 1) / 2 : (inside.bottom - rulerH - 3) / 4;
    HWND wave = CreateWindowExA(0, "Wave", "", WS_CHILD | WS_VISIBLE, AEDraw.labelWidth + 1, 0,
                                std::max(1, static_cast<int>(inside.right) - AEDraw.labelWidth - 1),
                                std::max(1, static_cast<int>(inside.bottom) - rulerH), window, nullptr, AEhInstance,
                                nullptr);
    if (!wave) {
        AEMsg(2076, MB_ICONSTOP, 6045, 1, 2);
        DestroyWindow(window);
        return nullptr;
    }
    HWND ruler = CreateWindowExA(0, "ChildScale", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, inside.right,
                                 inside.bottom, window, nullptr, AEhInstance, nullptr);
    if (!ruler) {
        AEMsg(2076, MB_ICONSTOP, 6045, 1, 3);
        DestroyWindow(window);
        return nullptr;
    }
    // The ruler spans the whole client area, so it goes beneath the wave window; its
    // WS_CLIPSIBLINGS style keeps it from painting over the wave.
    SetWindowPos(ruler, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongPtrA(window, AE_DOC_WAVE_WORD, reinterpret_cast<LONG_PTR>(wave));
    SetWindowLongPtrA(window, AE_DOC_RULER_WORD, reinterpret_cast<LONG_PTR>(ruler));
    d->viewWidth = std::max(1, static_cast<int>(inside.right) - AEDraw.labelWidth - 1);
    if (b->frames) {
        d->framesPerPixel = AEFitZoom(b->frames, d->viewWidth);
        d->prevFramesPerPixel = d->fitFramesPerPixel = d->framesPerPixel;
    }
    AELayoutDocWindow(window, slot, 1);
    AEActivateDoc(AEFindOrder(slot));
    AEShowDocStatus(slot);
    AEUpdateTopMenus();
    return window;
}

// Returns 1 when closing may go on and 0 when it has to stop. Recording and playback are ended
// before the question, and after Yes the answer is the save's own result, so a save that returns 0
// also stops the closing.
int AEAskSave(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !d->modified)
        return 1;
    AEWaitRecordStop();
    AEWaitPlayStop();
    switch (AEMsg(1024, MB_YESNOCANCEL | MB_ICONQUESTION, 6004, 9, 19, d->path)) {
    case IDCANCEL:
        return 0;
    case IDNO:
        return 1;
    default:
        return AESaveDoc(slot, 0);
    }
}

// Stops at the first 0 and closes nothing itself, so after a cancel the documents are still open,
// some perhaps saved.
int AEAskSaveAll() {
    for (int i = 0; i < AEDocCount; ++i)
        if (!AEAskSave(AEDocOrder[i]))
            return 0;
    return 1;
}

// No save question is asked here, as WM_MDIDESTROY skips WM_CLOSE; call AEAskSaveAll first where
// changes matter. The loop ends because destroying a window discards its slot in WM_DESTROY and
// AEDocCount falls.
void AECloseAllDocs() {
    while (AEDocCount > 0) {
        const AEDocSlot* d = AEDoc(AEDocOrder[AEDocCount - 1]);
        if (!d || !d->hwnd) {
            AEDiscardDoc(AEDocOrder[AEDocCount - 1]);
            continue;
        }
        SendMessageA(AEhwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d->hwnd), 0);
    }
}

int AERevertDoc() {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d || d->untitled)
        return 0;
    AEWaitRecordStop();
    AEWaitPlayStop();
    // The old samples and cues (names too) go to the undo record.
    const int caret = d->caret;
    const int selStart = d->selStart;
    const int selEnd = d->selEnd;
    // The view state was read beforehand since the reload resets it, and it is handed to the undo
    // record at the end.
    if (!AEUndoBeginRevert(AECurDoc))
        return 0;
    if (d->fileInfoValid) {
        AEVideo->FreeFileInfo(&d->fileInfo);
        d->fileInfoValid = 0;
    }
    std::memset(&d->fileInfo, 0, sizeof d->fileInfo);
    d->fileInfo.dwSize = sizeof d->fileInfo;
    std::snprintf(d->fileInfo.szFileName, sizeof d->fileInfo.szFileName, "%s", d->path);
    if (AEVideo->GetFileInfo(&d->fileInfo) <= 0) {
        AEMsg(2123, MB_ICONSTOP, 6004, 9, 19, d->path);
        AESetUndo(0);
        // With its file unreadable the document counts as untitled, and the close is posted, so it
        // runs after this function has returned.
        d->untitled = 1;
        if (d->hwnd)
            PostMessageA(d->hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    d->fileInfoValid = 1;
    // The new buffer is loaded before the old one is let go, so a failed load leaves the
    // document's samples in place.
    const int buffer = AELoadAudio(AECurDoc);
    if (!buffer) {
        AESetUndo(0);
        return 0;
    }
    const int old = d->buffer;
    d->buffer = buffer;
    d->cueCount = 0;
    AEReadCues(&d->fileInfo, AECurDoc);
    // The old buffer is not freed here but handed to the undo record.
    AEUndoEndRevert(AECurDoc, old, caret, selStart, selEnd);
    d->selStart = -1;
    d->caret = 0;
    d->modified = 0;
    AEMarkChanged(AECurDoc, -1, 0);
    return 1;
}

INT_PTR CALLBACK AENewDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Static, as the pointer is needed again at OK; for that reason one New dialog can be open at
    // a time.
    static PCMWAVEFORMAT* result = nullptr;
    static bool filling = false;
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG: {
        result = reinterpret_cast<PCMWAVEFORMAT*>(lParam);
        AEInitDialog(dialog, 1);
        const DWORD rate = AENewFormat.wf.nSamplesPerSec;
        const int rateButton = rate == 11025 ? 101 : rate == 22050 ? 102 : rate == 44100 ? 103 : 104;
        CheckRadioButton(dialog, 101, 104, rateButton);
        CheckRadioButton(dialog, 105, 106, AENewFormat.wf.nChannels == 1 ? 105 : 106);
        CheckRadioButton(dialog, 108, 109, AENewFormat.wBitsPerSample == 8 ? 108 : 109);
        SendDlgItemMessageA(dialog, 107, EM_LIMITTEXT, 20, 0);
        // Setting the text raises EN_CHANGE, which would otherwise switch the choice to button
        // 104, the typed rate.
        filling = true;
        SetDlgItemTextA(dialog, 107, AERateText(rate).c_str());
        filling = false;
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 107:
            if (HIWORD(wParam) == EN_CHANGE && !filling)
                CheckRadioButton(dialog, 101, 104, 104);
            return TRUE;
        case IDOK: {
            DWORD rate = 11025;
            if (IsDlgButtonChecked(dialog, 102))
                rate = 22050;
            else if (IsDlgButtonChecked(dialog, 103))
                rate = 44100;
            else if (IsDlgButtonChecked(dialog, 104)) {
                char text[32] = {0};
                GetDlgItemTextA(dialog, 107, text, sizeof text);
                // A nonzero return is the number of the message to show; the dialog then stays
                // open with the rate selected and nothing is stored.
                const int refusal = AEParseRateText(text, AEDecimalSymbol(), &rate);
                if (refusal) {
                    AEMessage(AEhInstance, refusal, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6022, 3,
                              refusal == 2025 ? 1 : 2);
                    SetFocus(GetDlgItem(dialog, 107));
                    SendDlgItemMessageA(dialog, 107, EM_SETSEL, 0, -1);
                    return TRUE;
                }
            }
            const WORD channels = IsDlgButtonChecked(dialog, 106) ? 2 : 1;
            const WORD bits = IsDlgButtonChecked(dialog, 109) ? 16 : 8;
            if (result)
                *result = PcmFormat(rate, channels, bits);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case 9:
            WinHelpA(dialog, AEHelpSecondary.c_str(), HELP_CONTEXT, 1087);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Returns the new slot, or 0 after a cancel or a failure. The format is chosen on a copy, so a
// cancelled dialog leaves AENewFormat alone; an accepted one becomes the default for the next
// document. Recording asks for the format and then shows the level meter, and both have to be
// confirmed.
int AENewDocument(HWND owner, int record) {
    PCMWAVEFORMAT format = AENewFormat;
    if (record) {
        if (!AEChooseRecordingFormat(owner, &format) || AELevelMeterDialog(format.wf.nChannels > 1) != 1)
            return 0;
    } else if (AEShowDialog(AEhResources, "NEW", owner, AENewDlgProc, reinterpret_cast<LPARAM>(&format)) != IDOK) {
        return 0;
    }
    AENewFormat = format;
    const int slot = AENewDocSlot(0, 1, nullptr);
    if (!slot)
        return 0;
    const int buffer = AEAllocBuffer(&format, 0, 0);
    if (!buffer) {
        AEFreeDocSlot(slot);
        return 0;
    }
    AEDocSlot* d = AEDoc(slot);
    d->buffer = buffer;
    d->selStart = -1;
    AECurDoc = slot;
    if (!AECreateDocWindow(slot)) {
        AEDiscardDoc(slot);
        return 0;
    }
    return slot;
}

LRESULT CALLBACK AEDocWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int slot = AESlotOfWindow(hwnd);
    AEDocSlot* d = AEDoc(slot);
    switch (message) {
    case WM_CREATE:
        SetWindowLongA(hwnd, 0, kCreating);
        if (gCreatingSlot)
            if (AEDocSlot* made = AEDoc(gCreatingSlot))
                made->hwnd = hwnd;
        SetFocus(hwnd);
        break;
    case WM_DESTROY: {
        if (AEClosing) {
            AEWaitRecordStop();
            AEWaitPlayStop();
        }
        // The children go while the slot still exists; Windows would destroy them only after this
        // message, when the document is already discarded.
        if (HWND ruler = reinterpret_cast<HWND>(static_cast<intptr_t>(GetWindowLongPtrA(hwnd, AE_DOC_RULER_WORD))))
            DestroyWindow(ruler);
        if (HWND wave = reinterpret_cast<HWND>(static_cast<intptr_t>(GetWindowLongPtrA(hwnd, AE_DOC_WAVE_WORD))))
            DestroyWindow(wave);
        SetWindowLongPtrA(hwnd, AE_DOC_RULER_WORD, 0);
        SetWindowLongPtrA(hwnd, AE_DOC_WAVE_WORD, 0);
        if (d) {
            d->hwnd = nullptr;
            // The undo of a closed document goes with it.
            if (AEUndo.doc == slot)
                AESetUndo(0);
            AEDiscardDoc(slot);
        }
        if (AEhwndActiveChild == hwnd)
            AEhwndActiveChild = nullptr;
        if (AEDocCount == 0) {
            AECurDoc = 0;
            AERefreshOverview();
            AEDisableZoomSlider();
            AEShowDocStatus(-1);
        }
        AEUpdateTopMenus();
        break;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && d && GetWindowLongA(hwnd, 0) != kCreating)
            AELayoutDocWindow(hwnd, slot, 2);
        break;
    case WM_CLOSE: {
        if (!AEAskSave(slot))
            return 0;
        // The active document's successor is the nearest lower slot in use
        // (after slot 1 the search goes on at 32), not the window the
        // client would pick.
        int next = 0;
        // With slot 2 active the search tries 1, then 32, 31 and so on down to 3. Closing a window
        // that is not the current document leaves next at 0 and picks nothing.
        for (int i = 1; slot == AECurDoc && i < AE_MAX_DOCS && !next; ++i) {
            const int candidate = slot - i < 1 ? slot - i + AE_MAX_DOCS : slot - i;
            if (const AEDocSlot* other = AEDoc(candidate); other && other->hwnd)
                next = candidate;
        }
        const LRESULT result = DefMDIChildProcA(hwnd, message, wParam, lParam);
        // The slot is looked up again here, as the call above destroys the window and discards its
        // document.
        if (const AEDocSlot* other = AEDoc(next); other && other->hwnd && AEhwndMDIClient)
            SendMessageA(AEhwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(other->hwnd), 0);
        return result;
    }
    case WM_GETMINMAXINFO:
        if (d) {
            AEMinTrackSize(hwnd, reinterpret_cast<MINMAXINFO*>(lParam), slot);
            d->fitFramesPerPixel = AEFitFramesPerPixel(slot);
        }
        break;
    case WM_NCMOUSEMOVE:
        AEHideToolTip(0);
        return 0;
    case WM_KEYDOWN:
        if (AEDocCount && !AEDragging && !AEhwndCueInfo) {
            switch (wParam) {
            case VK_HOME: AEScrollView(hwnd, SB_LEFT, 0); break;
            case VK_END: AEScrollView(hwnd, SB_RIGHT, 0); break;
            case VK_NEXT: AEScrollView(hwnd, SB_PAGERIGHT, 0); break;
            case VK_PRIOR: AEScrollView(hwnd, SB_PAGELEFT, 0); break;
            case VK_UP:
            case VK_LEFT: AEScrollView(hwnd, SB_LINELEFT, 0); break;
            case VK_DOWN:
            case VK_RIGHT: AEScrollView(hwnd, SB_LINERIGHT, 0); break;
            case VK_ADD:
                if (!IsIconic(hwnd))
                    SendMessageA(AEhwndFrame, WM_COMMAND, 5002, 0);
                break;
            case VK_SUBTRACT:
                if (!IsIconic(hwnd))
                    SendMessageA(AEhwndFrame, WM_COMMAND, 5003, 0);
                break;
            default: break;
            }
        }
        break;
    case WM_KEYUP:
        if (AEhwndCueInfo)
            SendMessageA(AEhwndCueInfo, message, wParam, lParam);
        break;
    case WM_HSCROLL:
        // The thumb position is a signed 16-bit value in the high word, the form in which the
        // go-to-cue dialog sends it.
        AEScrollView(hwnd, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case WM_MDIACTIVATE:
        // lParam is the window being activated; the window losing activation gets the same message
        // and is ignored here.
        if (reinterpret_cast<HWND>(lParam) == hwnd) {
            AEWaitRecordStop();
            AEWaitPlayStop();
            AEhwndActiveChild = hwnd;
            if (d && GetWindowLongA(hwnd, 0) != kCreating)
                AEActivateDoc(AEFindOrder(slot));
        }
        break;
    default:
        break;
    }
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

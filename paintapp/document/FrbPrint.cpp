// Printing the active view's frame, composed with its layer, through the
// suite's print library; the program's print settings live for the main
// frame's life.

#include "paintapp/document/FrbPrint.h"

#include <cstring>
#include <new>

#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {

constexpr int kModule = 14027;

// Null until EnsurePrinter makes it, then one object kept between prints, so that choices made in
// the dialogs carry over.
P32SETTINGS* g_pSettings = nullptr;

// pPrinter and ppPrinter point into the structure itself, so settings must be reset in place: a
// plain copy would still refer to the original object.
void Reset(P32SETTINGS& s) {
    std::memset(&s, 0, sizeof s);
    s.nVersion = 1;
    s.wFlags = 0;
    s.szJobName[0] = 0;
    std::strcpy(s.szCaption, "&f");
    s.pPrinter = &s.printer;
    // A pointer to the (packed) pointer field, as the library expects.
    s.ppPrinter = reinterpret_cast<P32PRINTER**>(reinterpret_cast<BYTE*>(&s) + offsetof(P32SETTINGS, pPrinter));
    s.printer.nChecked = 0;
}

void Failed() {
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(21031).c_str());
}

HWND MainWindow() {
    CMainFrame* main = FrbMainFrame();
    return main ? main->GetSafeHwnd() : nullptr;
}

} // namespace

// Returned by reference, so an entry replaced in the table takes effect for every later call made
// through it.
FrbPrintCalls& FrbPrintLibrary() {
    static FrbPrintCalls calls;
    return calls;
}

P32SETTINGS* FrbPrintSettings() {
    return g_pSettings;
}

void FrbFreePrintSettings() {
    delete g_pSettings;
    // Back to null, so that a later EnsurePrinter makes new settings instead of using freed ones.
    g_pSettings = nullptr;
}

BOOL EnsurePrinter() {
    FrbPrintCalls& lib = FrbPrintLibrary();
    const bool existed = g_pSettings != nullptr;
    if (!existed) {
        g_pSettings = new (std::nothrow) P32SETTINGS;
        if (!g_pSettings) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 1);
            zlShowErrMessage(nullptr);
            return FALSE;
        }
        Reset(*g_pSettings);
        // The result is not looked at here; the check below decides for new and kept settings
        // alike.
        lib.printerSetup(nullptr, 2, g_pSettings->pPrinter);
    }
    bool ok = false, silent = false;
    const int checked = lib.printerSetup(nullptr, 3, g_pSettings->pPrinter);
    if (checked == -4 || checked == -2) {
        // The printer went away: the defaults again.
        Reset(*g_pSettings);
        const int again = lib.printerSetup(nullptr, 2, g_pSettings->pPrinter);
        // Options are set up only after the printer call has avoided -3 and -2, and must
        // themselves return 0 or more.
        ok = again != -3 && again != -2 && lib.optionSetup(nullptr, 0, 2, g_pSettings) >= 0;
    } else if (checked == -3) {
        silent = true;
    } else {
        // Kept settings pass on the printer check alone; only those made in this call still need
        // their options set up.
        ok = existed || lib.optionSetup(nullptr, 0, 2, g_pSettings) >= 0;
    }
    if (ok)
        return TRUE;
    // The object is reset but not deleted, so a pointer from FrbPrintSettings stays valid after a
    // failure.
    Reset(*g_pSettings);
    if (!silent)
        Failed();
    return FALSE;
}

void CFrbDoc::OnFilePrint() {
    CFrbView* view = FrbActiveView();
    // Pending work in the view is finished first; if that is refused, the printer is not even
    // checked.
    if ((view && !view->fnFinishPending(FALSE)) || !EnsurePrinter())
        return;
    FrbPrintCalls& lib = FrbPrintLibrary();
    P32SETTINGS& s = *g_pSettings;
    std::memset(s.szJobName, 0, sizeof s.szJobName);
    // Copying one byte less than the cleared buffer holds leaves a closing zero, so a long title
    // is cut short.
    std::strncpy(s.szJobName, static_cast<const char*>(GetTitle()), sizeof s.szJobName - 1);
    // The settings outlive a print, so this bit is cleared each time while the others stay: 0x25
    // becomes 0x05.
    s.wFlags &= uint16_t(~0x20);
    const int answer = lib.printDB(MainWindow(), 0, 19, &s);
    if (answer >= -4 && answer <= -2) {
        Failed();
        return;
    }
    // An answer such as 0 or -1 ends without a message. The view must show this document, because
    // it supplies the number of the frame to print.
    if (answer != 1 || !view || view->GetDocument() != this || !view->fnHasCurrentFrame())
        return;
    c32ResetDLLErrInfo();
    if (!zlCheckMinMemory(1, 0x80000))
        return;
    CWaitCursor wait;
    CBuf frame;
    if (!fnGetFrameBuf(view->m_nCurFrame, nullptr, TRUE, frame)) {
        zlShowErrMessage(nullptr);
        return;
    }
    P32PRINTBUF rec{};
    rec.nVersion = 1;
    rec.nWidth = m_nWidth;
    rec.nHeight = m_nHeight;
    rec.nDpiX = rec.nDpiY = 96;
    rec.nKind = 2;
    // The record only refers to the frame's buffer, which therefore has to live until printBuf
    // returns.
    rec.hImage = frame;
    const int printed = lib.printBuf(MainWindow(), &s, &rec, 0, 0, 0);
    frame.bufFree();
    // After the general message the error info is cleared, so the call below does not report the
    // same failure again. Results -1 and -2 skip that message.
    if (printed != 1 && printed != -1 && printed != -2) {
        Failed();
        c32ResetDLLErrInfo();
    }
    zlShowErrMessage(nullptr);
}

void CFrbApp::OnPrintSetup() {
    FrbPrintSetup();
}

void FrbPrintSetup() {
    CFrbView* view = FrbActiveView();
    if ((view && !view->fnFinishPending(FALSE)) || !EnsurePrinter())
        return;
    const int answer = FrbPrintLibrary().printerSetup(MainWindow(), 19, g_pSettings->pPrinter);
    if (answer >= -4 && answer <= -2)
        Failed();
}

#pragma once
// The running program for tests of commands that ask through a dialog: a
// new document to work on and the user's part inside the dialog.

#include <functional>
#include <string>
#include <vector>

#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/User.h"
#include "platform/user/controls/Edit.h"

class FrameDialogFixture : public FbAppTest {
protected:
    // A new document of the default 15 frames, 320 x 240; its view.
    CFrbView* NewDocument() {
        if (!Start())
            return nullptr;
        FrbNewDocumentSize() = {0, 0};
        driver.OnModal([&](kn::ModalLoop& loop) { Press(loop.window, IDOK); });
        Command(57600);
        return FrbActiveView();
    }
    void Press(HWND dlg, int id) { driver.Click(::GetDlgItem(dlg, id)); }
    // Text typed into an edit, its old text selected first.
    void TypeInto(HWND dlg, int id, const std::string& text) {
        ::SetFocus(::GetDlgItem(dlg, id));
        ::SendMessageA(::GetFocus(), EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    static std::string Text(HWND dlg, int id) {
        char text[256] = {0};
        ::GetDlgItemTextA(dlg, id, text, sizeof text);
        return text;
    }
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
    // The frame's paint layer painted all over in one grey, opaque.
    static void PaintAll(CFrbDoc* doc, int frame, BYTE value) {
        CFrameLayer* L = doc->fnGetLayer(frame);
        ASSERT_TRUE(L && doc->fnEnsureLoaded(L));
        const int n = doc->m_nWidth * doc->m_nHeight;
        const std::vector<BYTE> image(size_t(n) * 3, value), mask(size_t(n), 255);
        buf32MergeMem(L->m_image, 0, 0, image.data(), doc->m_nWidth, doc->m_nHeight);
        buf32MergeMem(L->m_mask, 0, 0, mask.data(), doc->m_nWidth, doc->m_nHeight);
        L->fnMarkChanged(FRB_CHANGED_ALL);
    }
    // Runs the command with the handler inside its dialog; FALSE when no
    // dialog came.
    bool WithDialog(UINT command, const std::function<void(HWND)>& inside) {
        bool came = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            came = true;
            inside(loop.window);
        });
        Command(command);
        return came;
    }
};

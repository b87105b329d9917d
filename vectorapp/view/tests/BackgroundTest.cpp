// The Background dialog and command in the running program: the dialog's
// controls as the user works them, the file choosers replaced by the tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/suite/zfccolor/OneColorBox.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"
#include "platform/user/WinHelp.h"
#include "tests/TestSupport.h"
#include "vectorapp/view/BackgroundDlg.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// The three kind buttons are consecutive, in the order of m_nKind: kColour + 2 is kImage, which
// the first test relies on.
enum {
    kColour = 1501,
    kVideo = 1502,
    kImage = 1503,
    kFit = 1521,
    kCentre = 1522,
    kRed = 1541,
    kGreen = 1542,
    kBlue = 1543,
    kVideoPath = 1544,
    kImagePath = 1545,
    kSelectVideo = 1601,
    kSelectImage = 1602,
};

// A 3 x 2 picture, 24 bits, rows bottom-up padded to 4 bytes.
void WriteBmp(const std::string& path) {
    std::vector<uint8_t> b;
    // Appends the low n bytes of v, lowest first, as the format wants: put(78, 4) gives 4E 00 00
    // 00.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Three pixels of 3 bytes make 9, padded to 12; two such rows bring the file to 54 + 24 = 78
    // bytes.
    const uint32_t row = 12, size = 54 + row * 2;
    b.push_back('B');
    b.push_back('M');
    put(size, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(3, 4);
    put(2, 4);
    put(1, 2);
    put(24, 2);
    // The last six header fields stay 0, which among other things means no compression and no
    // palette count.
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    // The cast wraps the values at 256: byte 12 is 240 and byte 13 is 4.
    for (int i = 0; i < 2 * static_cast<int>(row); ++i)
        b.push_back(static_cast<uint8_t>(i * 20));
    // The stream is a temporary, so the file is closed and complete when this statement ends.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

std::string Text(HWND dlg, int id) {
    char text[512] = {0};
    ::GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dlg, int id) {
    return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE;
}

// Gives each test a scratch folder with one readable picture and one text file named as a picture.
// The two choosers are shared by all dialogs, so they are saved at the start and put back at the
// end.
class BackgroundTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        folder = kntest::ScratchFolder("vxbackground");
        image = folder + "/picture.bmp";
        junk = folder + "/junk.bmp";
        WriteBmp(image);
        std::ofstream(junk) << "not a picture";
        savedVideo = CBackgroundDlg::VideoChooser();
        savedImage = CBackgroundDlg::ImageChooser();
    }
    void TearDown() override {
        // The tests' choosers capture local variables by reference, so they must not outlive the
        // test that set them.
        CBackgroundDlg::VideoChooser() = savedVideo;
        CBackgroundDlg::ImageChooser() = savedImage;
        UndoTest::TearDown();
    }
    // Runs the dialog on the background; the user's actions, then the
    // dialog's result.
    INT_PTR Run(CBackgroundDlg& dialog, const CVxBackground& bg, const std::function<void(HWND)>& user) {
        // Queued before the dialog starts, because fnRun does not return until the dialog is
        // closed. The user's actions therefore have to end with a click that closes it.
        driver.OnModal([&](kn::ModalLoop& loop) { user(loop.window); });
        return dialog.fnRun(bg);
    }
    // Selects the old text and types over it, so the dialog gets its edit notices as from a user.
    // The focus comes first, since typing goes to the focused window.
    void SetEdit(HWND dlg, int id, const char* text) {
        HWND edit = ::GetDlgItem(dlg, id);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    // The centre switch is on in every background made here, so a greyed centre box comes from the
    // kind or the fit switch.
    static void Make(CVxBackground& bg, int kind, COLORREF colour, const std::string& video = "",
                     const std::string& picture = "", BOOL fit = FALSE) {
        bg.m_nKind = kind;
        bg.m_crColor = colour;
        bg.m_strVideoPath = video.c_str();
        bg.m_strImagePath = picture.c_str();
        bg.m_bFit = fit;
        bg.m_bCenter = TRUE;
    }

    std::string folder, image, junk;
    std::function<int(HWND, CString&, int&)> savedVideo;
    std::function<int(HWND, CString&)> savedImage;
};

TEST_F(BackgroundTest, TheControlsFollowTheKindAndTheFitSwitch) {
    struct Case {
        const char* name;
        int kind;
        BOOL fit;
        // Which controls must be enabled. The fitted image has centre off although its kind allows
        // centring, because fitting overrules it.
        bool colour, fitBox, centre, selectVideo, selectImage;
    };
    const Case cases[] = {
        {"colour", 0, FALSE, true, false, false, false, false},
        {"video", 1, FALSE, false, true, true, true, false},
        {"image fitted", 2, TRUE, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVxBackground bg;
        // A COLORREF holds red in its low byte, so 0x302010 reads as red 16, green 32 and blue 48
        // in the edits below.
        Make(bg, c.kind, 0x302010, "/nowhere/clip.avi", image, c.fit);
        CBackgroundDlg dialog(frame);
        Run(dialog, bg, [&](HWND dlg) {
            // Kind 0, 1 or 2 added to kColour gives the button that must be checked.
            EXPECT_EQ(::IsDlgButtonChecked(dlg, kColour + c.kind), BST_CHECKED);
            EXPECT_EQ(Text(dlg, kRed), "16");
            EXPECT_EQ(Text(dlg, kGreen), "32");
            EXPECT_EQ(Text(dlg, kBlue), "48");
            // Both paths are shown whatever the kind, though the buttons that choose them may be
            // greyed.
            EXPECT_EQ(Text(dlg, kVideoPath), "/nowhere/clip.avi");
            EXPECT_EQ(Text(dlg, kImagePath), image);
            // The braces turn the enum values into int, so that the list has a single element
            // type.
            for (int id : {int{kRed}, int{kGreen}, int{kBlue}, 1741, 1742, 1743})
                EXPECT_EQ(Enabled(dlg, id), c.colour) << id;
            EXPECT_EQ(::IsWindowEnabled(dialog.m_colourBox.m_hWnd) != FALSE, c.colour);
            EXPECT_EQ(Enabled(dlg, kFit), c.fitBox);
            EXPECT_EQ(Enabled(dlg, kCentre), c.centre);
            EXPECT_EQ(Enabled(dlg, kSelectVideo), c.selectVideo);
            EXPECT_EQ(Enabled(dlg, kSelectImage), c.selectImage);
            // Cancel closes the dialog without the checks that OK makes; the video path here names
            // no real file.
            driver.Click(::GetDlgItem(dlg, IDCANCEL));
        });
    }

    // Image, then colour, then image again: the path is kept; the fit box
    // greys the centre box and gives it back.
    CVxBackground bg;
    Make(bg, 2, 0, "", image);
    CBackgroundDlg dialog(frame);
    EXPECT_EQ(Run(dialog, bg,
                  [&](HWND dlg) {
                      driver.Click(::GetDlgItem(dlg, kColour));
                      EXPECT_TRUE(Enabled(dlg, kRed));
                      EXPECT_FALSE(Enabled(dlg, kSelectImage));
                      driver.Click(::GetDlgItem(dlg, kImage));
                      EXPECT_FALSE(Enabled(dlg, kRed));
                      EXPECT_TRUE(Enabled(dlg, kSelectImage));
                      driver.Click(::GetDlgItem(dlg, kFit));
                      EXPECT_FALSE(Enabled(dlg, kCentre));
                      driver.Click(::GetDlgItem(dlg, kFit));
                      EXPECT_TRUE(Enabled(dlg, kCentre));
                      // The third click on the fit box: on, off and on again, so m_bFit must be
                      // TRUE after OK.
                      driver.Click(::GetDlgItem(dlg, kFit));
                      driver.Click(::GetDlgItem(dlg, IDOK));
                  }),
              IDOK);
    EXPECT_EQ(dialog.m_bg.m_nKind, 2);
    EXPECT_EQ(std::string(dialog.m_bg.m_strImagePath), image);
    EXPECT_TRUE(dialog.m_bg.m_bFit);
}

// Each case presses OK twice: first with something unusable, which must show a message and leave
// the dialog open, then after a repair, which must close it.
TEST_F(BackgroundTest, OkKeepsTheDialogOpenUntilWhatItHoldsIsUsable) {
    struct Case {
        const char* name;
        int kind;
        std::string path;
        // A "?" stands for a message whose wording is not compared; that one was shown is still
        // checked.
        std::string box; // the message OK shows first
    };
    const Case cases[] = {
        {"red out of range", 0, "", "?"},
        {"no video chosen", 1, "", "No file is selected."},
        {"image missing", 2, folder + "/gone.bmp",
         "Cannot find the specified file [" + folder + "/gone.bmp] for the reference background."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVxBackground bg;
        Make(bg, c.kind, 0x000001, "", c.kind == 2 ? c.path : "");
        CBackgroundDlg dialog(frame);
        Boxes();
        // The driver's list keeps earlier messages, so this count is the index of the first one
        // the case brings up.
        const size_t shown = driver.MessageBoxes().size();
        bool stayed = false;
        const INT_PTR result = Run(dialog, bg, [&](HWND dlg) {
            if (c.kind == 0)
                SetEdit(dlg, kRed, "300");
            driver.Click(::GetDlgItem(dlg, IDOK));
            // Noted now, while the dialog can still be asked, and checked after it has closed.
            stayed = ::IsWindowVisible(dlg) != FALSE;
            // Then made usable: OK closes.
            if (c.kind == 0)
                SetEdit(dlg, kRed, "10");
            else {
                // Both file cases are repaired by switching to an image that exists, so the
                // missing video no longer matters. The 1 tells the dialog that a file was chosen.
                CBackgroundDlg::ImageChooser() = [&](HWND, CString& p) {
                    p = image.c_str();
                    return 1;
                };
                driver.Click(::GetDlgItem(dlg, kImage));
                driver.Click(::GetDlgItem(dlg, kSelectImage));
            }
            driver.Click(::GetDlgItem(dlg, kFit));
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
        EXPECT_TRUE(stayed);
        // An ASSERT, because the next check reads the list at this index.
        ASSERT_GT(driver.MessageBoxes().size(), shown);
        if (c.box != "?") {
            EXPECT_EQ(driver.MessageBoxes()[shown].text, c.box);
        }
        if (c.kind == 0) {
            EXPECT_EQ(result, IDOK);
            // Red was 1 and became 10, with green and blue still 0; the refused 300 left nothing
            // behind.
            EXPECT_EQ(dialog.m_bg.m_crColor, 0x00000Au);
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(std::string(dialog.m_bg.m_strImagePath), image);
        }
    }
}

TEST_F(BackgroundTest, ChoosingFilesAndColours) {
    CVxBackground bg;
    Make(bg, 1, 0x000000, "", "");
    int videoAsked = 0;
    // The path and the start frame both come back through the references. The text file is
    // accepted here as a video path, unlike the same file offered as a picture.
    CBackgroundDlg::VideoChooser() = [&](HWND, CString& path, int& start) {
        ++videoAsked;
        path = junk.c_str();
        start = 7;
        return 1;
    };
    // Captured by reference, so one chooser can hand out the good picture first and the junk
    // later.
    std::string offered;
    CBackgroundDlg::ImageChooser() = [&](HWND, CString& path) {
        path = offered.c_str();
        return 1;
    };
    CBackgroundDlg dialog(frame);
    Boxes();
    std::vector<kn::HelpRequest> help;
    Run(dialog, bg, [&](HWND dlg) {
        driver.Click(::GetDlgItem(dlg, kSelectVideo));
        EXPECT_EQ(Text(dlg, kVideoPath), junk);

        // An unreadable picture: 4005, the path emptied; a readable one is
        // taken.
        driver.Click(::GetDlgItem(dlg, kImage));
        offered = image;
        driver.Click(::GetDlgItem(dlg, kSelectImage));
        EXPECT_EQ(Text(dlg, kImagePath), image);
        offered = junk;
        driver.Click(::GetDlgItem(dlg, kSelectImage));
        EXPECT_NE(Boxes(), "");
        EXPECT_EQ(Text(dlg, kImagePath), "");

        // A colour picked in the box reaches the three edits.
        driver.Click(::GetDlgItem(dlg, kColour));
        ::SendMessage(dlg, ZFC_COMMNOTIFY, MAKEWPARAM(1621, ZFC_BOX_CHANGED), 0x0A0B0C);
        // 0x0A0B0C has red in the low byte: 0x0C is 12, 0x0B is 11 and 0x0A is 10.
        EXPECT_EQ(Text(dlg, kRed), "12");
        EXPECT_EQ(Text(dlg, kGreen), "11");
        EXPECT_EQ(Text(dlg, kBlue), "10");

        // Marks where this test's help requests begin in the driver's list.
        const size_t before = driver.HelpRequests().size();
        // Code 7 must ask for no help: of the three calls only 51 and 54 leave a request, which is
        // why two are expected below.
        EXPECT_EQ(CBackgroundDlg::HelpProc(dlg, 7), 0);
        CBackgroundDlg::HelpProc(dlg, 51);
        CBackgroundDlg::HelpProc(dlg, 54);
        help.assign(driver.HelpRequests().begin() + static_cast<std::ptrdiff_t>(before),
                    driver.HelpRequests().end());
        // The kind is colour again by now, so the emptied image path does not stop OK.
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(videoAsked, 1);
    // The video path and its start frame are kept although the background ends up as a colour.
    EXPECT_EQ(std::string(dialog.m_bg.m_strVideoPath), junk);
    EXPECT_EQ(dialog.m_bg.m_nStartFrame, 7);
    EXPECT_EQ(dialog.m_bg.m_strImagePath, "");
    EXPECT_EQ(dialog.m_bg.m_nKind, 0);
    EXPECT_EQ(dialog.m_bg.m_crColor, 0x0A0B0Cu);
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].command, 1u);
    EXPECT_EQ(help[0].data, 352u);
    EXPECT_EQ(help[1].command, 2u);
    EXPECT_EQ(help[1].data, 0u);
}

// Runs the command from dialog to document, then undoes and redoes it. The second part checks the
// ways in which it must leave the document untouched.
TEST_F(BackgroundTest, TheCommandAppliesTheDialogsBackgroundAsOneStep) {
    struct Case {
        const char* name;
        int kind;
        std::string path;
        // The unreadable picture ends as kind 0 with a message, yet it still counts as an applied
        // change with its own undo step.
        int wantKind;
        bool box;
        bool image;
    };
    const Case cases[] = {
        {"a colour", 0, "", 0, false, false},
        {"a picture", 2, "", 2, false, true},
        {"a picture that cannot be read", 2, "junk", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        Boxes();
        const std::string path = c.path == "junk" ? junk : image;
        // Starting in wireframe makes the command's switch to preview visible to the check below.
        view->m_nDisplayMode = VXMODE_WIREFRAME;
        const Bytes s0 = S();
        // Set up before Command, which runs the dialog and returns after it has closed.
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            if (c.kind == 0) {
                SetEdit(dlg, kRed, "200");
            } else {
                CBackgroundDlg::ImageChooser() = [&](HWND, CString& p) {
                    p = path.c_str();
                    return 1;
                };
                driver.Click(::GetDlgItem(dlg, kImage));
                driver.Click(::GetDlgItem(dlg, kSelectImage));
                if (c.path == "junk") {
                    // The dialog refuses it on choosing; it reaches the
                    // command only as a path it already held.
                    ::SetDlgItemTextA(dlg, kImagePath, path.c_str());
                    // FromHandlePermanent finds the dialog object that already exists instead of
                    // making a temporary wrapper, so the cast reaches the real m_bg.
                    static_cast<CBackgroundDlg*>(CWnd::FromHandlePermanent(dlg))->m_bg.m_strImagePath =
                        path.c_str();
                }
            }
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
        Command(33212);
        EXPECT_EQ(doc->m_background.m_nKind, c.wantKind);
        const std::string boxes = Boxes();
        EXPECT_EQ(boxes != "", c.box) << boxes;
        if (c.kind == 0) {
            // Only red was typed, so the low byte alone is compared.
            EXPECT_EQ(doc->m_background.m_crColor & 0xFF, 200u);
        }
        if (c.image) {
            EXPECT_NE(static_cast<HBUF32>(doc->m_background.m_image), nullptr);
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(view->m_nDisplayMode, VXMODE_PREVIEW);
        const Bytes s1 = S();
        // Without this the undo and redo checks could pass on a command that did nothing.
        ASSERT_TRUE(s1 != s0);
        EXPECT_EQ(MenuText(33101), "&Undo Set Background\tCtrl+Z");
        // A single undo must give back the exact earlier state, and a single redo the later one; a
        // command that recorded two steps would fail here.
        Command(33101);
        EXPECT_TRUE(S() == s0);
        Command(33102);
        EXPECT_TRUE(S() == s1);
    }

    // Cancel, no memory for the record, the record refused: nothing
    // applied.
    struct Stop {
        const char* name;
        bool cancel;
        // The undo switch that makes the record fail, or null when the user cancels and no failure
        // is needed.
        int* injected;
        std::string box;
    };
    const Stop stops[] = {
        {"cancelled", true, nullptr, ""},
        {"no memory", false, &CVxUndo::s_nFailNewNext, "Not enough memory."},
        {"refused", false, &CVxUndo::s_nRefuseNext, "Invalid argument or state."},
    };
    for (const Stop& c : stops) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        Boxes();
        const Bytes s0 = S();
        driver.OnModal([&](kn::ModalLoop& loop) {
            SetEdit(loop.window, kRed, "99");
            driver.Click(::GetDlgItem(loop.window, c.cancel ? IDCANCEL : IDOK));
        });
        // Set after ResetDocument and just before the command, so that the preparation cannot use
        // it up.
        if (c.injected)
            *c.injected = 1;
        Command(33212);
        // Cleared even if the command did not use it, or the next case would start with a failure
        // waiting.
        CVxUndo::s_nFailNewNext = CVxUndo::s_nRefuseNext = 0;
        EXPECT_TRUE(S() == s0);
        // A refused record must not mark the document as changed either, even though the user
        // pressed OK.
        EXPECT_FALSE(doc->IsModified());
        const std::string boxes = Boxes();
        if (c.box.empty()) {
            EXPECT_EQ(boxes, "");
        } else {
            EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
        }
    }
}

} // namespace

// The AVI video format dialog over the real compressor catalogue, opened
// as the engine opens it (AviSelectVC).

#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "converter/engine/ui/wDlgAVI.h"
#include "platform/mm/Icm.h"
#include "platform/user/Dialogs.h"

using namespace framemill;

namespace {

// The handler code under which the test driver is installed, looked up in the list and removed
// again.
const DWORD kTestCode = MakeFourCC('a', 'b', 'o', 'u');

// A compressor that encodes nothing but has an About and a Configure box.
LRESULT CALLBACK BoxDriver(DWORD_PTR, HDRVR, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    switch (msg) {
    case DRV_OPEN:
        return 1;
    case DRV_CLOSE:
        return 1;
    case ICM_GETINFO: {
        auto* info = reinterpret_cast<ICINFO*>(lParam1);
        std::memset(info, 0, sizeof(ICINFO));
        info->dwSize = sizeof(ICINFO);
        info->fccType = ICTYPE_VIDEO;
        info->fccHandler = kTestCode;
        info->dwFlags = VIDCF_QUALITY;
        const char* name = "Boxes Test Codec";
        for (size_t i = 0; name[i]; ++i)
            info->szName[i] = info->szDescription[i] = static_cast<WCHAR>(name[i]);
        // The answer is the number of bytes filled in, so it is capped by the buffer size the
        // caller passed in lParam2.
        return static_cast<LRESULT>(std::min<LPARAM>(lParam2, sizeof(ICINFO)));
    }
    case ICM_ABOUT:
    case ICM_CONFIGURE:
        // With -1 in place of a window the caller only asks whether the box exists; the answer is
        // yes and no box may open. This is what lets the dialog enable its two buttons.
        if (lParam1 == -1)
            return ICERR_OK;
        MessageBoxA(reinterpret_cast<HWND>(lParam1),
                    msg == ICM_ABOUT ? "About the test codec" : "Its settings", "Boxes Test Codec", MB_OK);
        return ICERR_OK;
    case ICM_GETDEFAULTQUALITY:
        *reinterpret_cast<DWORD*>(lParam1) = 6000;
        // Video for Windows counts quality up to 10000, so 6000 means 60%. The test drags the bar
        // to 40, a value that cannot come from this default.
        return ICERR_OK;
    // Everything else is refused, the compression messages included, which is why the test expects
    // "No" as the answer to whether this codec encodes.
    default:
        return ICERR_UNSUPPORTED;
    }
}

// Fixture that keeps the codec catalogue started during each test and drives the dialog with keys
// and clicks. Its helpers use fatal assertions, which leave only the helper: the test body goes on
// after a failed one.
class AviDialogTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AviCodecsStartup();
    }
    void TearDown() override {
        // Runs after every test, also when the driver was not installed or the test stopped early,
        // so the driver does not stay registered for the next test. The result is ignored for that
        // reason.
        ICRemove(ICTYPE_VIDEO, kTestCode, 0);
        AviCodecsFinalize();
        UiTest::TearDown();
    }
    // A list row is not an index into the catalogue: RowMap translates it under the current
    // filter. The row is not checked, and the reference is into the form's data, so use it only
    // while the dialog is open.
    static const QAviCodecRec& EntryOf(TfrmDlgAVI* form, int row) {
        return *form->Data->List[form->Data->RowMap[row]];
    }
    // Searches only the rows the current filter shows. A codec that is filtered out gives -1,
    // which SelectRow turns into a test failure.
    static int RowOf(TfrmDlgAVI* form, DWORD code) {
        for (int row = 0; row < form->lstCodecs->Items()->Count(); ++row)
            if (EntryOf(form, row).Handler == code)
                return row;
        return -1;
    }
    // The row chosen with the keyboard, as a user would.
    void SelectRow(TfrmDlgAVI* form, int row) {
        ASSERT_GE(row, 0);
        form->lstCodecs->SetFocus();
        // Home first, so that only Down is needed wherever the selection was.
        driver.PressKey(VK_HOME);
        // The limit ends the loop when the selection stops moving; the assertion below then
        // reports it. Rows up to 300 can be reached.
        for (int i = 0; i < 300 && form->lstCodecs->ItemIndex() < row; ++i)
            driver.PressKey(VK_DOWN);
        ASSERT_EQ(form->lstCodecs->ItemIndex(), row);
    }
    void SelectCode(TfrmDlgAVI* form, DWORD code) { SelectRow(form, RowOf(form, code)); }
    void ChooseFilter(TfrmDlgAVI* form, int index) {
        // Each change puts the focus on the codec list.
        for (int i = 0; i < 5 && form->lstWhat->ItemIndex() != index; ++i) {
            form->lstWhat->SetFocus();
            // One step towards the wanted filter in each pass: from 0 to 2 takes two passes, well
            // inside the limit of five.
            driver.PressKey(form->lstWhat->ItemIndex() < index ? VK_DOWN : VK_UP);
        }
        ASSERT_EQ(form->lstWhat->ItemIndex(), index);
    }
    // Makes a codec the current options before the dialog opens. The codec's defaults fill the
    // record first and the three given values then replace theirs; the other order would lose
    // them. The code must have at least four characters.
    static void SetCurrent(const char* code, LONG quality, LONG keyFrames, LONG dataRate) {
        QAviCodecRec r;
        AviCodecDefaults(r, MakeFourCC(code[0], code[1], code[2], code[3]));
        r.Quality = quality;
        r.KeyFrames = keyFrames;
        r.DataRate = dataRate;
        AviSetOptions(r);
    }
    void Ok(TCustomForm* form) { vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK")); }
};

const DWORD kCvid = MakeFourCC('c', 'v', 'i', 'd');
const DWORD kMp42 = MakeFourCC('m', 'p', '4', '2');
const DWORD kMjpg = MakeFourCC('M', 'J', 'P', 'G');
// The trailing space is part of the code, which has four characters.
const DWORD kDib = MakeFourCC('D', 'I', 'B', ' ');

TEST_F(AviDialogTest, ListsFiltersAndEachCodecsFacts) {
    // None of 33, 7 and 99 is a default of mp42 (75, 250 and no data rate, as seen further down),
    // so finding them in the dialog proves that they came from the current options.
    SetCurrent("mp42", 33, 7, 99);
    std::vector<std::string> what;
    // The handler is queued before AviSelectVC, which does not return while the dialog is open. It
    // runs inside that call and closes the dialog with Escape at its end.
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgAVI>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Caption(), "Select AVI Video Format");
        EXPECT_EQ(form->ClientWidth(), 443);
        EXPECT_EQ(form->ClientHeight(), 384);
        for (int i = 0; i < form->lstWhat->Items()->Count(); ++i)
            what.push_back(form->lstWhat->Items()->Get(i));
        EXPECT_EQ(form->lstWhat->ItemIndex(), 0);

        // The compatible codecs, "Uncompressed" among them; the current
        // options' codec selected with their values.
        const int compatible = form->lstCodecs->Items()->Count();
        EXPECT_GE(form->lstCodecs->Items()->IndexOf("Full Frames, Uncompressed"), 0);
        for (int row = 0; row < compatible; ++row)
            EXPECT_TRUE(EntryOf(form, row).Compatible) << form->lstCodecs->Items()->Get(row);
        ASSERT_EQ(form->lstCodecs->ItemIndex(), RowOf(form, kMp42));
        EXPECT_EQ(form->barQuality->Position(), 33);
        EXPECT_EQ(form->labQuality->Caption(), "33%");
        EXPECT_TRUE(form->chkKFM->Checked());
        EXPECT_EQ(form->edKFM->Text(), "7");
        EXPECT_TRUE(form->chkDataRate->Checked());
        EXPECT_EQ(form->edDataRate->Text(), "99");
        // The number holds the first character in its lowest byte: m, p, 4, 2 are 6D, 70, 34, 32
        // in hexadecimal, read from the top as 3234706D.
        EXPECT_EQ(form->labFCC->Caption(), "mp42,  3234706Dh");

        // Another codec brings its own defaults.
        SelectCode(form, kCvid);
        EXPECT_EQ(form->labFCC->Caption(), "cvid,  64697663h");
        EXPECT_EQ(form->labEncode->Caption(), "Yes");
        EXPECT_EQ(form->labInRes->Caption(), "320x240, 24-bit");
        EXPECT_EQ(form->labOutRes->Caption(), "320x240, 24-bit");
        EXPECT_FALSE(form->labOutRes->Font()->Style().Contains(fsBold));
        EXPECT_FALSE(form->barQuality->Enabled()) << "cvid has no quality";
        EXPECT_EQ(form->barQuality->Position(), 0);
        EXPECT_FALSE(form->labQualityTitle->Enabled());
        EXPECT_TRUE(form->chkKFM->Enabled());
        EXPECT_EQ(form->edKFM->Text(), "15");
        EXPECT_FALSE(form->chkDataRate->Enabled());
        EXPECT_FALSE(form->edDataRate->Enabled());
        EXPECT_FALSE(form->labDataRate->Enabled());
        EXPECT_EQ(form->Data->Current->Handler, kCvid);

        // The current options' values were for mp42 only.
        SelectCode(form, kMp42);
        EXPECT_EQ(form->barQuality->Position(), 75);
        EXPECT_EQ(form->edKFM->Text(), "250");
        EXPECT_FALSE(form->chkDataRate->Checked()) << "no data rate by default";
        EXPECT_FALSE(form->edDataRate->Enabled());
        EXPECT_EQ(form->edDataRate->Color(), clBtnFace);

        // Every installed codec, also those that cannot encode.
        ChooseFilter(form, 2);
        const int all = form->lstCodecs->Items()->Count();
        // Strictly more, because the full list also holds codecs that the first filter leaves out.
        EXPECT_GT(all, compatible);
        int decoder = -1;
        // Stops at the first entry that cannot encode; decoder stays -1 when there is none.
        for (int row = 0; row < all && decoder < 0; ++row)
            if (!EntryOf(form, row).CanEncode)
                decoder = row;
        ASSERT_GE(decoder, 0) << "the catalogue has decode-only entries";
        SelectRow(form, decoder);
        EXPECT_EQ(form->labEncode->Caption(), "No");
        ChooseFilter(form, 1);
        for (int row = 0; row < form->lstCodecs->Items()->Count(); ++row)
            EXPECT_TRUE(EntryOf(form, row).CanEncode) << form->lstCodecs->Items()->Get(row);
        // The picture is taken with a known codec selected, not with the row the filter change
        // happened to leave.
        SelectCode(form, kMp42);
        Snapshot(form, "dlg-avi");
        driver.PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(AviSelectVC(320, 240, 24));
    // This order also fixes the indexes given to ChooseFilter: 0 compatible, 1 able to compress, 2
    // all installed.
    EXPECT_EQ(what, (std::vector<std::string>{"Codecs compatible with current settings",
                                              "All compression capable codecs", "All installed codecs"}));
    QAviCodecRec r;
    AviGetOptions(r);
    EXPECT_EQ(r.Handler, kMp42) << "Cancel keeps the current options";
    // The dialog last showed the defaults of mp42, so 33, 7 and 99 could not be here had Cancel
    // stored its fields.
    EXPECT_EQ(r.Quality, 33);
    EXPECT_EQ(r.KeyFrames, 7);
    EXPECT_EQ(r.DataRate, 99);
}

TEST_F(AviDialogTest, OkMakesTheChoiceTheCurrentOptions) {
    // Each act runs after the codec is selected and before OK; the three numbers are the options
    // expected afterwards. Fields that act does not touch are expected to keep the codec's
    // defaults.
    struct Case {
        const char* what;
        DWORD code;
        std::function<void(TfrmDlgAVI*)> act;
        LONG quality, keyFrames, dataRate;
    } cases[] = {
        {"quality, and a data rate that is not a number", kMjpg,
         [&](TfrmDlgAVI* f) {
             ASSERT_TRUE(DragThumbTo(f->barQuality, 60));
             EXPECT_EQ(f->labQuality->Caption(), "60%");
             vcl.Click(f->chkDataRate);
             EXPECT_TRUE(f->edDataRate->Enabled());
             // Text that is no number counts as 0 although the box is checked.
             TypeInto(f->edDataRate, "lots");
         },
         60, 0, 0},
        {"no quality: a disabled bar at 0", kDib,
         [](TfrmDlgAVI* f) { EXPECT_FALSE(f->barQuality->Enabled()); }, 0, 1, 0},
        {"the key-frame box unchecked", kMp42,
         [&](TfrmDlgAVI* f) {
             ASSERT_TRUE(f->chkKFM->Checked());
             // Unchecking stores 0 key frames, not the 250 that mp42 starts with; the quality
             // stays at its default of 75.
             vcl.Click(f->chkKFM);
             EXPECT_FALSE(f->edKFM->Enabled());
         },
         75, 0, 0},
        {"key frames and data rate typed", kMp42,
         [&](TfrmDlgAVI* f) {
             // The key-frame box of mp42 is already checked, so its field takes text at once. The
             // data rate starts switched off and needs its box clicked first.
             TypeInto(f->edKFM, "30");
             vcl.Click(f->chkDataRate);
             TypeInto(f->edDataRate, "500");
         },
         75, 30, 500},
    };
    for (const Case& c : cases) {
        // The previous case's OK changed the current options. Starting again from cvid, which no
        // case selects, makes the handler check below meaningful.
        SetCurrent("cvid", 0, 15, 0);
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgAVI>();
            ASSERT_NE(form, nullptr);
            SelectCode(form, c.code);
            c.act(form);
            Ok(form);
        });
        ASSERT_TRUE(AviSelectVC(320, 240, 24)) << c.what;
        QAviCodecRec r;
        AviGetOptions(r);
        EXPECT_EQ(r.Handler, c.code) << c.what;
        EXPECT_EQ(r.Quality, c.quality) << c.what;
        EXPECT_EQ(r.KeyFrames, c.keyFrames) << c.what;
        EXPECT_EQ(r.DataRate, c.dataRate) << c.what;
    }
    // Through the save options of an AVI output.
    QffSaveOpts o;
    FFSaveInit(o);
    // The type decides which dialog FFSaveDlg opens; here the choice ends up in the save options.
    FFSaveSetType(o, kFmtAVI);
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgAVI>();
        SelectCode(form, kMjpg);
        Ok(form);
    });
    ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24));
    EXPECT_EQ(o.AviCodec.Handler, kMjpg);
}

TEST_F(AviDialogTest, AnOutputUnlikeTheInputShowsAfterInBold) {
    // Bold marks an output format that differs from the input. The same MJPG codec is plain for
    // 24-bit input and bold for 16-bit input, so the mark depends on the pair and not on the
    // codec.
    struct Case {
        LONG bits;
        DWORD code;
        bool bold;
    } cases[] = {{32, kCvid, true}, {32, kDib, false}, {24, kMjpg, false}, {16, kMjpg, true}};
    for (const Case& c : cases) {
        SetCurrent("cvid", 0, 15, 0);
        // Copied out by the handler, since the form is only looked at while the dialog is open.
        std::string before, after;
        bool bold = false;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgAVI>();
            // All installed codecs, so that the wanted one is listed even if it does not fit the
            // bit depth of the case.
            ChooseFilter(form, 2);
            SelectCode(form, c.code);
            before = form->labInRes->Caption();
            after = form->labOutRes->Caption();
            bold = form->labOutRes->Font()->Style().Contains(fsBold);
            driver.PressKey(VK_ESCAPE);
        });
        EXPECT_FALSE(AviSelectVC(320, 240, c.bits));
        EXPECT_EQ(before, "320x240, " + std::to_string(c.bits) + "-bit");
        EXPECT_EQ(bold, c.bold) << before << " -> " << after;
    }
}

TEST_F(AviDialogTest, ACodecsOwnBoxKeepsTheChoice) {
    // Installed as a function in this program, with no driver file. It must be registered before
    // AviSelectVC opens the dialog that has to list it.
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, kTestCode, reinterpret_cast<LPARAM>(&BoxDriver), nullptr,
                          ICINSTALL_FUNCTION));
    SetCurrent("cvid", 0, 15, 0);
    LONG blocks = -1;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgAVI>();
        ASSERT_NE(form, nullptr);
        ChooseFilter(form, 2);
        SelectCode(form, kTestCode);
        EXPECT_EQ(form->labEncode->Caption(), "No");
        ASSERT_TRUE(form->btnAbout->Enabled());
        ASSERT_TRUE(form->btnConfig->Enabled());
        ASSERT_TRUE(DragThumbTo(form->barQuality, 40));
        // The count of memory blocks stands in for "nothing was rebuilt". It is taken after the
        // drag, so that only the two button clicks lie between the two readings.
        blocks = MemCount();
        vcl.Click(form->btnAbout); // the box is answered and closes
        vcl.Click(form->btnConfig);
        EXPECT_EQ(MemCount(), blocks) << "the list is not built again";
        EXPECT_EQ(form->lstWhat->ItemIndex(), 2);
        EXPECT_EQ(form->lstCodecs->ItemIndex(), RowOf(form, kTestCode));
        EXPECT_EQ(form->Data->Current->Handler, kTestCode);
        EXPECT_EQ(form->barQuality->Position(), 40);
        Ok(form);
    });
    ASSERT_TRUE(AviSelectVC(320, 240, 24));
    // The two newest records are read from the end: About was clicked first, so it is the last but
    // one.
    ASSERT_GE(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[driver.MessageBoxes().size() - 2].text, "About the test codec");
    EXPECT_EQ(driver.MessageBoxes().back().text, "Its settings");
    QAviCodecRec r;
    AviGetOptions(r);
    EXPECT_EQ(r.Handler, kTestCode);
    EXPECT_EQ(r.Quality, 40);
}

TEST_F(AviDialogTest, AFailureInsideIsNoChoice) {
    SetCurrent("cvid", 0, 15, 0);
    // The exception is raised while the dialog is open. AviSelectVC must turn it into a plain
    // false and leave cvid as the current codec.
    driver.OnModal([&](kn::ModalLoop&) { throw Exception("Broken inside"); });
    EXPECT_FALSE(AviSelectVC(320, 240, 24));
    QAviCodecRec r;
    AviGetOptions(r);
    EXPECT_EQ(r.Handler, kCvid);
    ErrClear();
    // Nothing installed: no dialog, no choice.
    AviSetSelectDialog(nullptr);
    EXPECT_FALSE(AviSelectVC(320, 240, 24));
    // Zero shows that the throwing handler was used up by the first call.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}

} // namespace

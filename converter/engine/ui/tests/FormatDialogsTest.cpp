// The save-option dialogs of the formats, opened as the engine opens them
// (FFSaveDlg) with the option fields of a save-options record.

#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "converter/engine/ui/wDlgChoose.h"
#include "converter/engine/ui/wDlgHAV.h"
#include "converter/engine/ui/wDlgMPG.h"
#include "converter/engine/ui/wDlgOne.h"

using namespace framemill;

namespace {

// Fixture for the save-option dialogs. A test builds a record with Options, sets the field of
// interest, queues a handler and calls FFSaveDlg, which picks the dialog by the record's format.
// The handler reads and changes the controls; afterwards the test compares the record's fields,
// which may change only when the dialog was accepted.
class FormatDialogsTest : public uitest::UiTest {
protected:
    // The codecs start after the base set-up, and TearDown finishes them before the base
    // tear-down, so they live wholly inside the environment the base class provides.
    void SetUp() override {
        UiTest::SetUp();
        AviCodecsStartup();
    }
    void TearDown() override {
        AviCodecsFinalize();
        UiTest::TearDown();
    }
    // The type is set after the initialisation, so that filling in the initial values can't undo
    // it.
    static QffSaveOpts Options(LONG format) {
        QffSaveOpts o;
        FFSaveInit(o);
        FFSaveSetType(o, format);
        return o;
    }
    // Flattens the record, so that one comparison covers every field that goes into the bytes. The
    // buffer must hold kQffSaveOptsBytes.
    static std::vector<BYTE> Bytes(const QffSaveOpts& o) {
        std::vector<BYTE> b(kQffSaveOptsBytes);
        FFSaveOptsToBytes(o, b.data());
        return b;
    }
    // Types into an edit, then leaves the field.
    void TypeAndLeave(TEdit* edit, const std::string& text) {
        TypeInto(edit, text);
        // Tab moves the focus on, which gives the dialog its chance to check and correct the typed
        // text.
        driver.PressKey(VK_TAB);
    }
    // Moves a drop-down list to the item with the keyboard.
    void ChooseItem(TComboBox* combo, int index) {
        // Each key selects a neighbour, so the items in between are selected on the way; from -1
        // to item 3 takes four presses. The limit of ten lets a list that doesn't react end in the
        // assertion, not in an endless loop.
        combo->SetFocus();
        for (int i = 0; i < 10 && combo->ItemIndex() != index; ++i)
            driver.PressKey(combo->ItemIndex() < index ? VK_DOWN : VK_UP);
        ASSERT_EQ(combo->ItemIndex(), index);
    }
};

// One radio-group dialog serves five formats, so a pointer to member names the field each row is
// about.
TEST_F(FormatDialogsTest, ChoicesInARadioGroupThatGrowsWithThem) {
    // The fields hold codes, not item indexes. For TIFF 32946 is item 2, 5 is item 3 and 1 is item
    // 4; for TGA 1 is item 0 and 0 is item 1. The shown and choose columns are indexes, stored and
    // result are codes.
    struct Case {
        const char* what;
        LONG format;
        LONG QffSaveOpts::*field;
        LONG stored;
        const char* caption;
        std::vector<std::string> items;
        int shown; // the item selected on opening
        int choose;
        LONG result;
    } cases[] = {
        {"TGA",
         kFmtTGA,
         &QffSaveOpts::TgaRle,
         1,
         "TGA Compression",
         {"RLE Compressed", "Uncompressed"},
         0,
         1,
         0},
        {"SGI",
         kFmtSGI,
         &QffSaveOpts::SgiRle,
         0,
         "SGI Compression",
         {"RLE Compressed", "Uncompressed"},
         1,
         0,
         1},
        {"RAS",
         kFmtRAS,
         &QffSaveOpts::RasRle,
         0,
         "RAS Compression",
         {"RLE Compressed", "Uncompressed"},
         1,
         0,
         1},
        {"PNM",
         kFmtPNM,
         &QffSaveOpts::PnmAscii,
         0,
         "PNM Format",
         {"Binary Encoded", "ASCII Encoded"},
         0,
         1,
         1},
        {"TIFF, a code of no item",
         kFmtTIFF,
         &QffSaveOpts::TiffCompression,
         3,
         "TIFF Compression",
         {"PackBits (Macintosh RLE)", "JPEG DCT", "Deflate (ZIP)", "LZW Compressed", "Uncompressed"},
         0,
         3,
         5},
        {"TIFF",
         kFmtTIFF,
         &QffSaveOpts::TiffCompression,
         32946,
         "TIFF Compression",
         {"PackBits (Macintosh RLE)", "JPEG DCT", "Deflate (ZIP)", "LZW Compressed", "Uncompressed"},
         2,
         4,
         1},
    };
    for (const Case& c : cases) {
        QffSaveOpts o = Options(c.format);
        o.*c.field = c.stored;
        std::string caption;
        std::vector<std::string> items;
        // Starts with values no opened dialog would give, so a handler that never ran can't pass
        // the checks below.
        int shown = -1, groupHeight = 0, clientHeight = 0;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgSelect>();
            ASSERT_NE(form, nullptr);
            caption = form->Caption();
            for (int i = 0; i < form->radOpt->Items()->Count(); ++i)
                items.push_back(form->radOpt->Items()->Get(i));
            // The first TIFF row stores 3, which belongs to no item, and the dialog is expected to
            // fall back to the first one.
            shown = form->radOpt->ItemIndex();
            groupHeight = form->radOpt->Height();
            clientHeight = form->ClientHeight();
            if (c.items.size() == 5)
                Snapshot(form, "dlg-choose-5");
            else if (c.format == kFmtTGA)
                Snapshot(form, "dlg-choose-2");
            vcl.Click(form->radOpt->Buttons(c.choose));
            vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK"));
        });
        ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24)) << c.what;
        EXPECT_EQ(caption, c.caption) << c.what;
        EXPECT_EQ(items, c.items) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        // Two items fit the designed height of 66. Each further one adds 20, so five give 66 + 3 *
        // 20 = 126, and the form grows by the same 60.
        EXPECT_EQ(groupHeight, c.items.size() == 5 ? 126 : 66) << c.what;
        EXPECT_EQ(clientHeight, c.items.size() == 5 ? 91 + 60 : 91) << c.what;
        EXPECT_EQ(o.*c.field, c.result) << c.what;
    }
}

// Calls DlgChoose directly to reach counts the formats don't use. The count is held to 1..5: 9
// becomes 5 and -4 becomes 1. One item keeps the height of two, and three add 20 to group and
// form.
TEST_F(FormatDialogsTest, ThreeOrMoreChoicesGrowTheForm) {
    struct Case {
        LONG count, used;
        int groupHeight, clientHeight;
    } cases[] = {{9, 5, 126, 151}, {3, 3, 86, 111}, {1, 1, 66, 91}, {-4, 1, 66, 91}};
    for (const Case& c : cases) {
        QDlgChooseData data;
        data.Caption = "Choices";
        data.Count = c.count;
        for (int i = 0; i < 6; ++i) {
            data.ItemTexts[i] = "Item " + std::to_string(i);
            // The values start at 10 so that an item's value can't be mistaken for its index.
            data.ItemValues[i] = 10 + i;
        }
        data.Value = 99; // no item's: the first is selected
        int heights[2] = {}, items = 0;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgSelect>();
            heights[0] = form->radOpt->Height();
            heights[1] = form->ClientHeight();
            items = form->radOpt->Items()->Count();
            driver.PressKey(VK_RETURN);
        });
        ASSERT_TRUE(DlgChoose(data)) << c.count;
        EXPECT_EQ(data.Count, c.used) << "clamped and stored back";
        EXPECT_EQ(items, c.used);
        // Return accepts the first item, which was selected in place of the unknown 99, so its
        // value 10 is stored.
        EXPECT_EQ(data.Value, 10) << c.count;
        EXPECT_EQ(heights[0], c.groupHeight) << c.count;
        EXPECT_EQ(heights[1], c.clientHeight) << c.count;
    }
}

// The codes run against the item order: codec 1 is the first item, FAST, and codec 0 the second,
// BEST. For the interval, a negative number becomes 0, while a word or a number too large for a
// LONG gives back the record's 12.
TEST_F(FormatDialogsTest, HavCodecAndKeyFrameInterval) {
    struct Case {
        const char* typed;
        int choose;
        LONG codec;
        LONG keyFrames;
    } cases[] = {{"25", 1, 0, 25}, {"abc", 0, 1, 12}, {"-5", 1, 0, 0}, {"99999999999", 0, 1, 12}};
    for (const Case& c : cases) {
        QffSaveOpts o = Options(kFmtHAV);
        o.HavCodec = 1;
        o.HavKeyFrames = 12;
        std::vector<std::string> items;
        std::string shownInterval;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgHAV>();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Caption(), "HAV Settings");
            EXPECT_EQ(form->ClientWidth(), 333);
            EXPECT_EQ(form->ClientHeight(), 159);
            EXPECT_EQ(form->radCompr->ItemIndex(), 0) << "FAST is 1";
            for (int i = 0; i < form->radCompr->Items()->Count(); ++i)
                items.push_back(form->radCompr->Items()->Get(i));
            shownInterval = form->edKFM->Text();
            // The interval is typed and left before the codec is clicked, so the corrected text is
            // in the field when OK reads it.
            TypeAndLeave(form->edKFM, c.typed);
            vcl.Click(form->radCompr->Buttons(c.choose));
            if (c.codec == 0 && c.keyFrames == 25)
                Snapshot(form, "dlg-hav");
            vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK"));
        });
        ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24)) << c.typed;
        EXPECT_EQ(items, (std::vector<std::string>{"FAST Codec", "BEST Codec"}));
        EXPECT_EQ(shownInterval, "12");
        EXPECT_EQ(o.HavCodec, c.codec) << c.typed;
        EXPECT_EQ(o.HavKeyFrames, c.keyFrames) << c.typed;
    }
}

// The two edits show one rate in two units, kilobits and kilobytes, and changing either rewrites
// the other. The record holds kilobits.
TEST_F(FormatDialogsTest, MpegRatesAsBitsBytesAndPresets) {
    QffSaveOpts o = Options(kFmtMPEG);
    o.MpegFormat = 1;
    o.MpegBitRate = 1125;
    std::vector<std::string> seen;
    std::vector<std::string> presets;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* form = Active<TfrmDlgMPG>();
        ASSERT_NE(form, nullptr);
        // Sums up both edits in one string. It takes the enabled state from the bits edit and the
        // colour from the bytes edit, so a preset is expected to show both " grey" and " face".
        auto state = [&] {
            return form->edBits->Text() + "/" + form->edBytes->Text() +
                   (form->edBits->Enabled() ? "" : " grey") +
                   (form->edBytes->Color() == clBtnFace ? " face" : "");
        };
        EXPECT_EQ(form->Caption(), "MPEG Compression");
        EXPECT_TRUE(form->radMpeg1->Checked());
        EXPECT_EQ(form->lstPresets->ItemIndex(), -1);
        for (int i = 0; i < form->lstPresets->Items()->Count(); ++i)
            presets.push_back(form->lstPresets->Items()->Get(i));
        seen.push_back(state());
        // Above the upper limit: the rate is cut to 102400, and the bytes follow as 102400 / 8 =
        // 12800.
        TypeAndLeave(form->edBits, "200000");
        seen.push_back(state());
        TypeAndLeave(form->edBytes, "10");
        seen.push_back(state());
        // The text falls back to 1125 and not to the 80 set just before, as the record itself
        // isn't touched until OK.
        TypeAndLeave(form->edBits, "fast");
        seen.push_back(state());
        ChooseItem(form->lstPresets, 3);
        seen.push_back(state());
        // The list still has the focus from ChooseItem, so the key reaches it and jumps to the
        // last item without selecting those between. "Custom" keeps the preset's rate and opens
        // the edits again.
        driver.PressKey(VK_END); // straight to "Custom"
        EXPECT_EQ(form->lstPresets->ItemIndex(), 6);
        seen.push_back(state());
        // The rate can't fall below 1 kilobit, so 0 bytes gives 1 in the bits edit, and 1 / 8 is
        // cut to 0 in the bytes edit.
        TypeAndLeave(form->edBytes, "0");
        seen.push_back(state());
        vcl.Click(form->radMpeg2);
        Snapshot(form, "dlg-mpg");
        vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK"));
    });
    ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24));
    EXPECT_EQ(presets,
              (std::vector<std::string>{"MPEG-1 Standard", "MPEG-2 Standard", "28 kilobits/sec (modem)",
                                        "300 kilobytes/sec (CDROM x 2)", "600 kilobytes/sec (CDROM x 4)",
                                        "1200 kilobytes/sec (CDROM x 8)", "Custom"}));
    // The first entry is 1125 / 8 = 140.6, cut to 140. Going the other way, 10 kilobytes give 80
    // kilobits, and the preset of 300 gives 2400.
    EXPECT_EQ(seen, (std::vector<std::string>{"1125/140", "102400/12800", "80/10", "1125/140",
                                              "2400/300 grey face", "2400/300", "1/0"}))
        << "a word in the field gives back the record's rate; a preset sets its rate and greys the edits";
    EXPECT_EQ(o.MpegFormat, 2);
    EXPECT_EQ(o.MpegBitRate, 1);

    // A stored rate out of range is shown clamped.
    o.MpegBitRate = 500000;
    std::string shown;
    driver.OnModal([&](kn::ModalLoop&) {
        shown = Active<TfrmDlgMPG>()->edBits->Text();
        // Accepting without an edit is enough to store the clamped rate in place of 500000.
        driver.PressKey(VK_RETURN);
    });
    ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24));
    EXPECT_EQ(shown, "102400");
    EXPECT_EQ(o.MpegBitRate, 102400);
    EXPECT_EQ(o.MpegFormat, 2);
}

// Both formats use the dialog that the hue effect uses too. Their ranges start at 0 and go in
// steps of 1, so a thumb position is also the value: dragging to 85 stores quality 85, dragging to
// 2 stores level 2.
TEST_F(FormatDialogsTest, JpegAndPngOnTheOneSliderDialog) {
    struct Case {
        LONG format;
        LONG QffSaveOpts::*field;
        const char* caption;
        LONG positions;
        int largeChange;
        LONG stored;
        int drag;
    } cases[] = {
        {kFmtJPEG, &QffSaveOpts::JpegQuality, "JPEG Quality", 100, 10, 75, 85},
        {kFmtPNG, &QffSaveOpts::PngLevel, "PNG Compression Level", 9, 1, 6, 2},
    };
    for (const Case& c : cases) {
        QffSaveOpts o = Options(c.format);
        o.*c.field = c.stored;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* form = Active<TfrmDlgOne>();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Caption(), c.caption);
            EXPECT_EQ(form->GroupBox1->Caption(), "");
            EXPECT_EQ(form->Slider.Positions, c.positions);
            EXPECT_EQ(form->ScrollBar1->LargeChange(), c.largeChange);
            EXPECT_EQ(form->edValue->Text(), std::to_string(c.stored));
            ASSERT_TRUE(DragThumbTo(form->ScrollBar1, c.drag));
            if (c.format == kFmtJPEG)
                Snapshot(form, "dlg-one-jpeg");
            vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnOK"));
        });
        ASSERT_TRUE(FFSaveDlg(o, 320, 240, 24)) << c.caption;
        EXPECT_EQ(o.*c.field, c.drag) << c.caption;
    }
}

// Goes through each format twice, once cancelled and once broken by an exception, and compares the
// whole record, so a change to a field of another format would show as well.
TEST_F(FormatDialogsTest, CancelAndFailuresChangeNoField) {
    for (LONG format : {kFmtTGA, kFmtTIFF, kFmtSGI, kFmtRAS, kFmtPNM, kFmtJPEG, kFmtPNG, kFmtHAV, kFmtMPEG}) {
        QffSaveOpts o = Options(format);
        // Both differ from what the handler enters: 5 is not the last TIFF item, and 3 is not the
        // 7 typed into the edits.
        o.TiffCompression = 5;
        o.HavKeyFrames = 3;
        const std::vector<BYTE> before = Bytes(o);
        // Cancel after changing everything the dialog shows.
        driver.OnModal([&](kn::ModalLoop& loop) {
            // The formats open different form classes, so the form is found from the window of the
            // modal loop and its components are picked by type. As gives null for a component of
            // another type, which is then passed over, and a slider's read-only edit is skipped.
            TCustomForm* form = As<TCustomForm>(FindControl(loop.window));
            ASSERT_NE(form, nullptr);
            for (int i = 0; i < form->ComponentCount(); ++i) {
                if (auto* group = As<TRadioGroup>(form->Components(i)))
                    vcl.Click(group->Buttons(group->Items()->Count() - 1));
                if (auto* edit = As<TEdit>(form->Components(i)); edit && !edit->ReadOnly())
                    TypeAndLeave(edit, "7");
            }
            vcl.Click(kn::vcltest::FindAs<TButton>(form, "btnCancel"));
        });
        EXPECT_FALSE(FFSaveDlg(o, 320, 240, 24)) << format;
        EXPECT_EQ(Bytes(o), before) << "Cancel, format " << format;

        // An error inside: its box, and the dialog counts as cancelled.
        const size_t boxes = driver.MessageBoxes().size();
        driver.OnModal([&](kn::ModalLoop&) { throw Exception("The dialog broke"); });
        EXPECT_FALSE(FFSaveDlg(o, 320, 240, 24)) << format;
        EXPECT_EQ(Bytes(o), before) << "an error, format " << format;
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1) << format;
        // Searches within the text, since the box may put words of its own around the message.
        EXPECT_NE(driver.MessageBoxes().back().text.find("The dialog broke"), std::string::npos)
            << driver.MessageBoxes().back().text;
        EXPECT_EQ(driver.MessageBoxes().back().style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(ErrNone()) << "shown once, then cleared";
    }
    // Nothing installed: cancelled, nothing shown.
    FFSetSaveDialogs(QffSaveDialogs{});
    QffSaveOpts o = Options(kFmtTGA);
    EXPECT_FALSE(FFSaveDlg(o, 320, 240, 24));
    // No handler was queued for this last call, so the count also shows that each earlier one
    // found its dialog.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
}

} // namespace

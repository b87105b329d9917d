// File lists and the older program's scripts.

#include <cstring>

#include "converter/app/files/FileLists.h"
#include "converter/app/files/RWKImport.h"
#include "converter/app/files/vflformat.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// Gathers a copy of each row VFLImport hands to its callback. The folder is what names without a
// path are completed with.
std::vector<QVFLRec> Import(const std::string& text, const std::string& folder) {
    std::vector<QVFLRec> rows;
    VFLImport(
        text, folder,
        [&](QVFLRec& row) {
            rows.push_back(row);
            return true;
        },
        nullptr);
    return rows;
}

using ListsTest = AppTest;

TEST_F(ListsTest, AVersatileLineAndItsImport) {
    std::string text;
    bool given = false;
    VFLExport(
        true,
        [&](QVFLRec& row) {
            // The exporter keeps asking for rows until the callback returns false, so this flag
            // makes the list one row long.
            if (given)
                return false;
            given = true;
            row.name = "/media/clip.avi";
            row.videoIn = 10;
            row.videoLength = 50;
            row.frameRate = 25;
            row.audioIn = 0;
            row.audioLength = 0;
            return true;
        },
        text);
    // Start positions are counted from 1 in the text and from 0 in the record, so 10 is written as
    // 11 and 0 as 1. Lengths are written as they are, zero included.
    EXPECT_EQ(text, "/media/clip.avi|vIn=11|vLen=50|vFPS=25|aIn=1|aLen=0\r\n");
    // The name already has its full path, so the folder given here must not appear in the result.
    const std::vector<QVFLRec> rows = Import(text, "/elsewhere/");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "/media/clip.avi");
    EXPECT_EQ(rows[0].videoIn, 10);
    EXPECT_EQ(rows[0].videoLength, 50);
    EXPECT_DOUBLE_EQ(rows[0].frameRate, 25);
    EXPECT_EQ(rows[0].audioIn, 0);
    EXPECT_EQ(rows[0].audioLength, 0);
    // A row with fields is marked -1 here, a bare name 0, as the next test shows.
    EXPECT_EQ(rows[0].multiFrame, -1);
}

TEST_F(ListsTest, TheReaderSkipsCommentsAndTakesBareNamesInTheListsFolder) {
    // Six lines give three rows: the comment, the blank line and the line with an empty name are
    // dropped. The others mix upper and lower case, spaces around the fields, both kinds of line
    // end and a last line without any.
    const std::string text = "# a comment\r\n"
                             "\r\n"
                             "clip.avi\r\n"
                             "   |vIn=3\r\n"
                             "/x/a.avi |VIN=5| vlen = 7 |vFPS=29.97\n"
                             "/x/b.avi|vIn=abc|vLen=|vFPS=x";
    const std::vector<QVFLRec> rows = Import(text, "/lists");
    ASSERT_EQ(rows.size(), 3u);
    // The folder came without a final slash, which the import adds.
    EXPECT_EQ(rows[0].name, "/lists/clip.avi");
    EXPECT_EQ(rows[0].videoIn, kUnsetMark) << "a simple row leaves every field unset";
    EXPECT_EQ(rows[0].videoLength, kUnsetMark);
    EXPECT_EQ(rows[0].frameRate, kUnsetMarkFloat);
    EXPECT_EQ(rows[0].multiFrame, 0);
    EXPECT_EQ(rows[0].row, 0);
    EXPECT_EQ(rows[1].name, "/x/a.avi");
    EXPECT_EQ(rows[1].videoIn, 4);
    // Rows are numbered by what is returned, not by text line: this one is on the fifth line.
    EXPECT_EQ(rows[1].row, 1);
    EXPECT_DOUBLE_EQ(rows[1].frameRate, 29.97);
    // A value that is empty or not a number leaves its field unset, which differs from a given 0.
    EXPECT_EQ(rows[2].videoIn, kUnsetMark);
    EXPECT_EQ(rows[2].videoLength, kUnsetMark);
    EXPECT_EQ(rows[2].frameRate, kUnsetMarkFloat);
}

TEST_F(ListsTest, FrameRatesAreWrittenExactly) {
    // 30000/1001 has no short decimal form, so the text must carry enough digits to read back as
    // the same double, which is why the comparison is exact. Rates such as 29.97 must still come
    // out short.
    for (double rate : {25.0, 29.97, 30000.0 / 1001, 0.001, 1000000.0}) {
        const std::string text = VFLRateText(rate);
        const std::vector<QVFLRec> rows = Import("a|vFPS=" + text, "/");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].frameRate, rate) << text;
    }
    EXPECT_EQ(VFLRateText(25), "25");
    EXPECT_EQ(VFLRateText(29.97), "29.97");
}

TEST_F(ListsTest, TheEditListExportsAndImportsAsAList) {
    apptest::WriteMovie(dir_ + "a.hav", 60, 8, 6, 25, apptest::Gradient, 2400, 8000, 1, 8);
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    ctx.fileName = dir_ + "a.hav";
    // Frames 10 to 59, written as vIn=11 and vLen=50. The audio length of 0 adds no audio block.
    ctx.videoStart = 10;
    ctx.videoLength = 50;
    ctx.audioLength = 0;
    ASSERT_TRUE(FileAdd(ctx, true));
    // A silence has no file, so it takes a place in the audio list but gives no line in the
    // export.
    ctx.silenceSeconds = 1;
    ASSERT_TRUE(AudioSilenceAdd(ctx));
    ctx.fileName = dir_ + "a.hav";
    ctx.videoLength = 0;
    ctx.audioStart = 100;
    ctx.audioLength = 200;
    ASSERT_TRUE(FileAdd(ctx, true));
    FileAddFinish(ctx);

    std::string text;
    ListExportText(true, text);
    // Each block has its own line, and the half it does not have is written with length 0.
    EXPECT_EQ(text, dir_ + "a.hav|vIn=11|vLen=50|vFPS=25|aIn=1|aLen=0\r\n" + dir_ +
                        "a.hav|vIn=1|vLen=0|vFPS=0|aIn=101|aLen=200\r\n");
    std::string simple;
    ListExportText(false, simple);
    // The simple form holds names alone, so two blocks of one file give the same line twice.
    EXPECT_EQ(simple, dir_ + "a.hav\r\n" + dir_ + "a.hav\r\n");

    // Imported at the top of both lists, the same two blocks again.
    ListImportText(text, dir_, 0, 0);
    const QMMEditList& list = EditList();
    // The import adds one video block to the one there, and one audio block to the silence and the
    // sound already listed.
    ASSERT_EQ(MMBlock_GetCount(*list.video), 2);
    ASSERT_EQ(MMBlock_GetCount(*list.audio), 3);
    const QMMBlockInfo& v = *MMBlock_GetPtrByIndex(*list.video, 0);
    // The end is the last frame itself: 10 + 50 - 1 = 59. For the audio block, 100 + 200 - 1 =
    // 299.
    EXPECT_EQ(v.inQuant, 10);
    EXPECT_EQ(v.outQuant, 59);
    const QMMBlockInfo& a = *MMBlock_GetPtrByIndex(*list.audio, 0);
    EXPECT_EQ(a.inQuant, 100);
    EXPECT_EQ(a.outQuant, 299);
}

// A script of the older program as it stores one: magic, the entries and
// their count.
struct ScriptEntry {
    LONG key;
    double values[6];
};

// The count is passed apart from the entries so that a script can claim a number it does not hold.
std::string Script(const std::vector<ScriptEntry>& entries, LONG count,
                   const char* magic = "REELWK-SCRIPT-01") {
    std::string bytes(kRwkScriptSize, '\0');
    // The magic is stored as a length byte followed by its 16 characters, without a closing zero.
    bytes[0] = 16;
    std::memcpy(&bytes[1], magic, 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        char* entry = &bytes[kRwkEntriesAt + i * kRwkEntrySize];
        // Key and values are copied separately because the file packs them at offsets 0 and 4,
        // while the struct may have padding between them.
        std::memcpy(entry, &entries[i].key, 4);
        std::memcpy(entry + 4, entries[i].values, 48);
        std::memset(entry + 52, 0x77, 24); // not read
    }
    std::memcpy(&bytes[kRwkCountAt], &count, 4);
    return bytes;
}

TEST_F(ListsTest, AScriptBecomesEffectItems) {
    const std::string path = dir_ + "old.scr";
    apptest::WriteBytes(path, Script({{0, {10, 20, 30, 1, 2, 3}}, {26, {45, 0, 0, 0, 0, 0}}}, 2));
    ASSERT_TRUE(RWK_LoadScript(path));
    const QOpticList& list = OpticList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id, kFnBrightness);
    EXPECT_EQ(list[0]->name, "Brightness");
    EXPECT_EQ(list[0]->rangeStart, 0);
    EXPECT_EQ(list[0]->rangeEnd, kOpticRangeEnd);
    EXPECT_EQ(list[0]->flexStart, 0);
    const QFnParams& p = *list[0]->params;
    // A null record makes FnDialog create one with the effect's defaults. The caller owns it and
    // releases it with FnFree.
    QFnParams* reference = nullptr;
    FnDialog(kFnBrightness, reference);
    EXPECT_EQ(p.DataSize, reference->DataSize) << "the data size as a new record of the effect has";
    EXPECT_EQ(p.InPlace, reference->InPlace);
    FnFree(reference);
    EXPECT_DOUBLE_EQ(p.Value1, 10);
    EXPECT_DOUBLE_EQ(p.Value3, 30);
    // Of the six values the first three go to the record's own fields; the other three are stored
    // as raw doubles in the first 24 bytes of Reserved.
    double rest[3];
    std::memcpy(rest, p.Reserved, sizeof rest);
    EXPECT_DOUBLE_EQ(rest[2], 3);
    // The bytes behind them must stay zero, which would show any of the 0x77 filler that had been
    // copied along.
    for (size_t i = sizeof rest; i < sizeof p.Reserved; ++i)
        EXPECT_EQ(p.Reserved[i], 0) << i;
    EXPECT_GT(p.Text[0], 0) << "the description text is built";
    EXPECT_EQ(list[1]->id, kFnHue);
    // Both rows are announced in a single call.
    EXPECT_EQ(apptest::Calls("RowsInserted"), std::vector<std::string>{"RowsInserted: 2|0|2|0"});

    apptest::WriteBytes(path, Script({}, 0));
    EXPECT_TRUE(RWK_LoadScript(path)) << "no entries";
    EXPECT_EQ(OpticList().size(), 2u);
}

TEST_F(ListsTest, ABadScriptLeavesTheEffectListAlone) {
    // One effect is in the list beforehand, so both a cleared list and a partly loaded script
    // would show.
    OpticList().push_back(OpticNewItem(kFnBlur));
    struct Case {
        const char* what;
        std::string bytes;
        bool box; // the recorded error is shown
    };
    // The first two scripts begin with a good entry, so the second entry's bad key must refuse the
    // whole script. Bad keys show an error box, while a wrong count, size or magic fails without
    // one.
    const Case cases[] = {
        {"key 1000", Script({{0, {}}, {1000, {}}}, 2), true},
        {"an unknown key", Script({{0, {}}, {55, {}}}, 2), true},
        {"count 26", Script({{0, {}}}, 26), false},
        {"count -1", Script({{0, {}}}, -1), false},
        {"a wrong size", Script({{0, {}}}, 1).substr(0, 1924), false},
        {"a wrong magic", Script({{0, {}}}, 1, "REELWK-SCRIPT-02"), false},
    };
    for (const Case& c : cases) {
        apptest::WriteBytes(dir_ + "bad.scr", c.bytes);
        const size_t boxes = Boxes().size();
        EXPECT_FALSE(RWK_LoadScript(dir_ + "bad.scr")) << c.what;
        ASSERT_EQ(OpticList().size(), 1u) << c.what;
        EXPECT_EQ(OpticList()[0]->id, kFnBlur) << c.what;
        EXPECT_EQ(Boxes().size(), boxes + (c.box ? 1 : 0)) << c.what;
    }
    EXPECT_FALSE(RWK_LoadScript(dir_ + "missing.scr"));
}

} // namespace

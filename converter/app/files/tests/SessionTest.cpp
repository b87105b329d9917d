// Session files: their bytes, saving and loading, and damaged files.

#include <cstring>
#include <filesystem>
#include <signal.h>
#include <sys/resource.h>

#include "converter/app/files/Session.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/miscprocs.h"
#include "platform/user/Dialogs.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// Little-endian fields, written one by one as the layout gives them.
struct Bytes {
    std::string data;
    // Appends the low byte first whatever the host's own byte order, and returns the object so
    // that a whole record can be written as one chain of calls.
    Bytes& U32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // The cast keeps the bit pattern, so -1 becomes the four bytes FF FF FF FF.
    Bytes& I32(LONG v) { return U32(static_cast<DWORD>(v)); }
    // Copies the bits out of the double and writes the low half first. 25.0 has the bits
    // 0x4039000000000000 and gives 00 00 00 00 00 00 39 40.
    Bytes& F64(double v) {
        unsigned long long bits;
        std::memcpy(&bits, &v, 8);
        U32(static_cast<DWORD>(bits));
        return U32(static_cast<DWORD>(bits >> 32));
    }
    Bytes& Raw(const std::string& s) {
        data += s;
        return *this;
    }
    Bytes& Raw(const void* p, size_t n) {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
    // An item is a four-byte length followed by that many bytes, with no terminator or padding:
    // "abc" takes 7 bytes, and an empty string still takes 4 bytes of zero length.
    Bytes& Item(const std::string& s) {
        I32(static_cast<LONG>(s.size()));
        return Raw(s);
    }
};

// Builds a block record by hand, so that the tests do not lean on the structure they check. Four
// LONGs, a double, two LONGs and four doubles, unpadded, make 16 + 8 + 8 + 32 = 64 bytes.
std::string BlockBytes(LONG fileIndex, LONG in, LONG out, LONG total, double freq, BOOL linked, LONG link,
                       double silence, double start, double end, double totalTime) {
    return Bytes()
        .I32(fileIndex)
        .I32(in)
        .I32(out)
        .I32(total)
        .F64(freq)
        .I32(linked)
        .I32(link)
        .F64(silence)
        .F64(start)
        .F64(end)
        .F64(totalTime)
        .data;
}

// The chunk header is 16 bytes: the id, its own size, the number of items and the byte length of
// all items together. The count is passed in and not checked against the items, so callers must
// keep the two in step. A block takes two items, its path and its record, but counts as one.
std::string Chunk(LONG id, LONG count, const std::string& items) {
    return Bytes().I32(id).I32(16).I32(count).I32(static_cast<LONG>(items.size())).Raw(items).data;
}

// The fields add up to the 150 stored in the second one: 4 + 4 + 4 + 128 + 10. The version is
// therefore at offset 8 and the date at offset 140, which the tests below use as plain numbers.
std::string Header(const std::string& date) {
    std::string name = "Movimill 2.3.4";
    name.resize(128, '\0');
    return Bytes().U32(0x42E576F7).U32(150).U32(1).Raw(name).Raw(date).data;
}

std::string Today() {
    return DateToAnsiStr(NowDateTime());
}

class SessionTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        movie_ = dir_ + "clip.hav";
        // 50 frames at 25 fps last 2 s, while 400 samples at 8000 Hz last only 0.05 s. The
        // expected block records below follow from these numbers.
        apptest::WriteMovie(movie_, 50, 16, 12, 25, apptest::Gradient, 400, 8000, 1, 8);
    }
    // The session of the fixture: the movie as a linked pair, a 2 s
    // silence after its sound, one Brightness effect and an output name.
    void BuildSession() {
        // A failed ASSERT here leaves only this helper; the calling test runs on with a partly
        // built session.
        ASSERT_TRUE(apptest::AddFile(movie_));
        QFileAddRec ctx;
        FileAddInit(ctx, 1, 1);
        ctx.silenceSeconds = 2;
        ASSERT_TRUE(AudioSilenceAdd(ctx));
        FileAddFinish(ctx);
        QOpticItem* effect = OpticNewItem(kFnBrightness);
        FnDialog(kFnBrightness, effect->params);
        // The range 10 to 20 is what later tests look for, to tell a loaded effect from one whose
        // range was changed or shifted.
        effect->rangeStart = 10;
        effect->rangeEnd = 20;
        OpticList().push_back(effect);
        OutSetStr(OutSet().vidFile, dir_ + "out.avi");
    }
    // The three flags choose the sections to write: the output settings, the blocks and the
    // effects. A failed save is reported without ending the test, and the bytes on disk are
    // returned either way.
    std::string Save(const std::string& name, bool output = true, bool files = true, bool effects = true) {
        EXPECT_TRUE(SessionSaveToFile(dir_ + name, output, files, effects));
        return apptest::ReadBytes(dir_ + name);
    }
    std::string movie_;
};

TEST_F(SessionTest, RecordLayouts) {
    // A block: in 100, out 199 at 25 fps.
    QMMBlockInfo* block = MMBlockP_Alloc();
    *block = QMMBlockInfo{0, 100, 199, 500, 25, -1, 3, 0, 0, 0, 0};
    // The block goes in with its time fields at zero and is read back through the same pointer
    // after the insertion has filled them. Start is 100 / 25 = 4.0, the end is (199 + 1) / 25 =
    // 8.0 because the out frame belongs to the block, and the total is 500 / 25 = 20.0.
    MMBlock_Insert(*EditList().video, 0, block);
    const std::string blockBytes(reinterpret_cast<const char*>(block), sizeof(QMMBlockInfo));
    EXPECT_EQ(blockBytes, BlockBytes(0, 100, 199, 500, 25, -1, 3, 0, 4.0, 8.0, 20.0));

    // An effect item.
    QOpticItem* effect = OpticNewItem(kFnHue);
    QOpticItemRec rec;
    OpticItemToRec(*effect, rec);
    const std::string effectBytes(reinterpret_cast<const char*>(&rec), sizeof rec);
    // The name field is 65 bytes: one byte with the length, then the characters without a
    // terminator, then zeros up to the end.
    std::string name(65, '\0');
    name[0] = 3;
    name.replace(1, 3, "Hue");
    EXPECT_EQ(effectBytes, Bytes().I32(kFnHue).Raw(name).I32(0).I32(999999999).I32(0).I32(0).I32(0).data);
    OpticFreeItem(effect);

    // The output settings after the defaults.
    QOutSet o;
    // Zeroing first gives a known value to every byte that the defaults do not set.
    std::memset(&o, 0, sizeof o);
    SetOutputDefaults(o, true, true);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&o);
    QffSaveOpts options;
    FFSaveInit(options);
    BYTE optionBytes[282];
    FFSaveOptsToBytes(options, optionBytes);
    // The save options lie inside the output record as a packed run, from offset 528 up to 809.
    EXPECT_EQ(std::memcmp(bytes + 528, optionBytes, 282), 0);
    LONG depth, divBy;
    // Copied rather than read through a LONG pointer, because offsets such as 834 are not
    // multiples of four.
    std::memcpy(&depth, bytes + 834, 4);
    std::memcpy(&divBy, bytes + 866, 4);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(divBy, 1);
    const BYTE wave[18] = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40,
                           0x1F, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes + 1474, wave, 18), 0);

    // The header and a chunk header.
    QSesHeader header;
    SesInitHeader(header, kSesFileId, 1, "Movimill 2.3.4");
    const std::string headerBytes(reinterpret_cast<const char*>(&header), sizeof header);
    EXPECT_EQ(headerBytes.substr(0, 4), "\xF7\x76\xE5\x42");
    EXPECT_EQ(headerBytes, Header(Today()));
    // A name of 300 characters must be cut to fit its 128-byte field, so index 126 holds the last
    // letter and index 127 the zero.
    SesInitHeader(header, kSesFileId, 1, std::string(300, 'n'));
    EXPECT_EQ(header.appName[126], 'n');
    EXPECT_EQ(header.appName[127], '\0') << "at most 127 characters and the terminator";
}

TEST_F(SessionTest, TheWrittenFileEqualsTheFixtureButForTheDate) {
    BuildSession();
    const std::string written = Save("s.kvs");
    // The date is cut out at offset 140 further down, and substr throws if the text is shorter
    // than that, so the test has to stop here on a short file.
    ASSERT_GT(written.size(), 150u);

    const QOutSet& o = OutSet();
    const QOpticItem& effect = *OpticList()[0];
    QOpticItemRec rec;
    OpticItemToRec(effect, rec);
    const std::string output =
        Chunk(5, 1, Bytes().Item(std::string(reinterpret_cast<const char*>(&o), 1496)).data);
    // The sound lasts 0.05 s and the picture 2 s, but the total of each record is that of its own
    // stream: 50 / 25 = 2.0 here and 400 / 8000 = 0.05 in the audio chunk.
    const std::string video =
        Chunk(2, 1, Bytes().Item(movie_).Item(BlockBytes(0, 0, 49, 50, 25, -1, 0, 0, 0, 2.0, 2.0)).data);
    // The silence has no file, so its path item is empty and kMMSilence stands in the file index.
    // Two seconds at 8000 Hz are 16000 samples, hence out 15999. It is unlinked, and its link
    // holds kUnsetMark rather than an index.
    const std::string audio =
        Chunk(3, 2,
              Bytes()
                  .Item(movie_)
                  .Item(BlockBytes(0, 0, 399, 400, 8000, -1, 0, 0, 0, 0.05, 0.05))
                  .Item("")
                  .Item(BlockBytes(kMMSilence, 0, 15999, 16000, 8000, 0, kUnsetMark, 2.0, 0, 2.0, 2.0))
                  .data);
    const std::string effects =
        Chunk(4, 1,
              Bytes()
                  .Item(std::string(reinterpret_cast<const char*>(&rec), sizeof rec))
                  .Item(std::string(reinterpret_cast<const char*>(effect.params), sizeof(QFnParams)))
                  .data);
    // The order of the chunks is part of the comparison: output, video, audio, effects, whatever
    // their ids. The date is taken from the written file, so this comparison covers all the other
    // bytes and the next one covers the date.
    const std::string fixture = Header(written.substr(140, 10)) + output + video + audio + effects;
    EXPECT_EQ(written, fixture);
    EXPECT_EQ(written.substr(140, 10), Today());
    // Offset 73 is 4 bytes of id, 65 of name and 4 of range start, so the four bytes there are the
    // range end, 20.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec) + 73, 4), Bytes().I32(20).data);
}

TEST_F(SessionTest, SaveOpenSaveGivesTheSameBytes) {
    BuildSession();
    const std::string first = Save("a.kvs");
    // Loading adds to the lists that are there, so they must be emptied first or the second save
    // would hold everything twice.
    SessionNew();
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 0);
    ASSERT_TRUE(SessionLoadFromFile(dir_ + "a.kvs", true, true, true));
    const QMMEditList& list = EditList();
    ASSERT_EQ(MMBlock_GetCount(*list.video), 1);
    ASSERT_EQ(MMBlock_GetCount(*list.audio), 2);
    EXPECT_DOUBLE_EQ(MMBlock_GetPtrByIndex(*list.audio, 1)->silenceLen, 2.0);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.video, 0)->link, 0);
    ASSERT_EQ(OpticList().size(), 1u);
    EXPECT_EQ(OpticList()[0]->rangeStart, 10) << "a loaded effect keeps its range";
    // Equal bytes show that nothing saved is lost or altered by loading, including fields that
    // have no check of their own here.
    EXPECT_EQ(Save("b.kvs"), first);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SessionTest, SectionsLoadIntoTheCurrentSession) {
    BuildSession();
    Save("effects.kvs", false, false, true);
    Save("all.kvs");
    // The first chunk begins right after the 150-byte header; id 4 there means that no output or
    // block chunk was written before it.
    EXPECT_EQ(apptest::ReadBytes(dir_ + "effects.kvs").substr(150, 4), Bytes().I32(4).data);

    // Open with an effects-only file: the effects are replaced, the blocks
    // stay.
    AppHooks().FileOpenDlg = [&](const std::string&, std::string&, const std::string&, LONG&) {
        return dir_ + "effects.kvs";
    };
    // The value 77 differs from the saved 10, so a start of 10 afterwards can only have come from
    // the file.
    OpticList()[0]->rangeStart = 77;
    SessionOpen(false);
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 1);
    ASSERT_EQ(OpticList().size(), 1u);
    EXPECT_EQ(OpticList()[0]->rangeStart, 10);
    EXPECT_EQ(apptest::Calls("ShowStatus: Session opened").size(), 1u);

    // Merging into a session of three audio blocks: the merged video block
    // links to audio block 3, and the effects already there keep their
    // frames.
    SessionNew();
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 0);
    for (int i = 0; i < 3; ++i) {
        ctx.silenceSeconds = 1;
        AudioSilenceAdd(ctx);
    }
    QOpticItem* before = OpticNewItem(kFnNegative);
    FnDialog(kFnNegative, before->params);
    before->flexStart = before->flexEnd = -1;
    OpticList().push_back(before);
    ASSERT_TRUE(SessionLoadFromFile(dir_ + "all.kvs", true, true, true));
    const QMMEditList& list = EditList();
    // Three blocks were there and two came in. Links are saved as positions in the saved lists, so
    // each must grow by the length of the other list before the load: the video's link becomes 0 +
    // 3, and the audio block's link stays 0 because there was no video yet.
    ASSERT_EQ(MMBlock_GetCount(*list.audio), 5);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.video, 0)->link, 3);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.audio, 3)->link, 0);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.audio, 4)->linked, 0);
    ASSERT_EQ(OpticList().size(), 2u);
    EXPECT_EQ(OpticList()[0]->rangeStart, 50) << "the 50 frames came before it";
    EXPECT_EQ(OpticList()[1]->rangeStart, 10) << "the loaded effect keeps its range";

    // The default template is appended to what is there.
    Prefs().defaultSession = dir_ + "all.kvs";
    SessionLoadDefault();
    EXPECT_EQ(MMBlock_GetCount(*list.video), 2);
    EXPECT_EQ(MMBlock_GetCount(*list.audio), 7);
    // A second load of the same file finds five audio blocks, so the link saved as 0 becomes 5.
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.video, 1)->link, 5);
}

TEST_F(SessionTest, MergeAsksForTheSectionsAndSaveWithoutSectionsWritesNothing) {
    BuildSession();
    Save("all.kvs");
    std::string title;
    AppHooks().FileOpenDlg = [&](const std::string&, std::string&, const std::string&, LONG&) {
        return dir_ + "all.kvs";
    };
    // The options arrive by reference, already ticked for what the file holds, and the values left
    // in them decide what is loaded. Clearing only files keeps the video list at one block, while
    // the saved effect is added to the one there and makes two.
    AppHooks().DlgSessionOptions = [&](const std::string& t, BOOL& output, BOOL& files, BOOL& effects, BOOL&,
                                       bool show) {
        title = t;
        EXPECT_TRUE(output && files && effects) << "the sections the file holds are ticked";
        EXPECT_TRUE(show);
        files = 0;
        return true;
    };
    SessionOpen(true);
    EXPECT_EQ(title, "Which sections to load?");
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 1) << "files were not chosen";
    EXPECT_EQ(OpticList().size(), 2u);

    AppHooks().FileSaveDlg = [&](const std::string&, std::string&, const std::string&, const std::string&,
                                 LONG&) { return dir_ + "none.kvs"; };
    // When saving, the show flag comes in false. The dialog is accepted with no section chosen,
    // which must leave the disk untouched rather than write a file with a header alone.
    AppHooks().DlgSessionOptions = [&](const std::string& t, BOOL& output, BOOL& files, BOOL& effects, BOOL&,
                                       bool show) {
        title = t;
        EXPECT_FALSE(show);
        output = files = effects = 0;
        return true;
    };
    SessionSave();
    EXPECT_EQ(title, "Which sections to save?");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "none.kvs"));
}

TEST_F(SessionTest, UnknownChunksAreSkippedAndANewerVersionAsks) {
    BuildSession();
    const std::string bytes = Save("s.kvs");
    // A chunk of an unknown id between the output and the video chunk.
    const size_t videoAt = 150 + 16 + 4 + 1496;
    // The items take (4 + 3) + (4 + 5) = 16 bytes. A reader that does not know the id can still
    // step over them by the length in the chunk header and reach the video chunk.
    const std::string unknown = Chunk(77, 2, Bytes().Item("abc").Item("defgh").data);
    apptest::WriteBytes(dir_ + "u.kvs", bytes.substr(0, videoAt) + unknown + bytes.substr(videoAt));
    SessionNew();
    ASSERT_TRUE(SessionLoadFromFile(dir_ + "u.kvs", true, true, true));
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 1);
    bool hasOutput, hasFiles, hasEffects;
    ASSERT_TRUE(SessionScan(dir_ + "u.kvs", hasOutput, hasFiles, hasEffects));
    EXPECT_TRUE(hasOutput && hasFiles && hasEffects);

    std::string newer = bytes;
    // Byte 8 is the low byte of the version, so this turns version 1 into 2 and leaves the rest of
    // the file valid.
    newer[8] = 2;
    apptest::WriteBytes(dir_ + "v2.kvs", newer);
    SessionNew();
    EXPECT_FALSE(SessionLoadFromFile(dir_ + "v2.kvs", true, true, true)) << "No is the default answer";
    EXPECT_EQ(MMBlock_GetCount(*EditList().video), 0);
    // Exactly one box so far also shows that the load with the unknown chunk raised no message.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("This session is saved by a newer version of the program", 0), 0u);
    AnswerNextBox(IDYES);
    EXPECT_TRUE(SessionLoadFromFile(dir_ + "v2.kvs", true, true, true));

    std::string other = bytes;
    // Byte 0 belongs to the file id. A wrong id is refused outright, with no question as for a
    // newer version.
    other[0] = 'X';
    apptest::WriteBytes(dir_ + "x.kvs", other);
    EXPECT_FALSE(SessionLoadFromFile(dir_ + "x.kvs", true, true, true));
    EXPECT_EQ(Boxes().back(), "That is not a valid Movimill session file.");
    EXPECT_FALSE(SessionLoadFromFile(dir_ + "missing.kvs", true, true, true));
    EXPECT_EQ(Boxes().back(), "Error opening session");
}

TEST_F(SessionTest, DamagedFilesEndTheLoadWithoutHarm) {
    BuildSession();
    const std::string bytes = Save("s.kvs");
    // The boxes are counted here rather than shown: thousands of loads.
    LONG boxes = 0;
    QAppHooks& hooks = AppHooks();
    // Both hooks share one lambda that captures a local by reference, so it must not be called
    // once this test has returned.
    hooks.ErrorBox = hooks.WarningBox = [&](const std::string&) { ++boxes; };
    hooks.YesNo = [&](const std::string&, LONG) {
        ++boxes;
        return 'N';
    };
    // Every truncation: an error or a shorter session, nothing else (about
    // 2,000 loads, a second or two).
    for (size_t length = 0; length < bytes.size(); ++length) {
        apptest::WriteBytes(dir_ + "cut.kvs", bytes.substr(0, length));
        SessionLoadFromFile(dir_ + "cut.kvs", true, true, true);
        SessionClearLists();
        SessionClearOptic();
        // Once the lists are cleared, both counters must be back at zero after each load, so a
        // leak is caught at the very length that causes it and the message gives that length.
        ASSERT_EQ(MemCount(), 0) << length;
        ASSERT_EQ(FCount(), 0) << length;
    }

    // Well-formed files whose one item is shorter than its record: the load
    // ends as damaged; the same files with whole records load.
    const std::string block = BlockBytes(0, 0, 9, 50, 25, 0, kUnsetMark, 0, 0, 0, 0);
    QOpticItemRec rec;
    QOpticItem* effect = OpticNewItem(kFnHue);
    OpticItemToRec(*effect, rec);
    OpticFreeItem(effect);
    const std::string item(reinterpret_cast<const char*>(&rec), sizeof rec);
    const std::string params(sizeof(QFnParams), '\0');
    const std::string output(reinterpret_cast<const char*>(&OutSet()), sizeof(QOutSet));
    struct Case {
        const char* what;
        std::string shortFile, wholeFile;
    };
    // Chunk and Item work out their lengths from the shortened data, so the framing agrees with
    // itself and only the record size is wrong. The reader therefore has to compare the item
    // length with the record it expects. The whole file beside each short one shows that nothing
    // else in the case makes the load fail.
    const Case cases[] = {
        {"an output item of 100 bytes", Chunk(5, 1, Bytes().Item(output.substr(0, 100)).data),
         Chunk(5, 1, Bytes().Item(output).data)},
        {"a block item of 10 bytes", Chunk(2, 1, Bytes().Item(movie_).Item(block.substr(0, 10)).data),
         Chunk(2, 1, Bytes().Item(movie_).Item(block).data)},
        {"an effect item of 50 bytes", Chunk(4, 1, Bytes().Item(item.substr(0, 50)).Item(params).data),
         Chunk(4, 1, Bytes().Item(item).Item(params).data)},
        {"a parameter item of 100 bytes", Chunk(4, 1, Bytes().Item(item).Item(params.substr(0, 100)).data),
         Chunk(4, 1, Bytes().Item(item).Item(params).data)},
    };
    for (const Case& c : cases) {
        apptest::WriteBytes(dir_ + "short.kvs", Header(Today()) + c.shortFile);
        EXPECT_FALSE(SessionLoadFromFile(dir_ + "short.kvs", true, true, true)) << c.what;
        apptest::WriteBytes(dir_ + "whole.kvs", Header(Today()) + c.wholeFile);
        EXPECT_TRUE(SessionLoadFromFile(dir_ + "whole.kvs", true, true, true)) << c.what;
        // Loads add up, so each case has to clear what its whole file brought in; otherwise the
        // final count would not be zero.
        SessionClearLists();
        SessionClearOptic();
    }
    EXPECT_EQ(MemCount(), 0);
}

TEST_F(SessionTest, WildLinksAndAbsurdSettingsAreRepaired) {
    ASSERT_TRUE(apptest::AddFile(movie_));
    const std::string path = movie_;
    QOutSet wild = OutSet();
    // Fills every setting with a nonsense pattern and then sets a finite but absurd rate, so the
    // loader has to bring each field back into range by itself.
    std::memset(&wild, 0xEE, sizeof wild);
    wild.fps = 1e300;
    // Saved video 0 links past the two audio blocks, saved video 1 has no file, and saved video 2
    // has a range and rate out of bounds. Saved audio 0 has no file, and saved audio 1 links to
    // the lost video 1. Links therefore have to be renumbered around the gaps as well as checked.
    const std::string bytes =
        Header(Today()) +
        Chunk(5, 1, Bytes().Item(std::string(reinterpret_cast<const char*>(&wild), 1496)).data) +
        Chunk(2, 3,
              Bytes()
                  .Item(path)
                  .Item(BlockBytes(0, 0, 9, 50, 25, -1, 999, 0, 0, 0, 0))
                  .Item(dir_ + "gone.hav")
                  .Item(BlockBytes(0, 0, 9, 50, 25, -1, 1, 0, 0, 0, 0))
                  .Item(path)
                  .Item(BlockBytes(0, -5, 1000000, 50, -7, -1, 1, 0, 0, 0, 0))
                  .data) +
        Chunk(3, 2,
              Bytes()
                  .Item(dir_ + "gone.hav")
                  .Item(BlockBytes(0, 0, 9, 400, 8000, -1, 1, 0, 0, 0, 0))
                  .Item(path)
                  .Item(BlockBytes(0, 0, 9, 400, 8000, -1, 1, 0, 0, 0, 0))
                  .data);
    apptest::WriteBytes(dir_ + "wild.kvs", bytes);
    ASSERT_TRUE(SessionLoadFromFile(dir_ + "wild.kvs", true, true, true));
    const QMMEditList& list = EditList();
    ASSERT_EQ(MMBlock_GetCount(*list.video), 3); // one before, two restored
    ASSERT_EQ(MMBlock_GetCount(*list.audio), 2);
    const QMMBlockInfo& first = *MMBlock_GetPtrByIndex(*list.video, 1);
    EXPECT_EQ(first.linked, 0) << "a link past the saved audio list is cleared";
    EXPECT_EQ(first.link, kUnsetMark);
    const QMMBlockInfo& third = *MMBlock_GetPtrByIndex(*list.video, 2);
    // Two effects meet here: saved audio 0 is dropped, which moves saved audio 1 down to 0, and
    // the one audio block already in the session moves it up to 1.
    EXPECT_EQ(third.link, 1) << "saved audio block 1 is restored as block 1 after the first one";
    EXPECT_EQ(third.inQuant, 0);
    EXPECT_EQ(third.outQuant, 49);
    EXPECT_DOUBLE_EQ(third.freq, 25) << "a wild rate gives the file's own";
    // Ten frames at 25 fps end at 0.4 s and 50 frames last 2.0 s, although the file gave zero for
    // both.
    EXPECT_DOUBLE_EQ(first.endTime, 0.4) << "the times are computed, not taken from the file";
    EXPECT_DOUBLE_EQ(first.totalTime, 2.0);
    EXPECT_EQ(MMBlock_GetPtrByIndex(*list.audio, 1)->link, kUnsetMark)
        << "its partner, saved video block 1, was not restored";
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "Some files from the saved session could not be loaded anymore (1 video and 1 audio "
              "blocks).");

    const QOutSet& o = OutSet();
    EXPECT_TRUE(ClampOutSet(const_cast<QOutSet&>(o))) << "the loaded settings were clamped already";
    // The unary plus hands the macro a copy of the value, so no reference is bound to a field
    // inside the record.
    EXPECT_EQ(+o.fps, 25) << "the automatic rate";
    EXPECT_EQ(+o.divBy, 1);
    EXPECT_EQ(+o.rotation, 0);
    EXPECT_EQ(+o.colorDepth, 24);
    EXPECT_EQ(+o.outMode, 0);
}

TEST_F(SessionTest, AFailedSaveKeepsTheOldFile) {
    BuildSession();
    const std::string old = Save("s.kvs");
    // Makes the session differ from the saved file, so equal bytes at the end prove that the old
    // file was kept and not written again.
    OutSetStr(OutSet().vidFile, dir_ + "changed.avi");
    // Writes past 1000 bytes fail as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit is lowered, so it can be raised again afterwards. The output chunk alone
    // takes more than 1500 bytes, so the save is sure to hit 1000.
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = SessionSaveToFile(dir_ + "s.kvs", true, true, true);
    // Restored before any check runs, so that the limit cannot disturb the test's own output.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(apptest::ReadBytes(dir_ + "s.kvs"), old);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        files += entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u) << "the unfinished file is removed";
}

} // namespace

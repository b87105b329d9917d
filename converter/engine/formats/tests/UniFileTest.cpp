// The universal layer: identifying inputs, numbered sequences, outputs
// created at their first frame, and the answers for formats without a
// reader or writer.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_TGA.h"
#include "converter/engine/formats/Mvi.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;
using formatstest::MakePattern;

namespace {

// Exercises the layer that treats single images and numbered sequences alike. On the writing side
// UniCreate only prepares an output, UniSetFrames and UniSetSaveOpts adjust it, the first
// UniImgSave creates the file, and UniClose ends it. On the reading side UniInfo fills a QUniInfo,
// which UniOpen and UniImgLoad then work from. Frame numbers passed to this layer count from 1,
// whatever number the first file carries. Failures are checked through the shared error state,
// which has to be cleared between cases.
class UniFileTest : public formatstest::FormatsTest {
protected:
    // Different seeds give the members of a sequence different pictures. The image is freed here,
    // so callers deal only with the file.
    void WriteStill(const std::string& name, LONG width, LONG height, LONG bits, int seed) {
        Qimg image;
        MakePattern(image, width, height, bits, seed);
        ImgSave(name, image, kUnsetMark);
        ImgFree(image);
    }
};

TEST_F(UniFileTest, SplittingNumberedNames) {
    struct Case {
        const char* name;
        bool negative;
        bool numbered;
        const char* prefix;
        LONG digits;
        LONG number;
        const char* suffix;
    };
    // The rows fix the rules of the split. The last group of digits in the file name counts, even
    // with text after it as in a1b, but digits in a directory do not. A minus sign belongs to the
    // number only if negative numbers are allowed, otherwise to the prefix. At most 9 digits are
    // taken, which keeps the number within 32 bits; the surplus "12" stays in the prefix.
    const Case cases[] = {
        {"/a/shot0007.tga", false, true, "/a/shot", 4, 7, ".tga"},
        {"take-012.tga", true, true, "take", 3, -12, ".tga"},
        {"take-012.tga", false, true, "take-", 3, 12, ".tga"},
        {"/x9/clip.tga", false, false, "/x9/clip", 0, 0, ".tga"},
        {"a1b.pcx", false, true, "a", 1, 1, "b.pcx"},
        {"f12345678901.tga", false, true, "f12", 9, 345678901, ".tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix, suffix;
        LONG digits = -1, number = -1;
        EXPECT_EQ(SeqSplit(c.name, c.negative, prefix, digits, number, suffix), c.numbered);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(suffix, c.suffix);
        // For a name without a number only the prefix and suffix are checked, not what digits and
        // number contain.
        if (c.numbered) {
            EXPECT_EQ(digits, c.digits);
            EXPECT_EQ(number, c.number);
        }
    }
    // The prefix has no minus sign because the name gets it from the number. Member 2 is -12 + 1 =
    // -11, written "-011", and member 13 is 0, written "000" without a sign.
    QUniSeq seq{"take", ".tga", -12, 3, 3};
    EXPECT_EQ(SeqMemberName(seq, 2), "take-011.tga");
    EXPECT_EQ(SeqMemberName(seq, 13), "take000.tga");
}

TEST_F(UniFileTest, TwelveFramesIntoOutTgaWriteANumberedSequence) {
    QUniFile out;
    UniCreate(out, dir_ + "out.tga");
    EXPECT_EQ(out.FormatId, kFmtTGA);
    EXPECT_EQ(out.Kind, kUniSingle);
    // Has to come before the first frame is saved: the announced count turns the single output
    // into a sequence and sets the digits. 12 frames are numbered 0 to 11, so two digits are used.
    UniSetFrames(out, 12);
    EXPECT_EQ(out.Kind, kUniSequence);
    for (int i = 0; i < 12; ++i) {
        Qimg frame;
        MakePattern(frame, 16, 8, 24, i);
        UniImgSave(out, frame);
        ImgFree(frame);
        // The numbered name is in FileName once the first frame has been saved.
        if (i == 0) {
            EXPECT_EQ(out.FileName, dir_ + "out00.tga");
        }
    }
    EXPECT_EQ(out.CurrentFrame, 12);
    ASSERT_EQ(out.CreatedNames.size(), 12u);
    EXPECT_EQ(out.CreatedNames.back(), dir_ + "out11.tga");
    UniClose(&out);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(enginetest::Exists(dir_ + "out" + (i < 10 ? "0" : "") + std::to_string(i) + ".tga")) << i;
    EXPECT_FALSE(enginetest::Exists(dir_ + "out.tga"));

    // Read back as a sequence from its first member.
    QUniInfo info;
    // The third argument asks for sequence detection, the fourth allows negative numbers.
    ASSERT_TRUE(UniInfo(dir_ + "out00.tga", info, true, false));
    EXPECT_EQ(info.Kind, kUniSequence);
    EXPECT_EQ(info.Image.FrameCount, 12);
    EXPECT_EQ(info.Seq.First, 0);
    EXPECT_EQ(info.Seq.Digits, 2);
    QUniFile in;
    UniOpen(in, info);
    Qimg frame, expected;
    // Frame 6 is out05.tga, since the files count from 0 and the frames from 1. It was saved with
    // seed 5, hence the 5 in the expected pattern.
    UniImgLoad(in, frame, 6, 2);
    MakePattern(expected, 16, 8, 24, 5);
    EXPECT_EQ(0, std::memcmp(frame.Pixels, expected.Pixels, static_cast<size_t>(expected.Size)));
    EXPECT_EQ(in.CurrentFrame, 6);
    std::string name;
    UniGetFileName(info, 6, name);
    EXPECT_EQ(name, dir_ + "out05.tga");
    UniClose(&in);
    ImgFree(frame);
    ImgFree(expected);
}

TEST_F(UniFileTest, OutputNamesWithANumberContinueFromIt) {
    QUniFile out;
    UniCreate(out, dir_ + "out5.tga");
    // The number in the name is the start, so three frames become 5, 6 and 7. The fourth frame
    // below goes beyond the announced count and still gets the next number, 8.
    UniSetFrames(out, 3);
    Qimg frame;
    MakePattern(frame, 8, 8, 24, 0);
    for (int i = 0; i < 3; ++i)
        UniImgSave(out, frame);
    // A frame of another size is brought to the first one's size.
    Qimg big;
    // Differs in width, height and depth at once; the file written from it must report the first
    // frame's width of 8 and its 24 bits.
    MakePattern(big, 20, 12, 8, 0);
    UniImgSave(out, big);
    UniClose(&out);
    for (const char* n : {"out5.tga", "out6.tga", "out7.tga", "out8.tga"})
        EXPECT_TRUE(enginetest::Exists(dir_ + n)) << n;
    QffInfo info;
    FFInfo(dir_ + "out8.tga", kUnsetMark, info);
    EXPECT_EQ(info.Image.Width, 8);
    EXPECT_EQ(info.Image.BitsPerPixel, 24);
    ImgFree(frame);
    ImgFree(big);
}

TEST_F(UniFileTest, SequencesAreDetectedFromShotStyleNames) {
    WriteStill(dir_ + "shot0007.tga", 6, 4, 24, 0);
    WriteStill(dir_ + "shot0008.tga", 6, 4, 24, 1);
    WriteStill(dir_ + "shot0009.tga", 6, 4, 24, 2);
    // 0010 is left out, so the sequence must end at 0009 with 3 frames although a later number
    // exists.
    WriteStill(dir_ + "shot0011.tga", 6, 4, 24, 3);
    QUniInfo info;
    ASSERT_TRUE(UniInfo(dir_ + "shot0007.tga", info, true, false));
    EXPECT_EQ(info.Kind, kUniSequence);
    EXPECT_EQ(info.Seq.First, 7);
    EXPECT_EQ(info.Seq.Digits, 4);
    EXPECT_EQ(info.Image.FrameCount, 3);
    // The size on disk is the sum over the members, 3 x (18 + 72) = 270 bytes. The uncompressed
    // size counts pixels only, 3 x 72 = 216.
    EXPECT_EQ(info.FileSize, 3 * (18 + 6 * 4 * 3));
    EXPECT_DOUBLE_EQ(info.Image.UncompressedSize, 6 * 4 * 3 * 3);
    std::string name;
    UniGetFileName(info, 2, name);
    EXPECT_EQ(name, dir_ + "shot0008.tga");

    // Without detection it is one image; a member of another size ends the
    // sequence before it.
    ASSERT_TRUE(UniInfo(dir_ + "shot0007.tga", info, false, false));
    EXPECT_EQ(info.Kind, kUniSingle);
    // Overwrites the second member with one that is 7 wide instead of 6. Only shot0007 is left to
    // the sequence, and one member alone is reported as a single image.
    WriteStill(dir_ + "shot0008.tga", 7, 4, 24, 1);
    ASSERT_TRUE(UniInfo(dir_ + "shot0007.tga", info, true, false));
    EXPECT_EQ(info.Kind, kUniSingle);

    // Negative numbers: take-012 counts up through take-011.
    WriteStill(dir_ + "take-012.tga", 5, 5, 8, 0);
    WriteStill(dir_ + "take-011.tga", 5, 5, 8, 1);
    // With negative numbers allowed, -12 is followed by -12 + 1 = -11, which exists, so there are
    // two frames.
    ASSERT_TRUE(UniInfo(dir_ + "take-012.tga", info, true, true));
    EXPECT_EQ(info.Kind, kUniSequence);
    EXPECT_EQ(info.Seq.First, -12);
    EXPECT_EQ(info.Seq.Digits, 3);
    EXPECT_EQ(info.Image.FrameCount, 2);
    ASSERT_TRUE(UniInfo(dir_ + "take-012.tga", info, true, false));
    EXPECT_EQ(info.Kind, kUniSingle) << "take-013.tga would be the next without negative numbers";
    // info still held the sequence of the call before; the new answer must not keep its count.
    EXPECT_EQ(info.Seq.Count, 0);
}

TEST_F(UniFileTest, UnknownFilesGiveTheWarningAndOtherReadersAreTried) {
    QUniInfo info;
    enginetest::WriteFile(dir_ + "x.qqq", "whatever");
    EXPECT_FALSE(UniInfo(dir_ + "x.qqq", info, true, false));
    // An unidentified file is reported by a false return and a warning, while the error state
    // stays empty.
    EXPECT_FALSE(WarnNone());
    EXPECT_TRUE(ErrNone());
    EXPECT_FALSE(UniInfo(dir_ + "missing.tga", info, true, false));
    EXPECT_FALSE(WarnNone());

    // A BMP named .pcx is found by the BMP reader.
    WriteStill(dir_ + "real.bmp", 5, 3, 24, 0);
    enginetest::WriteFile(dir_ + "fake.pcx", enginetest::ReadFile(dir_ + "real.bmp"));
    ASSERT_TRUE(UniInfo(dir_ + "fake.pcx", info, false, false));
    EXPECT_EQ(info.FormatId, kFmtBMP);
    EXPECT_EQ(info.Kind, kUniSingle);
    EXPECT_EQ(info.FormatDesc, "BMP/DIB, Windows Device Independent Bitmap");

    // Garbage under a known extension: every reader refuses it.
    std::string garbage(3000, '\0');
    // A fixed formula, so each run tests the same bytes. They begin 0, 37, 74, which matches
    // neither the "BM" of a BMP nor the leading 10 of a PCX.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 37) ^ (i >> 3));
    for (const char* n : {"g.tga", "g.pcx", "g.bmp", "g.hav", "g.avi", "g.png"}) {
        enginetest::WriteFile(dir_ + n, garbage);
        EXPECT_FALSE(UniInfo(dir_ + n, info, true, false)) << n;
        // The readers that were tried and refused the file must not leave an error of their own
        // behind.
        EXPECT_TRUE(ErrNone());
    }

    // An info record that describes no input still gives a name that can be shown.
    UniGetFileName(QUniInfo{}, 1, info.FileName);
    EXPECT_EQ(info.FileName, "Unknown");
}

// A portable bitmap ("P4") is known as a portable image the converter
// cannot read: found and reported unsupported; the universal layer refuses
// to load it as it refuses every unsupported input, and the format's own
// loader answers image error 1.
TEST_F(UniFileTest, APortableBitmapIsFoundButNotSupported) {
    // At one bit per pixel a row of 8 takes one byte, so the 8 bytes after the text header are the
    // complete picture.
    enginetest::WriteFile(dir_ + "a.pbm", std::string("P4\n8 8\n") + std::string(8, '\x55'));
    QUniInfo info;
    // Being identified and being readable are separate answers: UniInfo returns true here, and
    // only Image.Supported says that loading will not work.
    ASSERT_TRUE(UniInfo(dir_ + "a.pbm", info, true, false)) << ErrGetText();
    EXPECT_EQ(info.FormatId, kFmtPNM);
    EXPECT_EQ(info.Kind, kUniSingle);
    EXPECT_EQ(info.Image.Width, 8);
    EXPECT_EQ(info.Image.Height, 8);
    EXPECT_FALSE(info.Image.Supported);
    QUniFile in;
    Qimg image;
    MonCatchNext();
    // Both calls sit in one monitored block, so an error from UniOpen or from UniImgLoad ends the
    // block and is kept for the checks below.
    Monitored("UniFileTest.LoadPbm", [&] {
        UniOpen(in, info);
        UniImgLoad(in, image, 1, 2);
    });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyMovie);
    EXPECT_EQ(ErrGetCode(), 5);
    ErrClear();
    UniClose(&in);
    MonCatchNext();
    // Goes around UniOpen to reach the format's own loader, which answers with a different family
    // and code.
    Monitored("UniFileTest.LoadPbmDirectly", [&] { ImgLoad(dir_ + "a.pbm", image, kUnsetMark); });
    EXPECT_EQ(ErrGetFamily(), kErrFamilyImage);
    EXPECT_EQ(ErrGetCode(), 1);
    ErrClear();
    ImgFree(image);
}

TEST_F(UniFileTest, FormatsWithoutAProcedureAnswerWithTheirErrors) {
    struct Case {
        const char* what;
        // The lambdas are stored as plain function pointers and cannot capture the fixture, so the
        // directory is passed in.
        void (*run)(const std::string& dir);
        LONG family;
        LONG code;
    };
    const Case cases[] = {
        {"information for an id without a reader",
         [](const std::string& d) {
             QffInfo info;
             FFInfo(d + "a.xyz", 99, info);
         },
         14, 2},
        {"still load of an unknown id",
         [](const std::string& d) {
             Qimg image;
             ImgLoad(d + "a.xyz", image, 99);
         },
         7, 2},
        {"still save of an image without pixels",
         [](const std::string& d) {
             Qimg image;
             ImgSave(d + "a.tga", image, kUnsetMark);
         },
         7, 9},
        {"movie open of an unknown id",
         [](const std::string& d) {
             QMviRec movie;
             MviOpen(movie, 99, d + "a.xyz");
         },
         12, 1},
        {"movie create of an unknown extension",
         [](const std::string& d) {
             QMviRec movie;
             MviCreate(movie, d + "a.xyz", QMviCreateArgs{});
         },
         12, 1},
        {"a frame into an output of an unknown format",
         [](const std::string& d) {
             QUniFile out;
             UniCreate(out, d + "a.xyz");
             Qimg image;
             MakePattern(image, 4, 4, 24, 0);
             // The pixels are not freed by unwinding, so they are released here and the exception
             // is thrown on for MonitoredCatch to record.
             try {
                 UniImgSave(out, image);
             } catch (...) {
                 ImgFree(image);
                 throw;
             }
         },
         16, 1},
        {"sound into a still-image output",
         [](const std::string& d) {
             QUniFile out;
             UniCreate(out, d + "a.tga");
             Qsnd sound;
             SndMakeSilence(sound, 10, SndDefaultFormat());
             // Same pattern as for the image above: free the sound, then let the error continue.
             try {
                 UniSndSave(out, sound);
             } catch (...) {
                 SndFree(sound);
                 throw;
             }
         },
         12, 5},
        {"a kind that is not handled",
         [](const std::string&) {
             QUniFile file;
             QUniInfo info;
             // The record is otherwise left at its defaults, so the unusual kind is what UniOpen
             // has to answer for.
             info.Kind = 7;
             UniOpen(file, info);
         },
         16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Turns the exception of a case into the stored error, whose family and code are then
        // compared with the table.
        MonitoredCatch("UniFileTest.case", [&] { c.run(dir_); });
        EXPECT_EQ(ErrGetFamily(), c.family);
        EXPECT_EQ(ErrGetCode(), c.code);
        ErrClear();
    }
}

TEST_F(UniFileTest, SaveOptionsReachTheFormatWhenTheOutputIsCreated) {
    QffSaveOpts options;
    options.FormatId = kFmtTGA;
    // The format id is set before FFSaveInit and the run-length option after it; FFSavePrepare
    // then gets the completed options with the size and depth of the frames to come.
    FFSaveInit(options);
    options.TgaRle = 1;
    FFSavePrepare(options, 8, 8, 24);
    QUniFile out;
    UniCreate(out, dir_ + "opt.tga");
    // Still in time after UniCreate, because the file is only created, and its header written,
    // with the first frame.
    UniSetSaveOpts(out, options);
    Qimg frame;
    MakePattern(frame, 8, 8, 24, 0);
    UniImgSave(out, frame);
    UniClose(&out);
    // Offset 2 of a TGA is the image type: 10 is run-length true colour, where 2 would be the
    // uncompressed kind and show that the option was lost.
    EXPECT_EQ(static_cast<BYTE>(enginetest::ReadFile(dir_ + "opt.tga")[2]), 10) << "run-length true colour";
    ImgFree(frame);
    // This class has no TearDown that resets the switch, so the test does it before others save
    // TGA files.
    TGASetRLE(0);
}

} // namespace

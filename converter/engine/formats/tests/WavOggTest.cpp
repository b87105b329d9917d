// WAV and Ogg Vorbis files: chunks before the data, compressed WAV files
// made by ffmpeg, files checked by sox and ffprobe, sounds of another
// format converted on saving, exact seeking, and damaged files refused.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_OGG.h"
#include "converter/engine/formats/FF_WAV.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;

namespace {

using Bytes = std::vector<BYTE>;

// Writes the lowest byte first, the order RIFF uses for its numbers: 0x01020304 goes out as 04 03
// 02 01.
void Put32(Bytes& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Appends one RIFF chunk: four id characters, the data size, the data. Nested chunks are built
// from the inside out, because the size of the outer one is taken from data that must already be
// complete. The id needs at least four characters.
void PutChunk(Bytes& out, const char* id, const Bytes& data) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(id[i]));
    Put32(out, static_cast<DWORD>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte is not counted in the size field: five data bytes
    // give a size of 5 but take up six.
    if (data.size() & 1)
        out.push_back(0);
}

// Gives the first size bytes of the format structure. A size of 16 leaves out the trailing cbSize
// field, as plain PCM files may; a size beyond the structure is filled up with zeros.
Bytes FormatBytes(const WAVEFORMATEX& f, size_t size) {
    Bytes b(size, 0);
    std::memcpy(b.data(), &f, std::min(size, sizeof(f)));
    return b;
}

void WriteBytes(const std::string& name, const Bytes& bytes) {
    // Built from a range and not from a C string, so zero bytes among the data do not end it.
    std::string text(bytes.begin(), bytes.end());
    enginetest::WriteFile(name, text);
}

Bytes ReadBytes(const std::string& name) {
    const std::string text = enginetest::ReadFile(name);
    return Bytes(text.begin(), text.end());
}

// A stereo 16-bit tone with every sample distinct enough to find.
void Tone(Qsnd& sound, LONG samples, LONG rate) {
    WAVEFORMATEX format;
    WaveMakeFormat(format, rate, 2, 16);
    SndMakeSilence(sound, samples, format);
    auto* pcm = reinterpret_cast<int16_t*>(sound.Data);
    for (LONG i = 0; i < samples; ++i) {
        // The left channel is a sine of peak 9000, the right a ramp from -1000 to 999 that starts
        // again every 2000 frames. Frames are interleaved, so frame i lies at indexes 2i and 2i +
        // 1.
        pcm[2 * i] = static_cast<int16_t>(9000 * std::sin(i * 0.031));
        pcm[2 * i + 1] = static_cast<int16_t>(i % 2000 - 1000);
    }
}

class WavOggTest : public formatstest::FormatsTest {};

TEST_F(WavOggTest, ChunksBeforeTheDataAreSteppedOver) {
    WAVEFORMATEX f;
    WaveMakeFormat(f, 8000, 1, 16);
    // The form type comes first in the RIFF data, before any chunk, just as the list type INFO
    // opens the LIST data below.
    Bytes body = {'W', 'A', 'V', 'E'};
    Bytes info = {'I', 'N', 'F', 'O'};
    PutChunk(info, "ICMT", {'o', 'd', 'd'});
    PutChunk(body, "LIST", info);
    PutChunk(body, "fmt ", FormatBytes(f, 16));
    // Five bytes, so a reader that forgets the pad byte looks for the data chunk one byte too
    // early.
    PutChunk(body, "odd!", {1, 2, 3, 4, 5});
    Bytes samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back(static_cast<BYTE>(i * 7));
    PutChunk(body, "data", samples);
    Bytes file;
    PutChunk(file, "RIFF", body);
    WriteBytes(dir_ + "extras.wav", file);

    QffInfo info2;
    WAVInfo(dir_ + "extras.wav", info2);
    EXPECT_EQ(info2.Sound.SampleCount, 100);
    EXPECT_TRUE(info2.Sound.Supported);
    QWavFile wav;
    WAVOpen(wav, dir_ + "extras.wav");
    Qsnd sound;
    // Asks for far more than the 100 samples (200 bytes of mono 16-bit) in the file; the count
    // must be cut down to what is there.
    WAVLoad(wav, sound, 0, 0, 1000);
    ASSERT_EQ(sound.Samples, 100);
    EXPECT_EQ(std::memcmp(sound.Data, samples.data(), 200), 0);
    // Beyond the end: the last block, then nothing more.
    WAVLoad(wav, sound, 5000, 0, 10);
    EXPECT_EQ(sound.Samples, 1);
    WAVLoad(wav, sound, 100, 1, 10);
    EXPECT_EQ(sound.Samples, 0);
    WAVClose(wav);

    // Converted, only the two chunks the writer knows are left.
    QWavFile out;
    WAVCreate(out, dir_ + "out.wav");
    WAVOpen(wav, dir_ + "extras.wav");
    WAVLoad(wav, sound, 0, 0, 1000);
    WAVSave(out, sound);
    WAVClose(wav);
    WAVClose(out);
    const Bytes written = ReadBytes(dir_ + "out.wav");
    // The 46 bytes are 12 of RIFF header, 8 + 18 of format chunk and 8 of data chunk header. The
    // format chunk is now 18 bytes long, although the source file had 16.
    ASSERT_EQ(written.size(), 46u + 200u);
    // Offset 36 is the cbSize field, zero for PCM, with the data chunk right behind it. The length
    // is given because the text starts with zero bytes.
    EXPECT_EQ(std::memcmp(written.data() + 36, "\0\0data", 6), 0);
    EXPECT_EQ(std::memcmp(written.data() + 46, samples.data(), 200), 0);
    SndFree(sound);
}

TEST_F(WavOggTest, AdpcmFromFfmpegReportsItsPcmLengthAndDecodesItsLastBlock) {
    if (!formatstest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const std::string name = dir_ + "adpcm.wav", raw = dir_ + "adpcm.pcm";
    formatstest::RunTool(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=22050:duration=1.3 -c:a "
        "adpcm_ms " +
        name);
    formatstest::RunTool("ffmpeg -v error -y -i " + name + " -f s16le " + raw);
    const Bytes reference = ReadBytes(raw);
    // Stops here when ffmpeg produced little or nothing; 1.3 seconds at 22050 Hz should give about
    // 57,000 bytes. It also keeps the start of the 500-sample comparison below from going
    // negative.
    ASSERT_GT(reference.size(), 40000u);
    QffInfo info;
    WAVInfo(name, info);
    EXPECT_EQ(WORD{info.Sound.FileFormat.wFormatTag}, WAVE_FORMAT_ADPCM);
    // The sine source is mono, so each sample takes two bytes of the reference.
    EXPECT_EQ(static_cast<size_t>(info.Sound.SampleCount), reference.size() / 2);
    QWavFile wav;
    WAVOpen(wav, name);
    Qsnd sound;
    // The 100 extra samples would show up in the count if the reported length were too short.
    WAVLoad(wav, sound, 0, 0, info.Sound.SampleCount + 100);
    ASSERT_EQ(static_cast<size_t>(sound.Samples), reference.size() / 2);
    // The last block decoded like ffmpeg's own decoder.
    const auto* ours = reinterpret_cast<const int16_t*>(sound.Data);
    const auto* theirs = reinterpret_cast<const int16_t*>(reference.data());
    for (LONG i = sound.Samples - 500; i < sound.Samples; ++i)
        ASSERT_NEAR(ours[i], theirs[i], 2) << i;
    WAVClose(wav);
    SndFree(sound);
}

TEST_F(WavOggTest, WrittenFilesPassSoxAndLaterSoundsAreConverted) {
    QWavFile out;
    WAVCreate(out, dir_ + "mixed.wav");
    Qsnd first, second;
    Tone(first, 1001, 22050);
    WAVEFORMATEX mono8;
    WaveMakeFormat(mono8, 11025, 1, 8);
    SndMakeSilence(second, 500, mono8);
    for (LONG i = 0; i < 500; ++i)
        second.Data[i] = static_cast<BYTE>(128 + 100 * std::sin(i * 0.1));
    // The first sound saved sets the format of the file, so the order of these two saves matters:
    // the mono 8-bit sound is the one converted, and its 500 samples at 11025 Hz double to 1000
    // frames.
    WAVSave(out, first);
    WAVSave(out, second);
    WAVClose(out);
    const Bytes written = ReadBytes(dir_ + "mixed.wav");
    // The second sound became 1000 stereo 16-bit frames at 22050.
    ASSERT_EQ(written.size(), 46u + (1001u + 1000u) * 4u);
    QffInfo info;
    WAVInfo(dir_ + "mixed.wav", info);
    EXPECT_EQ(info.Sound.SampleCount, 2001);
    EXPECT_EQ(DWORD{info.Sound.FileFormat.nSamplesPerSec}, 22050u);

    // An odd data size gets its pad byte.
    QWavFile odd;
    WAVCreate(odd, dir_ + "odd.wav");
    SndMakeSilence(second, 333, mono8);
    WAVSave(odd, second);
    WAVClose(odd);
    EXPECT_EQ(ReadBytes(dir_ + "odd.wav").size(), 46u + 333u + 1u);
    if (formatstest::HaveTool("sox")) {
        // Starts at -1 so that a status never filled in fails the check for 0.
        int status = -1;
        EXPECT_EQ(formatstest::RunTool("sox --i -r " + dir_ + "mixed.wav", &status), "22050\n");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(formatstest::RunTool("sox --i -c " + dir_ + "mixed.wav"), "2\n");
        EXPECT_EQ(formatstest::RunTool("sox --i -s " + dir_ + "mixed.wav"), "2001\n");
        // 333 and not 334: the pad byte must stay out of the data size.
        EXPECT_EQ(formatstest::RunTool("sox --i -s " + dir_ + "odd.wav"), "333\n");
    }
    SndFree(first);
    SndFree(second);
}

TEST_F(WavOggTest, DamagedWavFilesAreRefused) {
    QWavFile out;
    WAVCreate(out, dir_ + "good.wav");
    Qsnd sound;
    Tone(sound, 4000, 8000);
    WAVSave(out, sound);
    WAVClose(out);
    const Bytes good = ReadBytes(dir_ + "good.wav");
    // One way to spoil the good file, which is 46 + 16,000 bytes long. A row either cuts the file
    // or overwrites four bytes, little-endian.
    struct Damage {
        size_t cut; // bytes kept, 0 for all
        // 0 means no overwriting, so a row cannot change the very first byte.
        size_t at;  // byte to overwrite
        DWORD value;
        bool opens; // the damaged file still opens
    };
    // Cuts at 11, 30 and 44 end inside the RIFF header, the format chunk and the data chunk
    // header; one at 1000 only loses samples. Offset 16 is the format chunk's size, 32 the block
    // alignment with the bits per sample after it, and 8 the form type, whose W becomes V. Wrong
    // sizes at 4 (RIFF) and 42 (data) are tolerated.
    const Damage damages[] = {
        {11, 0, 0, false},          {30, 0, 0, false},
        {44, 0, 0, false},          {1000, 0, 0, true},
        {0, 16, 0x7FFFFFF0, false}, {0, 16, 2, false},
        {0, 4, 0xFFFFFFF0, true},   {0, 42, 0xFFFFFFF0, true},
        {0, 32, 0, false},          {0, 8, 0x45564157 ^ 1, false},
    };
    for (const Damage& d : damages) {
        Bytes bad(good.begin(), d.cut ? good.begin() + static_cast<long>(d.cut) : good.end());
        if (d.at)
            for (int i = 0; i < 4; ++i)
                bad[d.at + i] = static_cast<BYTE>(d.value >> (8 * i));
        WriteBytes(dir_ + "bad.wav", bad);
        QWavFile wav;
        MonCatchNext();
        WAVOpen(wav, dir_ + "bad.wav");
        EXPECT_EQ(ErrNone(), d.opens) << d.cut << " " << d.at;
        if (!ErrNone()) {
            EXPECT_EQ(ErrGetFamily(), kErrFamilyWav);
            EXPECT_EQ(ErrGetCode(), 1);
            // Leaves no error behind for the next row's check. A file that failed to open is not
            // closed either.
            ErrClear();
            continue;
        }
        Qsnd back;
        WAVLoad(wav, back, 0, 0, 100000);
        // A data size of 0xFFFFFFF0 claims far more than the file holds; the load must not return
        // more than the 4000 frames really present.
        EXPECT_LE(back.Samples, 4000);
        WAVClose(wav);
        SndFree(back);
    }
    SndFree(sound);
}

TEST_F(WavOggTest, OggRoundTripsItsLengthAndSeeksToTheSampleAskedFor) {
    QOggFile out;
    OggCreate(out, dir_ + "tone.ogg");
    Qsnd sound;
    Tone(sound, 44100, 44100);
    OggSave(out, sound);
    OggClose(out);

    QffInfo info;
    OggInfo(dir_ + "tone.ogg", info);
    EXPECT_EQ(info.Sound.SampleCount, 44100);
    EXPECT_EQ(WORD{info.Sound.PcmFormat.nChannels}, 2);
    EXPECT_EQ(info.Sound.CodecName, "Ogg Vorbis audio codec");

    QOggFile in;
    OggOpen(in, dir_ + "tone.ogg");
    Qsnd all, part;
    OggLoad(in, all, 0, 0, 44100);
    ASSERT_EQ(all.Samples, 44100);
    OggLoad(in, part, 1000, 0, 10);
    ASSERT_EQ(part.Samples, 10);
    // Two decodes of the same file must agree to the byte, which the lossy codec does not allow
    // against the original tone. A frame is 4 bytes, so 40 bytes cover all ten.
    EXPECT_EQ(std::memcmp(part.Data, all.Data + 1000 * 4, 40), 0) << "the sample read after seeking to 1000";
    // The decoded sample at 1000 is the one written there, within the
    // codec's loss.
    const auto* written = reinterpret_cast<const int16_t*>(sound.Data);
    const auto* decoded = reinterpret_cast<const int16_t*>(part.Data);
    // Index 2000 is the left channel of frame 1000. The sine changes by about 255 per frame there,
    // so 600 allows for the codec's loss yet catches a seek that is several frames off.
    EXPECT_NEAR(decoded[0], written[2000], 600);
    // The position counts frames and stands after the last one read: 1000 + 10.
    EXPECT_EQ(in.Lib.position, 1010);
    OggClose(in);
    if (formatstest::HaveTool("ffprobe")) {
        EXPECT_EQ(
            formatstest::RunTool("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of "
                                 "csv=p=0 " +
                                 dir_ + "tone.ogg"),
            "vorbis,44100,2\n");
    }
    // Damaged copies.
    const Bytes good = ReadBytes(dir_ + "tone.ogg");
    // No outcome is fixed for a cut: the open may fail with the expected error, or it may succeed,
    // and then loading past the cut has to return. 16 bytes end inside the first Ogg page header,
    // which takes at least 27.
    for (size_t cut : {size_t{16}, size_t{300}, good.size() / 2}) {
        WriteBytes(dir_ + "bad.ogg", Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
        QOggFile bad;
        MonCatchNext();
        OggOpen(bad, dir_ + "bad.ogg");
        if (!ErrNone()) {
            EXPECT_EQ(ErrGetFamily(), kErrFamilyMovie);
            EXPECT_EQ(ErrGetCode(), 6);
            ErrClear();
            continue;
        }
        OggLoad(bad, part, 20000, 0, 30000);
        OggClose(bad);
    }
    SndFree(sound);
    SndFree(all);
    SndFree(part);
}

} // namespace

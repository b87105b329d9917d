/*
 * Writes a second kind of project document as one flat byte stream and puts it in a compound file
 * or a plain one. Archive appends values in sequence; the clip functions start from a common head
 * and add the fields of their kind; Serialize joins strings, settings and tracks. Apart from a few
 * length prefixes nothing marks where a field begins, so the order of the appends is the format.
 * Path lists are the exception to the handwritten bytes: they are stored by the CzPaths class
 * itself.
 */
#include "media/projects/tests/NkWriter.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "vector/paths/CRectd.h"
#include "vector/paths/objects/CzPaths.h"

namespace nktest {

Archive& Archive::U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
}
// The wider integer writers are built on the narrower ones, low half first, so the byte order is
// the same on any host.
Archive& Archive::U16(uint16_t v) {
    return U8(uint8_t(v)).U8(uint8_t(v >> 8));
}
Archive& Archive::U32(uint32_t v) {
    return U16(uint16_t(v)).U16(uint16_t(v >> 16));
}
// Copies the bytes in host order, which matches the integers on a little-endian machine.
Archive& Archive::F64(double v) {
    uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
    return *this;
}
// Writes a length prefix that grows with the text, and no terminator. 0xFF announces a 16-bit
// length and 0xFFFF after it a 32-bit one, so a text of 255 characters already needs the longer
// form: 5 characters start with 05, 300 with FF 2C 01.
Archive& Archive::Text(const std::string& text) {
    if (text.size() < 255) {
        U8(uint8_t(text.size()));
    } else if (text.size() < 65535) {
        U8(0xFF).U16(uint16_t(text.size()));
    } else {
        U8(0xFF).U16(0xFFFF).U32(uint32_t(text.size()));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}
Archive& Archive::Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}
Archive& Archive::Zero(size_t count) {
    bytes.insert(bytes.end(), count, 0);
    return *this;
}

// Produces five header words, the 444-byte image and a closing zero word. The third header word is
// the length of the whole block, 20 + 444 + 4 = 468, and the fifth that of the image, so all of
// these change together if the image does.
Bytes PackedSettings(uint32_t formatId, uint16_t channels, uint16_t bits, uint32_t rate) {
    Bytes image(444, 0);
    // Writes without a bounds check; every offset used below lies inside the 444 bytes.
    auto put16 = [&](size_t at, uint16_t v) {
        image[at] = uint8_t(v);
        image[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, uint16_t(v));
        put16(at + 2, uint16_t(v >> 16));
    };
    put32(0, 444);
    put16(4, 1);      // video
    put16(6, 1);      // audio
    put32(28, 29970); // rate x 1000
    put16(32, 320);
    put16(34, 240);
    put16(44, 24);
    put16(56, channels);
    put16(58, bits);
    put32(60, rate);
    Archive a;
    a.U32(0x4453565A).U32(1).U32(uint32_t(20 + 444 + 4)).U32(formatId).U32(444);
    a.Raw(image).U32(0); // no block of the format's own
    return a.bytes;
}

// The length prefix counts the packed bytes but not itself.
Bytes SettingsBlock(const Bytes& packed) {
    Archive a;
    a.U32(uint32_t(packed.size())).Raw(packed);
    return a.bytes;
}

// Lays out a 120-byte fixed part, three words, the keys at 8 bytes each and then the options. Two
// keys and 16 option bytes give 120 + 12 + 16 + 16 = 164.
Bytes PackedGeteff(const Geteff& e) {
    Bytes fixed(120, 0);
    // Longer names are cut so that a zero byte remains before the next field: 19 characters from
    // offset 4 end at 22, and the module starts at 24.
    std::memcpy(&fixed[4], e.name.data(), std::min<size_t>(e.name.size(), 19));
    std::memcpy(&fixed[24], e.module.data(), std::min<size_t>(e.module.size(), 12));
    // The part before the first dot; without a dot find returns npos and the whole name is taken.
    std::string base = e.module.substr(0, e.module.find('.'));
    std::memcpy(&fixed[37], base.data(), std::min<size_t>(base.size(), 8));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fixed[at + i] = uint8_t(v >> (8 * i));
    };
    auto putF = [&](size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(at, v);
    };
    put32(48, e.direction);
    put32(56, 100);
    put32(60, 1);
    put32(64, 1);
    put32(68, 0x0000FF00);
    put32(76, e.identity);
    put32(80, e.caps);
    put32(88, e.flags);
    putF(100, 0.5f);
    putF(104, 0.5f);
    // Only the length of the options is in the fixed part. Their bytes come last, after the keys.
    put32(112, uint32_t(e.options.size()));
    Archive a;
    a.Raw(fixed).U32(15).U32(uint32_t(e.keys.size())).U32(0);
    for (auto& [position, progress] : e.keys) {
        uint32_t v;
        std::memcpy(&v, &progress, 4);
        a.U32(position).U32(v);
    }
    a.Raw(e.options);
    return a.bytes;
}

// Takes 96 bytes plus four per character: six words, the font, the point size, the character count
// and the text. "Hello" makes 116.
Bytes ClrText(const std::string& text, int align, const std::string& face, double points) {
    Archive a;
    a.U32(1).U32(0).U32(uint32_t(align)).U32(0).U32(0);
    a.U32(1);
    // A LOGFONTA: height at 0, weight at 16, face name at 28. The name is cut to 31 characters to
    // keep its terminator.
    Bytes lf(60, 0);
    const int32_t height = -32;
    std::memcpy(&lf[0], &height, 4);
    lf[16] = 0x90; // weight 400
    lf[17] = 0x01;
    std::memcpy(&lf[28], face.data(), std::min<size_t>(face.size(), 31));
    a.Raw(lf).F64(points);
    a.U32(uint32_t(text.size()));
    // The unsigned type keeps characters above 0x7F from being sign-extended: 0xE9 is written as
    // E9 00, followed by a zero word.
    for (unsigned char c : text)
        a.U16(c).U16(0);
    return a.bytes;
}

// Stores count ellipses through the real archive classes. The third coordinate grows with i, so
// the paths differ from each other.
Bytes PathList(int count) {
    CzPaths paths;
    for (int i = 0; i < count; ++i) {
        CzPaths one;
        one.fnCreateEllipse(CRectd(0, 0, 10.0 + i, 20.0), 4);
        paths.fnAddPaths(&one, 1);
    }
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << paths;
        // CArchive buffers its output; closing it flushes the rest into the file before the length
        // is read.
        ar.Close();
    }
    // Has to come before Detach, which hands over the buffer and leaves the file empty.
    const UINT length = UINT(file.GetLength());
    BYTE* data = file.Detach();
    Bytes out(data, data + length);
    // After Detach the buffer belongs to this function, and CMemFile allocates it with malloc by
    // default.
    free(data);
    return out;
}

namespace {

// The common start of every clip: eight words and 80 zero bytes, 112 in all. The kind appears
// twice; a nonzero storedKind replaces the second one, so a test can make the two disagree.
Archive Head(uint32_t kind, const Base& b) {
    Archive a;
    a.U32(kind).U32(b.start).U32(b.offset).U32(7200000).U32(b.duration).U32(0);
    a.U32(b.storedKind ? b.storedKind : kind).U32(1).Zero(80);
    return a;
}

// Clips that refer to a file continue with its path and two words, the second being the file time.
Archive FileHead(uint32_t kind, const Base& b, const std::string& path, uint32_t fileTime) {
    Archive a = Head(kind, b);
    a.Text(path).U32(77).U32(fileTime);
    return a;
}

} // namespace

// Two zero words come before the fades here, whereas AudioClip starts with the fades and has a
// single zero word after the volume.
Bytes VideoClip(const Base& b, const std::string& path, uint32_t fadeIn, uint32_t fadeOut, double volume,
                uint32_t fileTime) {
    Archive a = FileHead(1, b, path, fileTime);
    a.U32(0).U32(0).U32(fadeIn).U32(fadeOut).F64(volume);
    return a.bytes;
}

// The byte rate is rate * 4 for two channels of two bytes, so 44100 gives 176400. The file time is
// fixed.
Bytes AudioClip(const Base& b, const std::string& path, uint32_t fadeIn, uint32_t fadeOut, double volume,
                uint32_t rate) {
    Archive a = FileHead(2, b, path, 1000000000);
    a.U32(fadeIn).U32(fadeOut).F64(volume).U32(0);
    // WAVEFORMATEX: PCM, 2 channels, rate, bytes per second, align 4, 16 bits, no extra.
    a.U16(1).U16(2).U32(rate).U32(rate * 4).U16(4).U16(16).U16(0);
    return a.bytes;
}

Bytes ImageClip(const Base& b, const std::string& path) {
    Archive a = FileHead(4, b, path, 1000000000);
    a.Text("second").U32(0).U32(0);
    return a.bytes;
}

Bytes ColorClip(const Base& b, uint32_t colour) {
    Archive a = Head(32, b);
    a.U32(colour);
    return a.bytes;
}

// A style below 100 is followed by one path list per character of the text; from 100 on, the clip
// ends with the style word.
Bytes TitleClip(const Base& b, const std::string& text, int align, uint32_t style) {
    Archive a = Head(16, b);
    a.Raw(ClrText(text, align)).U32(style);
    if (style < 100)
        for (size_t i = 0; i < text.size(); ++i)
            a.Raw(PathList(1));
    return a.bytes;
}

Bytes EffectClip(const Base& b, const Bytes& packed) {
    Archive a = Head(64, b);
    a.U32(uint32_t(packed.size())).Raw(packed);
    return a.bytes;
}

// Accepts any kind and writes nothing after the head, which also gives clips of unknown kinds or
// ones cut short.
Bytes BareClip(uint32_t kind, const Base& b) {
    return Head(kind, b).bytes;
}

// The version string decides which fields exist. "1.01" goes straight from valueA to the tracks,
// other versions add valueB, 496 zero bytes and relative, and "3.00" and "4.00" also add valueC.
Bytes Serialize(const Doc& d) {
    Archive a;
    a.Text(d.version).Text(d.text1).Text(d.text2).Text(d.text3).Raw(d.settings1).U32(d.valueA);
    if (d.version != "1.01")
        a.U32(d.valueB).Zero(496).U32(d.relative);
    if (d.version == "3.00" || d.version == "4.00")
        a.U32(d.valueC);
    for (const Track& t : d.tracks) {
        // A negative count means the real number of clips; zero or more is written as given, even
        // if it does not match.
        a.U32(t.type).U32(t.count >= 0 ? uint32_t(t.count) : uint32_t(t.clips.size()));
        for (const Bytes& clip : t.clips)
            a.Raw(clip);
    }
    a.Raw(d.settings2);
    return a.bytes;
}

// Clips are assigned by index, so a new Doc must already have at least four tracks. The title uses
// style 105 and therefore carries no path lists.
Doc SampleProject() {
    Doc d;
    d.settings1 = SettingsBlock(PackedSettings(16));
    Geteff fade;
    fade.caps = 0x100;
    fade.flags = 0x100;
    fade.options = Bytes(16, 0xA5);
    d.tracks[0].clips = {VideoClip({0, 0, 5000}, "/media/first.avi", 1, 0, 1.0),
                         EffectClip({0, 0, 1000}, PackedGeteff(fade)),
                         ImageClip({0, 0, 4000}, "/media/still.png"), ColorClip({0, 0, 2000}, 0x336699)};
    d.tracks[1].clips = {TitleClip({1000, 0, 3000}, "Hello", 1, 105)};
    d.tracks[2].clips = {AudioClip({0, 500, 10000}, "/media/music.wav", 1, 1, 0.8, 44100)};
    d.tracks[3].clips = {AudioClip({2000, 0, 4000}, "/media/voice.wav", 0, 0, 1.5, 22050)};
    return d;
}

// Stores contents as a single stream in a new compound file, replacing an existing one. Any
// failing step gives false, and both interfaces are released on each path that obtained them.
bool WriteCompound(const std::string& path, const Bytes& contents, const std::string& streamName) {
    const std::u16string wide = kn::ToOle(path);
    IStorage* storage = nullptr;
    if (FAILED(StgCreateDocfile(reinterpret_cast<const OLECHAR*>(wide.c_str()),
                                STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)))
        return false;
    const std::u16string name = kn::ToOle(streamName);
    IStream* stream = nullptr;
    bool ok =
        SUCCEEDED(storage->CreateStream(reinterpret_cast<const OLECHAR*>(name.c_str()),
                                        STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));
    if (ok) {
        ULONG written = 0;
        // A short write counts as a failure even when the call itself succeeds.
        ok = SUCCEEDED(stream->Write(contents.data(), ULONG(contents.size()), &written)) &&
             written == contents.size();
        stream->Release();
    }
    // Commit is skipped once an earlier step has failed.
    ok = ok && SUCCEEDED(storage->Commit(0));
    storage->Release();
    return ok;
}

void WritePlain(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads through stream buffer iterators, which do not skip whitespace bytes. A file that cannot be
// opened gives an empty result, just as an empty file does.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace nktest

/*
 * Turns a description of a vector document into file bytes, together with a map from field names
 * to their places. WriteBody lays out the object list, the optional tail and the font data;
 * WriteDoc writes the header, calls WriteBody and then stores the result either as it is or cut
 * into blocks. Both append through a Builder, which looks up each field's name among the patches,
 * so a test can damage one field while the others are still written from the description. The body
 * has a Builder of its own, so its offsets start at 0 and its class numbers at 1.
 */
#include "vector/objects/tests/DocWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace zvxtest {

namespace {

// Little-endian bytes with named fields; a patched field is written with
// the patch's bytes instead.
class Builder {
public:
    explicit Builder(const Patches& patches) : m_patches(patches) {}

    // Each write to the output goes through here. A patch replaces the whole value and may have
    // another length: the recorded size is then the patch's, and later fields move accordingly. A
    // count or length written as a field of its own doesn't follow a patch to the data it
    // describes, which is how a test makes the two disagree. Names must be unique, since a
    // repeated one would append its bytes but keep only the last place.
    void Put(const std::string& name, const Bytes& value) {
        auto it = m_patches.find(name);
        const Bytes& b = it != m_patches.end() ? it->second : value;
        out.fields[name] = Field{out.bytes.size(), b.size()};
        out.bytes.insert(out.bytes.end(), b.begin(), b.end());
    }
    // The namespace has to be spelled out in these calls, because the member functions hide the
    // free functions of the same names.
    void I32(const std::string& name, int32_t v) { Put(name, zvxtest::I32(v)); }
    void U32(const std::string& name, uint32_t v) { Put(name, zvxtest::U32(v)); }
    void F64(const std::string& name, double v) { Put(name, zvxtest::F64(v)); }
    void U8(const std::string& name, uint8_t v) { Put(name, Bytes{v}); }

    // The archive's count: a 16-bit word below 0xFFFF, else 0xFFFF and 32 bits.
    void Count(const std::string& name, uint32_t n) {
        // 0xFFFE is still a plain word, FE FF. 0xFFFF itself needs the long form, FF FF FF FF 00
        // 00, since the word alone marks that form.
        Bytes b = n < 0xFFFF ? U16(static_cast<uint16_t>(n)) : Bytes{0xFF, 0xFF};
        if (n >= 0xFFFF) {
            const Bytes d = zvxtest::U32(n);
            b.insert(b.end(), d.begin(), d.end());
        }
        Put(name, b);
    }

    // An object's tag: its class record the first time the class occurs,
    // then a reference to the class's number. Classes and objects share one
    // numbering from 1.
    void ObjectTag(const std::string& prefix, const std::string& className) {
        // For a first object with two keys, CvxObj takes number 1, the object 2, CzKeyParam 3 and
        // the keys 4 and 5. The next object is then tagged 0x8001 and its keys 0x8003. A patched
        // tag or class record changes the bytes only; the numbering goes on as if the field had
        // been written unpatched.
        auto it = m_classes.find(className);
        if (it == m_classes.end()) {
            Put(prefix + "tag", U16(0xFFFF));
            // The record is the schema word 0, the length of the name as a word, and the name
            // without a terminator.
            Bytes record = U16(0);
            const Bytes len = U16(static_cast<uint16_t>(className.size()));
            record.insert(record.end(), len.begin(), len.end());
            record.insert(record.end(), className.begin(), className.end());
            Put(prefix + "class", record);
            m_classes[className] = m_next++;
        } else {
            Put(prefix + "tag", U16(static_cast<uint16_t>(0x8000 | it->second)));
        }
        ++m_next; // the object's own number
    }

    // A path record: node count, nodes, closed flag, layer marker and three
    // reserved doubles; an empty path is its count alone.
    void Path(const std::string& prefix, const PathSpec& p) {
        // Comes from the description, so patching it claims more or fewer nodes than those that
        // follow.
        I32(prefix + "count", static_cast<int32_t>(p.nodes.size()));
        if (p.nodes.empty())
            return;
        for (size_t k = 0; k < p.nodes.size(); ++k)
            Put(prefix + "node[" + std::to_string(k) + "]", Node(p.nodes[k]));
        I32(prefix + "closed", p.closed);
        // The layer marker is stored as a double, 1.0 or 0.0. With the three zeros after it the
        // tail is 32 bytes, written as one field.
        Bytes tail = zvxtest::F64(p.layer ? 1.0 : 0.0);
        for (int k = 0; k < 3; ++k) {
            const Bytes z = zvxtest::F64(0.0);
            tail.insert(tail.end(), z.begin(), z.end());
        }
        Put(prefix + "tail", tail);
    }

    // A path list: its count, then each path as "<prefix>path[j].".
    void Paths(const std::string& countName, const std::string& prefix, const std::vector<PathSpec>& paths) {
        I32(countName, static_cast<int32_t>(paths.size()));
        for (size_t j = 0; j < paths.size(); ++j)
            Path(prefix + "path[" + std::to_string(j) + "].", paths[j]);
    }

    // A node: anchor, incoming and outgoing control points (x, y each),
    // then six 32-bit words: type, the two control flags, selected, a
    // reserved word and the hit detail.
    static Bytes Node(const tagZNODE& n) {
        // Six doubles and six words give 6 * 8 + 6 * 4 = 72 bytes, the size DocumentTest asserts
        // for tagZNODE. Writing member by member keeps the test's bytes independent of how the
        // structure lies in memory.
        Bytes b;
        for (double d :
             {n.dptNode.x, n.dptNode.y, n.dptCtlPrev.x, n.dptCtlPrev.y, n.dptCtlNext.x, n.dptCtlNext.y}) {
            const Bytes x = zvxtest::F64(d);
            b.insert(b.end(), x.begin(), x.end());
        }
        for (int32_t v : {n.nNodeType, n.bCtlPrev, n.bCtlNext, n.bSelected, n.nReserved, n.nHitDetail}) {
            const Bytes x = zvxtest::I32(v);
            b.insert(b.end(), x.begin(), x.end());
        }
        return b;
    }

    // A motion: the route, then its keys as an object array; a null object
    // (the tag 0) for the first key when asked.
    void Motion(const std::string& prefix, const PathSpec& route, const std::vector<KeySpec>& keys,
                bool nullKey) {
        Path(prefix + "route.", route);
        // Counts a null first key too, because its tag still takes a place in the array.
        Count(prefix + "keys.count", static_cast<uint32_t>(keys.size()));
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string kp = prefix + "key[" + std::to_string(k) + "].";
            if (k == 0 && nullKey) {
                // A null object brings no class record and takes no number, so the first real key
                // after it introduces the class if no earlier object has.
                Put(kp + "tag", U16(0));
                continue;
            }
            const KeySpec& key = keys[k];
            ObjectTag(kp, "CzKeyParam");
            F64(kp + "time", key.time);
            F64(kp + "len", key.len);
            F64(kp + "cx", key.cx);
            F64(kp + "cy", key.cy);
            F64(kp + "angle", key.angle);
            U32(kp + "fade", key.fade);
            // The style goes out raw. After its tag a key takes 5 * 8 + 4 + 8728 = 8772 bytes.
            Put(kp + "style", Bytes(key.style.begin(), key.style.end()));
        }
    }

    // The reserved motion: an empty route and no keys.
    void ReservedMotion(const std::string& prefix) {
        I32(prefix + "reserved.route", 0);
        Count(prefix + "reserved.keys", 0);
    }

    // A text object's tail: the text record, the flag, the base point and
    // the commands with their types and sizes.
    void TextTail(const std::string& prefix, const TextSpec& t) {
        Put(prefix + "text.record", t.record);
        U32(prefix + "text.flag", t.flag);
        Bytes base = zvxtest::F64(t.baseX);
        const Bytes y = zvxtest::F64(t.baseY);
        base.insert(base.end(), y.begin(), y.end());
        Put(prefix + "text.base", base);
        U32(prefix + "cmds.count", static_cast<uint32_t>(t.commands.size()));
        for (size_t c = 0; c < t.commands.size(); ++c) {
            const std::string cp = prefix + "cmd[" + std::to_string(c) + "].";
            U32(cp + "type", t.commands[c].type);
            // The size of the described data, not of a patch: patching "data" alone leaves this
            // word unchanged.
            U32(cp + "size", static_cast<uint32_t>(t.commands[c].data.size()));
            Put(cp + "data", t.commands[c].data);
        }
    }

    // The vector program's records after the list; the font table only
    // from version 86.
    void Tail(const TailSpec& t, uint32_t version) {
        U32("guides.colour", t.guideColour);
        // The loop runs over pointers to the two lists, so comparing addresses tells which side's
        // name to use. The horizontal guides must come first.
        for (const auto* side : {&t.horz, &t.vert}) {
            const std::string name = side == &t.horz ? "guides.horz" : "guides.vert";
            I32(name + ".count", static_cast<int32_t>(side->size()));
            for (size_t i = 0; i < side->size(); ++i) {
                // Position and count form one field of 8 + 4 = 12 bytes.
                Bytes g = zvxtest::F64((*side)[i].pos);
                const Bytes c = zvxtest::I32((*side)[i].count);
                g.insert(g.end(), c.begin(), c.end());
                Put(name + "[" + std::to_string(i) + "]", g);
            }
        }
        I32("guides.reserved", t.guideReserved);
        F64("guides.snap", t.guideSnap);
        I32("grid.reserved1", t.gridReserved1);
        U32("grid.colour", t.gridColour);
        Bytes spacing = zvxtest::F64(t.spacingX);
        const Bytes y = zvxtest::F64(t.spacingY);
        spacing.insert(spacing.end(), y.begin(), y.end());
        Put("grid.spacing", spacing);
        I32("grid.reserved2", t.gridReserved2);
        F64("grid.snap", t.gridSnap);
        I32("bg.kind", t.bgKind);
        U32("bg.colour", t.bgColour);
        Put("bg.video", Str(t.bgVideo));
        I32("bg.start", t.bgStart);
        Put("bg.image", Str(t.bgImage));
        I32("bg.fit", t.bgFit);
        I32("bg.centre", t.bgCentre);
        if (version <= 85)
            return;
        U32("fonts.count", static_cast<uint32_t>(t.fonts.size()));
        for (size_t i = 0; i < t.fonts.size(); ++i) {
            const std::string p = "fonts[" + std::to_string(i) + "].";
            U32(p + "no", t.fonts[i].no);
            Put(p + "face", Str(t.fonts[i].face));
        }
    }

    Written out;

private:
    // Held by reference, so the map must outlive the builder; in WriteBody and WriteDoc it is the
    // caller's argument.
    const Patches& m_patches;
    std::map<std::string, int> m_classes;
    // Starts at 1 because the tag 0 stands for a null object.
    int m_next = 1;
};

Bytes Deflate(const Bytes& in, int level) {
    // compressBound gives the largest size the stream can need. compress2 takes n as the room
    // available and sets it to the length used, to which the buffer is then cut.
    uLongf n = compressBound(in.size());
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), in.size(), level) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(n);
    return out;
}

} // namespace

Bytes I32(int32_t v) {
    Bytes b(4);
    // Copies the value as it lies in memory, so the bytes are little-endian on a little-endian
    // machine. U16 builds its two bytes by shifting and doesn't depend on that.
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes U32(uint32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes U16(uint16_t v) {
    return Bytes{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
}

Bytes F64(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// The archive's string: one length byte below 255, else 0xFF and 16 bits
// (below 0xFFFE), else 0xFF, 0xFFFF and 32 bits; then the characters.
Bytes Str(const std::string& s) {
    // The length forms at their borders: 254 characters give FE, 255 give FF FF 00, and 0xFFFE
    // give FF FF FF FE FF 00 00. 0xFFFE already takes the long form, one value earlier than in
    // Count.
    Bytes b;
    if (s.size() < 255) {
        b.push_back(static_cast<uint8_t>(s.size()));
    } else if (s.size() < 0xFFFE) {
        b.push_back(0xFF);
        const Bytes w = U16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), w.begin(), w.end());
    } else {
        b.assign(3, 0xFF);
        const Bytes d = U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), d.begin(), d.end());
    }
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Written WriteBody(const DocSpec& spec, const Patches& patches) {
    Builder w(patches);
    // Before version 87 objects are stored one by one without class tags or a count in the body;
    // their number stands only in the header's "header.objects".
    const bool oneByOne = spec.version < 87;
    if (!oneByOne)
        w.Count("list.count", static_cast<uint32_t>(spec.objects.size()));
    for (size_t i = 0; i < spec.objects.size(); ++i) {
        const ObjSpec& o = spec.objects[i];
        const std::string p = "obj[" + std::to_string(i) + "].";
        if (oneByOne) {
            // The full record: time, graphic object, hidden, motions, start paths.
            w.I32(p + "type", o.type);
            w.F64(p + "time", o.time);
        } else {
            w.ObjectTag(p, o.text ? "CObjText" : "CvxObj");
        }
        // The object's own prefix is passed on, so the names come out as "obj[0].path[1].closed".
        w.Paths(p + "paths.count", p, o.paths);
        w.Put(p + "style", Bytes(o.style.begin(), o.style.end()));
        w.U32(p + "hidden", o.hidden);
        w.Motion(p, o.route, o.keys, o.nullKey);
        w.ReservedMotion(p);
        if (oneByOne) {
            // Only the old form stores the time-0 paths separately; from 87 on the group record
            // stands in this place.
            w.Paths(p + "start.count", p + "start.", o.startPaths);
        } else {
            w.I32(p + "group.up", o.upLevel);
            w.I32(p + "group.level", o.level);
            w.I32(p + "group.next", o.next);
        }
        if (o.text)
            w.TextTail(p, *o.text);
    }
    if (spec.tail)
        w.Tail(*spec.tail, spec.version);
    // Written even when there is no font data, so the name exists with size 0.
    w.Put("font", spec.font);
    return w.out;
}

Written WriteDoc(const DocSpec& spec, const Patches& patches) {
    Builder w(patches);
    w.Put("signature", Bytes{'Z', 'L', 'V', 'X'});
    w.U32("version", spec.version);
    w.U32("reserved", 72);
    w.I32("header.objects", static_cast<int32_t>(spec.objects.size()));
    w.I32("header.width", spec.width);
    w.I32("header.height", spec.height);
    w.F64("header.pasteboard", spec.pasteboard);
    w.I32("header.frames", spec.frames);
    w.F64("header.rate", spec.rate);
    w.Put("header.first", Str(spec.first));
    w.Put("header.second", Str(spec.second));
    w.I32("header.preview", spec.preview ? 1 : 0);
    // The fields follow the description, not the flag's bytes: patching "header.preview" neither
    // adds nor removes them.
    if (spec.preview) {
        w.I32("preview.width", spec.previewImage.width);
        w.I32("preview.height", spec.previewImage.height);
        w.Put("preview.pixels", spec.previewImage.pixels);
    }
    // Finished before any block is cut, so the cuts are offsets into the body with its patches
    // already applied.
    const Written body = WriteBody(spec, patches);
    // Taken before the body is appended; added to a field's offset within a plain body, it gives
    // the place in the file.
    const size_t bodyAt = w.out.bytes.size();
    if (spec.version < 88 || spec.plainBody) {
        w.Put("body", body.bytes);
    } else {
        std::vector<size_t> ends = spec.cuts;
        // The body's end closes the last block. Sorting and removing duplicates lets cuts come in
        // any order and drops one that falls exactly on the end: cuts {500, 200, 500} in a body of
        // 900 bytes give blocks ending at 200, 500 and 900.
        ends.push_back(body.bytes.size());
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        w.I32("blocks.count", static_cast<int32_t>(ends.size()));
        size_t from = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            const std::string p = "block[" + std::to_string(i) + "].";
            const Bytes chunk(body.bytes.begin() + static_cast<long>(from),
                              body.bytes.begin() + static_cast<long>(std::min(ends[i], body.bytes.size())));
            // The last flag serves all later blocks: with {true, false}, block 0 is deflated and
            // blocks 1, 2 and onwards are stored.
            const bool deflated =
                spec.deflate.empty() ? true : spec.deflate[std::min(i, spec.deflate.size() - 1)];
            // Looked up here, ahead of Put, so that the length field matches the replaced data. To
            // make length and data disagree, a test patches "length" itself. The patch stands for
            // the stored bytes and isn't compressed again.
            auto patched = patches.find(p + "data");
            const Bytes data = patched != patches.end() ? patched->second : deflated ? Deflate(chunk, spec.deflateLevel) : chunk;
            w.U8(p + "flag", deflated ? 1 : 0);
            w.I32(p + "length", static_cast<int32_t>(data.size()));
            w.Put(p + "data", data);
            from = ends[i];
        }
    }
    // Only a version 89 file with blocks ends with this word.
    if (spec.version == 89 && !spec.plainBody)
        w.I32("trailer", spec.trailer);
    // Body fields keep their offsets within the body; plain bodies also
    // give them in the file.
    for (const auto& [name, field] : body.fields)
        w.out.fields["body." + name] =
            spec.version < 88 || spec.plainBody ? Field{bodyAt + field.offset, field.size} : field;
    return w.out;
}

} // namespace zvxtest

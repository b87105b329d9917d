// Motion keys, their sequences and motion paths: the timing along a route,
// key order, reversal, snapping to frames, deep copies and the records.

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"
#include "vector/paths/objects/CzMotionPath.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;
using namespace mfctest;

// A key class of the kind the object model derives: one field more, copied
// and interpolated along with the base's.
class CzTestSizeKey : public CzMotionKey {
    // The serial macros let an archive create the key by its class name, which needs a constructor
    // callable without arguments; the defaults of all three parameters provide it.
    DECLARE_SERIAL(CzTestSizeKey)
public:
    CzTestSizeKey(double t = 0.0, double len = 0.0, double size = 1.0) : CzMotionKey(t, len), m_dSize(size) {}
    // The base's time and distance come first and the size last, in the same order both ways; a
    // size written before them would be read back as the time.
    void Serialize(CArchive& ar) override {
        CzMotionKey::Serialize(ar);
        if (ar.IsStoring())
            ar << m_dSize;
        else
            ar >> m_dSize;
    }
    // Called through a base pointer, this gives an empty key of the derived class, which the
    // caller owns. Without it a deep copy would have no CzTestSizeKey to put the size in.
    CzMotionKey* fnCreateKey() const override { return new CzTestSizeKey; }
    // The base goes first because it refuses a null source and copies its own fields. A source
    // that is a plain CzMotionKey still counts as copied, and m_dSize then keeps its earlier
    // value.
    int fnCopyKey(const CzMotionKey* k) override {
        if (!CzMotionKey::fnCopyKey(k))
            return 0;
        if (auto* s = dynamic_cast<const CzTestSizeKey*>(k))
            m_dSize = s->m_dSize;
        return 1;
    }
    double m_dSize;
};
// Schema number 0 is what the archive writes after the new-class tag, ahead of the class name.
IMPLEMENT_SERIAL(CzTestSizeKey, CzMotionKey, VERSIONABLE_SCHEMA | 0)

namespace {

// A key holding values the setters would refuse, as a damaged record can.
struct RawKey : CzMotionKey {
    // The fields are assigned directly, after the base's default constructor, so no range check
    // sees them.
    RawKey(double t, double len) {
        m_dTime = t;
        m_dLen = len;
    }
};

// A route that the tests can reach.
struct MotionProbe : CzMotionPath {
    using CzMotionPath::m_path;
};

// The caller owns the sequence, and the sequence owns the keys. Since a key goes in front of those
// of equal time, pairs listed with the same time end up in reverse order.
CzMotionKeySeq* Seq(std::initializer_list<std::pair<double, double>> keys) {
    auto* s = new CzMotionKeySeq;
    for (const auto& k : keys)
        EXPECT_EQ(s->fnAddKey(new CzMotionKey(k.first, k.second)), 1);
    return s;
}

void ExpectKeys(const CzMotionKeySeq& s, std::initializer_list<std::pair<double, double>> keys) {
    // The count is checked first because fnGetKey raises an exception beyond the last key. A
    // failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(s.fnGetKeyNo(), static_cast<int>(keys.size()));
    int i = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s.fnGetKey(i)->fnGetTime(), k.first, 1e-12);
        EXPECT_NEAR(s.fnGetKey(i)->fnGetLen(), k.second, 1e-12);
        ++i;
    }
}

TEST(MotionKey, ValuesStayWithinTheUnitRange) {
    // The time 1.5 is refused, not clamped to 1, so the key keeps the default 0.0 while the valid
    // distance is taken.
    CzMotionKey k(1.5, 0.25);
    EXPECT_EQ(k.fnGetTime(), 0.0);
    EXPECT_EQ(k.fnGetLen(), 0.25);
    k.fnSetTime(0.5);
    k.fnSetTime(-0.1);
    k.fnSetTime(1.5);
    EXPECT_EQ(k.fnGetTime(), 0.5);
    k.fnSetLen(1.0);
    EXPECT_EQ(k.fnGetLen(), 1.0);
    EXPECT_EQ(k.fnVerify(), 1);
    EXPECT_EQ(RawKey(0.5, 2.0).fnVerify(), 0);

    // Copying takes only the fields within range.
    CzMotionKey c(0.1, 0.1);
    RawKey bad(0.7, -3);
    // Each field is judged by itself: 0.7 is taken, -3 is skipped so the distance stays 0.1, and
    // the call still reports success.
    EXPECT_EQ(c.fnCopyKey(&bad), 1);
    EXPECT_EQ(c.fnGetTime(), 0.7);
    EXPECT_EQ(c.fnGetLen(), 0.1);
    EXPECT_EQ(c.fnCopyKey(nullptr), 0);
    Recorded r = TakeError();
    EXPECT_EQ(r.nCode, 3200);
    EXPECT_EQ(r.nModule, 19314);

    CzMotionKey a(0.2, 0.2), b(0.6, 1.0), m;
    // The first argument is a time, not a fraction of the way. Time 0.5 lies 0.75 of the way from
    // 0.2 to 0.6, so the distance is 0.2 + 0.75 * 0.8 = 0.8.
    EXPECT_EQ(m.fnGetInBetween(0.5, &a, &b), 1);
    EXPECT_DOUBLE_EQ(m.fnGetTime(), 0.5);
    EXPECT_DOUBLE_EQ(m.fnGetLen(), 0.8);
    EXPECT_EQ(m.fnGetInBetween(0.5, &a, nullptr), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    std::unique_ptr<CzMotionKey> made(CzTestSizeKey(0.3).fnCreateKey());
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CzTestSizeKey)));
}

TEST(MotionKeySeq, DistanceAtATime) {
    struct Case {
        const char* what;
        // The braces in the table below create arrays that live as long as the table itself, so a
        // list kept in a member stays valid throughout the loop.
        std::initializer_list<std::pair<double, double>> keys;
        double t, len;
    };
    // Outside the keys the timing runs from (0, 0) to the first key and from the last key to (1,
    // 1): 0.25 gives 0.8 * 0.5 = 0.4, and 0.75 gives 0.8 + 0.2 * 0.5 = 0.9. Between keys, 0.5 is
    // 0.75 of the way, 0.1 + 0.4 * 0.75 = 0.4. In the last case interpolation would give
    // 0.1000005, so the key's own distance must be returned.
    const Case cases[] = {
        {"no keys: the time itself", {}, 0.5, 0.5},
        {"at the key", {{0.5, 0.8}}, 0.5, 0.8},
        {"from the start to the first key", {{0.5, 0.8}}, 0.25, 0.4},
        {"from the last key to the end", {{0.5, 0.8}}, 0.75, 0.9},
        {"between keys", {{0.2, 0.1}, {0.6, 0.5}}, 0.5, 0.4},
        {"within 1e-6 of a key", {{0.2, 0.1}, {0.6, 0.5}}, 0.2000005, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CzMotionKeySeq> s(Seq(c.keys));
        EXPECT_NEAR(s->fnGetLen(c.t), c.len, 1e-12);
    }
}

TEST(MotionKeySeq, NeighboursOrderAndInsertion) {
    std::unique_ptr<CzMotionKeySeq> s(Seq({{0.2, 0.1}, {0.2, 0.3}, {0.6, 0.5}}));
    struct Case {
        double t;
        int before, after;
    };
    // An index of -1 means no key on that side, and a time on a key gives that key for both. Of
    // the two keys at 0.2, the first, index 0, is reported even as the neighbour before 0.5.
    const Case cases[] = {{0.5, 0, 2}, {0.2000001, 0, 0}, {0.1, -1, 0}, {0.9, 2, -1}, {0.6, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // 7 is no possible answer here, so an output left unwritten shows up.
        int before = 7, after = 7;
        s->fnGetKeys(c.t, &before, &after);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
    int before = 7, after = 7;
    CzMotionKeySeq().fnGetKeys(0.5, &before, &after);
    EXPECT_EQ(before, -1);
    EXPECT_EQ(after, -1);

    // A key goes in front of the keys of its time.
    std::unique_ptr<CzMotionKeySeq> q(Seq({{0.2, 0}, {0.4, 0}, {0.6, 0}}));
    auto* k = new CzMotionKey(0.4, 1.0);
    ASSERT_EQ(q->fnAddKey(k), 1);
    // The same pointer comes back: the sequence stores the key it is given and makes no copy.
    EXPECT_EQ(q->fnGetKey(1), k);
    EXPECT_EQ(q->fnGetKeyOrder(0.4), 1);
    EXPECT_EQ(q->fnGetKeyOrder(0.5), -1);
    EXPECT_EQ(q->fnHaveKey(0.6000001), 1);
    // Frames: 0.6 x 10 is frame 6 of 11; 0.4 x 4 = 1.6 rounds to frame 2 of 5.
    EXPECT_EQ(q->fnGetKeyOrder(6, 11), 3);
    EXPECT_EQ(q->fnGetKeyOrder(2, 5), 1);
    // Frame 5 of 11 is time 5 / 10 = 0.5, where no key stands.
    EXPECT_EQ(q->fnHaveKey(5, 11), 0);

    EXPECT_EQ(q->fnAddKey(nullptr), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    RawKey bad(0.5, 2.0);
    // A refused key is not taken over, so one on the stack can be passed here; the count below
    // still shows four keys.
    EXPECT_EQ(q->fnAddKey(&bad), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    EXPECT_EQ(q->fnGetKeyNo(), 4);
    EXPECT_TRUE(RaisesMemory([&] { q->fnGetKey(4); }));
    q->fnDeleteKey(4); // ignored
    q->fnDeleteKey(0);
    ExpectKeys(*q, {{0.4, 1.0}, {0.4, 0}, {0.6, 0}});
    CzMotionKey* taken = q->fnGetKey(2);
    // Removing takes the key out without destroying it, unlike fnDeleteKey, so the pointer has to
    // be fetched beforehand and deleted by the caller.
    q->fnRemoveKey(2);
    delete taken;
    EXPECT_EQ(q->fnGetKeyNo(), 2);
}

TEST(MotionKeySeq, KeyAtATimeIsCopiedOrInterpolated) {
    std::unique_ptr<CzMotionKeySeq> s(Seq({{0.2, 0.4}, {0.6, 0.8}}));
    CzMotionKey out;
    // Time 0.4 is halfway between the keys, giving 0.4 + 0.5 * 0.4 = 0.6. The result is written
    // into the caller's key and the sequence gains none.
    ASSERT_EQ(s->fnGetKey(0.4, &out), 1);
    EXPECT_DOUBLE_EQ(out.fnGetTime(), 0.4);
    EXPECT_DOUBLE_EQ(out.fnGetLen(), 0.6);
    ASSERT_EQ(s->fnGetKey(0.1, &out), 1); // from (0, 0) to the first key
    EXPECT_DOUBLE_EQ(out.fnGetTime(), 0.1);
    EXPECT_DOUBLE_EQ(out.fnGetLen(), 0.2);
    ASSERT_EQ(s->fnGetKey(0.8, &out), 1); // from the last key to (1, 1)
    EXPECT_DOUBLE_EQ(out.fnGetLen(), 0.9);
    ASSERT_EQ(s->fnGetKey(0.6, &out), 1);
    EXPECT_DOUBLE_EQ(out.fnGetLen(), 0.8);
    // An empty sequence has no key to give and returns 0, but that is no error, so no code is
    // recorded. fnGetLen differs: without keys it returns the time itself.
    EXPECT_EQ(CzMotionKeySeq().fnGetKey(0.5, &out), 0);
    EXPECT_EQ(TakeError().nCode, 0);
    EXPECT_EQ(s->fnGetKey(0.5, nullptr), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    // A null element is the class library's exception inside: 5800.
    s->SetAtGrow(2, nullptr);
    EXPECT_EQ(s->fnGetKey(0.9, &out), 0);
    EXPECT_EQ(TakeError().nCode, 5800);
    // The distance has no status to return, so a failure inside reads as 0.0 and no exception
    // reaches the caller.
    EXPECT_EQ(s->fnGetLen(0.9), 0.0);
}

TEST(MotionKeySeq, MovingReversingAndRemapping) {
    std::unique_ptr<CzMotionKeySeq> s(Seq({{0.2, 0.1}, {0.7, 0.9}}));
    // Each time t becomes 1 - t, so 0.7 becomes 0.3 and 0.2 becomes 0.8; the keys must also change
    // places for the times to stay ascending.
    s->fnReverseKeys();
    ExpectKeys(*s, {{0.3, 0.1}, {0.8, 0.9}});

    // Moving puts the key back into time order, so its index can change: the key from index 0 is
    // at index 1 afterwards, and the next move has to address it there.
    ASSERT_EQ(s->fnMoveKey(0, 0.9), 1);
    ExpectKeys(*s, {{0.8, 0.9}, {0.9, 0.1}});
    ASSERT_EQ(s->fnMoveKey(1, 1.5), 1); // keeps its time
    ExpectKeys(*s, {{0.8, 0.9}, {0.9, 0.1}});
    // An index past the end is reported as 5800, the code of an exception caught inside, not as
    // the 3200 of a refused argument.
    EXPECT_EQ(s->fnMoveKey(2, 0.5), 0);
    EXPECT_EQ(TakeError().nCode, 5800);
    // A key that cannot go back into order stays where it was.
    auto* bad = new RawKey(0.95, 2.0);
    // The distance 2.0 would make fnAddKey refuse this key, so it is placed directly. The sequence
    // owns it from here on, and fnDeleteKey frees it below.
    s->SetAtGrow(2, bad);
    EXPECT_EQ(s->fnMoveKey(2, 0.1), 0);
    EXPECT_EQ(s->fnGetKey(2), bad);
    EXPECT_EQ(bad->fnGetTime(), 0.95);
    s->fnDeleteKey(2);
    // Clears the error the failed move recorded, so that it cannot be taken for one from the cases
    // below.
    c32ResetDLLErrInfo();

    struct Case {
        const char* what;
        std::initializer_list<std::pair<double, double>> keys;
        int frames;
        // 1 when the remapping dropped a key, 0 when every key was kept.
        int result;
        std::initializer_list<std::pair<double, double>> after;
    };
    // A key's frame is its time times (frames - 1), rounded, and its new time is that frame
    // divided back. With 11 frames 0.33 and 0.34 both give frame 3, so the later one goes and 0.3
    // remains; 0.56 gives 5.6, frame 6, time 0.6. With one frame every key falls on frame 0 and
    // the first survives.
    const Case cases[] = {
        {"11 frames: 0.34 lands on 0.33's frame",
         {{0.33, 0.1}, {0.34, 0.2}, {0.8, 0.5}},
         11,
         1,
         {{0.3, 0.1}, {0.8, 0.5}}},
        {"11 frames, nothing shared", {{0.04, 0.1}, {0.56, 0.5}}, 11, 0, {{0.0, 0.1}, {0.6, 0.5}}},
        {"1 frame keeps the first key at 0", {{0.3, 0.2}, {0.5, 0.4}, {0.9, 0.6}}, 1, 1, {{0.0, 0.2}}},
        // With no frames at all the first key's frame, rounded from -time,
        // is -1 from time 0.5 on: the frame before any key.
        {"0 frames, first key at 0.6", {{0.6, 0.2}}, 0, 1, {}},
        {"0 frames, first key at 0.4", {{0.4, 0.2}}, 0, 0, {{0.0, 0.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CzMotionKeySeq> r(Seq(c.keys));
        EXPECT_EQ(r->fnRemapKeys(c.frames), c.result);
        ExpectKeys(*r, c.after);
    }
}

TEST(MotionKeySeq, DeepCopyThroughTheKeysOwnClasses) {
    CzMotionKeySeq src;
    ASSERT_EQ(src.fnAddKey(new CzTestSizeKey(0.2, 0.3, 5.0)), 1);
    ASSERT_EQ(src.fnAddKey(new CzMotionKey(0.7, 0.6)), 1);
    CzMotionKeySeq copy;
    // This key must be gone after the copy: the source's keys replace what the sequence held and
    // are not merged with it.
    ASSERT_EQ(copy.fnAddKey(new CzMotionKey(0.1, 0.1)), 1);
    ASSERT_EQ(copy.fnCopyKeySeq(&src), 1);
    ExpectKeys(copy, {{0.2, 0.3}, {0.7, 0.6}});
    ASSERT_NE(copy.fnGetKey(0), src.fnGetKey(0));
    auto* sized = dynamic_cast<CzTestSizeKey*>(copy.fnGetKey(0));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->m_dSize, 5.0);
    EXPECT_FALSE(copy.fnGetKey(1)->IsKindOf(RUNTIME_CLASS(CzTestSizeKey)));
    // Onto itself nothing is lost.
    ASSERT_EQ(copy.fnCopyKeySeq(&copy), 1);
    EXPECT_EQ(copy.fnGetKeyNo(), 2);

    // A null source fails, yet the destination is emptied all the same; a caller cannot count on
    // its old keys after a failure.
    EXPECT_EQ(copy.fnCopyKeySeq(nullptr), 0);
    EXPECT_EQ(TakeError().nCode, 3200);
    EXPECT_EQ(copy.fnGetKeyNo(), 0);
    // A null element of the source is the class library's exception inside:
    // 5800, and the copy is empty.
    src.SetAtGrow(2, nullptr);
    EXPECT_EQ(copy.fnCopyKeySeq(&src), 0);
    EXPECT_EQ(TakeError().nCode, 5800);
    EXPECT_EQ(copy.fnGetKeyNo(), 0);
}

// --------------------------------------------------------------- records

Bytes Key(double t, double len) {
    return Concat({Double(t), Double(len)});
}

// A 16-bit count of 2, the tag FFFF for a new class, schema 0, the name's length 11 and the name
// precede the first key. The archive numbers the class 1 and that key 2, so the second key needs
// only the tag 8001: class number 1 with the high bit set.
const Bytes kTwoKeys = Concat({{0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0B, 0x00},
                               Text("CzMotionKey"),
                               Key(0.25, 0.5),
                               {0x01, 0x80},
                               Key(0.75, 0.9)});

TEST(MotionRecord, TwoBaseKeysStoreOneClassRecordAndOneClassTag) {
    std::unique_ptr<CzMotionKeySeq> s(Seq({{0.25, 0.5}, {0.75, 0.9}}));
    EXPECT_EQ(Store([&](CArchive& ar) { ar << *s; }), kTwoKeys);
    // The operator and Serialize give identical bytes: the sequence writes no class record or
    // header of its own.
    EXPECT_EQ(Store([&](CArchive& ar) { s->Serialize(ar); }), kTwoKeys);

    CzMotionKeySeq back;
    ASSERT_EQ(back.fnAddKey(new CzMotionKey(0.5, 0.5)), 1); // replaced by the record
    Load(kTwoKeys, [&](CArchive& ar) { ar >> back; });
    ExpectKeys(back, {{0.25, 0.5}, {0.75, 0.9}});
    CzMotionKeySeq again;
    Load(kTwoKeys, [&](CArchive& ar) { again.Serialize(ar); });
    ExpectKeys(again, {{0.25, 0.5}, {0.75, 0.9}});

    // Derived key classes come back as themselves.
    CzMotionKeySeq mixed;
    ASSERT_EQ(mixed.fnAddKey(new CzTestSizeKey(0.1, 0.2, 3.0)), 1);
    ASSERT_EQ(mixed.fnAddKey(new CzMotionKey(0.5, 0.6)), 1);
    const Bytes bytes = Store([&](CArchive& ar) { ar << mixed; });
    CzMotionKeySeq read;
    Load(bytes, [&](CArchive& ar) { ar >> read; });
    ExpectKeys(read, {{0.1, 0.2}, {0.5, 0.6}});
    auto* sized = dynamic_cast<CzTestSizeKey*>(read.fnGetKey(0));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->m_dSize, 3.0);
}

TEST(MotionRecord, OtherClassesDamagedAndSharedKeysAreRefused) {
    auto read = [](CArchive& ar) {
        CzMotionKeySeq s;
        ar >> s;
    };
    // Builds a sequence of one key whose class is named here for the first time. The name's length
    // goes into the low byte of a 16-bit field, so names must stay below 256 characters.
    auto first = [](const std::string& name, const Bytes& record) {
        return Concat(
            {{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, static_cast<BYTE>(name.size()), 0x00}, Text(name), record});
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // The repeated key is the tag 0002, the archive's number for the first key just read. In the
    // last case the count FFFF announces a 32-bit count, here 7FFFFFFF, with two bytes left behind
    // it.
    const Case cases[] = {
        {"a class nobody registered", first("CzNoSuchKey", Key(0.1, 0.2)), CArchiveException::badClass},
        // A registered serial class that is not a key class.
        {"an object array", first("CObArray", {0x00, 0x00}), CArchiveException::badClass},
        {"the key handed out again",
         Concat({{0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0B, 0x00},
                 Text("CzMotionKey"),
                 Key(0.1, 0.2),
                 {0x02, 0x00}}),
         CArchiveException::badIndex},
        {"cut inside the second key", Bytes(kTwoKeys.begin(), kTwoKeys.end() - 3),
         CArchiveException::endOfFile},
        {"a count larger than the bytes left",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00},
         CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCause(c.bytes, read), c.cause);
    }
    // A key of an earlier sequence of the same archive has its owner.
    std::unique_ptr<CzMotionKeySeq> one(Seq({{0.25, 0.5}}));
    // The second sequence holds one element, the tag 0002. Object numbers run on through the whole
    // archive, so it names the key that the first sequence owns; accepting it would have both
    // sequences delete the same key.
    const Bytes shared = Concat({Store([&](CArchive& ar) { ar << *one; }), {0x01, 0x00, 0x02, 0x00}});
    CzMotionKeySeq a, b;
    EXPECT_EQ(LoadCause(shared, [&](CArchive& ar) { ar >> a >> b; }), CArchiveException::badIndex);
    ExpectKeys(a, {{0.25, 0.5}});
    EXPECT_EQ(b.fnGetKeyNo(), 0);
    // A sequence narrowed to a derived key class refuses base keys, and
    // still reads its own class.
    CzMotionKeySeq narrow;
    narrow.fnSetKeyClass(RUNTIME_CLASS(CzTestSizeKey));
    EXPECT_EQ(LoadCause(kTwoKeys, [&](CArchive& ar) { ar >> narrow; }), CArchiveException::badClass);
    EXPECT_EQ(narrow.fnGetKeyNo(), 0);
    CzMotionKeySeq sized;
    ASSERT_EQ(sized.fnAddKey(new CzTestSizeKey(0.3, 0.4, 2.0)), 1);
    const Bytes sizedBytes = Store([&](CArchive& ar) { ar << sized; });
    // The same narrowed sequence is read again: a refused record leaves it usable, and its key
    // class stays set.
    Load(sizedBytes, [&](CArchive& ar) { ar >> narrow; });
    ExpectKeys(narrow, {{0.3, 0.4}});
    // What was read before the damage stays, owned by the sequence.
    CzMotionKeySeq partial;
    EXPECT_EQ(LoadCause(Bytes(kTwoKeys.begin(), kTwoKeys.end() - 3), [&](CArchive& ar) { ar >> partial; }),
              CArchiveException::endOfFile);
    ExpectKeys(partial, {{0.25, 0.5}});
}

// ----------------------------------------------------------- motion paths

TEST(MotionPath, OffsetsAlongTheRoute) {
    MotionProbe m;
    // The route is 100 long and runs along x, so an x offset is the distance fraction times 100.
    Fill(m.m_path, {Line(0, 0), Line(100, 0)});
    EXPECT_EQ(m.fnHaveAnimation(), 1); // a route without keys
    // The offset is the position at the first time minus the position at the second. Without keys
    // time equals distance, which gives 100 - 0.
    const CPointd whole = m.fnGetOffset(1.0, 0.0);
    EXPECT_NEAR(whole.x, 100, 1e-9);
    EXPECT_NEAR(whole.y, 0, 1e-9);
    const CPointd none = m.fnGetOffset(0.3, 0.3);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.y, 0.0);
    ASSERT_EQ(m.fnAddKey(new CzMotionKey(0.5, 0.8)), 1);
    const CPointd half = m.fnGetOffset(0.5, 0.0);
    EXPECT_NEAR(half.x, 80, 1e-9);
    // Time 0.25 lies at 0.4 of the route and 0.75 at 0.9, so the offset is negative, 40 - 90 =
    // -50.
    const CPointd back = m.fnGetOffset(0.25, 0.75);
    EXPECT_NEAR(back.x, 40 - 90, 1e-9);
    const CPointd noRoute = m.fnGetKeySeq()->fnGetOffset(nullptr, 1.0, 0.0);
    EXPECT_EQ(noRoute.x, 0.0);
    EXPECT_EQ(noRoute.y, 0.0);

    MotionProbe still;
    // A single node has no length to travel. One key does not make that an animation, but two do,
    // even at the same distance.
    Fill(still.m_path, {Line(5, 5)});
    ASSERT_EQ(still.fnAddKey(new CzMotionKey(0.5, 0.5)), 1);
    EXPECT_EQ(still.fnHaveAnimation(), 0);
    ASSERT_EQ(still.fnAddKey(new CzMotionKey(0.7, 0.5)), 1);
    EXPECT_EQ(still.fnHaveAnimation(), 1);
    MotionProbe flat;
    // Two nodes on one spot count as no route either: without keys there is nothing to animate.
    Fill(flat.m_path, {Line(5, 5), Line(5, 5)});
    EXPECT_EQ(flat.fnHaveAnimation(), 0);
}

TEST(MotionPath, CopyClearReverseAndRecord) {
    MotionProbe m;
    Fill(m.m_path, {Line(0, 0), Line(100, 0), Line(100, 50)});
    ASSERT_EQ(m.fnAddKey(new CzMotionKey(0.2, 0.1)), 1);
    ASSERT_EQ(m.fnAddKey(new CzMotionKey(0.7, 0.9)), 1);

    MotionProbe keysOnly;
    // The flags choose the parts to copy; with the keys alone the destination's route stays empty.
    ASSERT_EQ(keysOnly.fnCopyMotion(&m, MOTION_KEYS), 1);
    EXPECT_EQ(keysOnly.m_path.fnGetNodeNo(), 0);
    ExpectKeys(*keysOnly.fnGetKeySeq(), {{0.2, 0.1}, {0.7, 0.9}});
    MotionProbe both;
    ASSERT_EQ(both.fnCopyMotion(&m, MOTION_ROUTE | MOTION_KEYS), 1);
    EXPECT_TRUE(both.m_path == m.m_path);
    both.fnClearMotion(MOTION_ROUTE);
    EXPECT_EQ(both.m_path.fnGetNodeNo(), 0);
    EXPECT_EQ(both.fnGetKeyNo(), 2);
    both.fnClearMotion(MOTION_KEYS);
    EXPECT_EQ(both.fnGetKeyNo(), 0);

    const Bytes bytes = Store([&](CArchive& ar) { ar << m; });
    // The route's record, then the keys'.
    const Bytes route = Store([&](CArchive& ar) { ar << m.m_path; });
    const Bytes keys = Store([&](CArchive& ar) { ar << *m.fnGetKeySeq(); });
    // The two records follow each other with no header or separator, so reading must take the
    // route first.
    EXPECT_EQ(bytes, Concat({route, keys}));
    MotionProbe read;
    Load(bytes, [&](CArchive& ar) { ar >> read; });
    EXPECT_TRUE(read.m_path == m.m_path);
    ExpectKeys(*read.fnGetKeySeq(), {{0.2, 0.1}, {0.7, 0.9}});

    // Route and keys turn round together: the old end (100, 50) becomes node 0 and the old start
    // (0, 0) node 2, while the key times are mirrored as by fnReverseKeys.
    ASSERT_EQ(m.fnReverseMotion(), 1);
    ExpectKeys(*m.fnGetKeySeq(), {{0.3, 0.1}, {0.8, 0.9}});
    EXPECT_EQ(m.m_path.fnGetNode(0)->dptNode.y, 50.0);
    EXPECT_EQ(m.m_path.fnGetNode(2)->dptNode.x, 0.0);
}

} // namespace

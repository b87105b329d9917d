// The archive's byte format: strings, counts, object and class tags, and
// the errors of damaged or hostile archives.

#include <memory>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"

using namespace mfctest;

// A key of a motion: two doubles, serial with a versionable schema 0. It
// remembers the schema its archive reported.
class CzMotionKey : public CObject {
    // Gives the class its runtime class, the factory a loading archive creates objects with, and
    // the typed operator>> that the tests below use.
    DECLARE_SERIAL(CzMotionKey)
public:
    // The default arguments make this the default constructor too, which the factory needs: an
    // object is created empty and then filled by Serialize.
    CzMotionKey(double t = 0, double len = 0) : m_dTime(t), m_dLen(len) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_dTime << m_dLen;
        } else {
            // The schema is not part of this record. It comes from the class tag the archive read
            // earlier, and is asked for before the fields, where a class would choose its layout
            // by it.
            m_nSchemaSeen = ar.GetObjectSchema();
            ar >> m_dTime >> m_dLen;
        }
    }
    double m_dTime;
    double m_dLen;
    // Only loading sets this, so an object built by a test keeps 0.
    UINT m_nSchemaSeen = 0;
};
// VERSIONABLE_SCHEMA lets a stored schema other than 0 through to Serialize. The flag itself is
// not written: the class tag holds a plain 0.
IMPLEMENT_SERIAL(CzMotionKey, CObject, VERSIONABLE_SCHEMA | 0)

// A second serial class, schema 3, not versionable.
class CTestMark : public CObject {
    DECLARE_SERIAL(CTestMark)
public:
    CTestMark(LONG n = 0) : m_n(n) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_n;
        else
            ar >> m_n;
    }
    LONG m_n;
};
// Without VERSIONABLE_SCHEMA the stored schema has to match 3 exactly; a 2 is refused with
// badSchema before any record is read.
IMPLEMENT_SERIAL(CTestMark, CObject, 3)

// An object that refers to another object (or to itself) in its record.
class CTestLink : public CObject {
    DECLARE_SERIAL(CTestLink)
public:
    // Writing a pointer stores the whole object behind it, so a chain of links becomes records
    // nested in each other, and reading it back recurses in the same way.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_pOther;
        else
            ar >> m_pOther;
    }
    // Not owned: there is no destructor to free it, so a test that loads links deletes each one
    // itself. Null ends a chain and is stored as the null tag.
    CObject* m_pOther = nullptr;
};
IMPLEMENT_SERIAL(CTestLink, CObject, 1)

namespace {

// The tag of a class seen for the first time: 0xFFFF, the schema as 16 bits, the length of the
// name as 16 bits, then the name without a terminator. Here the schema is 0 and the length 0x000B,
// the 11 letters of CzMotionKey.
const Bytes kKeyClass = Concat({{0xFF, 0xFF, 0x00, 0x00, 0x0B, 0x00}, Text("CzMotionKey")});
const Bytes kMarkClass = Concat({{0xFF, 0xFF, 0x03, 0x00, 0x09, 0x00}, Text("CTestMark")});

// The 16 bytes CzMotionKey::Serialize writes, time first and then length.
Bytes KeyRecord(double t, double len) {
    return Concat({Double(t), Double(len)});
}

// A string length and the bytes expected in front of the characters.
struct StringCase {
    int length;
    Bytes prefix;
};

class ArchiveStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStringTest, LengthPrefixAndRoundTrip) {
    const StringCase& c = GetParam();
    CString s;
    // The letters repeat every 26 places, so text shifted by a few bytes would not compare equal.
    for (int i = 0; i < c.length; ++i)
        s += static_cast<char>('a' + i % 26);
    Bytes bytes = Store([&](CArchive& ar) { ar << s; });
    // An assertion and not an expectation, because the comparisons below read prefix and text by
    // these sizes and would run past a shorter result.
    ASSERT_EQ(bytes.size(), c.prefix.size() + static_cast<size_t>(c.length));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.prefix.size())), c.prefix);
    EXPECT_EQ(0, std::memcmp(bytes.data() + c.prefix.size(), static_cast<LPCSTR>(s),
                             static_cast<size_t>(c.length)));
    CString back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_TRUE(back == s);
}

// The lengths sit on both sides of each change of prefix. One byte serves up to 254; 0xFF then
// announces 16 bits, up to 0xFFFD. 0xFFFE marks a wide string, so 65534 already needs the third
// form: 0xFF, 0xFFFF, then 32 bits. 70000 is 0x11170, stored as 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Lengths, ArchiveStringTest,
                         ::testing::Values(StringCase{0, {0x00}}, StringCase{254, {0xFE}},
                                           StringCase{255, {0xFF, 0xFF, 0x00}},
                                           StringCase{65533, {0xFF, 0xFD, 0xFF}},
                                           StringCase{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                                           StringCase{65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                                           StringCase{70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}}));

TEST(ArchiveString, WideStringsAreReadAsUtf8) {
    // The 0xFFFE marker, then the UTF-16 string's own prefix: 3 characters.
    Bytes shortForm = {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 0xE9, 0x00, 0xAC, 0x20};
    CString s;
    Load(shortForm, [&](CArchive& ar) { ar >> s; });
    // The three UTF-16 units 0x0061, 0x00E9 and 0x20AC become one, two and three bytes of UTF-8,
    // six in all.
    EXPECT_STREQ(static_cast<LPCSTR>(s), "a\xC3\xA9\xE2\x82\xAC");

    // A 16-bit inner prefix of 300 characters.
    Bytes longForm = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    // The inner prefix was 0xFF followed by 0x012C, which is 300. It counts characters and not
    // bytes, so 600 bytes follow.
    for (int i = 0; i < 300; ++i) {
        longForm.push_back('x');
        longForm.push_back(0);
    }
    Load(longForm, [&](CArchive& ar) { ar >> s; });
    EXPECT_EQ(s.GetLength(), 300);
}

TEST(ArchiveString, HostileOrShortLengthsAreEndOfFile) {
    auto read = [](CArchive& ar) {
        CString s;
        ar >> s;
    };
    // A 32-bit length of 0xFFFFFFFF with nothing behind it.
    EXPECT_EQ(LoadCause({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, read), CArchiveException::endOfFile);
    // Five characters are announced and two are there.
    EXPECT_EQ(LoadCause({0x05, 'a', 'b'}, read), CArchiveException::endOfFile);
    // Two wide characters need four bytes and only three follow, so the data ends in the middle of
    // a character.
    EXPECT_EQ(LoadCause({0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'}, read), CArchiveException::endOfFile);
    // 0xFF promises a 16-bit length, but a single byte is left: the prefix itself is cut off.
    EXPECT_EQ(LoadCause({0xFF, 0x00}, read), CArchiveException::endOfFile);
}

TEST(ArchiveCount, SixteenBitsOrEscapeAndThirtyTwoBits) {
    // 0xFFFF is the escape to 32 bits, so that count itself has to take the long form, while
    // 0xFFFE still fits in two bytes. Strings differ here, since their prefix also reserves
    // 0xFFFE.
    struct {
        DWORD_PTR count;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes) << c.count;
        DWORD_PTR back = 0;
        Load(bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
        EXPECT_EQ(back, c.count);
    }
}

TEST(ArchiveScalars, LittleEndianWidths) {
    Bytes bytes = Store([](CArchive& ar) {
        // The casts choose the overload and with it the stored width: 1, 2, 4, 4, 1, 2, 4 and 8
        // bytes, 26 together with no padding in between.
        ar << static_cast<BYTE>(0x01) << static_cast<WORD>(0x0302) << static_cast<LONG>(-2)
           << static_cast<DWORD>(0x07060504) << 'z' << static_cast<short>(-1) << 1.0f << 0.5;
    });
    Bytes expected = Concat({{0x01, 0x02, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x05, 0x06, 0x07, 'z', 0xFF,
                              0xFF, 0x00, 0x00, 0x80, 0x3F},
                             Double(0.5)});
    EXPECT_EQ(bytes, expected);
    Load(bytes, [](CArchive& ar) {
        BYTE by;
        WORD w;
        LONG l;
        DWORD dw;
        char ch;
        short sh;
        float f;
        double d;
        ar >> by >> w >> l >> dw >> ch >> sh >> f >> d;
        EXPECT_EQ(by, 1);
        EXPECT_EQ(w, 0x0302);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(dw, 0x07060504u);
        EXPECT_EQ(ch, 'z');
        EXPECT_EQ(sh, -1);
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(d, 0.5);
    });
}

// Keys k1, k2, the first again, a mark, a third key, the mark again, null.
Bytes ObjectSequenceBytes() {
    // Classes and objects share one numbering from 1, given out as they first appear: key class 1,
    // k1 2, k2 3, mark class 4, m1 5, k3 6. A known class is written as its number with the top
    // bit set, so 0x8001 starts k2 and k3. A bare number refers back to an object: 0x0002 is k1
    // and 0x0005 is m1. Zero is null.
    return Concat({kKeyClass,
                   KeyRecord(0.0, 0.25),
                   {0x01, 0x80},
                   KeyRecord(0.5, 0.75),
                   {0x02, 0x00},
                   kMarkClass,
                   Long(42),
                   {0x01, 0x80},
                   KeyRecord(1.0, 1.0),
                   {0x05, 0x00},
                   {0x00, 0x00}});
}

TEST(ArchiveObjects, TagsOfNewClassesKnownClassesReferencesAndNull) {
    CzMotionKey k1(0.0, 0.25), k2(0.5, 0.75), k3(1.0, 1.0);
    CTestMark m1(42);
    Bytes bytes = Store([&](CArchive& ar) {
        ar << &k1 << &k2 << &k1 << &m1 << &k3 << &m1;
        ar.WriteObject(nullptr);
    });
    EXPECT_EQ(bytes, ObjectSequenceBytes());

    CObject* read[7] = {};
    Load(bytes, [&](CArchive& ar) {
        // Reading as CObject accepts both classes; the actual ones are checked afterwards.
        for (CObject*& p : read)
            p = ar.ReadObject(RUNTIME_CLASS(CObject));
    });
    // Only four of the seven results are separate objects. Entries 2 and 5 are the same pointers
    // as 0 and 3 and would be deleted twice, and entry 6 is null.
    std::unique_ptr<CObject> own[] = {std::unique_ptr<CObject>(read[0]), std::unique_ptr<CObject>(read[1]),
                                      std::unique_ptr<CObject>(read[3]), std::unique_ptr<CObject>(read[4])};
    // These two stop the test before the static casts below, which are valid only for the right
    // classes.
    ASSERT_TRUE(read[0]->IsKindOf(RUNTIME_CLASS(CzMotionKey)));
    ASSERT_TRUE(read[3]->IsKindOf(RUNTIME_CLASS(CTestMark)));
    EXPECT_EQ(read[2], read[0]);
    EXPECT_EQ(read[5], read[3]);
    EXPECT_EQ(read[6], nullptr);
    EXPECT_EQ(static_cast<CzMotionKey*>(read[1])->m_dLen, 0.75);
    EXPECT_EQ(static_cast<CTestMark*>(read[3])->m_n, 42);
    EXPECT_EQ(static_cast<CzMotionKey*>(read[4])->m_dTime, 1.0);
}

TEST(ArchiveObjects, ObjectArrayAsTheMotionSequenceWritesIt) {
    CzMotionKey k1(0.0, 0.0), k2(1.0, 1.0);
    CObArray keys;
    keys.Add(&k1);
    keys.Add(&k2);
    // The array writes its count as WriteCount does, 0x0002 here, and then each element as an
    // object. The second key therefore carries the short class tag 0x8001 and not the name again.
    Bytes bytes = Store([&](CArchive& ar) { keys.Serialize(ar); });
    EXPECT_EQ(bytes,
              Concat({{0x02, 0x00}, kKeyClass, KeyRecord(0.0, 0.0), {0x01, 0x80}, KeyRecord(1.0, 1.0)}));

    CObArray back;
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(static_cast<CzMotionKey*>(back[1])->m_dTime, 1.0);
    // CObArray holds bare pointers and does not delete its elements.
    for (INT_PTR i = 0; i < back.GetSize(); ++i)
        delete back[i];
}

TEST(ArchiveObjects, TypedExtractionReadsWithTheExpectedClass) {
    CTestMark m(7);
    Bytes bytes = Store([&](CArchive& ar) { ar << &m; });
    // operator>> of a serial class expects that class.
    EXPECT_EQ(LoadCause(bytes,
                        [](CArchive& ar) {
                            CzMotionKey* p = nullptr;
                            // The stored object is a CTestMark, so this throws badClass and the
                            // delete after it is not reached; p exists only to give the extraction
                            // its type.
                            ar >> p;
                            delete p;
                        }),
              CArchiveException::badClass);
    CTestMark* p = nullptr;
    Load(bytes, [&](CArchive& ar) { ar >> p; });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_n, 7);
    delete p;
}

TEST(ArchiveObjects, ReferenceToAnObjectOfAnotherClassIsBadClass) {
    CzMotionKey k;
    // The second write stores only a reference, the tag 0x0002.
    Bytes bytes = Store([&](CArchive& ar) { ar << &k << &k; });
    CObject* first = nullptr;
    EXPECT_EQ(LoadCause(bytes,
                        [&](CArchive& ar) {
                            // Kept outside the lambda, because the next read throws and the object
                            // still has to be deleted afterwards.
                            first = ar.ReadObject(RUNTIME_CLASS(CzMotionKey));
                            // No class name stands at this place in the bytes. The check has to
                            // look at the class of the object the reference leads to.
                            ar.ReadObject(RUNTIME_CLASS(CTestMark));
                        }),
              CArchiveException::badClass);
    delete first;
}

TEST(ArchiveObjects, ReadingNewObjectsRefusesReferencesToEarlierOnes) {
    CzMotionKey k;
    // The bytes hold a new key, a null and a reference to the first key, one for each way
    // ReadNewObject can answer.
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << &k;
        ar.WriteObject(nullptr);
        ar << &k;
    });
    CObject* first = nullptr;
    // Starts as something other than null, so the check below proves that the read stored a null
    // here.
    CObject* null = &k;
    EXPECT_EQ(LoadCause(bytes,
                        [&](CArchive& ar) {
                            first = ar.ReadNewObject(RUNTIME_CLASS(CzMotionKey));
                            null = ar.ReadNewObject(RUNTIME_CLASS(CzMotionKey));
                            // ReadObject would return the first key again. ReadNewObject refuses
                            // with badIndex, so a caller that owns each result cannot receive the
                            // same object twice.
                            ar.ReadNewObject(RUNTIME_CLASS(CzMotionKey));
                        }),
              CArchiveException::badIndex);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(null, nullptr);
    delete first;
    // The class is checked as by ReadObject.
    EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar.ReadNewObject(RUNTIME_CLASS(CTestMark)); }),
              CArchiveException::badClass);
}

TEST(ArchiveObjects, SelfReferenceInsideTheObjectsOwnRecord) {
    CTestLink link;
    link.m_pOther = &link;
    Bytes bytes = Store([&](CArchive& ar) { ar << &link; });
    // The object is numbered 2 before its record is written.
    EXPECT_EQ(bytes, Concat({{0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}, Text("CTestLink"), {0x02, 0x00}}));
    CTestLink* back = nullptr;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    ASSERT_NE(back, nullptr);
    // The reader, too, has to number the object before reading its record; otherwise the inner tag
    // 0x0002 would name an object not yet known.
    EXPECT_EQ(back->m_pOther, back);
    delete back;
}

TEST(ArchiveObjects, LargeMapsUseTheThirtyTwoBitTags) {
    // 0x7FFF keys take the numbers 2 .. 0x8000; the mark's class is 0x8001.
    std::vector<std::unique_ptr<CzMotionKey>> keys;
    // The key class takes number 1, so keys[i] has number i + 2. With 0x7FFF keys the numbers
    // reach the point where 15 bits no longer suffice.
    for (int i = 0; i < 0x7FFF; ++i)
        keys.push_back(std::make_unique<CzMotionKey>(0.0, 0.0));
    CTestMark m1(1), m2(2);
    Bytes bytes = Store([&](CArchive& ar) {
        for (auto& k : keys)
            ar << k.get();
        ar << &m1 << &m2;
        // Three neighbouring numbers around the change of form: 0x7FFE still fits in a 16-bit tag,
        // 0x7FFF is itself the marker for a long tag, and 0x8000 would collide with the class bit.
        ar << keys[0x7FFC].get() << keys[0x7FFD].get() << keys[0x7FFE].get();
    });
    // A long tag is 0x7FFF followed by 32 bits, whose top bit now marks a class. The second mark
    // thus names class 0x8001 as 0x80008001, stored as 01 80 00 80. The first mark still spells
    // out its class name.
    Bytes tail = Concat({kMarkClass,
                         Long(1),
                         {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80},
                         Long(2),
                         {0xFE, 0x7F},                           // key number 0x7FFE
                         {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00},   // key number 0x7FFF
                         {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}}); // key number 0x8000
    ASSERT_GE(bytes.size(), tail.size());
    // Only the end is compared byte by byte; the keys before it use the forms already checked
    // above.
    EXPECT_EQ(Bytes(bytes.end() - static_cast<ptrdiff_t>(tail.size()), bytes.end()), tail);

    std::vector<std::unique_ptr<CObject>> read;
    CObject* refs[3] = {};
    Load(bytes, [&](CArchive& ar) {
        // The keys and both marks are new objects and are owned by the vector. The three
        // references are read apart from them, because they point at objects the vector already
        // owns.
        for (int i = 0; i < 0x7FFF + 2; ++i)
            read.emplace_back(ar.ReadObject(nullptr));
        for (CObject*& p : refs)
            p = ar.ReadObject(RUNTIME_CLASS(CzMotionKey));
    });
    ASSERT_EQ(read.size(), 0x8001u);
    EXPECT_TRUE(read[0x7FFF + 1]->IsKindOf(RUNTIME_CLASS(CTestMark)));
    // Index 0x7FFF is the first mark and 0x8000 the second, the one whose class came from a long
    // tag.
    EXPECT_EQ(static_cast<CTestMark*>(read[0x7FFF + 1].get())->m_n, 2);
    EXPECT_EQ(refs[0], read[0x7FFC].get());
    EXPECT_EQ(refs[1], read[0x7FFD].get());
    EXPECT_EQ(refs[2], read[0x7FFE].get());
}

TEST(ArchiveObjects, VersionableClassReadsAnotherSchemaAndReportsIt) {
    // The same key record stored under schema 7.
    Bytes bytes = Concat({{0xFF, 0xFF, 0x07, 0x00, 0x0B, 0x00},
                          Text("CzMotionKey"),
                          KeyRecord(0.5, 0.5),
                          {0x01, 0x80},
                          KeyRecord(0.25, 0.25)});
    CzMotionKey* k1 = nullptr;
    CzMotionKey* k2 = nullptr;
    Load(bytes, [&](CArchive& ar) { ar >> k1 >> k2; });
    ASSERT_TRUE(k1 && k2);
    EXPECT_EQ(k1->m_nSchemaSeen, 7u);
    // The second key's tag is only 0x8001 and carries no schema, so the 7 has to be remembered
    // along with the class.
    EXPECT_EQ(k2->m_nSchemaSeen, 7u);
    delete k1;
    delete k2;

    CzMotionKey own;
    // Shows the other side: a key stored by this program reports the class's own schema, 0.
    Load(Store([&](CArchive& ar) { ar << &own; }), [&](CArchive& ar) { ar >> k1; });
    EXPECT_EQ(k1->m_nSchemaSeen, 0u);
    delete k1;
}

TEST(ArchiveErrors, DamagedObjectTags) {
    // Two reads, because the last two cases begin with an intact mark and fail only at the tag
    // behind it. The other cases fail on the first read. The unique_ptr frees that mark when the
    // second read throws.
    auto readAny = [](CArchive& ar) {
        std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
        std::unique_ptr<CObject> q(ar.ReadObject(nullptr));
    };
    // Where several checks could refuse a tag, the cause tells which one did. In the last two
    // cases the number exists but is of the wrong kind: 1 is the mark's class, used as an object,
    // and 2 is the mark, used as a class in 0x8002.
    struct {
        const char* what;
        Bytes bytes;
        int cause;
    } cases[] = {
        {"unknown class", Concat({{0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00}, Text("Unknown")}),
         CArchiveException::badClass},
        {"class without a factory", Concat({{0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00}, Text("CFile")}),
         CArchiveException::badClass},
        {"name too long for a class", Concat({{0xFF, 0xFF, 0x00, 0x00, 0x40, 0x00}, Bytes(64, 'A')}),
         CArchiveException::badClass},
        {"stored schema 2 of a schema-3 class",
         Concat({{0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00}, Text("CTestMark")}), CArchiveException::badSchema},
        {"object not read yet", {0x05, 0x00}, CArchiveException::badIndex},
        {"class not read yet", {0x01, 0x80}, CArchiveException::badIndex},
        {"class number 0", {0x00, 0x80}, CArchiveException::badIndex},
        {"large object tag out of range", {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, CArchiveException::badIndex},
        {"object reference to a class number", Concat({kMarkClass, Long(1), {0x01, 0x00}}),
         CArchiveException::badIndex},
        {"class reference to an object number", Concat({kMarkClass, Long(1), {0x02, 0x80}}),
         CArchiveException::badIndex},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadCause(c.bytes, readAny), c.cause) << c.what;
}

TEST(ArchiveErrors, EveryTruncationOfAnObjectSequenceIsEndOfFile) {
    Bytes full = ObjectSequenceBytes();
    // Cuts the 94 bytes at each length from 0 to 93. The closing null tag counts as well, so even
    // a cut of one byte must be noticed.
    for (size_t n = 0; n < full.size(); ++n) {
        Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        // Lives outside the lambda, so the objects read before the cut are freed after the
        // exception.
        std::vector<std::unique_ptr<CObject>> owned;
        int cause = LoadCause(cut, [&](CArchive& ar) {
            for (int i = 0; i < 7; ++i) {
                CObject* p = ar.ReadObject(nullptr);
                // The places of the new objects in the sequence. Places 2 and 5 are references to
                // objects already owned, and 6 is null.
                if (i == 0 || i == 1 || i == 3 || i == 4)
                    owned.emplace_back(p);
            }
        });
        EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << n;
    }
}

TEST(ArchiveErrors, HostileCountsAreRefusedBeforeAllocating) {
    // The escape 0xFFFF and then 0x7FFFFFFF, more than two billion elements, with two bytes behind
    // it. Each container has to compare the count with what is left before it reserves memory.
    Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CObArray().Serialize(ar); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CDWordArray().Serialize(ar); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CStringArray().Serialize(ar); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CObList().Serialize(ar); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CMapStringToOb().Serialize(ar); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(hugeCount, [](CArchive& ar) { CArray<CString>().Serialize(ar); }),
              CArchiveException::endOfFile);
    // Four DWORDs announced, three present.
    Bytes shortArray = {0x04, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(LoadCause(shortArray, [](CArchive& ar) { CDWordArray().Serialize(ar); }),
              CArchiveException::endOfFile);
}

TEST(ArchiveErrors, CheckAvailableCountsBufferAndFile) {
    Bytes ten(10, 0);
    Load(ten, [](CArchive& ar) {
        BYTE b;
        ar >> b; // the rest now sits in the buffer
        // One byte of ten was used, so nine are left, counted across the buffer and the file.
        EXPECT_EQ(ar.GetBytesLeft(), 9u);
        ar.CheckAvailable(9, 1);
        // The arguments are a count and the size of one element: 4 times 2 is 8, which fits in the
        // nine bytes left.
        ar.CheckAvailable(4, 2);
        // No elements need no bytes, whatever the size of one.
        ar.CheckAvailable(0, 100);
    });
    // Nothing has been read in these archives yet, so the ten bytes are still to come from the
    // file and have to be counted there.
    EXPECT_EQ(LoadCause(ten, [](CArchive& ar) { ar.CheckAvailable(11, 1); }), CArchiveException::endOfFile);
    EXPECT_EQ(LoadCause(ten, [](CArchive& ar) { ar.CheckAvailable(6, 2); }), CArchiveException::endOfFile);
    // 2^62 elements of 8 bytes make 2^65, which wraps to 0 in 64 bits. A check that simply
    // multiplied would let this through.
    EXPECT_EQ(LoadCause(ten, [](CArchive& ar) { ar.CheckAvailable(1ull << 62, 8); }),
              CArchiveException::endOfFile);
}

TEST(ArchiveModes, WritingALoadingArchiveOrReadingAStoringOne) {
    EXPECT_EQ(LoadCause({0x01, 0x02}, [](CArchive& ar) { ar << static_cast<WORD>(1); }),
              CArchiveException::readOnly);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    EXPECT_FALSE(ar.IsLoading());
    WORD w = 0;
    try {
        ar >> w;
        // Reached only if the extraction did not throw.
        FAIL() << "read from a storing archive";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
        e->Delete();
    }
}

TEST(ArchiveBuffer, SmallAndCallerBuffersGiveTheSameBytes) {
    CzMotionKey k1(0.0, 0.25), k2(0.5, 0.75), k3(1.0, 1.0);
    CTestMark m1(42);
    // The archive works in this array, which outlives it: the archive is destroyed inside Store.
    BYTE buffer[128];
    Bytes bytes = Store(
        [&](CArchive& ar) {
            ar << &k1 << &k2 << &k1 << &m1 << &k3 << &m1;
            ar.WriteObject(nullptr);
        },
        128, buffer);
    EXPECT_EQ(bytes, ObjectSequenceBytes());

    // Strings longer than the buffer, read through a small one.
    CString big('q', 1000);
    // The long strings exceed both the 100 bytes asked for here and the 128 for loading, so a
    // string has to pass in more than one piece. The short one between them shows that the
    // position is right after each long transfer.
    Bytes strings = Store([&](CArchive& ar) { ar << big << CString("tail") << big; }, 100);
    Load(
        strings,
        [&](CArchive& ar) {
            CString a, b, c;
            ar >> a >> b >> c;
            EXPECT_TRUE(a == big);
            EXPECT_TRUE(b == "tail");
            EXPECT_TRUE(c == big);
        },
        128);
}

TEST(ArchiveBuffer, ReadReturnsWhatIsThereAndCloseGivesUnreadBytesBack) {
    Bytes data;
    // Byte i holds i modulo 256, so a value tells its position in the data.
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<BYTE>(i));
    CMemFile file(data.data(), static_cast<UINT>(data.size()));
    {
        CArchive ar(&file, CArchive::load, 128);
        WORD w = 0;
        ar >> w;
        // Bytes 0 and 1 are 0x00 and 0x01, low byte first.
        EXPECT_EQ(w, 0x0100);
        BYTE chunk[200];
        // More than the buffer holds, so the read has to join what is left in the buffer with
        // further bytes from the file, positions 2 to 201.
        EXPECT_EQ(ar.Read(chunk, 200), 200u);
        EXPECT_EQ(chunk[0], 2);
        EXPECT_EQ(chunk[199], 201 % 256);
        ar.Close();
    }
    // The archive read ahead, but the file stands after the last byte used.
    EXPECT_EQ(file.GetPosition(), 202u);
    CArchive ar(&file, CArchive::load);
    BYTE rest[200];
    // 300 less 202 leaves 98. Read reports the short count and does not throw, unlike the
    // extraction operators.
    EXPECT_EQ(ar.Read(rest, 200), 98u);
    EXPECT_EQ(rest[0], 202);
}

TEST(ArchiveBuffer, DestructionWritesTheBufferUnlessToldNotTo) {
    CMemFile flushed, dropped;
    {
        CArchive ar(&flushed, CArchive::store);
        ar << static_cast<DWORD>(1);
    }
    {
        CArchive ar(&dropped, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << static_cast<DWORD>(1);
    }
    EXPECT_EQ(flushed.GetLength(), 4u);
    EXPECT_EQ(dropped.GetLength(), 0u);
}

TEST(ArchiveText, LinesWithEitherLineEnd) {
    Bytes bytes = Store([](CArchive& ar) { ar.WriteString("one\r\ntwo\nthree"); });
    // WriteString stores the bare characters, with no length in front and no change to the line
    // ends, unlike operator<< for a string.
    EXPECT_EQ(bytes, Text("one\r\ntwo\nthree"));
    Load(bytes, [](CArchive& ar) {
        CString line;
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_TRUE(line == "one");
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_TRUE(line == "two");
        // The last line has no line end but still counts as a line; only the call after it reports
        // the end.
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_TRUE(line == "three");
        EXPECT_FALSE(ar.ReadString(line));
    });
    Load(bytes, [](CArchive& ar) {
        char line[8];
        EXPECT_STREQ(ar.ReadString(line, sizeof line), "one");
        EXPECT_STREQ(ar.ReadString(line, sizeof line), "two");
        EXPECT_STREQ(ar.ReadString(line, sizeof line), "three");
        // This overload reports the end with a null pointer, where the CString one returns FALSE.
        EXPECT_EQ(ar.ReadString(line, sizeof line), nullptr);
    });
}

TEST(ArchiveGeometry, PointsSizesAndRectanglesAsLongs) {
    Bytes bytes = Store([](CArchive& ar) { ar << CPoint(1, -1) << CSize(2, 3) << CRect(4, 5, 6, 7); });
    // Each value is a run of 32-bit numbers without a count or tag: x and y, then cx and cy, then
    // left, top, right and bottom.
    EXPECT_EQ(bytes, Concat({Long(1), Long(-1), Long(2), Long(3), Long(4), Long(5), Long(6), Long(7)}));
    Load(bytes, [](CArchive& ar) {
        CPoint p;
        CSize s;
        CRect r;
        ar >> p >> s >> r;
        EXPECT_TRUE(p == CPoint(1, -1));
        EXPECT_TRUE(s == CSize(2, 3));
        EXPECT_TRUE(r == CRect(4, 5, 6, 7));
    });
}

} // namespace

// A chain of links, each holding the next, stored as one nested record.
static Bytes NestedLinks(int depth) {
    // The vector owns the links, and the pointers set between them are only borrowed. The links
    // need to live no longer than the Store call below.
    std::vector<std::unique_ptr<CTestLink>> links;
    for (int i = 0; i < depth; ++i)
        links.push_back(std::make_unique<CTestLink>());
    // Stops one short, so the last link keeps its null and ends the chain.
    for (int i = 0; i + 1 < depth; ++i)
        links[i]->m_pOther = links[i + 1].get();
    // Writing the first link writes the others inside it, so depth must be at least 1.
    return Store([&](CArchive& ar) { ar << links[0].get(); });
}

TEST(ArchiveErrors, ObjectsNestedBeyondTheLimitAreRefused) {
    // Taken from the archive's own constant, so the test follows a change of the limit.
    const int limit = static_cast<int>(CArchive::kMaxReadDepth);
    int read = 0;
    EXPECT_EQ(LoadCause(NestedLinks(limit), [&](CArchive& ar) {
                  CObject* p = ar.ReadObject(nullptr);
                  // The next pointer is fetched before its holder is deleted. Walking the chain in
                  // a loop frees the links one at a time and counts them.
                  while (p) {
                      CObject* next = static_cast<CTestLink*>(p)->m_pOther;
                      delete p;
                      ++read;
                      p = next;
                  }
              }),
              -1);
    // The innermost record still reads its null pointer, so a null does not count as one more
    // level.
    EXPECT_EQ(read, limit) << "nesting up to the limit reads whole";
    // One link more than the limit is refused with an exception, which bounds how deep the
    // recursion of ReadObject and Serialize can go on data read from a file.
    EXPECT_EQ(LoadCause(NestedLinks(limit + 1), [](CArchive& ar) { ar.ReadObject(nullptr); }),
              CArchiveException::generic);
}

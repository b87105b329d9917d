// Arrays, lists and maps, with their archive forms.

#include <memory>

#include <gtest/gtest.h>

#include "platform/mfc/tests/ArchiveBytes.h"

using namespace mfctest;

// Checks the array, list and map classes by their contents after each kind of change and by the
// exact bytes they archive. The archive tests write containers into one byte string with Store,
// compare it with bytes spelled out by hand, and read it back with Load into other containers in
// the same order. CTestItem is the serializable object that gives object containers something to
// write: a class record and one LONG. Calls that must fail go through RaisesMemory, which turns a
// thrown CMemoryException into true.
class CTestItem : public CObject {
    DECLARE_SERIAL(CTestItem)
public:
    // The default argument also makes this the default constructor, which loading needs: the
    // archive creates the object first and Serialize fills m_n afterwards.
    CTestItem(LONG n = 0) : m_n(n) {}
    // Both branches must move the same single LONG. The expected bytes below have exactly that
    // value after the class name.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_n;
        else
            ar >> m_n;
    }
    LONG m_n;
};
// The schema number 0 is part of the archive form: it is the 0x00, 0x00 after 0xFF, 0xFF in the
// expected bytes.
IMPLEMENT_SERIAL(CTestItem, CObject, 0)

namespace {

// Exceptions of another type are not caught here and so still fail the test.
template <class F> bool RaisesMemory(F f) {
    try {
        f();
    } catch (CMemoryException* e) {
        // The exception is thrown by pointer, so the catcher has to release it.
        e->Delete();
        return true;
    }
    return false;
}

TEST(Arrays, InsertRemoveGrowAndData) {
    CPtrArray a;
    int x[6];
    a.Add(&x[0]);
    a.Add(&x[1]);
    // The count form inserts the same pointer twice before index 1, so &x[1] moves from index 1 to
    // index 3.
    a.InsertAt(1, &x[2], 2);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a.GetUpperBound(), 3);
    // The pointer is used before the next change of the array, since growing may move the storage.
    void** data = a.GetData();
    EXPECT_EQ(data[0], &x[0]);
    EXPECT_EQ(data[1], &x[2]);
    EXPECT_EQ(data[2], &x[2]);
    EXPECT_EQ(data[3], &x[1]);
    // Takes out indexes 1 and 2, the two copies, which brings &x[1] back to index 1.
    a.RemoveAt(1, 2);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], &x[1]);
    // Growing past the end fills with nulls.
    a.SetAtGrow(5, &x[5]);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[3], nullptr);
    // Inserting past the end first fills the gap: with 6 elements and index 8, slots 6 and 7
    // become null and the size is 9.
    a.InsertAt(8, &x[3]);
    EXPECT_EQ(a.GetSize(), 9);
    EXPECT_EQ(a[7], nullptr);
    EXPECT_EQ(a[8], &x[3]);
    a.SetSize(1);
    // With the spare room given up, the Append below has to grow the very array it copies from.
    a.FreeExtra();
    EXPECT_EQ(a.GetSize(), 1);
    a.Append(a);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], &x[0]);
    CPtrArray b;
    b.Copy(a);
    // Passing an array pointer picks the overload that inserts the other array's elements, not the
    // pointer itself: 2 + 2 gives 4, where a single pointer would give 3.
    b.InsertAt(1, &a);
    EXPECT_EQ(b.GetSize(), 4);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(Arrays, AccessOutsideIsTheMemoryException) {
    CObArray a;
    a.SetSize(2);
    EXPECT_TRUE(RaisesMemory([&] { a.GetAt(2); }));
    EXPECT_TRUE(RaisesMemory([&] { a.GetAt(-1); }));
    EXPECT_TRUE(RaisesMemory([&] { a.SetAt(5, nullptr); }));
    // Index 1 exists but a count of 2 would reach index 2, so the whole call is refused.
    EXPECT_TRUE(RaisesMemory([&] { a.RemoveAt(1, 2); }));
    // The cast picks the element overload; a bare nullptr would fit the array overload as well.
    EXPECT_TRUE(RaisesMemory([&] { a.InsertAt(-1, static_cast<CObject*>(nullptr)); }));
    EXPECT_TRUE(RaisesMemory([&] { a.SetSize(-1); }));
    // The failed calls have left the size as it was.
    EXPECT_EQ(a.GetSize(), 2);
}

TEST(Arrays, ElementsWithOwnMemoryMoveSafely) {
    CArray<CString, const CString&> a;
    for (int i = 0; i < 40; ++i) {
        CString s;
        s.Format("item %d with a long enough text", i);
        // Inserting at the front shifts the earlier strings each time, so at the end index i holds
        // item 39 - i.
        a.InsertAt(0, s);
    }
    // Removes indexes 3 to 32, which are items 36 down to 7. Items 39, 38, 37 and 6 to 0 remain,
    // ten in all, with item 6 at index 3.
    a.RemoveAt(3, 30);
    ASSERT_EQ(a.GetSize(), 10);
    EXPECT_STREQ(static_cast<LPCSTR>(a[0]), "item 39 with a long enough text");
    EXPECT_STREQ(static_cast<LPCSTR>(a[3]), "item 6 with a long enough text");
    a.Add(a[0]); // an element of the array itself, while it grows
    EXPECT_TRUE(a[10] == a[0]);

    CStringArray strings;
    strings.Add("one");
    strings.Add(CString("two"));
    strings.SetAt(0, "uno");
    EXPECT_STREQ(static_cast<LPCSTR>(strings[0]), "uno");
}

TEST(Arrays, ArchiveForms) {
    CDWordArray dwords;
    dwords.Add(1);
    dwords.Add(0x01020304);
    CStringArray strings;
    strings.Add("ab");
    strings.Add("");
    CArray<POINT, POINT> points;
    points.Add(POINT{1, 2});
    Bytes bytes = Store([&](CArchive& ar) {
        dwords.Serialize(ar);
        strings.Serialize(ar);
        points.Serialize(ar);
    });
    // Each array starts with a two-byte count, low byte first. A DWORD follows low byte first too,
    // so 0x01020304 is 4, 3, 2, 1; a string has a one-byte length before its characters; a POINT
    // is its two LONGs.
    EXPECT_EQ(bytes, Concat({{0x02, 0x00, 1, 0, 0, 0, 4, 3, 2, 1},
                             {0x02, 0x00, 0x02, 'a', 'b', 0x00},
                             {0x01, 0x00},
                             Long(1),
                             Long(2)}));
    CDWordArray dwords2;
    // This element must be gone after loading: a size of 2 rather than 3 shows that Serialize
    // replaces the contents.
    dwords2.Add(99);
    CStringArray strings2;
    CArray<POINT, POINT> points2;
    Load(bytes, [&](CArchive& ar) {
        dwords2.Serialize(ar);
        strings2.Serialize(ar);
        points2.Serialize(ar);
    });
    ASSERT_EQ(dwords2.GetSize(), 2);
    EXPECT_EQ(dwords2[1], 0x01020304u);
    ASSERT_EQ(strings2.GetSize(), 2);
    EXPECT_STREQ(static_cast<LPCSTR>(strings2[0]), "ab");
    ASSERT_EQ(points2.GetSize(), 1);
    EXPECT_EQ(points2[0].y, 2);
}

TEST(Arrays, TypedPointerArrays) {
    // The typed array only casts the stored CObject pointers and doesn't own them, so objects on
    // the stack can be put in.
    CTypedPtrArray<CObArray, CTestItem*> items;
    CTestItem a(1), b(2);
    items.Add(&a);
    items.Add(&b);
    CTestItem** data = items.GetData();
    EXPECT_EQ(data[1]->m_n, 2);
    EXPECT_EQ(items[0]->m_n, 1);
    EXPECT_EQ(items.GetAt(1), &b);
}

TEST(Lists, OrderInsertionSearchAndRemoval) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    // Despite its name, posC is the position of "d"; "c" goes in before it and "e" after it.
    POSITION posC = list.AddTail("d");
    list.InsertBefore(posC, "c");
    list.InsertAfter(posC, "e");
    EXPECT_EQ(list.GetCount(), 5);
    CString all;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        all += list.GetNext(pos);
    EXPECT_STREQ(static_cast<LPCSTR>(all), "abcde");
    CString back;
    for (POSITION pos = list.GetTailPosition(); pos;)
        back += list.GetPrev(pos);
    EXPECT_STREQ(static_cast<LPCSTR>(back), "edcba");

    EXPECT_EQ(list.Find("c"), list.FindIndex(2));
    // The search starts after the given position, so the "a" at the head itself is not found.
    EXPECT_EQ(list.Find("a", list.GetHeadPosition()), nullptr);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    list.RemoveAt(list.Find("c"));
    EXPECT_STREQ(static_cast<LPCSTR>(list.RemoveHead()), "a");
    EXPECT_STREQ(static_cast<LPCSTR>(list.RemoveTail()), "e");
    EXPECT_STREQ(static_cast<LPCSTR>(list.GetHead()), "b");
    EXPECT_STREQ(static_cast<LPCSTR>(list.GetTail()), "d");
    // Appending the list to itself must stop at the old tail: "b" and "d" become four elements.
    list.AddTail(&list);
    EXPECT_EQ(list.GetCount(), 4);
    list.RemoveAll();
    EXPECT_TRUE(RaisesMemory([&] { list.GetHead(); }));
    EXPECT_TRUE(RaisesMemory([&] { list.RemoveTail(); }));
    // GetNext takes the position by reference to advance it, so the null needs a variable.
    POSITION none = nullptr;
    EXPECT_TRUE(RaisesMemory([&] { list.GetNext(none); }));
}

TEST(Lists, ArchiveFormsOfObjectAndStringLists) {
    CTestItem a(5);
    CObList objects;
    objects.AddTail(&a);
    // The same object twice and a null cover the three ways an object pointer is written: in full,
    // as a back reference and as zero.
    objects.AddTail(&a);
    objects.AddTail(static_cast<CObject*>(nullptr));
    CStringList strings;
    strings.AddTail("x");
    Bytes bytes = Store([&](CArchive& ar) {
        objects.Serialize(ar);
        strings.Serialize(ar);
    });
    // After the count 3 come the new-class tag 0xFFFF, the schema, the name's length 9, the name
    // and m_n. The class takes index 1 and the object index 2, so the second pointer is just
    // 0x0002 and the null 0x0000.
    EXPECT_EQ(bytes, Concat({{0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00},
                             Text("CTestItem"),
                             Long(5),
                             {0x02, 0x00, 0x00, 0x00},
                             {0x01, 0x00, 0x01, 'x'}}));
    CTypedPtrList<CObList, CTestItem*> objects2;
    CStringList strings2;
    Load(bytes, [&](CArchive& ar) {
        objects2.Serialize(ar);
        strings2.Serialize(ar);
    });
    ASSERT_EQ(objects2.GetCount(), 3);
    // Loading creates the object on the heap and the list doesn't delete it. One owner is enough,
    // as the first two entries are the same object.
    std::unique_ptr<CTestItem> item(objects2.GetHead());
    EXPECT_EQ(item->m_n, 5);
    POSITION pos = objects2.FindIndex(1);
    EXPECT_EQ(objects2.GetAt(pos), item.get());
    EXPECT_EQ(objects2.GetTail(), nullptr);
    EXPECT_STREQ(static_cast<LPCSTR>(strings2.GetHead()), "x");
}

TEST(Maps, LookupRemovalAndIterationOrder) {
    CMapStringToOb map;
    CTestItem a(1), r(2), b(3);
    // "a" and "r" share bucket 97 % 17 = 114 % 17 = 12; the newer comes first.
    map.SetAt("a", &a);
    map.SetAt("b", &b);
    // The index operator adds the missing key and returns a reference to its value, which the
    // assignment then fills.
    map["r"] = &r;
    EXPECT_EQ(map.GetCount(), 3);
    CObject* found = nullptr;
    EXPECT_TRUE(map.Lookup("r", found));
    EXPECT_EQ(found, &r);
    EXPECT_FALSE(map.Lookup("A", found));

    CString order;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString key;
        CObject* value;
        map.GetNextAssoc(pos, key, value);
        order += key;
    }
    EXPECT_STREQ(static_cast<LPCSTR>(order), "rab");

    Bytes bytes = Store([&](CArchive& ar) { map.Serialize(ar); });
    // Entries are written in iteration order. The first object brings the class record, which
    // takes index 1; the later ones name that class by 0x8001, stored as 0x01, 0x80.
    Bytes expected = Concat({{0x03, 0x00, 0x01, 'r', 0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00},
                             Text("CTestItem"),
                             Long(2),
                             {0x01, 'a', 0x01, 0x80},
                             Long(1),
                             {0x01, 'b', 0x01, 0x80},
                             Long(3)});
    EXPECT_EQ(bytes, expected);

    CMapStringToOb map2;
    Load(bytes, [&](CArchive& ar) { map2.Serialize(ar); });
    ASSERT_EQ(map2.GetCount(), 3);
    for (const char* key : {"a", "b", "r"}) {
        CObject* p = nullptr;
        ASSERT_TRUE(map2.Lookup(key, p));
        CObject* original = nullptr;
        map.Lookup(key, original);
        // The loaded objects are new ones, so their values are compared and not their addresses;
        // the test then deletes them itself.
        EXPECT_EQ(static_cast<CTestItem*>(p)->m_n, static_cast<CTestItem*>(original)->m_n);
        delete p;
    }

    EXPECT_TRUE(map.RemoveKey("a"));
    EXPECT_FALSE(map.RemoveKey("a"));
    EXPECT_EQ(map.GetCount(), 2);
    map.RemoveAll();
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(Maps, PointerMap) {
    CMapPtrToPtr map;
    int keys[100];
    // Each value is the address just after its key, so a pair can be checked without a second
    // table. The last one points past the array and is never read through.
    for (int& k : keys)
        map.SetAt(&k, &k + 1);
    void* v = nullptr;
    EXPECT_TRUE(map.Lookup(&keys[50], v));
    EXPECT_EQ(v, &keys[51]);
    EXPECT_TRUE(map.RemoveKey(&keys[50]));
    EXPECT_FALSE(map.Lookup(&keys[50], v));
    int visited = 0;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        void* key;
        void* value;
        map.GetNextAssoc(pos, key, value);
        EXPECT_EQ(static_cast<int*>(value), static_cast<int*>(key) + 1);
        ++visited;
    }
    // One of the 100 keys was removed above; the count is checked and not the order, which depends
    // on the addresses.
    EXPECT_EQ(visited, 99);
}

} // namespace

// Reads the input through a loading CArchive over a CMemFile. The first
// byte chooses the archive's buffer (its size, and whether it is the
// caller's); after it, the archive is a series of operations, each a BYTE
// naming what is read next: a string, a count, an object (with or without
// an expected class, through the typed extraction operators too), a class,
// one of the collections by its own Serialize, scalars, points, sizes and
// rectangles, text lines, raw bytes, a mapped object or a flush.
//
// Reading stops at the end of the input or at the first exception, which
// must be an archive exception of a damaged archive (end of file, bad index,
// bad class, bad schema); the bytes left must then be the file's. What was
// read is written to a new archive and read again: it must read to the end
// and give the same values and the same graph of objects.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"
#include "platform/mfc/Maps.h"
#include "platform/mfc/Templates.h"

namespace {

// The failed condition and its line go to stderr, then the trap ends the process, so a failed
// check counts as a crash. The do/while makes the macro one statement, which lets it stand as the
// unbraced body of an if, as in the raw read below.
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                     \
            __builtin_trap();                                                                                \
        }                                                                                                    \
    } while (0)

} // namespace

// Classes a document of a program would hold: a versionable one whose
// newer schema has more members, one derived from it, and one with a fixed
// schema.
class CFuzzShape : public CObject {
    // Supplies the runtime class, its creation by name and the typed extraction operator that `ar
    // >> p` needs for a CFuzzShape pointer in ReadOp.
    DECLARE_SERIAL(CFuzzShape)
public:
    CString m_name;
    RECT m_rect{};
    CArray<POINT, POINT> m_points;
    // May be null, shared with other holders or lead back to this same shape, so whoever walks the
    // graph must remember the objects already met.
    CObject* m_pChild = nullptr; // not owned
    CStringArray m_tags;

    void Serialize(CArchive& ar) override {
        CObject::Serialize(ar);
        // Schema 2 added the child and the tags.
        UINT nSchema =
            ar.IsStoring() ? (GetRuntimeClass()->m_wSchema & ~VERSIONABLE_SCHEMA) : ar.GetObjectSchema();
        // Name and rectangle exist in every schema, so they are read before the schema is tested.
        // The order here is the archive's layout and must be the same in both branches.
        if (ar.IsStoring())
            ar << m_name << m_rect;
        else
            ar >> m_name >> m_rect;
        m_points.Serialize(ar);
        // Storing a CFuzzShape gives (VERSIONABLE_SCHEMA | 2) with the flag masked off, so 2, and
        // both members are written. One loaded with schema 1 keeps a null child and no tags; it is
        // stored again as schema 2 with those empty values, so its dump is unchanged. A CFuzzLabel
        // has schema 1 of its own, so its child and tags are skipped in both directions.
        if (nSchema >= 2) {
            if (ar.IsStoring())
                ar << m_pChild;
            else
                ar >> m_pChild;
            m_tags.Serialize(ar);
        }
    }
};
// The versionable flag lets objects of other schemas load, leaving Serialize to sort them out by
// GetObjectSchema. Without it an older shape would end in a bad schema exception.
IMPLEMENT_SERIAL(CFuzzShape, CObject, VERSIONABLE_SCHEMA | 2)

class CFuzzLabel : public CFuzzShape {
    DECLARE_SERIAL(CFuzzLabel)
public:
    DWORD m_dwColour = 0;

    void Serialize(CArchive& ar) override {
        CFuzzShape::Serialize(ar);
        // The colour follows the whole base part, so a change to what CFuzzShape stores for schema
        // 1 moves it as well.
        if (ar.IsStoring())
            ar << m_dwColour;
        else
            ar >> m_dwColour;
    }
};
IMPLEMENT_SERIAL(CFuzzLabel, CFuzzShape, 1)

class CFuzzFixed : public CObject {
    DECLARE_SERIAL(CFuzzFixed)
public:
    WORD m_w = 0;
    CString m_s;
    CObList m_list; // its objects are not owned

    void Serialize(CArchive& ar) override {
        CObject::Serialize(ar);
        if (ar.IsStoring())
            ar << m_w << m_s;
        else
            ar >> m_w >> m_s;
        m_list.Serialize(ar);
    }
};
// No versionable flag, so a stored schema other than 3 is refused before Serialize runs.
IMPLEMENT_SERIAL(CFuzzFixed, CObject, 3)

namespace {

// The values are the operation codes in the archive. An input byte is reduced modulo kCodes, which
// is 24, so 43 becomes 19, kLine. A new operation goes before kCodes and needs a case in ReadOp,
// WriteAll and Dumper::Ops; the first two trap on an unknown code, while the dump passes over it
// silently.
enum Code : BYTE {
    kString,
    kCount,
    kObject,
    kObjectOfCObject,
    kShapePtr,
    kObArrayPtr,
    kStringListPtr,
    kMapPtr,
    kClass,
    kStringArray,
    kStringList,
    kDWordArray,
    kObArray,
    kObList,
    kMap,
    kWordCArray,
    kStringCArray,
    kScalars,
    kGeometry,
    kLine,
    kLineFixed,
    kRaw,
    kMapObject,
    kFlush,
    kCodes
};

struct Scalars {
    BYTE b = 0;
    WORD w = 0;
    LONG l = 0;
    DWORD dw = 0;
    LONGLONG ll = 0;
    ULONGLONG ull = 0;
    float f = 0;
    double d = 0;
    short sh = 0;
    char ch = 0;
    signed char sch = 0;
    POINT point{};
    SIZE size{};
    RECT rect{};
};

// One operation and what it read; the code decides which members mean anything. The unique_ptr
// makes it movable but not copyable.
struct Op {
    BYTE code = 0;
    CString text;
    DWORD_PTR count = 0;
    CObject* object = nullptr; // kept by the reading archive
    const CRuntimeClass* cls = nullptr;
    UINT schema = 0;
    // Only the collection itself is freed with the operation. Objects inside it belong to the
    // archive's list, which Reading deletes.
    std::unique_ptr<CObject> owned; // a collection read by its Serialize
    std::vector<BYTE> bytes;
    Scalars scalars;
    // Used by kLine alone: FALSE when there was no line left to read.
    BOOL ok = FALSE;
};

// A loading archive that tells which objects it made.
class FuzzArchive : public CArchive {
public:
    using CArchive::CArchive;
    // The load array mixes classes and objects, because both take an index in the archive, and may
    // hold null entries. Only real objects are returned, for Reading to delete.
    std::vector<CObject*> Objects() const {
        std::vector<CObject*> out;
        for (const LoadEntry& e : m_loadArray)
            if (!e.bClass && e.p)
                out.push_back(static_cast<CObject*>(e.p));
        return out;
    }
};

// The collection is handed to the operation only once Serialize has returned. If it throws, the
// local pointer frees the half-read collection.
template <class C> C* Read(CArchive& ar, Op& op) {
    auto c = std::make_unique<C>();
    c->Serialize(ar);
    C* p = c.get();
    op.owned = std::move(c);
    return p;
}

// Reads one operation's values; false when the operation cannot be written
// back to be read the same way.
bool ReadOp(FuzzArchive& ar, CMemFile& file, ULONGLONG length, Op& op) {
    switch (op.code) {
    case kString:
        ar >> op.text;
        break;
    case kCount:
        op.count = ar.ReadCount();
        break;
    case kObject:
        ar >> op.object;
        break;
    case kObjectOfCObject:
        op.object = ar.ReadObject(RUNTIME_CLASS(CObject));
        break;
    // The typed operator needs a reference to a pointer of its own class, hence the local
    // variable. An object of an unrelated class in the archive ends in a bad class exception.
    case kShapePtr: {
        CFuzzShape* p = nullptr;
        ar >> p;
        op.object = p;
        break;
    }
    case kObArrayPtr: {
        CObArray* p = nullptr;
        ar >> p;
        op.object = p;
        break;
    }
    case kStringListPtr: {
        CStringList* p = nullptr;
        ar >> p;
        op.object = p;
        break;
    }
    case kMapPtr: {
        CMapStringToOb* p = nullptr;
        ar >> p;
        op.object = p;
        break;
    }
    case kClass:
        // The schema read is left out of the dump, since WriteClass stores the class's current
        // one: a CFuzzShape read with schema 1 would come back as 2.
        op.cls = ar.ReadClass(RUNTIME_CLASS(CObject), &op.schema);
        CHECK(op.cls);
        break;
    case kStringArray:
        Read<CStringArray>(ar, op);
        break;
    case kStringList:
        Read<CStringList>(ar, op);
        break;
    case kDWordArray:
        Read<CDWordArray>(ar, op);
        break;
    case kObArray:
        Read<CObArray>(ar, op);
        break;
    case kObList:
        Read<CObList>(ar, op);
        break;
    case kMap:
        Read<CMapStringToOb>(ar, op);
        break;
    case kWordCArray:
        Read<CArray<WORD, WORD>>(ar, op);
        break;
    case kStringCArray:
        Read<CArray<CString, const CString&>>(ar, op);
        break;
    case kScalars: {
        Scalars& s = op.scalars;
        ar >> s.b >> s.w >> s.l >> s.dw >> s.ll >> s.ull >> s.f >> s.d >> s.sh >> s.ch >> s.sch;
        break;
    }
    case kGeometry:
        ar >> op.scalars.point >> op.scalars.size >> op.scalars.rect;
        break;
    case kLine:
        op.ok = ar.ReadString(op.text);
        CHECK(op.ok || ar.GetBytesLeft() == 0);
        // The search covers the string's full length, so a newline behind an embedded null is
        // found too.
        CHECK(std::memchr(static_cast<LPCSTR>(op.text), '\n', op.text.GetLength()) == nullptr);
        break;
    case kLineFixed: {
        BYTE n = 0;
        ar >> n;
        // One byte more than the archive is told of, as a sentinel. For n = 5 it may write
        // buffer[0] to buffer[4], terminator included, and buffer[5] must still be 'X'. The sum is
        // an int, so n = 255 gives 256.
        std::vector<char> buffer(n + 1, 'X');
        LPSTR got = ar.ReadString(buffer.data(), n);
        CHECK(buffer[n] == 'X');
        if (n == 0) {
            CHECK(!got);
        } else {
            CHECK(!got || got == buffer.data());
            CHECK(std::memchr(buffer.data(), '\0', n));
        }
        return false; // how much was read cannot be told when the line holds a null
    }
    case kRaw: {
        BYTE n = 0;
        ar >> n;
        op.bytes.assign(n, 0);
        UINT got = ar.Read(op.bytes.data(), n);
        CHECK(got <= n);
        // A short read is no exception here, but it may happen only at the end of the input. With
        // n = 200 and 30 bytes left, 30 are kept, and WriteAll later stores 30 as the count.
        if (got < n)
            CHECK(ar.GetBytesLeft() == 0);
        op.bytes.resize(got);
        break;
    }
    case kMapObject:
        op.object = new CFuzzFixed; // freed with the archive's other objects
        // Takes the next object index without reading any bytes, so later references in the
        // archive can name this object. WriteAll maps it at the same place to keep the indices in
        // step.
        ar.MapObject(op.object);
        break;
    case kFlush: {
        // Flushing a loading archive moves the file back over the bytes that were buffered but not
        // used. With 500 bytes, a 128-byte buffer and 10 consumed, 490 are left and the file must
        // go from position 128 to 10.
        ULONGLONG left = ar.GetBytesLeft();
        ar.Flush();
        CHECK(ar.GetBytesLeft() == left && ar.IsBufferEmpty());
        CHECK(file.GetPosition() == length - left);
        break;
    }
    default:
        CHECK(false);
    }
    return true;
}

// Filled in place by ReadAll, so that what was read before an exception is kept and still freed.
// The operations go first: their collections point at the objects deleted after them.
struct Reading {
    std::vector<Op> ops;
    std::vector<CObject*> objects;
    bool complete = true;  // read to the end without an exception
    bool roundTrip = true; // every operation can be written back
    ~Reading() {
        ops.clear();
        for (CObject* p : objects)
            delete p;
    }
};

void ReadAll(const BYTE* data, size_t size, UINT bufSize, bool userBuffer, Reading& out) {
    // A writable copy of exactly the input's size, attached to the file without being handed over.
    // It and the buffer are declared before the archive because both must outlive it.
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    std::vector<BYTE> buffer(bufSize);
    FuzzArchive ar(&file, CArchive::load, static_cast<int>(bufSize), userBuffer ? buffer.data() : nullptr);
    try {
        // Running out of bytes between two operations is the normal end. Running out inside one
        // that needs more, such as a lone kScalars code, throws endOfFile and leaves the reading
        // incomplete.
        while (ar.GetBytesLeft() > 0) {
            BYTE code = 0;
            ar >> code;
            Op op;
            op.code = static_cast<BYTE>(code % kCodes);
            if (!ReadOp(ar, file, size, op))
                out.roundTrip = false;
            // Reached only when the operation was read whole; one that throws is dropped, and the
            // operations before it still take part in the round trip.
            out.ops.push_back(std::move(op));
        }
    } catch (CArchiveException* e) {
        // Copied out first, because Delete may free the exception.
        int cause = e->m_cause;
        e->Delete();
        out.complete = false;
        CHECK(cause == CArchiveException::endOfFile || cause == CArchiveException::badIndex ||
              cause == CArchiveException::badClass || cause == CArchiveException::badSchema);
    } catch (CException* e) {
        e->Delete();
        std::fprintf(stderr, "an exception other than an archive exception\n");
        __builtin_trap();
    }
    // Done after an exception too, so objects already in the load array are freed even when their
    // Serialize did not finish.
    out.objects = ar.Objects();
    // The bytes the archive did not hand out go back to the file.
    ULONGLONG left = ar.GetBytesLeft();
    CHECK(left <= size);
    ar.Flush();
    CHECK(file.GetPosition() == size - left);
    ar.Close();
}

std::vector<BYTE> WriteAll(const std::vector<Op>& ops) {
    CMemFile file;
    try {
        CArchive ar(&file, CArchive::store);
        for (const Op& op : ops) {
            // The reduced code is written, and since it is below kCodes the modulo on reading
            // leaves it as it is.
            ar << op.code;
            switch (op.code) {
            case kString:
                ar << op.text;
                break;
            case kCount:
                ar.WriteCount(op.count);
                break;
            case kObject:
            case kObjectOfCObject:
            case kShapePtr:
            case kObArrayPtr:
            case kStringListPtr:
            case kMapPtr:
                // All six are written alike: the expected class is only a test made on reading and
                // leaves nothing in the archive. An object already written or mapped goes out as
                // its index, which preserves sharing and cycles.
                ar << op.object;
                break;
            case kClass:
                ar.WriteClass(op.cls);
                break;
            case kStringArray:
            case kStringList:
            case kDWordArray:
            case kObArray:
            case kObList:
            case kMap:
            case kWordCArray:
            case kStringCArray:
                op.owned->Serialize(ar);
                break;
            case kScalars: {
                const Scalars& s = op.scalars;
                ar << s.b << s.w << s.l << s.dw << s.ll << s.ull << s.f << s.d << s.sh << s.ch << s.sch;
                break;
            }
            case kGeometry:
                ar << op.scalars.point << op.scalars.size << op.scalars.rect;
                break;
            case kLine:
                // "\r\n" ends the line whatever it ends with.
                if (op.ok) {
                    ar.Write(static_cast<LPCSTR>(op.text), static_cast<UINT>(op.text.GetLength()));
                    ar.WriteString("\r\n");
                }
                break;
            case kRaw:
                // The size fits a BYTE because it never exceeds the BYTE count it was read with.
                ar << static_cast<BYTE>(op.bytes.size());
                ar.Write(op.bytes.data(), static_cast<UINT>(op.bytes.size()));
                break;
            case kMapObject:
                ar.MapObject(op.object);
                break;
            case kFlush:
                ar.Flush();
                break;
            default:
                CHECK(false);
            }
        }
        // Pushes the last buffered bytes into the file; without it the length taken below would be
        // too short.
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        std::fprintf(stderr, "what was read could not be written\n");
        __builtin_trap();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    // Writing left the position at the end, where a read would return nothing.
    file.SeekToBegin();
    CHECK(file.Read(bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size());
    return bytes;
}

// A picture of what was read that does not depend on where objects live or
// on the order of a map's chains: objects are numbered as first met.
class Dumper {
public:
    std::string out;

    // The length in front keeps neighbouring texts apart: "ab", "c" gives 2:ab1:c, but "a", "bc"
    // gives 1:a2:bc. It also lets texts hold nulls.
    void Text(const CString& s) {
        out += std::to_string(s.GetLength()) + ":";
        out.append(static_cast<LPCSTR>(s), static_cast<size_t>(s.GetLength()));
    }
    void Number(unsigned long long n) { out += std::to_string(n) + ","; }
    // Compares values bit for bit, so a NaN matches itself. Structures with padding must be passed
    // member by member, as Ops does for Scalars.
    template <class T> void Raw(const T& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }

    void StringArray(const CStringArray& a) {
        Number(static_cast<unsigned long long>(a.GetSize()));
        for (INT_PTR i = 0; i < a.GetSize(); ++i)
            Text(a.GetAt(i));
    }
    void StringList(const CStringList& l) {
        Number(static_cast<unsigned long long>(l.GetCount()));
        for (POSITION pos = l.GetHeadPosition(); pos;)
            Text(l.GetNext(pos));
    }
    void ObArray(const CObArray& a) {
        Number(static_cast<unsigned long long>(a.GetSize()));
        for (INT_PTR i = 0; i < a.GetSize(); ++i)
            Object(a.GetAt(i));
    }
    void ObList(const CObList& l) {
        Number(static_cast<unsigned long long>(l.GetCount()));
        for (POSITION pos = l.GetHeadPosition(); pos;)
            Object(l.GetNext(pos));
    }
    void Map(const CMapStringToOb& m) {
        std::vector<std::pair<std::string, CObject*>> pairs;
        for (POSITION pos = m.GetStartPosition(); pos;) {
            CString key;
            CObject* value = nullptr;
            m.GetNextAssoc(pos, key, value);
            pairs.emplace_back(std::string(static_cast<LPCSTR>(key), static_cast<size_t>(key.GetLength())),
                               value);
        }
        CHECK(pairs.size() == static_cast<size_t>(m.GetCount()));
        // Sorting must come before the values are dumped, since Object numbers them as it meets
        // them. Keys in a map are unique, so the order is fully determined.
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        Number(pairs.size());
        for (const auto& [key, value] : pairs) {
            Text(CString(key.data(), static_cast<int>(key.size())));
            Object(value);
        }
    }

    void Object(const CObject* p) {
        if (!p) {
            out += "N";
            return;
        }
        auto it = seen_.find(p);
        if (it != seen_.end()) {
            out += "R" + std::to_string(it->second) + ",";
            return;
        }
        // Entered before its members are visited, so a cycle ends: a first shape that is its own
        // child gets number 0 and shows the child as R0. The number is the count before insertion.
        seen_.emplace(p, seen_.size());
        out += "O";
        out += p->GetRuntimeClass()->m_lpszClassName;
        out += "{";
        // Must be tested before CFuzzShape, because a label is also a shape and would otherwise
        // lose its colour in the dump.
        if (auto* label = dynamic_cast<const CFuzzLabel*>(p)) {
            Shape(*label);
            Number(label->m_dwColour);
        } else if (auto* shape = dynamic_cast<const CFuzzShape*>(p)) {
            Shape(*shape);
        } else if (auto* fixed = dynamic_cast<const CFuzzFixed*>(p)) {
            Number(fixed->m_w);
            Text(fixed->m_s);
            ObList(fixed->m_list);
        } else if (auto* a = dynamic_cast<const CObArray*>(p)) {
            ObArray(*a);
        } else if (auto* l = dynamic_cast<const CObList*>(p)) {
            ObList(*l);
        } else if (auto* sa = dynamic_cast<const CStringArray*>(p)) {
            StringArray(*sa);
        } else if (auto* sl = dynamic_cast<const CStringList*>(p)) {
            StringList(*sl);
        } else if (auto* da = dynamic_cast<const CDWordArray*>(p)) {
            Number(static_cast<unsigned long long>(da->GetSize()));
            for (INT_PTR i = 0; i < da->GetSize(); ++i)
                Number(da->GetAt(i));
        } else if (auto* m = dynamic_cast<const CMapStringToOb*>(p)) {
            Map(*m);
        } else {
            out += "?"; // no other serial class is linked in
            CHECK(false);
        }
        out += "}";
    }

    void Shape(const CFuzzShape& s) {
        Text(s.m_name);
        Raw(s.m_rect);
        Number(static_cast<unsigned long long>(s.m_points.GetSize()));
        for (INT_PTR i = 0; i < s.m_points.GetSize(); ++i)
            Raw(s.m_points.GetAt(i));
        Object(s.m_pChild);
        StringArray(s.m_tags);
    }

    void Ops(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            out += "#" + std::to_string(op.code) + ":";
            switch (op.code) {
            case kString:
                Text(op.text);
                break;
            case kCount:
                Number(op.count);
                break;
            case kObject:
            case kObjectOfCObject:
            case kShapePtr:
            case kObArrayPtr:
            case kStringListPtr:
            case kMapPtr:
            case kMapObject:
                Object(op.object);
                break;
            case kClass:
                out += op.cls->m_lpszClassName;
                break;
            case kStringArray:
                // The cast is unchecked and relies on ReadOp having created exactly this type for
                // the code; the two switches must change together.
                StringArray(static_cast<const CStringArray&>(*op.owned));
                break;
            case kStringList:
                StringList(static_cast<const CStringList&>(*op.owned));
                break;
            case kDWordArray: {
                const auto& a = static_cast<const CDWordArray&>(*op.owned);
                Number(static_cast<unsigned long long>(a.GetSize()));
                for (INT_PTR i = 0; i < a.GetSize(); ++i)
                    Number(a.GetAt(i));
                break;
            }
            case kObArray:
                ObArray(static_cast<const CObArray&>(*op.owned));
                break;
            case kObList:
                ObList(static_cast<const CObList&>(*op.owned));
                break;
            case kMap:
                Map(static_cast<const CMapStringToOb&>(*op.owned));
                break;
            case kWordCArray: {
                const auto& a = static_cast<const CArray<WORD, WORD>&>(*op.owned);
                Number(static_cast<unsigned long long>(a.GetSize()));
                for (INT_PTR i = 0; i < a.GetSize(); ++i)
                    Number(a.GetAt(i));
                break;
            }
            case kStringCArray: {
                const auto& a = static_cast<const CArray<CString, const CString&>&>(*op.owned);
                Number(static_cast<unsigned long long>(a.GetSize()));
                for (INT_PTR i = 0; i < a.GetSize(); ++i)
                    Text(a.GetAt(i));
                break;
            }
            case kScalars: {
                const Scalars& v = op.scalars;
                Raw(v.b), Raw(v.w), Raw(v.l), Raw(v.dw), Raw(v.ll), Raw(v.ull), Raw(v.f), Raw(v.d), Raw(v.sh);
                Raw(v.ch), Raw(v.sch);
                break;
            }
            case kGeometry:
                Raw(op.scalars.point), Raw(op.scalars.size), Raw(op.scalars.rect);
                break;
            case kLine:
                Number(op.ok);
                Text(op.text);
                break;
            case kRaw:
                out.append(op.bytes.begin(), op.bytes.end());
                break;
            // kFlush lands here, having no values. kLineFixed never gets this far, as it clears
            // roundTrip.
            default:
                break;
            }
        }
    }

private:
    // Kept across all operations of one dump, so an object shared by two operations shows as a
    // reference in the second.
    std::unordered_map<const CObject*, size_t> seen_;
};

// A new Dumper each time starts the numbering at 0, which makes the dumps of two readings
// comparable.
std::string Dump(const std::vector<Op>& ops) {
    Dumper d;
    d.Ops(ops);
    return d.out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const UINT kBufSizes[4] = {128, 131, 1000, 4096};
    // The low two bits choose the size and the next one the caller's buffer: 5 gives 131 bytes in
    // the caller's buffer.
    const UINT bufSize = kBufSizes[data[0] & 3];
    const bool userBuffer = (data[0] & 4) != 0;

    Reading first;
    ReadAll(data + 1, size - 1, bufSize, userBuffer, first);
    // Only an operation that cannot be written back stops here. An input that ended in an
    // exception goes on with the operations completed before it.
    if (!first.roundTrip)
        return 0;
    const std::string picture = Dump(first.ops);

    const std::vector<BYTE> written = WriteAll(first.ops);
    Reading second;
    // Always read with the archive's own 4096-byte buffer, so the comparison also shows that the
    // values do not depend on the buffer chosen for the first reading. `first` stays alive, as its
    // objects were needed for writing.
    ReadAll(written.data(), written.size(), 4096, false, second);
    CHECK(second.complete);
    CHECK(second.ops.size() == first.ops.size());
    CHECK(Dump(second.ops) == picture);
    return 0;
}

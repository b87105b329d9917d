#include "vector/paths/PathDump.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/kernel/Memory.h"
#include "vector/paths/PathCheck.h"

using namespace pathcore;

namespace {

enum Function {
    kSaveFile = 1,
    kLoadFile = 2,
};

// A keyword holds at most this many characters; a number at most
// kMaxNumber (a double written with six decimals takes up to 317).
constexpr size_t kMaxKeyword = 79;
constexpr size_t kMaxNumber = 400;
// Fewest bytes the lines of one path (three words and three numbers) and of
// one node (six words and nine numbers) can take, each item with one
// separator before it: counts in a file are checked against what remains.
constexpr long long kMinPathBytes = 6 * 2;
constexpr long long kMinNodeBytes = 15 * 2;

int DumpFail(int code, int function, int place) {
    return Fail(code, 2, ZPATH_MODULE_DUMP, function, place);
}

// Records a failure of the reader and answers false.
bool ReadFail(int code, int place) {
    DumpFail(code, kLoadFile, place);
    return false;
}

void AppendInt(std::string* s, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s->append(buf, r.ptr);
}

// Six decimals, as the C library's "%lf" writes in the "C" locale.
void AppendDouble(std::string* s, double v) {
    char buf[kMaxNumber];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s->append(buf, r.ptr);
}

void Line(std::string* s, const char* key, int v) {
    s->append(key);
    s->push_back(' ');
    AppendInt(s, v);
    s->push_back('\n');
}

void Line(std::string* s, const char* key, const tagDPOINT& p) {
    s->append(key);
    s->push_back(' ');
    AppendDouble(s, p.x);
    s->push_back(' ');
    AppendDouble(s, p.y);
    s->push_back('\n');
}

std::string PathText(const tagZPATH& path, int index) {
    std::string s;
    Line(&s, "nPathIndex", index);
    Line(&s, "nNodeNo", path.nNodeNo);
    Line(&s, "bClosed", path.bClosed);
    s.push_back('\n');
    for (int i = 0; i < path.nNodeNo; ++i) {
        const tagZNODE& n = path.pNode[i];
        Line(&s, "  dptNode", n.dptNode);
        Line(&s, "  dptCtlPrev", n.dptCtlPrev);
        Line(&s, "  dptCtlNext", n.dptCtlNext);
        Line(&s, "  nNodeType", n.nNodeType);
        Line(&s, "  bCtlPrev", n.bCtlPrev);
        Line(&s, "  bCtlNext", n.bCtlNext);
        s.push_back('\n');
    }
    return s;
}

// Creates a new file beside `target` for the dump to be written into.
FILE* CreateBeside(const std::string& target, std::string* name) {
    for (int i = 0; i < 100; ++i) {
        *name = target + ".~" + std::to_string(i);
        if (FILE* f = std::fopen(name->c_str(), "wx"))
            return f;
    }
    return nullptr;
}

// The words of a dump, read one at a time with the bytes left after them.
class DumpReader {
public:
    explicit DumpReader(FILE* f) : f_(f) {}

    // False when the size of the file cannot be told.
    bool Measure() {
        if (std::fseek(f_, 0, SEEK_END) != 0)
            return false;
        const long size = std::ftell(f_);
        if (size < 0 || std::fseek(f_, 0, SEEK_SET) != 0)
            return false;
        size_ = size;
        return true;
    }

    // Whether `count` items of at least `bytes` bytes each can follow: each
    // takes a separator before it, except that the first one's has been
    // read with the word before.
    bool Holds(long long count, long long bytes) const {
        const long long left = size_ > pos_ ? size_ - pos_ : 0;
        return count * bytes <= left + 1;
    }

    // A keyword and an integer after it.
    bool Int(int* v) {
        std::string w;
        if (!Word(&w, kMaxKeyword) || !Word(&w, kMaxNumber))
            return false;
        const char* b = SkipPlus(w);
        const char* e = w.data() + w.size();
        const auto r = std::from_chars(b, e, *v);
        return r.ec == std::errc() && r.ptr == e;
    }

    // A keyword and two doubles after it.
    bool Point(tagDPOINT* p) {
        std::string w;
        if (!Word(&w, kMaxKeyword))
            return false;
        return Double(&p->x) && Double(&p->y);
    }

private:
    bool Double(double* v) {
        std::string w;
        if (!Word(&w, kMaxNumber))
            return false;
        const char* b = SkipPlus(w);
        const char* e = w.data() + w.size();
        const auto r = std::from_chars(b, e, *v, std::chars_format::general);
        return r.ec == std::errc() && r.ptr == e;
    }

    static const char* SkipPlus(const std::string& w) {
        const char* b = w.data();
        if (w.size() > 1 && b[0] == '+' && b[1] != '-' && b[1] != '+')
            ++b;
        return b;
    }

    static bool Space(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // The next word of at most `limit` characters; false at the end of the
    // file or for a longer word.
    bool Word(std::string* w, size_t limit) {
        w->clear();
        int c;
        do {
            c = std::getc(f_);
            if (c == EOF)
                return false;
            ++pos_;
        } while (Space(c));
        while (c != EOF && !Space(c)) {
            if (w->size() == limit)
                return false;
            w->push_back(static_cast<char>(c));
            c = std::getc(f_);
            if (c != EOF)
                ++pos_;
        }
        return true;
    }

    FILE* f_;
    long long size_ = 0;
    long long pos_ = 0;
};

// Global memory for the loader's records, locked for as long as they live.
void* Allocate(size_t bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h)
        return nullptr;
    void* p = GlobalLock(h);
    if (!p)
        GlobalFree(h);
    return p;
}

void Release(void* p) {
    if (!p)
        return;
    if (HGLOBAL h = GlobalHandle(p)) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

// Reads the paths into `paths` (room for `count`); false with the error
// recorded. What was allocated stays in `paths` for the caller to free.
bool ReadPaths(DumpReader& in, tagZPATH** paths, int count) {
    for (int p = 0; p < count; ++p) {
        int index, nodes, closed;
        if (!in.Int(&index) || !in.Int(&nodes))
            return ReadFail(ZPATH_ERR_ARGUMENT, 5);
        if (nodes < 0 || !in.Holds(nodes, kMinNodeBytes))
            return ReadFail(ZPATH_ERR_ARGUMENT, 6);
        if (!in.Int(&closed))
            return ReadFail(ZPATH_ERR_ARGUMENT, 7);
        tagZPATH* path = static_cast<tagZPATH*>(Allocate(sizeof(tagZPATH)));
        if (!path)
            return ReadFail(ZPATH_ERR_MEMORY, 8);
        paths[p] = path;
        path->bClosed = closed;
        if (nodes == 0)
            continue;
        tagZNODE* node = static_cast<tagZNODE*>(Allocate(sizeof(tagZNODE) * static_cast<size_t>(nodes)));
        if (!node)
            return ReadFail(ZPATH_ERR_MEMORY, 9);
        path->pNode = node;
        path->nNodeNo = nodes;
        for (int i = 0; i < nodes; ++i) {
            tagZNODE& n = node[i];
            if (!in.Point(&n.dptNode) || !in.Point(&n.dptCtlPrev) || !in.Point(&n.dptCtlNext) ||
                !in.Int(&n.nNodeType) || !in.Int(&n.bCtlPrev) || !in.Int(&n.bCtlNext))
                return ReadFail(ZPATH_ERR_ARGUMENT, 10);
        }
    }
    return true;
}

} // namespace

int zpathSaveFile(tagZPATH** ppPaths, int nCount, const char* pszFile) {
    if (nCount <= 0)
        return DumpFail(ZPATH_ERR_ARGUMENT, kSaveFile, 0);
    if (!ValidPaths(ppPaths, nCount) || !pszFile)
        return DumpFail(ZPATH_ERR_ARGUMENT, kSaveFile, 1);
    // The dump goes to a new file that replaces the old one only when complete.
    std::string temp;
    FILE* f = CreateBeside(pszFile, &temp);
    if (!f)
        return DumpFail(ZPATH_ERR_OPEN, kSaveFile, 2);
    std::string head;
    Line(&head, "nPathNo", nCount);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (int p = 0; ok && p < nCount; ++p) {
        const std::string text = PathText(*ppPaths[p], p);
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    }
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), pszFile) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        return DumpFail(ZPATH_ERR_OPEN, kSaveFile, 3);
    }
    return 1;
}

tagZPATH** zpathLoadFile(int* pnCount, const char* pszFile) {
    if (!pnCount || !pszFile) {
        DumpFail(ZPATH_ERR_ARGUMENT, kLoadFile, 0);
        return nullptr;
    }
    FILE* f = std::fopen(pszFile, "r");
    if (!f) {
        DumpFail(ZPATH_ERR_OPEN, kLoadFile, 1);
        return nullptr;
    }
    DumpReader in(f);
    if (!in.Measure()) {
        std::fclose(f);
        DumpFail(ZPATH_ERR_OPEN, kLoadFile, 2);
        return nullptr;
    }
    int count = 0;
    if (!in.Int(&count) || count <= 0 || !in.Holds(count, kMinPathBytes)) {
        std::fclose(f);
        DumpFail(ZPATH_ERR_ARGUMENT, kLoadFile, 3);
        return nullptr;
    }
    tagZPATH** paths = static_cast<tagZPATH**>(Allocate(sizeof(tagZPATH*) * static_cast<size_t>(count)));
    if (!paths) {
        std::fclose(f);
        DumpFail(ZPATH_ERR_MEMORY, kLoadFile, 4);
        return nullptr;
    }
    const bool ok = ReadPaths(in, paths, count);
    std::fclose(f);
    if (!ok) {
        zpathRelease(paths, count);
        return nullptr;
    }
    *pnCount = count;
    return paths;
}

int zpathRelease(tagZPATH** ppPaths, int nCount) {
    if (!ppPaths)
        return 1;
    for (int p = 0; p < nCount; ++p) {
        tagZPATH* path = ppPaths[p];
        if (!path)
            continue; // a load that failed part-way allocated no more
        if (path->nNodeNo > 0)
            Release(path->pNode);
        Release(path);
    }
    Release(ppPaths);
    return 1;
}

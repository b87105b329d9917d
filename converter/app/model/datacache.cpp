/*
 * Serves input frames from one process-wide store of decoded pictures and decodes those it lacks.
 * ImgCache_GetImage drives it: it searches by source name and frame, and on a miss decodes through
 * an input kept open between calls, going on from a stored earlier frame if one matches, then
 * stores the result if it fits. The functions share a single CacheState with the pictures, the
 * open input, the limits and the last position. Pictures are copied in and out, so a caller's
 * image shares no memory with the store. Pictures of a changed file merely stop matching and leave
 * by age.
 */
#include "converter/app/model/datacache.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/WinUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Threads.h"

namespace framemill {

namespace {

// A picture in the cache's own memory.
struct CachedPicture {
    LONG width = 0;
    LONG height = 0;
    LONG bitsPerPixel = 0;
    BYTE palette[256 * 3] = {};
    std::vector<BYTE> pixels;
};

struct CacheItem {
    std::string name;
    LONG fileTime = kUnsetMark;
    LONG fileSize = kUnsetMark;
    LONG frame = 0;
    CachedPicture picture;
    // Tick count of the last store or hit; eviction picks the smallest.
    DWORD lastUse = 0;
};

struct CacheState {
    bool initialised = false;
    std::vector<CacheItem> items; // oldest first
    bool fileOpen = false;
    QUniFile input;
    // The stamp and size of the open input's file when it was opened.
    LONG inputTime = kUnsetMark;
    LONG inputSize = kUnsetMark;
    LONG minItems = 0;
    LONG maxSizeMB = kUnsetMark; // half the physical memory until set
    std::string lastName;
    // The unset mark here means that no position is known, whatever lastName still holds.
    LONG lastFrame = kUnsetMark;
    QImgCacheCounters counters;
};

CacheState& S() {
    static CacheState state;
    return state;
}

LONG PhysicalMB() {
    // Capping at the largest LONG before the cast keeps a huge memory size from turning negative.
    return static_cast<LONG>(std::min<ULONGLONG>(GetWinPhysicalMemory() / 1048576, 2147483647ull));
}

LONG MaxSize() {
    CacheState& s = S();
    if (s.maxSizeMB == kUnsetMark)
        s.maxSizeMB = static_cast<LONG>(static_cast<long long>(PhysicalMB()) * 50 / 100);
    return s.maxSizeMB;
}

void _ImgCache_Init() {
    CacheState& s = S();
    if (s.initialised)
        return;
    s.items.clear();
    s.fileOpen = false;
    s.lastFrame = kUnsetMark;
    s.initialised = true;
}

void _ImgCache_CloseFile() {
    CacheState& s = S();
    if (s.fileOpen)
        UniClose(&s.input);
    // The fresh structure drops the old file name and reader state. Calling this with nothing open
    // is fine, which matters because it also runs as the cleanup of a failed decoding.
    s.input = QUniFile{};
    s.fileOpen = false;
}

void _ImgCache_DeleteItem(LONG index) {
    CacheState& s = S();
    if (index >= 0 && index < static_cast<LONG>(s.items.size()))
        s.items.erase(s.items.begin() + index);
}

// The stamp and size of a file from a directory search; both the unset
// mark when it is not found. The stamp folds the whole modification time
// into 32 bits, so that a rewrite within the same second is noticed.
void _ImgCache_GetFileAttribs(const std::string& name, LONG& time, LONG& size) {
    time = kUnsetMark;
    size = kUnsetMark;
    WIN32_FIND_DATA data;
    HANDLE search = FindFirstFile(name.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    time = static_cast<LONG>(data.ftLastWriteTime.dwLowDateTime ^ data.ftLastWriteTime.dwHighDateTime);
    // Only the low 32 bits are kept, so 3 GB reads as a negative number. That does no harm to the
    // comparisons for equality, the one use made of it.
    size = static_cast<LONG>(data.nFileSizeLow);
}

bool _ImgCache_AttribsEqual(const CacheItem& item) {
    LONG time, size;
    _ImgCache_GetFileAttribs(item.name, time, size);
    return time == item.fileTime && size == item.fileSize;
}

double ItemBytes(const CacheItem& item) {
    return static_cast<double>(item.picture.pixels.size());
}

LONG _ImgCache_GetTotalSizeMB() {
    double total = 0;
    for (const CacheItem& item : S().items)
        total += ItemBytes(item);
    return static_cast<LONG>(total / 1048576);
}

bool _ImgCache_Fits(LONG extraItems, double extraBytes) {
    const CacheState& s = S();
    if (static_cast<LONG>(s.items.size()) + extraItems > kImgCacheMaxItems)
        return false;
    // Both sizes are cut to whole megabytes before they are added: 10.9 MB stored and a picture of
    // 1.9 MB count as 10 + 1 = 11, which still fits a limit of 11.
    return MaxSize() >= static_cast<double>(_ImgCache_GetTotalSizeMB()) +
                            static_cast<double>(static_cast<long long>(extraBytes / 1048576));
}

LONG _ImgCache_FindOldestItem() {
    CacheState& s = S();
    const DWORD now = GetTickCount();
    // The tick count restarts from zero after about 49.7 days. Items stamped before the restart
    // would look newer than everything else, so they are set to 0 and go first.
    for (CacheItem& item : s.items)
        if (item.lastUse > now)
            item.lastUse = 0;
    LONG oldest = 0;
    // The strict comparison leaves ties with the lower index, the item stored earlier. An empty
    // list gives 0, which _ImgCache_DeleteItem ignores.
    for (size_t i = 1; i < s.items.size(); ++i)
        if (s.items[i].lastUse < s.items[static_cast<size_t>(oldest)].lastUse)
            oldest = static_cast<LONG>(i);
    return oldest;
}

// Evicts the least recently used items until extraItems more items of
// extraBytes fit, keeping at least the minimum count.
void _ImgCache_MakeRoom(LONG extraItems, double extraBytes) {
    CacheState& s = S();
    while (static_cast<LONG>(s.items.size()) > s.minItems && !_ImgCache_Fits(extraItems, extraBytes))
        _ImgCache_DeleteItem(_ImgCache_FindOldestItem());
}

// Returns the index of the most recently stored match, not of the highest frame: with frame 9
// stored before frame 4, a search from 0 to 10 gives frame 4. The index holds only until the next
// eviction.
LONG _ImgCache_Search(const QUniInfo& info, LONG from, LONG to) {
    const CacheState& s = S();
    if (!s.initialised)
        return kUnsetMark;
    std::string name, ignored;
    LONG toFrame = 0, fromFrame = 0;
    _GetRealNameAndFrame(info, to, name, toFrame);
    _GetRealNameAndFrame(info, from, ignored, fromFrame);
    for (LONG i = static_cast<LONG>(s.items.size()) - 1; i >= 0; --i) {
        const CacheItem& item = s.items[static_cast<size_t>(i)];
        // The file check comes last because it goes to the disk; it runs only for items whose name
        // and frame already match.
        if (item.frame >= fromFrame && item.frame <= toFrame && item.name == name &&
            _ImgCache_AttribsEqual(item))
            return i;
    }
    return kUnsetMark;
}

void Store(const Qimg& image, CachedPicture& picture) {
    picture.width = image.Width;
    picture.height = image.Height;
    picture.bitsPerPixel = image.BitsPerPixel;
    std::memcpy(picture.palette, image.Palette, sizeof(picture.palette));
    picture.pixels.assign(image.Pixels, image.Pixels + image.Size);
}

void Restore(const CachedPicture& picture, Qimg& image) {
    ImgAlloc(image, picture.width, picture.height, picture.bitsPerPixel);
    std::memcpy(image.Palette, picture.palette, sizeof(picture.palette));
    // The copy is bounded by the smaller of the stored and the newly allocated size, so neither
    // buffer is overrun.
    const size_t bytes = std::min(picture.pixels.size(), static_cast<size_t>(image.Size));
    std::memcpy(image.Pixels, picture.pixels.data(), bytes);
}

} // namespace

// Storing and searching both take their key from here, so names cut to 255 characters still match
// each other.
void _GetRealNameAndFrame(const QUniInfo& info, LONG frame, std::string& name, LONG& sourceFrame) {
    if (info.Kind == kUniSequence) {
        UniGetFileName(info, frame + 1, name);
        sourceFrame = 0;
    } else {
        name = info.FileName;
        sourceFrame = frame;
    }
    if (name.size() > 255)
        name.resize(255);
}

LONG ImgCache_GetImage(const QUniInfo& info, LONG frame, Qimg& image) {
    CacheState& s = S();
    ImgFree(image);
    _ImgCache_Init();

    const LONG hit = _ImgCache_Search(info, frame, frame);
    if (hit != kUnsetMark) {
        CacheItem& item = s.items[static_cast<size_t>(hit)];
        LONG result = kImgCacheHit;
        MonCatchNext();
        Monitored("datacache.ImgCache_GetImage.hit", [&] { Restore(item.picture, image); });
        if (!ErrNone()) {
            image = Qimg{};
            ImgCache_ForgetPosition();
            return kImgCacheError;
        }
        item.lastUse = GetTickCount();
        s.lastName = item.name;
        s.lastFrame = item.frame;
        ++s.counters.hits;
        return result;
    }

    std::string name;
    LONG sourceFrame = 0;
    MonCatchNext();
    Monitored("datacache.ImgCache_GetImage", [&] {
        // A failure closes the input before the monitor releases what the
        // reader acquired.
        MonSetCleanup(_ImgCache_CloseFile);
        // Makes room by count before the predecessor is looked up, since an eviction would shift
        // the index found below. The picture's size is not known yet, hence 0 bytes.
        _ImgCache_MakeRoom(1, 0);
        _GetRealNameAndFrame(info, frame, name, sourceFrame);
        // The input stays open from one picture to the next. A picture of
        // another file closes it first, and so does a file that another
        // program replaced or changed since it was opened (the open input
        // would still read the old contents).
        LONG time = kUnsetMark, size = kUnsetMark;
        // The stamp is read before the input is opened, so a change made after this point shows up
        // as a difference on the next call and forces a reopening.
        _ImgCache_GetFileAttribs(info.FileName, time, size);
        if (s.fileOpen && (s.input.FileName != info.FileName || time != s.inputTime || size != s.inputSize))
            _ImgCache_CloseFile();
        if (!s.fileOpen) {
            UniOpen(s.input, info);
            // Set only after UniOpen has succeeded; if it fails, the cleanup does not try to close
            // an input that was never opened.
            s.fileOpen = true;
            s.inputTime = time;
            s.inputSize = size;
        }
        const LONG predecessor = frame <= 0 ? kUnsetMark : _ImgCache_Search(info, 0, frame - 1);
        if (predecessor == kUnsetMark) {
            UniImgLoad(s.input, image, frame + 1, 2);
        } else {
            const CacheItem& before = s.items[static_cast<size_t>(predecessor)];
            Restore(before.picture, image);
            // The reader's numbers run one higher than the cache's: with frame 6 stored and frame
            // 9 wanted, the position is set to 7 and picture 10 is loaded.
            UniImgSetPos(s.input, before.frame + 1);
            UniImgLoad(s.input, image, frame + 1, 3);
            ++s.counters.continued;
        }
        ++s.counters.decoded;
        const double bytes = static_cast<double>(image.Size);
        // Now the real size is known. If the minimum count stops the eviction or the picture
        // exceeds the limit by itself, the caller still gets it, but it is not stored.
        _ImgCache_MakeRoom(1, bytes);
        if (_ImgCache_Fits(1, bytes)) {
            CacheItem item;
            item.name = name;
            _ImgCache_GetFileAttribs(name, item.fileTime, item.fileSize);
            item.frame = sourceFrame;
            Store(image, item.picture);
            item.lastUse = GetTickCount();
            s.items.push_back(std::move(item));
        }
    });
    if (!ErrNone()) {
        // The monitor has released the picture and the reader's blocks.
        s.input = QUniFile{};
        s.fileOpen = false;
        image = Qimg{};
        ImgCache_ForgetPosition();
        return kImgCacheError;
    }
    // The position is kept in source terms, so a sequence member is remembered by its own file
    // name and frame 0.
    s.lastName = name;
    s.lastFrame = sourceFrame;
    return kImgCacheDecoded;
}

// The size limit and the minimum count survive a clear.
void ImgCache_Clear() {
    CacheState& s = S();
    _ImgCache_CloseFile();
    s.items.clear();
    s.lastFrame = kUnsetMark;
    s.lastName.clear();
    s.counters = QImgCacheCounters{};
}

// With 16384 MB of memory the unset mark gives 8192, and 20000 is cut to 16384. A lower limit
// evicts nothing at once; that happens at the next decoding.
LONG ImgCache_MaxSizeMB(LONG megabytes) {
    const LONG physical = PhysicalMB();
    S().maxSizeMB = megabytes == kUnsetMark ? static_cast<LONG>(static_cast<long long>(physical) * 50 / 100)
                                            : ClampInt(megabytes, 0, physical);
    return S().maxSizeMB;
}

// The minimum outranks the size limit: eviction stops at this count even when the new picture does
// not fit.
void ImgCache_SetMinItems(LONG count) {
    S().minItems = count;
}

bool ImgCache_EqualPosition(const std::string& sourceName, LONG frame) {
    const CacheState& s = S();
    return s.lastFrame != kUnsetMark && s.lastFrame == frame && s.lastName == sourceName;
}

void ImgCache_ForgetPosition() {
    S().lastFrame = kUnsetMark;
}

std::string ImgCache_OpenFileName() {
    return S().fileOpen ? S().input.FileName : std::string();
}

// Closes the input only; pictures already stored from that file stay usable.
void ImgCache_CloseIfFile(const std::string& fileName) {
    if (S().fileOpen && S().input.FileName == fileName)
        _ImgCache_CloseFile();
}

// The reference is to the live counters, so the values change with later calls.
const QImgCacheCounters& ImgCache_Counters() {
    return S().counters;
}

LONG ImgCache_Count() {
    return static_cast<LONG>(S().items.size());
}

} // namespace framemill

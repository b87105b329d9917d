// The AVI playback module: ranges of AVI and wave files played as one
// programme through the playback engine, compressed frames and sound chunks
// read straight from the files by their indexes.
//
// All files of a programme must have the video size, compression and bit
// count, and the sound format, of the first file that had them; another
// file is refused at zpbAddFile with last error ZPB_ERR_OTHERFORMAT, so that
// the host renders it instead.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media/playback/playbackplug/PlayEngine.h"
#include "media/playback/playbackplug/PlaybackModule.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/mm/Acm.h"
#include "platform/mm/Icm.h"
#include "platform/mm/Mmio.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace {

// Both codes are in lower case because they are compared with the result of LowerCode; an upper
// case letter here would never match.
constexpr FOURCC kDvsd = mmioFOURCC('d', 'v', 's', 'd');
constexpr FOURCC kMjpg = mmioFOURCC('m', 'j', 'p', 'g');
// It is -1 so that lastRead + 1 gives file frame 0.
constexpr int kNothingRead = -1;
// Lies below kNothingRead, which is how ReadFrame knows it. A poisoned item yields no dependent
// frame until a key frame is asked for directly, or until ReadChunk resets the item while opening
// another file.
constexpr int kPoisoned = -34;

// Sets bit 0x20 in each of the four bytes, so 'DVSD' and 'dvsd' come out equal. Digits already
// have that bit and stay as they are. The result is for comparing only: BI_RGB (0) becomes
// 0x20202020.
DWORD LowerCode(DWORD code) {
    return code | 0x20202020u;
}

// Where one compressed frame lies in its file. A key frame decodes by itself; the others need the
// frames since the last key frame.
struct FrameEntry {
    DWORD offset = 0;
    DWORD size = 0;
    bool key = false;
};

struct ChunkEntry {
    DWORD offset = 0;
    DWORD size = 0;
};

// A file handle that closes itself.
struct File {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~File() { Close(); }
    void Close() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    // A handle already open is kept and the path is not looked at, so one File must serve one path
    // unless Close comes between.
    bool Open(const std::string& path) {
        if (handle != INVALID_HANDLE_VALUE)
            return true;
        handle = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            handle = CreateFile(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    // Seeks from the start of the file each time, so reads may come in any order. A short read
    // counts as failure, and the buffer may then be partly filled.
    bool ReadAt(uint64_t offset, void* buffer, DWORD bytes) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN))
            return false;
        DWORD read = 0;
        return ReadFile(handle, buffer, bytes, &read, nullptr) && read == bytes;
    }
};

// A range [in, out) of one file's frames. The index and lastRead count in frames of the file, not
// of the range: with in 100 and out 200, count is 100 but the range's first frame is index[100].
struct VideoItem {
    std::string path;
    File file;
    int in = 0, out = 0, count = 0;
    std::vector<FrameEntry> index;
    // The file frame whose record is in buffer, or kNothingRead or kPoisoned.
    int lastRead = kNothingRead;
    // One record as ReadFrame returns it: header, colours, then the compressed data. The next read
    // may move or free it, so a returned pointer holds only until then.
    std::vector<BYTE> buffer;
};

struct AudioItem {
    std::string path;
    File file;
    int64_t in = 0, out = 0; // samples of the file
    std::vector<ChunkEntry> chunks;
    // Runs parallel to chunks and ascends, as ReadStream searches it by halving. Chunks of 100, 50
    // and 200 bytes give 0, 100 and 150, with streamBytes 350.
    std::vector<int64_t> chunkBytes; // stream bytes before each chunk
    int64_t streamBytes = 0;
    // Decoded sound: the samples from cacheFirst on.
    std::vector<BYTE> cache;
    // Counted in samples of the file, not from the item's in sample; a count of 0 makes the first
    // ReadSound decode.
    int64_t cacheFirst = 0, cacheCount = 0;
    std::vector<BYTE> source;
};

struct Player {
    HWND window = nullptr;
    BITMAPINFOHEADER outVideo{};
    bool hasOutVideo = false;
    // First the host's wish from zpbOpen, then replaced in zpbPrepare by the format that is really
    // played.
    WAVEFORMATEX outSound{};
    // Frames per second times 1000: 25000 is 25 frames a second. Zero is allowed and is tested
    // before each division.
    DWORD rate = 0;
    ZPBPROGRESSPROC progress = nullptr;
    void* user = nullptr;
    int startFrame = 0, playParameter = 0;
    std::atomic<int> lastError{0};
    std::atomic<int> current{0};
    // The engine's play slot, 1 to kPlaySlotCount; 0 means not prepared.
    int slot = 0;
    int64_t totalFrames = 0, totalSamples = 0;
    int skipped = 0;
    std::vector<std::unique_ptr<VideoItem>> video;
    std::vector<std::unique_ptr<AudioItem>> audio;
    // Set for each file that could be opened, even when it is then refused.
    DWORD lastFormat = 0;
    std::vector<BYTE> fileVideo; // header and colours
    std::vector<BYTE> fileAudio; // WAVEFORMATEX with its extra bytes
    DWORD handler = 0;
    HIC drawCodec = nullptr;
    HACMSTREAM acm = nullptr;
    // Samples that one compressed block decodes to; used only while acm is open.
    int64_t samplesPerBlock = 0;
    std::atomic<bool> stopped{false}, playing{false};
    std::mutex lock; // the items, between the play thread and the host's calls

    const BITMAPINFOHEADER* FileVideo() const {
        return fileVideo.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(fileVideo.data());
    }
    const WAVEFORMATEX* FileAudio() const {
        return fileAudio.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(fileAudio.data());
    }
};

std::mutex g_moduleLock;
// Guarded by g_moduleLock. zpbOpen refuses a second player while this is set.
Player* g_player = nullptr; // the one open player

// Only a cast: null is the one bad handle the entries can turn away, so a handle must not be used
// after zpbClose.
Player* Check(void* handle) {
    return static_cast<Player*>(handle);
}

// ---- adding files ------------------------------------------------------------------

bool FetchMisc(VIOFILEINFO& info, int id, std::vector<BYTE>& out) {
    int size = zVideoGetMiscData(&info, id, nullptr, 0);
    if (size < 1)
        return false;
    out.assign(static_cast<size_t>(size), 0);
    return zVideoGetMiscData(&info, id, out.data(), size) >= 1;
}

// The block is 8 bytes of request (first entry, count) followed by 16 bytes for each entry, so a
// size of 168 means 10 entries. A negative or too large count takes all there are. Fewer may come
// back than asked for, so the caller must check the size of out.
bool FetchIndex(VIOFILEINFO& info, int id, int count, std::vector<VIOINDEXENTRY>& out) {
    int size = zVideoGetMiscData(&info, id, nullptr, 0);
    if (size < 8)
        return false;
    int available = (size - 8) / 16;
    if (count < 0 || count > available)
        count = available;
    std::vector<BYTE> buffer(8 + 16 * static_cast<size_t>(count));
    DWORD request[2] = {0, static_cast<DWORD>(count)};
    std::memcpy(buffer.data(), request, 8);
    int used = zVideoGetMiscData(&info, id, buffer.data(), static_cast<int>(buffer.size()));
    if (used < 8)
        return false;
    int got = (used - 8) / 16;
    out.resize(static_cast<size_t>(got));
    // The raw copy relies on VIOINDEXENTRY being exactly 16 bytes.
    std::memcpy(out.data(), buffer.data() + 8, 16 * static_cast<size_t>(got));
    return true;
}

// The height is compared with its sign, so a top-down picture does not match a bottom-up one of
// the same size. Colour tables are not compared.
bool SameVideo(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b) {
    return a->biWidth == b->biWidth && a->biHeight == b->biHeight && a->biBitCount == b->biBitCount &&
           LowerCode(a->biCompression) == LowerCode(b->biCompression);
}

// The extra bytes after the header and the average byte rate are left out of the comparison.
bool SameAudio(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
    return a->wFormatTag == b->wFormatTag && a->nChannels == b->nChannels &&
           a->nSamplesPerSec == b->nSamplesPerSec && a->wBitsPerSample == b->wBitsPerSample &&
           a->nBlockAlign == b->nBlockAlign;
}

// The offset and size of a wave file's "data" chunk.
bool WaveData(const std::string& path, ChunkEntry& chunk) {
    HMMIO io = mmioOpen(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    if (!io)
        return false;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The RIFF search must come first: it fills riff, which then bounds the search for the data
    // chunk.
    bool ok = mmioDescend(io, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
              mmioDescend(io, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
    if (ok) {
        // dwDataOffset already points past the chunk's own header, so ReadStream can use it as it
        // is.
        chunk.offset = data.dwDataOffset;
        chunk.size = data.cksize;
    }
    mmioClose(io, 0);
    return ok;
}

// The frame rate is times 1000, hence the factor: frame 1 at 48000 Hz and 25000 is sample 1920.
// The result is rounded down, and the 64-bit frame keeps the product from overflowing in long
// programmes.
int64_t FramesToSamples(int64_t frame, DWORD sampleRate, DWORD frameRate) {
    return frameRate ? frame * sampleRate * 1000 / frameRate : 0;
}

// Checks the file against the programme's formats, builds its items apart, and links them in only
// when everything was read. The range [in, out) is in frames for sound too. An empty range is
// accepted.
int AddFile(Player& p, int type, const char* path, int in, int out) {
    if (!path || in < 0 || out < in)
        return 0;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path);
    if (zVideoGetFileInfo(&info) <= 0)
        return 0;
    // Frees the file information on every return from here on; it is made only after
    // zVideoGetFileInfo succeeded.
    struct Release {
        VIOFILEINFO* info;
        ~Release() { zVideoFreeFileInfo(info); }
    } release{&info};
    p.lastFormat = info.dwFormat;
    const bool wantVideo = type == ZPB_FILE_VIDEO || type == ZPB_FILE_BOTH;
    const bool wantAudio = type == ZPB_FILE_AUDIO || type == ZPB_FILE_BOTH;
    if (!wantVideo && !wantAudio)
        return 0;
    std::vector<BYTE> videoFormat, audioFormat;
    if (wantVideo) {
        if (!FetchMisc(info, VIO_MISC_VIDEOFORMAT, videoFormat) ||
            videoFormat.size() < sizeof(BITMAPINFOHEADER))
            return 0;
        auto* f = reinterpret_cast<const BITMAPINFOHEADER*>(videoFormat.data());
        if (p.FileVideo() && !SameVideo(p.FileVideo(), f)) {
            p.lastError = ZPB_ERR_OTHERFORMAT;
            return 0;
        }
        if (out > static_cast<int>(info.dwFrames))
            return 0;
    }
    if (wantAudio) {
        if (!FetchMisc(info, VIO_MISC_AUDIOFORMAT, audioFormat) || audioFormat.size() < 16)
            return 0;
        // A plain PCM format may be stored in 16 bytes, without cbSize. The added bytes are zero,
        // so cbSize then reads as 0.
        audioFormat.resize(std::max<size_t>(audioFormat.size(), sizeof(WAVEFORMATEX)));
        auto* f = reinterpret_cast<WAVEFORMATEX*>(audioFormat.data());
        // The extensible form of PCM or float sound (24-bit and multichannel
        // wave files) is played as the plain form.
        if (f->wFormatTag == 0xFFFE && f->cbSize >= 22 && audioFormat.size() >= 18 + 22) {
            WORD sub = 0;
            // The sub-format follows the 18-byte header, 2 bytes of valid bits and 4 of channel
            // mask. Its first two bytes are the plain format tag.
            std::memcpy(&sub, audioFormat.data() + 18 + 6, 2);
            if (sub == WAVE_FORMAT_PCM || sub == 3) {
                // Done before the comparison below, so that an extensible file and a plain one
                // with the same sound can share a programme.
                f->wFormatTag = sub;
                f->cbSize = 0;
                audioFormat.resize(sizeof(WAVEFORMATEX));
                f = reinterpret_cast<WAVEFORMATEX*>(audioFormat.data());
            }
        }
        if (p.FileAudio() && !SameAudio(p.FileAudio(), f)) {
            p.lastError = ZPB_ERR_OTHERFORMAT;
            return 0;
        }
    }
    try {
        std::unique_ptr<VideoItem> v;
        std::unique_ptr<AudioItem> a;
        if (wantVideo) {
            v = std::make_unique<VideoItem>();
            v->path = path;
            v->in = in;
            v->out = out;
            v->count = out - in;
            std::vector<VIOINDEXENTRY> entries;
            // The index is fetched from frame 0 up to out, not from in, because a range that
            // starts on a dependent frame needs the key frame before it. Fewer entries than out
            // would leave part of the range unreadable.
            if (!FetchIndex(info, VIO_MISC_FRAMEINDEX, out, entries) ||
                static_cast<int>(entries.size()) < out)
                return 0;
            v->index.resize(entries.size());
            for (size_t i = 0; i < entries.size(); ++i)
                v->index[i] = FrameEntry{entries[i].dwOffset, entries[i].dwSize, entries[i].dwKeyFrame != 0};
        }
        if (wantAudio) {
            auto* f = reinterpret_cast<const WAVEFORMATEX*>(audioFormat.data());
            DWORD sampleRate = p.outSound.nSamplesPerSec;  // packed record: read by value
            // Without a wanted output format from zpbOpen the range is counted at the file's own
            // sample rate.
            if (!sampleRate)
                sampleRate = f->nSamplesPerSec;
            a = std::make_unique<AudioItem>();
            a->path = path;
            a->in = FramesToSamples(in, sampleRate, p.rate);
            a->out = FramesToSamples(out, sampleRate, p.rate);
            // A wave file has no chunk index; its whole data chunk serves as a single entry, so
            // ReadStream treats both kinds alike.
            if (info.dwFileKind == VIO_ID_WAVE) {
                ChunkEntry chunk;
                if (!WaveData(path, chunk))
                    return 0;
                a->chunks.push_back(chunk);
            } else {
                std::vector<VIOINDEXENTRY> entries;
                if (!FetchIndex(info, VIO_MISC_AUDIOINDEX, -1, entries))
                    return 0;
                for (const VIOINDEXENTRY& e : entries)
                    a->chunks.push_back(ChunkEntry{e.dwOffset, e.dwSize});
            }
            int64_t bytes = 0;
            for (const ChunkEntry& c : a->chunks) {
                a->chunkBytes.push_back(bytes);
                bytes += c.size;
            }
            a->streamBytes = bytes;
        }
        // Taken only now, after the slow file reads, so that a running play thread waits no longer
        // than the linking takes.
        std::lock_guard<std::mutex> guard(p.lock);
        if (v) {
            // The first file with video fixes the format and codec handler that later files are
            // checked against and played with.
            if (p.fileVideo.empty()) {
                p.fileVideo = videoFormat;
                p.handler = info.dwCompression;
            }
            p.totalFrames += v->count;
            p.video.push_back(std::move(v));
        }
        if (a) {
            if (p.fileAudio.empty())
                p.fileAudio = audioFormat;
            p.totalSamples += a->out - a->in;
            p.audio.push_back(std::move(a));
        }
    } catch (const std::bad_alloc&) {
        p.lastError = ZPB_ERR_MEMORY;
        return 0;
    }
    return 1;
}

// ---- reading frames ---------------------------------------------------------------

size_t HeaderBytes(const BITMAPINFOHEADER* f) {
    size_t colours = 0;
    if (f->biBitCount == 8)
        colours = (f->biClrUsed ? f->biClrUsed : 256) * 4;
    return f->biSize + colours;
}

// Often called with p.lock held, as from ReadFrame. The lock is not recursive, so the host's
// callback must not call zpbAddFile from here.
void Report(Player& p, int code, int value) {
    if (p.progress)
        p.progress(&p, code, value);
}

// Builds the record of file frame a in the item's buffer. Only one video file is open at a time:
// opening this one closes the others and frees their buffers, so they start again from a key
// frame.
bool ReadChunk(Player& p, VideoItem& item, int a) {
    if (item.file.handle == INVALID_HANDLE_VALUE) {
        for (auto& other : p.video)
            if (other.get() != &item) {
                other->file.Close();
                other->buffer.clear();
                other->buffer.shrink_to_fit();
                other->lastRead = kNothingRead;
            }
        if (!item.file.Open(item.path))
            return false;
    }
    const BITMAPINFOHEADER* f = p.FileVideo();
    // The 1024 bytes leave room for 256 colours that the stored format may lack. The bound also
    // keeps a wrong biSize from asking for a huge header.
    size_t header = std::min(HeaderBytes(f), p.fileVideo.size() + 1024);
    const FrameEntry& e = item.index[static_cast<size_t>(a)];
    size_t need = e.size + header + 8192;
    if (item.buffer.size() < need)
        item.buffer.resize(need);
    // Colours that the stored format does not have stay black instead of holding bytes of an
    // earlier frame.
    std::memset(item.buffer.data(), 0, header);
    std::memcpy(item.buffer.data(), p.fileVideo.data(), std::min(header, p.fileVideo.size()));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(item.buffer.data());
    // Carries the compressed size to whoever draws the record; VideoProc passes it on to the
    // codec.
    h->biSizeImage = e.size;
    // Zero means an ordinary frame; ReadFrame puts the roll-back mark in this field when needed.
    h->biClrImportant = 0;
    // An empty frame is valid and gives a record with biSizeImage 0, without touching the file.
    return e.size == 0 || item.file.ReadAt(e.offset, item.buffer.data() + header, e.size);
}

// The roll-back mark of file frame a: its distance from the item's in frame
// plus one, so that the item's first frame is marked too (never 0).
DWORD RollBackMark(const VideoItem& item, int a) {
    return static_cast<DWORD>(std::max(1, a - item.in + 1));
}

// Frame f of a video item: its record, or null. Frames asked for out of
// order are reached through the key frame before them; the frames on the
// way carry the roll-back marker (distance from the item's in frame + 1).
BITMAPINFOHEADER* ReadFrame(Player& p, VideoItem& item, int f) {
    // With nothing held and a key frame at 0, asking for dependent frame 5 returns frame 0,
    // marked. Lookups for 1, 2 and so on then find their predecessor held and are read directly.
    int a = f + item.in;
    if (a < 0 || a >= static_cast<int>(item.index.size()))
        return nullptr;
    bool rollBack = false;
    for (;;) {
        // Going backwards, the held frame is of no use as a predecessor, so the search must go to
        // a key frame.
        if (a < item.lastRead)
            item.lastRead = kNothingRead;
        if (a == item.lastRead && !item.buffer.empty()) {
            // The frame held: asked again (also a non-key frame).
            auto* h = reinterpret_cast<BITMAPINFOHEADER*>(item.buffer.data());
            // Asked for directly, the held frame loses a mark it got on the way, so it counts as
            // an ordinary frame.
            h->biClrImportant = rollBack ? RollBackMark(item, a) : 0;
            return h;
        }
        const bool key = item.index[static_cast<size_t>(a)].key;
        // A frame can be read if it is a key frame or directly follows the one held. Any other
        // would lack the picture it builds on.
        if (key || (a == item.lastRead + 1 && !item.buffer.empty() && item.lastRead >= 0)) {
            // A jump to a key frame leaves out the frames between: from 10 held to key frame 15
            // that is 4, namely 11 to 14.
            int passed = item.lastRead >= 0 && a > item.lastRead + 1 ? a - item.lastRead - 1 : 0;
            if (!ReadChunk(p, item, a))
                return nullptr;
            if (passed > 0) {
                p.skipped += passed;
                Report(p, ZPB_PROGRESS_SKIPPED, passed);
            }
            auto* h = reinterpret_cast<BITMAPINFOHEADER*>(item.buffer.data());
            if (rollBack)
                h->biClrImportant = RollBackMark(item, a);
            item.lastRead = a;
            return h;
        }
        // A second failure after stepping back means there is no key frame to start from. Giving
        // up here also keeps the loop from running on.
        if (rollBack || item.lastRead >= a || item.lastRead < kNothingRead) {
            item.lastRead = kPoisoned;
            return nullptr;
        }
        // Back to the key frame (or the frame after the one held).
        --a;
        // Stops at the frame after the one held even if it is no key frame: with 3 held and 6
        // asked for, and no key frame between, it goes on from 4.
        while (a > item.lastRead + 1 && !item.index[static_cast<size_t>(a)].key)
            --a;
        if (a < 0) {
            item.lastRead = kPoisoned;
            return nullptr;
        }
        rollBack = true;
    }
}

// Serves the engine by code: above 0 returns the record of programme frame value, -1 draws a
// record, -4 counts passed-over frames. For -1, null means the codec has drawn it; otherwise the
// record comes back for the caller to draw.
void* CALLBACK VideoProc(int code, INT_PTR value, void* user) {
    Player& p = *static_cast<Player*>(user);
    if (code > 0) {
        std::lock_guard<std::mutex> guard(p.lock);
        int frame = static_cast<int>(value);
        for (auto& item : p.video) {
            // Walks the items to turn a programme frame into an item frame: with items of 100 and
            // 50 frames, 120 is frame 20 of the second. A negative frame ends in the first item as
            // null.
            if (frame < item->count) {
                BITMAPINFOHEADER* h = frame >= 0 ? ReadFrame(p, *item, frame) : nullptr;
                if (h)
                    p.current = static_cast<int>(value);
                return h;
            }
            frame -= item->count;
        }
        return nullptr;
    }
    if (code == -1) {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(value);
        if (h && p.drawCodec && h->biCompression != BI_RGB) {
            ICDRAW draw{};
            draw.lpFormat = h;
            draw.lpData = reinterpret_cast<BYTE*>(h) + HeaderBytes(h);
            draw.cbData = h->biSizeImage;
            if (ICSendMessage(p.drawCodec, ICM_DRAW, reinterpret_cast<DWORD_PTR>(&draw), sizeof draw) ==
                ICERR_OK)
                return nullptr;
            // A codec that fails once is closed for good, and this and later records are handed
            // back undrawn.
            ICSendMessage(p.drawCodec, ICM_DRAW_STOP, 0, 0);
            ICSendMessage(p.drawCodec, ICM_DRAW_FLUSH, 0, 0);
            ICSendMessage(p.drawCodec, ICM_DRAW_END, 0, 0);
            ICClose(p.drawCodec);
            p.drawCodec = nullptr;
        }
        return h;
    }
    if (code == -4 && value > 0) {
        // Frames read ahead of the clock that it passed over.
        std::lock_guard<std::mutex> guard(p.lock);
        p.skipped += static_cast<int>(value);
        Report(p, ZPB_PROGRESS_SKIPPED, static_cast<int>(value));
    }
    return nullptr;
}

// ---- reading sound ---------------------------------------------------------------

// Reads stream bytes [from, from + bytes) of an audio item, across chunks.
bool ReadStream(Player& p, AudioItem& item, int64_t from, BYTE* out, int64_t bytes) {
    if (item.file.handle == INVALID_HANDLE_VALUE) {
        for (auto& other : p.audio)
            if (other.get() != &item)
                other->file.Close();
        if (!item.file.Open(item.path))
            return false;
    }
    // Finds the last chunk that starts at or before from. With starts 0, 100 and 150, byte 120
    // gives chunk 1, 20 bytes in. Empty chunks are passed over by the take test.
    auto it = std::upper_bound(item.chunkBytes.begin(), item.chunkBytes.end(), from);
    size_t c = static_cast<size_t>(std::max<ptrdiff_t>(0, (it - item.chunkBytes.begin()) - 1));
    while (bytes > 0 && c < item.chunks.size()) {
        int64_t within = from - item.chunkBytes[c];
        int64_t take = std::min<int64_t>(bytes, item.chunks[c].size - within);
        if (take > 0) {
            if (!item.file.ReadAt(item.chunks[c].offset + static_cast<uint64_t>(within), out,
                                  static_cast<DWORD>(take)))
                return false;
            out += take;
            bytes -= take;
            from += take;
        }
        ++c;
    }
    return bytes == 0;
}

// Decodes from sample `first` (of the file) about a second of sound into the cache.
bool Decode(Player& p, AudioItem& item, int64_t first, int64_t wanted) {
    const WAVEFORMATEX* src = p.FileAudio();
    const int64_t spb = std::max<int64_t>(1, p.samplesPerBlock);
    // The braces make a copy, because std::max takes references and a field of the packed format
    // cannot be bound to one.
    const WORD outAlign = std::max<WORD>(1, WORD{p.outSound.nBlockAlign});
    int64_t totalBlocks = item.streamBytes / std::max<WORD>(1, src->nBlockAlign);
    int64_t firstBlock = first / spb;
    int64_t lastBlock = std::min<int64_t>(
        (first + std::max<int64_t>(wanted, p.outSound.nSamplesPerSec)) / spb + 1, totalBlocks);
    // The sample lies past the last whole block, so there is nothing to decode.
    if (firstBlock >= lastBlock)
        return false;
    int64_t srcBytes = (lastBlock - firstBlock) * src->nBlockAlign;
    item.source.resize(static_cast<size_t>(srcBytes));
    if (!ReadStream(p, item, firstBlock * src->nBlockAlign, item.source.data(), srcBytes))
        return false;
    DWORD outBytes = 0;
    if (acmStreamSize(p.acm, static_cast<DWORD>(srcBytes), &outBytes, ACM_STREAMSIZEF_SOURCE) !=
        MMSYSERR_NOERROR)
        return false;
    int64_t samples = (lastBlock - firstBlock) * spb;
    outBytes = std::max<DWORD>(outBytes, static_cast<DWORD>(samples * outAlign));
    // Filled with silence first, since the cache counts full blocks even where the codec gives
    // fewer samples. Silence is 128 in 8-bit sound, which is unsigned, and 0 otherwise.
    item.cache.assign(outBytes, p.outSound.wBitsPerSample == 8 ? 128 : 0);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = item.source.data();
    h.cbSrcLength = static_cast<DWORD>(srcBytes);
    h.pbDst = item.cache.data();
    h.cbDstLength = outBytes;
    if (acmStreamPrepareHeader(p.acm, &h, 0) != MMSYSERR_NOERROR)
        return false;
    MMRESULT r = acmStreamConvert(p.acm, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    // Unprepared before the result is looked at, so that a failed conversion releases the header
    // too. Neither buffer may be resized while it is prepared.
    acmStreamUnprepareHeader(p.acm, &h, 0);
    if (r != MMSYSERR_NOERROR)
        return false;
    item.cacheFirst = firstBlock * spb;
    item.cacheCount = samples;
    return true;
}

// n samples from sample d of the item (counted from its in sample) into out.
bool ReadSound(Player& p, AudioItem& item, int64_t d, int64_t n, BYTE* out) {
    const WORD outAlign = std::max<WORD>(1, WORD{p.outSound.nBlockAlign});
    int64_t first = d + item.in;
    if (!p.acm) {
        // Without a codec the output format is the file's, so a sample number times the block size
        // is its place in the stream.
        return ReadStream(p, item, first * outAlign, out, n * outAlign);
    }
    if (first < item.cacheFirst || first + n > item.cacheFirst + item.cacheCount)
        if (!Decode(p, item, first, n))
            return false;
    // Near the end of the file the cache may hold less than was asked for; the rest becomes
    // silence instead of a failure.
    int64_t have = std::clamp<int64_t>(item.cacheFirst + item.cacheCount - first, 0, n);
    std::memcpy(out, item.cache.data() + (first - item.cacheFirst) * outAlign,
                static_cast<size_t>(have * outAlign));
    if (have < n)
        std::memset(out + have * outAlign, p.outSound.wBitsPerSample == 8 ? 128 : 0,
                    static_cast<size_t>((n - have) * outAlign));
    return true;
}

// Fills buffer with the sound of one programme frame. On entry bytes holds the room in buffer, on
// return what was written, which may be less at the end of the programme. Returns 0 when there is
// no sound to give.
int CALLBACK AudioProc(int, int frame, void* user, DWORD* bytes, void* buffer) {
    Player& p = *static_cast<Player*>(user);
    std::lock_guard<std::mutex> guard(p.lock);
    const WAVEFORMATEX* f = p.FileAudio();
    if (!f || !bytes || !buffer)
        return 0;
    const WORD align = std::max<WORD>(1, WORD{p.outSound.nBlockAlign});
    int64_t d = FramesToSamples(frame, p.outSound.nSamplesPerSec, p.rate);
    // The length is the difference of two rounded positions, so rounding never adds up. At 44100
    // Hz and 29970 the first three frames get 1471, 1471 and 1472 samples.
    int64_t n = FramesToSamples(static_cast<int64_t>(frame) + 1, p.outSound.nSamplesPerSec, p.rate) - d;
    n = std::min<int64_t>(n, *bytes / align);
    int64_t done = 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    for (auto& item : p.audio) {
        int64_t length = item->out - item->in;
        if (n > done && d < length) {
            int64_t take = std::min(n - done, length - d);
            if (!ReadSound(p, *item, d, take, out + done * align))
                return 0;
            done += take;
            // The next item goes on from its own start. With 1000 samples left in one item and
            // 1920 wanted, 920 come from the following one.
            d = 0;
            continue;
        }
        d -= length;
        if (d < 0)
            d = 0;
    }
    if (done == 0)
        return 0;
    *bytes = static_cast<DWORD>(done * align);
    // Without video no frame read sets the position, so the sound does.
    if (p.totalFrames == 0)
        p.current = frame;
    return 1;
}

// Reports an end that the programme reached by itself. zpbStop changes both flags before it stops
// the engine, so a stop by the host is not reported as an end.
int CALLBACK EndProc(int, VePlayEndInfo* info) {
    Player& p = *static_cast<Player*>(info->pUser1);
    if (p.progress && !p.stopped && p.playing)
        p.progress(&p, ZPB_PROGRESS_END, 1);
    return 0;
}

void CloseDrawCodec(Player& p) {
    if (!p.drawCodec)
        return;
    ICSendMessage(p.drawCodec, ICM_DRAW_STOP, 0, 0);
    ICSendMessage(p.drawCodec, ICM_DRAW_FLUSH, 0, 0);
    ICSendMessage(p.drawCodec, ICM_DRAW_END, 0, 0);
    ICClose(p.drawCodec);
    p.drawCodec = nullptr;
}

// A codec that draws by itself, when the file's handler offers one.
void OpenDrawCodec(Player& p) {
    const BITMAPINFOHEADER* f = p.FileVideo();
    if (!f || !p.handler)
        return;
    bool canDraw = false;
    HIC query = ICOpen(ICTYPE_VIDEO, p.handler, ICMODE_QUERY);
    if (!query)
        query = ICOpen(mmioFOURCC('v', 'i', 'd', 's'), p.handler, ICMODE_QUERY);
    if (!query)
        query = ICOpen(ICTYPE_VIDEO, p.handler, ICMODE_DECOMPRESS);
    if (query) {
        ICINFO info{};
        if (ICGetInfo(query, &info, sizeof info) && (info.dwFlags & VIDCF_DRAW))
            canDraw = true;
        // Motion JPEG handlers are tried even when they do not announce drawing; ICLocate below
        // still decides.
        if (LowerCode(p.handler) == kMjpg)
            canDraw = true;
        ICClose(query);
    }
    if (!canDraw)
        return;
    auto* format = const_cast<BITMAPINFOHEADER*>(f);
    HIC draw = ICLocate(ICTYPE_VIDEO, p.handler, format, nullptr, ICMODE_DRAW);
    if (!draw)
        draw = ICLocate(mmioFOURCC('v', 'i', 'd', 's'), p.handler, format, nullptr, ICMODE_DRAW);
    if (!draw)
        return; // frames go to DrawDib
    RECT client{};
    GetClientRect(p.window, &client);
    HDC dc = GetDC(p.window);
    ICDRAWBEGIN begin{};
    begin.dwFlags = ICDRAW_HDC;
    begin.hwnd = p.window;
    begin.hdc = dc;
    begin.dxDst = client.right;
    begin.dyDst = client.bottom;
    begin.lpbi = format;
    begin.dxSrc = f->biWidth;
    // The height is negative in a top-down picture, while the codec is given a size.
    begin.dySrc = std::abs(f->biHeight);
    begin.dwRate = 1000000;
    // Rate divided by scale is frames per second, so the scale is the frame time in microseconds:
    // 25000 gives 40000, and 1000000 / 40000 = 25. That is also the value used without a rate.
    begin.dwScale = p.rate ? static_cast<DWORD>(1000000000ull / p.rate) : 40000;
    LRESULT r = ICSendMessage(draw, ICM_DRAW_BEGIN, reinterpret_cast<DWORD_PTR>(&begin), sizeof begin);
    if (dc)
        ReleaseDC(p.window, dc);
    if (r != ICERR_OK) {
        ICClose(draw);
        return;
    }
    // ICM_DRAW_WINDOW takes screen coordinates; the rectangle's two corners are converted as
    // points.
    RECT screen = client;
    ClientToScreen(p.window, reinterpret_cast<POINT*>(&screen.left));
    ClientToScreen(p.window, reinterpret_cast<POINT*>(&screen.right));
    ICSendMessage(draw, ICM_DRAW_WINDOW, reinterpret_cast<DWORD_PTR>(&screen), 0);
    ICSendMessage(draw, ICM_DRAW_START, 0, 0);
    p.drawCodec = draw;
}

} // namespace

// ---- the module's entries ----------------------------------------------------------

// The video file library is taken for as long as the module is initialised.
KN_EXTERN_C int WINAPI zpbInitialize() {
    return zVideoInit() > 0 ? 1 : 0;
}

KN_EXTERN_C int WINAPI zpbUninitialize() {
    zVideoExit();
    return 1;
}

KN_EXTERN_C int WINAPI zpbGetCapability(LPZPBCAPABILITY capability) {
    if (!capability)
        return 0;
    capability->dwCompression = 0;
    capability->dwFormat = 1;
    capability->dwFullScreen = 0;
    capability->dwExtended = 0;
    capability->pszName = nullptr;
    return 1;
}

// Returns null if a player is open already, if the output video is 8-bit or DV of type dvsd, or if
// memory runs out. The player lasts until zpbClose.
KN_EXTERN_C void* WINAPI zpbOpen(HWND window, BITMAPINFOHEADER* video, WAVEFORMATEX* audio, DWORD rate) {
    std::lock_guard<std::mutex> guard(g_moduleLock);
    if (g_player)
        return nullptr;
    if (video && (video->biBitCount == 8 || LowerCode(video->biCompression) == kDvsd))
        return nullptr;
    auto* p = new (std::nothrow) Player;
    if (!p)
        return nullptr;
    p->window = window;
    p->rate = rate;
    if (video) {
        p->outVideo = *video;
        p->hasOutVideo = true;
    }
    if (audio)
        std::memcpy(&p->outSound, audio, 18);
    g_player = p;
    return p;
}

KN_EXTERN_C int WINAPI zpbAddFile(void* player, int type, const void* path, int in, int out) {
    Player* p = Check(player);
    if (!p)
        return 0;
    return AddFile(*p, type, static_cast<const char*>(path), in, out);
}

// Call after the files are added, because the drawing codec and the sound decoder are chosen from
// their formats, and before zpbPlay, which needs the slot.
KN_EXTERN_C int WINAPI zpbPrepare(void* player, ZPBPROGRESSPROC progress, void* user) {
    Player* p = Check(player);
    if (!p)
        return 0;
    p->progress = progress;
    p->user = user;
    p->playing = false;
    int slot = vePlayPrepare();
    if (slot < 1 || slot > kPlaySlotCount)
        return 0;
    // Stored before the codecs are opened, so that after a failure below zpbClose still finds a
    // slot and releases them.
    p->slot = slot;
    if (p->totalFrames > 0)
        OpenDrawCodec(*p);
    const WAVEFORMATEX* f = p->FileAudio();
    if (p->totalSamples > 0 && f && f->wFormatTag != WAVE_FORMAT_PCM && f->wFormatTag != 3) {
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        // Lets the system choose the PCM format that the file's codec can decode to; only the
        // format tag is prescribed.
        if (acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(f), &pcm, sizeof pcm,
                             ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
            return 0;
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.cbSize = 0;
        p->outSound = pcm;
        // Tried first without the demand for real-time conversion, which more codecs can meet,
        // then with it.
        if (acmStreamOpen(&p->acm, nullptr, const_cast<WAVEFORMATEX*>(f), &pcm, nullptr, 0, 0,
                          ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR &&
            acmStreamOpen(&p->acm, nullptr, const_cast<WAVEFORMATEX*>(f), &pcm, nullptr, 0, 0, 0) !=
                MMSYSERR_NOERROR) {
            p->acm = nullptr;
            return 0;
        }
        DWORD outBytes = 0;
        acmStreamSize(p->acm, f->nBlockAlign, &outBytes, ACM_STREAMSIZEF_SOURCE);
        // The size of one decoded block in samples: 4072 bytes of 16-bit stereo are 1018. Decode
        // turns sample positions into block numbers with it, so a result below 1 is refused.
        p->samplesPerBlock = outBytes / std::max<WORD>(1, pcm.nBlockAlign);
        if (p->samplesPerBlock < 1)
            return 0;
    } else if (p->totalSamples > 0 && f) {
        // PCM (or float) sound plays as it is stored.
        std::memcpy(&p->outSound, f, 16);
        p->outSound.cbSize = 0;
    }
    return 1;
}

KN_EXTERN_C int WINAPI zpbPlay(void* player, int start, int repeat) {
    Player* p = Check(player);
    if (!p || !p->slot)
        return 0;
    p->startFrame = start;
    p->playParameter = repeat;
    p->stopped = false;
    DWORD frameUs = p->rate ? static_cast<DWORD>(1000000000ull / p->rate) : 40000;
    int64_t length = p->totalFrames;
    // A programme of sound alone gets its length in frames from the samples: 480000 at 48000 Hz
    // and 25000 are 250 frames. With rate 0 this gives 0, and play is refused.
    if (length == 0 && p->outSound.nSamplesPerSec)
        length = p->totalSamples * p->rate / (static_cast<int64_t>(p->outSound.nSamplesPerSec) * 1000);
    if (length <= 0)
        return 0;
    const BITMAPINFOHEADER* video = p->FileVideo();
    // Set before the engine starts, because its callbacks may move the position at once.
    p->current = start;
    // The last frame is inclusive, hence length - 1. The player is handed over as user data, from
    // which the callbacks get it back.
    int r = vePlay(p->slot, p->window, p->window, video, p->totalSamples > 0 ? &p->outSound : nullptr,
                   frameUs, &VideoProc, &AudioProc, &EndProc, p->totalFrames > 0, p->totalSamples > 0, 0,
                   static_cast<int>(length - 1), start, p, p, repeat, FALSE);
    if (r > 0 && r <= kPlaySlotCount) {
        p->playing = true;
        return 1;
    }
    return 0;
}

// Keeps the slot and the codecs; those are given up in zpbUnprepare.
KN_EXTERN_C int WINAPI zpbStop(void* player) {
    Player* p = Check(player);
    if (!p)
        return 0;
    p->playing = false;
    if (p->slot) {
        p->stopped = true;
        vePlayStop(p->slot, TRUE);
    }
    return 1;
}

// Stop playback first: the callbacks use the drawing codec and the sound decoder, which are closed
// here without taking p.lock.
KN_EXTERN_C int WINAPI zpbUnprepare(void* player) {
    Player* p = Check(player);
    if (!p)
        return 0;
    p->slot = 0;
    CloseDrawCodec(*p);
    if (p->acm) {
        acmStreamClose(p->acm, 0);
        p->acm = nullptr;
    }
    return 1;
}

KN_EXTERN_C int WINAPI zpbClose(void* player) {
    Player* p = Check(player);
    if (!p)
        return 0;
    // The engine must be stopped before the codecs are closed and the player deleted, as its
    // callbacks hold a pointer to the player.
    if (p->slot) {
        vePlayStop(p->slot, TRUE);
        zpbUnprepare(p);
    }
    std::lock_guard<std::mutex> guard(g_moduleLock);
    if (g_player == p)
        g_player = nullptr;
    delete p;
    return 1;
}

// During play the engine's position counts, since current is the frame last read and reading may
// run ahead of the clock. Otherwise current is the answer.
KN_EXTERN_C int WINAPI zpbGetCurPos(void* player) {
    Player* p = Check(player);
    if (!p)
        return 0;
    int frame = 0;
    if (p->slot && p->playing && vePlayGetCurPos(p->slot, &frame))
        return frame;
    return p->current;
}

// Reading does not clear the code, nor does a later success, so it tells something only right
// after zpbAddFile returned 0.
KN_EXTERN_C int WINAPI zpbGetLastError(void* player) {
    Player* p = Check(player);
    return p ? p->lastError.load() : 0;
}

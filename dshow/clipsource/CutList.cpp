/*
 * Turns marked ranges of MPEG files into pieces and reads the joined pieces as one byte stream.
 * MFileClip opens the file and fills a SeekRecord, by scanning or from given positions, and
 * ClipsourceElement::Apply turns that into a byte range and a time code. MpegCutList::Append then
 * gives a piece its place in the joined stream, which can still change the piece's header, start
 * or end. For reading, SetPosition fills the list's buffer from the pieces, which rewrite video
 * time codes on the way, and Read copies out of that buffer. The list's stream lock covers the
 * pieces, the buffer and the position.
 */
#include "dshow/clipsource/CutList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dshow/clipsource/DebugDump.h"
#include "dshow/clipsource/MpegScan.h"
#include "platform/com/CodePages.h"
#include "platform/kernel/Paths.h"

namespace kn::clipsource {

namespace {

// The bytes of a GOP header that hold its time code follow the start code;
// a header that begins up to this many bytes before a read reaches into it.
constexpr size_t kGopHeader = 8;
constexpr ULONGLONG k4GiB = 1ull << 32;

// Brings the value into 0 .. modulus - 1 and carries into, or borrows from, the next larger unit.
// At rate 25, -3 pictures become 22 and the seconds go down by one.
void Normalise(LONGLONG* value, LONGLONG modulus, LONGLONG* next) {
    while (*value < 0) {
        *value += modulus;
        --*next;
    }
    while (*value >= modulus) {
        *value -= modulus;
        ++*next;
    }
}

} // namespace

// Gives the whole number of pictures the time codes count in a second: 29970 gives 30, 23976 gives
// 24 and 25000 stays 25. The result is at least 1 because the callers divide by it.
int RoundedRate(DWORD rate1000) {
    int rate = static_cast<int>((static_cast<ULONGLONG>(rate1000) + 200) / 1000);
    return rate > 0 ? rate : 1;
}

// At rate 30, frame 4537 is 151 seconds and 7 frames, so 0:02:31:07. Negative frames count as 0,
// and hours are left unwrapped.
TimeCode SplitFrames(LONGLONG frames, int rate) {
    TimeCode tc;
    if (frames < 0)
        frames = 0;
    tc.frames = static_cast<int>(frames % rate);
    LONGLONG seconds = frames / rate;
    tc.seconds = static_cast<int>(seconds % 60);
    tc.minutes = static_cast<int>(seconds / 60 % 60);
    tc.hours = seconds / 3600;
    return tc;
}

// Adds from the smallest unit up so that each carry reaches the next. At rate 30, 0:00:01:20 plus
// 15 frames has 35 frames, which gives 0:00:02:05. Frames must not be negative, as there is no
// borrowing here.
TimeCode AddFrames(const TimeCode& start, LONGLONG frames, int rate) {
    LONGLONG f = start.frames + frames, s = start.seconds, m = start.minutes, h = start.hours;
    s += f / rate;
    f %= rate;
    m += s / 60;
    s %= 60;
    h += m / 60;
    m %= 60;
    return {h, static_cast<int>(m), static_cast<int>(s), static_cast<int>(f)};
}

// Shifts a packed GOP time code by the distance from the piece's own start to its place in the
// joined stream. With own 0:00:10:00 and target 0:01:00:00, a code of 0:00:12:05 becomes
// 0:01:02:05. Units are subtracted one by one and may go negative until Normalise settles them,
// pictures first so that borrows travel upwards.
DWORD MoveTimeCode(DWORD code, const TimeCode& target, const TimeCode& own, int rate) {
    LONGLONG hours = (code >> 19) & 0x1F, minutes = (code >> 13) & 0x3F, seconds = (code >> 6) & 0x3F,
             pictures = code & 0x3F;
    pictures += target.frames - own.frames;
    seconds += target.seconds - own.seconds;
    minutes += target.minutes - own.minutes;
    hours += target.hours - own.hours;
    Normalise(&pictures, rate, &seconds);
    Normalise(&seconds, 60, &minutes);
    Normalise(&minutes, 60, &hours);
    hours &= 0x1F;
    // Bit 12 is the marker bit that MPEG-1 requires to be 1. The drop-frame flag in bit 24 comes
    // out as 0, since the pictures are counted without dropped numbers.
    return static_cast<DWORD>(hours << 19 | minutes << 13 | 1u << 12 | seconds << 6 | pictures);
}

// ---- files -------------------------------------------------------------------

ClipFile::~ClipFile() {
    if (m_fd >= 0)
        close(m_fd);
}

HRESULT ClipFile::Open(const std::string& path) {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return E_FAIL;
    struct stat st;
    // Only regular files have a fixed size and can be read at a position. The descriptor stays in
    // m_fd on failure and the destructor closes it.
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return E_FAIL;
    m_size = static_cast<ULONGLONG>(st.st_size);
    return S_OK;
}

// Returns fewer bytes than asked only at the end of the file, and -1 on an error. pread leaves the
// descriptor's own position alone, so pieces sharing one ClipFile don't disturb each other.
LONGLONG ClipFile::ReadAt(ULONGLONG pos, BYTE* buffer, size_t length) const {
    size_t got = 0;
    while (got < length) {
        ssize_t n = pread(m_fd, buffer + got, length - got, static_cast<off_t>(pos + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<LONGLONG>(got);
}

// ---- pieces ------------------------------------------------------------------

ClipsourceElement::ClipsourceElement(std::shared_ptr<const ClipInfo> clip)
    : CUnknown("Mpeg CutList Element", nullptr), m_clip(std::move(clip)) {}

HRESULT ClipsourceElement::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IClipsourceElement))
        return GetInterface(static_cast<IClipsourceElement*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void ClipsourceElement::Apply(const SeekRecord& record) {
    m_record = record;
    m_markIn = record.markIn;
    // record.markOut is the last frame played: marks 100 and 199 give a count of 100. Append moves
    // the next piece's time code on by this count.
    m_markOutPlus1 = record.markOut + 1;
    m_count = std::max<LONGLONG>(0, m_markOutPlus1 - m_markIn);
    m_own = SplitFrames(m_markIn, RoundedRate(m_clip->rate1000));
    // m_own is the time code the file is taken to carry at mark-in; its hours start again after
    // 24, as time of day does.
    m_own.hours %= 24;
    m_start = record.start;
    // Keeps the end from falling before the start, as Size subtracts the two as unsigned values.
    m_end = std::max(record.start, record.end);
    m_lastGop = record.lastGop;
    // A video piece that reaches the record's frame limit plays to the end of the file, so that
    // the bytes after the record's end are kept. Append undoes this once another piece follows.
    if (m_clip->video && !m_extended && record.limit > 0 && m_markOutPlus1 >= record.limit) {
        m_end = std::max(m_start, m_clip->file->Size());
        m_extended = true;
    }
}

ULONGLONG ClipsourceElement::Size() const {
    return m_end - m_start + HeaderLength();
}

// Maps a piece offset to the file: the first HeaderLength() bytes come from the file's start, the
// rest from m_start on. With a header of 20 and m_start 5000, 30 bytes at offset 10 are file bytes
// 10 to 19 and then 5000 to 5019. The read isn't stopped at m_end, so Read can look a few bytes
// past the piece.
LONGLONG ClipsourceElement::ReadRaw(ULONGLONG offset, BYTE* dst, size_t length) const {
    const ClipFile& file = *m_clip->file;
    size_t done = 0;
    ULONGLONG h = HeaderLength();
    if (offset < h) {
        size_t n = static_cast<size_t>(std::min<ULONGLONG>(h - offset, length));
        LONGLONG got = file.ReadAt(offset, dst, n);
        if (got != static_cast<LONGLONG>(n))
            return -1;
        done = n;
        offset += n;
    }
    if (done < length) {
        LONGLONG got = file.ReadAt(m_start + (offset - h), dst + done, length - done);
        if (got < 0)
            return -1;
        done += static_cast<size_t>(got);
    }
    return static_cast<LONGLONG>(done);
}

bool ClipsourceElement::Read(ULONGLONG offset, BYTE* dst, size_t length) const {
    if (length == 0)
        return true;
    // The whole range must lie inside the piece; SetPosition cuts its requests to fit.
    if (offset + length > Size())
        return false;
    if (!m_clip->video) {
        return ReadRaw(offset, dst, length) == static_cast<LONGLONG>(length);
    }
    // A window reaching kGopHeader - 1 bytes to each side, so that a GOP
    // header cut by the read's edges is rewritten as in any other read.
    ULONGLONG before = std::min<ULONGLONG>(offset, kGopHeader - 1);
    // Example: a read of 50 bytes at offset 100 gets a window of 64 bytes from offset 93. A GOP
    // header starting at 97 has its time code at 101 to 104, inside the read, and is recognised
    // only because its start code is in the window too.
    std::vector<BYTE> window(before + length + kGopHeader - 1);
    LONGLONG got = ReadRaw(offset - before, window.data(), window.size());
    // Just the bytes after the read may be missing, when the file ends there.
    if (got < static_cast<LONGLONG>(before + length))
        return false;
    size_t have = static_cast<size_t>(got);
    int rate = RoundedRate(m_clip->rate1000);
    // A header starting at or after the read's end can't touch the bytes returned, and one that
    // the file cuts short is left as it is.
    for (size_t p = 0; p < before + length && p + kGopHeader <= have; ++p) {
        BYTE* s = &window[p];
        if (s[0] != 0 || s[1] != 0 || s[2] != 1 || s[3] != 0xB8)
            continue;
        // The 25 bits of time code fill three bytes and the top bit of the fourth. The fourth
        // byte's other seven bits belong to other fields and are put back unchanged below.
        DWORD code = static_cast<DWORD>(s[4]) << 17 | static_cast<DWORD>(s[5]) << 9 | static_cast<DWORD>(s[6]) << 1 |
                     s[7] >> 7;
        code = MoveTimeCode(code, m_target, m_own, rate);
        s[4] = static_cast<BYTE>(code >> 17);
        s[5] = static_cast<BYTE>(code >> 9);
        s[6] = static_cast<BYTE>(code >> 1);
        s[7] = static_cast<BYTE>((s[7] & 0x7F) | (code & 1) << 7);
    }
    std::memcpy(dst, window.data() + before, length);
    return true;
}

// ---- file clips --------------------------------------------------------------

MFileClip::MFileClip(LPUNKNOWN pUnk) : CUnknown("Mpeg File Clip", pUnk) {}

MFileClip::~MFileClip() {
    FreeMediaType(m_type);
}

HRESULT MFileClip::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMFileClip))
        return GetInterface(static_cast<IMFileClip*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MFileClip::SetFile(LPCWSTR pszPath, BOOL bVideo, DWORD dwRate) {
    if (!pszPath)
        return E_POINTER;
    // A new ClipInfo for each call, so pieces made earlier keep the file and rate they were made
    // with. The file itself is opened by OpenFile when the first piece is made.
    auto clip = std::make_shared<ClipInfo>();
    clip->path = MapStoredPath(FromOle(pszPath));
    clip->video = bVideo != FALSE;
    clip->rate1000 = dwRate;
    m_clip = std::move(clip);
    FreeMediaType(m_type);
    m_type = AM_MEDIA_TYPE{};
    m_type.majortype = MEDIATYPE_Stream;
    m_type.subtype = bVideo ? MEDIASUBTYPE_MPEG1Video : MEDIASUBTYPE_MPEG1Audio;
    return S_OK;
}

HRESULT MFileClip::OpenFile() {
    if (!m_clip)
        return E_FAIL;
    if (m_clip->file)
        return S_OK;
    auto file = std::make_shared<ClipFile>();
    if (FAILED(file->Open(m_clip->path)))
        return E_FAIL;
    // Stored only once the open has succeeded, so a failed one is tried again at the next call.
    // The ClipInfo is shared, so all pieces of this clip read through the same descriptor.
    m_clip->file = std::move(file);
    return S_OK;
}

HRESULT MFileClip::MakeElement(IClipsourceElement** ppElement, const SeekRecord& record) {
    auto* element = new (std::nothrow) ClipsourceElement(m_clip);
    if (!element)
        return E_OUTOFMEMORY;
    if (DebugSwitch("Dump Position"))
        ShowPiecePositions(*m_clip, record);
    element->Apply(record);
    // A CUnknown starts with a count of zero; this reference is the caller's.
    element->NonDelegatingAddRef();
    *ppElement = element;
    return S_OK;
}

HRESULT MFileClip::CreateElement(IClipsourceElement** ppElement, float fMarkIn, float fMarkOut) {
    if (!ppElement)
        return E_POINTER;
    *ppElement = nullptr;
    if (FAILED(OpenFile()))
        return E_FAIL;
    SeekRecord record;
    // The marks lose any fraction. For video the mark-out frame is the first one not played, so
    // marks 100 and 200 scan for frames 100 to 199; audio passes its mark-out unchanged.
    auto markIn = static_cast<LONGLONG>(fMarkIn);
    auto markOut = static_cast<LONGLONG>(fMarkOut);
    HRESULT hr = m_clip->video ? ScanVideoPiece(*m_clip->file, markIn, markOut - 1, &record)
                               : ScanAudioPiece(*m_clip->file, m_clip->rate1000, markIn, markOut, &record);
    if (FAILED(hr))
        return E_FAIL;
    return MakeElement(ppElement, record);
}

HRESULT MFileClip::CreateElementEx(IClipsourceElement** ppElement, float fMarkIn, float fMarkOut,
                                   const MPEGSEEKPOS* pSeekPos) {
    if (!ppElement || !pSeekPos)
        return E_POINTER;
    *ppElement = nullptr;
    if (FAILED(OpenFile()))
        return E_FAIL;
    // The record's positions are 32-bit.
    if (m_clip->file->Size() >= k4GiB)
        return E_INVALIDARG;
    if (pSeekPos->dwStartPos > pSeekPos->dwEndPos || pSeekPos->dwEndPos > m_clip->file->Size())
        return E_INVALIDARG;
    SeekRecord record;
    record.markIn = static_cast<LONGLONG>(fMarkIn);
    // The same mark-out rule as in CreateElement, so that Apply gets records of one kind from both
    // ways.
    record.markOut = static_cast<LONGLONG>(fMarkOut) - (m_clip->video ? 1 : 0);
    record.start = pSeekPos->dwStartPos;
    record.end = pSeekPos->dwEndPos;
    record.lastGop = pSeekPos->dwLastGopPos;
    record.limit = pSeekPos->lFrameLimit;
    return MakeElement(ppElement, record);
}

HRESULT MFileClip::GetMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    *pmt = m_type;
    // The copy above is shallow: a format block left in it would have two owners, and a pUnk would
    // lack its reference.
    pmt->cbFormat = 0;
    pmt->pbFormat = nullptr;
    pmt->pUnk = nullptr;
    return S_OK;
}

// ---- cut lists ---------------------------------------------------------------

MpegCutList::MpegCutList(LPUNKNOWN pUnk) : CUnknown("Mpeg CutList", pUnk) {}

MpegCutList::~MpegCutList() {
    for (ClipsourceElement* piece : m_pieces)
        piece->NonDelegatingRelease();
}

HRESULT MpegCutList::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMpegCutList))
        return GetInterface(static_cast<IMpegCutList*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MpegCutList::Append(IClipsourceElement* pElement) {
    if (!pElement)
        return E_POINTER;
    // Only pieces that a file clip made belong to a file.
    auto* piece = dynamic_cast<ClipsourceElement*>(pElement);
    // Reading and the search for the header below both need the open file.
    if (!piece || !piece->m_clip || !piece->m_clip->file)
        return E_FAIL;
    // Held to the end, since a reader may be going through the pieces while the last one's end and
    // the list change.
    CAutoLock lock(&m_streamLock);
    if (!m_pieces.empty()) {
        ClipsourceElement* last = m_pieces.back();
        // The new piece counts on where the last one stops: a target of 0:00:00:00 and 250 frames
        // at 25 a second give 0:00:10:00. The last piece's rate applies, because its frames are
        // the ones counted.
        piece->m_target = AddFrames(last->m_target, last->m_count, RoundedRate(last->m_clip->rate1000));
        if (last->m_extended) {
            // No longer the last piece: back to the end its record gave.
            last->m_extended = false;
            // Shortening the last piece also lowers TotalSize, and the new piece begins that much
            // earlier in the stream.
            last->m_end = std::max(last->m_start, last->m_record.end);
        }
    } else {
        if (piece->m_markIn == 0) {
            // The piece plays from the very start of its file, headers included.
            piece->m_start = 0;
        } else if (piece->m_clip->video) {
            // The bytes before the file's first GOP go in front of the piece.
            ULONGLONG reach = std::min<ULONGLONG>(piece->m_start + 4, piece->m_clip->file->Size());
            // The four bytes past m_start let the search find a start code lying exactly there.
            // With m_start 5000 the first 5004 bytes are searched; a first GOP at 20 makes bytes 0
            // to 19 the header.
            std::vector<BYTE> head(static_cast<size_t>(reach));
            LONGLONG got = piece->m_clip->file->ReadAt(0, head.data(), head.size());
            if (got != static_cast<LONGLONG>(head.size()))
                return E_FAIL;
            static constexpr BYTE kGop[4] = {0, 0, 1, 0xB8};
            auto gop = std::search(head.begin(), head.end(), std::begin(kGop), std::end(kGop));
            // Without a GOP there is nothing to mark where the header ends. Returning here leaves
            // the list unchanged.
            if (gop == head.end())
                return E_FAIL;
            piece->m_header = true;
            piece->m_headerLength = static_cast<ULONGLONG>(gop - head.begin());
        }
        // Only the first piece sets the type: it replaces one given to SetMediaType earlier, while
        // one given later stays when more pieces follow.
        m_type.InitMediaType();
        m_type.SetType(&MEDIATYPE_Stream);
        m_type.SetSubtype(piece->m_clip->video ? &MEDIASUBTYPE_MPEG1Video : &MEDIASUBTYPE_MPEG1Audio);
    }
    // The list's own reference, given back in the destructor.
    piece->NonDelegatingAddRef();
    m_pieces.push_back(piece);
    return S_OK;
}

HRESULT MpegCutList::GetFirst(IClipsourceElement** ppElement) {
    if (!ppElement)
        return E_POINTER;
    CAutoLock lock(&m_streamLock);
    *ppElement = nullptr;
    if (m_pieces.empty())
        return E_FAIL;
    return GetInterface(static_cast<IClipsourceElement*>(m_pieces.front()), reinterpret_cast<void**>(ppElement));
}

HRESULT MpegCutList::GetLast(IClipsourceElement** ppElement) {
    if (!ppElement)
        return E_POINTER;
    CAutoLock lock(&m_streamLock);
    *ppElement = nullptr;
    if (m_pieces.empty())
        return E_FAIL;
    return GetInterface(static_cast<IClipsourceElement*>(m_pieces.back()), reinterpret_cast<void**>(ppElement));
}

HRESULT MpegCutList::GetMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(&m_streamLock);
    *pmt = m_type;
    pmt->cbFormat = 0;
    pmt->pbFormat = nullptr;
    pmt->pUnk = nullptr;
    return S_OK;
}

HRESULT MpegCutList::SetMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(&m_streamLock);
    // CMediaType's assignment copies the format block, so the caller still owns and frees its own.
    m_type = *pmt;
    return S_OK;
}

// Gives null for the last piece and for one that isn't in the list. No reference is added to the
// piece returned.
ClipsourceElement* MpegCutList::Next(const ClipsourceElement* element) {
    CAutoLock lock(&m_streamLock);
    auto it = std::find(m_pieces.begin(), m_pieces.end(), element);
    if (it == m_pieces.end() || ++it == m_pieces.end())
        return nullptr;
    return *it;
}

CMediaType MpegCutList::Type() {
    CAutoLock lock(&m_streamLock);
    return m_type;
}

// Worked out afresh on each call, because Append can change the size of a piece already in the
// list.
ULONGLONG MpegCutList::TotalSize() {
    CAutoLock lock(&m_streamLock);
    ULONGLONG total = 0;
    for (const ClipsourceElement* piece : m_pieces)
        total += piece->Size();
    return total;
}

// Fills the buffer with the stream's bytes from p on, across as many pieces as it takes. With
// pieces of 1000 and 500 bytes, p at 900 and room enough, it takes the first piece's last 100
// bytes and all of the second, so m_bufferEnd is 1500.
HRESULT MpegCutList::SetPosition(ULONGLONG p) {
    // AsyncEngine::Complete holds this lock already, so it has to allow the same thread to take it
    // again, as a critical section does.
    CAutoLock lock(&m_streamLock);
    // The buffer counts as empty until it is filled, so after a failure Read finds no bytes.
    m_current = m_bufferStart = m_bufferEnd = p;
    m_buffer.resize(kBufferSize);
    size_t filled = 0;
    ULONGLONG b = 0;
    for (const ClipsourceElement* piece : m_pieces) {
        if (filled == m_buffer.size())
            break;
        ULONGLONG size = piece->Size();
        ULONGLONG at = p + filled;
        // b is where this piece begins in the stream. Pieces that end at or before the wanted byte
        // are passed over, empty ones among them.
        if (at >= b + size) {
            b += size;
            continue;
        }
        ULONGLONG offset = at - b;
        size_t n = static_cast<size_t>(std::min<ULONGLONG>(size - offset, m_buffer.size() - filled));
        if (!piece->Read(offset, m_buffer.data() + filled, n))
            return E_FAIL;
        filled += n;
        b += size;
    }
    // A position at or past the stream's end fills nothing and still succeeds; Read then reports 0
    // bytes, which is how Complete notices the end.
    m_bufferEnd = p + filled;
    return S_OK;
}

// Copies out at most what SetPosition buffered, so fewer bytes than asked, or none, still give
// S_OK and the caller has to look at got.
HRESULT MpegCutList::Read(BYTE* buffer, LONG length, LONG* got) {
    CAutoLock lock(&m_streamLock);
    *got = 0;
    if (length <= 0)
        return VFW_E_TIMEOUT;
    ULONGLONG left = m_bufferEnd > m_current ? m_bufferEnd - m_current : 0;
    LONG n = static_cast<LONG>(std::min<ULONGLONG>(left, static_cast<ULONGLONG>(length)));
    if (n > 0)
        std::memcpy(buffer, m_buffer.data() + (m_current - m_bufferStart), static_cast<size_t>(n));
    m_current += static_cast<ULONGLONG>(n);
    // Drops whatever is left in the buffer, so one SetPosition serves one Read; a second Read
    // without it gets 0 bytes. Complete positions again before each Read for this reason.
    m_bufferEnd = m_current;
    *got = n;
    return S_OK;
}

} // namespace kn::clipsource

#pragma once
// The model of an edit: file clips, their pieces and the cut list that
// joins the pieces into one stream.
//
// A piece covers the bytes [start, end) of its file. The first piece of a
// list that does not start at the file's first frame is preceded by the
// file's bytes before its first GOP (the sequence header), so that a
// decoder can start there. Every GOP header in the joined video stream
// carries a time code that counts on from the pieces before it: the stream
// is a function of the cut list alone, whatever the reads' sizes and
// places.

#include <memory>
#include <string>
#include <vector>

#include "dshow/clipsource/ClipSource.h"

namespace kn::clipsource {

// The frame rate of a time code from the rate times 1000: (rate x 1000 +
// 200) / 1000, so 29970 gives 30 and 23976 gives 24.
int RoundedRate(DWORD rate1000);

struct TimeCode {
    LONGLONG hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
};
// A frame count as a time code at the rate (hours unbounded).
TimeCode SplitFrames(LONGLONG frames, int rate);
// A start time code plus a number of frames, with carries.
TimeCode AddFrames(const TimeCode& start, LONGLONG frames, int rate);
// The 25 bits of a GOP header's time code (drop 1, hours 5, minutes 6,
// marker 1, seconds 6, pictures 6) moved by target - own, field by field
// with borrows and carries; written back with drop 0 and marker 1.
DWORD MoveTimeCode(DWORD code, const TimeCode& target, const TimeCode& own, int rate);

// One open file; reads at positions, from several threads.
class ClipFile {
public:
    ~ClipFile();
    HRESULT Open(const std::string& path);
    ULONGLONG Size() const { return m_size; }
    // Reads up to length bytes at pos; the count read, -1 on an error.
    LONGLONG ReadAt(ULONGLONG pos, BYTE* buffer, size_t length) const;

private:
    int m_fd = -1;
    ULONGLONG m_size = 0;
};

// What a file clip gives its pieces.
struct ClipInfo {
    std::string path;
    std::shared_ptr<ClipFile> file;
    bool video = true;
    DWORD rate1000 = 29970;
};

// A piece's byte positions, from a seek or a scan.
struct SeekRecord {
    LONGLONG markIn = 0;
    LONGLONG markOut = 0; // the last frame
    ULONGLONG start = 0, end = 0, lastGop = 0;
    LONGLONG limit = 0; // a video piece reaching this frame reads to the file's end
};

class ClipsourceElement final : public CUnknown, public IClipsourceElement {
public:
    explicit ClipsourceElement(std::shared_ptr<const ClipInfo> clip);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP Reserved1(DWORD) override { return S_OK; }
    STDMETHODIMP Reserved2(DWORD) override { return S_OK; }

    void Apply(const SeekRecord& record);
    // The bytes the piece adds to the stream.
    ULONGLONG Size() const;
    // Reads the piece's bytes [offset, offset + length) into dst, its GOP
    // time codes rewritten; false when the file cannot give them.
    bool Read(ULONGLONG offset, BYTE* dst, size_t length) const;

    const ClipInfo& Clip() const { return *m_clip; }
    LONGLONG MarkIn() const { return m_markIn; }
    LONGLONG MarkOutPlus1() const { return m_markOutPlus1; }
    LONGLONG FrameCount() const { return m_count; }
    ULONGLONG Start() const { return m_start; }
    ULONGLONG End() const { return m_end; }
    ULONGLONG HeaderLength() const { return m_header ? m_headerLength : 0; }
    bool Extended() const { return m_extended; }
    const TimeCode& TargetStart() const { return m_target; }

private:
    friend class MpegCutList;
    // Reads the piece's bytes from offset on, past its end into the file's
    // following bytes when asked; the count read, -1 on an error.
    LONGLONG ReadRaw(ULONGLONG offset, BYTE* dst, size_t length) const;

    std::shared_ptr<const ClipInfo> m_clip;
    LONGLONG m_markIn = 0, m_markOutPlus1 = 0, m_count = 0;
    ULONGLONG m_start = 0, m_end = 0, m_lastGop = 0;
    bool m_header = false;
    ULONGLONG m_headerLength = 0;
    bool m_extended = false;
    SeekRecord m_record;
    TimeCode m_target, m_own;
};

class MFileClip final : public CUnknown, public IMFileClip {
public:
    explicit MFileClip(LPUNKNOWN pUnk);
    ~MFileClip() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetFile(LPCWSTR pszPath, BOOL bVideo, DWORD dwRate) override;
    STDMETHODIMP CreateElement(IClipsourceElement** ppElement, float fMarkIn, float fMarkOut) override;
    STDMETHODIMP CreateElementEx(IClipsourceElement** ppElement, float fMarkIn, float fMarkOut,
                                 const MPEGSEEKPOS* pSeekPos) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE* pmt) override;

private:
    HRESULT OpenFile();
    HRESULT MakeElement(IClipsourceElement** ppElement, const SeekRecord& record);

    std::shared_ptr<ClipInfo> m_clip;
    AM_MEDIA_TYPE m_type{};
};

class MpegCutList final : public CUnknown, public IMpegCutList {
public:
    // The size of the stream buffer that one positioning fills.
    static constexpr LONG kBufferSize = 131072;

    explicit MpegCutList(LPUNKNOWN pUnk);
    ~MpegCutList() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Append(IClipsourceElement* pElement) override;
    STDMETHODIMP Insert(IClipsourceElement* pElement) override { return pElement ? E_FAIL : E_POINTER; }
    STDMETHODIMP GetFirst(IClipsourceElement** ppElement) override;
    STDMETHODIMP GetLast(IClipsourceElement** ppElement) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* pmt) override;

    // The next piece after `element` (null at the end), no reference added.
    ClipsourceElement* Next(const ClipsourceElement* element);
    // The stream type with its format block.
    CMediaType Type();

    // The stream, used by the reader under StreamLock: its size, a
    // positioning that fills the buffer from p, and a read from the buffer
    // (VFW_E_TIMEOUT for 0 bytes; a further read without positioning
    // yields nothing).
    CCritSec* StreamLock() { return &m_streamLock; }
    ULONGLONG TotalSize();
    HRESULT SetPosition(ULONGLONG p);
    HRESULT Read(BYTE* buffer, LONG length, LONG* got);

private:
    CCritSec m_streamLock;
    std::vector<ClipsourceElement*> m_pieces;
    CMediaType m_type;
    std::vector<BYTE> m_buffer;
    ULONGLONG m_bufferStart = 0, m_bufferEnd = 0, m_current = 0;
};

} // namespace kn::clipsource

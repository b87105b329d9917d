/*
 * Implements a COM stream over a global memory block that grows as it is written. A stream and its
 * clones share one Block, which holds the handle, the logical size and a mutex, while each keeps
 * its own position. Reads, writes and size changes take the mutex, then lock the memory just for
 * the copy, because growth can move it. The block outlives individual streams and goes away with
 * the last of them. GetHGlobalFromStream gets back from a stream to its handle.
 */
#include "platform/com/HGlobalStream.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/kernel/Memory.h"

namespace {

// An interface identifier that HGlobalStream answers to, so that GetHGlobalFromStream can
// recognise its own streams.
DEFINE_GUID(IID_KnHGlobalStream, 0x7A6B1D40, 0x5C11, 0x4E2B, 0x9A, 0x61, 0x3C, 0x0E, 0x51, 0x7F, 0x22, 0x90);

// The block and the size every clone of one stream shares.
struct Block {
    // Held during each operation on the block; it also covers the position of the stream doing the
    // work.
    std::mutex lock;
    HGLOBAL memory = nullptr;
    // The bytes that belong to the stream, which can be fewer than GlobalSize reports for the
    // block.
    ULONGLONG size = 0;
    bool deleteOnRelease = false;
    ~Block() {
        if (deleteOnRelease && memory)
            GlobalFree(memory);
    }
    // Makes the block hold at least `bytes`; false when memory runs out.
    bool Reserve(ULONGLONG bytes) {
        // The caller holds the lock and sets size itself; this changes capacity alone.
        if (bytes <= GlobalSize(memory))
            return true;
        // The limit of 2^40 bytes also keeps the 64-bit sum below from wrapping.
        if (bytes > (ULONGLONG(1) << 40))
            return false;
        // Spare room saves a reallocation on every small write: a request for 1000 bytes reserves
        // 1000 + 500 + 256 = 1756.
        SIZE_T grown = static_cast<SIZE_T>(bytes + bytes / 2 + 256);
        HGLOBAL moved = GlobalReAlloc(memory, grown, GMEM_MOVEABLE);
        // A failed reallocation leaves the old block valid, so the handle is replaced only after
        // success.
        if (!moved)
            return false;
        memory = moved;
        return true;
    }
};

// A stream lives on the heap and deletes itself at the last Release, hence the private destructor.
class HGlobalStream final : public IStream {
public:
    HGlobalStream(std::shared_ptr<Block> block, ULONGLONG position) : block_(std::move(block)), pos_(position) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) ||
            IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_KnHGlobalStream)) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(block_->lock);
        ULONG n = 0;
        // At or past the end nothing is copied and the result is still S_OK with a count of 0.
        // With size 10 and position 8, a request for 5 bytes gets 2.
        if (pos_ < block_->size) {
            ULONGLONG left = block_->size - pos_;
            n = static_cast<ULONG>(left < cb ? left : cb);
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(block_->memory));
            std::memcpy(pv, data + pos_, n);
            GlobalUnlock(block_->memory);
            pos_ += n;
        }
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> g(block_->lock);
        ULONGLONG end = pos_ + cb;
        if (!block_->Reserve(end))
            return STG_E_MEDIUMFULL;
        BYTE* data = static_cast<BYTE*>(GlobalLock(block_->memory));
        // A seek may have gone past the end, so the gap is cleared first: with size 10 and
        // position 15, writing 4 bytes zeroes 10 to 14, fills 15 to 18 and makes the size 19.
        if (pos_ > block_->size)
            std::memset(data + block_->size, 0, static_cast<size_t>(pos_ - block_->size));
        std::memcpy(data + pos_, pv, cb);
        GlobalUnlock(block_->memory);
        pos_ = end;
        if (end > block_->size)
            block_->size = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard<std::mutex> g(block_->lock);
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(pos_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(block_->size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // From the end of a 10-byte stream, a move of -3 gives 7. A target past the end is
        // accepted and does not change the size; a negative one leaves the position as it was.
        LONGLONG target = base + move.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = pos_;
        return S_OK;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
        std::lock_guard<std::mutex> g(block_->lock);
        if (!block_->Reserve(size.QuadPart))
            return STG_E_MEDIUMFULL;
        // Bytes past the size may be left over from before a shrink, so growth clears them.
        // Shrinking keeps the memory, and the position does not move either way.
        if (size.QuadPart > block_->size) {
            BYTE* data = static_cast<BYTE*>(GlobalLock(block_->memory));
            std::memset(data + block_->size, 0, static_cast<size_t>(size.QuadPart - block_->size));
            GlobalUnlock(block_->memory);
        }
        block_->size = size.QuadPart;
        return S_OK;
    }

    // Copies in pieces of at most 16384 bytes, so 20000 go as 16384 and 3616. Read and Write each
    // take the lock for themselves; holding it across the loop would deadlock when the target is a
    // clone, since the mutex is not recursive.
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!target)
            return STG_E_INVALIDPOINTER;
        ULONGLONG read = 0, written = 0;
        BYTE buffer[16384];
        while (read < cb.QuadPart) {
            ULONGLONG want = cb.QuadPart - read;
            ULONG n = 0;
            HRESULT hr = Read(buffer, static_cast<ULONG>(want < sizeof(buffer) ? want : sizeof(buffer)), &n);
            if (FAILED(hr))
                return hr;
            // The source ended before cb bytes, which counts as success with a smaller total.
            if (n == 0)
                break;
            read += n;
            ULONG w = 0;
            hr = target->Write(buffer, n, &w);
            written += w;
            if (FAILED(hr))
                return hr;
        }
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return S_OK;
    }

    // Writes go straight into the block, so there is nothing to commit and Revert undoes nothing.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        // Clearing also leaves the name null, whatever the flags ask for.
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        std::lock_guard<std::mutex> g(block_->lock);
        stat->cbSize.QuadPart = block_->size;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** out) override {
        if (!out)
            return STG_E_INVALIDPOINTER;
        // The clone starts at this position and then moves on its own, but sees the same bytes and
        // size.
        std::lock_guard<std::mutex> g(block_->lock);
        *out = new (std::nothrow) HGlobalStream(block_, pos_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // The block keeps ownership of the handle, and a later write that grows it may replace the
    // handle.
    HGLOBAL Memory() {
        std::lock_guard<std::mutex> g(block_->lock);
        return block_->memory;
    }

private:
    ~HGlobalStream() = default;

    std::shared_ptr<Block> block_;
    ULONGLONG pos_;
    std::atomic<ULONG> refs_{1};
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    auto block = std::make_shared<Block>();
    if (hGlobal) {
        if (!kn::IsGlobalHandle(hGlobal))
            return E_INVALIDARG;
        block->memory = hGlobal;
        // The whole allocation counts as content, and GlobalSize may report more than was first
        // asked for.
        block->size = GlobalSize(hGlobal);
    } else {
        block->memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block->memory)
            return E_OUTOFMEMORY;
    }
    // Set only after the handle is accepted, so the error return above does not free anything of
    // the caller's.
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = new (std::nothrow) HGlobalStream(std::move(block), 0);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!pstm || !phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    IUnknown* own = nullptr;
    // Another stream implementation should not know this identifier; success is what makes the
    // cast below valid.
    if (FAILED(pstm->QueryInterface(IID_KnHGlobalStream, reinterpret_cast<void**>(&own))))
        return E_INVALIDARG;
    *phglobal = static_cast<HGlobalStream*>(static_cast<IStream*>(own))->Memory();
    // Drops the reference QueryInterface added; the caller's own reference keeps the block alive.
    own->Release();
    return S_OK;
}

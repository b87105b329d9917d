/*
 * Implements IStream on one stream node of the compound document. Stream objects on the same node
 * share its content, but each has its own position and mode. Reads, writes and resizes go through
 * the document inside Guarded, after checks of the reverted flag and, where needed, the access
 * mode. A stream holds a reference on its storage and is registered there, so the storage can cut
 * it off when the element is destroyed or the storage reverted. It has no transaction of its own:
 * Commit is passed to the storage, and Revert undoes nothing.
 */
#include "platform/com/StreamObject.h"

#include "platform/com/StorageObject.h"

namespace kn::cfb {

StreamObject::StreamObject(std::shared_ptr<CompoundDocument> doc, StorageObject* parent, NodePtr node,
                           DWORD mode, uint64_t position)
    : doc_(std::move(doc)), parent_(parent), node_(std::move(node)), mode_(mode), position_(position) {
    // A copy of its own, because MarkReverted drops the node and the destructor still needs the
    // name to detach.
    name_ = node_->name;
    parent_->AddRef();
    parent_->Attach(name_, this);
}

StreamObject::~StreamObject() {
    {
        std::lock_guard<std::recursive_mutex> lock(doc_->mutex);
        // Detaching and dropping the node happen under the document mutex. The parent is released
        // afterwards, since that may delete it and, for a direct root, write the file.
        parent_->Detach(name_, this);
        node_.reset();
    }
    parent_->Release();
}

STDMETHODIMP StreamObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
        IsEqualIID(riid, IID_IStream)) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) StreamObject::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) StreamObject::Release() {
    ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

// Called by the storage, which removes the entry from its open_ itself, so there is no Detach
// here. From now on node_ is null, and methods must test reverted_ first.
void StreamObject::MarkReverted() {
    reverted_ = true;
    node_.reset();
}

STDMETHODIMP StreamObject::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    // A null buffer is accepted when no bytes are asked for.
    if (!pv && cb > 0)
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanRead(mode_))
            return STG_E_ACCESSDENIED;
        size_t got = 0;
        doc_->Read(*node_->content, position_, pv, cb, got);
        // The position advances by what was actually read. If 100 bytes are asked for and 50
        // arrive, it moves by 50 and the call still returns S_OK, so callers must look at pcbRead.
        position_ += got;
        if (pcbRead)
            *pcbRead = static_cast<ULONG>(got);
        return S_OK;
    });
}

STDMETHODIMP StreamObject::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb > 0)
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        doc_->Write(node_->content, position_, pv, cb);
        // Reached after the whole write has succeeded; an exception from the document leaves the
        // position unchanged and the reported count at 0.
        position_ += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    });
}

STDMETHODIMP StreamObject::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        int64_t base;
        switch (dwOrigin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(node_->content->size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        int64_t move = dlibMove.QuadPart;
        // Rejects a target before the start, and tests the upper limit by subtraction so that the
        // sum itself cannot overflow. From position 100, a move of -40 gives 60, while -150 would
        // give -50 and fails with the position unchanged. A target past the end of the stream is
        // accepted.
        if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move))
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(base + move);
        if (plibNewPosition)
            plibNewPosition->QuadPart = position_;
        return S_OK;
    });
}

STDMETHODIMP StreamObject::SetSize(ULARGE_INTEGER libNewSize) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        // The position is not adjusted, so after shrinking it may lie beyond the end.
        doc_->Resize(node_->content, libNewSize.QuadPart);
        return S_OK;
    });
}

STDMETHODIMP StreamObject::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                  ULARGE_INTEGER* pcbWritten) {
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanRead(mode_))
            return STG_E_ACCESSDENIED;
        std::vector<uint8_t> chunk(1u << 16);
        uint64_t left = cb.QuadPart;
        uint64_t read = 0, written = 0;
        HRESULT hr = S_OK;
        // Copies in steps of at most 64 KiB until cb bytes are done or the source ends, so cb may
        // exceed what is left. With cb 100000 and 70000 bytes remaining, the steps read 65536,
        // then 4464 of the 34464 asked for, then 0, which ends the loop.
        while (left > 0) {
            size_t got = 0;
            doc_->Read(*node_->content, position_, chunk.data(), std::min<uint64_t>(left, chunk.size()), got);
            if (got == 0)
                break;
            // The position follows the bytes read, even if the destination then takes fewer of
            // them.
            position_ += got;
            read += got;
            left -= got;
            ULONG put = 0;
            hr = pstm->Write(chunk.data(), static_cast<ULONG>(got), &put);
            written += put;
            // A short write ends the copy but is not an error: the call returns S_OK, and the
            // caller sees the difference between the two counts.
            if (FAILED(hr) || put < got)
                break;
        }
        // Both counts are reported even when the destination failed, so the caller knows how far
        // the copy got.
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return FAILED(hr) ? hr : S_OK;
    });
}

STDMETHODIMP StreamObject::Commit(DWORD grfCommitFlags) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        // Writes already sit in the storage's tree, so the storage decides whether they go to the
        // file now or wait for a transacted ancestor. A read-only stream has nothing to commit.
        if (CanWrite(mode_))
            parent_->CommitDirect(grfCommitFlags);
        return S_OK;
    });
}

STDMETHODIMP StreamObject::Revert() {
    // Written data is already part of the storage's tree and stays there; reverting the storage is
    // what discards it.
    return Guarded(*doc_, [&]() -> HRESULT { return reverted_ ? STG_E_REVERTED : S_OK; });
}

// Compound-file streams offer no region locks.
STDMETHODIMP StreamObject::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

STDMETHODIMP StreamObject::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

STDMETHODIMP StreamObject::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        // Built in a local, so a failed name allocation leaves the caller's struct untouched. The
        // name is the one the stream was opened under, and the caller frees it.
        STATSTG st{};
        if (!(grfStatFlag & STATFLAG_NONAME)) {
            st.pwcsName = AllocName(name_);
            if (!st.pwcsName)
                return STG_E_INSUFFICIENTMEMORY;
        }
        st.type = STGTY_STREAM;
        st.cbSize.QuadPart = node_->content->size;
        st.mtime = UInt64ToFileTime(node_->mtime);
        st.ctime = UInt64ToFileTime(node_->ctime);
        st.grfMode = mode_;
        st.clsid = node_->clsid;
        st.grfStateBits = node_->stateBits;
        *pstatstg = st;
        return S_OK;
    });
}

STDMETHODIMP StreamObject::Clone(IStream** ppstm) {
    if (!ppstm)
        return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    // The clone shares the node, so writes and size changes made through either one show in both.
    // It starts at the current position and then moves independently. It also registers with the
    // storage under the same name, which therefore stays in use until the original and its clones
    // are all released.
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        *ppstm = new StreamObject(doc_, parent_, node_, mode_, position_);
        return S_OK;
    });
}

} // namespace kn::cfb

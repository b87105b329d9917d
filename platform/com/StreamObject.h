#pragma once
// IStream over one stream element of a storage. Streams are always
// direct: a write changes the element in its storage's tree at once.

#include <atomic>

#include "platform/com/StorageCommon.h"

namespace kn::cfb {

class StorageObject;

class StreamObject final : public IStream, public OpenElement {
public:
    // Takes a reference to `parent` and registers with it.
    StreamObject(std::shared_ptr<CompoundDocument> doc, StorageObject* parent, NodePtr node, DWORD mode,
                 uint64_t position = 0);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override;
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream** ppstm) override;

    void MarkReverted() override;

private:
    ~StreamObject();

    std::shared_ptr<CompoundDocument> doc_;
    StorageObject* parent_;
    NodePtr node_;
    std::u16string name_;
    DWORD mode_;
    uint64_t position_;
    bool reverted_ = false;
    std::atomic<ULONG> refs_{1};
};

} // namespace kn::cfb

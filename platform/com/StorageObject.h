#pragma once
// IStorage over the compound-file model. A direct storage works on its
// node in the parent's tree; a transacted one on a private copy that Commit
// puts in the parent's place (or, for the root, writes to the file).
// Children (streams, storages, clones) hold a reference to their storage.

#include <atomic>
#include <map>

#include "platform/com/StorageCommon.h"

namespace kn::cfb {

class StorageObject final : public IStorage, public OpenElement {
public:
    // The root storage of an open file; `path` is the name Stat reports.
    static StorageObject* CreateRoot(std::shared_ptr<CompoundDocument> doc, NodePtr root, DWORD mode,
                                     std::u16string path);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                              IStream** ppstm) override;
    STDMETHODIMP OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                            IStream** ppstm) override;
    STDMETHODIMP CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                               IStorage** ppstg) override;
    STDMETHODIMP OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                             DWORD reserved, IStorage** ppstg) override;
    STDMETHODIMP CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                        IStorage* pstgDest) override;
    STDMETHODIMP MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                               DWORD grfFlags) override;
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                              IEnumSTATSTG** ppenum) override;
    STDMETHODIMP DestroyElement(const OLECHAR* pwcsName) override;
    STDMETHODIMP RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override;
    STDMETHODIMP SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                 const FILETIME* pmtime) override;
    STDMETHODIMP SetClass(REFCLSID clsid) override;
    STDMETHODIMP SetStateBits(DWORD grfStateBits, DWORD grfMask) override;
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

    void MarkReverted() override;

    // Used by the streams and storages inside this one (document locked).
    void Detach(const std::u16string& name, OpenElement* element);
    void Attach(const std::u16string& name, OpenElement* element);
    bool Reverted() const { return reverted_; }
    // A commit of a direct element: when this storage and every storage
    // above it are direct, the file is written.
    void CommitDirect(DWORD flags);

private:
    StorageObject(std::shared_ptr<CompoundDocument> doc, StorageObject* parent, NodePtr node,
                  std::u16string name, DWORD mode, int depth);
    ~StorageObject();

    bool Transacted() const { return (mode_ & STGM_TRANSACTED) != 0; }
    void FlushRoot(DWORD flags);
    void RevertOpen(const std::u16string& name);
    void CopyInto(const Node& source, IStorage* dest, bool skipStorages, bool skipStreams,
                  const std::vector<std::u16string>& skipNames);
    void CopyStream(const Content& content, IStream* dest);

    std::shared_ptr<CompoundDocument> doc_;
    StorageObject* parent_;
    NodePtr node_;
    std::u16string name_;
    DWORD mode_;
    int depth_;
    bool reverted_ = false;
    std::multimap<std::u16string, OpenElement*, NameLess> open_;
    std::atomic<ULONG> refs_{1};
};

} // namespace kn::cfb

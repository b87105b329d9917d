/*
 * Implements IStorage on an in-memory tree of nodes that belongs to a shared compound document.
 * Calls check their pointers, then work inside Guarded on that document: first the reverted flag,
 * then names, modes and access rights, and last the change to the node or its children. Open
 * streams and storages register by name in open_ and hold a reference on their storage; that table
 * decides whether a name may be opened, replaced, renamed or moved. A transacted child storage
 * commits into its parent's tree, and the file is written from the root, by FlushRoot or a direct
 * root's destructor. The copying methods reach their destination through its IStorage interface,
 * so it can be another implementation.
 */
#include "platform/com/StorageObject.h"

#include <algorithm>

#include "platform/com/Enumerator.h"
#include "platform/com/StreamObject.h"

namespace kn::cfb {

namespace {

// What the element enumerator keeps per element; the caller gets a copy
// with its own name string.
struct ElementInfo {
    // Held as a string because stat.pwcsName stays null in the list, so the list has no allocated
    // name to free.
    std::u16string name;
    STATSTG stat;
};

struct ElementCopier {
    // The assignment brings over a null pwcsName, which is then replaced by a fresh allocation. If
    // that allocation fails, out is left with a null name, so Clear can still be run on it.
    static HRESULT Copy(STATSTG& out, const ElementInfo& in) {
        out = in.stat;
        out.pwcsName = AllocName(in.name);
        return out.pwcsName ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }
    // The pointer is set to null after the free, so a second Clear does no harm: CoTaskMemFree
    // ignores null.
    static void Clear(STATSTG& out) {
        CoTaskMemFree(out.pwcsName);
        out.pwcsName = nullptr;
    }
};

using ElementEnumerator = kn::ComEnumerator<IEnumSTATSTG, STATSTG, ElementInfo, ElementCopier>;

// Current UTC time in the 64-bit form that nodes store in ctime and mtime.
uint64_t Now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FileTimeToUInt64(ft);
}

} // namespace

// A null parent and depth 0 are what mark an object as the root. The new object starts with one
// reference, which belongs to the caller.
StorageObject* StorageObject::CreateRoot(std::shared_ptr<CompoundDocument> doc, NodePtr root, DWORD mode,
                                         std::u16string path) {
    return new StorageObject(std::move(doc), nullptr, std::move(root), std::move(path), mode, 0);
}

StorageObject::StorageObject(std::shared_ptr<CompoundDocument> doc, StorageObject* parent, NodePtr node,
                             std::u16string name, DWORD mode, int depth)
    : doc_(std::move(doc)), parent_(parent), node_(std::move(node)), name_(std::move(name)), mode_(mode),
      depth_(depth) {
    // The child owns a reference on its parent, while the parent's open_ keeps a bare pointer
    // back. This avoids a reference cycle, but it means that the child must detach before it dies.
    if (parent_) {
        parent_->AddRef();
        parent_->Attach(name_, this);
    }
}

// Runs after the child objects are gone, because they hold references to this one. A direct root
// therefore flushes a tree that no open child can still change.
StorageObject::~StorageObject() {
    {
        std::lock_guard<std::recursive_mutex> lock(doc_->mutex);
        // A direct root writes what changed when it is let go; a transacted
        // one drops whatever was not committed.
        if (!parent_ && !Transacted() && !reverted_ && doc_->Writable() && doc_->ChangedSinceFlush()) {
            // An exception must not leave a destructor, so a failed write goes unreported here; a
            // caller who needs the result has to call Commit first. The arguments are those
            // FlushRoot passes when its flags are 0.
            try {
                doc_->Flush(*node_, true, false);
            } catch (...) {
            }
        }
        if (parent_)
            parent_->Detach(name_, this);
        // Nodes can be shared with other objects on the same document, so this reference is
        // dropped while the mutex is still held.
        node_.reset();
    }
    // This release may delete the parent, and a direct root then writes the file. It comes last,
    // after this object has left the parent's open_.
    if (parent_)
        parent_->Release();
}

STDMETHODIMP StorageObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // OpenElement is an internal base and cannot be reached through QueryInterface.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStorage)) {
        *ppv = static_cast<IStorage*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) StorageObject::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) StorageObject::Release() {
    // The count is kept in a local because no member may be read after the delete.
    ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

// A stream's clone registers under the same name as the original, so one name can have several
// entries.
void StorageObject::Attach(const std::u16string& name, OpenElement* element) {
    open_.emplace(name, element);
}

// Compares pointers as well as names, so that closing one clone leaves the others registered.
// Finding no entry is normal: a revert may have removed it already.
void StorageObject::Detach(const std::u16string& name, OpenElement* element) {
    auto range = open_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == element) {
            open_.erase(it);
            return;
        }
    }
}

// Cuts this storage and everything open below it off from the tree. Afterwards node_ is null, so a
// method has to test reverted_ before it touches node_. The objects themselves live on until their
// callers release them, and answer STG_E_REVERTED until then.
void StorageObject::MarkReverted() {
    reverted_ = true;
    for (auto& [name, element] : open_)
        element->MarkReverted();
    open_.clear();
    node_.reset();
}

// Cuts off every object open under one name, clones included, and leaves the rest of open_ alone.
void StorageObject::RevertOpen(const std::u16string& name) {
    auto range = open_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        it->second->MarkReverted();
    open_.erase(range.first, range.second);
}

// ---------------------------------------------------------------------------
// Elements

STDMETHODIMP StorageObject::CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD,
                                         IStream** ppstm) {
    if (!ppstm)
        return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        // The two flags say that the element is a stream and that it is being created.
        if (FAILED(hr = CheckElementMode(grfMode, true, true)))
            return hr;
        if (!IsValidNewName(name))
            return STG_E_INVALIDNAME;
        // Creating changes this storage, so it must be writable, and a child may not read through
        // a parent that cannot. For example, a write-only storage can create a write-only stream
        // but refuses one with STGM_READWRITE.
        if (!CanWrite(mode_) || (CanRead(grfMode) && !CanRead(mode_)))
            return STG_E_ACCESSDENIED;
        auto it = node_->children.find(name);
        if (it != node_->children.end()) {
            if (!(grfMode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            // STGM_CREATE replaces an existing element, whether stream or storage, but not while
            // it is open: the open object would go on working on a node that is no longer in the
            // tree.
            if (open_.count(name))
                return STG_E_ACCESSDENIED;
            node_->children.erase(it);
        }
        auto child = std::make_shared<Node>();
        child->name = name;
        child->content = doc_->NewContent();
        node_->children.emplace(name, child);
        // The new stream is in the tree from here on, before anything is written to it.
        // STGM_CREATE is then masked out of the mode, so Stat on the stream does not report it.
        doc_->Touch();
        *ppstm = new StreamObject(doc_, this, child, grfMode & ~DWORD(STGM_CREATE));
        return S_OK;
    });
}

STDMETHODIMP StorageObject::OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                                       DWORD reserved2, IStream** ppstm) {
    if (!ppstm)
        return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (reserved1 || reserved2)
        return STG_E_INVALIDPARAMETER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = CheckElementMode(grfMode, true, false)))
            return hr;
        auto it = node_->children.find(name);
        // A storage of that name counts as not found, just as OpenStorage treats a stream.
        if (it == node_->children.end() || it->second->storage)
            return STG_E_FILENOTFOUND;
        // The child may not have more access than this storage: write needs write here, and read
        // needs read.
        if ((CanWrite(grfMode) && !CanWrite(mode_)) || (CanRead(grfMode) && !CanRead(mode_)))
            return STG_E_ACCESSDENIED;
        // A name can be opened once at a time, even for reading. Further access to an open stream
        // goes through its Clone.
        if (open_.count(name))
            return STG_E_ACCESSDENIED;
        *ppstm = new StreamObject(doc_, this, it->second, grfMode);
        return S_OK;
    });
}

STDMETHODIMP StorageObject::CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD,
                                          IStorage** ppstg) {
    if (!ppstg)
        return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = CheckElementMode(grfMode, false, true)))
            return hr;
        if (!IsValidNewName(name))
            return STG_E_INVALIDNAME;
        if (!CanWrite(mode_) || (CanRead(grfMode) && !CanRead(mode_)))
            return STG_E_ACCESSDENIED;
        // The root has depth 0 and each level adds one, so a storage at depth kMaxDepth can exist
        // but cannot create another storage inside itself.
        if (depth_ + 1 > kMaxDepth)
            return STG_E_DOCFILETOOLARGE;
        auto it = node_->children.find(name);
        if (it != node_->children.end()) {
            if (!(grfMode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            // Replacing is refused while the old element is open, as in CreateStream.
            if (open_.count(name))
                return STG_E_ACCESSDENIED;
            node_->children.erase(it);
        }
        auto child = std::make_shared<Node>();
        child->name = name;
        child->storage = true;
        child->ctime = child->mtime = Now();
        // The empty storage joins this tree at once, even when it is opened transacted. Releasing
        // it without a Commit loses its contents but leaves the empty element here.
        node_->children.emplace(name, child);
        doc_->Touch();
        DWORD mode = grfMode & ~DWORD(STGM_CREATE);
        // A transacted child edits a private copy, which its Commit puts back into this tree. A
        // direct child shares the node itself, so its edits show here immediately.
        NodePtr own = (mode & STGM_TRANSACTED) ? CopyTree(*child) : child;
        *ppstg = new StorageObject(doc_, this, own, name, mode, depth_ + 1);
        return S_OK;
    });
}

STDMETHODIMP StorageObject::OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                        SNB snbExclude, DWORD reserved, IStorage** ppstg) {
    if (!ppstg)
        return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    // Priority storages, exclusion lists and the reserved value are not supported, so anything but
    // null or zero is refused.
    if (pstgPriority || snbExclude || reserved)
        return STG_E_INVALIDPARAMETER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = CheckElementMode(grfMode, false, false)))
            return hr;
        auto it = node_->children.find(name);
        if (it == node_->children.end() || !it->second->storage)
            return STG_E_FILENOTFOUND;
        if ((CanWrite(grfMode) && !CanWrite(mode_)) || (CanRead(grfMode) && !CanRead(mode_)))
            return STG_E_ACCESSDENIED;
        // With one open object per name, two transacted copies of the same storage cannot
        // overwrite each other's commits.
        if (open_.count(name))
            return STG_E_ACCESSDENIED;
        // The child is given the name as stored in the node, not as the caller spelled it. That is
        // the name its Stat reports and its Commit looks up.
        NodePtr own = (grfMode & STGM_TRANSACTED) ? CopyTree(*it->second) : it->second;
        *ppstg = new StorageObject(doc_, this, own, it->second->name, grfMode, depth_ + 1);
        return S_OK;
    });
}

STDMETHODIMP StorageObject::DestroyElement(const OLECHAR* pwcsName) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        auto it = node_->children.find(name);
        if (it == node_->children.end())
            return STG_E_FILENOTFOUND;
        // Unlike renaming or replacing, destroying is allowed while the element is open. The open
        // objects are cut off first, so none of them keeps working on a node that has left the
        // tree.
        RevertOpen(name);
        node_->children.erase(it);
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string oldName, newName;
        HRESULT hr = TakeName(pwcsOldName, oldName);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = TakeName(pwcsNewName, newName)))
            return hr;
        if (!IsValidNewName(newName))
            return STG_E_INVALIDNAME;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        auto it = node_->children.find(oldName);
        if (it == node_->children.end())
            return STG_E_FILENOTFOUND;
        // A new name that compares equal to the old one finds the element itself, which is no
        // conflict. This lets a caller change the spelling where the comparison sees no
        // difference.
        if (CompareNames(oldName, newName) != 0 && node_->children.count(newName))
            return STG_E_FILEALREADYEXISTS;
        // An open element keeps the name it was opened under, and a transacted storage uses it to
        // find its node on Commit and Revert. Renaming it now would break that lookup.
        if (open_.count(oldName))
            return STG_E_ACCESSDENIED;
        // This reference keeps the node alive between the erase and the emplace. The erase has to
        // come first: if both names compare equal, the old key would block the new one. The name
        // inside the node must change along with the key.
        NodePtr element = it->second;
        node_->children.erase(it);
        element->name = newName;
        node_->children.emplace(newName, element);
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) {
    if (!ppenum)
        return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanRead(mode_))
            return STG_E_ACCESSDENIED;
        // The list is a snapshot taken now, so elements added, renamed or removed later do not
        // affect an enumeration in progress.
        auto list = std::make_shared<ElementEnumerator::List>();
        for (const auto& [name, child] : node_->children) {
            ElementInfo info{child->name, STATSTG{}};
            info.stat.type = child->storage ? STGTY_STORAGE : STGTY_STREAM;
            // Content is read for streams alone, since CreateStorage gives a storage node none. A
            // storage reports size 0.
            info.stat.cbSize.QuadPart = child->storage ? 0 : child->content->size;
            info.stat.mtime = UInt64ToFileTime(child->mtime);
            info.stat.ctime = UInt64ToFileTime(child->ctime);
            info.stat.clsid = child->clsid;
            info.stat.grfStateBits = child->stateBits;
            list->push_back(std::move(info));
        }
        *ppenum = new ElementEnumerator(IID_IEnumSTATSTG, std::move(list));
        return S_OK;
    });
}

STDMETHODIMP StorageObject::SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME*,
                                            const FILETIME* pmtime) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        // A null name means this storage itself; otherwise the target is one of its direct
        // children.
        Node* target = node_.get();
        if (pwcsName) {
            std::u16string name;
            HRESULT hr = TakeName(pwcsName, name);
            if (FAILED(hr))
                return hr;
            auto it = node_->children.find(name);
            if (it == node_->children.end())
                return STG_E_FILENOTFOUND;
            target = it->second.get();
        }
        // A null time leaves the stored value as it is. The access time is not kept, so that
        // argument is ignored.
        if (pctime)
            target->ctime = FileTimeToUInt64(*pctime);
        if (pmtime)
            target->mtime = FileTimeToUInt64(*pmtime);
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::SetClass(REFCLSID clsid) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        node_->clsid = clsid;
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::SetStateBits(DWORD grfStateBits, DWORD grfMask) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return STG_E_ACCESSDENIED;
        // Bits outside the mask keep their old value. With 0x0F stored, bits 0x01 and mask 0x03,
        // this gives 0x0C | 0x01 = 0x0D.
        node_->stateBits = (node_->stateBits & ~grfMask) | (grfStateBits & grfMask);
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        // Filled in a local first, so the caller's struct is untouched if the name cannot be
        // allocated. The name becomes the caller's to free.
        STATSTG st{};
        if (!(grfStatFlag & STATFLAG_NONAME)) {
            st.pwcsName = AllocName(name_);
            if (!st.pwcsName)
                return STG_E_INSUFFICIENTMEMORY;
        }
        st.type = STGTY_STORAGE;
        st.mtime = UInt64ToFileTime(node_->mtime);
        st.ctime = UInt64ToFileTime(node_->ctime);
        st.grfMode = mode_;
        st.clsid = node_->clsid;
        st.grfStateBits = node_->stateBits;
        *pstatstg = st;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Transactions

void StorageObject::FlushRoot(DWORD flags) {
    // With no change since the last flush, nothing is written. The two commit flags become the two
    // booleans of Flush; the first is inverted, so it is true unless
    // STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE is given.
    if (doc_->ChangedSinceFlush())
        doc_->Flush(*node_, !(flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE),
                    (flags & STGC_ONLYIFCURRENT) != 0);
}

// Walks up to the nearest transacted storage or to the root. If a transacted storage comes first,
// nothing is written, because the edits already sit in its private tree and wait for its own
// Commit. For a stream in a direct storage under a direct root, the walk ends at the root and the
// file is flushed.
void StorageObject::CommitDirect(DWORD flags) {
    StorageObject* s = this;
    while (s->parent_ && !s->Transacted())
        s = s->parent_;
    if (!s->parent_ && !s->Transacted())
        s->FlushRoot(flags);
}

STDMETHODIMP StorageObject::Commit(DWORD grfCommitFlags) {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanWrite(mode_))
            return S_OK; // nothing can have changed
        if (!Transacted()) {
            CommitDirect(grfCommitFlags);
            return S_OK;
        }
        // The root has no parent tree to merge into, so its own tree goes to the file.
        if (!parent_) {
            FlushRoot(grfCommitFlags);
            return S_OK;
        }
        // The element may have gone from the parent or become a stream. There is then no place to
        // commit to, and the call reports the storage as reverted.
        auto it = parent_->node_->children.find(name_);
        if (it == parent_->node_->children.end() || !it->second->storage)
            return STG_E_REVERTED;
        // The parent gets a copy, so edits made here after the commit stay private until the next
        // one. This updates the parent's tree and does not write the file; a transacted parent
        // must commit in turn.
        it->second = CopyTree(*node_);
        doc_->Touch();
        return S_OK;
    });
}

STDMETHODIMP StorageObject::Revert() {
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        // A direct storage has no private copy to discard, and a read-only one has no changes, so
        // both succeed without doing anything.
        if (!Transacted() || !CanWrite(mode_))
            return S_OK;
        // The replacement tree is built before anything is changed, so a failure up to this point
        // leaves the open elements and the current tree as they were.
        NodePtr base;
        if (parent_) {
            auto it = parent_->node_->children.find(name_);
            if (it == parent_->node_->children.end() || !it->second->storage)
                return STG_E_REVERTED;
            // Copied again, because this storage must go on editing a private tree and not the
            // parent's node.
            base = CopyTree(*it->second);
        } else {
            base = doc_->DiskTreeCopy();
        }
        // Open children still point into the old tree, so they are cut off before it is replaced.
        // Callers have to open them again.
        for (auto& [name, element] : open_)
            element->MarkReverted();
        open_.clear();
        node_ = base;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Copying

void StorageObject::CopyStream(const Content& content, IStream* dest) {
    // The buffer holds the whole stream up to a limit of 64 KiB, and at least one byte. A stream
    // of 150000 bytes gets a 65536-byte buffer and is copied as 65536, 65536 and 18928 bytes; an
    // empty one never enters the loop.
    std::vector<uint8_t> chunk(std::min<uint64_t>(std::max<uint64_t>(content.size, 1), 1u << 16));
    uint64_t pos = 0;
    while (pos < content.size) {
        size_t got = 0;
        doc_->Read(content, pos, chunk.data(), chunk.size(), got);
        ULONG put = 0;
        Check(dest->Write(chunk.data(), static_cast<ULONG>(got), &put));
        // A destination may report success and still take fewer bytes, which counts as a full
        // medium here.
        if (put != got)
            Fail(STG_E_MEDIUMFULL);
        pos += got;
    }
}

// Merges the source into dest: elements that dest has under other names stay. Failures leave as
// exceptions, so what was copied before one remains in dest.
void StorageObject::CopyInto(const Node& source, IStorage* dest, bool skipStorages, bool skipStreams,
                             const std::vector<std::u16string>& skipNames) {
    Check(dest->SetClass(source.clsid));
    Check(dest->SetStateBits(source.stateBits, 0xFFFFFFFFu));
    for (const auto& entry : source.children) {
        const NodePtr& child = entry.second;
        bool skipped = std::any_of(skipNames.begin(), skipNames.end(), [&](const std::u16string& n) {
            return CompareNames(n, child->name) == 0;
        });
        if (skipped || (child->storage ? skipStorages : skipStreams))
            continue;
        if (child->storage) {
            IStorage* sub = nullptr;
            // An existing storage is opened and merged into. If it cannot be opened, for instance
            // because it is missing or a stream has the name, it is created, replacing what is
            // there.
            HRESULT hr = dest->OpenStorage(child->name.c_str(), nullptr,
                                           STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
            if (FAILED(hr))
                Check(dest->CreateStorage(child->name.c_str(),
                                          STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub));
            try {
                // The exclusions apply to the top level alone; nested storages are copied whole.
                CopyInto(*child, sub, false, false, {});
            } catch (...) {
                sub->Release();
                throw;
            }
            // Released before the times are set, so the element is closed by then. The result of
            // SetElementTimes is ignored, so a destination that refuses it does not fail the copy.
            sub->Release();
            FILETIME c = UInt64ToFileTime(child->ctime), m = UInt64ToFileTime(child->mtime);
            dest->SetElementTimes(child->name.c_str(), &c, nullptr, &m);
        } else {
            IStream* stream = nullptr;
            // Unlike storages, streams are replaced and not merged, so no old bytes remain past
            // the new end.
            Check(dest->CreateStream(child->name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     0, &stream));
            try {
                CopyStream(*child->content, stream);
            } catch (...) {
                stream->Release();
                throw;
            }
            stream->Release();
        }
    }
}

STDMETHODIMP StorageObject::CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                   IStorage* pstgDest) {
    if (!pstgDest || (ciidExclude && !rgiidExclude))
        return STG_E_INVALIDPOINTER;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        if (!CanRead(mode_))
            return STG_E_ACCESSDENIED;
        bool skipStorages = false, skipStreams = false;
        for (DWORD i = 0; i < ciidExclude; ++i) {
            // Interface ids other than these two have no effect on the copy.
            skipStorages |= IsEqualIID(rgiidExclude[i], IID_IStorage);
            skipStreams |= IsEqualIID(rgiidExclude[i], IID_IStream);
        }
        std::vector<std::u16string> skipNames;
        // The list ends with a null pointer, and a null list excludes nothing.
        for (SNB p = snbExclude; p && *p; ++p)
            skipNames.emplace_back(*p);
        // A snapshot, so that copying into a storage inside this one ends.
        NodePtr snapshot = CopyTree(*node_);
        // The snapshot comes from this storage's own tree. Uncommitted changes in a transacted
        // child live in that child's private copy and are not included.
        CopyInto(*snapshot, pstgDest, skipStorages, skipStreams, skipNames);
        return S_OK;
    });
}

STDMETHODIMP StorageObject::MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest,
                                          const OLECHAR* pwcsNewName, DWORD grfFlags) {
    if (!pstgDest)
        return STG_E_INVALIDPOINTER;
    if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY)
        return STG_E_INVALIDFLAG;
    return Guarded(*doc_, [&]() -> HRESULT {
        if (reverted_)
            return STG_E_REVERTED;
        std::u16string name, newName;
        HRESULT hr = TakeName(pwcsName, name);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = TakeName(pwcsNewName, newName)))
            return hr;
        if (!CanRead(mode_) || (grfFlags == STGMOVE_MOVE && !CanWrite(mode_)))
            return STG_E_ACCESSDENIED;
        auto it = node_->children.find(name);
        if (it == node_->children.end())
            return STG_E_FILENOTFOUND;
        // A copy may read an open element, but a move would remove it from under its user. This
        // also stops a storage from being moved into a descendant opened through it.
        if (grfFlags == STGMOVE_MOVE && open_.count(name))
            return STG_E_ACCESSDENIED;
        // Onto itself: copying would replace it by its copy, and moving
        // would then destroy that.
        if (pstgDest == static_cast<IStorage*>(this) && CompareNames(name, newName) == 0)
            return S_OK;
        // Copied first, so that writing to a destination in the same document cannot change the
        // source halfway.
        NodePtr snapshot = CopyTree(*it->second);
        if (snapshot->storage) {
            IStorage* sub = nullptr;
            Check(pstgDest->CreateStorage(newName.c_str(),
                                          STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub));
            try {
                CopyInto(*snapshot, sub, false, false, {});
            } catch (...) {
                sub->Release();
                throw;
            }
            sub->Release();
        } else {
            IStream* stream = nullptr;
            Check(pstgDest->CreateStream(newName.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         0, &stream));
            try {
                CopyStream(*snapshot->content, stream);
            } catch (...) {
                stream->Release();
                throw;
            }
            stream->Release();
        }
        // The source is removed after the copy has succeeded, so a failed move leaves it in place.
        if (grfFlags == STGMOVE_MOVE) {
            // Looked up again because the calls on pstgDest may have changed this storage's
            // children and made the earlier iterator invalid.
            auto again = node_->children.find(name);
            if (again != node_->children.end())
                node_->children.erase(again);
            doc_->Touch();
        }
        return S_OK;
    });
}

} // namespace kn::cfb

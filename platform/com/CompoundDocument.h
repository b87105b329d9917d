#pragma once
// The model behind one open compound file: the tree of elements in memory,
// stream contents kept as sector lists in the file, and the allocator of
// sectors and mini sectors.
//
// Contents are shared between trees (the on-disk state, a transacted
// storage's private copy, its parent's) and copied on write: a sector that
// more than one content (or the on-disk state) refers to is never written
// in place. This is what makes transactions cheap and commits safe: new data
// always goes to free sectors, and a commit writes the directory, the mini
// FAT, the FAT and the DIFAT to free sectors before it writes the header.
//
// Small streams (below 4096 bytes) are held in memory while they change and
// are placed in the mini stream when the file is committed.
//
// All calls are made with `mutex` held; failures throw kn::cfb::Failure.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/CompoundFormat.h"
#include "platform/com/SectorFile.h"
#include "platform/com/SectorMap.h"

namespace kn::cfb {

// The error of an operation on the model, as its STG_E_* code.
struct Failure {
    HRESULT hr;
};
[[noreturn]] void Fail(HRESULT hr);
inline void Check(HRESULT hr) {
    if (FAILED(hr))
        Fail(hr);
}

// Storages may nest this deep below the root; deeper files are refused.
constexpr int kMaxDepth = 256;

class CompoundDocument;
struct ExternalSource;

struct Content {
    enum class Kind {
        Bytes,    // in memory (always below the mini cut-off)
        Big,      // file sectors
        Mini,     // mini sectors of the mini stream; never changed in place
        External, // the bytes of a plain file being converted; never changed
    };
    Content(CompoundDocument& doc, Kind kind) : doc(&doc), kind(kind) {}
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    CompoundDocument* doc;
    Kind kind;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sectors; // Big: sectors, Mini: mini sectors
    std::shared_ptr<ExternalSource> source;
};
using ContentPtr = std::shared_ptr<Content>;

struct Node;
using NodePtr = std::shared_ptr<Node>;
struct Node {
    std::u16string name;
    bool storage = false;
    CLSID clsid{};
    DWORD stateBits = 0;
    uint64_t ctime = 0;
    uint64_t mtime = 0;
    std::map<std::u16string, NodePtr, NameLess> children; // storages
    ContentPtr content;                                   // streams
};

// A copy of a subtree with new nodes that share the contents.
NodePtr CopyTree(const Node& node);

class CompoundDocument {
public:
    // protectDisk: the root is transacted, so the state on disk must stay
    // intact until a commit replaces it.
    CompoundDocument(std::unique_ptr<SectorFile> file, bool writable, bool protectDisk);
    ~CompoundDocument();
    CompoundDocument(const CompoundDocument&) = delete;
    CompoundDocument& operator=(const CompoundDocument&) = delete;

    std::recursive_mutex mutex;

    // The tree of an existing file (checked throughout: a damaged file gives
    // STG_E_DOCFILECORRUPT or STG_E_INVALIDHEADER).
    NodePtr Load();
    // An empty tree for a new file; the caller commits it.
    NodePtr InitEmpty();
    // A tree whose one stream "CONTENTS" holds the file's present bytes.
    NodePtr InitConverted();

    // A fresh copy of the tree on disk (for a transacted root's Revert).
    NodePtr DiskTreeCopy();

    ContentPtr NewContent();
    // Reads up to `size` bytes at `offset`; `got` is less at the end.
    void Read(const Content& content, uint64_t offset, void* buffer, size_t size, size_t& got);
    // Writes into the content held by `slot`, replacing it by a private copy
    // first when it is shared.
    void Write(ContentPtr& slot, uint64_t offset, const void* data, size_t size);
    void Resize(ContentPtr& slot, uint64_t size);
    uint64_t MaxStreamSize() const;

    // Writes the tree to the file, header last.
    void Flush(Node& root, bool sync, bool onlyIfCurrent);

    bool Writable() const { return writable_; }
    SectorFile& File() { return *file_; }
    // Counts changes, so that an unchanged tree is not committed again.
    void Touch() { ++generation_; }
    bool ChangedSinceFlush() const { return generation_ != flushedGeneration_; }

    // Sector bookkeeping, used by contents as they come and go.
    void Ref(uint32_t sector);
    void Unref(uint32_t sector);
    void MiniUnref(uint32_t sector);

private:
    uint64_t SectorOffset(uint32_t sector) const { return (uint64_t(sector) + 1) << shift_; }
    uint32_t Allocate();
    uint32_t MiniAllocate();
    void MiniRef(uint32_t sector);

    ContentPtr MakeBig(std::vector<uint32_t> sectors, uint64_t size);
    ContentPtr CloneBig(const Content& content);
    ContentPtr CopyToBig(const Content& content);
    std::vector<uint8_t> ReadAll(const Content& content);
    void ReadBig(const Content& content, uint64_t offset, uint8_t* out, size_t size);
    void ReadMini(const Content& content, uint64_t offset, uint8_t* out, size_t size);
    void WriteBig(Content& content, uint64_t offset, const uint8_t* data, size_t size);
    void ZeroFillBig(Content& content, uint64_t from, uint64_t to);

    struct PendingMini {
        Node* node;
        std::vector<uint8_t> data;
    };
    void PlaceMinis(std::vector<PendingMini>& pending);
    void BuildDirectory(const Node& root, std::vector<DirEntry>& entries);

    std::unique_ptr<SectorFile> file_;
    bool writable_;
    bool protectDisk_;
    uint32_t shift_ = 9;
    uint32_t sectorSize_ = 512;
    Header header_;

    SectorMap sectors_;     // users of each sector: contents, containers and holds
    SectorMap miniSectors_; // users of each mini sector: contents

    std::vector<uint32_t> container_;     // the mini stream's sectors, as read through
    std::vector<uint32_t> diskContainer_; // the mini stream of the state on disk (transacted root)
    std::vector<uint32_t> metaHold_;      // directory, FAT, DIFAT and mini FAT sectors on disk
    NodePtr diskTree_;                    // the tree on disk (transacted root)
    std::vector<uint32_t> plainHold_;     // a converted plain file's bytes, until the first commit

    uint64_t generation_ = 0;
    uint64_t flushedGeneration_ = 0;
};

// The present bytes of a plain file that is being turned into a compound
// file. The sectors they occupy are kept from reuse while the source lives;
// the first sector's bytes are kept in memory, as the header replaces them.
struct ExternalSource {
    CompoundDocument* doc;
    uint64_t size = 0;
    std::vector<uint8_t> head;
    std::vector<uint32_t> held;
    ~ExternalSource() {
        for (uint32_t s : held)
            doc->Unref(s);
    }
};

} // namespace kn::cfb

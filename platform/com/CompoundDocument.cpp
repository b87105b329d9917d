/*
 * Reads a compound file into a tree of storages and streams, serves reads and writes of stream
 * contents, and commits the tree back. Load, InitEmpty or InitConverted hands out a Node tree,
 * Read, Write and Resize work on its contents, and Flush turns it into sectors, tables and a
 * header. Contents are shared by pointer and sectors by reference count, so copying a tree is
 * cheap and a change to something shared goes to a copy. With protectDisk_ set, a second tree and
 * a second hold on the mini stream keep the committed state's sectors from reuse until a commit
 * replaces it.
 */
#include "platform/com/CompoundDocument.h"

#include <algorithm>
#include <cstring>

namespace kn::cfb {

// Errors travel as a thrown Failure, so functions that return a sector or a tree can give up
// midway. PlaceMinis and Flush catch it to release what they allocated, then pass it on.
void Fail(HRESULT hr) {
    throw Failure{hr};
}

// A content owns one count on each sector in its list and gives it back here. The document must
// therefore outlive its contents.
Content::~Content() {
    if (kind == Kind::Big) {
        for (uint32_t s : sectors)
            doc->Unref(s);
    } else if (kind == Kind::Mini) {
        for (uint32_t s : sectors)
            doc->MiniUnref(s);
    }
}

// The nodes are new but the content pointers are shared. This raises the use count that Write and
// Resize look at, so a change in one tree leaves the other as it was. The function recurses once
// per storage level; Load keeps that depth within kMaxDepth.
NodePtr CopyTree(const Node& node) {
    auto copy = std::make_shared<Node>();
    copy->name = node.name;
    copy->storage = node.storage;
    copy->clsid = node.clsid;
    copy->stateBits = node.stateBits;
    copy->ctime = node.ctime;
    copy->mtime = node.mtime;
    copy->content = node.content;
    // The source map is already in order, so inserting at the end needs no search.
    for (const auto& [name, child] : node.children)
        copy->children.emplace_hint(copy->children.end(), name, CopyTree(*child));
    return copy;
}

// Protection is dropped for a read-only document: Write, Resize and Flush refuse to run there, so
// no second tree is needed.
CompoundDocument::CompoundDocument(std::unique_ptr<SectorFile> file, bool writable, bool protectDisk)
    : file_(std::move(file)), writable_(writable), protectDisk_(protectDisk && writable) {
    for (uint32_t& d : header_.difat)
        d = kFreeSect;
}

CompoundDocument::~CompoundDocument() {
    // Contents release their sectors into the tables, so they go first.
    diskTree_.reset();
}

// ---------------------------------------------------------------------------
// Sector bookkeeping

void CompoundDocument::Ref(uint32_t s) {
    sectors_.Ref(s);
}

void CompoundDocument::Unref(uint32_t s) {
    sectors_.Unref(s);
}

// The new sector carries one count that belongs to the caller. It has to land in a list that is
// released later, or be given back with Unref on failure.
uint32_t CompoundDocument::Allocate() {
    uint32_t s;
    if (!sectors_.Allocate(kMaxRegSect, s))
        Fail(STG_E_MEDIUMFULL);
    return s;
}

void CompoundDocument::MiniRef(uint32_t s) {
    miniSectors_.Ref(s);
}

void CompoundDocument::MiniUnref(uint32_t s) {
    miniSectors_.Unref(s);
}

uint32_t CompoundDocument::MiniAllocate() {
    uint32_t s;
    if (!miniSectors_.Allocate(kMaxRegSect, s))
        Fail(STG_E_MEDIUMFULL);
    return s;
}

// Version 3 keeps stream sizes in 32 bits. In version 4 the limit is the number of regular sectors
// times the sector size.
uint64_t CompoundDocument::MaxStreamSize() const {
    return header_.majorVersion == 3 ? 0xFFFFFFFFull : uint64_t(kMaxRegSect) << shift_;
}

// ---------------------------------------------------------------------------
// Loading

NodePtr CompoundDocument::Load() {
    // The order is fixed by what each part needs: the header locates the DIFAT, the DIFAT the FAT,
    // and the FAT the chains of the directory, mini FAT and mini stream. The tree comes last, as
    // its streams need all of these tables.
    uint64_t fileSize = 0;
    Check(file_->Size(fileSize));
    uint8_t hb[kHeaderSize];
    if (fileSize < kHeaderSize)
        Fail(STG_E_DOCFILECORRUPT);
    Check(file_->ReadExact(0, hb, kHeaderSize));
    Header h;
    ParseHeader(hb, h);
    // Two layouts pass: version 3 with 512-byte sectors and version 4 with 4096-byte ones. This
    // comes before sectorSize_ is set, so the divisions and shifts below work with one of these
    // two sizes.
    if (h.byteOrder != 0xFFFE || h.miniSectorShift != kMiniSectorShift || h.miniCutoff != kMiniCutoff ||
        !((h.majorVersion == 3 && h.sectorShift == 9) || (h.majorVersion == 4 && h.sectorShift == 12)))
        Fail(STG_E_INVALIDHEADER);
    header_ = h;
    shift_ = h.sectorShift;
    sectorSize_ = 1u << shift_;
    const uint32_t ssz = sectorSize_;
    const uint32_t perSector = ssz / 4;

    // The header takes the room of one sector, and a cut last sector counts as a whole one. With
    // 512-byte sectors a file of 1300 bytes gives (1300 - 1) / 512 = 2 sectors.
    uint64_t sectorsInFile = fileSize > ssz ? (fileSize - ssz + ssz - 1) / ssz : 0;
    if (sectorsInFile > kMaxRegSect)
        Fail(STG_E_DOCFILETOOLARGE);
    const uint32_t fileSectors = static_cast<uint32_t>(sectorsInFile);

    // Every sector may belong to one structure only; a second claim means a
    // cycle or a cross-linked chain.
    std::vector<bool> owned(fileSectors, false);
    // The range test also turns away the special marks such as kFreeSect and kEndOfChain, as
    // fileSectors is at most kMaxRegSect and the marks lie above that.
    auto claim = [&](uint32_t s) {
        if (s >= fileSectors || owned[s])
            Fail(STG_E_DOCFILECORRUPT);
        owned[s] = true;
    };
    auto readSector = [&](uint32_t s, uint8_t* out) { Check(file_->ReadExact(SectorOffset(s), out, ssz)); };
    std::vector<uint8_t> buf(ssz);

    // The FAT's sectors, from the header's DIFAT and the DIFAT chain.
    if (h.numFatSectors == 0 || h.numFatSectors > fileSectors || h.numDifatSectors > fileSectors)
        Fail(STG_E_DOCFILECORRUPT);
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    // The count was checked against the sectors in the file, so a false header value cannot ask
    // for a huge block of memory here.
    fatSectors.reserve(h.numFatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < h.numFatSectors; ++i)
        fatSectors.push_back(h.difat[i]);
    uint32_t nextDifat = h.firstDifatSector;
    // A DIFAT sector holds perSector - 1 FAT sector numbers, and its last slot names the next
    // DIFAT sector. The loop ends even on a looped chain, since claim fails on a second visit and
    // the header's count caps the length.
    while (fatSectors.size() < h.numFatSectors) {
        if (difatSectors.size() >= h.numDifatSectors)
            Fail(STG_E_DOCFILECORRUPT);
        claim(nextDifat);
        difatSectors.push_back(nextDifat);
        readSector(nextDifat, buf.data());
        for (uint32_t j = 0; j + 1 < perSector && fatSectors.size() < h.numFatSectors; ++j)
            fatSectors.push_back(Get32(&buf[4 * j]));
        nextDifat = Get32(&buf[4 * (perSector - 1)]);
    }
    // Sectors that follow each other in the file are read in one go.
    auto readSectors = [&](const std::vector<uint32_t>& sectors, std::vector<uint8_t>& out) {
        out.resize(sectors.size() * ssz);
        size_t i = 0;
        while (i < sectors.size()) {
            size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run)
                ++run;
            Check(file_->ReadExact(SectorOffset(sectors[i]), &out[i * ssz], run * ssz));
            i += run;
        }
    };
    for (uint32_t s : fatSectors)
        claim(s);
    std::vector<uint8_t> bytes;
    readSectors(fatSectors, bytes);
    std::vector<uint32_t> fat(size_t(fatSectors.size()) * perSector);
    for (size_t k = 0; k < fat.size(); ++k)
        fat[k] = Get32(&bytes[4 * k]);

    // A chain of `count` sectors (or up to its end when count is unknown).
    auto chain = [&](uint32_t start, uint64_t count, bool toEnd) {
        // With toEnd set, a chain that runs back into itself ends in a failed claim. With a count,
        // the walk stops after that many sectors: the rest of the chain is neither claimed nor
        // checked for an end mark.
        std::vector<uint32_t> out;
        uint32_t s = start;
        while (toEnd ? s != kEndOfChain : out.size() < count) {
            claim(s);
            if (s >= fat.size())
                Fail(STG_E_DOCFILECORRUPT);
            out.push_back(s);
            s = fat[s];
        }
        return out;
    };
    // The last sector of the file may be cut short; what a chain needs of it
    // must be there.
    auto checkInFile = [&](const std::vector<uint32_t>& sectors, uint64_t bytes) {
        if (sectors.empty())
            return;
        // For a stream of 1300 bytes in three 512-byte sectors the last one must hold 1300 - 1024
        // = 276 bytes, so the file may end right after those.
        uint64_t lastBytes = bytes - uint64_t(sectors.size() - 1) * ssz;
        if (SectorOffset(sectors.back()) + lastBytes > fileSize)
            Fail(STG_E_DOCFILECORRUPT);
    };

    std::vector<uint32_t> dirSectors = chain(h.firstDirSector, 0, true);
    if (dirSectors.empty())
        Fail(STG_E_DOCFILECORRUPT);
    checkInFile(dirSectors, uint64_t(dirSectors.size()) * ssz);
    std::vector<DirEntry> entries(size_t(dirSectors.size()) * (ssz / kDirEntrySize));
    readSectors(dirSectors, bytes);
    for (size_t k = 0; k < entries.size(); ++k)
        if (!ParseDirEntry(&bytes[k * kDirEntrySize], entries[k]))
            Fail(STG_E_DOCFILECORRUPT);
    const DirEntry& rootEntry = entries[0];
    if (rootEntry.type != kTypeRoot)
        Fail(STG_E_DOCFILECORRUPT);
    // Version 3 writers may leave rubbish in the upper half of the 64-bit size field, so only the
    // lower 32 bits count there.
    auto streamSize = [&](const DirEntry& e) {
        return h.majorVersion == 3 ? (e.size & 0xFFFFFFFFull) : e.size;
    };

    std::vector<uint32_t> miniFatSectors;
    std::vector<uint32_t> miniFat;
    if (h.firstMiniFatSector != kEndOfChain && h.numMiniFatSectors != 0) {
        miniFatSectors = chain(h.firstMiniFatSector, 0, true);
        checkInFile(miniFatSectors, uint64_t(miniFatSectors.size()) * ssz);
        readSectors(miniFatSectors, bytes);
        miniFat.resize(size_t(miniFatSectors.size()) * perSector);
        for (size_t k = 0; k < miniFat.size(); ++k)
            miniFat[k] = Get32(&bytes[4 * k]);
    }

    uint64_t containerBytes = streamSize(rootEntry);
    std::vector<uint32_t> container;
    if (containerBytes > 0) {
        if (containerBytes > uint64_t(fileSectors) * ssz)
            Fail(STG_E_DOCFILECORRUPT);
        // The root entry's size decides the length of the mini stream's chain, not the end mark.
        container = chain(rootEntry.start, (containerBytes + ssz - 1) / ssz, false);
        checkInFile(container, containerBytes);
    }
    // Rounds down, so a partial mini sector at the end cannot be used: 1250 bytes give 19 mini
    // sectors of 64 bytes, and the last 34 bytes are ignored.
    const uint64_t miniSectors = containerBytes / kMiniSectorSize;
    if (miniSectors > kMaxRegSect)
        Fail(STG_E_DOCFILETOOLARGE);
    std::vector<bool> miniOwned(miniSectors, false);
    auto miniChain = [&](uint32_t start, uint64_t count) {
        std::vector<uint32_t> out;
        uint32_t s = start;
        while (out.size() < count) {
            // A mini sector must lie inside the mini stream, have an entry in the mini FAT and not
            // belong to another stream. The last test also ends looped chains.
            if (s >= miniSectors || s >= miniFat.size() || miniOwned[s])
                Fail(STG_E_DOCFILECORRUPT);
            miniOwned[s] = true;
            out.push_back(s);
            s = miniFat[s];
        }
        return out;
    };

    // Both tables must be sized before the tree is built, because MiniRef and MakeBig count
    // sectors in them.
    sectors_.Reset(fileSectors);
    miniSectors_.Reset(static_cast<uint32_t>(miniSectors));

    // The element tree, walked without recursion: a hostile file may nest
    // deeply or link its entries in loops.
    auto root = std::make_shared<Node>();
    root->name = rootEntry.name;
    root->storage = true;
    root->clsid = rootEntry.clsid;
    root->stateBits = rootEntry.stateBits;
    root->ctime = rootEntry.ctime;
    root->mtime = rootEntry.mtime;
    std::vector<bool> visited(entries.size(), false);
    // The root counts as visited from the start, so an entry that links back to it is refused.
    visited[0] = true;
    struct Pending {
        Node* storage;
        uint32_t child;
        int depth;
    };
    std::vector<Pending> storages{{root.get(), rootEntry.child, 0}};
    std::vector<uint32_t> siblings;
    while (!storages.empty()) {
        Pending p = storages.back();
        storages.pop_back();
        // Left and right links stay within the storage p, while a child link opens a new one and
        // waits in storages. The file's tree shape and colours are not relied on: elements are
        // ordered again by the children map.
        siblings.assign(1, p.child);
        while (!siblings.empty()) {
            uint32_t id = siblings.back();
            siblings.pop_back();
            if (id == kNoStream)
                continue;
            if (id >= entries.size() || visited[id])
                Fail(STG_E_DOCFILECORRUPT);
            visited[id] = true;
            const DirEntry& e = entries[id];
            if (e.type != kTypeStorage && e.type != kTypeStream)
                Fail(STG_E_DOCFILECORRUPT);
            auto node = std::make_shared<Node>();
            node->name = e.name;
            node->storage = e.type == kTypeStorage;
            node->clsid = e.clsid;
            node->stateBits = e.stateBits;
            node->ctime = e.ctime;
            node->mtime = e.mtime;
            if (node->storage) {
                // The root has depth 0. The limit also bounds the recursion in CopyTree, which
                // goes one call deeper for each storage level.
                if (p.depth + 1 > kMaxDepth)
                    Fail(STG_E_DOCFILECORRUPT);
                storages.push_back({node.get(), e.child, p.depth + 1});
            } else {
                uint64_t size = streamSize(e);
                if (size == 0) {
                    node->content = NewContent();
                } else if (size < kMiniCutoff) {
                    // The counts are taken after miniChain has succeeded. If it throws, the
                    // content dies with an empty list and its destructor has nothing to give back.
                    auto c = std::make_shared<Content>(*this, Content::Kind::Mini);
                    c->sectors = miniChain(e.start, (size + kMiniSectorSize - 1) / kMiniSectorSize);
                    for (uint32_t m : c->sectors)
                        MiniRef(m);
                    c->size = size;
                    node->content = c;
                } else {
                    if (size > uint64_t(fileSectors) * ssz)
                        Fail(STG_E_DOCFILECORRUPT);
                    auto sectors = chain(e.start, (size + ssz - 1) / ssz, false);
                    checkInFile(sectors, size);
                    node->content = MakeBig(std::move(sectors), size);
                }
            }
            if (!p.storage->children.emplace(node->name, node).second)
                Fail(STG_E_DOCFILECORRUPT); // two elements of one name
            siblings.push_back(e.left);
            siblings.push_back(e.right);
        }
    }

    // The document holds a count of its own on the mini stream's sectors, apart from the mini
    // sector counts that the streams hold.
    container_ = container;
    for (uint32_t s : container_)
        Ref(s);
    // The tables on disk belong to no content, so metaHold_ keeps their sectors from being
    // allocated until Flush has written new ones.
    for (const auto* list : {&fatSectors, &difatSectors, &dirSectors, &miniFatSectors})
        for (uint32_t s : *list) {
            Ref(s);
            metaHold_.push_back(s);
        }

    if (!protectDisk_)
        return root;
    // The document keeps the tree as read and the caller gets a copy sharing its contents. The
    // second count on the mini stream's sectors makes PlaceMinis write to a fresh sector instead
    // of changing one the disk state uses.
    diskTree_ = root;
    diskContainer_ = container_;
    for (uint32_t s : diskContainer_)
        Ref(s);
    return CopyTree(*root);
}

NodePtr CompoundDocument::InitEmpty() {
    auto root = std::make_shared<Node>();
    root->name = u"Root Entry";
    root->storage = true;
    generation_ = 1; // a new file is always written
    return root;
}

// Wraps a plain file as a compound document whose one stream, CONTENTS, is the old file. The bytes
// stay where they are and are read in place until a write or commit copies them.
NodePtr CompoundDocument::InitConverted() {
    uint64_t size = 0;
    Check(file_->Size(size));
    auto source = std::make_shared<ExternalSource>();
    source->doc = this;
    source->size = size;
    // The first sector's worth of bytes is kept in memory because Flush writes the header over
    // that place.
    source->head.resize(std::min<uint64_t>(size, sectorSize_));
    Check(file_->ReadExact(0, source->head.data(), source->head.size()));
    // Sector n covers bytes (n + 1) * 512 onwards: keep those under the old bytes.
    if (size > sectorSize_) {
        // The first sector's worth is left out, as no sector number covers it. A file of 1300
        // bytes with 512-byte sectors gives 2: sector 0 for bytes 512 to 1023, sector 1 for the
        // rest.
        uint64_t count = (size - sectorSize_ + sectorSize_ - 1) / sectorSize_;
        if (count > kMaxRegSect)
            Fail(STG_E_DOCFILETOOLARGE);
        // Held twice: by the source while a stream reads from it, and by
        // the document until a commit has put the bytes into the new file,
        // so that a failed commit leaves the old file as it was.
        for (uint32_t s = 0; s < count; ++s) {
            Ref(s);
            source->held.push_back(s);
            Ref(s);
            plainHold_.push_back(s);
        }
    }
    auto root = InitEmpty();
    auto stream = std::make_shared<Node>();
    stream->name = u"CONTENTS";
    auto c = std::make_shared<Content>(*this, Content::Kind::External);
    c->size = size;
    c->source = source;
    stream->content = c;
    root->children.emplace(stream->name, stream);
    if (!protectDisk_)
        return root;
    diskTree_ = root;
    return CopyTree(*root);
}

// Gives a fresh working copy of the last committed state. Without a disk tree, as in a new
// document or an unprotected one, the result is an empty root.
NodePtr CompoundDocument::DiskTreeCopy() {
    return diskTree_ ? CopyTree(*diskTree_) : InitEmpty();
}

// ---------------------------------------------------------------------------
// Contents

ContentPtr CompoundDocument::NewContent() {
    return std::make_shared<Content>(*this, Content::Kind::Bytes);
}

// Adds a count for each sector instead of taking over the caller's. CloneBig relies on this: both
// contents then list the same sectors, and WriteBig sees a count above one and copies a sector
// before changing it.
ContentPtr CompoundDocument::MakeBig(std::vector<uint32_t> sectors, uint64_t size) {
    auto c = std::make_shared<Content>(*this, Content::Kind::Big);
    for (uint32_t s : sectors)
        Ref(s);
    c->sectors = std::move(sectors);
    c->size = size;
    return c;
}

ContentPtr CompoundDocument::CloneBig(const Content& content) {
    return MakeBig(content.sectors, content.size);
}

// Copies in pieces of at most 1 MiB, so a large stream is not held in memory whole. If a piece
// fails, the unfinished content's destructor releases the sectors already in its list.
ContentPtr CompoundDocument::CopyToBig(const Content& content) {
    auto c = std::make_shared<Content>(*this, Content::Kind::Big);
    std::vector<uint8_t> chunk(std::min<uint64_t>(content.size, 1u << 20));
    uint64_t pos = 0;
    while (pos < content.size) {
        size_t got = 0;
        Read(content, pos, chunk.data(), chunk.size(), got);
        if (got == 0)
            Fail(STG_E_READFAULT);
        WriteBig(*c, pos, chunk.data(), got);
        pos += got;
        c->size = pos;
    }
    return c;
}

std::vector<uint8_t> CompoundDocument::ReadAll(const Content& content) {
    std::vector<uint8_t> out(content.size);
    size_t got = 0;
    Read(content, 0, out.data(), out.size(), got);
    if (got != out.size())
        Fail(STG_E_READFAULT);
    return out;
}

// A read past the end is no error: got tells how much was there. The readers below get a range cut
// to the content's size, so their sector lookups stay within the list.
void CompoundDocument::Read(const Content& c, uint64_t offset, void* buffer, size_t size, size_t& got) {
    got = 0;
    if (offset >= c.size || size == 0)
        return;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, c.size - offset));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    switch (c.kind) {
    case Content::Kind::Bytes:
        std::memcpy(out, c.bytes.data() + offset, n);
        break;
    case Content::Kind::Big:
        ReadBig(c, offset, out, n);
        break;
    case Content::Kind::Mini:
        ReadMini(c, offset, out, n);
        break;
    case Content::Kind::External: {
        const ExternalSource& src = *c.source;
        size_t done = 0;
        // A read may span both parts: the start comes from the saved head, the rest from the file
        // at the same offset as in the old plain file.
        if (offset < src.head.size()) {
            done = static_cast<size_t>(std::min<uint64_t>(n, src.head.size() - offset));
            std::memcpy(out, src.head.data() + offset, done);
        }
        if (done < n)
            Check(file_->ReadExact(offset + done, out + done, n - done));
        break;
    }
    }
    got = n;
}

void CompoundDocument::ReadBig(const Content& c, uint64_t offset, uint8_t* out, size_t size) {
    const uint64_t mask = sectorSize_ - 1;
    uint64_t pos = offset;
    uint64_t end = offset + size;
    while (pos < end) {
        size_t idx = static_cast<size_t>(pos >> shift_);
        uint32_t first = c.sectors[idx];
        // Extend over sectors that follow each other in the file.
        size_t run = 1;
        // The first test keeps idx + run inside the list, as end is at most the content's size.
        // With 512-byte sectors, 1000 bytes from offset 700 touch indexes 1 to 3; if these are
        // sectors 10, 11 and 12, one read at byte 188 of sector 10 fetches them all.
        while (((uint64_t(idx + run)) << shift_) < end && c.sectors[idx + run] == first + run)
            ++run;
        uint64_t runEnd = std::min<uint64_t>(end, uint64_t(idx + run) << shift_);
        Check(file_->ReadExact(SectorOffset(first) + (pos & mask), out + (pos - offset), runEnd - pos));
        pos = runEnd;
    }
}

void CompoundDocument::ReadMini(const Content& c, uint64_t offset, uint8_t* out, size_t size) {
    const uint32_t perSector = sectorSize_ / kMiniSectorSize;
    uint64_t pos = offset;
    uint64_t end = offset + size;
    while (pos < end) {
        // Two lookups: the stream's list gives the mini sector, and container_ gives the real
        // sector around it. With 8 mini sectors to a 512-byte sector, mini sector 19 lies in
        // container_[2] at byte 3 * 64 = 192.
        uint32_t m = c.sectors[pos / kMiniSectorSize];
        uint32_t big = container_[m / perSector];
        uint64_t at = SectorOffset(big) + uint64_t(m % perSector) * kMiniSectorSize + pos % kMiniSectorSize;
        uint64_t pieceEnd = std::min<uint64_t>(end, (pos / kMiniSectorSize + 1) * kMiniSectorSize);
        Check(file_->ReadExact(at, out + (pos - offset), pieceEnd - pos));
        pos = pieceEnd;
    }
}

// Leaves c.size alone, so the caller sets it after the write has succeeded. A gap before offset is
// not cleared here; Write and Resize fill it through ZeroFillBig.
void CompoundDocument::WriteBig(Content& c, uint64_t offset, const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    const uint64_t mask = sectorSize_ - 1;
    const uint64_t end = offset + size;
    const size_t first = static_cast<size_t>(offset >> shift_);
    const size_t last = static_cast<size_t>((end - 1) >> shift_);
    while (c.sectors.size() <= last)
        c.sectors.push_back(Allocate());
    // A sector someone else still uses is replaced by a copy of it.
    std::vector<uint8_t> old;
    for (size_t idx = first; idx <= last; ++idx) {
        uint32_t s = c.sectors[idx];
        if (sectors_.Count(s) <= 1)
            continue;
        uint32_t fresh = Allocate();
        uint64_t secStart = uint64_t(idx) << shift_;
        // A sector that the new data fills completely needs no copy of the old bytes, which saves
        // a read and a write.
        bool covered = offset <= secStart && end >= secStart + sectorSize_;
        if (!covered) {
            old.resize(sectorSize_);
            size_t got = 0;
            // The last sector of the file may be short, so a short read is accepted and the rest
            // is set to zero.
            HRESULT hr = file_->Read(SectorOffset(s), old.data(), sectorSize_, got);
            if (SUCCEEDED(hr)) {
                std::fill(old.begin() + got, old.end(), 0);
                hr = file_->Write(SectorOffset(fresh), old.data(), sectorSize_);
            }
            if (FAILED(hr)) {
                Unref(fresh);
                Fail(hr);
            }
        }
        // The old sector loses this content's count only after its copy is written, so on failure
        // the list still names the old one.
        Unref(s);
        c.sectors[idx] = fresh;
    }
    uint64_t pos = offset;
    while (pos < end) {
        size_t idx = static_cast<size_t>(pos >> shift_);
        uint32_t firstSector = c.sectors[idx];
        size_t run = 1;
        while (idx + run <= last && c.sectors[idx + run] == firstSector + run)
            ++run;
        uint64_t runEnd = std::min<uint64_t>(end, uint64_t(idx + run) << shift_);
        Check(file_->Write(SectorOffset(firstSector) + (pos & mask), data + (pos - offset), runEnd - pos));
        pos = runEnd;
    }
}

// Zeros are really written, as a reused sector or the tail left by a shrink may still hold old
// bytes that would otherwise show up in the stream.
void CompoundDocument::ZeroFillBig(Content& c, uint64_t from, uint64_t to) {
    static const std::vector<uint8_t> zeros(1u << 16, 0);
    while (from < to) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, zeros.size()));
        WriteBig(c, from, zeros.data(), n);
        from += n;
    }
}

void CompoundDocument::Write(ContentPtr& slot, uint64_t offset, const void* data, size_t size) {
    if (size == 0)
        return;
    if (!writable_)
        Fail(STG_E_ACCESSDENIED);
    uint64_t end = offset + size;
    // The first test catches an offset plus size that wraps around 64 bits.
    if (end < offset || end > MaxStreamSize())
        Fail(STG_E_DOCFILETOOLARGE);
    // More than one owner means another tree still sees this content, so slot gets a new one and
    // the other owner keeps the old data.
    const bool shared = slot.use_count() > 1;
    const uint64_t newSize = std::max(slot->size, end);
    // Streams below the cutoff live in memory until Flush. Growing a 4000-byte stream by 100 bytes
    // at offset 5000 passes the cutoff of 4096: the content moves to sectors, bytes 4000 to 4999
    // become zero, and then the data is written.
    if (newSize < kMiniCutoff) {
        if (slot->kind != Content::Kind::Bytes || shared) {
            auto c = NewContent();
            c->bytes = ReadAll(*slot);
            c->size = slot->size;
            slot = c;
        }
        slot->bytes.resize(newSize, 0);
        std::memcpy(slot->bytes.data() + offset, data, size);
        slot->size = newSize;
    } else {
        if (slot->kind != Content::Kind::Big)
            slot = CopyToBig(*slot);
        else if (shared)
            slot = CloneBig(*slot);
        Content& c = *slot;
        if (offset > c.size)
            ZeroFillBig(c, c.size, offset);
        WriteBig(c, offset, static_cast<const uint8_t*>(data), size);
        c.size = newSize;
    }
    Touch();
}

void CompoundDocument::Resize(ContentPtr& slot, uint64_t size) {
    if (size == slot->size)
        return;
    if (!writable_)
        Fail(STG_E_ACCESSDENIED);
    if (size > MaxStreamSize())
        Fail(STG_E_DOCFILETOOLARGE);
    const bool shared = slot.use_count() > 1;
    if (size < kMiniCutoff) {
        if (slot->kind != Content::Kind::Bytes || shared) {
            auto c = NewContent();
            // Reads just the part that survives, so shrinking a large stream does not load it
            // whole.
            c->bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, slot->size)));
            size_t got = 0;
            Read(*slot, 0, c->bytes.data(), c->bytes.size(), got);
            c->size = c->bytes.size();
            slot = c;
        }
        slot->bytes.resize(size, 0);
        slot->size = size;
    } else {
        if (slot->kind != Content::Kind::Big)
            slot = CopyToBig(*slot);
        else if (shared)
            slot = CloneBig(*slot);
        Content& c = *slot;
        if (size < c.size) {
            // Rounds up to keep the sector that holds the new end. Shrinking 10000 bytes to 5000
            // with 512-byte sectors keeps 10 of 20; those released stay in use if a clone still
            // counts them.
            size_t keep = static_cast<size_t>((size + sectorSize_ - 1) >> shift_);
            for (size_t i = keep; i < c.sectors.size(); ++i)
                Unref(c.sectors[i]);
            c.sectors.resize(keep);
            c.size = size;
        } else {
            // The size moves after the zeros are written, so a failed growth leaves the old size
            // in place.
            ZeroFillBig(c, c.size, size);
            c.size = size;
        }
    }
    Touch();
}

// ---------------------------------------------------------------------------
// Committing

void CompoundDocument::PlaceMinis(std::vector<PendingMini>& pending) {
    if (pending.empty())
        return;
    const uint32_t perSector = sectorSize_ / kMiniSectorSize;
    // The new contents stay in this list until the writes have succeeded. If anything throws, the
    // nodes keep their old contents and the destructors give the mini sectors back.
    std::vector<ContentPtr> made;
    made.reserve(pending.size());
    for (PendingMini& p : pending) {
        auto c = std::make_shared<Content>(*this, Content::Kind::Mini);
        size_t count = (p.data.size() + kMiniSectorSize - 1) / kMiniSectorSize;
        for (size_t i = 0; i < count; ++i)
            c->sectors.push_back(MiniAllocate());
        c->size = p.data.size();
        made.push_back(c);
    }

    // Gather the new mini sectors per sector of the mini stream: an existing
    // sector is read first, as other mini sectors in it stay as they are.
    std::map<size_t, std::vector<uint8_t>> dirty;
    std::vector<uint32_t> container = container_;
    size_t needed = (size_t(miniSectors_.Size()) + perSector - 1) / perSector;
    auto buffer = [&](size_t ci) -> std::vector<uint8_t>& {
        auto it = dirty.find(ci);
        if (it != dirty.end())
            return it->second;
        std::vector<uint8_t>& b = dirty[ci];
        b.assign(sectorSize_, 0);
        if (ci < container.size()) {
            size_t got = 0;
            // The buffer starts as zeros, so a short read at the end of the file needs no further
            // handling.
            Check(file_->Read(SectorOffset(container[ci]), b.data(), sectorSize_, got));
        }
        return b;
    };
    // Gives every index from the old end up to needed a buffer, even one no new stream touches.
    // Without this the append loop below could skip an index and put later sectors in the wrong
    // place.
    for (size_t ci = container.size(); ci < needed; ++ci)
        buffer(ci);
    for (size_t i = 0; i < pending.size(); ++i) {
        const std::vector<uint8_t>& data = pending[i].data;
        for (size_t k = 0; k < made[i]->sectors.size(); ++k) {
            uint32_t m = made[i]->sectors[k];
            std::vector<uint8_t>& b = buffer(m / perSector);
            size_t at = size_t(m % perSector) * kMiniSectorSize;
            // A stream of 150 bytes takes three mini sectors; the last gets 22 bytes and 42 zeros.
            size_t n = std::min<size_t>(kMiniSectorSize, data.size() - k * kMiniSectorSize);
            std::memcpy(&b[at], data.data() + k * kMiniSectorSize, n);
            std::memset(&b[at + n], 0, kMiniSectorSize - n);
        }
    }

    std::vector<uint32_t> added;    // new sectors of the mini stream
    std::vector<uint32_t> replaced; // sectors the new mini stream no longer uses
    try {
        // The map runs in rising index order, which the appending needs: a new sector must land at
        // position ci of the list. A sector with a second holder is replaced by a fresh one, while
        // a sole one is rewritten in place with its other mini sectors unchanged.
        for (auto& [ci, b] : dirty) {
            if (ci >= container.size()) {
                uint32_t s = Allocate();
                added.push_back(s);
                container.push_back(s);
            } else if (sectors_.Count(container[ci]) > 1) {
                uint32_t s = Allocate();
                added.push_back(s);
                replaced.push_back(container[ci]);
                container[ci] = s;
            }
            Check(file_->Write(SectorOffset(container[ci]), b.data(), sectorSize_));
        }
    } catch (...) {
        // container_ has not changed yet, so giving back the added sectors is enough to restore
        // the bookkeeping.
        for (uint32_t s : added)
            Unref(s);
        throw;
    }
    for (uint32_t s : replaced)
        Unref(s);
    container_ = std::move(container);
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i].node->content = made[i];
}

namespace {

struct TreeBuilder {
    std::vector<DirEntry>& entries;
    uint32_t base;
    int height;

    // A balanced tree over entries base+lo .. base+hi-1 (already in order).
    // All levels but the last are full, so colouring the last level red
    // (below a black root) gives every path the same number of black nodes.
    uint32_t Build(size_t lo, size_t hi, int depth) {
        if (lo >= hi)
            return kNoStream;
        size_t mid = (lo + hi) / 2;
        // The reference stays valid through the recursion because Build adds no entries.
        DirEntry& e = entries[base + mid];
        e.left = Build(lo, mid, depth + 1);
        e.right = Build(mid + 1, hi, depth + 1);
        // For 5 entries the height is 3: entry 2 is the root, 1 and 4 stand below it, and 0 and 3
        // on the last level become red. A lone entry stays black.
        e.color = (depth == height - 1 && height > 1) ? kRed : kBlack;
        return static_cast<uint32_t>(base + mid);
    }
};

// Counts the binary digits of n, which is the number of levels halving produces: 5 goes to 2, 1
// and 0, so 3.
int TreeHeight(size_t n) {
    int h = 0;
    while (n > 0) {
        ++h;
        n >>= 1;
    }
    return h;
}

} // namespace

// Writes the children of one storage side by side and then links them as a tree. It must run after
// the streams have got their sectors, since it records where each starts. The root's start and
// size are left for Flush.
void CompoundDocument::BuildDirectory(const Node& root, std::vector<DirEntry>& entries) {
    DirEntry re;
    re.name = u"Root Entry";
    re.type = kTypeRoot;
    re.color = kBlack;
    re.clsid = root.clsid;
    re.stateBits = root.stateBits;
    re.ctime = root.ctime;
    re.mtime = root.mtime;
    entries.push_back(re);
    std::vector<std::pair<const Node*, uint32_t>> work{{&root, 0}};
    std::vector<const Node*> kids;
    while (!work.empty()) {
        auto [node, index] = work.back();
        work.pop_back();
        kids.clear();
        for (const auto& [name, child] : node->children)
            kids.push_back(child.get());
        uint32_t base = static_cast<uint32_t>(entries.size());
        for (const Node* kid : kids) {
            DirEntry e;
            e.name = kid->name;
            e.type = kid->storage ? kTypeStorage : kTypeStream;
            e.clsid = kid->clsid;
            e.stateBits = kid->stateBits;
            e.ctime = kid->ctime;
            e.mtime = kid->mtime;
            if (!kid->storage) {
                const Content& c = *kid->content;
                e.size = c.size;
                // For a small stream this is a mini sector number, for a large one a sector
                // number; a reader tells them apart by the size.
                e.start = c.size == 0 || c.sectors.empty() ? kEndOfChain : c.sectors[0];
            }
            entries.push_back(std::move(e));
        }
        TreeBuilder builder{entries, base, TreeHeight(kids.size())};
        // Uses the index rather than a reference, as the push_back calls above may have moved the
        // entries.
        entries[index].child = builder.Build(0, kids.size(), 0);
        for (size_t i = 0; i < kids.size(); ++i)
            if (kids[i]->storage)
                work.push_back({kids[i], base + static_cast<uint32_t>(i)});
    }
}

// Commits in the order contents, tables, header, and frees the old state's sectors after that. The
// header write makes the new state the current one; until then the old header still points to the
// old tables.
void CompoundDocument::Flush(Node& root, bool sync, bool onlyIfCurrent) {
    if (!writable_)
        Fail(STG_E_ACCESSDENIED);
    const uint32_t ssz = sectorSize_;
    const uint32_t perSector = ssz / 4;
    // Each commit raises the signature in the header, so a different value on disk means another
    // opener has committed since this document last read or wrote it.
    if (onlyIfCurrent && protectDisk_) {
        uint8_t sig[4];
        Check(file_->ReadExact(52, sig, 4));
        if (Get32(sig) != header_.transactionSignature)
            Fail(STG_E_NOTCURRENT);
    }

    // 1. Every stream in the form the file needs: small ones in mini
    //    sectors, the others in sectors of their own.
    std::vector<Node*> streams;
    std::vector<Node*> work{&root};
    while (!work.empty()) {
        Node* n = work.back();
        work.pop_back();
        for (auto& [name, child] : n->children)
            (child->storage ? work : streams).push_back(child.get());
    }
    std::vector<PendingMini> pending;
    for (Node* n : streams) {
        // Contents already in the right form are kept with their sectors, so an unchanged stream
        // is not written again. A Mini content is not edited in place, as Write and Resize first
        // turn it into Bytes or Big.
        Content& c = *n->content;
        if (c.size == 0) {
            if (c.kind != Content::Kind::Bytes)
                n->content = NewContent();
        } else if (c.size < kMiniCutoff) {
            if (c.kind != Content::Kind::Mini)
                pending.push_back({n, ReadAll(c)});
        } else if (c.kind != Content::Kind::Big) {
            n->content = CopyToBig(c);
        }
    }
    PlaceMinis(pending);

    // 2. The mini stream covers every mini sector still in use anywhere.
    miniSectors_.TrimTrailingFree();
    const uint64_t miniCount = miniSectors_.Size();
    const size_t containerNeeded = static_cast<size_t>((miniCount * kMiniSectorSize + ssz - 1) / ssz);
    // Drops the document's own count alone; with protection on, diskContainer_ still holds the
    // sectors that the committed state needs.
    while (container_.size() > containerNeeded) {
        Unref(container_.back());
        container_.pop_back();
    }

    // 3. Directory and mini FAT.
    std::vector<DirEntry> entries;
    BuildDirectory(root, entries);
    entries[0].start = container_.empty() ? kEndOfChain : container_[0];
    entries[0].size = miniCount * kMiniSectorSize;
    const size_t entriesPerSector = ssz / kDirEntrySize;
    const size_t dirCount = (entries.size() + entriesPerSector - 1) / entriesPerSector;
    const size_t miniFatCount = static_cast<size_t>((miniCount + perSector - 1) / perSector);
    // Entries start as free and just the streams of the new tree are linked. Mini sectors held
    // only by the old tree are thus free on disk while still counted in memory.
    std::vector<uint32_t> miniFat(miniFatCount * perSector, kFreeSect);
    for (Node* n : streams) {
        const Content& c = *n->content;
        if (c.kind != Content::Kind::Mini)
            continue;
        for (size_t k = 0; k < c.sectors.size(); ++k)
            miniFat[c.sectors[k]] = k + 1 < c.sectors.size() ? c.sectors[k + 1] : kEndOfChain;
    }

    // 4. Sectors for the new directory, mini FAT, FAT and DIFAT. The FAT
    //    must cover every sector including its own and the DIFAT's.
    std::vector<uint32_t> newMeta;
    std::vector<uint32_t> dirSectors, miniFatSectors, fatSectors, difatSectors;
    std::vector<uint32_t> fat;
    size_t coverage = 0; // sectors the new FAT describes
    Header h = header_;
    try {
        // Trimming first keeps the table short, and with it the number of FAT sectors needed.
        sectors_.TrimTrailingFree();
        for (size_t i = 0; i < dirCount; ++i)
            newMeta.push_back(dirSectors.emplace_back(Allocate()));
        for (size_t i = 0; i < miniFatCount; ++i)
            newMeta.push_back(miniFatSectors.emplace_back(Allocate()));
        // Adding a FAT or DIFAT sector can itself call for another, so the need is worked out
        // again until it is met. With 128 entries to a FAT sector and 128 sectors in use, one FAT
        // sector added at the end makes 129, so a second is needed; 130 then fit in two.
        for (;;) {
            size_t needFat = (sectors_.Size() + perSector - 1) / perSector;
            // The header lists the first 109 FAT sectors, and a DIFAT sector lists perSector - 1
            // more. With 512-byte sectors, 110 FAT sectors need (1 + 126) / 127 = 1 and 237 need
            // 2.
            size_t needDifat = needFat > kHeaderDifatEntries
                                   ? (needFat - kHeaderDifatEntries + perSector - 2) / (perSector - 1)
                                   : 0;
            if (fatSectors.size() >= needFat && difatSectors.size() >= needDifat)
                break;
            while (fatSectors.size() < needFat)
                newMeta.push_back(fatSectors.emplace_back(Allocate()));
            while (difatSectors.size() < needDifat)
                newMeta.push_back(difatSectors.emplace_back(Allocate()));
        }

        coverage = sectors_.Size();
        fat.assign(fatSectors.size() * perSector, kFreeSect);
        auto link = [&](const std::vector<uint32_t>& chain) {
            for (size_t k = 0; k < chain.size(); ++k)
                fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : kEndOfChain;
        };
        for (Node* n : streams)
            if (n->content->kind == Content::Kind::Big)
                link(n->content->sectors);
        link(container_);
        link(dirSectors);
        link(miniFatSectors);
        for (uint32_t s : fatSectors)
            fat[s] = kFatSect;
        for (uint32_t s : difatSectors)
            fat[s] = kDifSect;

        // 5. Write them, then the header. Each table is laid out in one
        //    buffer and written in runs of consecutive sectors.
        auto writeSectors = [&](const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& bytes) {
            size_t i = 0;
            while (i < sectors.size()) {
                size_t run = 1;
                while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run)
                    ++run;
                Check(file_->Write(SectorOffset(sectors[i]), bytes.data() + i * ssz, run * ssz));
                i += run;
            }
        };
        std::vector<uint8_t> bytes(dirCount * ssz, 0);
        // The last directory sector is filled up with empty entries, as readers parse whole
        // sectors.
        for (size_t k = 0; k < dirCount * entriesPerSector; ++k)
            SerializeDirEntry(k < entries.size() ? entries[k] : DirEntry{}, &bytes[k * kDirEntrySize]);
        writeSectors(dirSectors, bytes);
        auto tableBytes = [&](const std::vector<uint32_t>& table) {
            bytes.assign(table.size() * 4, 0);
            for (size_t k = 0; k < table.size(); ++k)
                Put32(&bytes[4 * k], table[k]);
            return bytes;
        };
        writeSectors(miniFatSectors, tableBytes(miniFat));
        writeSectors(fatSectors, tableBytes(fat));
        for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
            h.difat[i] = i < fatSectors.size() ? fatSectors[i] : kFreeSect;
        std::vector<uint32_t> difat(difatSectors.size() * perSector, kFreeSect);
        for (size_t d = 0; d < difatSectors.size(); ++d) {
            for (uint32_t j = 0; j + 1 < perSector; ++j) {
                // Continues the numbering after the header's entries: with 127 per sector, the
                // second DIFAT sector starts at FAT sector 109 + 127 = 236.
                size_t k = kHeaderDifatEntries + d * (perSector - 1) + j;
                if (k < fatSectors.size())
                    difat[d * perSector + j] = fatSectors[k];
            }
            difat[d * perSector + perSector - 1] =
                d + 1 < difatSectors.size() ? difatSectors[d + 1] : kEndOfChain;
        }
        writeSectors(difatSectors, tableBytes(difat));
        // Readers expect whole sectors up to the last one.
        uint64_t fileSize = 0;
        Check(file_->Size(fileSize));
        // One more than the sector count, for the room the header takes. Truncate lengthens the
        // file here.
        uint64_t wanted = (uint64_t(sectors_.Size()) + 1) << shift_;
        if (fileSize < wanted)
            Check(file_->Truncate(wanted));
        // The tables have to reach the disk before the header that points to them. Otherwise a
        // crash could leave a new header with old or missing tables.
        if (sync)
            Check(file_->Sync());

        h.majorVersion = header_.majorVersion;
        h.sectorShift = static_cast<uint16_t>(shift_);
        h.numDirSectors = h.majorVersion == 4 ? static_cast<uint32_t>(dirCount) : 0;
        h.numFatSectors = static_cast<uint32_t>(fatSectors.size());
        h.firstDirSector = dirSectors[0];
        h.transactionSignature = header_.transactionSignature + 1;
        h.firstMiniFatSector = miniFatSectors.empty() ? kEndOfChain : miniFatSectors[0];
        h.numMiniFatSectors = static_cast<uint32_t>(miniFatSectors.size());
        h.firstDifatSector = difatSectors.empty() ? kEndOfChain : difatSectors[0];
        h.numDifatSectors = static_cast<uint32_t>(difatSectors.size());
        uint8_t hb[kHeaderSize];
        SerializeHeader(h, hb);
        Check(file_->Write(0, hb, kHeaderSize));
    } catch (...) {
        // header_ and metaHold_ are still those of the last commit, so releasing the new table
        // sectors is the undo needed here. Streams already moved to sectors stay that way and
        // remain readable.
        for (uint32_t s : newMeta)
            Unref(s);
        throw;
    }

    // 6. The file now holds the new state: the old one's sectors are free.
    for (uint32_t s : metaHold_)
        Unref(s);
    metaHold_ = std::move(newMeta);
    for (uint32_t s : plainHold_)
        Unref(s);
    // A converted file's old bytes are now copied into the new layout, so the document's hold on
    // their place ends.
    plainHold_.clear();
    header_ = h;
    if (protectDisk_) {
        // The new disk tree shares its contents with root, so the next change to a stream makes a
        // copy again. Replacing the old tree releases the sectors that it alone used.
        diskTree_ = CopyTree(root);
        // New counts are taken before the old ones go, so a sector in both lists does not drop to
        // zero in between.
        for (uint32_t s : container_)
            Ref(s);
        for (uint32_t s : diskContainer_)
            Unref(s);
        diskContainer_ = container_;
    }
    flushedGeneration_ = generation_;
    // Sectors freed at the end of the file go, except those of the state
    // just replaced: they stay as room for the next commit's copy of the
    // tables, so that rewriting the same content does not grow the file.
    sectors_.TrimTrailingFree();
    uint64_t fileSize = 0;
    uint64_t wanted = (uint64_t(std::max<size_t>(sectors_.Size(), coverage)) + 1) << shift_;
    // A failure to shorten the file is ignored, as the commit is already written and the extra
    // bytes belong to no chain.
    if (SUCCEEDED(file_->Size(fileSize)) && fileSize > wanted)
        file_->Truncate(wanted);
    if (sync)
        Check(file_->Sync());
}

} // namespace kn::cfb

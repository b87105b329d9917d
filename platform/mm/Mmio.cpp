// The multimedia file functions over the RIFF navigator: an open file is a
// kernel object, its handle the HMMIO.

#include "platform/mm/Mmio.h"

#include <memory>

#include "platform/kernel/Handles.h"
#include "platform/mm/RiffFile.h"

namespace {

// Puts a handle-based interface over RiffFile. Opening makes an MmioFile and registers it as a
// kernel object; each later call finds it again through Lookup, and a null result there ends the
// call with MMSYSERR_INVALHANDLE or -1. The chunk calls turn the caller's MMCKINFO into a
// RiffChunk, let the RiffFile work on that, and copy the outcome back, so the caller's block
// carries what is known of a chunk from one call to the next. mmioClose closes the file and gives
// up the handle.
class MmioFile final : public kn::KernelObject {
public:
    kn::mm::RiffFile file;
};

std::shared_ptr<MmioFile> Lookup(HMMIO hmmio) {
    return kn::LookupHandleAs<MmioFile>(reinterpret_cast<HANDLE>(hmmio));
}

kn::mm::RiffChunk FromInfo(const MMCKINFO& info) {
    kn::mm::RiffChunk chunk;
    chunk.id = info.ckid;
    chunk.size = info.cksize;
    chunk.form = info.fccType;
    chunk.dataOffset = info.dwDataOffset;
    chunk.dirty = (info.dwFlags & MMIO_DIRTY) != 0;
    return chunk;
}

void ToInfo(const kn::mm::RiffChunk& chunk, MMCKINFO& info) {
    info.ckid = chunk.id;
    info.cksize = static_cast<DWORD>(chunk.size);
    info.fccType = chunk.form;
    info.dwDataOffset = static_cast<DWORD>(chunk.dataOffset);
    // The whole flag word is replaced: for a chunk that is not dirty it becomes 0, whatever the
    // caller had set.
    info.dwFlags = chunk.dirty ? MMIO_DIRTY : 0;
}

} // namespace

HMMIO mmioOpen(LPSTR name, LPMMIOINFO info, DWORD flags) {
    MMRESULT error = MMSYSERR_NOERROR;
    HMMIO result = nullptr;
    if (info && info->fccIOProc == FOURCC_MEM) {
        auto object = std::make_shared<MmioFile>();
        // The name is not looked at for a memory file. A block of size 0 passes this test; a
        // negative size does not.
        if (!info->pchBuffer || info->cchBuffer < 0 || (flags & (MMIO_PARSE | MMIO_DELETE | MMIO_EXIST)))
            error = MMIOERR_CANNOTOPEN;
        else
            error =
                object->file.OpenMemory(info->pchBuffer, info->cchBuffer, (flags & MMIO_RWMODE) != MMIO_READ);
        // The handle is registered only once the open has succeeded; after a failure the shared
        // pointer deletes the object on return.
        if (error == MMSYSERR_NOERROR)
            result = reinterpret_cast<HMMIO>(kn::RegisterHandle(object));
    } else if (!name || (flags & (MMIO_PARSE | MMIO_DELETE | MMIO_GETTEMP))) {
        error = MMIOERR_CANNOTOPEN;
    } else if (flags & MMIO_EXIST) {
        // Only asks: the file is opened with the access given and closed again.
        kn::mm::RiffFile probe;
        // The last argument is the create flag. It stays false even when the caller passes
        // MMIO_CREATE, since a query must not change the file.
        error = probe.Open(name, flags & MMIO_RWMODE, false);
        probe.Close();
        if (info) {
            info->wErrorRet = error;
            info->hmmio = nullptr;
        }
        // The 1 only means yes. No object was registered for it, so there is nothing to close.
        return error == MMSYSERR_NOERROR ? reinterpret_cast<HMMIO>(static_cast<intptr_t>(1)) : nullptr;
    } else {
        auto object = std::make_shared<MmioFile>();
        error = object->file.Open(name, flags & MMIO_RWMODE, (flags & MMIO_CREATE) != 0);
        if (error == MMSYSERR_NOERROR)
            result = reinterpret_cast<HMMIO>(kn::RegisterHandle(object));
    }
    // Written on success too, so that an error left in the block by an earlier open does not
    // remain.
    if (info) {
        info->wErrorRet = error;
        info->hmmio = result;
    }
    return result;
}

HMMIO mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags) {
    return mmioOpen(name, info, flags);
}

MMRESULT mmioClose(HMMIO hmmio, UINT flags) {
    (void)flags;
    auto object = Lookup(hmmio);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    // The handle is released even when Close reports an error, so a failed close cannot be tried
    // again with it. The local shared pointer keeps the object alive until the return.
    const MMRESULT result = object->file.Close();
    kn::ReleaseHandle(reinterpret_cast<HANDLE>(hmmio));
    return result;
}

LONG mmioRead(HMMIO hmmio, LPSTR buffer, LONG count) {
    auto object = Lookup(hmmio);
    if (!object || !buffer || count < 0)
        return -1;
    return static_cast<LONG>(object->file.Read(buffer, count));
}

LONG mmioWrite(HMMIO hmmio, const char* buffer, LONG count) {
    auto object = Lookup(hmmio);
    if (!object || !buffer || count < 0)
        return -1;
    return static_cast<LONG>(object->file.Write(buffer, count));
}

LONG mmioSeek(HMMIO hmmio, LONG offset, int origin) {
    auto object = Lookup(hmmio);
    if (!object)
        return -1;
    const int64_t position = object->file.Seek(offset, origin);
    // A LONG holds at most 2147483647; a position beyond that is reported as -1 instead of
    // wrapping to some negative number.
    if (position < 0 || position > 0x7FFFFFFF)
        return -1;
    return static_cast<LONG>(position);
}

MMRESULT mmioFlush(HMMIO hmmio, UINT flags) {
    (void)flags;
    auto object = Lookup(hmmio);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    return object->file.Flush() ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags) {
    auto object = Lookup(hmmio);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    // The search works on a copy, so a search that fails leaves the caller's block, and the
    // identifiers in it, as they were.
    kn::mm::RiffChunk found = FromInfo(*chunk);
    kn::mm::RiffChunk outer;
    if (parent)
        outer = FromInfo(*parent);
    const MMRESULT result = object->file.Descend(found, parent ? &outer : nullptr, flags);
    if (result == MMSYSERR_NOERROR)
        ToInfo(found, *chunk);
    return result;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO chunk, UINT flags) {
    (void)flags;
    auto object = Lookup(hmmio);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    kn::mm::RiffChunk inner = FromInfo(*chunk);
    const MMRESULT result = object->file.Ascend(inner);
    // Copied back whatever the result, unlike in mmioDescend and mmioCreateChunk.
    ToInfo(inner, *chunk);
    return result;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO chunk, UINT flags) {
    auto object = Lookup(hmmio);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    kn::mm::RiffChunk made = FromInfo(*chunk);
    const MMRESULT result = object->file.CreateChunk(made, flags);
    // The block now holds the data offset and the dirty flag. mmioAscend rebuilds its chunk from
    // this block alone, so the caller must keep it unchanged until then.
    if (result == MMSYSERR_NOERROR)
        ToInfo(made, *chunk);
    return result;
}

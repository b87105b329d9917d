/*
 * Saves and restores a working session: output settings, video and audio blocks and effects, each
 * in chunks of one file. Saving writes the chosen sections in turn and abandons the file at the
 * first failure. Opening checks the header, scans which sections exist, clears or merges, and then
 * LoadFromFile hands each wanted chunk to its loader, with a LoadState carrying counters and index
 * maps between them. Links between blocks can be set only after all chunks are read, because they
 * refer to the positions at the time of saving. The functions work on the application's shared
 * lists, settings and hooks.
 */
#include "converter/app/files/Session.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "converter/app/files/RWKImport.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/datacache.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"

namespace framemill {

const char* const kSesAppName = "Movimill 2.3.4";

namespace {

const char* const kSessionFilter = "Movimill Session (*.kvs)|*.kvs";
// Opening also offers scripts; SessionOpen tells them apart by the extension of the chosen path,
// not by the filter.
const char* const kOpenFilter = "Movimill Session (*.kvs)|*.kvs|Reelwick Script (*.scr)|*.scr";

// A block restored by a load, with the link it was saved with.
struct PendingLink {
    // Place in the list now, while storedLink counts in the opposite list as it was when saved.
    LONG newIndex;
    LONG storedLink;
    BOOL storedLinked;
};

// State of one load, passed through the chunk loaders and evaluated at the end of LoadFromFile.
struct LoadState {
    QFileAddRec ctx;
    LONG videoFailures = 0;
    LONG audioFailures = 0;
    // Stored index -> index of the restored block, or the unset mark.
    std::vector<LONG> videoMap;
    // Both maps grow by one for every entry that was read, also for one that could not be
    // restored; only so does the position in the map stay the stored index.
    std::vector<LONG> audioMap;
    std::vector<PendingLink> videoLinks;
    std::vector<PendingLink> audioLinks;
    // Length of the effect list before the load; everything from here on is new.
    LONG opticFirst = 0;
    LONG opticAdded = 0;
    bool outputLoaded = false;
    // Set by a loader to stop the chunk loop and make the load return false. What was restored up
    // to then stays.
    bool damaged = false;
};

// One item of the chunk, freed when the holder goes.
struct Item {
    // Owned by the holder, so a holder must not be copied: both copies would free the same memory.
    // Read frees the former data first, which allows one holder to be used again.
    BYTE* data = nullptr;
    LONG length = 0;
    ~Item() { MemFree(data); }
    bool Read(QSesReader& reader) {
        MemFree(data);
        return SesLoadChunkData(reader, data, length);
    }
};

void ShowEntryStatus(LONG entry, LONG count) {
    // The count is held at 0 or more before the cast, as -1 would show as 4294967295.
    AppHooks().ShowStatus("Adding files, checking file " + IntToStrEx(100, static_cast<DWORD>(entry)) +
                              " of " + IntToStrEx(100, static_cast<DWORD>(std::max<LONG>(count, 0))) +
                              "...  (this may take several minutes)",
                          "");
}

// Reads path and block record of one entry; false ends the load as damaged.
// block is null for an entry without block data.
bool ReadBlockEntry(QSesReader& reader, const char* listName, std::string& path, bool& haveBlock,
                    QMMBlockInfo& block) {
    Item pathItem, blockItem;
    // Both items are read before either is judged, so an entry without block data still leaves the
    // reader at the start of the next entry.
    if (!pathItem.Read(reader) || !blockItem.Read(reader))
        return false;
    // Taken by length, so the text may contain zero bytes; the loaders test for them before they
    // use the path.
    path.assign(reinterpret_cast<const char*>(pathItem.data), static_cast<size_t>(pathItem.length));
    haveBlock = blockItem.length > 0;
    if (!haveBlock) {
        TraceWrite(std::string(listName) + ": invalid block data");
        return true;
    }
    // A shorter record would leave fields unread and counts as damage. A longer one is accepted
    // and its rest ignored.
    if (blockItem.length < static_cast<LONG>(sizeof(QMMBlockInfo)))
        return false;
    std::memcpy(&block, blockItem.data, sizeof block);
    return true;
}

// The stored length of a block, kept at least one quant and inside 32 bits.
LONG StoredLength(const QMMBlockInfo& block) {
    // Computed in 64 bits because the difference of two stored values can leave the 32-bit range.
    // Quants 0 to 99 give 100; a reversed range of 50 to 10 gives -39 and is raised to 1.
    const long long length = static_cast<long long>(block.outQuant) - block.inQuant + 1;
    return static_cast<LONG>(std::clamp<long long>(length, 1, 2147483647ll));
}

// Restores each entry by filling the shared add record with the stored range and calling FileAdd,
// as if the file were added anew. A file that cannot be added is counted and the load goes on;
// only an unreadable entry ends it.
void Session_LoadVideo(QSesReader& reader, const QSesChunkHeader& chunk, LoadState& s) {
    for (LONG i = 0; i < chunk.count; ++i) {
        ShowEntryStatus(i + 1, chunk.count);
        std::string path;
        bool haveBlock = false;
        QMMBlockInfo stored{};
        if (!ReadBlockEntry(reader, "Session_LoadVideo", path, haveBlock, stored)) {
            s.damaged = true;
            return;
        }
        if (!haveBlock) {
            s.videoMap.push_back(kUnsetMark);
            continue;
        }
        bool added = false;
        // A path with a zero byte inside would be cut short wherever it is used as a C string, so
        // it is not tried and counts as a failure.
        if (path.find('\0') == std::string::npos) {
            QFileAddRec& ctx = s.ctx;
            ctx.fileName = path;
            ctx.seqModeGiven = stored.totalQuants > 1 ? -1 : 0;
            ctx.videoStart = stored.inQuant;
            ctx.videoLength = StoredLength(stored);
            // Stored rates are used only when finite and within 0.001 to 1000000; a NaN, an
            // infinity or a 0 becomes the unset mark.
            ctx.frameRate = std::isfinite(stored.freq) && stored.freq >= 0.001 && stored.freq <= 1000000
                                ? stored.freq
                                : kUnsetMarkFloat;
            // The record is shared with Session_LoadAudio and may still hold the range of an
            // earlier audio entry, so the audio fields are reset for each video entry.
            ctx.audioStart = kUnsetMark;
            ctx.audioLength = 0;
            // Success is read from the counter: the block exists only if FileAdd has raised it.
            const LONG before = ctx.videoBlocksAdded;
            FileAdd(ctx, false);
            added = ctx.videoBlocksAdded > before;
        }
        if (added) {
            // The index in the add record stands one past the new block, so 5 means block 4. The
            // link is only noted here, since the audio chunk may not have been read yet.
            s.videoMap.push_back(s.ctx.videoIndex - 1);
            s.videoLinks.push_back({s.ctx.videoIndex - 1, stored.link, stored.linked});
        } else {
            s.videoMap.push_back(kUnsetMark);
            ++s.videoFailures;
        }
    }
}

// Works like the video loader with the roles of the two ranges exchanged, and additionally
// restores silences, which have no file.
void Session_LoadAudio(QSesReader& reader, const QSesChunkHeader& chunk, LoadState& s) {
    for (LONG i = 0; i < chunk.count; ++i) {
        ShowEntryStatus(i + 1, chunk.count);
        std::string path;
        bool haveBlock = false;
        QMMBlockInfo stored{};
        if (!ReadBlockEntry(reader, "Session_LoadAudio", path, haveBlock, stored)) {
            s.damaged = true;
            return;
        }
        if (!haveBlock) {
            s.audioMap.push_back(kUnsetMark);
            continue;
        }
        QFileAddRec& ctx = s.ctx;
        const LONG before = ctx.audioBlocksAdded;
        // A silence is rebuilt from its length in seconds alone; its stored path is not looked at.
        if (stored.fileIndex == kMMSilence) {
            ctx.silenceSeconds = stored.silenceLen;
            AudioSilenceAdd(ctx);
        } else if (path.find('\0') == std::string::npos) {
            ctx.fileName = path;
            ctx.seqModeGiven = stored.totalQuants > 1 ? -1 : 0;
            ctx.videoStart = kUnsetMark;
            ctx.videoLength = 0;
            ctx.frameRate = kUnsetMarkFloat;
            ctx.audioStart = stored.inQuant;
            ctx.audioLength = StoredLength(stored);
            FileAdd(ctx, false);
        }
        // A path with a zero byte passes both branches above without adding anything, so the
        // unchanged counter makes it a failure here.
        if (ctx.audioBlocksAdded > before) {
            s.audioMap.push_back(ctx.audioIndex - 1);
            // A silence gets its place in the map but no pending link, so RebaseLinks does not
            // touch its link fields.
            if (stored.fileIndex != kMMSilence)
                s.audioLinks.push_back({ctx.audioIndex - 1, stored.link, stored.linked});
        } else {
            s.audioMap.push_back(kUnsetMark);
            ++s.audioFailures;
        }
    }
}

// Each effect is a pair of items, the effect record and its parameters. Effects are appended one
// by one, so those before a damaged pair remain in the list.
void _SessionLoadOptic(QSesReader& reader, const QSesChunkHeader& chunk, LoadState& s) {
    QOpticList& list = OpticList();
    for (LONG i = 0; i < chunk.count; ++i) {
        Item itemData, paramData;
        // Both sizes are checked before the data is read as records, since the file decides how
        // long the items are.
        if (!itemData.Read(reader) || !paramData.Read(reader) ||
            itemData.length < static_cast<LONG>(sizeof(QOpticItemRec)) ||
            paramData.length < static_cast<LONG>(sizeof(QFnParams))) {
            s.damaged = true;
            return;
        }
        QOpticItemRec rec;
        std::memcpy(&rec, itemData.data, sizeof rec);
        auto* item = new QOpticItem;
        OpticItemFromRec(rec, *item);
        bool copied = false;
        // The copy runs monitored, so a failure in it leaves copied false instead of ending the
        // load in the middle.
        MonCatchNext();
        Monitored("MainUnit._SessionLoadOptic", [&] {
            FnCopy(item->params, *reinterpret_cast<const QFnParams*>(paramData.data));
            // Whether the effect may work in its own picture is the
            // effect's property, not the file's.
            if (item->id >= 1 && item->id <= FnGetCount()) {
                QimgOpInfo info;
                ImgInfo(info, item->id);
                item->params->InPlace = info.InPlace ? -1 : 0;
            }
            copied = true;
        });
        if (!copied) {
            // The failed item goes without a parameter record. The error is cleared because the
            // load reports the failure through its own result.
            item->params = nullptr;
            delete item;
            ErrClear();
            s.damaged = true;
            return;
        }
        // From here on the effect list owns the item.
        list.push_back(item);
        ++s.opticAdded;
    }
}

void _SessionLoadOutput(QSesReader& reader, LoadState& s) {
    Item item;
    if (!item.Read(reader)) {
        s.damaged = true;
        return;
    }
    // An empty item means that no settings were stored, which is no damage.
    if (item.length == 0)
        return;
    if (item.length < static_cast<LONG>(sizeof(QOutSet))) {
        s.damaged = true;
        return;
    }
    QOutSet loaded;
    // Copied and clamped in a local record first, so the current settings are replaced only by a
    // complete set with its values brought into range.
    std::memcpy(&loaded, item.data, sizeof loaded);
    ClampOutSet(loaded);
    OutSet() = loaded;
    s.outputLoaded = true;
}

// Sets the links of the restored blocks through the maps of stored to new
// indexes; a link to a block that was not restored is cleared.
void RebaseLinks(QMMBlockList& list, const std::vector<PendingLink>& pending, const std::vector<LONG>& map) {
    // The map belongs to the opposite list. With an audio map of {3, unset, 4}, a video block
    // stored with link 2 is linked to audio block 4, and one with link 1 loses its link.
    for (const PendingLink& p : pending) {
        QMMBlockInfo* block = MMBlock_GetPtrByIndex(list, p.newIndex);
        if (!block)
            continue;
        const bool valid = p.storedLinked && p.storedLink >= 0 &&
                           p.storedLink < static_cast<LONG>(map.size()) &&
                           map[static_cast<size_t>(p.storedLink)] != kUnsetMark;
        block->link = valid ? map[static_cast<size_t>(p.storedLink)] : kUnsetMark;
        block->linked = valid ? -1 : 0;
    }
}

// Adds the chosen sections to what the lists already hold; callers that want a replacement clear
// the lists first. A damaged file gives false, but the parts restored before the damage are kept
// and shown.
bool LoadFromFile(const std::string& path, bool loadOutput, bool loadFiles, bool loadEffects) {
    QAppHooks& hooks = AppHooks();
    hooks.Cursor(true);
    QSesReader reader;
    QSesHeader header;
    if (!SesOpen(reader, path, header)) {
        hooks.Cursor(false);
        return false;
    }
    const QMMEditList& list = EditList();
    LoadState s;
    // The present block counts are handed over as the starting places, so the restored blocks
    // follow the existing ones.
    FileAddInit(s.ctx, MMBlock_GetCount(*list.video), MMBlock_GetCount(*list.audio));
    s.ctx.report = 0;
    s.opticFirst = static_cast<LONG>(OpticList().size());

    QSesChunkHeader chunk;
    while (!s.damaged) {
        if (!SesNextChunk(reader, chunk)) {
            // A chunk header cut short; the end of the file is no chunk.
            s.damaged = reader.position < reader.fileSize;
            break;
        }
        // Chunks with an unknown id or of an unwanted section match no branch and are simply
        // skipped below.
        if (chunk.id == kSesChunkVideo && loadFiles)
            Session_LoadVideo(reader, chunk, s);
        else if (chunk.id == kSesChunkAudio && loadFiles)
            Session_LoadAudio(reader, chunk, s);
        else if (chunk.id == kSesChunkOptic && loadEffects)
            _SessionLoadOptic(reader, chunk, s);
        else if (chunk.id == kSesChunkOutput && loadOutput)
            _SessionLoadOutput(reader, s);
        // Needed after a loader as well, because a loader may leave part of its chunk unread;
        // _SessionLoadOutput reads a single item whatever the chunk's count says.
        if (s.damaged || !SesSkipChunk(reader))
            break;
    }
    SesCloseRead(reader);

    // What was restored is shown, also after a failure.
    RebaseLinks(*list.video, s.videoLinks, s.audioMap);
    // Each list is resolved through the map of the other one, which is why both calls wait until
    // the last chunk is read.
    RebaseLinks(*list.audio, s.audioLinks, s.videoMap);
    // The effects that were there keep their frames; the loaded ones keep
    // the ranges they were saved with.
    QOpticList before(OpticList().begin(), OpticList().begin() + s.opticFirst);
    // The temporary list holds the same item pointers as the shared list, so the shift reaches the
    // real effects.
    ShiftRangesAfterInsert(before, s.ctx.videoStartQuant, s.ctx.videoQuantsAdded);
    if (s.opticAdded > 0)
        hooks.RowsInserted(kListOptic, s.opticFirst, s.opticAdded, false);
    const bool video = FileAddFinish(s.ctx);
    // The preview is requested here only when FileAddFinish returns false and the load still
    // brought effects or output settings.
    if (!video && (s.opticAdded > 0 || s.outputLoaded))
        hooks.RenderOutputPreview();
    // All failed blocks are reported in one message at the end; entries stored without block data
    // are not counted among them.
    if (s.videoFailures > 0 || s.audioFailures > 0)
        hooks.WarningBox("Some files from the saved session could not be loaded anymore (" +
                         std::to_string(s.videoFailures) + " video and " + std::to_string(s.audioFailures) +
                         " audio blocks).");
    hooks.Cursor(false);
    return !s.damaged;
}

bool HasOutputName() {
    // One of the two names is enough for the output settings to be proposed for saving.
    return !OutStr(OutSet().vidFile).empty() || !OutStr(OutSet().audFile).empty();
}

bool WriteBlocks(QSesWriter& writer, LONG chunkId, const QMMBlockList& blocks, const QMMFileList& files) {
    if (!SesBeginChunk(writer, chunkId))
        return false;
    for (const auto& block : blocks.items) {
        const QMMFileInfo* file =
            MMBlockP_IsFile(*block) ? MMFile_GetPtrByIndex(files, block->fileIndex) : nullptr;
        const std::string path = file ? file->info.FileName : std::string();
        const bool pathCounted = chunkId == kSesChunkAudio;
        // Just one item of each pair is counted, the path in the audio chunk and the block record
        // in the video chunk, so the chunk's count is the number of blocks: 3 blocks make 6 items
        // and a count of 3.
        if (!SesWriteItem(writer, path.data(), static_cast<LONG>(path.size()), pathCounted) ||
            !SesWriteItem(writer, block.get(), static_cast<LONG>(sizeof(QMMBlockInfo)), !pathCounted))
            return false;
    }
    return SesEndChunk(writer);
}

} // namespace

// Writes the chosen sections in a fixed order. The flag ok carries the first failure past all
// later steps to the single place where the file is abandoned.
bool SessionSaveToFile(const std::string& path, bool output, bool files, bool effects) {
    TraceScope trace("MainUnit.SessionSaveToFile");
    QSesHeader header;
    SesInitHeader(header, kSesFileId, kSesVersion, kSesAppName);
    QSesWriter writer;
    if (!SesCreate(writer, path, header))
        return false;
    bool ok = true;
    if (ok && output) {
        const QOutSet copy = OutSet();
        ok = SesBeginChunk(writer, kSesChunkOutput) &&
             SesWriteItem(writer, &copy, static_cast<LONG>(sizeof copy), true) && SesEndChunk(writer);
    }
    if (ok && files) {
        const QMMEditList& list = EditList();
        ok = WriteBlocks(writer, kSesChunkVideo, *list.video, *list.files) &&
             WriteBlocks(writer, kSesChunkAudio, *list.audio, *list.files);
    }
    if (ok && effects) {
        ok = SesBeginChunk(writer, kSesChunkOptic);
        for (const QOpticItem* item : OpticList()) {
            if (!ok)
                break;
            QOpticItemRec rec;
            OpticItemToRec(*item, rec);
            // An effect without parameters is stored with a zeroed record, because the loader
            // expects two items for each effect. Only the second is counted.
            QFnParams none{};
            const QFnParams& params = item->params ? *item->params : none;
            ok = SesWriteItem(writer, &rec, static_cast<LONG>(sizeof rec), false) &&
                 SesWriteItem(writer, &params, static_cast<LONG>(sizeof params), true);
        }
        ok = ok && SesEndChunk(writer);
    }
    if (!ok) {
        SesAbandon(writer);
        return false;
    }
    return SesClose(writer);
}

// Shows its own messages, so a caller just stops when it returns false.
bool SessionCheckHeader(const std::string& path, QSesHeader& header) {
    QAppHooks& hooks = AppHooks();
    if (!SesReadHeader(path, header)) {
        hooks.ErrorBox("Error opening session");
        return false;
    }
    if (header.id != kSesFileId) {
        hooks.ErrorBox("That is not a valid Movimill session file.");
        return false;
    }
    // Only the present version passes without a question; otherwise the user has to agree with
    // 'Y'.
    if (header.version == kSesVersion)
        return true;
    return hooks.YesNo(
               "This session is saved by a newer version of the program than the one you are currently "
               "using. Opening this session could freeze your computer or corrupt data in the memory "
               "and/or on your hard disk. Are you sure you want to open this session?",
               2) == 'Y';
}

// Walks from chunk to chunk without reading their items and notes which sections occur. Nothing in
// the current session changes, so it can run before anything is cleared.
bool SessionScan(const std::string& path, bool& hasOutput, bool& hasFiles, bool& hasEffects) {
    hasOutput = hasFiles = hasEffects = false;
    QSesHeader header;
    if (!SessionCheckHeader(path, header))
        return false;
    QSesReader reader;
    if (!SesOpen(reader, path, header))
        return false;
    bool ok = true;
    QSesChunkHeader chunk;
    for (;;) {
        if (!SesNextChunk(reader, chunk)) {
            // No further chunk is normal at the end of the file; a position before it means a
            // chunk header that is cut short.
            ok = reader.position >= reader.fileSize;
            break;
        }
        hasFiles = hasFiles || chunk.id == kSesChunkVideo || chunk.id == kSesChunkAudio;
        hasEffects = hasEffects || chunk.id == kSesChunkOptic;
        hasOutput = hasOutput || chunk.id == kSesChunkOutput;
        if (!SesSkipChunk(reader))
            break;
    }
    SesCloseRead(reader);
    return ok;
}

bool SessionLoadFromFile(const std::string& path, bool loadOutput, bool loadFiles, bool loadEffects) {
    QSesHeader header;
    // SessionOpen calls LoadFromFile directly instead, because its scan has already checked the
    // header and the version question would come twice.
    if (!SessionCheckHeader(path, header))
        return false;
    return LoadFromFile(path, loadOutput, loadFiles, loadEffects);
}

void SessionOpen(bool merge) {
    QAppHooks& hooks = AppHooks();
    QPrefs& prefs = Prefs();
    LONG filter = prefs.sessionOpenFilter;
    const std::string path = hooks.FileOpenDlg("Open session", prefs.sessionDir, kOpenFilter, filter);
    if (path.empty())
        return;
    // Remembered only after a path was chosen, so cancelling keeps the former filter.
    prefs.sessionOpenFilter = filter;
    const size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".scr") {
        // The script replaces the present effects, while blocks and output settings stay.
        SessionClearOptic();
        if (RWK_LoadScript(path)) {
            hooks.RenderOutputPreview();
            hooks.UpdateCommandStates();
        } else {
            hooks.ErrorBox("This is not a valid RWK 1.4x script file.");
        }
        return;
    }
    bool hasOutput = false, hasFiles = false, hasEffects = false;
    // The scan precedes all clearing, so a file it refuses leaves the session as it was.
    if (!SessionScan(path, hasOutput, hasFiles, hasEffects))
        return;
    BOOL output = hasOutput ? -1 : 0, files = hasFiles ? -1 : 0, effects = hasEffects ? -1 : 0,
         newSession = 0;
    // When merging, the dialog may narrow the sections and ask for a new session first. Otherwise
    // every section found is loaded.
    if (merge) {
        if (!hooks.DlgSessionOptions("Which sections to load?", output, files, effects, newSession, true))
            return;
        if (!output && !files && !effects)
            return;
        if (newSession)
            SessionNew();
    } else {
        // Only what the file brings along is cleared: a session with effects alone leaves the
        // blocks in place.
        if (hasFiles)
            SessionClearLists();
        if (hasEffects)
            SessionClearOptic();
    }
    if (LoadFromFile(path, output != 0, files != 0, effects != 0))
        hooks.ShowStatus("Session opened", "");
    else
        hooks.ErrorBox("Error opening session");
}

void SessionSave() {
    QAppHooks& hooks = AppHooks();
    QPrefs& prefs = Prefs();
    LONG filter = prefs.sessionSaveFilter;
    const std::string path = hooks.FileSaveDlg("Save session", prefs.sessionDir, "", kSessionFilter, filter);
    if (path.empty())
        return;
    prefs.sessionSaveFilter = filter;
    // The dialog starts with the sections that have something to save, and the user's choice then
    // replaces these values.
    BOOL output = HasOutputName() ? -1 : 0;
    BOOL files = HasVideoBlocks() || HasAudioBlocks() ? -1 : 0;
    BOOL effects = HasEffects() ? -1 : 0;
    BOOL newSession = 0;
    if (!hooks.DlgSessionOptions("Which sections to save?", output, files, effects, newSession, false))
        return;
    if (!output && !files && !effects)
        return;
    if (SessionSaveToFile(path, output != 0, files != 0, effects != 0))
        hooks.ShowStatus("Session saved", "");
    else
        hooks.ErrorBox("Error saving session file.");
}

// Nothing is cleared before loading, so the default session is added to whatever the lists hold.
void SessionLoadDefault() {
    QAppHooks& hooks = AppHooks();
    QPrefs& prefs = Prefs();
    if (prefs.defaultSession.empty()) {
        SessionNew();
        return;
    }
    hooks.Cursor(true);
    const bool loaded = SessionLoadFromFile(prefs.defaultSession, true, true, true);
    hooks.Cursor(false);
    if (!loaded) {
        // A failed load may have restored a part of the session; starting anew removes it.
        SessionNew();
        // Without a 'Y' the path is kept and tried again the next time.
        if (hooks.YesNo("The default session cannot be loaded. Do you want to stop using that session?", 1) ==
            'Y')
            prefs.defaultSession.clear();
    }
}

void SessionClearLists() {
    QAppHooks& hooks = AppHooks();
    hooks.RowsCleared(kListVideo);
    hooks.RowsCleared(kListAudio);
    QMMEditList& list = EditList();
    MMBlock_Delete(*list.video, 0, MMBlock_GetCount(*list.video));
    MMBlock_Delete(*list.audio, 0, MMBlock_GetCount(*list.audio));
    // Has to follow both deletions, since a file counts as used as long as a block refers to it.
    MMRemoveUnusedFiles(list);
}

void SessionClearOptic() {
    EffectListDelete(OpticList(), 0, static_cast<LONG>(OpticList().size()));
    AppHooks().RowsCleared(kListOptic);
}

// Blocks and effects go first, then positions, output settings and the picture cache are reset.
void SessionNew() {
    TraceWrite("New session");
    SessionClearLists();
    SessionClearOptic();
    ProgramResetVars();
    AppHooks().ShowStatus("", "");
}

void ApplyCacheSize() {
    const LONG size = Prefs().imgCacheSize;
    // A size of 0 or less in the preferences is passed on as the unset mark instead of a number of
    // megabytes.
    ImgCache_MaxSizeMB(size > 0 ? size : kUnsetMark);
}

// Runs monitored, so a failure in one step skips the remaining ones and is shown afterwards by
// ShowPendingError.
void ProgramResetVars() {
    MonCatchNext();
    Monitored("MainUnit.ProgramResetVars", [&] {
        TraceWrite("Session_ResetVars");
        ResetPos(VideoPos());
        ResetPos(AudioPos());
        SetOutputDefaults(OutSet(), true, true);
        AppHooks().SessionReset();
        ImgCache_Clear();
        ImgCache_SetMinItems(0);
        ApplyCacheSize();
        AppHooks().ShowStatus("", "");
    });
    ShowPendingError();
}

} // namespace framemill

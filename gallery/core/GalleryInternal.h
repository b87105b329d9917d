#pragma once
// Helpers shared by the gallery library's sources; not exported.

#include <string>

#include "platform/com/CodePages.h"
#include "platform/com/HResult.h"
#include "platform/com/Storage.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"

class CZFolder;
class CZItem;

namespace gallery {

// Modes of the structured-storage calls.
constexpr DWORD kModeCreateFile = 0x00011012;   // transacted, create, exclusive, read-write
constexpr DWORD kModeOpenFile = 0x00010012;     // transacted, exclusive, read-write
constexpr DWORD kModeOpenFileRead = 0x00010010; // transacted, exclusive, read
constexpr DWORD kModeCreateStorage = 0x00011012;
constexpr DWORD kModeOpenStorage = 0x00010012;
constexpr DWORD kModeCreateStream = 0x00001012; // create, exclusive, read-write
constexpr DWORD kModeReadStream = 0x00000010;   // exclusive, read
constexpr DWORD kModeCreateStreamRead = 0x00001010;

// Module and message numbers of the error record.
constexpr int kModuleFile = 1500;
constexpr int kModuleHost = 19663;
constexpr int kPlaceMemory = 19672;
constexpr int kPlaceItemMemory = 19673;

// The wide form of an element name.
inline std::u16string Ole(const char* name) {
    return kn::ToOle(name);
}
inline const OLECHAR* OlePtr(const std::u16string& name) {
    return reinterpret_cast<const OLECHAR*>(name.c_str());
}

// A failed element open or create: the platform's file exception with the
// cause of the result code, except that a missing element is a damaged
// archive (the bad-schema cause).
[[noreturn]] void ThrowStorageFailure(HRESULT hr, const char* name);

// The save-as-new-file state: while set, items write their streams into
// their folders' second storages in the new file.
extern bool g_bSecondStorage;
extern IStorage* g_pSecondRootStorage;

// Block allocation of the module (blocks handed to and from hosts).
BYTE* AllocBlock(size_t size);
void FreeBlock(void* block);

// The module's out-of-memory report (ShowModuleError with message 1001).
void ReportOutOfMemory(int place);

// Canonical paths of the gallery files being read by this thread, the
// outermost first: a linked file already among them is a cycle.
bool IsInOpenChain(const std::string& canonical);
void PushOpenChain(const std::string& canonical);
void PopOpenChain();
size_t OpenChainDepth();
// The canonical form of an existing file's path ("" when it does not exist).
std::string CanonicalPath(const char* path);

// How long a nested read (a linked file inside another) waits for the
// linked file's mutex before it gives up, in milliseconds.
constexpr DWORD kNestedLockTimeout = 2000;

} // namespace gallery

class CZGallery;

namespace gallery {

// The gallery document's views: every view gets the update hint, and
// whether the gallery is the one the window shows. Without a document
// there are no views (nothing happens, and no gallery is shown).
void GalleryViewsUpdate(CZGallery* g, LPARAM hint);
bool GalleryViewsIsCurrent(CZGallery* g);

// Writes a gallery's item data (with no folder given every folder's, else
// that folder's) and then its tree, announcing nothing; 0 when a write
// failed (recorded as a failed file operation).
int WriteGalleryFile(CZGallery* g, CZFolder* folder);

} // namespace gallery

#pragma once
// How gallery items travel between windows and programs: the shell's file
// lists, the header and record of the three gallery drag formats, and the
// host's part in taking dropped files.

#include <string>
#include <vector>

#include "platform/mfc/AfxWin.h"

class CZFolder;
class CZGalleryDoc;

namespace gallery {

// The names of a CF_HDROP block (a DROPFILES header, then the names, each
// ended by a zero, an empty name last). The list is read as wide or narrow
// characters as the header's fWide says, never past the block's end; false
// (no names) when the offset lies outside the block or the list is not
// ended inside it.
KN_EXPORT bool ReadDropFileList(const BYTE* block, size_t size, std::vector<std::string>& names);

// The three clipboard formats of gallery item data (registered from the
// names the host gave RegisterDropFormat): record with host data, header,
// record with host data and films.
struct KN_EXPORT DropFormats {
    CLIPFORMAT record = 0, header = 0, full = 0;
    static DropFormats Registered();
};

// Reads a record of `format` (archive tag `tag`) into `into`; false when
// the format is not offered or its data is damaged (nothing is kept).
KN_EXPORT bool ReadItemRecord(COleDataObject* data, CLIPFORMAT format, int tag, CZFolder& into);

// Moves the record's items, in order, to the end of the folder (the host
// told of each when the record is one-to-one); the number moved.
KN_EXPORT int TakeItems(CZFolder& record, CZFolder* folder);

// The host makes an item of the file in the folder at the path (code
// 0x400000); its answer, 0 without a callback.
KN_EXPORT int AddFileThroughHost(const char* file, const char* folderPath);
// Offers each file to the host for the folder; a refused one shows 42000.
// The number accepted.
KN_EXPORT int OfferFiles(CZFolder* folder, const std::vector<std::string>& files);
// The names of a WM_DROPFILES drop (up to 260 characters each); the drop
// is finished.
KN_EXPORT std::vector<std::string> TakeDroppedFiles(HDROP drop);
// The files of the data object's CF_HDROP block, offered as above.
KN_EXPORT int AddDroppedFiles(CZFolder* folder, COleDataObject* data);

// Drags the selected items of an item pane (a CZItemView or the list
// display) out as gallery item data (header, record, record with films,
// rendered when asked); the effect the drop had.
KN_EXPORT DROPEFFECT DragItemsOut(CView* owner);

// The first steps of an item pane's answer to a drag over the document's
// current folder: the effect when the folder's rights or the kind of data
// decide it (a pane's own drag onto a folder that takes no items is
// refused), else -1, the header of the dragged items read into `header`
// on entering.
KN_EXPORT int FirstDropAnswer(CZGalleryDoc* doc, COleDataObject* data, const DropFormats& formats, bool enter,
                              CZFolder* header, bool ownDrag);

// The application name that item data made by this program carries.
KN_EXPORT CString ApplicationName();

} // namespace gallery

// Reads the header of the record offered in `format` into the folder; 0
// when it is not offered or damaged.
KN_EXPORT int GetClipBoardDataHeader(CZFolder* folder, COleDataObject* data, unsigned short format);

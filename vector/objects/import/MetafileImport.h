#pragma once
// Vector file import: enhanced and Windows metafiles, and the vector
// formats of the image-file library, into lists of shape objects.
//
// Every drawing record of a metafile becomes a shape object with the pen
// and brush selected at that moment; the drawing is shrunk to the frame when
// it is larger, and mirrored when the metafile's mapping runs upward or
// leftward. The objects an import hands out belong to the caller.
//
// Failures are recorded in the suite's error record: module 19301 the
// conversion, 19306 the request and its dialog, 19307 Windows metafile
// reading.

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/mfc/AfxDlgs.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Geometry.h"
#include "vector/objects/CvxObjs.h"

// Progress of a conversion: message 40 with the metafile's record count
// before the first record, 50 with the records handled so far before each
// other record, 60 at the end record and when cancelling. 1 goes on, -1
// cancels; any other answer stops the conversion as a failure.
typedef int(CALLBACK* ZVXIMPORTPROC)(int nMessage, DWORD dwValue, LONG lData);

// Format number of an enhanced metafile in a request.
constexpr int ZVX_FORMAT_EMF = -10;

class KN_EXPORT CzVectorFileData {
public:
    CzVectorFileData();
    // Deletes the objects still held, last to first, and the list.
    ~CzVectorFileData();
    // A copy shares nothing: its list is a deep copy of this one's.
    CzVectorFileData(const CzVectorFileData& other);
    CzVectorFileData& operator=(const CzVectorFileData& other);

    // Hands the list to the caller, who owns it from then on; null after.
    CvxObjs* fnTakeOutObjs();
    // "EMF" for the enhanced-metafile number, else empty.
    static CString fnGetExtraFmtDefExtName(int nFormat);

    int formatNo = 0; // ZVX_FORMAT_EMF, an image-file library format, or 0
    CString fileName;
    CString formatName; // the short name, "EMF" or "WMF"
    CvxObjs* objs = nullptr;
    int frameWidth = 1;
    int frameHeight = 1;
    ZVXIMPORTPROC progressProc = nullptr;
    int reserved = 0;
};

// Converts the request's file: 1 (also a file that holds no vector data:
// no objects), 0 failure, -1 cancelled.
KN_EXTERN_C int zfnVectorFileToZVX(CzVectorFileData* pData);
// A metafile file into a new list in *ppObjs: 1, 0 failure, -1 cancelled.
KN_EXTERN_C int zfnOpenEMF(LPCSTR pszFile, CSize frame, CvxObjs** ppObjs, ZVXIMPORTPROC proc);
KN_EXTERN_C int zfnOpenWMF(LPCSTR pszFile, CSize frame, CvxObjs** ppObjs, ZVXIMPORTPROC proc);

// The filter string of the open dialog for the library's qualifying
// formats: pairs of text and pattern, NUL-separated, two NULs at the end.
// Empty when no format qualifies (the error is recorded).
KN_EXPORT CString zfnGetVectorFileFilter();

// The open dialog of the import: the qualifying formats, every format at
// once, and enhanced metafiles; without resizing. The file type chosen
// while it runs is remembered for the next one. While another window is
// modal over it the dialog is disabled.
class KN_EXPORT CzOpenVectorFileDlg : public CFileDialog {
    DECLARE_DYNAMIC(CzOpenVectorFileDlg)
public:
    // The filter as zfnGetVectorFileFilter gives it.
    CzOpenVectorFileDlg(const CString& filter, CWnd* pParentWnd);

    void BeginModalState() override;
    void EndModalState() override;

protected:
    void OnTypeChange() override;

private:
    HWND DialogWindow() const;
};

// Lets the user pick a file and fills the request: 1 chosen, -1 no
// qualifying format or an extension no format claims (error 4005), else the
// dialog's own result (IDCANCEL when cancelled).
KN_EXTERN_C int zfnShowOpenVectorFileDlg(CzVectorFileData* pData, CWnd* pParent);

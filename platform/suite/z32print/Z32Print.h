#pragma once
// The suite's print library: a printer record and the program-wide print
// settings around it, the printer and print dialogs, and printing one 24-bit
// image as a page. A page goes to a PDF file, or as a PDF job to a printer of
// the system's print service when the library was built with it.
//
// Results: 1 done, 0 cancelled by the user; -2 the destination is gone (a
// printer no longer there, a folder that cannot take the file), -3 printing
// cannot be done at all (the print service failed), -4 a record that is not
// set up (reset it and set it up again).

#include <cstddef>
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"

enum : int32_t { P32_DEST_PDF = 0, P32_DEST_PRINTER = 1 };
enum : int32_t { P32_PAPER_A4 = 0, P32_PAPER_LETTER = 1 };

#pragma pack(push, 4)
// The printer: where pages go and on what paper (836 bytes).
struct P32PRINTER {
    int32_t nSize;         // 0: sizeof(P32PRINTER) once set up
    int32_t nDestination;  // 4: P32_DEST_PDF or P32_DEST_PRINTER
    char szPrinter[256];   // 8: the print service's name of the printer
    char szFile[260];      // 264: the PDF file; empty: the job's name in the home folder
    int32_t nPaper;        // 524
    int32_t nLandscape;    // 528
    int32_t nCopies;       // 532: 1..99
    BYTE reserved[244];    // 536
    int32_t nChecked;      // 780: 1 once the destination was found
    BYTE reserved2[52];    // 784
};

// The program's print settings (2052 bytes); the printer record lives inside
// at offset 1216 and is reached through the pointers at 548 and 528.
struct P32SETTINGS {
    int32_t nVersion;        // 0: 1
    uint16_t wFlags;         // 4
    char szJobName[260];     // 6
    char szCaption[262];     // 266: printed above the picture; "&f" is the job's name
    P32PRINTER** ppPrinter;  // 528: &pPrinter
    BYTE pad[12];            // 536
    P32PRINTER* pPrinter;    // 548: &printer
    BYTE reserved[660];      // 556
    P32PRINTER printer;      // 1216
};

// One picture to print (76 bytes): 1, 0, 0, width, height, dots per inch
// across and down, 2 (a 24-bit buffer), the buffer, 0.
struct P32PRINTBUF {
    int32_t nVersion;
    int32_t nReserved1;
    int32_t nReserved2;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nDpiX;
    int32_t nDpiY;
    int32_t nKind;
    HBUF32 hImage;
    int32_t nReserved3;
    BYTE pad[32];
};
#pragma pack(pop)

static_assert(sizeof(P32PRINTER) == 836);
static_assert(offsetof(P32PRINTER, nChecked) == 780);
static_assert(sizeof(P32SETTINGS) == 2052);
static_assert(offsetof(P32SETTINGS, szJobName) == 6);
static_assert(offsetof(P32SETTINGS, szCaption) == 266);
static_assert(offsetof(P32SETTINGS, ppPrinter) == 528);
static_assert(offsetof(P32SETTINGS, pPrinter) == 548);
static_assert(offsetof(P32SETTINGS, printer) == 1216);
static_assert(sizeof(P32PRINTBUF) == 76);

// Mode 2: the defaults (the service's default printer, else a PDF file);
// mode 3: checks that the destination is still there; mode 19: the printer
// dialog (owner hParent).
KN_EXTERN_C int p32PrinterSetup(HWND hParent, int nMode, P32PRINTER* pPrinter);
// Mode 2: the defaults of the page options of the settings (caption kept).
// Not negative on success.
KN_EXTERN_C int p32OptionSetup(HWND hParent, int nReserved, int nMode, P32SETTINGS* pSettings);
// Mode 19: the print dialog: destination, file and copies. 1 print, 0 cancel.
KN_EXTERN_C int p32PrintDB(HWND hParent, int nReserved, int nMode, P32SETTINGS* pSettings);
// Prints the picture as one page, scaled to fit the paper at its dots per
// inch and centred, the caption above it.
KN_EXTERN_C int p32PrintBuf(HWND hParent, P32SETTINGS* pSettings, const P32PRINTBUF* pBuf, int, int, int);

// Writes a one-page PDF of packed 24-bit rows (red first) to `path`: a page
// of pageW x pageH points with the picture at (x, y), w x h points from the
// bottom-left, and the caption (may be empty) above it. FALSE when the file
// cannot be written.
BOOL p32WritePdf(const char* path, const BYTE* pRgb, int nWidth, int nHeight, double pageW, double pageH, double x,
                 double y, double w, double h, const char* pszCaption);
// The names of the service's printers, separated by '\n' (empty without
// one); the default first.
int p32ListPrinters(char* pOut, int nSize);

#pragma once
// Inside the image-sequence plug-in: the sequence file, the naming of its
// images, the plug-in's state and the routines its parts share.

#include <string>
#include <vector>

#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/VioPlugin.h"

namespace imgseq {

// The header chunk "ISHR" of a sequence file, 608 bytes as stored.
struct ZisHeader {
    BYTE zero0[8];
    char szSequence[260];   // the sequence file, when defined with the Define dialog
    char szFirstImage[260]; // full path of the first image
    DWORD dwFrames;
    DWORD dwRate; // frames per second x 1000
    WORD wWidth;
    WORD wHeight;
    WORD wBits;
    WORD wScalable;
    DWORD dwRelinked; // written by the Relink dialog; ignored by readers
    BYTE zero548[60];
};
static_assert(sizeof(ZisHeader) == 608, "ZisHeader is 608 bytes");
static_assert(offsetof(ZisHeader, szFirstImage) == 268 && offsetof(ZisHeader, dwFrames) == 528 &&
                  offsetof(ZisHeader, wWidth) == 536 && offsetof(ZisHeader, wScalable) == 542 &&
                  offsetof(ZisHeader, dwRelinked) == 544,
              "ZisHeader layout");

// The private block of a file record: the header and a zero dword.
struct FileBlock {
    ZisHeader header;
    DWORD dwZero;
};
static_assert(sizeof(FileBlock) == 612, "FileBlock is 612 bytes");

// The plug-in's state from loading to unloading.
struct State {
    HINSTANCE instance = nullptr;
    std::string iniFile;               // the suite's INI file
    std::string helpPath;              // the help file beside the plug-in, with its window
    std::vector<ZFFORMATINFO> formats; // the image library's formats, number n at n - 1
    std::vector<int> savable;          // indexes of the formats that write 8, 16 or 24 bits
    int displayMask = 0;               // the type bit of the display's depth
};
State& Plugin();

// Loads a string of the plug-in.
std::string Text(int id);

// The error routine: a code above 0 is recorded as it is and code - 19000
// returned; a code of 0 or below records string (code + 7999) with message
// code (code + 20000) and is returned unchanged.
int Error(int code, int module, int point);

// The message routine: a suite message box (kind 0 OK, 1 OK and Cancel, 4
// Yes and No) captioned with the text of the owner or its nearest ancestor
// with one; the record is reset afterwards. Returns the button. Boxes that
// report a failure show the recorded error with them (showError); questions
// do not, so that an earlier failure does not appear under them.
int Message(HWND owner, UINT kind, const std::string& text, int module, int point, bool showError = false);
int MessageId(HWND owner, UINT kind, int id, int module, int point);
int MessageIdText(HWND owner, UINT kind, int id, const std::string& argument, int module, int point);
int MessageIdInts(HWND owner, UINT kind, int id, int a, int b, int module, int point);

// A text of at most n characters: longer ones keep n - 3 and get "...".
std::string Cut(const std::string& text, size_t n);

// The increment rule: the next image name in place (260-character buffer).
// Without flag: false (nothing changed) when the name has no number, or
// when the next one would not fit. With flag: a name without a number gets
// "1" after its last character; one with a number stays.
bool NextName(char* path, bool flag);
// Advances a name n times; false when it runs out.
bool AdvanceName(char* path, int n);

// Movable memory, allocated zero-filled and locked.
void* AllocLocked(size_t bytes);
void FreeLocked(void* pointer);

// Reads the header of a sequence file (its place in the file too). Errors
// are recorded with the module and points base + 1 (open), + 2 (form),
// + 3 (chunk), + 4 (read) and returned as the error routine gives them.
int ReadHeader(const char* path, ZisHeader& header, long* offset, int module, int base);
// True when a header can describe a sequence.
bool HeaderValid(const ZisHeader& h);

// What a sequence file holds besides its header.
struct SequenceTexts {
    const BITMAPINFOHEADER* preview = nullptr;
    std::string subject;
    std::string description;
};
// Writes a sequence file under a temporary name that replaces `path` when
// complete. Returns 1 or the error routine's result (2003 with the points
// of writing).
int WriteSequenceFile(const std::string& path, const ZisHeader& header, const SequenceTexts& texts);

// The format of an image path by extension: index in the table, -1 none.
int FormatOfExtension(const std::string& path);
std::string ExtensionOf(const std::string& path);

// Loads the file data of an image, checked as reading needs it (data types
// 2, 4, 8, 16, 32; a scalable image fitted into 640 x 480, an unset
// thumbnail into 96 x 96). Null with the reason in *point (301 unreadable,
// 302 type).
HGLOBAL LoadImage(const char* path, int* point);

// The bytes of a bitmap's rows (each padded to 4 bytes).
inline int Stride(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

// Reads image data into a bitmap (header filled from the description,
// colour table, rows bottom-up); the bitmap must have room. Returns 1 or
// the image library's failure (0).
int ReadColour(HGLOBAL data, BITMAPINFOHEADER* bitmap);
// Reads the alpha channel into an 8-bit bitmap (grey ramp); every byte 255
// when the image has none.
int ReadMask(HGLOBAL data, BITMAPINFOHEADER* mask, int width, int height);

// The open filter of the readable formats, with its list of format
// indexes (-1 for the two summary entries).
std::string ReadingFilter(std::vector<int>& formats);

// The type bits a format can be saved in (its saving mask, or the
// display's for formats that adopt it).
int SaveTypes(int format);

// Runs the Define dialog; in relink mode for a file record. Results as
// zvShowOpenOption and zvCheckAndLink give them.
int RunDefineDialog(HWND owner, LPVIOFILEINFO relink);

} // namespace imgseq

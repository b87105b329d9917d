#pragma once
// The filter support library: what every video-filter plug-in has in
// common. Key sequences (copy, free, search), options compared at two
// times, the preview film, a generic filter entry with interpolated
// options, and line rings for filters that read neighbouring rows.

#include "effects/filterhost/VftPlugin.h"
#include "platform/base/Export.h"
#include "platform/kernel/Memory.h"

// A line ring: the source rows around the current row, for filters that
// look at n neighbouring lines. Owned by the calling filter.
typedef struct tagMASKRING {
    BYTE** lines;    // n line pointers, line n / 2 being the current row
    BYTE* target;    // the target row of the current row
    void* block;     // scratch area, then the pointer table
    int scratchSize; // bytes of the scratch area
    int lineCount;   // n
    int row;         // current row, -1 before the first
    int firstLine;   // first non-null line (GetNextLines0 only)
    int endLine;     // one past the last non-null line (GetNextLines0 only)
} MASKRING;

// What differs between single-filter plug-ins beyond their procedures
// (see VftSkeleton.h).
struct VftSkeletonTable {
    int optionSize;
    int helpId;
    const void* firstDefaults; // options of the first key
    const void* lastDefaults;  // options of every other key
    // The hook of the original-picture pane in the options dialog, or NULL.
    LRESULT(CALLBACK* paneHook)(HWND, UINT, WPARAM, LPARAM);
};

// Copies src into dst: the header, a new key array and a new option record
// of optionSize bytes per key. 1, or 0 (dst's memory released) on failure.
KN_EXTERN_C int filterhostDupKeySeq(const DSKEYSEQ* src, DSKEYSEQ* dst, int optionSize);
// Frees every option record and the key array; the header is left as it was.
KN_EXTERN_C void filterhostFreeKeySeq(DSKEYSEQ* seq);
// The key to interpolate towards at time (see VftPlugin.h); with fewer
// than 2 frames the first key. Stores it in *out and returns it.
KN_EXTERN_C DSKEY* filterhostFindKey(const DSKEYSEQ* seq, DSKEY** out, unsigned frameCount, unsigned time);

// 1 when the options at time1 and time2 are byte for byte equal, else 0.
KN_EXTERN_C int IsSameOption(const DSKEYSEQ* seq, VftOptionProc proc, unsigned time1, unsigned time2,
                             int optionSize);

// Applies filter to one picture with the options of seq at time (key times
// doubled when fields is non-zero): actions 1, 2 and 3 on one record. The
// filter's result, or 2 when memory is short.
KN_EXTERN_C int PlugInApply(const BITMAPINFOHEADER* srcHeader, void* srcBits, int unused1, void* dstBits,
                            unsigned time, int unused2, DSKEYSEQ* seq, VftOptionProc proc,
                            VftFilterProc filter, int fields);

// Renders one frame of a filter's preview film into film->output. 1 or 0.
KN_EXTERN_C int MakeFilm(VFFILM* film, VftOptionProc proc, VftFilterProc filter, int pictureId);

// Line rings.
KN_EXTERN_C int InitMaskFilter(MASKRING* ring, int n, unsigned scratch);
KN_EXTERN_C void EndMaskFilter(MASKRING* ring);
KN_EXTERN_C int GetNextLines(MASKRING* ring, const VFAPPLY* rec);
KN_EXTERN_C int GetNextLines0(MASKRING* ring, const VFAPPLY* rec);
KN_EXTERN_C int PSBufNLineReadExt(const int* src, int start, int count, int* dst, const VFAPPLY* rec);

// Fills a row-pointer table of a bottom-up DIB: entry height - 1 - i is
// memory row i, so entry 0 is the top row of the picture.
KN_EXTERN_C void filterhostFillRowTable(BYTE** table, void* bits, int height, int stride);

// Bytes of one DIB row of the given width and pixel size, padded to 4.
inline int filterhostStride(int width, int pixelBytes) {
    return (width * pixelBytes + 3) & ~3;
}

// ------------------------------------------------------------------ samples

// The library's sample pictures (bitmaps of its resources) and its
// playback-speed menu.
#define FILTERHOST_SAMPLE_SMALL 401 // 80 x 60, film frames
#define FILTERHOST_SAMPLE_LARGE 410 // 160 x 120, the untouched picture
#define FILTERHOST_SPEEDMENU 500    // commands 501 ... 504

// Loads bitmap resource id of module into *out (a bitmap handle). 1, or 0
// when it is missing.
KN_EXTERN_C int GetThumbnail(HINSTANCE module, int id, void** out);

// ------------------------------------------------------------------ controls

// A track bar: with range non-zero its range (low word minimum, high word
// maximum) without redraw, else its position; then page size and tic
// frequency when non-zero; then it is repainted.
KN_EXTERN_C void SetSlider(HWND slider, int range, int pos, int pageSize, int ticFrequency);
// An up-down control: with range non-zero its range (low word maximum, high
// word minimum); with buddyId non-zero that dialog item as buddy; with range
// 0 the position (low 16 bits of pos).
KN_EXTERN_C void SetUpDownAttr(HWND dialog, HWND upDown, int range, int buddyId, int pos);
// The track bar's position into the edit field (signed), and into *value at
// the end of tracking (scroll code 8).
KN_EXTERN_C void HandleSlider(HWND dialog, int sliderId, int scrollCode, int editId, int* value);
// Focuses the edit field and selects its text; 0 when it does not exist.
KN_EXTERN_C int SetEditCtlFocus(HWND dialog, int editId);
// Closes the drop-down list of the focused combo box (or of the combo box
// whose edit field has the focus). Non-zero.
KN_EXTERN_C int ResetCombo();

// ------------------------------------------------------------------ colours

// The control's rectangle in the dialog's client coordinates, 1 pixel in.
KN_EXTERN_C void GetSampleArea(HWND dialog, int id, RECT* r);
// The colour cell of control id: a solid rectangle (filled) or an ellipse
// of the colour, in a sunken one-pixel frame.
KN_EXTERN_C void DrawColorCell(HDC dc, HWND dialog, int id, COLORREF colour, int filled);
// The colour dialog, fully open at initial, with the library's 16 custom
// colours: 1 and the colour in *out, or 0 when cancelled.
KN_EXTERN_C int ShowWindowsColorPicker(HWND owner, COLORREF initial, COLORREF* out);
// The colour at column x, row y (counted from the top) of a packed 24-bit
// DIB; 0 when the point lies outside (or the picture is not 24-bit).
KN_EXTERN_C int GetPixelColor(COLORREF* out, int x, int y, const BITMAPINFOHEADER* picture);
// A cross at (x, y) in 1/800 of the pane's size: four arms 2 ... 10 pixels
// from the point and its diagonal neighbours in the colour, each arm
// outlined in white.
KN_EXTERN_C void DrawCross(HDC dc, int x, int y, const VFPANE* pane, COLORREF colour);
// Draws a pane's picture (original) or filtered picture (preview).
KN_EXTERN_C void vfDisplay(const VFPANE* pane, int foreground);
// A 24-bit picture (bottom-up rows, each padded to 4 bytes) on the
// clipboard as a DIB; nothing when the clipboard cannot be opened or a size
// is not positive.
KN_EXTERN_C void filterhostSneakDib(const void* rows, int width, int height);

// ------------------------------------------------------------ preview dialog

// Control ids of every filter's dialog template 100.
#define VFDLG_TEMPLATE 100
#define VFDLG_ORIGINAL 220 // placeholders of the panes
#define VFDLG_PREVIEW 221
#define VFDLG_FRAMER 230   // key-frame ruler
#define VFDLG_MOVER 231    // position slider
#define VFDLG_TIME1 288    // time codes
#define VFDLG_TIME2 289
#define VFDLG_PLAY1 291
#define VFDLG_PLAY2 292
#define VFDLG_LOCK 293
#define VFDLG_SPEED 294
#define VFDLG_HELP 295
#define VFDLG_SETCOLOR 296 // command of the emboss pick: l = the colour for every key
#define VFDLG_ADD 300
#define VFDLG_ADDING 301   // sent around host operation 3
#define VFDLG_ADDED 302
#define VFDLG_TIMER 200

// Registers the window classes the dialog's template uses (the ruler, the
// slider and the icon button). TRUE when they are there.
KN_EXTERN_C BOOL filterhostRegisterDialogClasses();
// Non-zero while a preview dialog is open in this process.
KN_EXTERN_C int filterhostDialogOpen();
// The dialog procedure of every filter's options dialog (creation
// parameter: the plug-in's VFDLGPARAM).
KN_EXTERN_C INT_PTR CALLBACK PreviewDlgProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
// Suspends the timer's option polling.
KN_EXTERN_C void filterhostCloseTimer();
// Resumes it, first copying the current key's options into the last-seen
// buffer (so a change the plug-in rendered itself is not rendered again).
KN_EXTERN_C void filterhostOpenTimer(VFDLGPARAM* dlg);
// The time-code label of frame number f at a rate code: "hh:mm:ss:ff",
// drop-frame for code 4, the plain frame number for codes without a rate.
KN_EXTERN_C void filterhostTimeCode(unsigned f, int rateCode, char* out, int size);

#pragma once
// The suite's display queue: rectangles of windows waiting to be drawn when
// the program has time, and the display's device facts.
//
// A window queues a damaged client rectangle with a request naming its
// callback; the queue serves one request per dispatch, calling the callback
// with code 32 and the rectangle. The windows named first-served go first;
// otherwise requests are served in the order they came.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

// What a queued rectangle is drawn with. nOne must be 1.
struct D32QUEUEREQ {
    int nOne = 1;
    // Called with code 32, 0 and the rectangle to draw, and the user value;
    // its answer does not keep the request (each request is served once).
    BOOL (*cb)(int nCode, int nReserved, RECT* pRect, void* pUser) = nullptr;
    void* user = nullptr;
    int tileW = 0;
    int tileH = 0;
};

// The code a callback gets for drawing a rectangle.
constexpr int D32_CODE_DRAW = 32;

// Queues the client rectangle of hwnd with its zoom kind (0 actual size,
// 1 enlarged, 2 reduced) and factor. An empty rectangle queues nothing and
// succeeds. FALSE (error 3200 recorded) for a null window, rectangle or
// request, a request without callback or whose first word is not 1, or a
// kind outside 0..2.
KN_EXTERN_C BOOL d32AddQueue(HWND hwnd, const RECT* pRect, int nKind, int nFactor, const D32QUEUEREQ* pReq);
// Drops every request of hwnd without serving it.
KN_EXTERN_C void d32DeleteQueue(HWND hwnd);
// hwnd's requests are served before any other window's from now on (the
// last window named wins); null serves in arrival order again.
KN_EXTERN_C void d32SetFirstService(HWND hwnd);
// TRUE when hwnd has requests waiting. With bDrawNow they are all served
// now, in order, and the answer says whether there were any.
KN_EXTERN_C BOOL d32IsInQueue(HWND hwnd, BOOL bDrawNow);
// Serves one request; nonzero when it served one, 0 when the queue is empty.
KN_EXTERN_C int d32DispatchQueue();
// Number of requests waiting, of every window.
KN_EXTERN_C int d32QueueLength();
// With bDefer, a showing opened on a device context of hwnd with the flag
// for later (disp32ShowInit's last argument) is not drawn: its rectangle
// waits in the queue as one of hwnd's requests, and serving it repaints that
// part of the window, when the later flag is drawn at once. FALSE (or the
// window's end) draws its showings at once again; requests already queued
// stay. A null window is ignored.
KN_EXTERN_C void d32DeferShowings(HWND hwnd, BOOL bDefer);

// Display device kinds of disp32GetDevInfo.
constexpr int DISP32_TRUECOLOR = 1;
constexpr int DISP32_PALETTE = 3;

// The display's kind (answered too) and bits per pixel; either pointer may
// be null. This system's displays are true colour: kind 1, 24 bits.
KN_EXTERN_C int disp32GetDevInfo(int* pnKind, int* pnBitsPerPixel);
// Sets the device kind the display functions assume; -1 detects it again.
// Answers the kind now in force (true colour for every request here).
KN_EXTERN_C int disp32SetDevType(int nKind);
// New screen gamma values (red, green, blue). Each must be finite and lie
// in 0.1..10; otherwise nothing changes and FALSE is answered.
KN_EXTERN_C BOOL disp32NewScreenGamma(double dRed, double dGreen, double dBlue);
// The screen gamma values in force (1.0 each until set).
KN_EXTERN_C void disp32GetScreenGamma(double* pdRed, double* pdGreen, double* pdBlue);

// Showing a pixel buffer in a device context: disp32ShowInit opens a
// showing of nBits (8: a byte v shows as RGB(v, v, v); 24: red, green, blue
// bytes) at the destination rectangle; disp32ShowData blits nHeight rows of
// the buffer (unpadded, top row first, nRowBytes apart) from its pixel
// (x, y) to the rectangle's top-left, at most the rectangle's size; the
// showing ends with disp32ShowEnd, which frees the handle. The two words
// after the rectangle are reserved. A nonzero flag asks to show later: on a
// window that defers its showings (d32DeferShowings) the rectangle is
// queued instead of drawn; elsewhere every showing is drawn at once. FALSE
// (error 3200) for a null handle pointer or DC, an empty rectangle or
// another depth.
typedef struct D32SHOW_* HDISP32SHOW;
KN_EXTERN_C BOOL disp32ShowInit(HDISP32SHOW* phShow, HDC hdc, int nBits, const RECT* pRect, int nReserved1,
                                int nReserved2, int nFlag);
// The same with the buffer's position in the caller's own pixel grid, which
// anchors nothing here (kept for callers that pass it).
KN_EXTERN_C BOOL disp32ShowInitEx(HDISP32SHOW* phShow, HDC hdc, int nBits, const RECT* pRect, int nReserved1,
                                  int nReserved2, int nFlag, int nOriginX, int nOriginY);
KN_EXTERN_C BOOL disp32ShowData(HDISP32SHOW hShow, const void* pBits, int x, int y, int nHeight, int nRowBytes);
KN_EXTERN_C BOOL disp32ShowEnd(HDISP32SHOW hShow);

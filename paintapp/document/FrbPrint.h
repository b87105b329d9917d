#pragma once
// Print and Print Setup: the program-wide print settings and the calls into
// the print library (a table, so that tests can answer for it).

#include "platform/suite/z32print/Z32Print.h"

struct FrbPrintCalls {
    int (*printerSetup)(HWND, int, P32PRINTER*) = p32PrinterSetup;
    int (*optionSetup)(HWND, int, int, P32SETTINGS*) = p32OptionSetup;
    int (*printDB)(HWND, int, int, P32SETTINGS*) = p32PrintDB;
    int (*printBuf)(HWND, P32SETTINGS*, const P32PRINTBUF*, int, int, int) = p32PrintBuf;
};
FrbPrintCalls& FrbPrintLibrary();

// Makes the settings ready: made and set up on first use, checked against
// the printers there; a printer gone (-4, -2) falls back to the defaults,
// a print service that fails (-3) ends silently, other failures show 21031.
BOOL EnsurePrinter();
// The settings (null before the first print) and their end with the main
// frame.
P32SETTINGS* FrbPrintSettings();
void FrbFreePrintSettings();
// 33005: the printer dialog.
void FrbPrintSetup();

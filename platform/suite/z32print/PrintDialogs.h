#pragma once
// The print library's dialog: printer setup (no settings) or print.

#include <string>

#include "platform/suite/z32print/Z32Print.h"

// 1 on OK (the record changed), 0 on cancel, -3 when the dialog cannot be
// made.
int p32ShowDialog(HWND hParent, P32PRINTER* pPrinter, P32SETTINGS* pSettings);
// Where a PDF of the printer goes: its file, or the job's name in the home
// folder.
std::string p32PdfPath(const P32PRINTER& printer, const char* pszJob);

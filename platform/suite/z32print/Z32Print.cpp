// Printer records, their check against what is there, and one picture
// printed as a PDF page: to a file, or as a job of the print service.

#include "platform/suite/z32print/Z32Print.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if KN_HAVE_CUPS
#include <cups/cups.h>
#endif

#include "platform/suite/z32print/PrintDialogs.h"

namespace {

// Cuts the text to fit and always terminates it. size must be at least 1, or size - 1 wraps
// around. Bytes behind the terminator are left alone.
void Copy(char* to, size_t size, const std::string& from) {
    const size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

// Reads a record's fixed field without running past its end when it is full and has no terminator.
std::string Field(const char* s, size_t size) {
    return std::string(s, strnlen(s, size));
}

// nSize serves as the mark of a record that was set up: a zeroed one fails here, and the callers
// answer -4.
bool Valid(const P32PRINTER* p) {
    return p && p->nSize == int32_t(sizeof(P32PRINTER)) &&
           (p->nDestination == P32_DEST_PDF || p->nDestination == P32_DEST_PRINTER);
}

// A job name as a file name: no folders, no control characters.
std::string FileNameOf(const std::string& job) {
    std::string out;
    // The job "a/b" becomes "a_b.pdf", so a job's name cannot lead into another folder.
    for (char c : job)
        out += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c;
    if (out.empty() || out == "." || out == "..")
        out = "print";
    return out + ".pdf";
}

// "/a/b.pdf" gives "/a", "/b.pdf" gives "/", and a bare "b.pdf" gives the current folder.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// A file named in the record wins over the job. With HOME unset or empty, the job "scan" goes to
// "./scan.pdf".
std::string p32PdfPath(const P32PRINTER& p, const char* pszJob) {
    std::string file = Field(p.szFile, sizeof p.szFile);
    if (!file.empty())
        return file;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + FileNameOf(pszJob ? pszJob : "");
}

// Returns the length of the whole list, which can exceed what was copied when pOut is too small.
// Without the print service the list is empty.
int p32ListPrinters(char* pOut, int nSize) {
    std::string names;
#if KN_HAVE_CUPS
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests(&dests);
    // The first pass takes the default printer and the second the others, which puts the default
    // on top. Instances are skipped because they repeat a printer's name with other saved options.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i)
            if (bool(dests[i].is_default) == (pass == 0) && !dests[i].instance) {
                if (!names.empty())
                    names += '\n';
                names += dests[i].name;
            }
    cupsFreeDests(n, dests);
#endif
    if (pOut && nSize > 0)
        Copy(pOut, size_t(nSize), names);
    return int(names.size());
}

namespace {

// Newlines around both the list and the name make only whole names match: "lab" is not found in
// "lab2". An empty name is refused because it would match the two newlines around an empty list.
bool PrinterThere(const std::string& name) {
    char list[8192];
    p32ListPrinters(list, sizeof list);
    std::string all = std::string("\n") + list + "\n";
    return !name.empty() && all.find("\n" + name + "\n") != std::string::npos;
}

// The caption with "&f" as the job's name and "&&" as one '&'.
std::string Caption(const P32SETTINGS& s) {
    const std::string in = Field(s.szCaption, sizeof s.szCaption), job = Field(s.szJobName, sizeof s.szJobName);
    std::string out;
    // One pass from left to right, so an "&f" inside the job's name is not expanded again. "&&f"
    // gives "&f", and an '&' before another character or at the end stays as it is.
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size() && (in[i + 1] == 'f' || in[i + 1] == 'F')) {
            out += job;
            ++i;
        } else if (in[i] == '&' && i + 1 < in.size() && in[i + 1] == '&') {
            out += '&';
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// The pointer takes precedence over the embedded record. Null settings give a null printer, which
// Valid then rejects, so callers need no test of their own.
P32PRINTER* PrinterOf(P32SETTINGS* s) {
    return s ? (s->pPrinter ? s->pPrinter : &s->printer) : nullptr;
}

} // namespace

// Mode 2 is the only one that accepts a record not yet set up; modes 3 and 19 want one that passes
// Valid.
int p32PrinterSetup(HWND hParent, int nMode, P32PRINTER* p) {
    if (!p)
        return -4;
    switch (nMode) {
    case 2: {
        char first[512] = {0};
        p32ListPrinters(first, sizeof first);
        // p32ListPrinters puts the default first, so the first line is the default printer.
        // Without a newline the whole text is taken.
        const std::string name = std::string(first).substr(0, std::string(first).find('\n'));
        // Saved before the memset wipes the record and put back after it, so a reset keeps the
        // chosen PDF file.
        const std::string file = Field(p->szFile, sizeof p->szFile);
        std::memset(p, 0, sizeof *p);
        p->nSize = sizeof(P32PRINTER);
        p->nDestination = name.empty() ? P32_DEST_PDF : P32_DEST_PRINTER;
        Copy(p->szPrinter, sizeof p->szPrinter, name);
        Copy(p->szFile, sizeof p->szFile, file);
        p->nPaper = P32_PAPER_A4;
        p->nCopies = 1;
        p->nChecked = 1;
        return 1;
    }
    case 3:
        if (!Valid(p))
            return -4;
        if (p->nDestination == P32_DEST_PRINTER) {
#if KN_HAVE_CUPS
            if (!PrinterThere(Field(p->szPrinter, sizeof p->szPrinter)))
                return -2;
#else
            return -3;
#endif
        } else {
            const std::string file = Field(p->szFile, sizeof p->szFile);
            // The folder is tested and not the file, which may not exist yet. An empty file name
            // passes without a test.
            if (!file.empty() && ::access(Folder(file).c_str(), W_OK) != 0)
                return -2;
        }
        p->nChecked = 1;
        return 1;
    case 19:
        if (!Valid(p))
            return -4;
        return p32ShowDialog(hParent, p, nullptr);
    default:
        return -4;
    }
}

int p32OptionSetup(HWND, int, int nMode, P32SETTINGS* s) {
    if (!s || nMode != 2)
        return -4;
    s->nVersion = 1;
    return 0;
}

int p32PrintDB(HWND hParent, int, int nMode, P32SETTINGS* s) {
    P32PRINTER* p = PrinterOf(s);
    // Valid also covers null settings, so s is known to be set when the dialog gets it.
    if (nMode != 19 || !Valid(p))
        return -4;
    return p32ShowDialog(hParent, p, s);
}

// Checks the records, copies the pixels out, lays out the page in points and writes it as a PDF,
// either to its final path or to a temporary file handed to the print service.
int p32PrintBuf(HWND, P32SETTINGS* s, const P32PRINTBUF* b, int, int, int) {
    P32PRINTER* p = PrinterOf(s);
    if (!Valid(p) || !b || b->nVersion != 1 || b->nKind != 2 || !b->hImage || b->nWidth < 1 || b->nHeight < 1 ||
        b->nDpiX < 1 || b->nDpiY < 1)
        return -4;
    int w = 0, h = 0, bytes = 0;
    buf32GetWHU(b->hImage, &w, &h, &bytes);
    // The buffer's own size must agree with the record, because the copy and the PDF are both
    // sized from it at three bytes a pixel.
    if (w != b->nWidth || h != b->nHeight || bytes != 3)
        return -4;
    std::vector<BYTE> rgb;
    // A picture too large for memory becomes a result here, so that no exception leaves this C
    // function.
    try {
        rgb.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    if (!buf32GetMem(b->hImage, 0, 0, w, h, rgb.data()))
        return -3;
    // The paper in points, a half-inch margin, the caption's line on top.
    double pageW = p->nPaper == P32_PAPER_LETTER ? 612 : 595.28, pageH = p->nPaper == P32_PAPER_LETTER ? 792 : 841.89;
    if (p->nLandscape)
        std::swap(pageW, pageH);
    const std::string caption = Caption(*s);
    const double margin = 36, top = caption.empty() ? 0 : 18;
    const double availW = pageW - 2 * margin, availH = pageH - 2 * margin - top;
    // Pixels become points at 72 to the inch: 3000 pixels at 300 dpi are 720 points. A4 upright
    // leaves 523.28, so the scale is about 0.727 if the height allows it. The 1.0 keeps small
    // pictures from being enlarged.
    double pw = w * 72.0 / b->nDpiX, ph = h * 72.0 / b->nDpiY;
    const double scale = std::min({1.0, availW / pw, availH / ph});
    pw *= scale;
    ph *= scale;
    // PDF measures y from the bottom. The caption's 18 points were taken off availH, so centring
    // in what remains leaves them free at the top.
    const double x = margin + (availW - pw) / 2, y = margin + (availH - ph) / 2;
    const std::string job = Field(s->szJobName, sizeof s->szJobName);
    if (p->nDestination == P32_DEST_PDF) {
        const std::string path = p32PdfPath(*p, job.c_str());
        return p32WritePdf(path.c_str(), rgb.data(), w, h, pageW, pageH, x, y, pw, ph, caption.c_str()) ? 1 : -2;
    }
#if KN_HAVE_CUPS
    char temp[] = "/tmp/kinovia-print-XXXXXX";
    // mkstemp creates the file under a unique name; the descriptor is closed because p32WritePdf
    // opens the file again by its path.
    const int fd = ::mkstemp(temp);
    if (fd < 0)
        return -3;
    ::close(fd);
    int result = -3;
    if (p32WritePdf(temp, rgb.data(), w, h, pageW, pageH, x, y, pw, ph, caption.c_str())) {
        cups_option_t* options = nullptr;
        // The record may hold a count that no dialog has checked, so 0 becomes 1 and 150 becomes
        // 99.
        const std::string copies = std::to_string(std::clamp(p->nCopies, 1, 99));
        int n = cupsAddOption("copies", copies.c_str(), 0, &options);
        const std::string printer = Field(p->szPrinter, sizeof p->szPrinter);
        // cupsPrintFile answers the job's number, or 0 on failure. It has sent the file by the
        // time it returns, so the temporary file can be deleted afterwards.
        result = cupsPrintFile(printer.c_str(), temp, job.empty() ? "Picture" : job.c_str(), n, options) > 0 ? 1 : -3;
        cupsFreeOptions(n, options);
    }
    ::unlink(temp);
    return result;
#else
    return -3;
#endif
}

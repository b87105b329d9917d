// A one-page PDF: the picture as a compressed RGB image and a caption in a
// standard font.

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/suite/z32print/Z32Print.h"

namespace {

// Fixed notation, because a PDF number cannot carry an exponent: 36 becomes "36.00".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A PDF string of printable ASCII: brackets and backslashes escaped, other
// bytes shown as '?'.
std::string PdfText(const char* s) {
    std::string out;
    // A null text ends the loop at once and gives an empty string, which p32WritePdf takes as no
    // caption.
    for (; s && *s; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c >= 32 && c < 127 ? char(c) : '?';
    }
    return out;
}

} // namespace

BOOL p32WritePdf(const char* path, const BYTE* pRgb, int nWidth, int nHeight, double pageW, double pageH, double x,
                 double y, double w, double h, const char* pszCaption) {
    if (!path || !pRgb || nWidth < 1 || nHeight < 1)
        return FALSE;
    const uLong raw = uLong(nWidth) * uLong(nHeight) * 3;
    // compressBound gives the worst case, so the output always fits. size goes in as the capacity
    // and comes back as the packed length, which the image's /Length and the fwrite below both
    // use.
    std::vector<BYTE> packed(compressBound(raw));
    uLongf size = packed.size();
    if (compress2(packed.data(), &size, pRgb, raw, 6) != Z_OK)
        return FALSE;
    // An image fills the unit square, so the matrix scales it to w by h and moves it to (x, y). q
    // and Q keep that matrix from applying to the caption as well.
    std::string content = "q " + Number(w) + " 0 0 " + Number(h) + " " + Number(x) + " " + Number(y) + " cm /Im0 Do Q\n";
    const std::string caption = PdfText(pszCaption);
    if (!caption.empty())
        content += "BT /F1 10 Tf " + Number(x) + " " + Number(y + h + 8) + " Td (" + caption + ") Tj ET\n";
    // The place in this list is the object number: index 4 is object 5, which the page names as "5
    // 0 R". Reordering entries means changing those references too.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(pageW) + " " + Number(pageH) +
            "] /Resources << /XObject << /Im0 4 0 R >> /Font << /F1 6 0 R >> >> /Contents 5 0 R >>",
        "", // the image, with its stream
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return FALSE;
    std::vector<long> offsets;
    bool ok = std::fputs("%PDF-1.4\n", f) >= 0;
    for (size_t i = 0; i < objects.size() && ok; ++i) {
        // Taken before the object's header is written, because the xref table must point at its
        // first byte.
        offsets.push_back(std::ftell(f));
        ok = std::fprintf(f, "%zu 0 obj\n", i + 1) > 0;
        // The packed data can hold zero bytes, so it is written by length and not as a string like
        // the others.
        if (i == 3) {
            ok = ok && std::fprintf(f,
                                    "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /Filter /FlateDecode /Length %lu >>\nstream\n",
                                    nWidth, nHeight, static_cast<unsigned long>(size)) > 0;
            ok = ok && std::fwrite(packed.data(), 1, size, f) == size && std::fputs("\nendstream", f) >= 0;
        } else {
            ok = ok && std::fputs(objects[i].c_str(), f) >= 0;
        }
        ok = ok && std::fputs("\nendobj\n", f) >= 0;
    }
    const long xref = std::ftell(f);
    // Each entry must be exactly 20 bytes long, spaces and newline included. The count covers the
    // free object 0, so six objects give 7.
    ok = ok && std::fprintf(f, "xref\n0 %zu\n0000000000 65535 f \n", objects.size() + 1) > 0;
    for (long o : offsets)
        ok = ok && std::fprintf(f, "%010ld 00000 n \n", o) > 0;
    ok = ok && std::fprintf(f, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", objects.size() + 1,
                            xref) > 0;
    // fclose comes first in the expression so that it runs even after a failure; its own result
    // catches buffered data that could not be written.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok;
}

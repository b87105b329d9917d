#include "vectorapp/background/VxBackground.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

namespace {

bool IsExistingFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

long RoundAway(double v) {
    return v >= 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5);
}

void Fill(BYTE* p, long pixels, DWORD colour) {
    const BYTE r = static_cast<BYTE>(colour & 0xFF), g = static_cast<BYTE>((colour >> 8) & 0xFF),
               b = static_cast<BYTE>((colour >> 16) & 0xFF);
    for (long i = 0; i < pixels; ++i) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    }
}

} // namespace

CVxBackground::~CVxBackground() {
    m_image.bufFree();
}

void CVxBackground::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nKind) << m_crColor << m_strVideoPath << static_cast<LONG>(m_nStartFrame)
           << m_strImagePath << static_cast<LONG>(m_bFit) << static_cast<LONG>(m_bCenter);
        return;
    }
    LONG kind = 0, start = 0, fit = 0, centre = 0;
    DWORD colour = 0;
    ar >> kind;
    if (kind < KIND_COLOR || kind > KIND_IMAGE)
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    CString video, image;
    ar >> colour >> video >> start >> image >> fit >> centre;
    m_nKind = static_cast<int>(kind);
    m_crColor = colour;
    m_strVideoPath = video;
    m_nStartFrame = static_cast<int>(start);
    m_nFrameOffset = 0;
    m_strImagePath = image;
    m_bFit = static_cast<BOOL>(fit);
    m_bCenter = static_cast<BOOL>(centre);
}

int CVxBackground::fnSetDocPath(const char* pszPath) {
    const std::string path = pszPath ? pszPath : "";
    const size_t slash = path.find_last_of('/');
    m_strDocFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str();
    return 1;
}

void CVxBackground::fnSetRect(double left, double top, double right, double bottom) {
    const double r[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(r[i] - m_rect[i]) > 1e-6) {
            std::copy(r, r + 4, m_rect);
            return;
        }
}

int CVxBackground::fnLoadImage(int) {
    if (m_nKind == KIND_COLOR)
        return 1;
    const std::string path = static_cast<LPCSTR>(fnGetMissingPath());
    if (IsExistingFile(path))
        return 1;
    const size_t slash = path.find_last_of('/');
    const std::string inFolder =
        m_strDocFolder.IsEmpty() ? path : std::string(m_strDocFolder) + path.substr(slash == std::string::npos ? 0 : slash + 1);
    return IsExistingFile(inFolder) ? 1 : 0;
}

int CVxBackground::fnSetImage(CBuf& image) {
    m_image.bufFree();
    m_image = image.m_hBuf;
    image.m_hBuf = nullptr;
    return 1;
}

int CVxBackground::fnDrawCell(tagOUTLINEMEM* pTarget, int) {
    if (!pTarget || !pTarget->pBits)
        return 0;
    const RECT& t = pTarget->rcArea;
    const long w = t.right - t.left, h = t.bottom - t.top;
    if (w <= 0 || h <= 0)
        return 1;
    Fill(pTarget->pBits, w * h, m_crColor);
    int iw = 0, ih = 0, bpp = 0;
    if (m_nKind == KIND_COLOR || !m_image.m_hBuf || !buf32GetWHU(m_image, &iw, &ih, &bpp) || bpp != 3)
        return 1;
    // The image at actual size: its top-left in target pixels, centred in
    // the placement rectangle or at its top-left.
    const int n = static_cast<int>(pTarget->dZoom);
    double x = m_rect[0], y = m_rect[1];
    if (m_bCenter) {
        const double rw = std::max(0.0, m_rect[2] - m_rect[0]), rh = std::max(0.0, m_rect[3] - m_rect[1]);
        x = m_rect[0] + rw / 2 - iw / 2.0;
        y = m_rect[1] + rh / 2 - ih / 2.0;
    }
    if (n >= 2 || n <= -2)
        return 1; // the view renders the background at actual size only
    const long X = RoundAway(x + pTarget->dptOrg.x), Y = RoundAway(y + pTarget->dptOrg.y);
    const long l = std::max<long>(t.left, X), tp = std::max<long>(t.top, Y);
    const long r = std::min<long>(t.right, X + iw), b = std::min<long>(t.bottom, Y + ih);
    if (r <= l || b <= tp)
        return 1;
    for (long row = tp; row < b; ++row) {
        BYTE* dst = pTarget->pBits + ((row - t.top) * w + (l - t.left)) * 3;
        if (!buf32GetMem(m_image, static_cast<int>(l - X), static_cast<int>(row - Y), static_cast<int>(r - l), 1, dst))
            return 0;
    }
    return 1;
}

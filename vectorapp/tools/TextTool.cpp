/*
 * Runs the text tool: its option bar, its font list and the mouse and keyboard input that goes to
 * one shared CVxViewTxt editor. The bar handlers change the member settings. fnUpdateFontState
 * copies these to m_state and to the program-wide current font, fnSetFontState loads them back and
 * fnSetControls shows them. fnCreateBar has to enumerate the fonts before it fills the lists, and
 * then publishes the editor with callbacks into this object. In a view, the press chooses
 * m_nMouseMode, moving may turn a click into a rubber band, and the release creates a text or ends
 * a selection. Typed and deleted characters are collected for undo records in the editor's own
 * manager.
 */
#include "vectorapp/tools/TextTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/zfccomm/Messages.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/text/TextUndo.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CTextTool, CTool)

BEGIN_MESSAGE_MAP(CTextTool, CTool)
ON_CBN_SELCHANGE(661, OnFontSelChange)
ON_CBN_DROPDOWN(661, OnFontDropDown)
ON_CBN_CLOSEUP(661, OnFontCloseUp)
ON_CBN_SELCHANGE(662, OnSizeSelChange)
ON_CBN_EDITCHANGE(662, OnSizeEditChange)
ON_COMMAND_RANGE(663, 666, OnStyle)
ON_COMMAND_RANGE(667, 669, OnAlign)
ON_BN_CLICKED(671, OnKerning)
ON_CBN_SELCHANGE(672, OnLeadingSelChange)
ON_CBN_EDITCHANGE(672, OnLeadingEditChange)
ON_WM_TIMER()
ON_MESSAGE(WM_VX_TOOLMESSAGE, OnShowMessage)
ON_MESSAGE(WM_VX_FONTCHANGE, OnFontChange)
END_MESSAGE_MAP()

namespace {
constexpr int kFontList = 661;
constexpr int kSizeList = 662;
// The ids 663 to 666 are bold, italic, underline and strike-out in this order; fnSetControls
// reaches the later ones as kBold + 1 to kBold + 3.
constexpr int kBold = 663;
constexpr int kAlignLeft = 667;
constexpr int kAlignRight = 669;
constexpr int kKerning = 671;
constexpr int kLeadingList = 672;
constexpr UINT_PTR kPreviewTimer = 100;
constexpr COLORREF kPreviewColour = 0x80FFFF;
// The list is filled in this order, so a list position is also an index here. fnSetControls and
// OnLeadingSelChange use the length 8 as a number and have to change with the table.
constexpr int kLeadings[] = {60, 80, 100, 120, 140, 160, 180, 200};
constexpr const char* kPreviewClass = "VxFontPreview";
// The preview's sample for the traditional Chinese set: the two characters
// of the Big5 bytes BC CB A5 BB (U+6A23, U+672C), in the UTF-8 text calls
// take.
const char kBig5Sample[] = "\xE6\xA8\xA3\xE6\x9C\xAC";

bool Checked(HWND dlg, int id) {
    return ::SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// A whole size without decimals, another with one.
void ShowSize(HWND dlg, double size) {
    char t[16];
    if (size == std::floor(size))
        std::snprintf(t, sizeof t, "%d", static_cast<int>(size));
    else
        std::snprintf(t, sizeof t, "%3.1f", size);
    ::SetDlgItemTextA(dlg, kSizeList, t);
}

void Check(HWND dlg, int id, bool on) {
    ::SendDlgItemMessageA(dlg, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Travels through the enumeration's LPARAM. With out null the callback only counts, which is the
// first of the two passes in fnEnumFonts.
struct EnumState {
    std::vector<TextFontRecord>* out;
    int count;
};

// Returning 1 keeps the enumeration going, also for fonts that are skipped because they are not
// TrueType.
int CALLBACK TrueTypeOnly(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM l) {
    auto* s = reinterpret_cast<EnumState*>(l);
    if (!(type & TRUETYPE_FONTTYPE))
        return 1;
    ++s->count;
    if (s->out) {
        TextFontRecord r{};
        r.lf = *lf;
        // No list item yet; fnFillFontList assigns it after the combo box has been filled.
        r.nItem = -1;
        // EnumFontFamiliesEx hands over a LOGFONT that is the start of an ENUMLOGFONTEX, so the
        // script name can be read behind it. The record is zeroed, which keeps the shortened copy
        // terminated.
        const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
        std::strncpy(r.script, reinterpret_cast<const char*>(elf->elfScript), sizeof r.script - 1);
        s->out->push_back(r);
    }
    return 1;
}

// The length message gives -1 for a bad index, and that ends as an empty string just like an empty
// item. The buffer has one byte more for the terminating zero, which the resize then cuts off.
std::string ItemText(HWND list, int i) {
    const int n = static_cast<int>(::SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    if (n <= 0)
        return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::strlen(s.c_str()));
    return s;
}
} // namespace

// Maps 667, 668 and 669 to 0, 1 and 2; another id counts as 0.
int AlignFromCtrlId(int nId) {
    return nId >= kAlignLeft && nId <= kAlignRight ? nId - kAlignLeft : 0;
}

// The reverse of AlignFromCtrlId: 2 gives 669, and a value outside 0 to 2 gives 667.
int CtrlIdFromAlign(int nAlign) {
    return nAlign >= 0 && nAlign <= 2 ? kAlignLeft + nAlign : kAlignLeft;
}

// fnEnumFonts calls the enumeration through this pointer. A replacement must keep the callback
// contract and deliver the same fonts on two calls in a row, since the first call only counts.
CTextTool::EnumFontsFn CTextTool::s_pEnumFonts = ::EnumFontFamiliesExA;

// Null when the tool table holds no text tool or an object of another class; fnCalcLogFont depends
// on that and then uses the current font.
CTextTool* VxTextToolWnd() {
    return dynamic_cast<CTextTool*>(VxTools().fnGetTool(VXTOOL_TEXT));
}

CTextTool::CTextTool() : CTool(VXTOOL_TEXT) {
    // Gives the stored state a usable font before the bar exists and any list has been read.
    m_state.font = fnCurrentFont();
}

CTextTool::~CTextTool() {
    if (m_hPreview && ::IsWindow(m_hPreview))
        ::DestroyWindow(m_hPreview);
    // An open edit is finished while the editor is still published. The global pointer is cleared
    // only if it still names this editor, and the link is replaced by an empty one because its
    // callbacks hold this object's address.
    if (m_pEditor) {
        if (m_pEditor->fnGetEditObj())
            m_pEditor->fnFinishEdit(nullptr, TRUE, TRUE);
        if (VxTextEditor() == m_pEditor.get()) {
            VxSetTextEditor(nullptr);
            VxTextTool() = VxTextToolLink();
        }
    }
}

// Built once on the first call and returned by reference, so fnUpdateFontState and fnApplyFont can
// assign to it. The settings thereby outlast a single tool object.
CzFont& CTextTool::fnCurrentFont() {
    static CzFont* font = [] {
        auto* f = new CzFont; // lives as long as the program
        f->fontNo = 0;
        f->pointSize = 24.0;
        f->logFont.lfCharSet = ANSI_CHARSET;
        std::strncpy(f->logFont.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
        return f;
    }();
    return *font;
}

// Takes the list's default font if the tool has one, else the current font, and sets it to dHeight
// points. The styles are cleared only for a list font; the current font keeps its own.
// fnCalcLogfont comes last because it needs the final size.
void CTextTool::fnCalcLogFont(CzFont* pOut, CDC* pDC, double dHeight) {
    if (!pOut)
        return;
    CTextTool* tool = VxTextToolWnd();
    const LOGFONTA* lf = tool ? tool->fnGetListLogFont(tool->m_nDefaultItem) : nullptr;
    if (lf) {
        *pOut = CzFont(*lf);
        pOut->fontNo = tool->m_nDefaultItem;
        pOut->bold = pOut->italic = pOut->underline = pOut->strikeOut = 0;
    } else {
        *pOut = fnCurrentFont();
    }
    pOut->pointSize = dHeight;
    pOut->fnCalcLogfont(pDC);
}

// ---------------------------------------------------------------- fonts

BOOL CTextTool::fnEnumFonts(CDC* pDC) {
    // The fonts are enumerated twice, once to count and once to copy, so that the memory is
    // reserved outside the callback and a shortage can be reported here. Records from an earlier
    // call are gone even when this one fails.
    m_fonts.clear();
    HDC dc = pDC ? pDC->GetSafeHdc() : nullptr;
    // A screen DC is borrowed only when the caller gave none, and each way out below releases it.
    HDC own = dc ? nullptr : ::GetDC(nullptr);
    LOGFONTA all{};
    // DEFAULT_CHARSET with an empty face name asks for every face in every character set, so one
    // face can come back several times with different scripts.
    all.lfCharSet = DEFAULT_CHARSET;
    EnumState count{nullptr, 0};
    s_pEnumFonts(dc ? dc : own, &all, TrueTypeOnly, reinterpret_cast<LPARAM>(&count), 0);
    if (count.count == 0) {
        if (own)
            ::ReleaseDC(nullptr, own);
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTFONTS, 0, 1);
        return FALSE;
    }
    try {
        m_fonts.reserve(static_cast<size_t>(count.count));
    } catch (...) {
        if (own)
            ::ReleaseDC(nullptr, own);
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTFONTS, 0, 0);
        return FALSE;
    }
    EnumState copy{&m_fonts, 0};
    s_pEnumFonts(dc ? dc : own, &all, TrueTypeOnly, reinterpret_cast<LPARAM>(&copy), 0);
    if (own)
        ::ReleaseDC(nullptr, own);
    return !m_fonts.empty();
}

// Fills the combo box from m_fonts and then reads it back to learn which item each record got.
// Reading back keeps the numbers right even if the list orders its entries itself. It needs
// m_fonts and m_szDefaultFace to be set beforehand.
void CTextTool::fnFillFontList() {
    HWND list = m_hWnd ? ::GetDlgItem(m_hWnd, kFontList) : nullptr;
    if (!list)
        return;
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const TextFontRecord& r : m_fonts) {
        int same = 0;
        // The record also counts itself, so more than 1 means the face is listed in several
        // scripts. Such a face gets the script in brackets, as in "Arial[Greek]", while a face
        // that occurs once is listed by its name alone.
        for (const TextFontRecord& o : m_fonts)
            same += std::strcmp(o.lf.lfFaceName, r.lf.lfFaceName) == 0 ? 1 : 0;
        char text[80];
        if (same > 1)
            std::snprintf(text, sizeof text, "%s[%s]", r.lf.lfFaceName, r.script);
        else
            std::snprintf(text, sizeof text, "%s", r.lf.lfFaceName);
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    for (TextFontRecord& r : m_fonts)
        r.nItem = -1;
    const int n = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    HDC dc = ::GetDC(m_hWnd);
    // The text is measured in the bar's own font, since a fresh DC would measure with the system
    // font and give the wrong drop-down width.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
    int widest = 0;
    int def = -1;
    for (int i = 0; i < n; ++i) {
        const std::string text = ItemText(list, i);
        SIZE sz{};
        ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        widest = std::max(widest, static_cast<int>(sz.cx));
        std::string face = text, script;
        const size_t open = text.find('[');
        // Splits the entry as it was put together above: "Arial[Greek]" has 12 characters with the
        // bracket at 5, so the script is the 12 - 5 - 2 = 5 characters from position 6. An entry
        // without brackets leaves script empty and matches by face alone.
        if (open != std::string::npos && text.back() == ']') {
            face = text.substr(0, open);
            script = text.substr(open + 1, text.size() - open - 2);
        }
        for (TextFontRecord& r : m_fonts)
            if (face == r.lf.lfFaceName && (script.empty() || script == r.script)) {
                r.nItem = i;
                break;
            }
        // There is no break, so when the default face is listed with several scripts the last of
        // them becomes the default item.
        if (face == m_szDefaultFace)
            def = i;
    }
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    ::SendMessageA(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + 8), 0);
    if (def < 0 && !m_fonts.empty()) {
        // The default face is gone: the first record's face takes its place.
        def = m_fonts.front().nItem;
        std::strncpy(m_szDefaultFace, m_fonts.front().lf.lfFaceName, sizeof m_szDefaultFace - 1);
    }
    // Item numbers from before the refill mean nothing now, so the chosen font falls back to the
    // default one. OnFontChange looks up the earlier face again afterwards.
    m_nDefaultItem = def;
    m_nFontItem = def;
}

void CTextTool::fnFillLists() {
    fnFillFontList();
    HWND sizes = ::GetDlgItem(m_hWnd, kSizeList);
    ::SendMessageA(sizes, CB_RESETCONTENT, 0, 0);
    // Item i of the size list stands for i + 1 points. OnSizeSelChange and fnSetControls convert
    // by this rule, so the list must start at 1 and leave no gaps.
    for (int i = 1; i <= 128; ++i) {
        char t[8];
        std::snprintf(t, sizeof t, "%d", i);
        ::SendMessageA(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    HWND leading = ::GetDlgItem(m_hWnd, kLeadingList);
    ::SendMessageA(leading, CB_RESETCONTENT, 0, 0);
    for (int l : kLeadings) {
        char t[8];
        std::snprintf(t, sizeof t, "%d", l);
        ::SendMessageA(leading, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
}

// Returns the combo box item, not the position in m_fonts. Face and character set both have to
// match exactly; -1 means not installed.
int CTextTool::fnFindFontIndex(const char* pszFace, BYTE charset) const {
    if (!pszFace)
        return -1;
    for (const TextFontRecord& r : m_fonts)
        if (std::strcmp(r.lf.lfFaceName, pszFace) == 0 && r.lf.lfCharSet == charset)
            return r.nItem;
    return -1;
}

// Looks in three steps: face, character set and pitch; then face and character set; then simply
// the first record. It therefore fails only for a null font or an empty list. Size and style
// fields stay as they were, but the whole LOGFONT is replaced, so the caller has to run
// fnCalcLogfont again.
BOOL CTextTool::fnFindSubstituteFont(CzFont* pFont) const {
    if (!pFont || m_fonts.empty())
        return FALSE;
    const LOGFONTA& want = pFont->logFont;
    const TextFontRecord* hit = nullptr;
    for (const TextFontRecord& r : m_fonts)
        if (!std::strcmp(r.lf.lfFaceName, want.lfFaceName) && r.lf.lfCharSet == want.lfCharSet &&
            r.lf.lfPitchAndFamily == want.lfPitchAndFamily) {
            hit = &r;
            break;
        }
    if (!hit)
        for (const TextFontRecord& r : m_fonts)
            if (!std::strcmp(r.lf.lfFaceName, want.lfFaceName) && r.lf.lfCharSet == want.lfCharSet) {
                hit = &r;
                break;
            }
    if (!hit)
        hit = &m_fonts.front();
    pFont->fontNo = hit->nItem;
    pFont->logFont = hit->lf;
    return TRUE;
}

namespace {
constexpr UINT kIdsFontSubstituted = 30007;
constexpr int kFnVerifyTextFonts = 5;
} // namespace

// Checks each character's font against the installed ones, renumbers or replaces it where needed
// and typesets the text again. The return value tells whether this worked, *pChanged whether the
// caller has to treat the text as changed. The error record is reset first, so what it holds
// afterwards comes from this call.
BOOL CTextTool::VerifyTextFonts(CObject* pObj, BOOL* pChanged) {
    BOOL unused = FALSE;
    BOOL& changed = pChanged ? *pChanged : unused;
    changed = FALSE;
    c32ResetDLLErrInfo();
    auto* obj = dynamic_cast<CObjText*>(pObj);
    CzText* text = obj ? obj->fnGetText() : nullptr;
    if (!text) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 2, VXERR_TEXTFONTS, kFnVerifyTextFonts, 0);
        return FALSE;
    }
    // Codes are whole code points: no text is refused or rewritten for
    // lack of a double-byte code page.
    const CzFont& substitute = m_state.font;
    // The installed font a character should have: 0 it keeps its own, 1
    // its face is listed under another item, 2 another face stands in.
    auto wanted = [&](CzChar* ch, CzFont* pDesc) {
        ch->fnGetFont(pDesc);
        if (ch->fnIsFontMissing()) {
            fnFindSubstituteFont(pDesc);
            return 2;
        }
        // The stored number is an item of the list as it was when the font was set. The same face
        // can have another number in the present list, so it is looked up by name and character
        // set.
        const int item = fnFindFontIndex(pDesc->logFont.lfFaceName, pDesc->logFont.lfCharSet);
        if (item == pDesc->fontNo)
            return 0;
        if (item < 0 && (substitute.fontNo < 0 || !substitute.logFont.lfFaceName[0])) {
            // No state face yet: the face's substitute.
            fnFindSubstituteFont(pDesc);
        } else if (item < 0) {
            // The face is not installed: the text state's face, at the
            // character's own size and styles.
            pDesc->fontNo = substitute.fontNo;
            pDesc->logFont = substitute.logFont;
        } else {
            pDesc->fontNo = item;
            return 1;
        }
        return 2;
    };
    auto post = [&] {
        // The message is posted, not sent, so the box appears only after the caller is done.
        // fnFinish takes it out of the queue if it has to be shown sooner.
        if (m_hWnd)
            ::PostMessageA(m_hWnd, WM_VX_TOOLMESSAGE, kIdsFontSubstituted, 0);
    };

    // Fonts still to be checked since reading are realised for the current
    // view; the others only renumbered or substituted.
    const BOOL pending = text->fnIsFontMissing();
    CVxView* view = pending ? VxCurrentView() : nullptr;
    // The DC exists only if there is a view with a window; otherwise the fonts are calculated with
    // a null DC.
    std::optional<CClientDC> viewDC;
    if (view && view->m_hWnd)
        viewDC.emplace(view);
    CDC* dc = viewDC ? &*viewDC : nullptr;
    BOOL anySet = FALSE;
    BOOL substituted = FALSE;
    for (int i = 0; i < text->fnGetCharNo(); ++i) {
        CzChar* ch = text->fnGetChar(i);
        CzFont desc;
        const int want = wanted(ch, &desc);
        if (!want)
            continue;
        desc.fnCalcLogfont(dc);
        if (!ch->fnSetFont(dc, desc)) {
            // The text library recorded why.
            changed = FALSE;
            return FALSE;
        }
        ch->fnSetFontMissing(0);
        anySet = TRUE;
        substituted |= want == 2;
    }
    // A text whose fonts were still unchecked counts as changed even if each font was found. The
    // flag is cleared so that the next check takes the shorter way below.
    if (pending) {
        text->fnSetFontMissing(0);
        text->fnTypeset(0);
        changed = TRUE;
        if (substituted)
            post();
        return TRUE;
    }
    if (!anySet)
        return TRUE;
    // The outlines still show the old fonts. They are dropped first, then the lines are set with
    // the new fonts, and only then is the path fetched again.
    text->fnRemovePaths();
    text->fnTypeset(0);
    text->fnGetPath(nullptr);
    // A face found under another item is no change to warn of: only a
    // face that stands in for another one is.
    if (substituted) {
        post();
        changed = TRUE;
    }
    return TRUE;
}

// Finds an RTF font by face name alone and keeps the character set and pitch the RTF gave. A found
// face starts at 12 points without styles; an unknown one, or a null pRtf, becomes the default
// font at 20 points.
void CTextTool::fnMapRtfFont(CzFont* pOut, const LOGFONTA* pRtf, CDC* pDC) const {
    if (!pOut)
        return;
    if (pRtf)
        for (const TextFontRecord& r : m_fonts)
            if (!std::strcmp(r.lf.lfFaceName, pRtf->lfFaceName)) {
                *pOut = CzFont(r.lf);
                pOut->fontNo = r.nItem;
                pOut->logFont.lfCharSet = pRtf->lfCharSet;
                pOut->logFont.lfPitchAndFamily = pRtf->lfPitchAndFamily;
                pOut->bold = pOut->italic = pOut->underline = pOut->strikeOut = 0;
                pOut->pointSize = 12.0;
                pOut->fnCalcLogfont(pDC);
                return;
            }
    fnCalcLogFont(pOut, pDC, 20.0);
}

// Falls back to the default item's font, and gives null if that is not there either. The pointer
// leads into m_fonts and is good only until the next fnEnumFonts. The test for nItem >= 0 keeps -1
// from matching records that have no list item.
const LOGFONTA* CTextTool::fnGetListLogFont(int nItem) const {
    const TextFontRecord* def = nullptr;
    for (const TextFontRecord& r : m_fonts) {
        if (r.nItem == nItem && nItem >= 0)
            return &r.lf;
        if (r.nItem == m_nDefaultItem && !def)
            def = &r;
    }
    return def ? &def->lf : nullptr;
}

// Puts the bar's settings together as one font. The LOGFONT comes straight from the list and does
// not follow m_dSize yet, so a caller that needs the real height runs fnCalcLogfont on the result.
void CTextTool::fnGetFontBlock(CzFont* pOut) const {
    if (!pOut)
        return;
    *pOut = CzFont();
    pOut->fontNo = m_nFontItem;
    pOut->pointSize = m_dSize;
    pOut->bold = m_nBold;
    pOut->italic = m_nItalic;
    pOut->underline = m_nUnderline;
    pOut->strikeOut = m_nStrike;
    if (const LOGFONTA* lf = fnGetListLogFont(m_nFontItem))
        pOut->logFont = *lf;
}

// ---------------------------------------------------------------- bar

BOOL CTextTool::fnCreateBar(CWnd* pParent) {
    // The steps build on each other: the window gives the DC for the enumeration, the fonts fill
    // the lists, and the lists give the default item. If the fonts or the preview window fail, the
    // bar is destroyed again and FALSE returned.
    if (!CTool::fnCreateBar(pParent))
        return FALSE;
    CClientDC dc(this);
    if (!fnEnumFonts(&dc)) {
        DestroyWindow();
        return FALSE;
    }
    ::LoadStringA(VxRcGetModule(), 24007, m_szDefaultFace, sizeof m_szDefaultFace);
    // The default face name has to be loaded by now, because fnFillFontList compares each entry
    // with it.
    fnFillLists();
    fnSetControls();
    m_bUpdatingControls = FALSE;
    fnUpdateFontState();
    if (!fnCreatePreviewWnd()) {
        DestroyWindow();
        return FALSE;
    }
    m_nFontItem = m_nDefaultItem;
    fnSetControls();
    // The editor is made once and kept if the bar is created again. The callbacks capture this
    // object, which is why the destructor has to reset the link.
    if (!m_pEditor) {
        m_pEditor = std::make_unique<CVxViewTxt>();
        VxSetTextEditor(m_pEditor.get());
        VxTextToolLink& link = VxTextTool();
        link.window = [this] { return m_hWnd; };
        link.loadTextAttr = [this] { fnLoadTextAttr(); };
        link.showCaret = [this](BOOL bShow) { fnShowCaret(bShow); };
        link.scrollToCaret = [](CView*) {};
        link.updateFontState = [this] { fnUpdateFontState(); };
        // Turns the two results of VerifyTextFonts into one number: 1 failed, 2 fonts changed, 0
        // nothing to report.
        link.verifyFonts = [this](CObjText* pText) {
            BOOL changed = FALSE;
            if (!VerifyTextFonts(pText, &changed))
                return 1;
            return changed ? 2 : 0;
        };
    }
    return TRUE;
}

BOOL CTextTool::OnInitDialog() {
    CTool::OnInitDialog();
    // The lists are filled when the fonts are known (fnCreateBar).
    return TRUE;
}

BOOL CTextTool::fnCreatePreviewWnd() {
    WNDCLASSA wc{};
    // The class outlives the window, and registering the same name twice fails, so it is
    // registered only if it is not known yet.
    if (!::GetClassInfoA(AfxGetInstanceHandle(), kPreviewClass, &wc)) {
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kPreviewClass;
        if (!::RegisterClassA(&wc)) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTTOOL, 0, 0);
            return FALSE;
        }
    }
    // A top-level window of its own that takes no activation and stays on
    // top: the window system leaves it unmanaged, beside the open list.
    m_hPreview = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPreviewClass, "",
                                   WS_POPUP | WS_BORDER, 0, 0, 1, 1, nullptr, nullptr, AfxGetInstanceHandle(),
                                   nullptr);
    if (!m_hPreview) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTTOOL, 0, 1);
        return FALSE;
    }
    return TRUE;
}

// Shows the member settings in the bar and changes none of them. m_bOwnUpdate is set for the whole
// time to mark the control changes as the tool's own, and has to be cleared at the end.
void CTextTool::fnSetControls() {
    if (!m_hWnd)
        return;
    m_bOwnUpdate = TRUE;
    ::SendDlgItemMessageA(m_hWnd, kFontList, CB_SETCURSEL, static_cast<WPARAM>(m_nFontItem), 0);
    // The list item is selected only if it stands for exactly this size: 24 points with item 23.
    // For 10.5 points the rounded item is 10, which means 11, so the number is written as text
    // instead.
    if (m_nSizeItem >= 0 && std::fabs(m_dSize - (m_nSizeItem + 1)) < 1e-9) {
        ::SendDlgItemMessageA(m_hWnd, kSizeList, CB_SETCURSEL, static_cast<WPARAM>(m_nSizeItem), 0);
    } else {
        ShowSize(m_hWnd, m_dSize);
    }
    Check(m_hWnd, kBold, m_nBold == 1);
    Check(m_hWnd, kBold + 1, m_nItalic == 1);
    Check(m_hWnd, kBold + 2, m_nUnderline == 1);
    Check(m_hWnd, kBold + 3, m_nStrike == 1);
    // m_nAlign holds a control id, 667 to 669, not 0 to 2; AlignFromCtrlId converts it when a text
    // is created.
    for (int id = kAlignLeft; id <= kAlignRight; ++id)
        Check(m_hWnd, id, id == m_nAlign);
    Check(m_hWnd, kKerning, m_nKerning == 1);
    // A leading that is in the table is selected in the list; another one, such as 110, is written
    // into the edit field.
    int leadingItem = -1;
    for (int i = 0; i < 8; ++i)
        if (kLeadings[i] == m_nLeading)
            leadingItem = i;
    if (leadingItem >= 0)
        ::SendDlgItemMessageA(m_hWnd, kLeadingList, CB_SETCURSEL, static_cast<WPARAM>(leadingItem), 0);
    else
        ::SetDlgItemInt(m_hWnd, kLeadingList, static_cast<UINT>(m_nLeading), FALSE);
    m_bOwnUpdate = FALSE;
}

// Takes the bar's settings as the stored state for later texts. fnSetFontState(nullptr) is the way
// back.
void CTextTool::fnUpdateFontState() {
    fnGetFontBlock(&m_state.font);
    m_state.nFontItem = m_nFontItem;
    m_state.nSizeItem = m_nSizeItem;
    m_state.nAlign = m_nAlign;
    m_state.nKerning = m_nKerning;
    m_state.nLeading = m_nLeading;
    m_state.nWidth = m_nWidth;
    fnCurrentFont() = m_state.font;
}

// With a font only face, size and styles change, while alignment, kerning, leading and width stay.
// With null, all settings return to the stored state. The bar is updated in both cases, but
// m_state is not.
void CTextTool::fnSetFontState(const CzFont* pFont) {
    if (pFont) {
        // A font without a list number is shown as the default item.
        m_nFontItem = pFont->fontNo >= 0 ? pFont->fontNo : m_nDefaultItem;
        m_dSize = pFont->pointSize;
        // Rounds to the nearest list item: 12 points give item 11, and 10.5 give item 10. m_dSize
        // keeps the exact value.
        m_nSizeItem = static_cast<int>(pFont->pointSize + 0.5) - 1;
        m_nBold = pFont->bold;
        m_nItalic = pFont->italic;
        m_nUnderline = pFont->underline;
        m_nStrike = pFont->strikeOut;
    } else {
        m_nFontItem = m_state.nFontItem;
        m_nSizeItem = m_state.nSizeItem;
        m_dSize = m_state.font.pointSize;
        m_nBold = m_state.font.bold;
        m_nItalic = m_state.font.italic;
        m_nUnderline = m_state.font.underline;
        m_nStrike = m_state.font.strikeOut;
        m_nAlign = m_state.nAlign;
        m_nKerning = m_state.nKerning;
        m_nLeading = m_state.nLeading;
        m_nWidth = m_state.nWidth;
    }
    fnSetControls();
}

BOOL CTextTool::fnApplyFont() {
    // Clears the marks for typed size and leading, so fnValidateEdits does not read those fields
    // again.
    m_nTyped = 0;
    // Nothing is edited: the next text takes the settings.
    fnGetFontBlock(&m_state.font);
    m_state.nFontItem = m_nFontItem;
    m_state.nSizeItem = m_nSizeItem;
    fnCurrentFont() = m_state.font;
    return TRUE;
}

void CTextTool::fnApplyAlign(int nId) {
    if (nId == m_nAlign)
        return;
    m_nAlign = nId;
    m_state.nAlign = nId;
}

BOOL CTextTool::fnApplyLeading() {
    m_state.nLeading = m_nLeading;
    return TRUE;
}

// Bit 1 of m_nTyped stands for a typed size, bit 2 for a typed leading; a field without its bit is
// not read. Both values are checked in local variables before either is stored, so a bad size does
// not leave a new leading behind. A refused field gets its old value back and the focus. With
// bStore FALSE it only checks.
BOOL CTextTool::fnValidateEdits(BOOL bStore) {
    int leading = m_nLeading;
    double size = m_dSize;
    if (m_nTyped & 2) {
        if (!zlGetDlgItemInt(m_hWnd, kLeadingList, &leading, 60, 999, TRUE, TRUE)) {
            ::SetDlgItemInt(m_hWnd, kLeadingList, static_cast<UINT>(m_nLeading), FALSE);
            zlSetEditFocus(m_hWnd, kLeadingList);
            return FALSE;
        }
    }
    if (m_nTyped & 1) {
        if (!zlGetDlgItemFloat(m_hWnd, kSizeList, &size, 1.0, 200.0, TRUE, TRUE)) {
            ShowSize(m_hWnd, m_dSize);
            zlSetEditFocus(m_hWnd, kSizeList);
            return FALSE;
        }
    }
    if (bStore) {
        m_nLeading = leading;
        m_dSize = size;
        // A size with a fraction leaves m_nSizeItem as it is. fnSetControls compares the two and
        // then shows the number as text.
        if (size == std::floor(size))
            m_nSizeItem = static_cast<int>(size) - 1;
    }
    return TRUE;
}

// Takes over the typed values. The static flag makes a nested call return at once, for instance
// one caused by messages handled while a field is being checked.
void CTextTool::OnOK() {
    static bool running = false;
    if (running)
        return;
    running = true;
    // The old values are kept because fnValidateEdits overwrites the members; only a value that
    // really differs is applied.
    const int leading = m_nLeading;
    const double size = m_dSize;
    if (fnValidateEdits(TRUE)) {
        bool ok = true;
        if (leading != m_nLeading)
            ok = fnApplyLeading() != FALSE;
        if (ok && size != m_dSize)
            ok = fnApplyFont() != FALSE;
        if (ok) {
            fnFocusView();
            fnUpdateFontState();
        }
    }
    UpdateData(TRUE);
    running = false;
}

void CTextTool::fnFocusView() {
    if (CVxView* view = VxCurrentView())
        view->SetFocus();
}

// ---------------------------------------------------------------- handlers

void CTextTool::OnFontSelChange() {
    if (fnBusy())
        return;
    const int item = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kFontList, CB_GETCURSEL, 0, 0));
    if (item == -1 || item == m_nFontItem)
        return;
    m_nFontItem = item;
    if (!fnApplyFont())
        ShowLastError(m_hWnd);
}

// Starts a half-second timer. At each tick OnTimer shows the preview for the item that is current
// then, until OnFontCloseUp stops it.
void CTextTool::OnFontDropDown() {
    if (fnBusy())
        return;
    ::SetTimer(m_hWnd, kPreviewTimer, 500, nullptr);
}

void CTextTool::OnFontCloseUp() {
    // The preview is hidden and the timer stopped before the busy test, so neither stays behind
    // when the rest is skipped.
    fnShowFontPreview(-1);
    ::KillTimer(m_hWnd, kPreviewTimer);
    if (fnBusy())
        return;
    const int item = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kFontList, CB_GETCURSEL, 0, 0));
    // A choice that OnFontSelChange has already applied equals m_nFontItem and is not applied
    // twice.
    if (item != -1 && item != m_nFontItem) {
        m_nFontItem = item;
        // Repaints what the open list had covered before the new font is applied.
        if (CVxView* view = VxCurrentView())
            view->UpdateWindow();
        if (!fnApplyFont())
            ShowLastError(m_hWnd);
    }
    fnFocusView();
}

void CTextTool::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kPreviewTimer) {
        fnShowFontPreview(static_cast<int>(::SendDlgItemMessageA(m_hWnd, kFontList, CB_GETCURSEL, 0, 0)));
        return;
    }
    CTool::OnTimer(nIDEvent);
}

// Places the preview beside the given item of the open list and draws a sample in that font.
// Returns the item shown, or -1 if there is nothing to show. A negative item hides the window,
// which is how OnFontCloseUp uses it.
int CTextTool::fnShowFontPreview(int nItem) {
    if (!m_hPreview)
        return -1;
    HWND list = ::GetDlgItem(m_hWnd, kFontList);
    if (nItem < 0 || !list) {
        ::ShowWindow(m_hPreview, SW_HIDE);
        return -1;
    }
    RECT drop{};
    ::SendMessageA(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    // A list that would go past the bottom of the screen is taken to be open upwards, so the
    // rectangle moves up by its own height: 900 to 1200 becomes 600 to 900.
    if (drop.bottom > screenH) {
        const int h = drop.bottom - drop.top;
        drop.bottom = drop.top;
        drop.top -= h;
    }
    const int top = static_cast<int>(::SendMessageA(list, CB_GETTOPINDEX, 0, 0));
    if (nItem < top) {
        ::ShowWindow(m_hPreview, SW_HIDE);
        return -1;
    }
    RECT edit{};
    ::GetWindowRect(list, &edit);
    // The rectangle includes the edit field, so its height is added first, then the items between
    // the first visible one and the wanted one. With top 100, an edit field of 24 and items of 16,
    // item 8 under top item 5 lies at 100 + 24 + 48 = 172.
    int y = drop.top + (edit.bottom - edit.top);
    for (int i = top; i < nItem; ++i)
        y += static_cast<int>(::SendMessageA(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
    if (y > drop.bottom) {
        ::ShowWindow(m_hPreview, SW_HIDE);
        return -1;
    }
    const LOGFONTA* base = fnGetListLogFont(nItem);
    if (!base)
        return -1;
    LOGFONTA lf = *base;
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height without internal leading. At 96 per inch the
    // integer division gives -22, and the max keeps the divisor from being zero.
    lf.lfHeight = -2160 / std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
    HFONT font = ::CreateFontIndirectA(&lf);
    if (!font) {
        ::ReleaseDC(nullptr, screen);
        return -1;
    }
    char sample[32] = {0};
    ::LoadStringA(VxRcGetModule(), 24002, sample, sizeof sample);
    const char* text = lf.lfCharSet == CHINESEBIG5_CHARSET ? kBig5Sample : sample;
    const int length = static_cast<int>(std::strlen(text));
    // The sample is measured on the screen DC first, because the preview window gets its size from
    // it.
    HGDIOBJ old = ::SelectObject(screen, font);
    SIZE sz{};
    ::GetTextExtentPoint32A(screen, text, length, &sz);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    ::SetWindowPos(m_hPreview, HWND_TOPMOST, drop.right + 2, y, sz.cx + 4, sz.cy + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The window class has only the default procedure, which draws no text, so the sample is
    // painted here directly and again at each timer tick.
    HDC dc = ::GetDC(m_hPreview);
    RECT client{};
    ::GetClientRect(m_hPreview, &client);
    HBRUSH brush = ::CreateSolidBrush(kPreviewColour);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::TextOutA(dc, 1, 1, text, length);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hPreview, dc);
    ::DeleteObject(font);
    return nItem;
}

void CTextTool::OnSizeSelChange() {
    if (fnBusy())
        return;
    const int item = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kSizeList, CB_GETCURSEL, 0, 0));
    if (item < 0)
        return;
    m_nSizeItem = item;
    // The item is the size less one: item 11 is 12 points.
    m_dSize = item + 1.0;
    if (!fnApplyFont())
        ShowLastError(m_hWnd);
    fnFocusView();
}

// Only notes that the field was typed in. The value is read in fnValidateEdits, so the "1" on the
// way to "12" is not applied.
void CTextTool::OnSizeEditChange() {
    if (!fnBusy())
        m_nTyped |= 1;
}

void CTextTool::OnStyle(UINT nId) {
    if (fnBusy())
        return;
    // Picks the member that belongs to the button, so that the four styles share the code below.
    int* flag = nId == 663 ? &m_nBold : nId == 664 ? &m_nItalic : nId == 665 ? &m_nUnderline : &m_nStrike;
    const int now = Checked(m_hWnd, static_cast<int>(nId)) ? 1 : 0;
    // A click that leaves the button in the state already stored needs no work.
    if (*flag == now)
        return;
    *flag = now;
    if (!fnApplyFont())
        ShowLastError(m_hWnd);
}

void CTextTool::OnAlign(UINT nId) {
    if (!fnBusy())
        fnApplyAlign(static_cast<int>(nId));
}

void CTextTool::OnKerning() {
    if (fnBusy())
        return;
    const int now = Checked(m_hWnd, kKerning) ? 1 : 0;
    if (now == m_nKerning)
        return;
    m_nKerning = now;
    m_state.nKerning = now;
}

void CTextTool::OnLeadingSelChange() {
    if (fnBusy())
        return;
    const int item = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kLeadingList, CB_GETCURSEL, 0, 0));
    // Also catches -1 for no selection before the table is indexed.
    if (item < 0 || item >= 8 || kLeadings[item] == m_nLeading)
        return;
    m_nLeading = kLeadings[item];
    fnApplyLeading();
    // A choice from the list replaces what was typed, so the marks for both edit fields are
    // dropped.
    m_nTyped = 0;
}

void CTextTool::OnLeadingEditChange() {
    if (!fnBusy())
        m_nTyped |= 2;
}

// A nonzero wParam is the id of a message text, such as the one VerifyTextFonts posts; zero shows
// the last recorded error.
LRESULT CTextTool::OnShowMessage(WPARAM wParam, LPARAM) {
    if (wParam)
        VxMessageBoxId(static_cast<UINT>(wParam), MB_OK | MB_ICONEXCLAMATION, ::GetActiveWindow());
    else
        ShowLastError(::GetActiveWindow());
    return 0;
}

LRESULT CTextTool::OnFontChange(WPARAM, LPARAM) {
    EndToolAction(FALSE);
    // The face chosen stays chosen when it is still installed.
    char face[LF_FACESIZE] = {0};
    BYTE charset = DEFAULT_CHARSET;
    // Face and character set are copied out now, because fnEnumFonts clears the records that lf
    // points into.
    if (const LOGFONTA* lf = fnGetListLogFont(m_nFontItem)) {
        std::memcpy(face, lf->lfFaceName, sizeof face);
        charset = lf->lfCharSet;
    }
    CClientDC dc(this);
    if (!fnEnumFonts(&dc))
        return 0;
    fnFillFontList();
    // The refill has set the default item; the earlier face replaces it only if it is still in the
    // list.
    const int again = fnFindFontIndex(face, charset);
    if (again >= 0)
        m_nFontItem = again;
    fnSetControls();
    return 0;
}

// ---------------------------------------------------------------- editing

namespace {

// The editor when it edits a text in this view.
CVxViewTxt* EditorIn(CView* pView) {
    CVxViewTxt* e = VxTextEditor();
    return e && e->fnGetEditObj() && pView && e->fnGetView() == pView ? e : nullptr;
}

// Undo has to be on both for the program and for this editing session.
BOOL TextUndoOn(CVxViewTxt* e) {
    return IsUndoEnabled() && e->m_bSessionUndo;
}

// Frees characters collected for undo that no record has taken over.
void DeleteChars(CObArray& chars) {
    for (INT_PTR i = 0; i < chars.GetSize(); ++i)
        delete chars.GetAt(i);
    chars.RemoveAll();
}

// The editing keys the editor is given.
bool IsEditingKey(UINT nKey) {
    // VK_INSERT is not among them, because fnOnKeyUp handles it before it asks this function.
    static const UINT keys[] = {VK_LEFT, VK_PRIOR, VK_RIGHT, VK_NEXT, VK_DOWN, VK_UP,
                                VK_HOME, VK_END,   VK_BACK,  VK_DELETE, VK_SHIFT};
    return std::find(std::begin(keys), std::end(keys), nKey) != std::end(keys);
}

} // namespace

// Shows or hides the caret of the text being edited. With characters present the editor places it;
// an empty text has none to measure, so the caret is made here from the bar's font at the top left
// of the frame.
void CTextTool::fnShowCaret(int nShow) {
    CVxViewTxt* e = VxTextEditor();
    if (!nShow) {
        if (e)
            e->fnHideCaret();
        m_bCaretShown = FALSE;
        return;
    }
    if (!e || !e->fnGetEditObj())
        return;
    CVxView* view = e->fnGetView();
    CzText* t = e->fnGetText();
    if (!view || !t)
        return;
    if (t->fnGetCharNo() > 0) {
        e->fnSetCaret();
        m_bCaretShown = TRUE;
        return;
    }
    CzFont font;
    fnGetFontBlock(&font);
    CClientDC dc(view);
    font.fnCalcLogfont(&dc);
    e->fnHideCaret();
    const int zoom = view->fnGetZoom();
    // A zoom of 2 or more multiplies and one of -2 or less divides, while values between leave the
    // height alone. A font height of -32 at zoom -3 gives 32 / 3 = 10.67, which rounds to 11
    // pixels.
    double h = -static_cast<double>(font.logFont.lfHeight);
    if (zoom >= 2)
        h *= zoom;
    else if (zoom <= -2)
        h /= -zoom;
    const int height = static_cast<int>(h < 0 ? std::ceil(h - 0.5) : std::floor(h + 0.5));
    const CRectd frame = t->fnGetFrameRect();
    const CPoint at = view->fnDocToClient(CPointd(frame.left, frame.top));
    ::CreateCaret(view->m_hWnd, nullptr, 1, height);
    ::SetCaretPos(at.x, at.y);
    ::ShowCaret(view->m_hWnd);
    m_bCaretShown = TRUE;
}

// Makes the bar follow the text: it shows the font of the first selected character, or of the one
// before the caret. An empty text leaves the bar unchanged.
void CTextTool::fnLoadTextAttr() {
    CVxViewTxt* e = VxTextEditor();
    CzText* t = e && e->fnGetEditObj() ? e->fnGetText() : nullptr;
    if (!t || t->fnGetCharNo() == 0)
        return;
    const int n = t->fnGetCharNo();
    int i = e->fnHaveSelection() ? e->fnGetSelectStart() : e->fnGetCaretPos() - 1;
    // A caret at the very start gives -1, which becomes 0, so the first character is used there.
    i = std::max(0, std::min(i, n - 1));
    CzFont font;
    t->fnGetChar(i)->fnGetFont(&font);
    fnSetFontState(&font);
}

// Looks for a text under the point, first the one being edited by its output rectangle, then the
// document's single texts from index 0 up. A hit adds 0x0400 to m_nMouseMode and gives the
// object's index. Bits are only added here and the final result tests them, so the caller has to
// clear the mode first.
BOOL CTextTool::fnHitTest(CView* pView, CPoint pt, int* pIndex) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (pIndex)
        *pIndex = -1;
    if (!view)
        return FALSE;
    if (CVxViewTxt* e = EditorIn(view)) {
        if (e->fnGetTextoutRect().PtInRect(pt)) {
            m_nMouseMode |= 0x04 << 8;
            if (pIndex)
                *pIndex = e->fnGetObjIndex();
            return TRUE;
        }
    }
    CvxObjs& objs = view->GetDocument()->m_objs;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* obj = objs.fnGetObj(i);
        tagHITINFO hit{};
        if (obj->fnGetObjType() == 1 && !obj->fnIsGroupObj() && view->fnHitTestObj(obj, pt, &hit)) {
            m_nMouseMode |= 0x04 << 8;
            if (pIndex)
                *pIndex = i;
            return TRUE;
        }
    }
    return m_nMouseMode != 0;
}

BOOL CTextTool::fnActivate(BOOL bOn) {
    if (!bOn && VxTextSessionOpen()) {
        // During the edit the bar showed the attributes of the text at the caret; once the session
        // is finished it returns to the stored settings.
        fnFinish(FALSE);
        fnSetFontState(nullptr);
    }
    // The status bar shows INS or OVR while the tool is current.
    if (CVxStatusBar* bar = VxStatusBar()) {
        bar->fnSetLayout(bOn ? 1 : 0);
        if (bOn)
            bar->fnSetInsertMode(m_bInsert);
    }
    return CTool::fnActivate(bOn);
}

void CTextTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    CVxViewTxt* e = EditorIn(pView);
    if (!e || !pDC)
        return;
    CRect out = e->fnGetTextoutRect(), clip;
    // Nothing is drawn if the repainted area misses the text. Otherwise the clipping is narrowed
    // between SaveDC and RestoreDC, so the caller gets its DC back as it was.
    if (!clip.IntersectRect(&out, &rect))
        return;
    pDC->SaveDC();
    pDC->IntersectClipRect(&rect);
    const CRect r(rect);
    if (e->fnGetText()->fnGetCharNo() > 0)
        e->fnTextOut(pDC, 0, &r, 0);
    pDC->RestoreDC(-1);
}

// Decides what the press begins: work in the text that is already open, a change to another text,
// or a new text on an empty place. m_nMouseMode holds the result as 0x0100 for a plain press,
// 0x0200 for a rubber band and 0x0400 for a text, and the move and release handlers go by it.
void CTextTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    CVxViewTxt* e = VxTextEditor();
    if (!view || !e) {
        CTool::fnOnLButtonDown(pView, nFlags, x, y);
        return;
    }
    CClientDC dc(view);
    const CPoint pt(x, y);
    m_nMouseMode = 0;
    m_bPressed = TRUE;
    int index = -1;
    fnHitTest(view, pt, &index);
    CVxViewTxt* open = EditorIn(view);
    if (m_nMouseMode == (0x04 << 8)) {
        if (open && open->fnGetObjIndex() == index) {
            view->SetCapture();
            m_bCaptured = TRUE;
            e->fnOnLButtonDown(nFlags, pt, &dc);
        } else {
            fnUpdateFontState();
            // The open text has to be finished before another one starts. If that is refused, no
            // new edit begins.
            if (VxTextSessionOpen() && !e->fnFinishEdit(&dc, FALSE, FALSE)) {
                CTool::fnOnLButtonDown(pView, nFlags, x, y);
                return;
            }
            auto* text = dynamic_cast<CObjText*>(view->GetDocument()->m_objs.fnGetObj(index));
            if (!text || !e->fnStartEdit(text, view, index)) {
                ShowLastError(view->m_hWnd);
            } else {
                // The press that opened the text is passed on as well, so the same click already
                // acts inside it.
                e->fnOnLButtonDown(nFlags, pt, &dc);
                view->SetCapture();
                m_bCaptured = TRUE;
            }
        }
    } else {
        if (VxTextSessionOpen() && !e->fnFinishEdit(&dc, FALSE, FALSE)) {
            m_bPressed = FALSE;
            CTool::fnOnLButtonDown(pView, nFlags, x, y);
            return;
        }
        // Starts empty at the press point. Released without a drag, it gives a text at that point.
        m_rcTrack = CRect(x, y, x, y);
        m_nMouseMode = 0x01 << 8;
        view->SetCapture();
        m_bCaptured = TRUE;
    }
    CTool::fnOnLButtonDown(pView, nFlags, x, y);
}

void CTextTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    if (m_bPressed && (m_nMouseMode == (0x01 << 8) || m_nMouseMode == (0x02 << 8))) {
        CClientDC dc(pView);
        // A plain press becomes a rubber band once the pointer is more than 10 pixels to the right
        // or down: from (100, 100), a move to (110, 110) is not enough, but (111, 100) is.
        if (m_nMouseMode == (0x01 << 8) && (x - m_rcTrack.left > 10 || y - m_rcTrack.top > 10)) {
            try {
                m_pBand = std::make_unique<CzDragRect>(nullptr);
            } catch (...) {
                c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTTOOL, 3, 1);
            }
            if (m_pBand) {
                m_nMouseMode = 0x02 << 8;
                d32IsInQueue(pView->m_hWnd, TRUE);
                // The band begins at the press point, not at the place where the limit was passed.
                m_pBand->fnOnLButtonDown(&dc, CPointd(m_rcTrack.left, m_rcTrack.top), FALSE, nullptr);
            }
        }
        if (m_nMouseMode == (0x02 << 8) && m_pBand)
            m_pBand->fnOnMouseMove(&dc, CPointd(x, y), 0);
        m_rcTrack.right = x;
        m_rcTrack.bottom = y;
    } else if (m_bPressed && (m_nMouseMode & (0x04 << 8))) {
        if (CVxViewTxt* e = EditorIn(pView)) {
            CClientDC dc(pView);
            e->fnOnMouseMove(nFlags, CPoint(x, y), &dc);
        }
    }
    CTool::fnOnMouseMove(pView, nFlags, x, y);
}

void CTextTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (m_bCaptured) {
        // The flag is cleared first, because ReleaseCapture sends its notification before it
        // returns.
        m_bCaptured = FALSE;
        if (view && ::GetCapture() == view->m_hWnd)
            ::ReleaseCapture();
    }
    CVxViewTxt* e = VxTextEditor();
    if (m_bPressed && view && e) {
        if (m_nMouseMode == (0x01 << 8) || m_nMouseMode == (0x02 << 8)) {
            const TextAlign align = static_cast<TextAlign>(AlignFromCtrlId(m_nAlign));
            CObjText* text = nullptr;
            try {
                if (m_nMouseMode == (0x02 << 8) && m_pBand) {
                    CClientDC dc(view);
                    m_pBand->fnOnLButtonUp(&dc, CPointd(x, y), 0);
                    m_pBand.reset();
                    m_rcTrack.right = x;
                    m_rcTrack.bottom = y;
                    // A drag may end to the left of or above its start, so the corners are put in
                    // order before the frame is converted.
                    m_rcTrack.NormalizeRect();
                    text = new CObjText(ClientRectToDocRect(view, m_rcTrack), align, m_nLeading, m_nKerning);
                } else {
                    text = new CObjText(view->fnClientToDoc(m_rcTrack.TopLeft()), align, m_nLeading, m_nKerning);
                }
            } catch (...) {
                // text stays null here, so the branch below that handles a failed start also
                // reports this error.
                c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTTOOL, 2, 0);
            }
            // The index -1 is passed for a text that is not in the document yet. If the editor
            // refuses it, the text still belongs to this function and is deleted.
            if (text && e->fnStartEdit(text, view, -1)) {
                fnLoadTextAttr();
                fnShowCaret(TRUE);
            } else {
                delete text;
                ShowLastError(view->m_hWnd);
            }
        } else if (CVxViewTxt* open = EditorIn(view)) {
            CClientDC dc(view);
            if (open->fnOnLButtonUp(nFlags, CPoint(x, y), &dc)) {
                fnShowCaret(TRUE);
                fnLoadTextAttr();
            }
        }
    }
    // Resets the drag whatever happened above, so the next press starts from nothing.
    m_pBand.reset();
    m_nMouseMode = 0;
    m_bPressed = FALSE;
}

// Puts a typed character into the open text, replaces the selection or overwrites as needed, and
// records the step for undo. FALSE is returned when no text is open in this view, the mouse button
// is down or memory is short.
BOOL CTextTool::fnOnChar(CView* pView, UINT nChar, UINT nRepeat, UINT nFlags) {
    CVxViewTxt* e = EditorIn(pView);
    if (!e || m_bPressed || !zlCheckMinMemory(1, 524288))
        return FALSE;
    if (nChar == 27) {
        e->fnFinishEdit(nullptr, TRUE, FALSE);
        return TRUE;
    }
    // Of the control characters only Return and Tab are text.
    if (nChar < 32 && nChar != 13 && nChar != 9)
        return FALSE;
    CzText* t = e->fnGetText();
    e->fnPreTextOut();
    const BOOL sel = e->fnHaveSelection();
    CObArray replaced;
    CzFont font;
    int at = e->fnGetCaretPos();
    if (sel) {
        // A typed character takes the font of the first selected one. Font and replaced characters
        // have to be fetched before fnOnChar changes the text.
        t->fnGetChar(e->fnGetSelectStart())->fnGetFont(&font);
        e->fnCollectDeletedChars(VK_DELETE, 1, &replaced);
        at = e->fnGetSelectStart();
    } else {
        fnGetFontBlock(&font);
    }
    // Overwriting: the character after the typed one goes, unless the
    // caret is at the end or the character typed is a line break.
    const bool overwrite = !m_bInsert && !sel && nChar != 13 && at < t->fnGetCharNo();
    e->fnMarkEdited();
    CTypingUndo* record = nullptr;
    if (TextUndoOn(e)) {
        try {
            // The record is made before the text changes, so a lack of memory leaves the
            // characters as they were.
            record = new CTypingUndo(e, e->fnGetEditObj());
        } catch (...) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TEXTTOOL, 4, 0);
            DeleteChars(replaced);
            ShowLastError(pView->m_hWnd);
            return TRUE;
        }
    }
    const int result = e->fnOnChar(nChar, nRepeat, nFlags, font, 0);
    if (result > 0) {
        BOOL removed = FALSE;
        // The index just behind the typed characters: one character typed at 4 makes this 5. A
        // line break found there stays, so overwriting does not join two lines.
        const int after = at + static_cast<int>(nRepeat);
        if (overwrite && after < t->fnGetCharNo() && t->fnGetChar(after)->fnGetCharType() != CHAR_CR) {
            e->fnCollectDeletedChars(VK_DELETE, 1, &replaced);
            removed = t->fnRemoveChar(after);
        }
        e->fnOnCharPostProcess(sel, removed);
        // Once fnInit succeeds, the record with its characters goes to the undo manager. Otherwise
        // both are freed here; record may be null then, which delete allows.
        if (record && record->fnInit(&replaced, at, static_cast<int>(nRepeat)))
            e->m_undoMgr.fnAddUndo(record, pView);
        else {
            delete record;
            DeleteChars(replaced);
        }
        fnLoadTextAttr();
    } else {
        delete record;
        DeleteChars(replaced);
        if (result < 0)
            ShowLastError(pView->m_hWnd);
    }
    return result;
}

BOOL CTextTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CVxViewTxt* e = EditorIn(pView);
    if (!e)
        return CTool::fnOnKeyDown(pView, nKey, nRepeat, nFlags);
    if (m_bPressed || !zlCheckMinMemory(1, 524288))
        return FALSE;
    // Other keys are reported as handled while a text is open, so they do not reach the base
    // class.
    if (!IsEditingKey(nKey))
        return TRUE;
    // Caret and selection are read before the key moves them, because the undo record needs the
    // earlier state.
    const float caret = e->fnGetCaretPosition(), anchor = e->fnGetSelAnchor(), end = e->fnGetSelEnd();
    CObArray removed;
    const bool deleting = nKey == VK_DELETE || nKey == VK_BACK;
    if (deleting)
        e->fnCollectDeletedChars(static_cast<int>(nKey), static_cast<int>(nRepeat), &removed);
    e->fnHideCaret();
    CzText* t = e->fnGetText();
    CzFont reference;
    // Kept in case the key empties the text. fnLoadTextAttr does nothing for an empty text, so
    // this font is what keeps the bar and the next typed character in the same style.
    if (e->fnHaveSelection() && t->fnGetCharNo() > 0)
        t->fnGetChar(0)->fnGetFont(&reference);
    else
        fnGetFontBlock(&reference);
    if (e->fnOnKeyDown(nKey, nRepeat, nFlags)) {
        if (t->fnGetCharNo() == 0)
            fnSetFontState(&reference);
        if (deleting) {
            e->fnMarkEdited();
            CDeleteTextUndo* record = nullptr;
            if (TextUndoOn(e)) {
                // Delete and Backspace use different record classes, but both are filled in the
                // same way.
                record = nKey == VK_DELETE ? new CDeleteTextUndo(e, e->fnGetEditObj())
                                           : new CBackspaceUndo(e, e->fnGetEditObj());
                if (!record->fnInit(&removed, static_cast<int>(nRepeat), caret, anchor, end)) {
                    delete record;
                    record = nullptr;
                }
            }
            if (record)
                e->m_undoMgr.fnAddUndo(record, pView);
            else
                DeleteChars(removed);
        }
        fnLoadTextAttr();
    } else {
        DeleteChars(removed);
    }
    // The caret was hidden before the key was handled, so it is shown again whether or not the key
    // did anything.
    fnShowCaret(TRUE);
    return TRUE;
}

BOOL CTextTool::fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    // The mode changes on release, so holding the key down toggles it once and not with each
    // repeat. No open text is needed for this.
    if (nKey == VK_INSERT) {
        m_bInsert = !m_bInsert;
        if (CVxStatusBar* bar = VxStatusBar())
            bar->fnSetInsertMode(m_bInsert);
        return TRUE;
    }
    if (!IsEditingKey(nKey))
        return TRUE;
    CVxViewTxt* e = EditorIn(pView);
    if (!e)
        return FALSE;
    if (e->fnOnKeyUp(nKey, nRepeat, nFlags)) {
        fnShowCaret(TRUE);
        fnLoadTextAttr();
    }
    return TRUE;
}

void CTextTool::fnOnCancelMode(CView* pView) {
    if (EditorIn(pView))
        fnShowCaret(FALSE);
    CTool::fnOnCancelMode(pView);
}

// Ends the open edit. TRUE means it ended with nothing to report; a call with bCommit set does
// nothing and gives FALSE.
BOOL CTextTool::fnFinish(BOOL bCommit) {
    if (bCommit)
        return FALSE;
    CVxViewTxt* e = VxTextEditor();
    if (e && e->fnGetEditObj()) {
        CVxView* view = e->fnGetView();
        CClientDC dc(view);
        e->fnFinishEdit(&dc, FALSE, TRUE);
        MSG msg;
        // Finishing can post a message to the bar, for example about a substituted font. It is
        // taken from the queue and shown now, and the result is FALSE.
        if (m_hWnd && ::PeekMessageA(&msg, m_hWnd, WM_VX_TOOLMESSAGE, WM_VX_TOOLMESSAGE, PM_REMOVE)) {
            OnShowMessage(msg.wParam, msg.lParam);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CTextTool::fnOnDelete() {
    // Works like one press of the Delete key. Without an open text in the current view,
    // fnOnKeyDown passes it to the base class.
    return fnOnKeyDown(VxCurrentView(), VK_DELETE, 1, 0);
}

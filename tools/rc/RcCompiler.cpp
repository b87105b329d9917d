/*
 * Parses the token list of a resource script by recursive descent and turns each statement into a
 * resource with its binary data. Run reads statement after statement, works out the name or number
 * in front of the type and hands a half-filled Resource to the reader for that type, which parses
 * the rest, packs the bytes with Bin and adds the result to resources_. The readers share the
 * token position pos_ and the current language_. Strings and tool bars are only collected on the
 * way; Run packs the strings and checks the tool bars once the script has been read. Errors leave
 * as RcError exceptions.
 */
#include "tools/rc/RcCompiler.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Controls.h"

namespace kn::rc {

namespace {

// The names scripts use for styles, flags and keys.
const std::map<std::string, long long>& Constants() {
    // Built on the first call and kept from then on. The # in K takes the name as it is spelled,
    // even where the constant is itself a macro, while the cast uses its value. Lookups in this
    // table are case-sensitive, unlike keywords, which are compared in upper case.
    static const std::map<std::string, long long> table = {
#define K(name) {#name, static_cast<long long>(name)}
        K(WS_OVERLAPPED),
        K(WS_POPUP),
        K(WS_CHILD),
        K(WS_MINIMIZE),
        K(WS_VISIBLE),
        K(WS_DISABLED),
        K(WS_CLIPSIBLINGS),
        K(WS_CLIPCHILDREN),
        K(WS_MAXIMIZE),
        K(WS_CAPTION),
        K(WS_BORDER),
        K(WS_DLGFRAME),
        K(WS_VSCROLL),
        K(WS_HSCROLL),
        K(WS_SYSMENU),
        K(WS_THICKFRAME),
        K(WS_GROUP),
        K(WS_TABSTOP),
        K(WS_MINIMIZEBOX),
        K(WS_MAXIMIZEBOX),
        K(WS_OVERLAPPEDWINDOW),
        K(WS_POPUPWINDOW),
        K(WS_CHILDWINDOW),
        K(WS_SIZEBOX),
        K(WS_EX_DLGMODALFRAME),
        K(WS_EX_NOPARENTNOTIFY),
        K(WS_EX_TOPMOST),
        K(WS_EX_ACCEPTFILES),
        K(WS_EX_TRANSPARENT),
        K(WS_EX_TOOLWINDOW),
        K(WS_EX_WINDOWEDGE),
        K(WS_EX_CLIENTEDGE),
        K(WS_EX_CONTEXTHELP),
        K(WS_EX_RIGHT),
        K(WS_EX_LEFT),
        K(WS_EX_CONTROLPARENT),
        K(WS_EX_STATICEDGE),
        K(WS_EX_APPWINDOW),
        K(DS_ABSALIGN),
        K(DS_SYSMODAL),
        K(DS_LOCALEDIT),
        K(DS_SETFONT),
        K(DS_MODALFRAME),
        K(DS_NOIDLEMSG),
        K(DS_SETFOREGROUND),
        K(DS_3DLOOK),
        K(DS_FIXEDSYS),
        K(DS_NOFAILCREATE),
        K(DS_CONTROL),
        K(DS_CENTER),
        K(DS_CENTERMOUSE),
        K(DS_CONTEXTHELP),
        K(DS_SHELLFONT),
        K(BS_PUSHBUTTON),
        K(BS_DEFPUSHBUTTON),
        K(BS_CHECKBOX),
        K(BS_AUTOCHECKBOX),
        K(BS_RADIOBUTTON),
        K(BS_3STATE),
        K(BS_AUTO3STATE),
        K(BS_GROUPBOX),
        K(BS_USERBUTTON),
        K(BS_AUTORADIOBUTTON),
        K(BS_PUSHBOX),
        K(BS_OWNERDRAW),
        K(BS_LEFTTEXT),
        K(BS_RIGHTBUTTON),
        K(BS_TEXT),
        K(BS_ICON),
        K(BS_BITMAP),
        K(BS_LEFT),
        K(BS_RIGHT),
        K(BS_CENTER),
        K(BS_TOP),
        K(BS_BOTTOM),
        K(BS_VCENTER),
        K(BS_PUSHLIKE),
        K(BS_MULTILINE),
        K(BS_NOTIFY),
        K(BS_FLAT),
        K(SS_LEFT),
        K(SS_CENTER),
        K(SS_RIGHT),
        K(SS_ICON),
        K(SS_BLACKRECT),
        K(SS_GRAYRECT),
        K(SS_WHITERECT),
        K(SS_BLACKFRAME),
        K(SS_GRAYFRAME),
        K(SS_WHITEFRAME),
        K(SS_USERITEM),
        K(SS_SIMPLE),
        K(SS_LEFTNOWORDWRAP),
        K(SS_OWNERDRAW),
        K(SS_BITMAP),
        K(SS_ETCHEDHORZ),
        K(SS_ETCHEDVERT),
        K(SS_ETCHEDFRAME),
        K(SS_NOPREFIX),
        K(SS_NOTIFY),
        K(SS_CENTERIMAGE),
        K(SS_RIGHTJUST),
        K(SS_REALSIZEIMAGE),
        K(SS_SUNKEN),
        K(SS_ENDELLIPSIS),
        K(SS_PATHELLIPSIS),
        K(SS_WORDELLIPSIS),
        K(ES_LEFT),
        K(ES_CENTER),
        K(ES_RIGHT),
        K(ES_MULTILINE),
        K(ES_UPPERCASE),
        K(ES_LOWERCASE),
        K(ES_PASSWORD),
        K(ES_AUTOVSCROLL),
        K(ES_AUTOHSCROLL),
        K(ES_NOHIDESEL),
        K(ES_OEMCONVERT),
        K(ES_READONLY),
        K(ES_WANTRETURN),
        K(ES_NUMBER),
        K(IDOK),
        K(IDCANCEL),
        K(IDABORT),
        K(IDRETRY),
        K(IDIGNORE),
        K(IDYES),
        K(IDNO),
        K(IDCLOSE),
        K(IDHELP),
        K(VK_LBUTTON),
        K(VK_RBUTTON),
        K(VK_CANCEL),
        K(VK_MBUTTON),
        K(VK_BACK),
        K(VK_TAB),
        K(VK_CLEAR),
        K(VK_RETURN),
        K(VK_SHIFT),
        K(VK_CONTROL),
        K(VK_MENU),
        K(VK_PAUSE),
        K(VK_CAPITAL),
        K(VK_ESCAPE),
        K(VK_SPACE),
        K(VK_PRIOR),
        K(VK_NEXT),
        K(VK_END),
        K(VK_HOME),
        K(VK_LEFT),
        K(VK_UP),
        K(VK_RIGHT),
        K(VK_DOWN),
        K(VK_SELECT),
        K(VK_PRINT),
        K(VK_EXECUTE),
        K(VK_SNAPSHOT),
        K(VK_INSERT),
        K(VK_DELETE),
        K(VK_HELP),
        K(VK_NUMPAD0),
        K(VK_NUMPAD1),
        K(VK_NUMPAD2),
        K(VK_NUMPAD3),
        K(VK_NUMPAD4),
        K(VK_NUMPAD5),
        K(VK_NUMPAD6),
        K(VK_NUMPAD7),
        K(VK_NUMPAD8),
        K(VK_NUMPAD9),
        K(VK_MULTIPLY),
        K(VK_ADD),
        K(VK_SEPARATOR),
        K(VK_SUBTRACT),
        K(VK_DECIMAL),
        K(VK_DIVIDE),
        K(VK_F1),
        K(VK_F2),
        K(VK_F3),
        K(VK_F4),
        K(VK_F5),
        K(VK_F6),
        K(VK_F7),
        K(VK_F8),
        K(VK_F9),
        K(VK_F10),
        K(VK_F11),
        K(VK_F12),
        K(VK_NUMLOCK),
        K(VK_SCROLL),
        K(MFT_STRING),
        K(MFT_BITMAP),
        K(MFT_MENUBARBREAK),
        K(MFT_MENUBREAK),
        K(MFT_OWNERDRAW),
        K(MFT_RADIOCHECK),
        K(MFT_SEPARATOR),
        K(MFT_RIGHTORDER),
        K(MFT_RIGHTJUSTIFY),
        K(MFS_GRAYED),
        K(MFS_DISABLED),
        K(MFS_CHECKED),
        K(MFS_HILITE),
        K(MFS_ENABLED),
        K(MFS_UNCHECKED),
        K(MFS_UNHILITE),
        K(MFS_DEFAULT),
#undef K
#define K(name) {#name, static_cast<long long>(name)}
        // Styles of the list, combo and common controls.
        K(LBS_NOTIFY),
        K(LBS_SORT),
        K(LBS_NOREDRAW),
        K(LBS_MULTIPLESEL),
        K(LBS_OWNERDRAWFIXED),
        K(LBS_OWNERDRAWVARIABLE),
        K(LBS_HASSTRINGS),
        K(LBS_USETABSTOPS),
        K(LBS_NOINTEGRALHEIGHT),
        K(LBS_MULTICOLUMN),
        K(LBS_WANTKEYBOARDINPUT),
        K(LBS_EXTENDEDSEL),
        K(LBS_DISABLENOSCROLL),
        K(LBS_NODATA),
        K(LBS_NOSEL),
        K(LBS_STANDARD),
        K(CBS_SIMPLE),
        K(CBS_DROPDOWN),
        K(CBS_DROPDOWNLIST),
        K(CBS_OWNERDRAWFIXED),
        K(CBS_OWNERDRAWVARIABLE),
        K(CBS_AUTOHSCROLL),
        K(CBS_OEMCONVERT),
        K(CBS_SORT),
        K(CBS_HASSTRINGS),
        K(CBS_NOINTEGRALHEIGHT),
        K(CBS_DISABLENOSCROLL),
        K(CBS_UPPERCASE),
        K(CBS_LOWERCASE),
        K(UDS_WRAP),
        K(UDS_SETBUDDYINT),
        K(UDS_ALIGNRIGHT),
        K(UDS_ALIGNLEFT),
        K(UDS_AUTOBUDDY),
        K(UDS_ARROWKEYS),
        K(UDS_HORZ),
        K(UDS_NOTHOUSANDS),
        K(UDS_HOTTRACK),
        K(TBS_AUTOTICKS),
        K(TBS_VERT),
        K(TBS_HORZ),
        K(TBS_TOP),
        K(TBS_BOTTOM),
        K(TBS_LEFT),
        K(TBS_RIGHT),
        K(TBS_BOTH),
        K(TBS_NOTICKS),
        K(TBS_ENABLESELRANGE),
        K(TBS_FIXEDLENGTH),
        K(TBS_NOTHUMB),
        K(TBS_TOOLTIPS),
        K(LVS_ICON),
        K(LVS_REPORT),
        K(LVS_SMALLICON),
        K(LVS_LIST),
        K(LVS_SINGLESEL),
        K(LVS_SHOWSELALWAYS),
        K(LVS_SORTASCENDING),
        K(LVS_SORTDESCENDING),
        K(LVS_SHAREIMAGELISTS),
        K(LVS_NOLABELWRAP),
        K(LVS_AUTOARRANGE),
        K(LVS_EDITLABELS),
        K(LVS_OWNERDATA),
        K(LVS_NOSCROLL),
        K(LVS_ALIGNTOP),
        K(LVS_ALIGNLEFT),
        K(LVS_OWNERDRAWFIXED),
        K(LVS_NOCOLUMNHEADER),
        K(LVS_NOSORTHEADER),
        K(PBS_SMOOTH),
        K(PBS_VERTICAL),
#undef K
        {"SBS_HORZ", 0x0000},
    };
    return table;
}

// A growing byte buffer that writes numbers low byte first, whatever the byte order of the
// machine. One Bin holds one resource, or a piece to be inserted into one.
class Bin {
public:
    void U8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // Takes the low 32 bits only, also where unsigned long has 64. A control id of -1 therefore
    // comes out as FF FF FF FF.
    void U32(unsigned long v) {
        U16(static_cast<unsigned>(v & 0xFFFF));
        U16(static_cast<unsigned>((v >> 16) & 0xFFFF));
    }
    // Pads with zeros to a multiple of four counted from the start of this Bin, so the alignment
    // is right only when the Bin begins where the resource begins.
    void Align4() {
        while (b.size() % 4)
            U8(0);
    }
    // UTF-8 text as zero-terminated UTF-16; bytes that are not UTF-8 are
    // taken as Latin-1.
    void Text(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            unsigned c = static_cast<unsigned char>(s[i]);
            unsigned cp = c;
            size_t n = 1;
            // True when the byte k places on exists and is a continuation byte (10xxxxxx). The
            // length test comes first, so a sequence cut off at the end of the text is not read
            // beyond it.
            auto cont = [&](size_t k) {
                return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            };
            // A lead byte counts only when its continuation bytes follow; otherwise cp stays the
            // single byte and n stays 1. C3 A9 gives (3 << 6) | 0x29 = 0xE9 and moves on two
            // bytes, while a lone E9 also gives 0xE9 but moves on one. C0 and C1 are left out
            // because they could only start overlong forms.
            if (c >= 0xC2 && c < 0xE0 && cont(1)) {
                cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
                n = 2;
            } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
                cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
                n = 3;
            } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
                cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                     (s[i + 3] & 0x3F);
                n = 4;
            }
            // Code points beyond 16 bits become a surrogate pair. For U+1F600 the rest is 0xF600,
            // its upper part 0x3D and its lower ten bits 0x200, so D83D DE00 is written.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                U16(0xD800 + (cp >> 10));
                U16(0xDC00 + (cp & 0x3FF));
            } else {
                U16(cp);
            }
            i += n;
        }
    }
    // Adds the closing zero unit, which Text itself does not write. String tables use Text alone,
    // as their strings carry a length instead.
    void TextZ(const std::string& s) {
        Text(s);
        U16(0);
    }
    // Open to the callers, which take the finished bytes from here and also patch them: the
    // accelerator table marks its last entry and the icon group inserts its count afterwards.
    std::vector<unsigned char> b;
};

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads four bytes, low byte first. The caller must have checked that o + 3 lies inside v. The top
// byte is widened to unsigned before the shift, since a byte of 0x80 or more moved up 24 bits
// would reach the sign bit of an int.
uint32_t Rd32(const std::vector<unsigned char>& v, size_t o) {
    return v[o] | (v[o + 1] << 8) | (v[o + 2] << 16) | (static_cast<uint32_t>(v[o + 3]) << 24);
}
uint16_t Rd16(const std::vector<unsigned char>& v, size_t o) {
    return static_cast<uint16_t>(v[o] | (v[o + 1] << 8));
}

} // namespace

// Looks ahead without moving. A position beyond the list gives the last token, so callers need no
// bounds check, but toks_ must hold at least one token.
const Token& Compiler::Peek(size_t ahead) const {
    size_t i = std::min(pos_ + ahead, toks_.size() - 1);
    return toks_[i];
}

// Returns the current token and moves on, though never beyond the last one. At the end it returns
// the same token again and again, so a loop that waits for a closing END must test for Token::End
// itself or it would not stop.
const Token& Compiler::Next() {
    const Token& t = Peek();
    if (pos_ < toks_.size() - 1)
        ++pos_;
    return t;
}

// The token is put in upper case before the comparison and name is not, so name must be given in
// upper case.
bool Compiler::IsName(const Token& t, const char* name) const {
    return t.kind == Token::Name && Upper(t.text) == name;
}

// Takes the token only when it matches as punctuation or as a keyword; otherwise nothing moves and
// the caller can try the next alternative. A quoted string never matches, so a text reading
// "BEGIN" is not mistaken for the keyword.
bool Compiler::Accept(const char* what) {
    const Token& t = Peek();
    if ((t.kind == Token::Punct && t.text == what) || IsName(t, what)) {
        Next();
        return true;
    }
    return false;
}

void Compiler::Expect(const char* what) {
    if (!Accept(what))
        Fail(std::string("expected ") + what);
}

// Reports the token at pos_, the one not yet taken. Code that has already moved past the offending
// token steps pos_ back first, so that the message names the right one.
void Compiler::Fail(const std::string& message) const {
    const Token& t = Peek();
    std::string near = t.kind == Token::End ? "the end of the script" : "'" + t.text + "'";
    throw RcError(t.file, t.line, message + " near " + near);
}

bool Compiler::AtBlockStart() const {
    const Token& t = Peek();
    return (t.kind == Token::Punct && t.text == "{") || IsName(t, "BEGIN");
}

bool Compiler::AtBlockEnd() const {
    const Token& t = Peek();
    return (t.kind == Token::Punct && t.text == "}") || IsName(t, "END");
}

// Takes the opening BEGIN or brace. There is no counterpart for the end: the readers loop until
// AtBlockEnd and then take the closing token with a plain Next.
void Compiler::BlockStart() {
    if (!AtBlockStart())
        Fail("expected BEGIN");
    Next();
}

// The smallest part of an expression: a number, a bracketed expression, a signed or inverted
// value, or a name from Constants. The signs apply to the next Primary only, so -2 * 3 is (-2) *
// 3.
long long Compiler::Primary() {
    const Token& t = Next();
    if (t.kind == Token::Number)
        return t.value;
    if (t.kind == Token::Punct && t.text == "(") {
        long long v = Expression();
        Expect(")");
        return v;
    }
    if (t.kind == Token::Punct && t.text == "-")
        return -Primary();
    if (t.kind == Token::Punct && t.text == "~")
        return ~Primary();
    if (t.kind == Token::Name) {
        auto it = Constants().find(t.text);
        if (it != Constants().end())
            return it->second;
        // Next has already moved past the name; stepping back lets Fail give its file, line and
        // text.
        --pos_;
        Fail("unknown name " + t.text);
    }
    --pos_;
    Fail("expected a number");
}

// Handles * and / from left to right in whole numbers: 7 / 2 * 2 gives 6. It stops before a |,
// which is why Style reads its parts with Term and not with Expression.
long long Compiler::Term() {
    long long v = Primary();
    for (;;) {
        if (Accept("*"))
            v *= Primary();
        else if (Peek().kind == Token::Punct && Peek().text == "/") {
            Next();
            long long d = Primary();
            if (d == 0)
                Fail("division by zero");
            v /= d;
        } else
            return v;
    }
}

// The operators +, -, | and & share one level and apply strictly from left to right, unlike in C:
// 1 | 2 & 4 is (1 | 2) & 4, which is 0. Brackets are needed for another order.
long long Compiler::Expression() {
    long long v = Term();
    for (;;) {
        if (Accept("+"))
            v += Term();
        else if (Accept("-"))
            v -= Term();
        else if (Accept("|"))
            v |= Term();
        else if (Accept("&"))
            v &= Term();
        else
            return v;
    }
}

// Reads style parts joined by | on top of the given start value. NOT clears the bits of the part
// after it, so with WS_CHILD | WS_VISIBLE as the start, "NOT WS_VISIBLE | WS_BORDER" gives
// WS_CHILD | WS_BORDER. Control statements pass their defaults as the start; with 0 the script's
// parts stand alone.
unsigned long Compiler::Style(unsigned long initial) {
    unsigned long style = initial;
    bool first = true;
    do {
        bool negate = Accept("NOT");
        unsigned long v = static_cast<unsigned long>(Term());
        if (negate)
            style &= ~v;
        else if (first && initial == 0)
            style = v;
        else
            style |= v;
        first = false;
    } while (Accept("|"));
    return style;
}

// Strings that follow each other without a comma are joined into one text, so a long text can be
// split over several literals.
std::string Compiler::Text() {
    if (Peek().kind != Token::String)
        Fail("expected a text in quotes");
    std::string s = Next().text;
    while (Peek().kind == Token::String)
        s += Next().text;
    return s;
}

// Fills either nameText or nameId. A bare name found in Constants is evaluated as a number, while
// other bare names and quoted ones are kept as text in upper case, so that references to them
// match whatever their case in the script.
void Compiler::NameOf(Resource* r) {
    const Token& t = Peek();
    if (t.kind == Token::String) {
        r->nameText = Upper(Next().text);
    } else if (t.kind == Token::Name && !Constants().count(t.text)) {
        r->nameText = Upper(Next().text);
    } else {
        long long v = Expression();
        // Zero is refused because nameId 0 stands for a resource that goes by its text, as the
        // tests on menuId and on the tool bar's name show.
        if (v <= 0 || v > 0xFFFF)
            Fail("a resource number must be 1..65535");
        r->nameId = static_cast<int>(v);
    }
}

// Takes any number of options in any order and returns at the first token that is none of them.
// LANGUAGE changes language_; the others are read and have no effect.
void Compiler::SkipOptions() {
    // CHARACTERISTICS, VERSION and the memory options of old scripts.
    for (;;) {
        if (Accept("LANGUAGE")) {
            long long a = Expression();
            Expect(",");
            long long b = Expression();
            // The sublanguage goes above the ten bits of the primary language: LANGUAGE 9, 1 gives
            // (1 << 10) | 9 = 1033.
            language_ = static_cast<int>((b << 10) | a);
        } else if (Accept("CHARACTERISTICS") || Accept("VERSION")) {
            Expression();
        } else if (Accept("DISCARDABLE") || Accept("MOVEABLE") || Accept("FIXED") || Accept("PURE") ||
                   Accept("IMPURE") || Accept("PRELOAD") || Accept("LOADONCALL") || Accept("SHARED") ||
                   Accept("NONSHARED")) {
        } else {
            return;
        }
    }
}

// Reads the whole script, then does the work that needs all of it: matching tool bars with bitmaps
// and grouping strings into blocks. The first error ends the run by an exception.
void Compiler::Run() {
    while (Peek().kind != Token::End) {
        if (Accept("LANGUAGE")) {
            long long a = Expression();
            Expect(",");
            long long b = Expression();
            language_ = static_cast<int>((b << 10) | a);
            continue;
        }
        if (Accept("STRINGTABLE")) {
            StringTable();
            continue;
        }
        // A fresh Resource for each statement, passed by value to its reader, which completes its
        // copy and adds that to resources_.
        Resource r;
        r.language = language_;
        NameOf(&r);
        const Token& type = Next();
        if (type.kind != Token::Name)
            Fail("expected a resource type");
        std::string kind = Upper(type.text);
        if (kind == "DIALOG" || kind == "DIALOGEX")
            Dialog(r, kind == "DIALOGEX");
        else if (kind == "MENU" || kind == "MENUEX")
            Menu(r, kind == "MENUEX");
        else if (kind == "ACCELERATORS")
            Accelerators(r);
        else if (kind == "BITMAP")
            Bitmap(r);
        else if (kind == "ICON")
            IconOrCursor(r, false);
        else if (kind == "CURSOR")
            IconOrCursor(r, true);
        else if (kind == "RCDATA")
            RcData(r, 10);
        else if (kind == "TOOLBAR")
            ToolBar(r);
        else if (kind == "TEXTINCLUDE" || kind == "DESIGNINFO" || kind == "GUIDELINES") {
            // Editor bookkeeping: skipped with its nested blocks.
            while (!AtBlockStart() && Peek().kind != Token::End)
                Next();
            // The opening token raises the depth to 1 and its matching END brings it back to 0,
            // which ends the loop; inner blocks only raise and lower it in between. When no block
            // follows, the first round meets the end of the script and fails.
            int depth = 0;
            do {
                if (AtBlockStart())
                    ++depth;
                else if (AtBlockEnd())
                    --depth;
                if (Peek().kind == Token::End)
                    Fail("unterminated block");
                Next();
            } while (depth > 0);
        } else if (kind == "VERSIONINFO" || kind == "FONT" || kind == "MESSAGETABLE" || kind == "HTML" ||
                   kind == "DLGINCLUDE" || kind == "PLUGPLAY" || kind == "VXD" || kind == "ANICURSOR" ||
                   kind == "ANIICON" || kind == "DLGINIT") {
            // Back to the type's own token, so that the message points at it and not at what
            // follows.
            --pos_;
            Fail("unsupported resource type " + type.text);
        } else {
            // A type of the module's own, by name: raw bytes as RCDATA has them.
            r.typeName = kind;
            RcData(r, 0);
        }
    }
    // A tool bar shows the images of the bitmap of its own id.
    for (const auto& [bar, file, line] : toolBars_) {
        // Checked only after the whole script, so the BITMAP may stand before or after its
        // TOOLBAR. Number and text must both agree; the language is not compared.
        bool found = false;
        for (const Resource& res : resources_)
            if (res.typeId == 2 && res.nameId == bar.nameId && res.nameText == bar.nameText)
                found = true;
        if (!found)
            throw RcError(file, line,
                          "TOOLBAR " + (bar.nameText.empty() ? std::to_string(bar.nameId) : bar.nameText) +
                              " has no BITMAP of the same id");
    }
    // String tables: blocks of 16 strings, block n holding ids (n-1)*16 ... n*16-1.
    std::map<std::pair<int, int>, std::vector<std::string>> blocks;
    // Kept apart from the texts because an empty string is a valid definition; without it, a
    // second definition after an empty one would go unnoticed.
    std::map<std::pair<int, int>, std::vector<bool>> present;
    for (const StringEntry& e : strings_) {
        // Id 17 goes to block 17 / 16 + 1 = 2, place 1. The language is part of the key, so the
        // same id may be defined once in each language.
        auto key = std::make_pair(e.id / 16 + 1, e.language);
        auto& b = blocks[key];
        auto& p = present[key];
        if (b.empty()) {
            b.resize(16);
            p.assign(16, false);
        }
        if (p[static_cast<size_t>(e.id % 16)])
            throw RcError("", 0, "string " + std::to_string(e.id) + " is defined twice");
        p[static_cast<size_t>(e.id % 16)] = true;
        b[static_cast<size_t>(e.id % 16)] = e.text;
    }
    for (auto& [key, texts] : blocks) {
        Resource r;
        r.typeId = 6;
        r.nameId = key.first;
        r.language = key.second;
        Bin bin;
        // All 16 places are written, each as its length in UTF-16 units followed by the text
        // without a closing zero. "Hi" becomes 02 00 48 00 69 00, and an id without a string is
        // just a length of 0, which keeps the later places findable.
        for (const std::string& t : texts) {
            Bin units;
            units.Text(t);
            bin.U16(static_cast<unsigned>(units.b.size() / 2));
            bin.b.insert(bin.b.end(), units.b.begin(), units.b.end());
        }
        r.data = bin.b;
        resources_.push_back(r);
    }
}

// Only collects the entries, each with the language in force, since the strings of one block may
// be spread over several tables. Run packs them at the end.
void Compiler::StringTable() {
    SkipOptions();
    BlockStart();
    while (!AtBlockEnd()) {
        if (Peek().kind == Token::End)
            Fail("STRINGTABLE without END");
        long long id = Expression();
        if (id < 0 || id > 0xFFFF)
            Fail("a string number must be 0..65535");
        Accept(",");
        strings_.push_back({static_cast<int>(id), Text(), language_});
    }
    Next();
}

// Reads the dialog's frame, then its controls into a list, and writes the template only
// afterwards, because the header holds the number of controls and comes before them. The extended
// form differs in field order, field widths and the extra font fields.
void Compiler::Dialog(Resource r, bool extended) {
    r.typeId = 5;
    SkipOptions();
    int x = static_cast<int>(Expression());
    Expect(",");
    int y = static_cast<int>(Expression());
    Expect(",");
    int cx = static_cast<int>(Expression());
    Expect(",");
    int cy = static_cast<int>(Expression());
    if (extended && Accept(","))
        Expression(); // help id
    // The style of a dialog without a STYLE line. A STYLE line replaces it altogether, as Style
    // then starts from 0.
    unsigned long style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    unsigned long exStyle = 0;
    bool styleGiven = false;
    std::string caption, className, menuText, fontFace;
    int menuId = 0, fontSize = 0, fontWeight = 0, fontItalic = 0, fontCharset = 1;
    bool hasCaption = false, hasFont = false;
    for (;;) {
        if (Accept("STYLE")) {
            style = Style(0);
            styleGiven = true;
        } else if (Accept("EXSTYLE")) {
            exStyle = Style(0);
        } else if (Accept("CAPTION")) {
            caption = Text();
            hasCaption = true;
        } else if (Accept("CLASS")) {
            className = Peek().kind == Token::String ? Text() : Next().text;
        } else if (Accept("MENU")) {
            // A scratch resource, used only to let NameOf decide whether the menu is given by
            // number or by name.
            Resource m;
            NameOf(&m);
            menuId = m.nameId;
            menuText = m.nameText;
        } else if (Accept("FONT")) {
            fontSize = static_cast<int>(Expression());
            Expect(",");
            fontFace = Text();
            hasFont = true;
            if (Accept(",")) {
                fontWeight = static_cast<int>(Expression());
                if (Accept(",")) {
                    fontItalic = static_cast<int>(Expression());
                    if (Accept(","))
                        fontCharset = static_cast<int>(Expression());
                }
            }
        } else if (Peek().kind == Token::Name && !AtBlockStart() &&
                   (IsName(Peek(), "LANGUAGE") || IsName(Peek(), "CHARACTERISTICS") ||
                    IsName(Peek(), "VERSION"))) {
            // SkipOptions takes these along with any further options after them. Every other token
            // ends the loop, and BlockStart then insists on BEGIN.
            SkipOptions();
        } else {
            break;
        }
    }
    // A caption needs a title bar to show in, but a style the script spells out is left as given.
    if (hasCaption && !styleGiven)
        style |= WS_CAPTION;
    // The flag tells whoever reads the template that font fields follow the caption. The writing
    // below tests this same flag, so the two cannot disagree.
    if (hasFont)
        style |= DS_SETFONT;

    // One control as parsed. A nonzero atom names a predefined window class and cls is then
    // unused; likewise a nonzero textOrdinal takes the place of text.
    struct Item {
        std::string cls;
        int atom = 0;
        std::string text;
        int textOrdinal = 0;
        long long id = 0;
        int x = 0, y = 0, cx = 0, cy = 0;
        unsigned long style = 0, exStyle = 0;
    };
    std::vector<Item> items;
    BlockStart();
    while (!AtBlockEnd()) {
        if (Peek().kind != Token::Name)
            Fail("expected a control statement");
        std::string kw = Upper(Next().text);
        Item it;
        const unsigned long base = WS_CHILD | WS_VISIBLE;
        // The first field of controls that show something: a quoted text, or the number of a
        // resource such as an icon.
        auto textField = [&]() {
            if (Peek().kind == Token::String) {
                it.text = Text();
            } else {
                long long v = Expression();
                if (v < 0 || v > 0xFFFF)
                    Fail("a resource number must be 0..65535");
                it.textOrdinal = static_cast<int>(v);
            }
        };
        // Reads x, y, cx, cy and then the optional style and extended style. With sizeOptional the
        // statement may stop after y, leaving the size 0 for ICON. In that case Accept has already
        // taken the comma before cx when a size does follow, hence the separate Expect for the
        // other controls.
        auto rectAndStyle = [&](unsigned long defaults, bool sizeOptional) {
            it.x = static_cast<int>(Expression());
            Expect(",");
            it.y = static_cast<int>(Expression());
            if (sizeOptional && !Accept(",")) {
                it.style = base | defaults;
                return;
            }
            if (!sizeOptional)
                Expect(",");
            it.cx = static_cast<int>(Expression());
            Expect(",");
            it.cy = static_cast<int>(Expression());
            it.style = base | defaults;
            if (Accept(",")) {
                // Starts from the defaults, so the script adds to them and must write NOT to
                // remove one, as in NOT WS_VISIBLE.
                it.style = Style(base | defaults);
                if (Accept(",")) {
                    it.exStyle = Style(0);
                    if (extended && Accept(","))
                        Expression();
                }
            }
        };
        struct Kind {
            const char* name;
            const char* cls;
            int atom;
            unsigned long style;
            bool hasText;
        };
        // The control statements of common shape, with the class code and default style of each.
        // Where hasText is false the statement begins with the id, since such controls have no
        // text of their own here.
        static const Kind kinds[] = {
            {"LTEXT", "", 0x82, SS_LEFT | WS_GROUP, true},
            {"RTEXT", "", 0x82, SS_RIGHT | WS_GROUP, true},
            {"CTEXT", "", 0x82, SS_CENTER | WS_GROUP, true},
            {"PUSHBUTTON", "", 0x80, BS_PUSHBUTTON | WS_TABSTOP, true},
            {"DEFPUSHBUTTON", "", 0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
            {"PUSHBOX", "", 0x80, BS_PUSHBOX | WS_TABSTOP, true},
            {"CHECKBOX", "", 0x80, BS_CHECKBOX | WS_TABSTOP, true},
            {"AUTOCHECKBOX", "", 0x80, BS_AUTOCHECKBOX | WS_TABSTOP, true},
            {"STATE3", "", 0x80, BS_3STATE | WS_TABSTOP, true},
            {"AUTO3STATE", "", 0x80, BS_AUTO3STATE | WS_TABSTOP, true},
            {"RADIOBUTTON", "", 0x80, BS_RADIOBUTTON, true},
            {"AUTORADIOBUTTON", "", 0x80, BS_AUTORADIOBUTTON, true},
            {"GROUPBOX", "", 0x80, BS_GROUPBOX, true},
            {"EDITTEXT", "", 0x81, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
            {"LISTBOX", "", 0x83, 0x0001 | WS_BORDER, false},
            {"SCROLLBAR", "", 0x84, 0x0000, false},
            {"COMBOBOX", "", 0x85, 0x0001 | WS_TABSTOP, false},
        };
        bool known = false;
        for (const Kind& k : kinds) {
            if (kw != k.name)
                continue;
            known = true;
            it.atom = k.atom;
            if (k.hasText) {
                textField();
                Expect(",");
            }
            it.id = Expression();
            Expect(",");
            // The two low bits hold one value and are not separate flags: adding CBS_DROPDOWN (2)
            // to a default of 1 would give 3, which is CBS_DROPDOWNLIST. So the default is removed
            // before the script's style is added and put back only when those bits stay 0.
            if (it.atom == 0x85) {
                // A combo box's kind is the one given (CBS_DROPDOWN stays a
                // drop-down), simple when none is.
                rectAndStyle(k.style & ~0x3ul, false);
                if ((it.style & 0x3) == 0)
                    it.style |= 0x0001;
            } else {
                rectAndStyle(k.style, false);
            }
        }
        if (!known && kw == "ICON") {
            known = true;
            it.atom = 0x82;
            // An icon may be named without quotes. A name known to Constants is left to textField,
            // which evaluates it as a number.
            if (Peek().kind == Token::Name && !Constants().count(Peek().text))
                it.text = Next().text;
            else
                textField();
            Expect(",");
            it.id = Expression();
            Expect(",");
            rectAndStyle(SS_ICON, true);
        }
        // The general form, with the class written out. Its style stands before the position and
        // is required, unlike in the short statements.
        if (!known && kw == "CONTROL") {
            known = true;
            textField();
            Expect(",");
            it.id = Expression();
            Expect(",");
            std::string cls = Peek().kind == Token::String ? Text() : Next().text;
            static const std::pair<const char*, int> atoms[] = {{"BUTTON", 0x80},    {"EDIT", 0x81},
                                                                {"STATIC", 0x82},    {"LISTBOX", 0x83},
                                                                {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
            // The predefined class names match in any case and become their codes; another class
            // is kept by name exactly as written.
            for (const auto& [n, a] : atoms)
                if (Upper(cls) == n)
                    it.atom = a;
            if (!it.atom)
                it.cls = cls;
            Expect(",");
            it.style = Style(WS_CHILD | WS_VISIBLE);
            Expect(",");
            it.x = static_cast<int>(Expression());
            Expect(",");
            it.y = static_cast<int>(Expression());
            Expect(",");
            it.cx = static_cast<int>(Expression());
            Expect(",");
            it.cy = static_cast<int>(Expression());
            if (Accept(",")) {
                it.exStyle = Style(0);
                if (extended && Accept(","))
                    Expression();
            }
        }
        if (!known) {
            --pos_;
            Fail("unknown control statement " + kw);
        }
        // -1 is allowed for controls that need no id of their own and is cut to the field's width
        // on writing: 0xFFFF in the plain form, 0xFFFFFFFF in the extended one.
        if (it.id < -1 || it.id > (extended ? 0x7FFFFFFFLL : 0xFFFFLL))
            Fail("a control id is out of range");
        items.push_back(it);
    }
    Next();
    if (items.size() > 0xFFFF)
        Fail("too many controls");

    Bin b;
    // The extended template opens with version 1 and the mark 0xFFFF, by which it is told from the
    // plain one. It also has the extended style before the style, here and in each control, where
    // the plain form has them the other way round.
    if (extended) {
        b.U16(1);
        b.U16(0xFFFF);
        b.U32(0);
        b.U32(exStyle);
        b.U32(style);
    } else {
        b.U32(style);
        b.U32(exStyle);
    }
    b.U16(static_cast<unsigned>(items.size()));
    b.U16(static_cast<unsigned>(x));
    b.U16(static_cast<unsigned>(y));
    b.U16(static_cast<unsigned>(cx));
    b.U16(static_cast<unsigned>(cy));
    // 0xFFFF announces a number in place of a text. Without a number the text is written, and an
    // empty one is just the zero unit that means no menu.
    if (menuId) {
        b.U16(0xFFFF);
        b.U16(static_cast<unsigned>(menuId));
    } else {
        b.TextZ(menuText);
    }
    b.TextZ(className);
    b.TextZ(caption);
    if (style & DS_SETFONT) {
        b.U16(static_cast<unsigned>(fontSize));
        if (extended) {
            b.U16(static_cast<unsigned>(fontWeight));
            b.U8(static_cast<unsigned>(fontItalic));
            b.U8(static_cast<unsigned>(fontCharset));
        }
        b.TextZ(fontFace);
    }
    for (const Item& it : items) {
        // Each control starts on a four-byte boundary of the template. The padding comes before
        // the control, so none is left after the last one.
        b.Align4();
        if (extended) {
            b.U32(0);
            b.U32(it.exStyle);
            b.U32(it.style);
        } else {
            b.U32(it.style);
            b.U32(it.exStyle);
        }
        b.U16(static_cast<unsigned>(it.x));
        b.U16(static_cast<unsigned>(it.y));
        b.U16(static_cast<unsigned>(it.cx));
        b.U16(static_cast<unsigned>(it.cy));
        if (extended)
            b.U32(static_cast<unsigned long>(it.id));
        else
            b.U16(static_cast<unsigned>(it.id));
        if (it.atom) {
            b.U16(0xFFFF);
            b.U16(static_cast<unsigned>(it.atom));
        } else {
            b.TextZ(it.cls);
        }
        if (it.textOrdinal) {
            b.U16(0xFFFF);
            b.U16(static_cast<unsigned>(it.textOrdinal));
        } else {
            b.TextZ(it.text);
        }
        // The size of the control's creation data, of which there is none.
        b.U16(0);
    }
    r.data = b.b;
    resources_.push_back(r);
}

// Works in two passes: items parses the nested blocks into a tree of Nodes, then write packs the
// tree. The tree is needed because each item's flags say whether it is the last of its list, which
// is not known while it is being parsed.
void Compiler::Menu(Resource r, bool extended) {
    r.typeId = 4;
    SkipOptions();
    // One menu entry of either form: type and state are filled for MENUEX, flags for MENU.
    struct Node {
        bool popup = false;
        bool separator = false;
        std::string text;
        long long id = 0;
        unsigned long type = 0, state = 0, flags = 0;
        std::vector<Node> children;
    };
    // Held in a std::function because the lambda calls itself for the block of each POPUP.
    std::function<void(std::vector<Node>*, int)> items = [&](std::vector<Node>* out, int depth) {
        // Bounds the recursion, here and in write, which walks the same tree. The top list has
        // depth 0.
        if (depth > 16)
            Fail("menus nested too deeply");
        BlockStart();
        while (!AtBlockEnd()) {
            if (Peek().kind == Token::End)
                Fail("MENU without END");
            Node n;
            if (Accept("POPUP")) {
                n.popup = true;
                n.text = Text();
            } else if (Accept("MENUITEM")) {
                if (Accept("SEPARATOR")) {
                    n.separator = true;
                    out->push_back(n);
                    continue;
                }
                n.text = Text();
            } else {
                Fail("expected POPUP or MENUITEM");
            }
            if (extended) {
                // The numbers after the text may be left off from the end, or left empty between
                // two commas. In "Open", , 0x4 the id keeps its 0 and the type is 4.
                if (Accept(",")) {
                    if (!(Peek().kind == Token::Punct && Peek().text == ","))
                        n.id = Expression();
                    if (Accept(",")) {
                        if (!(Peek().kind == Token::Punct && Peek().text == ","))
                            n.type = static_cast<unsigned long>(Expression());
                        if (Accept(",")) {
                            if (!(Peek().kind == Token::Punct && Peek().text == ","))
                                n.state = static_cast<unsigned long>(Expression());
                            if (n.popup && Accept(","))
                                Expression();
                        }
                    }
                }
                if (n.type & MFT_SEPARATOR)
                    n.separator = true;
            } else {
                // A popup has no id in the plain form, neither in the script nor in the packed
                // data.
                if (!n.popup) {
                    Expect(",");
                    n.id = Expression();
                }
                // Commas between the options are optional. The first token that is no option ends
                // the list and is left for the caller.
                for (;;) {
                    Accept(",");
                    if (Accept("CHECKED"))
                        n.flags |= MF_CHECKED;
                    else if (Accept("GRAYED"))
                        n.flags |= MF_GRAYED;
                    else if (Accept("INACTIVE"))
                        n.flags |= MF_DISABLED;
                    else if (Accept("HELP"))
                        n.flags |= MF_HELP;
                    else if (Accept("MENUBARBREAK"))
                        n.flags |= MF_MENUBARBREAK;
                    else if (Accept("MENUBREAK"))
                        n.flags |= MF_MENUBREAK;
                    else
                        break;
                }
            }
            // The children must be read before push_back, because out receives a copy of n.
            if (n.popup)
                items(&n.children, depth + 1);
            out->push_back(n);
        }
        Next();
    };
    std::vector<Node> top;
    items(&top, 0);
    Bin b;
    std::function<void(const std::vector<Node>&)> write = [&](const std::vector<Node>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Node& n = list[i];
            bool last = i + 1 == list.size();
            if (extended) {
                b.U32(n.separator ? (n.type | MFT_SEPARATOR) : n.type);
                b.U32(n.state);
                b.U32(static_cast<unsigned long>(n.id));
                // The low bits of this word give the structure: 0x80 closes the current list and
                // 0x01 says that a list of children follows, so a popup standing last has 0x81.
                b.U16((last ? 0x80 : 0) | (n.popup ? 0x01 : 0));
                b.TextZ(n.text);
                // The text has any length, so the padding puts the popup's next field or the
                // following item back on a four-byte boundary.
                b.Align4();
                if (n.popup) {
                    b.U32(0);
                    write(n.children);
                }
            } else if (n.separator) {
                b.U16(last ? MF_END : 0);
                b.U16(0);
                b.U16(0);
            } else {
                // The reader of the packed menu finds the end of a list by MF_END alone, and knows
                // from MF_POPUP that no id follows and that the children come straight after the
                // text.
                b.U16(static_cast<unsigned>(n.flags | (n.popup ? MF_POPUP : 0) | (last ? MF_END : 0)));
                if (!n.popup)
                    b.U16(static_cast<unsigned>(n.id));
                b.TextZ(n.text);
                if (n.popup)
                    write(n.children);
            }
        }
    };
    if (top.empty())
        Fail("a menu needs at least one item");
    if (extended) {
        b.U16(1);
        // The distance from behind this word to the first item, which is the four bytes of the
        // zero that follows.
        b.U16(4);
        b.U32(0);
    } else {
        b.U16(0);
        b.U16(0);
    }
    write(top);
    r.data = b.b;
    resources_.push_back(r);
}

// Each entry becomes four words, eight bytes: flags, key, command and a zero. The entries are
// written while parsing, and the last one is marked afterwards.
void Compiler::Accelerators(Resource r) {
    r.typeId = 9;
    SkipOptions();
    BlockStart();
    Bin b;
    size_t count = 0;
    while (!AtBlockEnd()) {
        if (Peek().kind == Token::End)
            Fail("ACCELERATORS without END");
        unsigned key = 0;
        bool fromText = false;
        std::string text;
        if (Peek().kind == Token::String) {
            text = Text();
            fromText = true;
            // ^ and a letter give the control character: for ^C, 0x43 - 0x40 = 3.
            if (text.size() == 2 && text[0] == '^')
                key = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(text[1])) - 0x40);
            else if (text.size() == 1)
                key = static_cast<unsigned char>(text[0]);
            else
                Fail("an accelerator text must be one character or ^ and a letter");
        } else {
            key = static_cast<unsigned>(Expression());
        }
        Expect(",");
        long long cmd = Expression();
        unsigned flags = 0;
        bool virtkey = false;
        while (Accept(",")) {
            if (Accept("VIRTKEY"))
                virtkey = true;
            else if (Accept("ASCII"))
                virtkey = false;
            else if (Accept("NOINVERT"))
                flags |= FNOINVERT;
            else if (Accept("ALT"))
                flags |= FALT;
            else if (Accept("SHIFT"))
                flags |= FSHIFT;
            else if (Accept("CONTROL"))
                flags |= FCONTROL;
            else
                Fail("unknown accelerator option");
        }
        // Virtual-key codes of letters are those of the capitals, so "a" with VIRTKEY becomes
        // 0x41. This waits until all options are read, as VIRTKEY may come after the others.
        if (virtkey) {
            flags |= FVIRTKEY;
            if (fromText)
                key = static_cast<unsigned>(std::toupper(static_cast<int>(key)));
        } else if (flags & (FSHIFT | FCONTROL)) {
            Fail("SHIFT and CONTROL need VIRTKEY");
        }
        if (cmd < 0 || cmd > 0xFFFF)
            Fail("an accelerator command must be 0..65535");
        b.U16(flags);
        b.U16(key);
        b.U16(static_cast<unsigned>(cmd));
        b.U16(0);
        ++count;
    }
    Next();
    if (count == 0)
        Fail("an accelerator table needs at least one entry");
    // With three entries this is byte 16, the low byte of the last entry's flags. The check above
    // makes sure that there is an entry to mark.
    b.b[(count - 1) * 8] |= 0x80; // the last entry
    r.data = b.b;
    resources_.push_back(r);
}

// Returns the whole content of a file named in the script. Callers have just taken the name, so
// the token before pos_ gives the script file from which lexer_ resolves it and the place to
// report. A file is added to dataFiles_ only once it could be opened.
std::vector<unsigned char> Compiler::ReadFileFor(const std::string& name) {
    const Token& at = toks_[pos_ ? pos_ - 1 : 0];
    std::string path = lexer_.Resolve(name, at.file);
    if (path.empty())
        throw RcError(at.file, at.line, "cannot find the file " + name);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RcError(at.file, at.line, "cannot read the file " + path);
    dataFiles_.push_back(path);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Checks the bitmap file and keeps it without its 14-byte file header, which a bitmap resource
// does not have. All sizes are checked before any bytes are copied.
void Compiler::Bitmap(Resource r) {
    r.typeId = 2;
    SkipOptions();
    std::string name = Text();
    std::vector<unsigned char> f = ReadFileFor(name);
    // Reports at the token taken last, the file name, because the fault lies in that file; Fail
    // would name the token after it.
    auto bad = [&](const char* why) {
        throw RcError(toks_[pos_ - 1].file, toks_[pos_ - 1].line, name + ": " + why);
    };
    // Makes sure that the fixed fields read below, up to offset 49, are there.
    if (f.size() < 14 + 40 || f[0] != 'B' || f[1] != 'M')
        bad("not a bitmap file");
    uint32_t offBits = Rd32(f, 10);
    uint32_t headerSize = Rd32(f, 14);
    if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > f.size())
        bad("unsupported bitmap header");
    int32_t width = static_cast<int32_t>(Rd32(f, 18));
    int32_t height = static_cast<int32_t>(Rd32(f, 22));
    unsigned bpp = Rd16(f, 28);
    uint32_t compression = Rd32(f, 30);
    uint32_t used = Rd32(f, 46);
    // A negative height means rows stored from the top down. The limits also make sure that it can
    // be negated below.
    if (width <= 0 || width > 32768 || height == 0 || height > 32768 || height < -32768)
        bad("bad bitmap size");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        bad("unsupported bits per pixel");
    // Method 0 is plain pixels. Method 3 is plain as well but uses colour masks, which exist for
    // 16 and 32 bits only.
    if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
        bad("compressed bitmaps are not supported");
    // Up to 8 bits per pixel a count of 0 means a full table: 16 colours for 4 bits, 256 for 8.
    size_t colours =
        bpp <= 8 ? (used && used <= (1u << bpp) ? used : (1u << bpp)) : (used <= 256 ? used : 256);
    // With the 40-byte header the three colour masks stand behind it; longer headers hold them
    // inside.
    size_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
    size_t tableEnd = 14 + headerSize + masks + colours * 4;
    size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    // Rows are filled up to whole groups of 32 bits. For a width of 5 at 24 bits, (120 + 31) / 32
    // * 4 gives 16 bytes for 15 used.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // offBits is compared with the file size before it is subtracted from it, so the difference
    // cannot wrap around.
    if (tableEnd > f.size() || offBits < tableEnd || offBits > f.size() || stride * rows > f.size() - offBits)
        bad("the bitmap file is truncated");
    // The packed form: header and colours followed straight by the bits.
    r.data.assign(f.begin() + 14, f.begin() + static_cast<long>(tableEnd));
    // The bits are taken from offBits and placed right behind the colours, so a gap between the
    // two in the file disappears.
    r.data.insert(r.data.end(), f.begin() + offBits, f.begin() + static_cast<long>(offBits + stride * rows));
    resources_.push_back(r);
}

// Splits an icon or cursor file into one resource for each image and a group resource that lists
// them by number. The group is what carries the script's name; the images get running numbers from
// nextImageId_, which icons and cursors share.
void Compiler::IconOrCursor(Resource r, bool cursor) {
    SkipOptions();
    std::string name = Text();
    std::vector<unsigned char> f = ReadFileFor(name);
    auto bad = [&](const char* why) {
        throw RcError(toks_[pos_ - 1].file, toks_[pos_ - 1].line, name + ": " + why);
    };
    if (f.size() < 6 || Rd16(f, 0) != 0 || Rd16(f, 2) != (cursor ? 2 : 1))
        bad(cursor ? "not a cursor file" : "not an icon file");
    // The file starts with a 6-byte header, followed by a 16-byte entry for each image; all
    // entries must fit before any is read.
    unsigned count = Rd16(f, 4);
    if (count == 0 || 6 + static_cast<size_t>(count) * 16 > f.size())
        bad("bad image count");
    Bin group;
    group.U16(0);
    group.U16(cursor ? 2 : 1);
    unsigned kept = 0;
    std::vector<Resource> images;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = 6 + static_cast<size_t>(i) * 16;
        uint32_t bytes = Rd32(f, e + 8), offset = Rd32(f, e + 12);
        // offset is checked first so that the subtraction cannot wrap around. At least 40 bytes
        // are required so that the header fields read below lie inside the image.
        if (offset > f.size() || bytes > f.size() - offset || bytes < 40)
            bad("an image lies outside the file");
        if (f[offset] == 0x89 && f[offset + 1] == 'P')
            continue; // compressed images are left out; the others serve
        uint32_t headerSize = Rd32(f, offset);
        if (headerSize < 40 || headerSize > bytes)
            bad("an image has a bad header");
        unsigned bpp = Rd16(f, offset + 14);
        Resource img;
        img.typeId = cursor ? 1 : 3;
        img.nameId = nextImageId_++;
        img.language = language_;
        // In a cursor file these two words of the entry are the hot spot. A cursor resource has
        // them in front of its image, so its data is four bytes longer than in the file, and the
        // size in the group counts them.
        if (cursor) {
            Bin hot;
            hot.U16(Rd16(f, e + 4));
            hot.U16(Rd16(f, e + 6));
            img.data = hot.b;
        }
        img.data.insert(img.data.end(), f.begin() + offset, f.begin() + static_cast<long>(offset + bytes));
        images.push_back(img);
        int32_t w = static_cast<int32_t>(Rd32(f, offset + 4)), h2 = static_cast<int32_t>(Rd32(f, offset + 8));
        // The two kinds of group entry have the same length but differ in front: a cursor has its
        // width and height as words from the image header, an icon has the bytes for width, height
        // and colours from the file's entry.
        if (cursor) {
            group.U16(static_cast<unsigned>(w));
            group.U16(static_cast<unsigned>(h2));
            group.U16(1);
            group.U16(bpp);
            group.U32(static_cast<unsigned long>(img.data.size()));
        } else {
            group.U8(f[e]);
            group.U8(f[e + 1]);
            group.U8(f[e + 2]);
            group.U8(0);
            group.U16(1);
            group.U16(bpp);
            group.U32(bytes);
        }
        group.U16(static_cast<unsigned>(img.nameId));
        ++kept;
    }
    if (kept == 0)
        bad("no uncompressed image in the file");
    // The count belongs behind the first two words, but is known only now because compressed
    // images were left out. A file with 3 entries, one of them compressed, gets 2 here.
    group.b.insert(group.b.begin() + 4,
                   {static_cast<unsigned char>(kept & 0xFF), static_cast<unsigned char>(kept >> 8)});
    for (Resource& img : images)
        resources_.push_back(img);
    r.typeId = cursor ? 12 : 14;
    r.data = group.b;
    resources_.push_back(r);
}

// Serves RCDATA (type 10) and types given by name, where typeId is 0 and typeName is already set.
// The data is either a file taken as it is or a block of texts and numbers.
void Compiler::RcData(Resource r, int typeId) {
    r.typeId = typeId;
    // A LANGUAGE among the options holds for this resource only.
    const int language = language_;
    SkipOptions();
    r.language = language_;
    language_ = language;
    if (Peek().kind == Token::String && !AtBlockStart()) {
        r.data = ReadFileFor(Text());
        resources_.push_back(r);
        return;
    }
    BlockStart();
    Bin b;
    while (!AtBlockEnd()) {
        if (Peek().kind == Token::End)
            Fail("RCDATA without END");
        if (Peek().kind == Token::String) {
            std::string s = Text();
            // The bytes go in as they are, without conversion to UTF-16 and without a closing
            // zero.
            b.b.insert(b.b.end(), s.begin(), s.end());
        } else {
            // Looked up before Expression takes the token, because the suffix is in its text and
            // not in its value: 5L is written as 05 00 00 00, 5 as 05 00.
            bool isLong = Peek().kind == Token::Number && !Peek().text.empty() &&
                          (Peek().text.back() == 'L' || Peek().text.back() == 'l');
            long long v = Expression();
            if (isLong)
                b.U32(static_cast<unsigned long>(v));
            else
                b.U16(static_cast<unsigned>(v));
        }
        Accept(",");
    }
    Next();
    r.data = b.b;
    resources_.push_back(r);
}

// A tool bar: the size of its buttons' images and their commands, 0 for a
// separator (version 1, width, height, count, then the commands; all WORDs).
void Compiler::ToolBar(Resource r) {
    // The TOOLBAR keyword itself. Its place is kept with the tool bar for the check at the end of
    // Run, where pos_ no longer points anywhere near it.
    const Token& at = toks_[pos_ - 1];
    std::string file = at.file;
    int line = at.line;
    r.typeId = 241;
    SkipOptions();
    long long width = Expression();
    Expect(",");
    long long height = Expression();
    if (width <= 0 || width > 0xFFFF || height <= 0 || height > 0xFFFF)
        Fail("a tool bar's button size must be 1..65535");
    SkipOptions();
    BlockStart();
    std::vector<unsigned> items;
    while (!AtBlockEnd()) {
        if (Peek().kind == Token::End)
            Fail("TOOLBAR without END");
        if (Accept("SEPARATOR")) {
            items.push_back(0);
        } else if (Accept("BUTTON")) {
            long long id = Expression();
            // 0 is refused because in the packed list it stands for a separator.
            if (id <= 0 || id > 0xFFFF)
                Fail("a tool bar button's command must be 1..65535");
            items.push_back(static_cast<unsigned>(id));
        } else {
            Fail("expected BUTTON or SEPARATOR");
        }
    }
    Next();
    if (items.size() > 0xFFFF)
        Fail("too many tool bar buttons");
    Bin b;
    b.U16(1);
    b.U16(static_cast<unsigned>(width));
    b.U16(static_cast<unsigned>(height));
    b.U16(static_cast<unsigned>(items.size()));
    for (unsigned id : items)
        b.U16(id);
    r.data = b.b;
    resources_.push_back(r);
    // A copy for Run's check, which needs only the number or name and the place in the script.
    toolBars_.push_back({r, file, line});
}

} // namespace kn::rc

/*
 * Turns a resource script and the files it includes into one flat list of tokens, with macros
 * already expanded. Load starts LoadFile, which strips comments, joins continued lines and then
 * hands each line either to Directive or to Tokenize and Emit. Directive changes the shared macro
 * table and condition stack, and for an include it calls LoadFile again, so the included tokens
 * land at the point of the directive. Because macros and conditions are shared by all files and
 * change as lines are read, the order of reading decides what each line yields. Errors are thrown
 * as RcError with file and line.
 */
#include "tools/rc/RcLexer.h"

#include "platform/base/Utf8.h"

#include <cctype>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kn::rc {

namespace {

// Only a regular file counts, so a folder that happens to have the wanted name is passed over and
// the search goes on.
bool Exists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "res/app.rc" gives "res" and a bare "app.rc" gives ".". For "/app.rc" the result is empty, which
// still works because Resolve adds the slash itself.
std::string Folder(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? "." : p.substr(0, s);
}


} // namespace

// Tries the folder of the naming file first, then the include folders in their given order, and
// the first hit wins. An absolute name is checked as it stands and never searched for. An empty
// result means not found, and the caller decides whether that is an error.
std::string Lexer::Resolve(const std::string& name, const std::string& fromFile) const {
    std::string n = name;
    // Scripts may write paths with backslashes, while the file lookups here split and join on
    // forward slashes.
    for (char& c : n)
        if (c == '\\')
            c = '/';
    if (!n.empty() && n[0] == '/')
        return Exists(n) ? n : "";
    std::string local = Folder(fromFile) + "/" + n;
    if (Exists(local))
        return local;
    for (const std::string& d : includeDirs_)
        if (Exists(d + "/" + n))
            return d + "/" + n;
    return "";
}

void Lexer::Load(const std::string& path) {
    LoadFile(path, 0);
    if (!conds_.empty())
        throw RcError(path, 0, "#if without #endif");
    // The End token closes the list for its reader. Nothing clears the list beforehand, so a
    // second Load would leave an End token in the middle.
    Token end;
    end.kind = Token::End;
    end.file = path;
    tokens_.push_back(end);
}

// Looking at the innermost condition is enough, since Directive already folds the state of the
// enclosing ones into its active flag.
bool Lexer::Active() const {
    return conds_.empty() || conds_.back().active;
}

void Lexer::LoadFile(const std::string& path, int depth) {
    // The script itself has depth 0, so sixteen nested includes pass and the seventeenth throws.
    // This also ends a file that includes itself without a guard.
    if (depth > 16)
        throw RcError(path, 0, "includes nested too deeply");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RcError(path, 0, "cannot open the file");
    // Recorded once the file is open, and once per inclusion, so a header included twice is listed
    // twice.
    files_.push_back(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Lines, with continuation lines joined and comments removed.
    std::string cleaned;
    cleaned.reserve(text.size());
    bool inBlock = false, inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inBlock) {
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                inBlock = false;
                ++i;
                cleaned += ' ';
            } else if (c == '\n') {
                // Line breaks inside a comment are kept, otherwise the line numbers in later
                // messages would be too low.
                cleaned += '\n';
            }
            continue;
        }
        if (inString) {
            cleaned += c;
            if (c == '"' && !(i + 1 < text.size() && text[i + 1] == '"'))
                inString = false;
            else if (c == '"')
                cleaned += text[++i];
            else if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                cleaned += text[++i];
            else if (c == '\n')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            cleaned += c;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // The loop above stops on the line break and the outer loop steps past it, so it has
            // to be put back here.
            cleaned += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            inBlock = true;
            ++i;
        } else if (c != '\r') {
            cleaned += c;
        }
    }
    std::istringstream lines(cleaned);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // Comments are already gone, so a backslash at the end of a // comment joins nothing. A
        // joined line carries the number of its last physical line.
        while (!line.empty() && line.back() == '\\') {
            line.pop_back();
            std::string next;
            if (!std::getline(lines, next))
                break;
            ++lineNo;
            line += next;
        }
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#') {
            Directive(line.substr(first + 1), path, lineNo, depth);
            continue;
        }
        // Tested after the directive check, because #else and #endif must be seen even while lines
        // are being skipped.
        if (!Active())
            continue;
        std::vector<Token> toks;
        Tokenize(line, path, lineNo, &toks);
        for (const Token& t : toks)
            Emit(t, 0);
    }
}

// Expands names at the point of use: with A defined as B and B as 5, A yields 5 even if B was
// defined after A. A macro without a value yields nothing. The depth limit stops a macro that
// names itself; at depth 32 the name goes out as it is.
void Lexer::Emit(const Token& t, int depth) {
    if (t.kind == Token::Name && depth < 32) {
        auto it = macros_.find(t.text);
        if (it != macros_.end()) {
            for (Token m : it->second) {
                // The copy takes the place of use, so errors point at the script line and not at
                // the definition, and the stored macro stays unchanged.
                m.file = t.file;
                m.line = t.line;
                Emit(m, depth + 1);
            }
            return;
        }
    }
    tokens_.push_back(t);
}

// Splits one line into raw tokens without expanding macros, since #define stores them unexpanded
// and defined(X) needs the name itself. Tokens are appended to the output.
void Lexer::Tokenize(const std::string& text, const std::string& file, int line, std::vector<Token>* out) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token t;
        t.file = file;
        t.line = line;
        if (c == '"' || (c == 'L' && i + 1 < text.size() && text[i + 1] == '"')) {
            // \x takes two hex digits in a plain text, four in a wide one.
            int hexDigits = c == 'L' ? 4 : 2;
            // Steps over the L prefix; the next step skips the opening quote.
            if (c == 'L')
                ++i;
            ++i;
            std::string s;
            bool closed = false;
            while (i < text.size()) {
                char d = text[i++];
                if (d == '"') {
                    // A doubled quote inside a text stands for one quote and does not end it.
                    if (i < text.size() && text[i] == '"') {
                        s += '"';
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (d == '\\' && i < text.size()) {
                    char e = text[i++];
                    switch (e) {
                    case 'n':
                        s += '\n';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case 'r':
                        s += '\r';
                        break;
                    case 'a':
                        s += '\b';
                        break;
                    case '0':
                        s += '\0';
                        break;
                    case '\\':
                        s += '\\';
                        break;
                    case '"':
                        s += '"';
                        break;
                    case 'x': {
                        uint32_t v = 0;
                        int n = 0;
                        // Stops at the digit limit even if more hex digits follow: "\x414" gives
                        // 0x41, that is 4 * 16 + 1 = 65, and then the character 4.
                        while (i < text.size() && n < hexDigits &&
                               std::isxdigit(static_cast<unsigned char>(text[i]))) {
                            v = v * 16 +
                                static_cast<uint32_t>(std::stoi(std::string(1, text[i]), nullptr, 16));
                            ++i;
                            ++n;
                        }
                        kn::AppendUtf8(s, v);
                        break;
                    }
                    default:
                        // An unknown escape keeps its backslash, so "\d" stays two characters.
                        s += '\\';
                        s += e;
                        break;
                    }
                    continue;
                }
                s += d;
            }
            if (!closed)
                throw RcError(file, line, "a text without its closing quote");
            t.kind = Token::String;
            t.text = s;
        } else if (std::isdigit(c)) {
            size_t start = i;
            // Takes letters too, so that hex digits and suffixes stay in one token and "12abc" is
            // rejected as a whole instead of splitting into a number and a name.
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i]))))
                ++i;
            std::string num = text.substr(start, i - start);
            while (!num.empty() &&
                   (num.back() == 'L' || num.back() == 'l' || num.back() == 'U' || num.back() == 'u'))
                num.pop_back();
            try {
                size_t used = 0;
                // Base 0 lets the prefix choose: "0x10L" loses its L and gives 16, "010" gives 8.
                // A value too large for long long also throws and ends in the same message.
                t.value = std::stoll(num, &used, 0);
                if (used != num.size())
                    throw std::invalid_argument(num);
            } catch (const std::exception&) {
                throw RcError(file, line, "not a number: " + text.substr(start, i - start));
            }
            t.kind = Token::Number;
            // The text keeps the suffix that the value has lost, so a later reader can still tell
            // 1L from 1.
            t.text = text.substr(start, i - start);
        } else if (std::isalpha(c) || c == '_') {
            size_t start = i;
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                ++i;
            t.kind = Token::Name;
            t.text = text.substr(start, i - start);
        } else {
            t.kind = Token::Punct;
            // Punctuation is always a single character, so "&&" arrives as two tokens, which
            // EvalCondition matches in pairs.
            t.text = std::string(1, static_cast<char>(c));
            ++i;
        }
        out->push_back(t);
    }
}

long long Lexer::EvalCondition(const std::string& expr, const std::string& file, int line) {
    std::vector<Token> toks;
    Tokenize(expr, file, line, &toks);
    // defined(X), numbers, macro names and !, &&, || (enough for headers).
    size_t p = 0;
    // Declared ahead of unary because a parenthesis leads back to the lowest level. The binding
    // runs from ! through && to ||, and all levels advance the shared position p.
    std::function<long long()> orExpr;
    std::function<long long()> unary = [&]() -> long long {
        if (p >= toks.size())
            throw RcError(file, line, "an incomplete #if");
        Token t = toks[p++];
        if (t.kind == Token::Punct && t.text == "!")
            return !unary();
        if (t.kind == Token::Punct && t.text == "(") {
            long long v = orExpr();
            if (p < toks.size() && toks[p].text == ")")
                ++p;
            return v;
        }
        if (t.kind == Token::Name && t.text == "defined") {
            bool paren = p < toks.size() && toks[p].text == "(";
            if (paren)
                ++p;
            if (p >= toks.size())
                throw RcError(file, line, "defined() needs a name");
            bool d = macros_.count(toks[p++].text) != 0;
            if (paren && p < toks.size() && toks[p].text == ")")
                ++p;
            return d;
        }
        if (t.kind == Token::Number)
            return t.value;
        if (t.kind == Token::Name) {
            auto it = macros_.find(t.text);
            // A name has a value only if its macro is exactly one number; any other name,
            // undefined ones included, counts as 0.
            if (it != macros_.end() && it->second.size() == 1 && it->second[0].kind == Token::Number)
                return it->second[0].value;
            return 0;
        }
        throw RcError(file, line, "cannot read the #if condition");
    };
    std::function<long long()> andExpr = [&]() -> long long {
        long long v = unary();
        while (p + 1 < toks.size() && toks[p].text == "&" && toks[p + 1].text == "&") {
            p += 2;
            // The right side is read before the values are combined. Short-circuiting the call
            // would leave its tokens unread.
            long long r = unary();
            v = v && r;
        }
        return v;
    };
    orExpr = [&]() -> long long {
        long long v = andExpr();
        while (p + 1 < toks.size() && toks[p].text == "|" && toks[p + 1].text == "|") {
            p += 2;
            long long r = andExpr();
            v = v || r;
        }
        return v;
    };
    return orExpr();
}

// Handles one directive, given without its #. Conditionals are processed even in skipped regions
// to keep the nesting right; the others take effect only in active ones.
void Lexer::Directive(const std::string& rest, const std::string& file, int line, int depth) {
    std::istringstream in(rest);
    std::string word;
    in >> word;
    std::string tail;
    std::getline(in, tail);
    size_t s = tail.find_first_not_of(" \t");
    tail = s == std::string::npos ? "" : tail.substr(s);
    bool parent = Active();
    if (word == "ifdef" || word == "ifndef") {
        std::istringstream n(tail);
        std::string name;
        n >> name;
        bool v = macros_.count(name) != 0;
        if (word == "ifndef")
            v = !v;
        // The fields are active, taken and parentActive. For "#if 0, #elif 1, #else" the flags
        // start as false, false, true; #elif sets active and taken, and #else then finds taken set
        // and turns active off.
        conds_.push_back({parent && v, v, parent});
        return;
    }
    if (word == "if") {
        // In a skipped region the condition is not evaluated, so one that cannot be read does no
        // harm there.
        bool v = parent && EvalCondition(tail, file, line) != 0;
        conds_.push_back({parent && v, v, parent});
        return;
    }
    if (word == "elif") {
        if (conds_.empty())
            throw RcError(file, line, "#elif without #if");
        Cond& c = conds_.back();
        // Once a branch was taken, later conditions are not even evaluated.
        bool v = !c.taken && c.parentActive && EvalCondition(tail, file, line) != 0;
        c.active = v;
        c.taken = c.taken || v;
        return;
    }
    if (word == "else") {
        if (conds_.empty())
            throw RcError(file, line, "#else without #if");
        Cond& c = conds_.back();
        c.active = c.parentActive && !c.taken;
        c.taken = true;
        return;
    }
    if (word == "endif") {
        if (conds_.empty())
            throw RcError(file, line, "#endif without #if");
        conds_.pop_back();
        return;
    }
    // From here on a skipped region ignores everything, unknown directives included.
    if (!parent)
        return;
    if (word == "include") {
        std::string name = tail;
        if (name.size() >= 2 && (name[0] == '"' || name[0] == '<'))
            name = name.substr(1, name.find_first_of("\">", 1) - 1);
        std::string found = Resolve(name, file);
        if (found.empty()) {
            // Headers of the platform's own build environment are not needed:
            // the compiler knows the style and key names itself.
            if (tail[0] == '<')
                return;
            throw RcError(file, line, "cannot find the included file " + name);
        }
        LoadFile(found, depth + 1);
        return;
    }
    if (word == "define") {
        std::istringstream n(tail);
        std::string name;
        n >> name;
        if (name.empty() || name.find('(') != std::string::npos)
            return; // function-like macros are not used by resource scripts
        std::string value;
        std::getline(n, value);
        std::vector<Token> toks;
        Tokenize(value, file, line, &toks);
        // A later definition of the same name silently replaces the earlier one, and tokens
        // already emitted keep the old value.
        macros_[name] = toks;
        return;
    }
    if (word == "undef") {
        std::istringstream n(tail);
        std::string name;
        n >> name;
        macros_.erase(name);
        return;
    }
    if (word == "pragma" || word == "error" || word == "line" || word.empty())
        return;
    throw RcError(file, line, "unknown directive #" + word);
}

} // namespace kn::rc

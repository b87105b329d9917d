/*
 * Builds a form or other component tree from a text description of nested object blocks. A lexer
 * cuts the text into tokens, and a session with one token of lookahead parses them, creates
 * components from registered classes and sets their properties through tables that each class
 * publishes on demand. References from one component to another are collected while reading and
 * resolved once all text is in, because the target may be described later. A session is therefore
 * used as one or more reads followed by one finish. Any fault on the way frees what the session
 * has created and comes out as an EReadError with the resource name and a line.
 */
#include "platform/vcl/reader/TReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/user/Resources.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TMenu.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/vcl/reader/TPublisher.h"

namespace kn::vcl {

void RegisterStandardClasses();

namespace {

// --- Registries ---

struct NoCase {
    // Orders names without regard to case, so TButton and tbutton are the same key in the class
    // map. This matches the lstrcmpi comparisons used for every other name lookup here.
    bool operator()(const std::string& a, const std::string& b) const {
        return lstrcmpi(a.c_str(), b.c_str()) < 0;
    }
};

// The mutex and both maps are function-local statics, built on first use. A static initialiser
// elsewhere can therefore register a class before this file's own globals would have been ready.
std::mutex& RegistryLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, TClass, NoCase>& Classes() {
    static std::map<std::string, TClass, NoCase> classes;
    return classes;
}

std::map<TClass, std::unique_ptr<TPublisher>>& Publishers() {
    static std::map<TClass, std::unique_ptr<TPublisher>> publishers;
    return publishers;
}

// Returns the table of one class without its ancestors, filling it on the first request. The
// publish callback runs with the registry lock held, and std::mutex is not recursive, so a
// callback must not register classes or look up properties. Entries are never removed and each
// table sits behind its own unique_ptr, so the returned pointer stays valid as the map grows.
const TPublisher* PublisherOf(TClass cls) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& all = Publishers();
    auto it = all.find(cls);
    if (it != all.end())
        return it->second.get();
    auto p = std::make_unique<TPublisher>();
    if (TMetaClass::Publish publish = cls->GetPublish())
        publish(*p);
    return (all[cls] = std::move(p)).get();
}

// --- Tokens ---

struct Token {
    enum Kind { Ident, Integer, Real, String, Symbol, End };
    Kind kind = End;
    std::string text;
    // Zero or positive from the lexer: a minus sign is a separate symbol that ReadValue applies.
    long long integer = 0;
    double real = 0;
    int line = 1;
};

// Carries a line number from the place of an error up to Read or Finish. It derives from
// std::exception and not from Exception, so handlers for Exception between the two let it pass
// with its own line intact.
class Fault : public std::exception {
public:
    Fault(int line, std::string text) : line(line), text(std::move(text)) {}
    int line;
    std::string text;
};

class Lexer {
public:
    // Keeps a reference and not a copy, so the text must outlive the lexer.
    explicit Lexer(const std::string& text) : s_(text) {}

    // The first character alone decides the kind of token. Anything that starts no name, number or
    // string becomes a one-character symbol, so odd characters are refused by the parser and not
    // here. At the end of the text it returns End, however often it is called.
    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= s_.size())
            return t;
        char c = s_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return Identifier(t);
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '$')
            return Number(t);
        if (c == '\'' || c == '#')
            return Text(t);
        t.kind = Token::Symbol;
        t.text = std::string(1, c);
        ++pos_;
        return t;
    }

private:
    void SkipBlanks() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                // Stops in front of the newline so that the outer loop counts it; skipping it here
                // would put later line numbers off by one.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    Token Identifier(Token& t) {
        size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
            ++pos_;
        if (pos_ - start > 255)
            throw Fault(line_, "Name longer than 255 characters");
        t.kind = Token::Ident;
        t.text = s_.substr(start, pos_ - start);
        return t;
    }

    // Reads $ and hex digits, or a decimal with optional fraction and exponent: $FF gives Integer
    // 255, 1.5e3 gives Real 1500. A point counts only when a digit follows it, and an exponent
    // only when it has digits. A letter directly after the number is an error, so 12px is refused
    // and not split into 12 and px.
    Token Number(Token& t) {
        size_t start = pos_;
        if (s_[pos_] == '$') {
            ++pos_;
            size_t digits = pos_;
            while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])))
                ++pos_;
            std::string hex = s_.substr(digits, pos_ - digits);
            if (hex.empty() || hex.size() > 16 ||
                (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))))
                throw Fault(line_, "Bad number " + s_.substr(start, pos_ - start + 1));
            unsigned long long v = std::strtoull(hex.c_str(), nullptr, 16);
            // Sixteen hex digits fit an unsigned 64-bit value but perhaps not the signed field, so
            // $8000000000000000 and above are refused instead of turning negative.
            if (v > 0x7FFFFFFFFFFFFFFFull)
                throw Fault(line_, "Bad number $" + hex);
            t.kind = Token::Integer;
            t.integer = static_cast<long long>(v);
            return t;
        }
        bool real = false;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' &&
            std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t e = pos_ + 1;
            if (e < s_.size() && (s_[e] == '+' || s_[e] == '-'))
                ++e;
            if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
                real = true;
                pos_ = e;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                    ++pos_;
            }
        }
        std::string text = s_.substr(start, pos_ - start);
        if (pos_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
            throw Fault(line_, "Bad number " + text + s_[pos_]);
        // strtod and strtoll set errno on a range error but do not clear it on success, so an old
        // ERANGE would condemn a good number.
        errno = 0;
        if (real) {
            double d = std::strtod(text.c_str(), nullptr);
            if (errno == ERANGE || !std::isfinite(d))
                throw Fault(line_, "Bad number " + text);
            t.kind = Token::Real;
            t.real = d;
        } else {
            long long v = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE)
                throw Fault(line_, "Bad number " + text);
            t.kind = Token::Integer;
            t.integer = v;
        }
        return t;
    }

    // Quoted parts ('' a quote) and #n character codes, written together.
    Token Text(Token& t) {
        // Parts are joined as long as the next one follows without a blank: 'It''s'#13#10 gives
        // It's with a carriage return and a line feed. A blank ends the token, and a further
        // string then needs a plus sign.
        t.kind = Token::String;
        while (pos_ < s_.size()) {
            if (s_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A literal may not run over a line end. The error names the line where the
                    // token began.
                    if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                        throw Fault(t.line, "Unterminated string");
                    if (s_[pos_] == '\'') {
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                            t.text += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    t.text += s_[pos_++];
                }
            } else if (s_[pos_] == '#') {
                ++pos_;
                size_t start = pos_;
                long code = 0;
                if (pos_ < s_.size() && s_[pos_] == '$') {
                    ++pos_;
                    start = pos_;
                    // At most four digits are taken, which keeps strtol far from overflow. A fifth
                    // digit is left standing and trips the alphanumeric check below, so #00065 is
                    // an error while #65 and #$41 both give A. No digits at all gives -1, which
                    // the same check refuses.
                    while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
                           pos_ - start < 4)
                        ++pos_;
                    code =
                        pos_ > start ? std::strtol(s_.substr(start, pos_ - start).c_str(), nullptr, 16) : -1;
                } else {
                    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) &&
                           pos_ - start < 4)
                        ++pos_;
                    code =
                        pos_ > start ? std::strtol(s_.substr(start, pos_ - start).c_str(), nullptr, 10) : -1;
                }
                if (code < 0 || code > 255 ||
                    (pos_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[pos_]))))
                    throw Fault(line_, "Bad character code");
                t.text += static_cast<char>(code);
            } else {
                break;
            }
        }
        return t;
    }

    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
};

// --- Reading ---

struct Fixup {
    // The object that holds the property, which for a dotted path is the inner object and not the
    // component. It is used again in Finish, so it has to stay alive until then.
    TObject* target;
    const TPropInfo* info;
    std::string name;
    std::string where;
    int line;
};

class Session : public TReadContext {
public:
    // Puts the root into its loading state at once. Finish ends that state on success and Fail
    // cancels it on error, so a session needs to reach one of the two.
    explicit Session(TComponent* root) : root_(root) { root_->BeginLoading(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TComponent* Root() const override { return root_; }
    HINSTANCE Instance() const override { return instance_; }
    // Looks the name up in the root's class, not in the class of the component whose event is
    // being set, and binds the handler to the root. An unknown name gives an empty any, leaving
    // the caller to report it; a handler of another signature throws here.
    std::any FindHandler(const std::string& name, std::type_index type) override {
        const THandlerInfo* h = kn::vcl::FindHandler(root_->ClassType(), name);
        if (!h)
            return {};
        if (h->type != type)
            throw EPropertyFault("Event handler " + name + " does not fit this event");
        return h->bind(root_);
    }

    // Reads one description, which must hold exactly one top-level object. It may be called again
    // for the same root: the created components, open references and component count carry over,
    // while resource and instance are replaced each time.
    void Read(const std::string& text, const std::string& resource, HINSTANCE instance) {
        resource_ = resource;
        instance_ = instance;
        try {
            if (text.size() > kMaxDescriptionSize)
                throw Fault(1, "Description larger than 1 MiB");
            Lexer lexer(text);
            // Points at a local of this block, so each way out resets it before the lexer is gone.
            lexer_ = &lexer;
            Advance();
            ReadObject(nullptr, 1);
            if (tok_.kind != Token::End)
                throw Fault(tok_.line, "Text after the end of the description");
            lexer_ = nullptr;
        } catch (const Fault& f) {
            // Fault has to be caught ahead of its base std::exception: it does not override
            // what(), so the general handler would lose its text and its line.
            lexer_ = nullptr;
            Fail(f.line, f.text);
        } catch (const std::exception& e) {
            lexer_ = nullptr;
            Fail(tok_.line, e.what());
        }
    }

    void Finish() {
        try {
            // By now every object of every description exists, so a label may name an edit that
            // was written further down or in a derived form's description.
            for (const Fixup& f : fixups_) {
                TComponent* c = lstrcmpi(f.name.c_str(), root_->Name().c_str()) == 0
                                    ? root_
                                    : root_->FindComponent(f.name);
                if (!c)
                    throw Fault(f.line, f.where + ": Component " + f.name + " not found");
                // The property's own function judges the type and returns false when the component
                // does not fit.
                if (!f.info->component(f.target, c))
                    throw Fault(f.line, f.where + ": " + f.name + " is a " + c->ClassName() +
                                            " and does not fit here");
            }
        } catch (const Fault& f) {
            Fail(f.line, f.text);
        } catch (const Exception& e) {
            Fail(fixups_.empty() ? 1 : fixups_.back().line, e.Message());
        }
        // The root and all created components leave the reading state before the first Loaded
        // runs, so a Loaded handler does not meet a sibling that is still being read.
        root_->EndReading();
        for (TComponent* c : created_)
            c->EndReading();
        root_->Loaded();
        // A component's Loaded may free others; only those still there are told.
        std::vector<TComponent*> list = created_;
        for (TComponent* c : list)
            if (c->Owner() == root_)
                c->Loaded();
    }

private:
    // Undoes the whole session, including components from earlier successful reads, and then
    // throws. The root itself is not freed; it stays with the caller.
    [[noreturn]] void Fail(int line, const std::string& text) {
        // Published fields are cleared before anything is freed, so the root keeps no pointer to a
        // dead component, not even while the others are being destroyed.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            TComponent* c = *it;
            if (const TFieldInfo* field = FindField(root_->ClassType(), c->Name()))
                field->set(root_, nullptr);
        }
        // Newest first, so nested components go before the ones that contain them. Each pointer
        // leaves the list before Free, and a component that root_ no longer owns is left to its
        // present owner.
        while (!created_.empty()) {
            TComponent* c = created_.back();
            created_.pop_back();
            if (c->Owner() == root_)
                c->Free();
        }
        root_->CancelLoading();
        throw EReadError(resource_, line, text);
    }

    void Advance() { tok_ = lexer_->Next(); }

    // The lexer has no keywords: object and end arrive as ordinary identifiers and are matched
    // here in any case. A quoted 'end' has the kind String and never matches.
    bool IsIdent(const char* word) const {
        return tok_.kind == Token::Ident && lstrcmpi(tok_.text.c_str(), word) == 0;
    }
    bool IsSymbol(char c) const { return tok_.kind == Token::Symbol && tok_.text[0] == c; }

    std::string ExpectIdent(const char* what) {
        if (tok_.kind != Token::Ident)
            throw Fault(tok_.line, std::string(what) + " expected");
        std::string s = tok_.text;
        Advance();
        return s;
    }

    void ExpectSymbol(char c) {
        if (!IsSymbol(c))
            throw Fault(tok_.line, std::string("'") + c + "' expected");
        Advance();
    }

    // Reads one block from the word object to its end, calling itself for nested blocks. A null
    // parent marks the top level, where the existing root is used and nothing is created. The
    // depth starts at 1 and is checked before going further, which bounds the recursion on the
    // stack.
    void ReadObject(TComponent* parent, int depth) {
        int line = tok_.line;
        if (!IsIdent("object"))
            throw Fault(tok_.line, "'object' expected");
        if (depth > kMaxObjectDepth)
            throw Fault(line, "Objects nested deeper than 32 levels");
        Advance();
        std::string name = ExpectIdent("Component name");
        ExpectSymbol(':');
        std::string className = ExpectIdent("Class name");
        if (name.size() > 63)
            throw Fault(line, "Component name " + name + " is too long");
        // The component is made and placed before its body is read, so its properties are applied
        // to an object that already has its name and parent, in the order in which they are
        // written.
        TComponent* current = parent ? Create(name, className, parent, line) : Begin(name, className, line);
        for (;;) {
            if (tok_.kind == Token::End)
                throw Fault(tok_.line,
                            "'end' expected for object " + name + " of line " + std::to_string(line));
            if (IsIdent("end")) {
                Advance();
                return;
            }
            if (IsIdent("object")) {
                ReadObject(current, depth + 1);
                continue;
            }
            ReadProperty(current);
        }
    }

    // Matches the top-level object to the root. The class may be the root's own or any ancestor's,
    // because the description of a base form is also read into a form derived from it.
    TComponent* Begin(const std::string& name, const std::string& className, int line) {
        bool fits = false;
        for (TClass c = root_->ClassType(); c; c = c->ClassParent())
            if (lstrcmpi(c->ClassName().c_str(), className.c_str()) == 0)
                fits = true;
        if (!fits)
            throw Fault(line, "The description is of " + className + ", not of " + root_->ClassName());
        // A second form of a class under one owner takes the name with a
        // number: frmMain_1.
        std::string unique = name;
        // With frmMain and frmMain_1 taken by others, the root becomes frmMain_2. A hit on the
        // root itself does not count as taken; otherwise a second description for the same form
        // would rename it.
        if (TComponent* owner = root_->Owner())
            for (int n = 1; owner->FindComponent(unique) && owner->FindComponent(unique) != root_; ++n)
                unique = name + "_" + std::to_string(n);
        try {
            root_->SetName(unique);
        } catch (const Exception& e) {
            throw Fault(line, e.Message());
        }
        return root_;
    }

    // Makes one component with the root as owner, whatever its parent is. The parent given here is
    // the enclosing object, and is used only for placement.
    TComponent* Create(const std::string& name, const std::string& className, TComponent* parent, int line) {
        TClass cls = FindRegisteredClass(className);
        if (!cls)
            throw Fault(line, "Class " + className + " not found");
        TMetaClass::Factory factory = cls->GetFactory();
        if (!factory)
            throw Fault(line, "Class " + className + " cannot be made from a description");
        // Counts over all reads of the session, so several descriptions for one form share the
        // limit.
        if (++count_ > kMaxComponents)
            throw Fault(line, "More than 10,000 components");
        TComponent* c = nullptr;
        try {
            c = factory(root_);
        } catch (const Exception& e) {
            throw Fault(line, e.Message());
        }
        // Recorded right after creation, so that a failure in any later step lets Fail free it.
        created_.push_back(c);
        c->BeginLoading();
        try {
            c->SetName(name);
            // If the root's class publishes a field of this name, the field receives the pointer.
            // A missing field is no error, but one of an unrelated class is, since the stored
            // pointer would have the wrong type.
            if (const TFieldInfo* field = FindField(root_->ClassType(), name)) {
                if (!c->InheritsFrom(field->cls))
                    throw Fault(line, name + " is a " + className + ", not a " + field->cls->ClassName());
                field->set(root_, c);
            }
            // A component that takes no parent is accepted directly under the root, where
            // ownership is enough. Inside any other object the refusal is an error.
            bool placed = c->SetParentComponent(parent);
            if (!placed && parent != root_)
                throw Fault(line,
                            className + " cannot be placed in " + parent->ClassName() + " " + parent->Name());
        } catch (const Exception& e) {
            throw Fault(line, e.Message());
        }
        return c;
    }

    void ReadProperty(TComponent* current) {
        int line = tok_.line;
        std::vector<std::string> path{ExpectIdent("Property name")};
        while (IsSymbol('.')) {
            Advance();
            path.push_back(ExpectIdent("Property name"));
        }
        ExpectSymbol('=');
        TValue value = ReadValue();
        // Errors then point to the line of the property name, even if the value starts on a later
        // line.
        value.line = line;
        std::string where = current->Name();
        for (const std::string& p : path)
            where += "." + p;
        // An Exception from a setter knows neither place nor line, so both are added here, giving
        // a text such as Label1.Font.Name: and the message. A Fault already has them and goes on
        // unchanged.
        try {
            Apply(current, path, value, where);
        } catch (const Fault&) {
            throw;
        } catch (const Exception& e) {
            throw Fault(line, where + ": " + e.Message());
        }
    }

    // Follows all parts of the path but the last through object properties, then sets the last
    // one. For Font.Color it fetches the Font object from the component and sets Color on that.
    void Apply(TObject* target, const std::vector<std::string>& path, const TValue& value,
               const std::string& where) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const TPropInfo* info = FindProperty(target->ClassType(), path[i]);
            if (!info || info->kind != TPropInfo::Object)
                throw Fault(value.line, where + ": Property " + path[i] + " does not exist");
            target = info->object(target);
            if (!target)
                throw Fault(value.line, where + ": Property " + path[i] + " has no value");
        }
        const std::string& last = path.back();
        const TPropInfo* info = FindProperty(target->ClassType(), last);
        if (!info) {
            // Any TStrings object accepts the name Strings with a list, as in Lines.Strings = ('a'
            // 'b'), without publishing it. A published property of that name would be found first
            // and win.
            if (auto* strings = As<TStrings>(target); strings && lstrcmpi(last.c_str(), "Strings") == 0) {
                AssignStringsValue(strings, value);
                return;
            }
            throw Fault(value.line, where + ": Property " + last + " does not exist");
        }
        switch (info->kind) {
        case TPropInfo::Value:
            info->set(target, value, *this);
            break;
        case TPropInfo::Object:
            // An object property without a setter can still be entered by a dotted path, but not
            // be assigned as a whole.
            if (!info->set)
                throw Fault(value.line, where + ": Invalid property value");
            info->set(target, value, *this);
            break;
        case TPropInfo::Component:
            if (value.kind != TValue::Ident)
                throw Fault(value.line, where + ": Invalid property value");
            // Only the name is stored, since the component may not exist yet. The type check waits
            // for Finish as well.
            fixups_.push_back({target, info, value.text, where, value.line});
            break;
        }
    }

    // Expects a string token as the current one. The plus sign joins literals over several lines,
    // which one literal cannot span; in a list, ('a' + 'b' 'c') gives the two items ab and c.
    std::string ReadString() {
        std::string s = tok_.text;
        Advance();
        while (IsSymbol('+')) {
            Advance();
            if (tok_.kind != Token::String)
                throw Fault(tok_.line, "String expected");
            s += tok_.text;
            if (s.size() > kMaxDescriptionSize)
                throw Fault(tok_.line, "String too long");
            Advance();
        }
        return s;
    }

    TValue ReadValue() {
        TValue v;
        v.line = tok_.line;
        if (IsSymbol('-') || IsSymbol('+')) {
            bool negative = IsSymbol('-');
            Advance();
            if (tok_.kind == Token::Integer) {
                v.kind = TValue::Integer;
                // Cannot overflow, because the token's value lies between 0 and the largest long
                // long.
                v.integer = negative ? -tok_.integer : tok_.integer;
            } else if (tok_.kind == Token::Real) {
                v.kind = TValue::Real;
                v.real = negative ? -tok_.real : tok_.real;
            } else {
                throw Fault(tok_.line, "Number expected");
            }
            Advance();
            return v;
        }
        switch (tok_.kind) {
        case Token::Integer:
            v.kind = TValue::Integer;
            v.integer = tok_.integer;
            Advance();
            return v;
        case Token::Real:
            v.kind = TValue::Real;
            v.real = tok_.real;
            Advance();
            return v;
        case Token::String:
            v.kind = TValue::String;
            v.text = ReadString();
            return v;
        // The meaning of a bare word is left open here: it may be a Boolean, a colour, a handler
        // or a component, and the property decides in Apply.
        case Token::Ident:
            v.kind = TValue::Ident;
            v.text = tok_.text;
            Advance();
            return v;
        default:
            break;
        }
        if (IsSymbol('[')) {
            v.kind = TValue::Set;
            Advance();
            // Both [] and a comma before the closing bracket are accepted. A missing bracket ends
            // in a fault at End, since ExpectIdent refuses that token.
            while (!IsSymbol(']')) {
                v.items.push_back(ExpectIdent("Set element"));
                if (IsSymbol(','))
                    Advance();
                else if (!IsSymbol(']'))
                    throw Fault(tok_.line, "']' expected");
            }
            Advance();
            return v;
        }
        if (IsSymbol('(')) {
            v.kind = TValue::List;
            Advance();
            // Items are separated by blanks alone; a comma is an error. An empty pair of
            // parentheses gives an empty list, which clears the strings it is assigned to.
            while (!IsSymbol(')')) {
                if (tok_.kind != Token::String)
                    throw Fault(tok_.line, tok_.kind == Token::End ? "')' expected" : "String expected");
                v.items.push_back(ReadString());
                if (v.items.size() > 1000000)
                    throw Fault(tok_.line, "List too long");
            }
            Advance();
            return v;
        }
        throw Fault(tok_.line,
                    tok_.kind == Token::End ? "Value expected" : "Invalid property value " + tok_.text);
    }

    TComponent* root_;
    HINSTANCE instance_ = nullptr;
    std::string resource_;
    Lexer* lexer_ = nullptr;
    Token tok_;
    // In order of creation, which Fail relies on to go backwards. The root owns these components;
    // the session only remembers them.
    std::vector<TComponent*> created_;
    std::vector<Fixup> fixups_;
    int count_ = 0;
};

} // namespace

// --- Registration ---

void RegisterClass(TClass cls) {
    if (!cls)
        return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    // A second class with the same name, in any case, replaces the first.
    Classes()[cls->ClassName()] = cls;
}

void RegisterClasses(std::initializer_list<TClass> classes) {
    for (TClass c : classes)
        RegisterClass(c);
}

TClass FindRegisteredClass(const std::string& name) {
    static std::once_flag standard;
    // Runs before the lock is taken, so the standard registration can call RegisterClass, which
    // locks the same mutex. It must not call FindRegisteredClass, as that would enter the same
    // call_once again and hang.
    std::call_once(standard, [] { RegisterStandardClasses(); });
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

// Searches from the class up to its ancestors, so a property published again in a derived class
// hides the inherited one. The lock is held only inside PublisherOf; the tables are read without
// it because they do not change once built.
const TPropInfo* FindProperty(TClass cls, const std::string& name) {
    for (TClass c = cls; c; c = c->ClassParent())
        for (const TPropInfo& p : PublisherOf(c)->properties)
            if (lstrcmpi(p.name.c_str(), name.c_str()) == 0)
                return &p;
    return nullptr;
}

const TFieldInfo* FindField(TClass cls, const std::string& name) {
    for (TClass c = cls; c; c = c->ClassParent())
        for (const TFieldInfo& f : PublisherOf(c)->fields)
            if (lstrcmpi(f.name.c_str(), name.c_str()) == 0)
                return &f;
    return nullptr;
}

// The nearest class wins here too, so a derived form can replace a handler of its base by
// publishing one under the same name.
const THandlerInfo* FindHandler(TClass cls, const std::string& name) {
    for (TClass c = cls; c; c = c->ClassParent())
        for (const THandlerInfo& h : PublisherOf(c)->handlers)
            if (lstrcmpi(h.name.c_str(), name.c_str()) == 0)
                return &h;
    return nullptr;
}

// --- Values ---

bool SameName(const std::string& a, const char* b) {
    return lstrcmpi(a.c_str(), b) == 0;
}

// Accepts only the bare words, in any case; a quoted 'True' or the number 1 is refused.
bool IdentToBool(const TValue& v) {
    if (v.kind == TValue::Ident) {
        if (SameName(v.text, "True"))
            return true;
        if (SameName(v.text, "False"))
            return false;
    }
    throw EPropertyFault("Invalid property value");
}

TColor ColorValue(const TValue& v) {
    if (v.kind == TValue::Integer) {
        // Covers both the signed and the unsigned 32-bit range, so -1 and $FFFFFFFF are both
        // accepted and give the same colour bits.
        if (v.integer < INT32_MIN || v.integer > static_cast<long long>(UINT32_MAX))
            throw EPropertyFault("Number " + std::to_string(v.integer) + " out of range");
        return static_cast<TColor>(static_cast<uint32_t>(v.integer));
    }
    TColor c = 0;
    if (v.kind == TValue::Ident && IdentToColor(v.text, c))
        return c;
    throw EPropertyFault("Invalid property value");
}

WORD ShortCutValue(const TValue& v) {
    if (v.kind == TValue::Integer) {
        if (v.integer < 0 || v.integer > 0xFFFF)
            throw EPropertyFault("Number " + std::to_string(v.integer) + " out of range");
        return static_cast<WORD>(v.integer);
    }
    if (v.kind == TValue::String) {
        // The empty string means no shortcut. It is handled first because a 0 from TextToShortCut
        // is taken below as text that could not be read.
        if (v.text.empty())
            return 0;
        if (WORD s = TextToShortCut(v.text))
            return s;
    }
    throw EPropertyFault("Invalid property value");
}

void LoadBitmapValue(TBitmap* bitmap, const TValue& v, TReadContext& context) {
    if (v.kind != TValue::String && v.kind != TValue::Ident)
        throw EPropertyFault("Invalid property value");
    // Only a quoted empty string gets here, as an identifier has at least one character. It
    // removes the present picture.
    if (v.text.empty()) {
        bitmap->Assign(nullptr);
        return;
    }
    try {
        // The resource is looked for in the module whose description is being read, not in a fixed
        // one.
        bitmap->LoadFromResourceName(context.Instance(), v.text);
    } catch (const Exception& e) {
        throw EPropertyFault(e.Message());
    }
}

void AssignStringsValue(TStrings* strings, const TValue& v) {
    // Checked before anything is touched, so a value of the wrong kind leaves the old strings in
    // place.
    if (v.kind != TValue::List)
        throw EPropertyFault("Invalid property value");
    strings->BeginUpdate();
    try {
        strings->Clear();
        for (const std::string& s : v.items)
            strings->Add(s);
    } catch (...) {
        // BeginUpdate and EndUpdate must balance even if Add throws; otherwise the list would stay
        // in its update state.
        strings->EndUpdate();
        throw;
    }
    strings->EndUpdate();
}

// --- Entry points ---

void ReadComponentText(TComponent* root, const std::string& text, const std::string& resource,
                       HINSTANCE instance) {
    Session session(root);
    // On an error Read has already cleaned up and throws, so Finish is reached only with a
    // complete tree.
    session.Read(text, resource, instance);
    session.Finish();
}

void ReadFormDescriptions(TCustomForm* form) {
    std::vector<TClass> line;
    // Collects the form's classes up to TForm or TCustomForm with the oldest in front. The base
    // description is read first, so values from a derived form override it.
    for (TClass c = form->ClassType(); c && c != TForm::StaticClass() && c != TCustomForm::StaticClass();
         c = c->ClassParent())
        line.insert(line.begin(), c);
    // One session serves all classes of the form, so a failure in a later description also removes
    // the components of the earlier ones.
    Session session(form);
    for (TClass c : line) {
        // The module is found from the address of the class object, so a form class that lives in
        // a DLL uses the resources of that DLL.
        HINSTANCE instance = kn::InstanceOfAddress(c);
        HRSRC r = FindResourceA(instance, c->ClassName().c_str(), RT_RCDATA);
        // A class need not have a description of its own. Even if none has one, Finish still runs
        // and ends the loading state.
        if (!r)
            continue;
        const char* data = static_cast<const char*>(LockResource(LoadResource(instance, r)));
        DWORD size = SizeofResource(instance, r);
        // Resource data has no terminating zero, so its length comes from SizeofResource. If the
        // data cannot be loaded, the text is empty and Read fails because it expects an object.
        session.Read(std::string(data ? data : "", data ? size : 0), c->ClassName(), instance);
    }
    session.Finish();
}

} // namespace kn::vcl

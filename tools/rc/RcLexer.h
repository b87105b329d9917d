#pragma once
// The resource compiler's reader: preprocessing (#include, #define,
// #undef, #ifdef, #ifndef, #if, #elif, #else, #endif) and tokens.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kn::rc {

struct Token {
    enum Kind { Name, Number, String, Punct, End } kind = End;
    std::string text; // names and punctuation; strings decoded (UTF-8)
    long long value = 0;
    std::string file;
    int line = 0;
};

class RcError : public std::runtime_error {
public:
    RcError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + "(" + std::to_string(line) + "): error: " + message) {}
};

class Lexer {
public:
    Lexer(std::vector<std::string> includeDirs) : includeDirs_(std::move(includeDirs)) {}
    // Reads the script and everything it includes into tokens.
    void Load(const std::string& path);
    const std::vector<Token>& Tokens() const { return tokens_; }
    // Every file read, for the build's dependency list.
    const std::vector<std::string>& Files() const { return files_; }
    // A file a resource names, found beside the script or in the include folders.
    std::string Resolve(const std::string& name, const std::string& fromFile) const;
    const std::map<std::string, std::vector<Token>>& Macros() const { return macros_; }

private:
    void LoadFile(const std::string& path, int depth);
    void Tokenize(const std::string& text, const std::string& file, int line, std::vector<Token>* out);
    void Directive(const std::string& line, const std::string& file, int lineNo, int depth);
    bool Active() const;
    long long EvalCondition(const std::string& expr, const std::string& file, int line);
    void Emit(const Token& t, int depth);

    std::vector<std::string> includeDirs_;
    std::vector<Token> tokens_;
    std::vector<std::string> files_;
    std::map<std::string, std::vector<Token>> macros_;
    struct Cond {
        bool active;
        bool taken;
        bool parentActive;
    };
    std::vector<Cond> conds_;
};

} // namespace kn::rc

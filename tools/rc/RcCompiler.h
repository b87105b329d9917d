#pragma once
// The resource compiler: statements of a script into resources in the
// platform's binary formats.

#include <string>
#include <vector>

#include "tools/rc/RcLexer.h"

namespace kn::rc {

struct Resource {
    int typeId = 0; // 0 when named
    std::string typeName;
    int nameId = 0; // 0 when named
    std::string nameText;
    int language = 0x0409;
    std::vector<unsigned char> data;
};

class Compiler {
public:
    explicit Compiler(Lexer& lexer) : lexer_(lexer), toks_(lexer.Tokens()) {}
    void Run();
    const std::vector<Resource>& Resources() const { return resources_; }
    const std::vector<std::string>& DataFiles() const { return dataFiles_; }

private:
    const Token& Peek(size_t ahead = 0) const;
    const Token& Next();
    bool IsName(const Token& t, const char* name) const;
    bool Accept(const char* punctOrKeyword);
    void Expect(const char* punctOrKeyword);
    [[noreturn]] void Fail(const std::string& message) const;
    bool AtBlockStart() const;
    bool AtBlockEnd() const;
    void BlockStart();

    long long Expression();
    long long Term();
    long long Primary();
    // A style: a default, then "x | NOT y | z" terms.
    unsigned long Style(unsigned long initial);
    std::string Text();
    // A resource name: a number (or a name that stands for one) or a text.
    void NameOf(Resource* r);
    void SkipOptions();

    void Dialog(Resource r, bool extended);
    void Menu(Resource r, bool extended);
    void StringTable();
    void Accelerators(Resource r);
    void Bitmap(Resource r);
    void IconOrCursor(Resource r, bool cursor);
    // Raw bytes: texts without a terminator, numbers as WORDs (DWORDs with L).
    void RcData(Resource r, int typeId);
    void ToolBar(Resource r);
    std::vector<unsigned char> ReadFileFor(const std::string& name);

    Lexer& lexer_;
    const std::vector<Token>& toks_;
    size_t pos_ = 0;
    int language_ = 0x0409;
    int nextImageId_ = 1;
    std::vector<Resource> resources_;
    std::vector<std::string> dataFiles_;
    struct StringEntry {
        int id;
        std::string text;
        int language;
    };
    std::vector<StringEntry> strings_;
    // Tool bars and the line they stand on: each needs the bitmap of its id.
    struct ToolBarUse {
        Resource bar;
        std::string file;
        int line;
    };
    std::vector<ToolBarUse> toolBars_;
};

} // namespace kn::rc

// kinovia_rc: compiles a resource script into a C++ source.
//   kinovia_rc -o <out.cpp> [-d <out.d>] [-I <folder>]... <script.rc>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/rc/RcCompiler.h"
#include "tools/rc/RcWriter.h"

// Exit code 2 means the command line was refused, 1 that loading, compiling or writing failed.
int main(int argc, char** argv) {
    std::string out, dep, script;
    std::vector<std::string> includes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that comes last has no value to take, so it drops to the unknown-argument
        // branch. A second -o or -d replaces the first, while -I folders add up in order.
        if ((a == "-o" || a == "-d" || a == "-I") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "-o")
                out = v;
            else if (a == "-d")
                dep = v;
            else
                includes.push_back(v);
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            std::fprintf(stderr, "kinovia_rc: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (out.empty() || script.empty()) {
        std::fprintf(stderr, "usage: kinovia_rc -o <out.cpp> [-d <out.d>] [-I <folder>]... <script.rc>\n");
        return 2;
    }
    // A failure in Load or Run lands in the catch before WriteSource is reached, so an existing
    // output file is left as it was.
    try {
        kn::rc::Lexer lexer(includes);
        lexer.Load(script);
        kn::rc::Compiler compiler(lexer);
        compiler.Run();
        if (!kn::rc::WriteSource(out, script, compiler.Resources())) {
            std::fprintf(stderr, "kinovia_rc: cannot write %s\n", out.c_str());
            return 1;
        }
        if (!dep.empty()) {
            // Taken after Run, the list joins the lexer's files with the compiler's data files, so
            // the build can rerun when one of them changes.
            std::vector<std::string> files = lexer.Files();
            files.insert(files.end(), compiler.DataFiles().begin(), compiler.DataFiles().end());
            if (!kn::rc::WriteDepfile(dep, out, files)) {
                std::fprintf(stderr, "kinovia_rc: cannot write %s\n", dep.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

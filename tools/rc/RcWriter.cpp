#include "tools/rc/RcWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kn::rc {

namespace {

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Writes to a temporary name first so that a failed run leaves no half file.
bool Replace(const std::string& path, const std::string& content) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << content;
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

bool WriteSource(const std::string& path, const std::string& script, const std::vector<Resource>& resources) {
    std::ostringstream o;
    o << "// Resources compiled by kinovia_rc from " << script << "; do not edit.\n\n";
    o << "#include \"platform/user/Resources.h\"\n\nnamespace {\n\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        o << "const unsigned char kData" << i << "[] = {";
        if (r.data.empty())
            o << "0";
        for (size_t k = 0; k < r.data.size(); ++k) {
            if (k % 16 == 0)
                o << "\n    ";
            char buf[8];
            std::snprintf(buf, sizeof(buf), "0x%02x,", r.data[k]);
            o << buf;
        }
        o << "\n};\n";
    }
    o << "\nconst kn::ResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        o << "    {" << r.typeId << ", " << (r.typeId ? "nullptr" : Quoted(r.typeName)) << ", " << r.nameId
          << ", " << (r.nameId ? "nullptr" : Quoted(r.nameText)) << ", " << r.language << ", kData" << i
          << ", " << r.data.size() << "},\n";
    }
    if (resources.empty())
        o << "    {0, nullptr, 0, nullptr, 0, nullptr, 0},\n";
    o << "};\n\n";
    o << "const kn::ResourceRegistration kRegistration(kEntries, kEntries, " << resources.size() << ");\n\n";
    o << "} // namespace\n";
    return Replace(path, o.str());
}

bool WriteDepfile(const std::string& path, const std::string& output, const std::vector<std::string>& files) {
    std::ostringstream o;
    auto escape = [](const std::string& s) {
        std::string r;
        for (char c : s) {
            if (c == ' ' || c == '#')
                r += '\\';
            r += c;
        }
        return r;
    };
    o << escape(output) << ":";
    for (const std::string& f : files)
        o << " \\\n  " << escape(f);
    o << "\n";
    return Replace(path, o.str());
}

} // namespace kn::rc

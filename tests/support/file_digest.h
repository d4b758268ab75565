// A short digest of a written file for lists of expected outputs:
// "<FNV-1a 64 in hex>:<bytes hashed>", or "missing". The lines that carry the
// build time, the run time and the command line of the run are left out.
// Header-only: the benchmarks use it too.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace TestSupport {

// The digest of a file's text held in memory: lines end after their '\n'
// (the last one may have none), the same lines are left out.
inline std::string text_digest(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    uint64_t bytes = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (line.starts_with("//  Compile Time:") || line.starts_with("//  Program Run:") ||
            line.starts_with("//  Program Call:"))
            continue;
        for (unsigned char c : line) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        bytes += line.size();
    }
    std::ostringstream out;
    out << std::hex << h << ':' << std::dec << bytes;
    return out.str();
}

inline std::string file_digest(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "missing";
    std::ostringstream text;
    text << f.rdbuf();
    return text_digest(text.str());
}

}  // namespace TestSupport

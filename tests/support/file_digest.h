// A short digest of a written file for lists of expected outputs:
// "<FNV-1a 64 in hex>:<bytes hashed>", or "missing". The lines that carry the
// build time, the run time and the command line of the run are left out.
// Header-only: the benchmarks use it too.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport {

inline std::string file_digest(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "missing";
    uint64_t h = 0xcbf29ce484222325ull;
    uint64_t bytes = 0;
    std::string line;
    while (std::getline(f, line)) {
        if (!f.eof()) line += '\n';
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

}  // namespace TestSupport

// The name files: the input .id while it is copied, the working name file .idh
// read and rewritten by record number, and the shared record buffer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netlist/caeconst.h"

namespace Getsig {

// A file of 85-byte name records, addressed from record 0. Every operation
// returns an I/O result code (0 = success, see Outerror). The records are kept
// in memory as well, so reads by record number cost no file access; writes go
// to both.
class TIdFile {
public:
    // Opens an existing file; read_only forbids writes.
    uint16_t reset(const std::string& path, bool read_only = false);
    // Creates the file, or empties an existing one.
    uint16_t rewrite(const std::string& path);
    uint16_t read(int32_t recno, Caeconst::IDkomp& rec) const;
    // recno may be one past the last record, which appends.
    uint16_t write(int32_t recno, const Caeconst::IDkomp& rec);
    uint16_t close();
    // Closes the file when open, then removes it from the disk.
    uint16_t erase();

    bool is_open() const { return file_ != nullptr; }
    int32_t filesize() const { return static_cast<int32_t>(records_.size()); }
    const std::string& path() const { return path_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::vector<Caeconst::IDkomp> records_;
    std::string path_;
    bool read_only_ = false;
};

struct State {
    TIdFile idfil;   // <in>.id while it is copied
    TIdFile idhelp;  // working name file <out>.idh
    Caeconst::IDkomp id;  // shared record buffer
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace Getsig

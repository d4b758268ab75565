/*
 * Keeps a file of fixed-size records and an in-memory copy of them in step. Opening loads the
 * records, reads are answered from memory, and a write reaches the disk before the copy changes,
 * so a failed write leaves the copy as it was. Opening again closes the previous file first.
 */
#include "common/getsig.h"

#include <cerrno>
#include <cstdio>

#include "common/outerror.h"

namespace Getsig {

namespace {
uint16_t errno_code() { return Outerror::io_code_from_errno(errno); }
}  // namespace

uint16_t TIdFile::reset(const std::string& path, bool read_only) {
    close();
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), read_only ? "rb" : "r+b");
    if (!f) return errno_code();
    file_.reset(f);
    path_ = path;
    read_only_ = read_only;
    records_.clear();
    Caeconst::IDkomp_bytes buf;
    // A partial record at the end is not a record.
    while (std::fread(buf.data(), 1, buf.size(), f) == buf.size())
        records_.push_back(Caeconst::decode_IDkomp(buf));
    if (std::ferror(f)) {
        close();
        return Outerror::io_read_error;
    }
    return 0;
}

uint16_t TIdFile::rewrite(const std::string& path) {
    close();
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) return errno_code();
    file_.reset(f);
    path_ = path;
    read_only_ = false;
    records_.clear();
    return 0;
}

uint16_t TIdFile::read(int32_t recno, Caeconst::IDkomp& rec) const {
    if (!file_) return Outerror::io_not_open;
    if (recno < 0 || recno >= filesize()) return Outerror::io_read_error;
    rec = records_[static_cast<size_t>(recno)];
    return 0;
}

uint16_t TIdFile::write(int32_t recno, const Caeconst::IDkomp& rec) {
    if (!file_) return Outerror::io_not_open;
    if (read_only_) return 105;  // file not open for output
    if (recno < 0 || recno > filesize()) return Outerror::io_write_error;
    Caeconst::IDkomp_bytes buf = Caeconst::encode_IDkomp(rec);
    std::FILE* f = file_.get();
    // The seek is needed for each write, since the stream may stand at the end after loading or
    // behind another record.
    if (std::fseek(f, static_cast<long>(recno) * Caeconst::IDkomp_size, SEEK_SET) != 0 ||
        std::fwrite(buf.data(), 1, buf.size(), f) != buf.size())
        return Outerror::io_write_error;
    // The copy is decoded from the encoded bytes, so a later read gives what reloading the file
    // would give.
    Caeconst::IDkomp stored = Caeconst::decode_IDkomp(buf);
    if (recno == filesize())
        records_.push_back(stored);
    else
        records_[static_cast<size_t>(recno)] = stored;
    return 0;
}

uint16_t TIdFile::close() {
    if (!file_) return 0;
    // Ownership is released first so that fclose runs once and its result, which includes flushing
    // buffered data, can be returned.
    std::FILE* f = file_.release();
    records_.clear();
    return std::fclose(f) == 0 ? 0 : Outerror::io_write_error;
}

uint16_t TIdFile::erase() {
    // close() leaves path_ set, so the name is still known for the removal; a removal error takes
    // precedence over a close error.
    uint16_t res = close();
    if (path_.empty()) return Outerror::io_not_open;
    errno = 0;
    if (std::remove(path_.c_str()) != 0) return errno_code();
    return res;
}

}  // namespace Getsig

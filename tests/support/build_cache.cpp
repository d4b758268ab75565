/*
 * Supplies the parts of an on-disk cache shared by test processes: a folder, a hashed key, an
 * identity for each tool and a lock file per key. A caller adds its inputs and the tool_identity
 * strings to a CacheKey, takes a CacheLock on the hex text, and looks for or makes the entry while
 * the lock lives. The tool identities are kept in a map for the whole process.
 */
#include "support/build_cache.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/run_tarnu.h"

namespace TestSupport {

namespace fs = std::filesystem;

std::string cache_root() {
    if (const char* env = std::getenv("TARNU_YOSYS_CACHE")) return env;
    return (fs::path(tarnu_binary()).parent_path() / "yosys_cache").string();
}

CacheKey& CacheKey::add(const std::string& part) {
    for (unsigned char c : part) {
        h_ ^= c;
        h_ *= 1099511628211ull;
    }
    h_ ^= 0xFF;
    return *this;
}

std::string CacheKey::hex() const {
    std::ostringstream s;
    s << std::hex << h_;
    return s.str();
}

std::string tool_identity(const std::string& program) {
    if (program.empty()) return "";
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    // Held while the tool runs too, so a second thread asking for the same program waits for its
    // entry instead of starting the program again.
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto it = known.find(program); it != known.end()) return it->second;
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    std::ostringstream id;
    id << program << '\n';
    if (!ec) {
        const auto size = fs::file_size(real, ec);
        const auto time = fs::last_write_time(real, ec).time_since_epoch().count();
        id << real.string() << ' ' << size << ' ' << time << '\n';
    }
    // "yosys -V", "iverilog -V", "vvp -V" print the version on their first line
    const RunResult v = run_program(program, {"-V"}, fs::temp_directory_path().string(), 60);
    id << v.output.substr(0, v.output.find('\n'));
    return known[program] = id.str();
}

CacheLock::CacheLock(const std::string& key) {
    std::error_code ec;
    fs::create_directories(cache_root(), ec);
    const std::string path = (fs::path(cache_root()) / (key + ".lock")).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        // Tells the destructor that there is no lock to release.
        fd_ = -1;
    }
}

CacheLock::~CacheLock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace TestSupport

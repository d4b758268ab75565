// A temporary directory for one test: removed at the end of the test unless
// the test failed (then it stays for a look at the files) or TARNU_KEEP_TEMP is set.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_tarnu.h"

namespace TestSupport {

class TempDir {
public:
    explicit TempDir(const std::string& tag) : path_(make_temp_dir(tag)) {}
    ~TempDir() {
        if (::testing::Test::HasFailure() || std::getenv("TARNU_KEEP_TEMP")) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // A new subdirectory; returns its path.
    std::string sub(const std::string& name) const {
        std::string p = path_ + "/" + name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    std::string path_;
};

// The end of a long log, for failure messages.
inline std::string log_tail(const std::string& log, std::size_t n = 3000) {
    return log.size() <= n ? log : "..." + log.substr(log.size() - n);
}

}  // namespace TestSupport

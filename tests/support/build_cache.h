// Results of slow tools (Yosys, the RTL's own simulation) kept under the build
// tree for every later test process, keyed by everything that goes in.
#pragma once

#include <cstdint>
#include <string>

namespace TestSupport {

// The cache's folder: TARNU_YOSYS_CACHE, else yosys_cache beside the tarnu binary.
std::string cache_root();

// FNV-1a over parts; each part ends with a separator so that ("ab","c") and
// ("a","bc") differ.
class CacheKey {
public:
    CacheKey& add(const std::string& part);
    std::string hex() const;

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

// What a cached result depends on of a tool: its path, the first line its -V
// prints (the version) and the size and time of its file, so that another
// version of the tool, or the same path reinstalled, is a new entry. Asked
// once per process and tool; "" for "".
std::string tool_identity(const std::string& program);

// Holds an exclusive lock on <cache_root>/<key>.lock while it lives, so that
// processes wanting the same entry make it once: the first makes it, the
// others wait and then find it. Without a lock (a read-only folder) the
// holder goes on unlocked; the entry is still published whole by a rename.
class CacheLock {
public:
    explicit CacheLock(const std::string& key);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace TestSupport

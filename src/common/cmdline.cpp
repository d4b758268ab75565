/*
 * Resolves the program's own path through a symbolic link, returning an empty string on failure.
 */
#include "common/cmdline.h"

#include <filesystem>
#include <system_error>

namespace Cmdline {

std::string executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p.string();
}

}  // namespace Cmdline

#include "common/outfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/outerror.h"
#include "netlist/caeconst.h"

namespace Outfiles {

void created(const std::string& name) {
    auto& u = state.unfinished;
    if (std::find(u.begin(), u.end(), name) == u.end()) u.push_back(name);
}

void finished(const std::string& name) {
    auto& u = state.unfinished;
    u.erase(std::remove(u.begin(), u.end(), name), u.end());
}

void keep_all() { state.unfinished.clear(); }

void remove_unfinished() {
    for (const auto& name : state.unfinished) std::remove(name.c_str());
    state.unfinished.clear();
}

void fail(const std::string& name, const std::string& action, int err) {
    // the numbered message belongs to the file layer's open and create
    // results; a failed write (a full disk) is told by the named line alone
    if (action == "open" || action == "create")
        Outerror::IoResFileError(Outerror::io_code_from_errno(err), Outerror::level_fatal, 0, name);
    else
        Outerror::state.IoRes = static_cast<uint16_t>(Outerror::io_code_from_errno(err));
    std::string reason = err > 0 ? std::strerror(err) : "the data could not be written completely";
    Console::writeln("FATAL ERROR: Cannot " + action + " " + name + ": " + reason);
    Caeconst::halt_procedure(Caeconst::phase());
}

std::string input_problem(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is no regular file";
    if (::access(name.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

}  // namespace Outfiles

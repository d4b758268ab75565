// Runs the built tarnu executable as a user would and collects what it prints.
#pragma once
#include <string>
#include <vector>

namespace TestSupport {

struct RunResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Path of the tarnu binary under test.
std::string tarnu_binary();

// Runs tarnu with the given arguments in the working directory dir ("" = current).
RunResult run_tarnu(const std::vector<std::string>& args, const std::string& dir = "");

// A fresh, empty directory under the system's temporary directory.
std::string make_temp_dir(const std::string& tag);

// Root of the source tree (fixtures live below tests/).
std::string source_dir();

}  // namespace TestSupport

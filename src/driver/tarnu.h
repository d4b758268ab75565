// The program block: runs the whole program and returns the process exit code.
#pragma once
#include <string>
#include <vector>

namespace Tarnu {

int program_block(const std::vector<std::string>& args);

}  // namespace Tarnu

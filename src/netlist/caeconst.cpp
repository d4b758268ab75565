#include "netlist/caeconst.h"

#include <string>

#include "common/console.h"

namespace Caeconst {

void halt_procedure(int code) {
    Console::writeln("program finished with exit code: " + std::to_string(code));
    Console::flush();
    throw Stop{code};
}

void halt_internal(std::string_view message) {
    if (!message.empty()) Console::writeln(message);
    halt_procedure(state.phase_code);
}

}  // namespace Caeconst

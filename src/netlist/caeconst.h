// Common stop of the program and the exit code of the running phase.
#pragma once
#include <string_view>

namespace Caeconst {

// Exit codes of the phases; the driver records the running one as each phase starts.
enum PhaseCode : int {
    phase_import = 10,  // import, load and constraints
    phase_map = 2,
    phase_place = 3,
    phase_route = 4,  // routing and netlist output
    phase_timing = 5,
    phase_config = 6,
};

// Thrown by halt_procedure; only the program block turns it into the exit code.
// Deliberately not a std::exception, so no handler for exceptions takes it.
struct Stop {
    int code;
};

struct State {
    int phase_code = phase_import;
};
inline State state;
inline void reset() { state = State{}; }

inline void set_phase(int code) { state.phase_code = code; }
inline int phase() { return state.phase_code; }

// Prints "program finished with exit code: <code>" and stops the run.
[[noreturn]] void halt_procedure(int code);

// Internal consistency stop: prints the message line (when not empty) and stops
// with the exit code of the running phase.
[[noreturn]] void halt_internal(std::string_view message);

}  // namespace Caeconst

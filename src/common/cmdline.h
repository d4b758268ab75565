// The command line the program was started with: the command word and the
// arguments, as the program block received them.
#pragma once
#include <string>
#include <vector>

namespace Cmdline {

struct State {
    std::vector<std::string> args;  // args[0] is the command word
};
inline State state;
inline void reset() { state = State{}; }

inline void set(const std::vector<std::string>& args) { state.args = args; }

// The command word as given ("" when unknown).
inline std::string command_word() { return state.args.empty() ? std::string() : state.args[0]; }

// The arguments after the command word.
inline std::vector<std::string> arguments() {
    if (state.args.size() <= 1) return {};
    return {state.args.begin() + 1, state.args.end()};
}

// Path of the running executable (from /proc/self/exe; "" when unavailable).
std::string executable_path();

}  // namespace Cmdline

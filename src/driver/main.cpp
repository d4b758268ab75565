/*
 * Installs the signal cleanup first, then returns program_block's code as exit status.
 */
#include <string>
#include <vector>

#include "common/outfiles_signal.h"
#include "driver/tarnu.h"

int main(int argc, char** argv) {
    Outfiles::install_signal_cleanup();
    std::vector<std::string> args(argv, argv + argc);
    return Tarnu::program_block(args);
}

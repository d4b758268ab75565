#include <string>
#include <vector>

#include "driver/tarnu.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return Tarnu::program_block(args);
}

#include "driver/tarnu.h"

#include <exception>
#include <string>

#include "common/console.h"
#include "common/exceptions.h"
#include "convert/_lut.h"
#include "netlist/caeconst.h"

namespace Tarnu {

int program_block(const std::vector<std::string>& /*args*/) {
    int code = 0;
    try {
        // the LUT expression tables exist for every run, before the command line is read
        Lut::init();
        Console::writeln("tarnu - Place & Route for Vireon FPGAs");
        Console::writeln("Version 4.2 (1 May 2024)");
        Console::writeln("(C) 2024 The tarnu authors. All rights reserved.");
        Console::writeln();
    } catch (const Caeconst::Stop& stop) {
        code = stop.code;
    } catch (const std::exception& e) {
        Console::writeln("#### Error: Exception Handler called. ExitCode: 112");
        Console::writeln("Exception Class: " + Exceptions::class_name_of(e));
        code = 112;
    } catch (...) {
        Console::writeln("#### Error: Exception Handler called. ExitCode: 111");
        code = 111;
    }
    Console::flush();
    return code;
}

}  // namespace Tarnu

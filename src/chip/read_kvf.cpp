#include "chip/read_kvf.h"

namespace Read_kvf {

Lib_fpga::TReal48 get_IO_voltage(std::string_view text) {
    auto holds = [text](std::string_view a, std::string_view b) {
        return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
    };
    double v = -1.0;
    if (holds("1.2", "1,2")) v = 1.2;
    if (holds("1.8", "1,8")) v = 1.8;
    if (holds("2.5", "2,5")) v = 2.5;
    return Lib_fpga::TReal48(v);
}

}  // namespace Read_kvf

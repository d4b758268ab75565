#include "netlist/caeconst.h"

#include <algorithm>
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

Tline& Tnetmain::grow_to(int32_t l) {
    check_line_limit(l);
    if (l < 0) halt_internal("FATAL internal ERROR: netlist line " + std::to_string(l) + " not found");
    size_t want = static_cast<size_t>(l) + 1;
    if (want > lines_.capacity()) lines_.reserve(std::max(want, lines_.capacity() * 2));
    lines_.resize(want);
    return lines_[static_cast<size_t>(l)];
}

void check_line_limit(int64_t l) {
    if (l > max_line)
        halt_internal("FATAL ERROR: the netlist needs line " + std::to_string(l) +
                      ", more than the " + std::to_string(max_line) + " lines a pin reference can name");
}

IDkomp_bytes encode_IDkomp(const IDkomp& rec) {
    IDkomp_bytes b{};
    size_t len = std::min<size_t>(rec.name.size(), IDkomp_name_max);
    b[0] = static_cast<unsigned char>(len);
    for (size_t k = 0; k < len; ++k) b[1 + k] = static_cast<unsigned char>(rec.name[k]);
    for (int k = 0; k < 4; ++k) b[81 + k] = static_cast<unsigned char>((rec.anzahl >> (8 * k)) & 0xFF);
    return b;
}

IDkomp decode_IDkomp(const IDkomp_bytes& b) {
    IDkomp rec;
    size_t len = std::min<size_t>(b[0], IDkomp_name_max);
    rec.name.assign(reinterpret_cast<const char*>(b.data()) + 1, len);
    for (int k = 0; k < 4; ++k) rec.anzahl |= static_cast<uint32_t>(b[81 + k]) << (8 * k);
    return rec;
}

TransRecord_bytes encode_TransRecord(const TransRecord& rec) {
    TransRecord_bytes b{};
    size_t len = std::min<size_t>(rec.blkname.size(), 11);
    b[0] = static_cast<unsigned char>(len);
    for (size_t k = 0; k < 11; ++k)
        b[1 + k] = k < len ? static_cast<unsigned char>(rec.blkname[k]) : static_cast<unsigned char>(' ');
    const int16_t fields[3] = {rec.position_x, rec.position_y, rec.pn};
    for (int f = 0; f < 3; ++f) {
        auto v = static_cast<uint16_t>(fields[f]);
        b[12 + 2 * f] = static_cast<unsigned char>(v & 0xFF);
        b[13 + 2 * f] = static_cast<unsigned char>(v >> 8);
    }
    return b;
}

}  // namespace Caeconst

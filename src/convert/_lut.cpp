#include "convert/_lut.h"

#include <initializer_list>

namespace Lut {

namespace {

std::vector<TLUT> static_rows(std::initializer_list<const char*> texts) {
    std::vector<TLUT> rows;
    rows.reserve(texts.size());
    int32_t f = 0;
    for (const char* t : texts) rows.push_back(TLUT{f++, t, 0});
    return rows;
}

bool built() { return state.LUT3.size() == 256 && state.LUT4.size() == 65536; }

}  // namespace

void init() {
    if (built()) return;
    state.LUT0 = static_rows({"0", "1"});
    state.LUT1 = static_rows({"0", "a", "A", "1"});
    state.LUT2 = static_rows({"0", "ab", "Ab", "b", "aB", "a", "A^B", "/AB\\", "AB", "a^B", "A",
                              "/aB\\", "B", "/Ab\\", "/ab\\", "1"});
    // the four-input texts are built from the finished three-input ones
    gen_LUT3();
    gen_LUT4();
}

void reset() {
    for (auto* table : {&state.LUT0, &state.LUT1, &state.LUT2, &state.LUT3, &state.LUT4})
        for (TLUT& row : *table) row.cnt = 0;
}

}  // namespace Lut

#include "convert/_lut.h"

#include <fstream>
#include <initializer_list>

#include <cerrno>

#include "common/outfiles.h"
#include "common/strings_.h"

namespace Lut {

namespace {

std::vector<TLUT> static_rows(std::initializer_list<const char*> texts) {
    std::vector<TLUT> rows;
    rows.reserve(texts.size());
    int32_t f = 0;
    for (const char* t : texts) rows.push_back(TLUT{f++, t, 0});
    return rows;
}

// One line per row (all, or the used ones), then the totals; a count that
// needs more than three digits widens its field.
void save_listing(const std::string& name, const std::vector<TLUT>& rows, int used_only) {
    errno = 0;
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) Outfiles::fail(name, "create", errno);
    Outfiles::created(name);
    uint64_t total = 0;
    uint64_t ds4 = 0;
    for (const TLUT& row : rows) {
        if (used_only != 0 && row.cnt <= 0) continue;
        file << Strings_::h16(static_cast<uint16_t>(row.f_nr)) << ' ' << Strings_::frstr(row.cnt, 3)
             << ' ' << row.bool_str << '\n';
        if (!file) Outfiles::fail(name, "write", errno);
        total += static_cast<uint64_t>(row.cnt);
        if (row.bool_str.size() >= 3 && row.bool_str[2] == '?') ds4 += 1;  // a 4:1 form
    }
    file << " Gesamt:" << Strings_::frstr(total, 5) << " DS4: " << Strings_::frstr(ds4, 5) << '\n';
    file.close();
    if (!file) Outfiles::fail(name, "write", errno);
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

void savefile_LUT3(const std::string& path, int used_only) {
    save_listing(path + "lut3.txt", state.LUT3, used_only);
}

void savefile_LUT4(const std::string& path, int used_only) {
    save_listing(path + "lut4.txt", state.LUT4, used_only);
}

}  // namespace Lut

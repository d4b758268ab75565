/*
 * Keeps the expression rows for functions of up to four inputs, hands them out with their text and
 * lists their use counts. init fills the fixed tables first and the three-input table last,
 * because that build reads the two-input texts. row creates four-input rows on demand in LUT4_used
 * until complete moves them into LUT4, which then serves the four-input lookups. The listings read
 * the same shared state, so they show the counts held in the rows.
 */
#include "convert/_lut.h"

#include <fstream>
#include <initializer_list>

#include <cerrno>

#include "common/exceptions.h"
#include "common/outfiles.h"
#include "common/strings_.h"

namespace Lut {

namespace {

std::vector<TLUT> static_rows(std::initializer_list<const char*> texts) {
    std::vector<TLUT> rows;
    rows.reserve(texts.size());
    int32_t f = 0;
    // The row number is the place in the list, so the texts must stand in truth-table order: "a"
    // is row 1 of LUT1, true only for input combination 0.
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
        // A 2:1 form has its '?' at index 1, a 4:1 form at index 2. This adds up rows, while total
        // adds up cells.
        if (row.bool_str.size() >= 3 && row.bool_str[2] == '?') ds4 += 1;  // a 4:1 form
    }
    file << " Gesamt:" << Strings_::frstr(total, 5) << " DS4: " << Strings_::frstr(ds4, 5) << '\n';
    file.close();
    // close writes out buffered data, so a late write error shows only here.
    if (!file) Outfiles::fail(name, "write", errno);
}

// LUT3 is the last table init fills, so its size stands for the whole set.
bool built() { return state.LUT3.size() == 256; }


}  // namespace

void init() {
    if (built()) return;
    state.LUT0 = static_rows({"0", "1"});
    state.LUT1 = static_rows({"0", "a", "A", "1"});
    state.LUT2 = static_rows({"0", "ab", "Ab", "b", "aB", "a", "A^B", "/AB\\", "AB", "a^B", "A",
                              "/aB\\", "B", "/Ab\\", "/ab\\", "1"});
    gen_LUT3();
}

TLUT& row(int32_t n, uint32_t f) {
    init();
    if (n == 4 && state.LUT4.empty()) {
        if (f > 0xFFFFu) throw Exceptions::RangeError("LUT table 4 has no row " + std::to_string(f));
        // A new map entry has an empty text, which marks it as not built yet. References survive
        // later insertions, but not complete(), which clears the map.
        TLUT& r = state.LUT4_used[f];
        if (r.bool_str.empty()) r = TLUT{static_cast<int32_t>(f), LUT4_text(f), 0};
        return r;
    }
    std::vector<TLUT>* tables[] = {&state.LUT0, &state.LUT1, &state.LUT2, &state.LUT3, &state.LUT4};
    if (n < 0 || n > 4 || f >= tables[n]->size())
        throw Exceptions::RangeError("LUT table " + std::to_string(n) + " has no row " + std::to_string(f));
    TLUT& r = (*tables[n])[f];
    if (r.bool_str.empty()) r.bool_str = LUT4_text(f);  // only four-input rows wait
    return r;
}

void complete() {
    init();
    if (!state.LUT4.empty()) return;
    std::vector<TLUT> all(65536);
    for (uint32_t f = 0; f < all.size(); ++f) {
        auto it = state.LUT4_used.find(f);
        // Moving the used row over keeps its count.
        all[f] = it != state.LUT4_used.end() ? std::move(it->second) : TLUT{static_cast<int32_t>(f), LUT4_text(f), 0};
    }
    state.LUT4 = std::move(all);
    state.LUT4_used.clear();
}

void reset() {
    for (auto* table : {&state.LUT0, &state.LUT1, &state.LUT2, &state.LUT3, &state.LUT4})
        for (TLUT& row : *table) row.cnt = 0;
    for (auto& [f, row] : state.LUT4_used) row.cnt = 0;
}

void savefile_LUT3(const std::string& path, int used_only) {
    save_listing(path + "lut3.txt", state.LUT3, used_only);
}

void savefile_LUT4(const std::string& path, int used_only) {
    if (used_only == 0) complete();
    if (state.LUT4.empty()) {
        std::vector<TLUT> used;
        for (const auto& [f, r] : state.LUT4_used) used.push_back(r);
        save_listing(path + "lut4.txt", used, used_only);
        return;
    }
    save_listing(path + "lut4.txt", state.LUT4, used_only);
}

}  // namespace Lut

// Bus pins of cells, vector ports and the wire declarations of the netlist.
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "netlist/newnet.h"
#include "output/verilog.h"

namespace Verilog {

namespace {

// Two pins belong to one bus when they agree past the bracket: "d[3]" and "d[2]" share "d[", while
// "data[1]" and "datb[1]" share only "dat".
bool common_prefix_has_bracket(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return a.substr(0, n).find('[') != std::string::npos;
}

// The decimal number of the bit select; false when there is none (such a
// member does not move the bounds).
bool bus_index(const std::string& s, int64_t& v) {
    const size_t a = select_pos(s);
    const size_t z = a == std::string::npos ? a : s.find(']', a);
    // Rejects an empty select and more than nine digits, which keeps the number below INT_MAX.
    // "a[12]" gives 12, while "a[3:0]" fails at the colon in the loop. After a failure v may hold
    // a partial value.
    if (a == std::string::npos || z == std::string::npos || z <= a + 1 || z - a - 1 > 9) return false;
    v = 0;
    for (size_t i = a + 1; i < z; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

size_t select_pos(const std::string& name) {
    // the brackets of an escaped identifier belong to the name, which ends at its blank
    const size_t from = name.starts_with("\\") ? name.find(' ') : 0;
    // In "\a[1] [3]" the search starts at the blank, index 5, and finds the bracket at 6, not the
    // one inside the name. An escaped name without a blank counts as a scalar.
    return from == std::string::npos ? from : name.find('[', from);
}

void Check_bus(const Libconst::TNameTabEntry& e, size_t pin, bool& bus_body1, bool& bus_body2) {
    bus_body1 = false;
    bus_body2 = false;
    const std::string& p = e.pin(pin);
    if (p.find('[') == std::string::npos) return;
    // Pins count from 1, so the first one has no predecessor to compare. For pins d[2], d[1], d[0]
    // the flags come out as false/true, true/true and true/false, which marks the start, middle
    // and end of the group.
    if (pin > 1 && common_prefix_has_bracket(p, e.pin(pin - 1))) bus_body1 = true;
    if (common_prefix_has_bracket(p, e.pin(pin + 1))) bus_body2 = true;
}

void convert_bus(const Caeconst::name_arr& names, Caeconst::name_arr& bus_names, const std::set<std::string>& ascending) {
    size_t end = 1;
    while (end < names.size() && names[end] != Newnet::name_end) ++end;
    // entries by the text before their first "[": a member of base b is an
    // entry that begins with b + "["
    std::unordered_map<std::string, std::vector<size_t>> by_base;
    for (size_t i = 1; i < end; ++i)
        if (const size_t a = select_pos(names[i]); a != std::string::npos) by_base[names[i].substr(0, a)].push_back(i);
    // Marks the members already merged into a vector, so a bus gives one entry, at the place of
    // its first member.
    std::vector<char> no_use_arr(end, 0);
    bus_names.assign(1, std::string());
    for (size_t i = 1; i < end; ++i) {
        if (no_use_arr[i]) continue;
        const std::string& s = names[i];
        const size_t kla = select_pos(s);
        const size_t klz = kla == std::string::npos ? kla : s.find(']', kla);
        if (kla != std::string::npos && klz != std::string::npos && kla < klz) {
            const std::string base = s.substr(0, kla);
            int64_t mn = INT_MAX, mx = 0;
            for (size_t j : by_base[base]) {
                if (no_use_arr[j]) continue;
                // Marked before the index is read, so a member without a decimal index is still
                // absorbed by the vector and gets no entry of its own.
                no_use_arr[j] = 1;
                int64_t v = 0;
                if (!bus_index(names[j], v)) continue;
                mx = std::max(mx, v);
                mn = std::min(mn, v);
            }
            // Members d[2], d[0] and d[5] become "[5:0]d", or "[0:5]d" for an ascending base; gaps
            // in the numbering are covered by the range.
            const bool up = ascending.count(base) != 0;
            std::string entry =
                "[" + std::to_string(up ? mn : mx) + ":" + std::to_string(up ? mx : mn) + "]" + base;
            // Cutting at the end keeps the range in front whole and shortens only the base name.
            if (entry.size() > Caeconst::IDkomp_name_max) entry.resize(Caeconst::IDkomp_name_max);
            bus_names.push_back(entry);
        } else {
            bus_names.push_back(s);
        }
    }
    bus_names.push_back(Newnet::name_end);
}

void Generate_Wire_Statements(TWriter_globals& w, const std::function<bool(const std::string&, const std::string&)>& after) {
    auto write_wire_str = [&](const std::string& in_str) {
        if (!in_str.empty()) Write_out(w, "wire " + in_str, true);
    };
    for (const Caeconst::name_arr* list : {&w.InSigBusNames, &w.OutSigBusNames, &w.BiSigBusNames})
        for (size_t i = 1; i < list->size() && (*list)[i] != Newnet::name_end; ++i)
            if ((*list)[i].rfind('[', 0) == 0) write_wire_str((*list)[i] + ";");
    const auto n = static_cast<size_t>(std::max(w.save_name_cnt, 0));
    // The loop below compares each name with its successor, so element n must exist; it has to
    // differ from the last name, as the end marker does, or that name would not be written.
    if (w.save_name_arr.size() < n + 1) w.save_name_arr.resize(n + 1, Newnet::name_end);
    // after(a, b) is true when a sorts behind b, while std::sort wants "a before b", hence the
    // swapped arguments. With the default order "z" comes before "abc", since longer names go
    // last.
    std::sort(w.save_name_arr.begin(), w.save_name_arr.begin() + static_cast<std::ptrdiff_t>(n),
              [&](const std::string& a, const std::string& b) { return after(b, a); });
    // Writes a name only at the last of its equal neighbours, so the order passed in must bring
    // equal names together.
    for (size_t i = 0; i < n; ++i)
        if (w.save_name_arr[i] != w.save_name_arr[i + 1]) write_wire_str(w.save_name_arr[i] + ";");
    Write_out(w, "", true);
}

}  // namespace Verilog

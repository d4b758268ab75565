// Small services shared by every phase: pin references and count-prefixed lists.
#pragma once
#include <cstdint>
#include <vector>

namespace Fpga_utils {

// List whose element 0 holds the number of entries; entries are 1..count.
using Tarr = std::vector<int32_t>;

// Line number of a pin reference, ignoring the inversion bit.
inline int32_t line(int32_t ref) {
    return static_cast<int32_t>((static_cast<uint32_t>(ref) & 0x7FFFFFFFu) >> 9);
}

// Pin number with pin 0 standing for pin 1; callers pass ref & 0x1FF.
inline int32_t Pin(int32_t x) { return x == 0 ? 1 : x; }

inline void init_arr(Tarr& a) { a.assign(1, 0); }

inline void add_arr(Tarr& a, int32_t value) {
    if (a.empty()) a.push_back(0);
    int32_t count = a[0] + 1;
    a.resize(static_cast<size_t>(count) + 1);
    a[0] = count;
    a[count] = value;
}

inline void add_arr_unic(Tarr& a, int32_t value) {
    if (!a.empty())
        for (int32_t i = 1; i <= a[0]; ++i)
            if (a[i] == value) return;
    add_arr(a, value);
}

}  // namespace Fpga_utils

// One global bit set addressed by line number.
#pragma once
#include <cstdint>
#include <vector>

namespace Hash {

struct State {
    std::vector<uint32_t> bool_hash_arr;
};
inline State state;
inline void reset() { state = State{}; }

// Bits 0..n exist afterwards and are clear.
inline void init_bool_hash(int32_t n) {
    state.bool_hash_arr.assign(static_cast<size_t>(n < 0 ? 0 : n) / 32 + 1, 0);
}
inline void set_bool_hash(int32_t i) {
    state.bool_hash_arr.at(static_cast<size_t>(i) / 32) |= 1u << (static_cast<uint32_t>(i) % 32);
}
inline void res_bool_hash(int32_t i) {
    state.bool_hash_arr.at(static_cast<size_t>(i) / 32) &= ~(1u << (static_cast<uint32_t>(i) % 32));
}
inline bool test_bool_hash(int32_t i) {
    return (state.bool_hash_arr.at(static_cast<size_t>(i) / 32) >> (static_cast<uint32_t>(i) % 32)) & 1u;
}

}  // namespace Hash

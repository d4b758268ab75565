// Compares text against a shape in which '9' stands for any digit and every
// other character for itself (dates, times and counters in output).
#pragma once
#include <string_view>

namespace TestSupport {

inline bool matches_shape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shape[i] == '9') {
            if (text[i] < '0' || text[i] > '9') return false;
        } else if (text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// True when text matches one of the two shapes.
inline bool matches_shape(std::string_view text, std::string_view a, std::string_view b) {
    return matches_shape(text, a) || matches_shape(text, b);
}

}  // namespace TestSupport

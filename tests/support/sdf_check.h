// Checker of a timing SDF as the final timing step writes it, from the SDF
// 3.0 grammar and the file's row layout: balanced parentheses outside "//"
// comments, the header rows (the date by its form), the four design-wide
// cells, one cell per instance "_a<line>" in ascending order, each opened
// by its CELLTYPE, INSTANCE, DELAY and ABSOLUTE rows with PORT and IOPATH
// lines inside, closed by "    )))" (or, for a RAM, after its TIMINGCHECK
// by "        ))"), the closing ")" and the Min/Max block.
#pragma once
#include <string>
#include <vector>

namespace TestSupport {

struct SdfFacts {
    std::vector<int> instances;  // the lines of the cells, in file order
    int ports = 0;               // PORT lines
    int ram_cells = 0;           // cells closed after their TIMINGCHECK
};

// The first fault found ("" when none); facts are filled as far as read.
std::string check_sdf(const std::string& text, const std::string& design, SdfFacts& facts);

}  // namespace TestSupport

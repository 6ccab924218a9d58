/*
 * Feeds whole inputs to the prompt's line reader through a string stream and compares the lines
 * that come back, covering both line endings and a byte order mark, which is dropped only at the
 * very start.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/interface.hpp"

namespace {

// The lines the prompt reads from an input, in order.
std::vector<std::string> typed_lines(const std::string& input) {
    std::istringstream in(input);
    std::vector<std::string> lines;
    std::string line;
    // The flag is true for the first call only. The loop stops at the first failed read, so an
    // empty input gives no lines, while a lone mark gives one empty line.
    for (bool first = true; read_input_line(in, line, first); first = false) lines.push_back(line);
    return lines;
}

TEST(PromptInput, LineEndsAndALeadingByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"print(1)\nEXIT\n", {"print(1)", "EXIT"}},
        {"print(1)\r\nx\r\n", {"print(1)", "x"}},
        {bom + "print(1)\n", {"print(1)"}},
        {bom + "EXIT\r\n", {"EXIT"}},
        {bom + "\n" + bom + "x\n", {"", bom + "x"}},  // only the input's first bytes
        {"x\n" + bom + "y\n", {"x", bom + "y"}},
        {"\xEF\xBB" "x\n", {"\xEF\xBB" "x"}},  // not a whole mark
        {" " + bom + "x", {" " + bom + "x"}},
        {bom, {""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(typed_lines(c.input), c.lines) << c.input;
}

}  // namespace

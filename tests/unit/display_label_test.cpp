/*
 * Checks the two conversions between internal and displayed labels, which shift a trailing number
 * up by one for display and down by one on the way back. A table feeds each label to both
 * functions independently, so its two result columns are not inverses of each other. Further tests
 * cover numbers too large to convert and the chaining of both conversions.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.hpp"
#include "core/display_label.hpp"

namespace {

struct LabelCase {
    std::string label;
    std::string shown;     // to_display_label
    std::string internal;  // from_display_label; empty: it throws
};

const std::string kTab = "S\t3";

// The number shifts only when digits end the label and a blank precedes them, so "S12", "S 12a"
// and "7" pass unchanged. The blank next to the number becomes a space and leading zeros go: "S
// 007" shows as "S 8".
const LabelCase kCases[] = {
    {"S 0", "S 1", ""},
    {"S 9", "S 10", "S 8"},
    {"S 99", "S 100", "S 98"},
    {"S 999", "S 1000", "S 998"},
    {"THI S 4", "THI S 5", "THI S 3"},
    {"AIR", "AIR", "AIR"},
    {"", "", ""},
    {"S12", "S12", "S12"},
    {"S 12a", "S 12a", "S 12a"},
    {"7", "7", "7"},
    {" 7", " 8", " 6"},
    {"S ", "S ", "S "},
    {"Coat 3 L 0", "Coat 3 L 1", ""},
    {"Coat 3 L 2", "Coat 3 L 3", "Coat 3 L 1"},
    {"S 007", "S 8", "S 6"},
    {kTab, "S 4", "S 2"},
    {"S\n3", "S 4", "S 2"},
    {"S  7", "S  8", "S  6"},
    {"S 4294967294", "S 4294967295", "S 4294967293"},
    {"S 4294967295", "S 4294967296", "S 4294967294"},
    {"S 0004294967295", "S 4294967296", "S 4294967294"},
};

TEST(DisplayLabel, TableOfLabels) {
    for (const auto& c : kCases) {
        SCOPED_TRACE("label '" + c.label + "'");
        EXPECT_EQ(to_display_label(c.label), c.shown);
        // An empty expectation means a throw only for a non-empty label; the empty label converts
        // to itself.
        if (c.internal.empty() && !c.label.empty()) {
            try {
                from_display_label(c.label);
                ADD_FAILURE() << "no error";
            } catch (const APPception& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid id number: " + c.label + "  !");
            }
        } else {
            EXPECT_EQ(from_display_label(c.label), c.internal);
        }
    }
}

// A trailing number that does not fit in 32 unsigned bits is refused by both
// conversions with the invalid-number message, whatever the width of the host's
// unsigned long.
TEST(DisplayLabel, NumbersBeyond32BitsAreRefused) {
    // The first value is one past the largest accepted input, 4294967295, although that input's
    // own display is 4294967296.
    const std::string labels[] = {
        "S 4294967296", "THI S 9999999999", "S 18446744073709551615",
        "S 18446744073709551616", "S " + std::string(40, '9')};
    for (const auto& label : labels) {
        SCOPED_TRACE(label);
        const std::string message = "Invalid id number: " + label + "  !";
        for (auto convert : {&to_display_label, &from_display_label}) {
            try {
                convert(label);
                ADD_FAILURE() << "no error";
            } catch (const APPception& e) {
                EXPECT_EQ(std::string(e.what()), message);
            } catch (const std::exception& e) {
                // A standard exception, such as std::out_of_range from number parsing, is recorded
                // here and the loop goes on.
                ADD_FAILURE() << "wrong exception: " << e.what();
            }
        }
    }
}

TEST(DisplayLabel, RoundTripNormalisesBlankAndZeros) {
    EXPECT_EQ(from_display_label(to_display_label("S 4")), "S 4");
    // "S 04" becomes "S 5", then "S 4": the zero is not restored.
    EXPECT_EQ(from_display_label(to_display_label("S 04")), "S 4");
    EXPECT_EQ(from_display_label(to_display_label(kTab)), "S 3");
}

}  // namespace

/*
 * Captures both standard streams and compares a console's output byte for byte, first as on a
 * terminal and then off one. Later tests read the global interrupt flag, format numbers at the
 * shared console's precision, and keep two exception types apart. The flag and the shared console
 * outlive a test, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"

namespace {

// Construct it before the first print. Each getter ends the capture of its stream, so call it once
// per object, after the last output.
struct StdCapture {
    StdCapture() { testing::internal::CaptureStdout(); testing::internal::CaptureStderr(); }
    std::string out() { return testing::internal::GetCapturedStdout(); }
    std::string err() { return testing::internal::GetCapturedStderr(); }
};

TEST(Console, StatusLineIsPaddedAndEndedByTheNextOutput) {
    k_Console c;
    c.status_redraw = true;  // a terminal
    StdCapture cap;
    c.print_status("first");
    c.print_status(std::string(100, 'x'));
    c.print_line("done");
    c.print_status("");
    c.print_error("E");
    c.print("x");
    const std::string out = cap.out();
    const std::string err = cap.err();
    std::string first = "first";
    first.resize(80, ' ');
    // "first" is padded to 80 columns and the 100 x's are cut to 80, so each redraw fully covers
    // the row before it. After the blank status both streams get a newline: one before E on
    // stderr, one before x here.
    EXPECT_EQ(out, "\r" + first + "\r" + std::string(80, 'x') + "\ndone\n\r" +
                       std::string(80, ' ') + "\nx");
    EXPECT_EQ(err, "\nE\n");
}

// Off a terminal the status line is not redrawn: only the last text, cut to
// the width, is written once by end_status, as a line of its own.
TEST(Console, StatusLineOffATerminalIsWrittenOnceAtTheEnd) {
    k_Console c;
    c.status_redraw = false;
    StdCapture cap;
    c.print_line("start");
    c.print_status("first");
    c.print_status(std::string(100, 'x'));
    c.print_error("E");
    c.end_status();
    // The pending text is already written, so this second call adds nothing.
    c.end_status();
    c.print_line("done");
    EXPECT_EQ(cap.out(), "start\n" + std::string(80, 'x') + "\ndone\n");
    EXPECT_EQ(cap.err(), "E\n");
}

TEST(Console, PrecisionAndColumnWidth) {
    k_Console c;
    EXPECT_EQ(c.numeric_precision, 4u);
    // The initial width of 12 does not follow the setter's rule, which gives precision plus 5: 6
    // gives 11 and 4 gives 9.
    EXPECT_EQ(c.column_width, 12u);
    c.set_numeric_precision(6);
    EXPECT_EQ(c.column_width, 11u);
    c.set_numeric_precision(4);
    EXPECT_EQ(c.column_width, 9u);
}

TEST(Console, Banner) {
    k_Console c;
    const std::string b = c.welcome_banner();
    const std::string blank(79, ' ');
    const std::string ind(26, ' ');
    EXPECT_EQ(b, blank + "\n" + ind + "Welcome to VIRELOTH\n" + ind + "Version: 1.27.39\n" + blank +
                     "\n" + blank + "\n");
}

TEST(Console, InterruptFlagIsTestedAndCleared) {
    k_Console c;
    EXPECT_FALSE(c.test_and_clear_interrupt());
    g_interrupt_flag.store(1);
    // The flag holds a state, not a count: after two stores a single test clears it.
    g_interrupt_flag.store(1);
    EXPECT_TRUE(c.test_and_clear_interrupt());
    EXPECT_FALSE(c.test_and_clear_interrupt());
}

TEST(ListingStream, UsesConsolePrecisionAtConstruction) {
    k_oStringStrm before;
    before << 3.14159265 << ' ' << 0.5 << ' ' << 2.5e5 << ' ' << 20.0;
    EXPECT_EQ(before.str(), "3.142 0.5 2.5e+05 20");
    console().set_numeric_precision(6);
    k_oStringStrm after;
    after << 3.14159265;
    // Written while the console is at 6 digits, yet still 3.142, because the stream took its
    // precision when it was built.
    before << ' ' << 3.14159265;
    console().set_numeric_precision(4);
    EXPECT_EQ(after.str(), "3.14159");
    EXPECT_EQ(before.str(), "3.142 0.5 2.5e+05 20 3.142");
}

TEST(ListingStream, ClipAndUpper) {
    // The bool picks the end that is kept. A count above the length, such as 20 for 8 letters,
    // returns the whole string.
    struct Case { std::uint64_t n; bool front; const char* want; } cases[] = {
        {3, true, "ABC"}, {3, false, "FGH"}, {8, true, "ABCDEFGH"}, {20, false, "ABCDEFGH"}, {0, true, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(k_oStringStrm::clip_string("ABCDEFGH", c.n, c.front), c.want);
    EXPECT_EQ(to_upper("eXiT 1,\xe9"), "EXIT 1,\xe9");
    EXPECT_EQ(to_upper(""), "");
}

TEST(Exceptions, KeepTheirMessagesAndStayApart) {
    APPception a("A : Zoom position out of range!");
    APPception copy(a);
    EXPECT_STREQ(copy.what(), a.what());
    EXPECT_STREQ(APPception("").what(), "");
    // Index 3 is one past the end. The APPception handler comes first, so the test would fail if
    // E_ception derived from it.
    Eigen::Vector3d v(1, 2, 3);
    try {
        (void)v(3);
        FAIL() << "no throw";
    } catch (const APPception&) {
        FAIL() << "caught as APPception";
    } catch (const E_ception& e) {
        EXPECT_STREQ(e.what(), "index >= 0 && index < size()");
    }
    try {
        throw APPception("x");
    } catch (const E_ception&) {
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "x");
    }
}

}  // namespace

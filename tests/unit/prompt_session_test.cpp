/*
 * Runs lines through the one shared application object and compares the captured output and error
 * text with what the prompt prints. That object outlives each test, so globals set by one line
 * stay visible to later lines and tests.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/prompt_session.hpp"

namespace {

TEST(PromptSession, LinesRunAsThePromptRunsThem) {
    Prompt_Session& vrl = prompt_session();
    const Prompt_Result r = vrl.run("print('y') error('b')");
    EXPECT_EQ(r.out, "y\n");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and leaves the rest of the traceback open.
    EXPECT_EQ(r.error.rfind("runtime error: [string \"print('y') error('b')\"]:1: b\n"
                            "stack traceback:\n\t[string \"print('y') error('b')\"]:1: in main chunk",
                            0),
              0u)
        << r.error;
    EXPECT_EQ(vrl.run("io.write('x', 1)").out, "x1");
    // Standard error must hold the error text and its line break, nothing more; a stray warning
    // would fail here.
    EXPECT_EQ(r.err, r.error + "\n");
    // Lines share User_Globals; a local is gone on the next line.
    EXPECT_EQ(vrl.run("kept = 5 local gone = 6").error, "");
    EXPECT_EQ(vrl.run("print(kept, gone)").out, "5\tnil\n");
    EXPECT_EQ(vrl.run("pwd()").out, std::filesystem::current_path().generic_string() + "\n");
}

// What a command issue checks: the argument error of a native, cleaned.
TEST(PromptSession, ArgumentErrorsOfNativesAsPrinted) {
    const Prompt_Result r = prompt_session().run("find_a_path(5)");
    EXPECT_EQ(r.out, "");
    // The whole text is compared here, so any extra traceback line fails the test.
    EXPECT_EQ(r.error,
              "runtime error: [string \"find_a_path(5)\"]:1: find_a_path: argument 1 (name) must be a string, got 5; "
              "use find_a_path(name)\nstack traceback:\n\t[string \"find_a_path(5)\"]:1: in main chunk");
    const Prompt_Result m = prompt_session().run("Matrix.new(1, 2, 3)");
    EXPECT_EQ(m.error.rfind("runtime error: [string \"Matrix.new(1, 2, 3)\"]:1: Matrix.new: expected (table) or "
                            "(rows, cols), got 3 arguments\n",
                            0),
              0u)
        << m.error;
}

}  // namespace

#pragma once
// The undo round trip of one command line at the prompt: the line, then undo,
// redo and undo again; after each undo the state is the one before the line,
// after the redo the one the line made. The state is whatever the test can
// compare (a text of everything the command may change).
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/prompt_session.hpp"

// Returns the state the line made; the line's change is undone at the end.
template <class State> std::string expect_undo_round_trip(Prompt_Session& vrl, const std::string& line, State state) {
    const std::string before = state();
    EXPECT_EQ(vrl.run(line).error, "") << line;
    const std::string after = state();
    for (const char* step : {"undo()", "redo()", "undo()"}) {
        EXPECT_EQ(vrl.run(step).error, "") << line << ", " << step;
        EXPECT_EQ(state(), std::string(step) == "redo()" ? after : before) << line << ", " << step;
    }
    return after;
}

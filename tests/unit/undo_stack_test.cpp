/*
 * Drives k_UndoStack with records whose closures mostly write to a journal, so a test can compare
 * which closures ran, and in what order, with the position, size and listing the stack reports.
 * The position is a 0-based index of the record the next undo will run, and -1 once nothing is
 * left to undo. Later tests turn to recording being switched off, by a pause or by a running
 * closure, and to closures that throw. The fixture owns its own stack, apart from the process-wide
 * instance checked at the end.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "core/undo_stack.hpp"

namespace {

// A stack with a journal of the closures it ran.
class UndoStackTest : public testing::Test {
protected:
    // The closures copy the label, since they run long after this call has returned. While
    // recording is off the stack does not take the record, and it dies here with the temporary.
    void push(const std::string& label) {
        stack.push(std::make_unique<k_UndoRecord>(
            label, [this, label] { journal.push_back("redo " + label); },
            [this, label] { journal.push_back("undo " + label); }));
    }
    void push_n(int from, int to) {
        for (int i = from; i <= to; ++i) {
            std::string label = "R";
            label += std::to_string(i);
            push(label);
        }
    }
    // Turns a failure into text that can be compared, with "no error" standing for a call that did
    // not throw. An exception not derived from std::exception passes through and fails the test.
    static std::string message_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    k_UndoStack stack;
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

TEST_F(UndoStackTest, NewStackHasNothingToUndoOrRedo) {
    EXPECT_EQ(message_of([&] { stack.undo(); }), "Cannot undo!");
    EXPECT_EQ(message_of([&] { stack.redo(); }), "Cannot redo!");
    EXPECT_EQ(stack.listing(), "Undo Stack is empty!");
    // The empty text wins over the pause: no [Inactive] line appears until there is a record to
    // list.
    stack.pause_undo();
    EXPECT_EQ(stack.listing(), "Undo Stack is empty!");
    EXPECT_EQ(stack.get_current(), -1);
    EXPECT_TRUE(journal.empty());
}

TEST_F(UndoStackTest, UndoRedoOrderAndPositions) {
    push("R1");
    push("R2");
    EXPECT_EQ(stack.get_current(), 1);
    // A push makes the new record the current one, so there is nothing ahead of it to redo.
    EXPECT_EQ(message_of([&] { stack.redo(); }), "Cannot redo!");
    stack.undo();
    EXPECT_EQ(stack.get_current(), 0);
    stack.undo();
    EXPECT_EQ(stack.get_current(), -1);
    EXPECT_EQ(message_of([&] { stack.undo(); }), "Cannot undo!");
    stack.redo();
    EXPECT_EQ(stack.get_current(), 0);
    EXPECT_EQ(journal, (Journal{"undo R2", "undo R1", "redo R1"}));

    push("R3");  // drops R2, the redo tail
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.get_current(), 1);
    EXPECT_EQ(message_of([&] { stack.redo(); }), "Cannot redo!");
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n R1\n R3    <---");
}

TEST_F(UndoStackTest, KeepsThirteenRecordsDroppingTheOldest) {
    push_n(1, 14);
    // With 14 pushes onto a bound of 13, R1 is dropped and the others move down one place, so R14
    // sits at index 12 and not 13.
    EXPECT_EQ(stack.size(), 13u);
    EXPECT_EQ(stack.get_current(), 12);
    for (int i = 0; i < 13; ++i) stack.undo();
    EXPECT_EQ(message_of([&] { stack.undo(); }), "Cannot undo!");
    EXPECT_EQ(journal.back(), "undo R2");  // R1 fell off the bottom
    journal.clear();
    for (int i = 0; i < 13; ++i) stack.redo();
    EXPECT_EQ(stack.get_current(), 12);
    EXPECT_EQ(journal.front(), "redo R2");
    EXPECT_EQ(journal.back(), "redo R14");
}

TEST_F(UndoStackTest, PushAfterUndoCutsTheRedoTailBeforeTheBound) {
    push_n(1, 13);
    // Seven undos take the position from 12 to 5, leaving R7 to R13 as the redo tail.
    for (int i = 0; i < 7; ++i) stack.undo();  // R6 is now the current record
    ASSERT_EQ(stack.get_current(), 5);
    push("R14");
    // Cutting the tail first leaves R1 to R6, and R14 makes seven. Were the bound applied first,
    // the full stack would lose R1 although there is room, and the count would be six.
    EXPECT_EQ(stack.size(), 7u);
    EXPECT_EQ(stack.get_current(), 6);
    journal.clear();
    for (int i = 0; i < 7; ++i) stack.undo();
    EXPECT_EQ(journal.front(), "undo R14");
    EXPECT_EQ(journal.back(), "undo R1");  // the oldest survived

    push("R15");  // everything undone: all records go
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.get_current(), 0);
}

TEST_F(UndoStackTest, ClosuresRecordNothing) {
    push("R1");
    // A closure that makes a change through a command: the command finds
    // recording off and pushes nothing.
    stack.push(std::make_unique<k_UndoRecord>(
        "R2", [this] { push("from redo"); }, [this] { push("from undo"); }));
    stack.undo();
    stack.redo();
    // Had either nested push been taken, it would have cut or lengthened the history while R2's
    // closure was still running.
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n R1\n R2    <---");
}

TEST_F(UndoStackTest, ClosureCannotSwitchRecordingBackOnOrReenter) {
    std::string inner_undo, inner_redo;
    stack.push(std::make_unique<k_UndoRecord>(
        "R1", [] {},
        [&] {
            // Recording is held off for as long as a closure runs, and unpausing from inside does
            // not lift that. Nested undo and redo are refused with the same messages as on an
            // empty stack, although R1 is still there.
            stack.unpause_undo();
            EXPECT_FALSE(stack.is_active());
            push("sneaked in");  // would destroy the record whose closure runs
            inner_undo = message_of([&] { stack.undo(); });
            inner_redo = message_of([&] { stack.redo(); });
        }));
    stack.undo();
    EXPECT_EQ(inner_undo, "Cannot undo!");
    EXPECT_EQ(inner_redo, "Cannot redo!");
    EXPECT_EQ(stack.size(), 1u);
    // The outer undo finishes normally despite the refused calls: the position steps from 0 to -1
    // and recording is on again.
    EXPECT_EQ(stack.get_current(), -1);
    EXPECT_TRUE(stack.is_active());
}

TEST_F(UndoStackTest, PauseStopsRecordingAndUndoEndsThePause) {
    push("R1");
    stack.pause_undo();
    stack.pause_undo();
    EXPECT_FALSE(stack.is_active());
    push("R2");  // not taken
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n[Inactive]\n R1    <---");

    // The caller keeps a record the stack did not take.
    auto kept = std::make_unique<k_UndoRecord>("R3", [] {}, [] {});
    // The check below holds because push leaves the pointer alone when it refuses the record:
    // std::move is merely a cast, and ownership passes when the stack takes it.
    stack.push(std::move(kept));
    EXPECT_NE(kept, nullptr);

    // Pauses are a flag and not a count, so nested pause and unpause pairs do not balance: the
    // inner unpause already switches recording on.
    stack.unpause_undo();  // one unpause ends two pauses
    EXPECT_TRUE(stack.is_active());
    stack.pause_undo();
    stack.undo();  // runs, and leaves recording on
    EXPECT_TRUE(stack.is_active());
    EXPECT_EQ(journal, (Journal{"undo R1"}));
}

TEST_F(UndoStackTest, ListingMarksThePosition) {
    push("R1");
    push("R2");
    push("R3");
    stack.undo();
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n R1\n R2    <---\n R3");
    stack.undo();
    stack.undo();
    // With everything undone no record carries the arrow, so it gets a line of its own above the
    // oldest one.
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n \t\t<---\n R1\n R2\n R3");

    k_UndoStack other;
    other.push(std::make_unique<k_UndoRecord>("", [] {}, [] {}));  // before any line was typed
    // An empty label still gets its leading space, and the four spaces before the arrow follow,
    // which makes five.
    EXPECT_EQ(other.listing(), "Undo Stack Listing:\n     <---");
}

TEST_F(UndoStackTest, EmptyRecordIsRefused) {
    EXPECT_EQ(message_of([&] { stack.push(nullptr); }), "k_UndoStack::push: Empty undo record!");
    EXPECT_EQ(stack.size(), 0u);
}

// A closure that fails leaves the stack as it was (position and recording) and
// the caller gets the failure, with the closure's own error inside.
TEST_F(UndoStackTest, ThrowingClosureLeavesStackConsistent) {
    // Each counter makes its closure fail on the first call and succeed afterwards, so the same
    // record can be tried again. The throw comes before the journal entry, so failed runs leave no
    // trace there.
    int undo_failures = 1;
    int redo_failures = 1;
    push("R1");
    stack.push(std::make_unique<k_UndoRecord>(
        "R2",
        [&] {
            if (redo_failures-- > 0) throw std::runtime_error("S 3 : Surface lost!");
            journal.push_back("redo R2");
        },
        [&] {
            if (undo_failures-- > 0) throw APPception("THI S 5 : Parameter not zoomed!");
            journal.push_back("undo R2");
        }));

    try {
        stack.undo();
        FAIL() << "no error";
    } catch (const APPception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "THI S 5 : Parameter not zoomed! : Undo failed, undo stack position unchanged!");
        try {
            // The outer error must carry the closure's own exception nested inside it. If nothing
            // is nested this call simply returns, and the next line reports that.
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "nothing nested";
        } catch (const APPception& inner) {
            EXPECT_EQ(std::string(inner.what()), "THI S 5 : Parameter not zoomed!");
        }
    }
    EXPECT_EQ(stack.get_current(), 1);
    EXPECT_TRUE(stack.is_active());  // recording is not silently switched off
    EXPECT_EQ(stack.listing(), "Undo Stack Listing:\n R1\n R2    <---");
    push("R3");  // recording works and the history is intact
    EXPECT_EQ(stack.size(), 3u);
    stack.undo();  // R3
    stack.undo();  // R2, which now succeeds
    EXPECT_EQ(stack.get_current(), 0);

    // A failing redo while paused: position kept, still paused.
    stack.pause_undo();
    EXPECT_EQ(message_of([&] { stack.redo(); }),
              "S 3 : Surface lost! : Redo failed, undo stack position unchanged!");
    EXPECT_EQ(stack.get_current(), 0);
    EXPECT_FALSE(stack.is_active());
    // Success ends the pause where the failure before it did not: the position moves to 1 and
    // recording comes back on.
    stack.redo();
    EXPECT_EQ(stack.get_current(), 1);
    EXPECT_TRUE(stack.is_active());
    EXPECT_EQ(journal, (Journal{"undo R3", "undo R2", "redo R2"}));
}

TEST_F(UndoStackTest, ClosureThrowingAnythingElse) {
    // An int has no message to quote, so the text is the stack's own part without a prefix.
    stack.push(std::make_unique<k_UndoRecord>("R1", [] {}, [] { throw 42; }));
    try {
        stack.undo();
        FAIL() << "no error";
    } catch (const APPception& e) {
        EXPECT_EQ(std::string(e.what()), "Undo failed, undo stack position unchanged!");
    }
    // Calling an empty std::function throws std::bad_function_call, so a record without a redo
    // closure fails like one that throws. The expected prefix is the what() text of the standard
    // library in use.
    stack.push(std::make_unique<k_UndoRecord>("R2", std::function<void()>{}, [] {}));
    stack.undo();
    EXPECT_EQ(message_of([&] { stack.redo(); }),
              "bad_function_call : Redo failed, undo stack position unchanged!");
    EXPECT_EQ(stack.get_current(), 0);
}

// The safeguard, taken before each closure runs, puts back what a failing
// closure did; a closure that succeeds leaves its change, and a put-back that
// fails too is reported.
TEST_F(UndoStackTest, SafeguardPutsBackWhatAFailingClosureDid) {
    int value = 0, taken = 0, put_back = 0;
    bool put_back_fails = false;
    // The safeguard returns the put-back action, which holds the value copied at the moment it was
    // taken. The counters are held by reference, so they show how often either part ran.
    stack.set_safeguard([&] {
        ++taken;
        return [&, saved = value] {
            ++put_back;
            if (put_back_fails) throw APPception("S 2 : Surface lost!");
            value = saved;
        };
    });
    stack.push(std::make_unique<k_UndoRecord>(
        "R1", [&] { value = 1; },
        [&] {
            // The change is made before the throw, so without the put-back a failed undo would
            // leave 7 behind.
            value = 7;
            throw APPception("THI S 5 : Parameter not zoomed!");
        }));
    value = 1;
    EXPECT_EQ(message_of([&] { stack.undo(); }),
              "THI S 5 : Parameter not zoomed! : Undo failed, undo stack position unchanged!");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(stack.get_current(), 0);
    put_back_fails = true;
    EXPECT_EQ(message_of([&] { stack.undo(); }),
              "THI S 5 : Parameter not zoomed! : Undo failed and the system could not be put back (S 2 : "
              "Surface lost!), undo stack position unchanged!");
    // The put-back threw before its assignment, so the 7 stays. The message then quotes both
    // errors, while position and recording are still kept.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(stack.get_current(), 0);
    EXPECT_TRUE(stack.is_active());

    put_back_fails = false;
    stack.push(std::make_unique<k_UndoRecord>("R2", [&] { value = 2; }, [&] { value = 1; }));
    stack.undo();
    stack.redo();
    EXPECT_EQ(value, 2);
    // Two failed undos, one good undo and one good redo take the safeguard four times. The
    // put-back runs for the two failures, counting the one that itself threw.
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(put_back, 2);
}

// Uses no fixture because the instance is shared by the whole process. The empty state holds
// provided nothing run earlier in this process left a record on it or paused it.
TEST(UndoStackInstance, OneProcessWideStack) {
    k_UndoStack& s = k_UndoStack::instance();
    EXPECT_EQ(&s, &k_UndoStack::instance());
    EXPECT_EQ(g_undo_stack, &s);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.get_current(), -1);
    EXPECT_TRUE(s.is_active());
    EXPECT_EQ(s.command_text, "");
}

}  // namespace

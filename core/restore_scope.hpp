#pragma once
// A restore in progress: a captured state of the system (an undo record's
// snapshots, a memento) written back one value at a time, or a copy of zoom
// positions, which writes a whole position from one that met every rule (a
// value that keeps its own there may still break one). The state written is
// meant to be valid as a whole, but the writes pass through states that need
// not be: a surface ignored at a zoom position before the stop there has
// moved off it, or the stop moved onto a surface before its ignore flag there
// is cleared; a field coordinate beyond 90 degrees before its mode is HEIGHT
// again. While a scope lives, the checks that guard a user's change against
// the rest of the state (the stop against the ignore flags, the field-angle
// limit, a film against a Jones matrix) let each write pass and defer a check
// of the whole instead, which the outermost scope runs when it finishes: the
// state the restore ends in is checked, not the way to it. A scope left by an
// exception drops what was deferred to it.
//
// Scopes nest (a zoom command's undo restores snapshots and mementos, each
// opening one); only the outermost runs the checks. Main thread only.
#include <functional>

class k_RestoreScope {
public:
    k_RestoreScope() noexcept;
    k_RestoreScope(const k_RestoreScope&) = delete;
    k_RestoreScope& operator=(const k_RestoreScope&) = delete;
    ~k_RestoreScope();

    // Ends the scope. The outermost runs every check deferred to it, once each
    // and in the order they were deferred, with no scope open; the first that
    // fails passes on. A nested scope does nothing more.
    void finish();

    // Whether a restore is in progress.
    static bool active();
    // Runs check when the outermost scope finishes (at once when none is
    // open); a key already deferred keeps its first check.
    static void defer(const void* key, std::function<void()> check);

private:
    bool outermost;
    bool finished = false;
};

#pragma once
// The undo history: labelled pairs of closures that take a change back and apply
// it again. The stack only decides which closure runs and what it keeps; what a
// closure does is the command layer's business.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One undoable change: the command line that made it, a redo closure and an undo
// closure. Never changed after construction.
class k_UndoRecord {
public:
    k_UndoRecord(const std::string& label, const std::function<void()>& redo,
                 const std::function<void()>& undo)
        : label(label), redo(redo), undo(undo) {}

    const std::string label;
    const std::function<void()> redo;
    const std::function<void()> undo;
};

class k_UndoStack {
public:
    static constexpr std::size_t max_records = 13;

    // The single process-wide stack.
    static k_UndoStack& instance();

    // A free-standing stack, empty, position -1, recording on. The program uses
    // instance() only.
    k_UndoStack() = default;
    k_UndoStack(const k_UndoStack&) = delete;
    k_UndoStack& operator=(const k_UndoStack&) = delete;

    // Adds the record after the current one: the undone records above the current
    // one are destroyed, then the oldest when 13 remain. While recording is off
    // (and while a closure runs, even one that switched recording back on) the
    // record is not taken and stays with the caller. An empty pointer is refused
    // with APPception.
    void push(std::unique_ptr<k_UndoRecord>&& record);

    // Runs the current record's undo closure with recording off, then moves the
    // position down by one and switches recording on. "Cannot undo!" when there
    // is nothing to undo. A closure that throws leaves the position where it was,
    // recording as it was before the call and the system as the safeguard puts
    // it back; the error is passed on as an APPception saying so, with the
    // closure's exception nested in it.
    void undo();

    // Runs the redo closure of the record after the current one, then as undo().
    // "Cannot redo!" when there is nothing to redo.
    void redo();
    // Both also refuse while one of their closures runs.

    // What puts the system back as it is now: taken before each undo or redo
    // closure runs and run when the closure fails, so that a failed undo or
    // redo leaves the system as well as the position as it was (the command
    // layer installs the whole-system memento). None: a failed closure leaves
    // what it did.
    using Safeguard = std::function<std::function<void()>()>;
    void set_safeguard(Safeguard s) { safeguard = std::move(s); }

    void pause_undo() { active = false; }
    void unpause_undo() { active = true; }

    // While a Hold lives (a design-mode Solver run, one record of whatever its
    // Lua functions do), the stack's own Lua commands (undo, redo, pause_undo,
    // unpause_undo) are refused; the stack itself works as before.
    class Hold {
    public:
        explicit Hold(k_UndoStack& s) : stack(s) { ++stack.holds; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { --stack.holds; }

    private:
        k_UndoStack& stack;
    };
    bool is_held() const { return holds != 0; }

    // "Undo Stack is empty!", or the heading, "[Inactive]" while recording is off,
    // and one line per record, oldest first, the current one marked "<---".
    std::string listing() const;

    // Whether records are accepted; a command captures its undo state only then.
    bool is_active() const { return active && !running; }
    // Index of the record the next undo takes back, -1 when none.
    std::int32_t get_current() const { return current; }
    std::size_t size() const { return records.size(); }

    // The Lua line now being run: the label of every record built while it runs.
    // Written by the prompt loop before each line.
    std::string command_text;

private:
    void run_closure(const std::function<void()>& closure, const char* what_failed);

    std::vector<std::unique_ptr<k_UndoRecord>> records;
    std::int32_t current = -1;
    bool active = true;
    bool running = false;  // a closure is running
    std::uint32_t holds = 0;
    Safeguard safeguard;
};

// The process-wide stack, reached by the command layer.
#define g_undo_stack (&k_UndoStack::instance())

#include "core/undo_stack.hpp"

#include <exception>
#include <sstream>

#include "base/exceptions.hpp"

k_UndoStack& k_UndoStack::instance() {
    static k_UndoStack stack;
    return stack;
}

namespace {
// Bind the stack before main, as every other process-wide object.
[[maybe_unused]] const k_UndoStack& g_undo_stack_init = k_UndoStack::instance();
}  // namespace

void k_UndoStack::push(std::unique_ptr<k_UndoRecord>&& record) {
    if (!record) throw APPception("k_UndoStack::push: Empty undo record!");
    if (!active || running) return;
    const std::size_t keep = current < 0 ? 0 : static_cast<std::size_t>(current) + 1;
    if (keep < records.size()) records.resize(keep);
    if (records.size() == max_records) records.erase(records.begin());
    records.push_back(std::move(record));
    current = static_cast<std::int32_t>(records.size()) - 1;
}

// Runs one closure with recording off. On success recording is switched on; on
// failure the safeguard puts the system back, recording goes back to what it
// was, nothing else on the stack has changed, and the caller learns so (and
// whether the system could not be put back).
void k_UndoStack::run_closure(const std::function<void()>& closure, const char* what_failed) {
    const bool was_active = active;
    active = false;
    running = true;
    std::function<void()> put_back;
    const auto fail = [&](const std::string& cause) {
        std::string text = cause + std::string(what_failed) + " failed, undo stack position unchanged!";
        if (put_back) {
            try {
                put_back();
            } catch (const std::exception& e) {
                text = cause + std::string(what_failed) + " failed and the system could not be put back (" +
                       e.what() + "), undo stack position unchanged!";
            } catch (...) {
                text = cause + std::string(what_failed) +
                       " failed and the system could not be put back, undo stack position unchanged!";
            }
        }
        running = false;
        active = was_active;
        std::throw_with_nested(APPception(text));
    };
    try {
        if (safeguard) put_back = safeguard();
        closure();
    } catch (const std::exception& e) {
        fail(std::string(e.what()) + " : ");
    } catch (...) {
        fail("");
    }
    running = false;
    active = true;
}

void k_UndoStack::undo() {
    if (running || current < 0) throw APPception("Cannot undo!");
    run_closure(records[static_cast<std::size_t>(current)]->undo, "Undo");
    --current;
}

void k_UndoStack::redo() {
    if (running || records.empty() || current == static_cast<std::int32_t>(records.size()) - 1)
        throw APPception("Cannot redo!");
    run_closure(records[static_cast<std::size_t>(current + 1)]->redo, "Redo");
    ++current;
}

std::string k_UndoStack::listing() const {
    if (records.empty()) return "Undo Stack is empty!";
    std::ostringstream out;
    out << "Undo Stack Listing:";
    if (!active) out << "\n[Inactive]";
    if (current == -1) out << "\n \t\t<---";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out << "\n " << records[i]->label;
        if (static_cast<std::int32_t>(i) == current) out << "    <---";
    }
    return out.str();
}

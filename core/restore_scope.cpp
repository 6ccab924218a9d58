/*
 * Counts the open scopes in one shared depth and collects postponed checks in one shared list,
 * which the scope that found the depth at zero runs or clears.
 */
#include "core/restore_scope.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Deferred {
    const void* key;
    std::function<void()> check;
};

std::uint32_t g_depth = 0;

std::vector<Deferred>& deferred() {
    static std::vector<Deferred> checks;
    return checks;
}

}  // namespace

k_RestoreScope::k_RestoreScope() noexcept : outermost(g_depth == 0) { ++g_depth; }

k_RestoreScope::~k_RestoreScope() {
    if (finished) return;
    --g_depth;
    if (outermost) deferred().clear();
}

void k_RestoreScope::finish() {
    if (finished) return;
    finished = true;
    --g_depth;
    if (!outermost) return;
    std::vector<Deferred> checks;
    // The shared list is emptied before the first check runs, so a check that throws leaves none
    // behind for a later restore.
    checks.swap(deferred());
    for (const Deferred& d : checks) d.check();
}

bool k_RestoreScope::active() { return g_depth != 0; }

void k_RestoreScope::defer(const void* key, std::function<void()> check) {
    if (g_depth == 0) return check();
    std::vector<Deferred>& checks = deferred();
    if (std::any_of(checks.begin(), checks.end(), [key](const Deferred& d) { return d.key == key; })) return;
    checks.push_back({key, std::move(check)});
}

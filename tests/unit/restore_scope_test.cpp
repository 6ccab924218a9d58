// A restore defers the checks of the whole to its outermost scope: run there
// once each, in order, with no scope open; dropped when the scope is left by
// an exception; run at once when no scope is open.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/restore_scope.hpp"

namespace {

TEST(RestoreScope, TheOutermostRunsEachDeferredCheckOnce) {
    std::vector<std::string> ran;
    int a = 0, b = 0;
    const auto check = [&ran](const char* name) {
        return [&ran, name] {
            EXPECT_FALSE(k_RestoreScope::active()) << name;
            ran.push_back(name);
        };
    };
    EXPECT_FALSE(k_RestoreScope::active());
    {
        k_RestoreScope outer;
        {
            k_RestoreScope inner;
            EXPECT_TRUE(k_RestoreScope::active());
            k_RestoreScope::defer(&a, check("a"));
            k_RestoreScope::defer(&b, check("b"));
            k_RestoreScope::defer(&a, check("a again"));
            inner.finish();
        }
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(k_RestoreScope::active());
        outer.finish();
        EXPECT_FALSE(k_RestoreScope::active());
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));

    // Left by an exception: nothing runs, and the next restore starts clean.
    ran.clear();
    try {
        k_RestoreScope failing;
        k_RestoreScope::defer(&a, check("a"));
        throw std::runtime_error("a write failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(k_RestoreScope::active());
    {
        k_RestoreScope next;
        next.finish();
    }
    EXPECT_TRUE(ran.empty());

    // No restore in progress: the check is made at once.
    k_RestoreScope::defer(&b, check("b"));
    EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
}

// A check that fails at the end is the restore's failure.
TEST(RestoreScope, AFailingCheckFailsTheFinish) {
    int key = 0;
    k_RestoreScope scope;
    k_RestoreScope::defer(&key, [] { throw std::runtime_error("Ignore flag cannot be set on a stop surface!"); });
    EXPECT_THROW(scope.finish(), std::runtime_error);
    EXPECT_FALSE(k_RestoreScope::active());
}

}  // namespace

#pragma once
// Small helpers shared by the unit tests.
#include <string>

#include "base/exceptions.hpp"

// The message of the E that f throws, or "<no exception>".
template <class E = APPception, class F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

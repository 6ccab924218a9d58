#pragma once
// The Lua state of the program, its global bindings, wrapper texts and scripts.
#include <string>
#include <utility>
#include <vector>

#include "lua/lua_natives.hpp"

namespace lua {

// The Lua text of a wrapper function: defines `name(params)` with the body lines.
// Given its hidden native, the wrapper passes a call with extra arguments to
// the native whole, which refuses it as a call of the wrapper ("vary: expected
// (id, pos), got 3 arguments").
struct Wrapper {
    std::string name;
    std::string params;
    std::vector<std::string> body;
    std::string text(const std::string& hidden = "") const;
};

class State {
public:
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    lua_State* get() const { return L_; }
    operator lua_State*() const { return L_; }

    // Opens one standard library under its usual name.
    void open_library(const char* name, lua_CFunction open);

    // forms: for each alternative its parameters' names ("id, value, zoom"),
    // as the command's refusals show them (lua::Naming).
    template <class F> void bind(const char* name, F&& f, std::vector<std::string> forms = {}) {
        push_native(L_, std::forward<F>(f), Naming{name, std::move(forms)});
        lua_setglobal(L_, name);
    }
    // A hidden native and the Lua wrapper that calls it with the wrapper's
    // parameters: its refusals are the wrapper's, named and placed as a call
    // of the wrapper.
    template <class F> void bind_wrapped(const char* hidden, F&& f, const Wrapper& w) {
        push_native(L_, std::forward<F>(f), Naming{w.name, {w.params}, false, 2});
        lua_setglobal(L_, hidden);
        run_wrapper(w, hidden);
    }
    void run_wrapper(const Wrapper& w, const std::string& hidden = "");

    template <class T> void set_global(const char* name, const T& v) {
        lua::push(L_, v);
        lua_setglobal(L_, name);
    }

    // Loads (mode "bt") and runs a chunk in protected mode with the traceback
    // handler; the chunk is named after its own text when chunkname is empty.
    // Results are left on the stack; returns their number. Throws lua::Error.
    int safe_script(const std::string& code, const std::string& chunkname = "");

private:
    lua_State* L_;
    std::shared_ptr<detail::Anchor> anchor_;
};

}  // namespace lua

/*
 * Keeps Lua values alive for C++ through slots in the Lua registry, and runs Lua code so that
 * failures come back as C++ exceptions. Script text goes through safe_script, which loads it, to
 * protected_call, whose handler adds a traceback; error_text then turns the error left on the
 * stack into the text of an Error. protected_call_keep skips that path and carries the error
 * object itself in a Raised.
 */
#include "app/lua_binding.hpp"

namespace lua {

lua_State* main_thread(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* m = lua_tothread(L, -1);
    lua_pop(L, 1);
    return m;
}

// ---- references -------------------------------------------------------------

Ref::Ref(lua_State* L, int index) : L_(main_thread(L)) {
    // luaL_ref pops what it stores, so it gets a copy and the caller's stack stays as it was. A
    // nil yields LUA_REFNIL, which valid() rejects and push() turns back into nil.
    lua_pushvalue(L, index);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

Ref::Ref(const Ref& other) : L_(other.L_) {
    if (other.valid()) {
        // The copy gets a registry slot of its own, since each valid Ref frees its slot in its
        // destructor; sharing the number would free it twice.
        other.push(L_);
        ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    } else {
        ref_ = other.ref_;
    }
}

Ref::Ref(Ref&& other) noexcept : L_(other.L_), ref_(other.ref_) {
    other.L_ = nullptr;
    other.ref_ = LUA_NOREF;
}

Ref& Ref::operator=(const Ref& other) {
    if (this != &other) {
        Ref copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Ref& Ref::operator=(Ref&& other) noexcept {
    if (this != &other) {
        if (valid()) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
        L_ = other.L_;
        ref_ = other.ref_;
        other.L_ = nullptr;
        other.ref_ = LUA_NOREF;
    }
    return *this;
}

Ref::~Ref() {
    if (valid()) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
}

int Ref::type() const {
    if (!valid()) return LUA_TNIL;
    push(L_);
    const int t = lua_type(L_, -1);
    lua_pop(L_, 1);
    return t;
}

void Ref::push(lua_State* L) const {
    if (valid())
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    else
        lua_pushnil(L);
}

Table Table::create(lua_State* L, int narr, int nrec) {
    lua_createtable(L, narr, nrec);
    Table t(L, -1);
    lua_pop(L, 1);
    return t;
}

lua_Integer Table::len() const {
    push(L_);
    lua_len(L_, -1);
    int is_int = 0;
    const lua_Integer n = lua_tointegerx(L_, -1, &is_int);
    // Drops both the length and the object before the error below can be raised.
    lua_pop(L_, 2);
    if (!is_int) luaL_error(L_, "object length is not an integer");
    return n;
}

// A userdata is skipped without any call to f. f must not add keys to the table or convert a key
// in place with lua_tolstring, as either upsets lua_next.
void Table::for_each(const std::function<void(lua_State*, int, int)>& f) const {
    push(L_);
    if (!lua_istable(L_, -1)) {
        lua_pop(L_, 1);
        return;
    }
    const int t = lua_gettop(L_);
    lua_pushnil(L_);
    while (lua_next(L_, t) != 0) {
        f(L_, -2, -1);
        lua_settop(L_, t + 1);  // keep the key for the next step
    }
    lua_pop(L_, 1);
}

// ---- errors -----------------------------------------------------------------

namespace detail {

std::string type_name_at(lua_State* L, int index) {
    // luaL_getmetafield pushes nothing when the field is missing, so the fall-through has nothing
    // to pop.
    if (lua_type(L, index) == LUA_TUSERDATA && luaL_getmetafield(L, index, "__name") != LUA_TNIL) {
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "userdata";
        lua_pop(L, 1);
        return name;
    }
    return lua_typename(L, lua_type(L, index));
}

void raise_type_error(lua_State* L, int index, const char* expected, int /*actual*/,
                      const char* reason, const std::string& addendum) {
    const std::string received = type_name_at(L, index);
    if (reason == nullptr)
        luaL_error(L, "stack index %d, expected %s, received %s", index, expected, received.c_str());
    luaL_error(L, "stack index %d, expected %s, received %s: %s %s", index, expected, received.c_str(),
               reason, addendum.c_str());
    throw std::logic_error("unreachable");  // luaL_error does not return
}

void push_std_string(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

}  // namespace detail

// ---- protected calls --------------------------------------------------------

namespace {

// The message handler: the message followed by a stack traceback.
int traceback_handler(lua_State* L) {
    std::string msg = "An unknown error has triggered the default error handler";
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        msg.assign(s, n);
    }
    // Level 1 starts the traceback at the function that raised the error, leaving out this
    // handler.
    luaL_traceback(L, L, msg.c_str(), 1);
    return 1;
}

int panic_handler(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    // Throwing leaves the panic function without returning; Lua aborts the process if it returns.
    throw Error(msg ? msg : "An unexpected error occurred and panic has been invoked");
}

std::string error_text(lua_State* L, int status) {
    std::string msg;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        msg.assign(s, n);
    } else {
        msg = detail::type_name_at(L, -1) + " error object";
    }
    // Popped only after the text was copied into msg, because Lua may free the string once it is
    // off the stack.
    lua_pop(L, 1);
    return std::string("sol: ") + status_word(status) + " error: " + msg;
}

}  // namespace

const char* status_word(int status) {
    switch (status) {
        case LUA_OK: return "ok";
        case LUA_YIELD: return "yielded";
        case LUA_ERRRUN: return "runtime";
        case LUA_ERRSYNTAX: return "syntax";
        case LUA_ERRMEM: return "memory";
        case LUA_ERRERR: return "handler";
        default: return "file";
    }
}

void protected_call(lua_State* L, int nargs, int nresults) {
    // The function's own index: with 5 values on the stack and nargs 2 it is 3. The handler is
    // inserted there, moving the function to 4, and is removed again on success and failure alike.
    const int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, traceback_handler);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (status != LUA_OK) throw Error(error_text(L, status));
}

void protected_call_keep(lua_State* L, int nargs, int nresults) {
    if (lua_pcall(L, nargs, nresults, 0) != LUA_OK) {
        Value error(L, -1);
        lua_pop(L, 1);
        throw Raised(std::move(error));
    }
}

std::string Wrapper::text() const {
    std::string t = "\n        function " + name + "(" + params + ")\n";
    for (const auto& line : body) t += "            " + line + "\n";
    t += "        end\n    ";
    return t;
}

// ---- the state --------------------------------------------------------------

State::State() : L_(luaL_newstate()) {
    if (L_ == nullptr) throw std::bad_alloc();
    lua_atpanic(L_, panic_handler);
}

// Every valid Ref into this state must be destroyed first, because its destructor still calls
// luaL_unref on it.
State::~State() { lua_close(L_); }

void State::open_library(const char* name, lua_CFunction open) {
    luaL_requiref(L_, name, open, 1);
    lua_pop(L_, 1);
}

void State::run_wrapper(const Wrapper& w) {
    const int top = lua_gettop(L_);
    safe_script(w.text());
    // Discards whatever the chunk returned.
    lua_settop(L_, top);
}

int State::safe_script(const std::string& code, const std::string& chunkname) {
    const int top = lua_gettop(L_);
    const std::string& name = chunkname.empty() ? code : chunkname;
    const int status = luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), "bt");
    if (status != LUA_OK) throw Error(error_text(L_, status));
    protected_call(L_, 0, LUA_MULTRET);
    // Counts only the chunk's results: 2 values before and 5 after give 3.
    return lua_gettop(L_) - top;
}

}  // namespace lua

#pragma once
// Lua values seen from C++: views of values on the calling stack, references
// kept beyond a call, callbacks, and the failures that cross the boundary.
//
// Every native works on the lua_State it was called on (a coroutine's thread
// inside a coroutine). Views carry that state; references live in the registry
// and take the calling state whenever they are pushed or called.
#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lua {

// ---------------------------------------------------------------------------
// Failures.

// A failed script or protected call: "<status> error: <message>" ("runtime
// error: ...", "syntax error: ...").
class Error : public std::runtime_error {
public:
    Error(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
    explicit Error(const std::string& what) : Error(LUA_ERRRUN, what) {}
    int status() const { return status_; }

private:
    int status_;
};

// The binding layer's refusal of a Lua value, said without the command
// ("argument 1 (count) must be an integer, got 1.5"; "the key grid must be an
// integer, got 20.5"). Thrown as a C++ exception until the boundary of the
// native that was called, where it becomes the Lua error with the caller's
// position, the command's name and, unless the text shows them already, the
// forms the command takes: "set_cores: argument 1 (count) must be an integer,
// got 1.5; use set_cores(count)".
class TypeError : public std::runtime_error {
public:
    explicit TypeError(const std::string& what, bool shows_forms = false)
        : std::runtime_error(what), shows_forms_(shows_forms) {}
    bool shows_forms() const { return shows_forms_; }

private:
    bool shows_forms_;
};

namespace detail {

// What the binding layer keeps per Lua state: whether it is still open, the
// main thread (where references are stored) and the work left for a safe moment.
struct Anchor : std::enable_shared_from_this<Anchor> {
    lua_State* main = nullptr;
    bool alive = true;
    std::vector<int> pending_unrefs;   // released while an error unwound C++ frames
    std::size_t external_debt = 0;     // bytes outside userdata not yet told to the collector
};
// The anchor of the state L belongs to (nullptr for a state lua::State did not make).
Anchor* anchor(lua_State* L);

// One registry slot, released when the last reference to it goes.
struct Slot {
    std::shared_ptr<Anchor> anchor;
    int ref = LUA_NOREF;
    Slot(std::shared_ptr<Anchor> a, int r) : anchor(std::move(a)), ref(r) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();
};

// Makes sure n more values fit on the stack of L; throws std::runtime_error otherwise.
void ensure_stack(lua_State* L, int n);
// "chunk:line: " of the Lua code at the stack level (1: the code that called
// the running native; "" when there is none).
std::string where(lua_State* L, int level = 1);
// The Lua type name at index; a userdata with a __name in its metatable gives that name.
std::string type_name_at(lua_State* L, int index);
// The value at index as a refusal shows what came: a number as Lua writes it
// (1.5, 3, nan), a string quoted ('2', shortened when long), true, nil, "no
// value" for a missing argument, else its kind ("a table", "a Matrix").
std::string describe_value(lua_State* L, int index);
// The one rule for a count, an index or a size read from Lua: a Lua integer,
// or a float with an exact integer value in the range of a Lua integer (6/2
// is 3); a fractional value, NaN, an infinity, a string or a boolean is none.
inline bool is_integral(lua_State* L, int index) {
    int exact = 0;
    if (lua_type(L, index) == LUA_TNUMBER) lua_tointegerx(L, index, &exact);
    return exact != 0;
}
// "<what> must be <expected>, got <the value at index>".
TypeError value_error(lua_State* L, int index, const std::string& what, const std::string& expected);
void push_std_string(lua_State* L, const std::string& s);

}  // namespace detail

// ---------------------------------------------------------------------------
// Views: values on the calling stack, valid while the call that received or
// pushed them runs. Making a view makes no reference.

class Value {
public:
    Value() = default;
    Value(lua_State* L, int index) : L_(L), index_(lua_absindex(L, index)) {}
    lua_State* state() const { return L_; }
    int index() const { return index_; }
    int type() const { return L_ ? lua_type(L_, index_) : LUA_TNONE; }
    bool is_nil() const { return type() <= LUA_TNIL; }
    // Whether a parameter of kind T takes the value, and the value as it reads
    // it (lua_kinds.hpp: an integer, a number, a string, ...); get only what
    // is takes.
    template <class T> bool is() const;
    template <class T> T get() const;
    // Pushes a copy onto L (moved across when L is another thread of the state).
    void push(lua_State* L) const;

protected:
    lua_State* L_ = nullptr;
    int index_ = 0;
};

// A table (or a userdata that behaves like one).
class Table : public Value {
public:
    using Value::Value;
    // A new table, pushed onto L; the view refers to it.
    static Table create(lua_State* L, int narr = 0, int nrec = 0);

    bool is_table() const { return type() == LUA_TTABLE; }
    // Lua's length operator (a __len metamethod is honoured; an error raised in
    // it is thrown as lua::Raised, a length that is not an integer as TypeError).
    lua_Integer len() const;
    // Raw store at len() + 1.
    template <class T> void append_raw(const T& v) const;
    // Ordinary store (honours __newindex, protected as len() is) and raw store.
    template <class K, class V> void set(const K& key, const V& v) const;
    template <class K, class V> void raw_set(const K& key, const V& v) const;
    // Raw store of the value on top of the stack under key, which pops it: a
    // table made with create() and filled goes into its parent so.
    template <class K> void raw_set_top(const K& key) const;
    // Calls f(state, key index, value index) for every entry in next order
    // (raw traversal; a userdata has no entries here).
    void for_each(const std::function<void(lua_State*, int, int)>& f) const;
};

// A function or a value with a __call metamethod.
class Function : public Value {
public:
    using Value::Value;
};

// ---------------------------------------------------------------------------
// References: values kept beyond the call, in the registry. Copies share one
// registry slot. A reference that outlives its state does nothing when it goes.

class Ref {
public:
    Ref() = default;
    // A reference to the value at index of L; nil gives an empty reference.
    Ref(lua_State* L, int index);
    explicit Ref(const Value& v) : Ref(v.state(), v.index()) {}

    bool valid() const { return slot_ != nullptr && slot_->anchor->alive; }
    // Pushes the value onto L (any thread of the state); nil when empty.
    void push(lua_State* L) const;
    int type(lua_State* L) const;

private:
    std::shared_ptr<const detail::Slot> slot_;
};

// A Lua error object carried through C++ frames as a C++ exception. At the
// native boundary the object itself is raised again, unchanged.
class Raised : public std::exception {
public:
    Raised(lua_State* L, int index);
    const Ref& error() const { return error_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    Ref error_;
    std::string text_;
};

// ---------------------------------------------------------------------------
// Callbacks: a Lua function kept by a native and called from C++ later (the
// Solver's cost and constraints). A call makes no registry reference.

template <class R> struct CallResult {
    int status = LUA_OK;      // LUA_OK, or the status of the failed call
    std::string error;        // on failure: the message followed by a stack traceback
    std::optional<R> value;   // the first result, when it is of R's kind (a number for double)
    bool ok() const { return status == LUA_OK; }
};

class Callback {
public:
    Callback() = default;
    explicit Callback(const Value& f) : ref_(f) {}
    bool empty() const { return !ref_.valid(); }
    // Calls the function on L in protected mode with the traceback handler,
    // arguments pushed by their result kinds; one result is kept.
    template <class R, class... A> CallResult<R> call(lua_State* L, const A&... args) const;

private:
    Ref ref_;
};

// Calls f (a function on a stack of the state, or a value with __call) on L
// as Callback::call does; for a function an object keeps where the collector
// sees it (a user value) rather than in the registry.
template <class R, class... A> CallResult<R> call(lua_State* L, const Function& f, const A&... args);

// ---------------------------------------------------------------------------
// Protected calls from C++.

// Calls the function below nargs arguments with the traceback handler; leaves
// nresults results. On failure the error is removed and lua::Error is thrown
// with "<status> error: <message and traceback>".
void protected_call(lua_State* L, int nargs, int nresults);
// As protected_call without a handler: on failure the error object is removed
// and thrown, unchanged, as lua::Raised.
void protected_call_keep(lua_State* L, int nargs, int nresults);
// The status word of a failed load or call ("syntax", "runtime", "memory" ...).
const char* status_word(int status);

namespace detail {
int traceback_handler(lua_State* L);
struct ProtectContext {
    void (*run)(void* f, lua_State* L);
    void* f;
    std::exception_ptr failure;
};
void run_protected(lua_State* L, ProtectContext& c);
}  // namespace detail

// Runs f(L) in protected mode: Lua API calls inside f may raise (metamethods,
// strict globals). A Lua error comes out as lua::Raised, a C++ exception as
// itself; either way no Lua error is in flight when this returns or throws.
// Stack indices of the caller are not valid inside f.
template <class F> void protect(lua_State* L, F&& f) {
    using D = std::remove_reference_t<F>;
    detail::ProtectContext c{[](void* p, lua_State* S) { (*static_cast<D*>(p))(S); },
                             const_cast<void*>(static_cast<const void*>(&f)), nullptr};
    detail::run_protected(L, c);
}

}  // namespace lua

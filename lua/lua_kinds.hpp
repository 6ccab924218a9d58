#pragma once
// Parameter kinds (how a Lua argument is tested and converted for a native)
// and result kinds (how a native's result reaches Lua). Adding a kind is adding
// one specialisation of Kind (parameters) or Push (results).
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lua/lua_values.hpp"

namespace lua {

// ---------------------------------------------------------------------------
// Usertypes are declared at compile time: a class used as a parameter or a
// result must have a Usertype_Traits specialisation, else the binding is a
// compile error. The traits may also say how many bytes a value holds outside
// its userdata (static std::size_t external_bytes(const T&)), and how many
// user values its userdata carries (static constexpr int user_values; 0 when
// not said): Lua values the object keeps there are seen by the collector, so
// that a cycle through them (a function that refers to the object) is
// collected, which a registry reference would never be.
template <class T> struct Usertype_Traits;
template <class T> concept declared_usertype = requires {
    { Usertype_Traits<T>::name } -> std::convertible_to<const char*>;
};
#define VRL_LUA_USERTYPE(TYPE, NAME)                                                     \
    template <> struct lua::Usertype_Traits<TYPE> {                                      \
        static constexpr const char* name = NAME;                                        \
    }

// The receiver of a method, returned as its own Lua value (chained calls):
// a native declared "-> lua::Self" pushes its argument 1 again.
struct Self {};

// A last result that may be left out: its value, or no Lua value at all when
// empty (where std::optional gives nil), so that select('#', ...) counts it
// only when it is there.
template <class T> struct Trailing {
    std::optional<T> value;
};

namespace detail {

template <class> inline constexpr bool dependent_false = false;

// A usertype value inside its userdata: a header that identifies the type and
// says whether the value still lives, then the value. A value destroyed by an
// explicit __gc call while a native uses it is destroyed when that call ends.
template <class T> inline constexpr char box_tag = 0;
struct BoxHeader {
    const void* tag;
    std::uint32_t busy;
    bool alive;
};
template <class T> struct Box {
    BoxHeader header;
    alignas(T) unsigned char storage[sizeof(T)];
    T& value() { return *std::launder(reinterpret_cast<T*>(storage)); }
};

// The Box<T> at index, or nullptr when the value there is anything else.
template <class T> Box<T>* box_at(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TUSERDATA || lua_rawlen(L, i) != sizeof(Box<T>)) return nullptr;
    void* p = lua_touserdata(L, i);
    const void* tag = nullptr;
    std::memcpy(&tag, p, sizeof tag);
    return tag == &box_tag<T> ? static_cast<Box<T>*>(p) : nullptr;
}

template <class T> void release(Box<T>* b) {
    if (--b->header.busy == 0 && !b->header.alive) b->value().~T();
}

// A usertype argument held for the length of one call.
template <class T> class Held {
public:
    explicit Held(Box<T>* b) : b_(b) { ++b_->header.busy; }
    Held(Held&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
        if (b_) release(b_);
    }
    T& get() const { return b_->value(); }
    T* pointer() const { return &b_->value(); }

private:
    Box<T>* b_;
};

[[noreturn]] void throw_deleted(const char* type_name);

template <class T> Held<T> hold(lua_State* L, int i) {
    Box<T>* b = box_at<T>(L, i);
    if (!b->header.alive) throw_deleted(Usertype_Traits<T>::name);
    return Held<T>(b);
}

// Tells the collector about bytes held outside userdata, so that values whose
// storage it cannot see do not pile up between collections.
void report_external(lua_State* L, std::size_t bytes);

template <class T> std::size_t external_bytes_of(const T& v) {
    if constexpr (requires { Usertype_Traits<T>::external_bytes(v); })
        return Usertype_Traits<T>::external_bytes(v);
    else
        return 0;
}

template <class T> constexpr int user_values_of() {
    if constexpr (requires { Usertype_Traits<T>::user_values; })
        return Usertype_Traits<T>::user_values;
    else
        return 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Parameter kinds. Each has: takes_argument (false for the state), expected
// (what a refusal says the argument must be: "an integer"), name (the kind in
// a form made without parameter names: "integer"), test (no Lua error, no
// allocation of Lua objects) and get.

template <class T, class Enable = void> struct Kind {
    static_assert(detail::dependent_false<T>,
                  "not a parameter kind of the binding layer: a class must be declared a usertype "
                  "(VRL_LUA_USERTYPE); integers must be 64-bit");
};

// Integers, 64 bits: a Lua integer, or a float with an exact integer value in
// the range of a Lua integer (1e4, 2^10, 3.0), as Lua's own library takes
// them; a float with a fractional part, NaN, an infinity or one beyond that
// range is refused, and so is a numeric string. A negative value reaches an
// unsigned parameter as 2^64 plus its value.
template <class T>
struct Kind<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static_assert(sizeof(T) == sizeof(lua_Integer),
                  "integer parameters are 64-bit: std::uint64_t, std::int64_t or std::size_t");
    static constexpr bool takes_argument = true;
    static std::string expected() { return "an integer"; }
    static std::string name() { return "integer"; }
    static bool test(lua_State* L, int i) { return detail::is_integral(L, i); }
    static T get(lua_State* L, int i) { return static_cast<T>(lua_tointegerx(L, i, nullptr)); }
};

template <> struct Kind<double> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a number"; }
    static std::string name() { return "number"; }
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static double get(lua_State* L, int i) { return lua_tonumber(L, i); }
};

template <> struct Kind<std::string> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a string"; }
    static std::string name() { return "string"; }
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string get(lua_State* L, int i) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
};

template <> struct Kind<bool> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a boolean"; }
    static std::string name() { return "boolean"; }
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};

namespace detail {
// A table, or a userdata whose metatable gives it table access: __index (read
// as t[1] .. t[#t]) or __pairs (read in its iteration order).
inline bool behaves_like_table(lua_State* L, int i) {
    const int t = lua_type(L, i);
    if (t == LUA_TTABLE) return true;
    if (t != LUA_TUSERDATA || !lua_getmetatable(L, i)) return false;
    lua_pushliteral(L, "__index");
    bool found = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 1);
    if (!found) {
        lua_pushliteral(L, "__pairs");
        found = lua_rawget(L, -2) != LUA_TNIL;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}
}  // namespace detail

template <> struct Kind<Table> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a table"; }
    static std::string name() { return "table"; }
    static bool test(lua_State* L, int i) { return detail::behaves_like_table(L, i); }
    static Table get(lua_State* L, int i) { return Table(L, i); }
};

namespace detail {
// A function, or a value whose metatable has a __call field.
inline bool is_callable(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TFUNCTION) return true;
    if (!lua_getmetatable(L, i)) return false;
    lua_pushliteral(L, "__call");
    const bool callable = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 2);
    return callable;
}
}  // namespace detail

template <> struct Kind<Function> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a function"; }
    static std::string name() { return "function"; }
    static bool test(lua_State* L, int i) { return detail::is_callable(L, i); }
    static Function get(lua_State* L, int i) { return Function(L, i); }
};

// A function kept beyond the call (a reference is made once, here).
template <> struct Kind<Callback> : Kind<Function> {
    static Callback get(lua_State* L, int i) { return Callback(Value(L, i)); }
};

template <> struct Kind<Value> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a value"; }
    static std::string name() { return "value"; }
    static bool test(lua_State*, int) { return true; }
    static Value get(lua_State* L, int i) { return Value(L, i); }
};

template <> struct Kind<lua_State*> {
    static constexpr bool takes_argument = false;
    static std::string expected() { return ""; }
    static std::string name() { return ""; }
    static bool test(lua_State*, int) { return true; }
    static lua_State* get(lua_State* L, int) { return L; }
};

// nil (or a missing argument) gives an empty optional; anything else must
// pass the inner kind.
template <class T> struct Kind<std::optional<T>> {
    static constexpr bool takes_argument = true;
    static std::string expected() { return Kind<T>::expected() + " or nil"; }
    static std::string name() { return Kind<T>::name() + " or nil"; }
    static bool test(lua_State* L, int i) { return lua_type(L, i) <= LUA_TNIL || Kind<T>::test(L, i); }
    static std::optional<T> get(lua_State* L, int i) {
        if (lua_type(L, i) <= LUA_TNIL) return std::nullopt;
        return Kind<T>::get(L, i);
    }
};

// A sequence 1 .. #t (raw reads) of numbers or of strings.
template <class E> struct SequenceKind {
    static constexpr bool takes_argument = true;
    static std::string expected() { return "a " + name(); }
    static std::string name() { return std::is_same_v<E, double> ? "table of numbers" : "table of strings"; }
    static bool test(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TTABLE) return false;
        const lua_Unsigned n = lua_rawlen(L, i);
        for (lua_Unsigned k = 1; k <= n; ++k) {
            const int t = lua_rawgeti(L, i, static_cast<lua_Integer>(k));
            lua_pop(L, 1);
            if (t != (std::is_same_v<E, double> ? LUA_TNUMBER : LUA_TSTRING)) return false;
        }
        return true;
    }
    static std::vector<E> get(lua_State* L, int i) {
        const lua_Unsigned n = lua_rawlen(L, i);
        std::vector<E> v;
        v.reserve(n);
        for (lua_Unsigned k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, static_cast<lua_Integer>(k));
            v.push_back(Kind<E>::get(L, -1));
            lua_pop(L, 1);
        }
        return v;
    }
};
template <> struct Kind<std::vector<double>> : SequenceKind<double> {};
template <> struct Kind<std::vector<std::string>> : SequenceKind<std::string> {};

// A declared usertype: references and pointers point into the userdata (held
// for the call); a parameter by value is a copy.
template <class T> struct UserKind {
    static constexpr bool takes_argument = true;
    static std::string expected() { return std::string("a ") + Usertype_Traits<T>::name; }
    static std::string name() { return Usertype_Traits<T>::name; }
    static bool test(lua_State* L, int i) { return detail::box_at<T>(L, i) != nullptr; }
};
template <declared_usertype T> struct Kind<T> : UserKind<T> {
    static T get(lua_State* L, int i) { return detail::hold<T>(L, i).get(); }
};

// The parameter's storage while a call is made.
template <class P> struct Param {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    using Pointee = std::remove_cv_t<std::remove_pointer_t<D>>;
    static constexpr bool is_user_ref = std::is_reference_v<P> && declared_usertype<D>;
    static constexpr bool is_user_ptr = std::is_pointer_v<D> && declared_usertype<Pointee>;
    static_assert(!std::is_lvalue_reference_v<P> || is_user_ref || std::is_const_v<std::remove_reference_t<P>>,
                  "a non-const reference parameter must be a declared usertype");
    using U = std::conditional_t<is_user_ptr, Pointee, D>;
    using K = std::conditional_t<is_user_ref || is_user_ptr, UserKind<U>, Kind<D>>;
    using Stored = std::conditional_t<is_user_ref || is_user_ptr, detail::Held<U>, D>;

    static constexpr bool takes_argument = K::takes_argument;
    static std::string expected() { return K::expected(); }
    static std::string name() { return K::name(); }
    static bool test(lua_State* L, int i) { return K::test(L, i); }
    static Stored get(lua_State* L, int i) {
        if constexpr (is_user_ref || is_user_ptr) return detail::hold<U>(L, i);
        else return K::get(L, i);
    }
    static decltype(auto) pass(Stored& s) {
        if constexpr (is_user_ref) return static_cast<P>(s.get());
        else if constexpr (is_user_ptr) return static_cast<P>(s.pointer());
        else return static_cast<P>(s);
    }
};

// ---------------------------------------------------------------------------
// Result kinds: push returns the number of Lua values pushed.

template <class R, class Enable = void> struct Push {
    static_assert(detail::dependent_false<R>,
                  "not a result kind of the binding layer: a class must be declared a usertype "
                  "(VRL_LUA_USERTYPE); a method returning its receiver returns lua::Self");
};

template <> struct Push<void> {
};
template <> struct Push<bool> {
    static int push(lua_State* L, bool v) { lua_pushboolean(L, v); return 1; }
};
// Integers; an unsigned value above 2^63 - 1 arrives as a float.
template <class T>
struct Push<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static int push(lua_State* L, T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
            if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
                lua_pushnumber(L, static_cast<lua_Number>(v));
                return 1;
            }
        }
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return 1;
    }
};
template <> struct Push<double> {
    static int push(lua_State* L, double v) { lua_pushnumber(L, v); return 1; }
};
template <> struct Push<std::string> {
    static int push(lua_State* L, const std::string& v) { detail::push_std_string(L, v); return 1; }
};
template <> struct Push<const char*> {
    static int push(lua_State* L, const char* v) { lua_pushstring(L, v); return 1; }
};
template <class T> struct Push<T, std::enable_if_t<std::is_base_of_v<Value, T>>> {
    static int push(lua_State* L, const T& v) { v.push(L); return 1; }
};
template <> struct Push<Ref> {
    static int push(lua_State* L, const Ref& v) { v.push(L); return 1; }
};
template <> struct Push<Self> {
    static int push(lua_State* L, Self) { lua_pushvalue(L, 1); return 1; }
};
template <class T> struct Push<Trailing<T>> {
    static int push(lua_State* L, const Trailing<T>& v) { return v.value ? Push<T>::push(L, *v.value) : 0; }
};
template <class T> struct Push<std::optional<T>> {
    static int push(lua_State* L, const std::optional<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return 1;
        }
        return Push<T>::push(L, *v);
    }
};
// A new table 1 .. n of numbers or strings.
template <class E> struct Push<std::vector<E>, std::enable_if_t<std::is_same_v<E, double> || std::is_same_v<E, std::string>>> {
    static int push(lua_State* L, const std::vector<E>& v) {
        detail::ensure_stack(L, 2);
        lua_createtable(L, static_cast<int>(std::min<std::size_t>(v.size(), std::numeric_limits<int>::max())), 0);
        lua_Integer k = 0;
        for (const E& e : v) {
            Push<E>::push(L, e);
            lua_rawseti(L, -2, ++k);
        }
        return 1;
    }
};
template <class A, class B> struct Push<std::pair<A, B>> {
    static int push(lua_State* L, const std::pair<A, B>& v) {
        detail::ensure_stack(L, 2);
        return Push<A>::push(L, v.first) + Push<B>::push(L, v.second);
    }
};
template <class... A> struct Push<std::tuple<A...>> {
    static int push(lua_State* L, const std::tuple<A...>& v) {
        detail::ensure_stack(L, static_cast<int>(sizeof...(A)));
        return std::apply([L](const A&... a) { return (0 + ... + Push<A>::push(L, a)); }, v);
    }
};

// A declared usertype returned by value: a new userdata owning it. The state
// must have registered the type (lua::Usertype).
template <declared_usertype T> struct Push<T> {
    static int push(lua_State* L, T v) {
        detail::ensure_stack(L, 2);
        const std::size_t external = detail::external_bytes_of(v);
        auto* b = static_cast<detail::Box<T>*>(
            lua_newuserdatauv(L, sizeof(detail::Box<T>), detail::user_values_of<T>()));
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &detail::box_tag<T>) != LUA_TTABLE) {
            lua_pop(L, 2);
            throw std::logic_error(std::string("usertype ") + Usertype_Traits<T>::name + " is not registered");
        }
        new (b->storage) T(std::move(v));
        b->header = detail::BoxHeader{&detail::box_tag<T>, 0, true};
        lua_setmetatable(L, -2);
        detail::report_external(L, external + sizeof(detail::Box<T>));
        return 1;
    }
};

// Pushes one C++ value by its result kind.
template <class T> void push(lua_State* L, const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_convertible_v<D, const char*> && !std::is_same_v<D, std::string>)
        lua_pushstring(L, v);
    else
        Push<D>::push(L, v);
}

// ---------------------------------------------------------------------------
// Template members that need the kinds.

template <class T> void Table::append_raw(const T& v) const {
    const lua_Integer n = len();
    detail::ensure_stack(L_, 1);
    lua::push(L_, v);
    lua_rawseti(L_, index_, n + 1);
}

namespace detail {
// Stores the key and value on top of the stack into the table at t (ordinary
// store, protected when the table has a metatable).
void set_top_pair(lua_State* L, int t);
}  // namespace detail

template <class K, class V> void Table::set(const K& key, const V& v) const {
    detail::ensure_stack(L_, 2);
    lua::push(L_, key);
    lua::push(L_, v);
    detail::set_top_pair(L_, index_);
}
template <class K, class V> void Table::raw_set(const K& key, const V& v) const {
    if (lua_type(L_, index_) != LUA_TTABLE) throw TypeError("raw store into a value that is not a table");
    detail::ensure_stack(L_, 2);
    lua::push(L_, key);
    lua::push(L_, v);
    lua_rawset(L_, index_);
}

template <class K> void Table::raw_set_top(const K& key) const {
    if (lua_type(L_, index_) != LUA_TTABLE) throw TypeError("raw store into a value that is not a table");
    if (lua_gettop(L_) <= index_) throw std::logic_error("raw store of the top value: nothing above the table");
    if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        lua_rawseti(L_, index_, static_cast<lua_Integer>(key));
    } else {
        detail::ensure_stack(L_, 1);
        lua::push(L_, key);
        lua_insert(L_, -2);
        lua_rawset(L_, index_);
    }
}

template <class T> bool Value::is() const { return L_ != nullptr && Kind<T>::test(L_, index_); }
template <class T> T Value::get() const { return Kind<T>::get(L_, index_); }

namespace detail {
// Calls the function on top of L (the traceback handler just below it, at
// base + 1) with the arguments; one result is kept and the stack is left at base.
template <class R, class... A> CallResult<R> call_pushed(lua_State* L, int base, const A&... args) {
    (lua::push(L, args), ...);
    CallResult<R> r;
    r.status = lua_pcall(L, static_cast<int>(sizeof...(A)), 1, base + 1);
    if (r.status != LUA_OK) {
        std::size_t n = 0;
        const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
        r.error = s ? std::string(s, n) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    } else if (Kind<R>::test(L, -1)) {
        r.value = Kind<R>::get(L, -1);
    }
    lua_settop(L, base);
    return r;
}
}  // namespace detail

template <class R, class... A> CallResult<R> Callback::call(lua_State* L, const A&... args) const {
    detail::ensure_stack(L, static_cast<int>(sizeof...(A)) + 3);
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &detail::traceback_handler);
    ref_.push(L);
    return detail::call_pushed<R>(L, base, args...);
}

template <class R, class... A> CallResult<R> call(lua_State* L, const Function& f, const A&... args) {
    detail::ensure_stack(L, static_cast<int>(sizeof...(A)) + 3);
    const int base = lua_gettop(L);
    lua_pushcfunction(L, &detail::traceback_handler);
    f.push(L);
    return detail::call_pushed<R>(L, base, args...);
}

}  // namespace lua

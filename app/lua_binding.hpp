#pragma once
// The program's binding layer over the Lua C API. Every registrar binds its
// natives through this one vocabulary:
//
//   lua::State L;                        // owns the Lua state
//   L.bind("num_zooms", &num_zooms);     // plain native
//   L.bind("set", lua::overloads(&set_a, &set_b));            // ordered overload set
//   L.bind_wrapped("qv___sys_dezoom", &sys_dezoom,            // hidden native + Lua text
//                  {"sys_dezoom", "pos", {"local a = pos or 1", "qv___sys_dezoom(a)"}});
//   lua::Usertype<Lua_Matrix>(L, "Matrix").factory("new", ...).method("size", ...);
//
// Parameter kinds (each with one Kind<T> specialisation): unsigned/signed
// integers (exact Lua integers only), double (any number), std::string (a Lua
// string only), bool, lua::Table (table or userdata), lua::Function, lua::Value
// (anything), lua_State* (the calling state; takes no Lua argument) and
// references or pointers to registered usertypes.
//
// Every C++ exception thrown by a native becomes a Lua error carrying exactly
// its what() text (no position); Lua's own errors pass through untouched. Lua
// is linked as C++, so a Lua error raised inside a native unwinds C++ frames.
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace lua {

// A failed protected call or script: the binding layer's error text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

// The main thread of the state that L belongs to (references must not keep a
// coroutine's state).
lua_State* main_thread(lua_State* L);

// ---------------------------------------------------------------------------
// References to Lua values kept in the registry.

class Ref {
public:
    Ref() = default;
    Ref(lua_State* L, int index);  // refers to the value at index
    Ref(const Ref& other);
    Ref(Ref&& other) noexcept;
    Ref& operator=(const Ref& other);
    Ref& operator=(Ref&& other) noexcept;
    ~Ref();

    lua_State* state() const { return L_; }
    bool valid() const { return L_ != nullptr && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
    int type() const;           // LUA_TNIL when not valid
    void push(lua_State* L) const;  // pushes the value (nil when not valid)
    void push() const { push(L_); }

protected:
    lua_State* L_ = nullptr;
    int ref_ = LUA_NOREF;
};

// Any Lua value.
class Value : public Ref {
public:
    using Ref::Ref;
};

class Function;

// A Lua table (or a userdata used as one).
class Table : public Ref {
public:
    using Ref::Ref;
    static Table create(lua_State* L, int narr = 0, int nrec = 0);

    // Length with Lua's length operator (honours __len).
    lua_Integer len() const;
    // Raw store at index len()+1.
    template <class T> void append_raw(const T& v) const;
    template <class K, class V> void set(const K& key, const V& v) const;      // ordinary store
    template <class K, class V> void raw_set(const K& key, const V& v) const;  // raw store
    // Calls f(lua_State*, key index, value index) for every entry in next order.
    void for_each(const std::function<void(lua_State*, int, int)>& f) const;
};

// Any argument seen in place on the calling stack: no reference is made, so it
// is valid only during the call.
struct StackValue {
    lua_State* L;
    int index;
    int type() const { return lua_type(L, index); }
};

// A Lua error object carried through C++ frames. A native that lets it escape
// raises the object itself again, unchanged, once its C++ frames are gone.
class Raised : public std::exception {
public:
    explicit Raised(Value error) : error_(std::move(error)) {}
    const Value& error() const { return error_; }
    const char* what() const noexcept override { return "Lua error"; }

private:
    Value error_;
};

// A Lua function (or callable value) held as a native callable. Calls are
// protected; a failure throws lua::Error with the traceback message.
class Function : public Ref {
public:
    using Ref::Ref;
    // Calls with the given arguments, returns the first result (nil when none).
    template <class... A> Value call(const A&... args) const;
};

// ---------------------------------------------------------------------------
// Usertypes: the metatable name registered for a C++ type.

template <class T> struct UsertypeName {
    static inline const char* name = nullptr;
    // Bytes a value holds outside its userdata (a matrix's elements, say). The
    // collector cannot see them; pushing a value advances it by that much, so
    // large results do not pile up between collections.
    static inline std::size_t (*external_bytes)(const T&) = nullptr;
};
template <class T> struct is_pair_or_tuple : std::false_type {};
template <class A, class B> struct is_pair_or_tuple<std::pair<A, B>> : std::true_type {};
template <class... A> struct is_pair_or_tuple<std::tuple<A...>> : std::true_type {};
template <class T> constexpr bool is_usertype_candidate =
    std::conjunction_v<std::is_class<T>, std::negation<std::is_same<T, lua_State>>,
                       std::negation<std::is_same<T, std::string>>, std::negation<is_pair_or_tuple<T>>,
                       std::negation<std::is_base_of<Ref, T>>>;

namespace detail {
// The binding layer's type-check message, raised as a Lua error at the caller's position.
[[noreturn]] void raise_type_error(lua_State* L, int index, const char* expected, int actual,
                                   const char* reason, const std::string& addendum);
std::string type_name_at(lua_State* L, int index);
void push_std_string(lua_State* L, const std::string& s);
template <class T> struct Holder;
}  // namespace detail

// ---------------------------------------------------------------------------
// Parameter kinds.

template <class T, class Enable = void> struct Kind;

template <class T>
struct Kind<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "number";
    static constexpr const char* reason =
        "not a numeric type that fits exactly an integer (number maybe has significant decimals)";
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER && lua_isinteger(L, i); }
    static T get(lua_State* L, int i) { return static_cast<T>(lua_tointeger(L, i)); }
    static const char* cpp() {
        if constexpr (std::is_same_v<T, std::uint64_t>) return "unsigned long";
        else if constexpr (std::is_same_v<T, std::int64_t>) return "long";
        else if constexpr (std::is_same_v<T, int>) return "int";
        else if constexpr (std::is_unsigned_v<T>) return "unsigned int";
        else return "int";
    }
};

template <> struct Kind<double> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "number";
    static constexpr const char* reason = "not a numeric type";
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static double get(lua_State* L, int i) { return lua_tonumber(L, i); }
    static const char* cpp() { return "double"; }
};

template <> struct Kind<std::string> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "string";
    static constexpr const char* reason = "";
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string get(lua_State* L, int i) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static const char* cpp() { return "const std::string&"; }
};

template <> struct Kind<bool> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "boolean";
    static constexpr const char* reason = "";
    static bool test(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static const char* cpp() { return "bool"; }
};

template <> struct Kind<Table> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "table";
    static constexpr const char* reason = "value is not a table or a userdata that can behave like one";
    static bool test(lua_State* L, int i) { return lua_istable(L, i) || lua_isuserdata(L, i); }
    static Table get(lua_State* L, int i) { return Table(L, i); }
    static const char* cpp() { return "lua::Table"; }
};

template <> struct Kind<Function> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "function";
    static constexpr const char* reason = "value is not a function or a callable";
    static bool test(lua_State* L, int i) {
        if (lua_isfunction(L, i)) return true;
        if (luaL_getmetafield(L, i, "__call") == LUA_TNIL) return false;
        lua_pop(L, 1);
        return true;
    }
    static Function get(lua_State* L, int i) { return Function(L, i); }
    static const char* cpp() { return "lua::Function"; }
};

template <> struct Kind<Value> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "value";
    static constexpr const char* reason = "";
    static bool test(lua_State*, int) { return true; }
    static Value get(lua_State* L, int i) { return Value(L, i); }
    static const char* cpp() { return "lua::Value"; }
};

template <> struct Kind<StackValue> {
    static constexpr bool takes_argument = true;
    static constexpr const char* expected = "value";
    static constexpr const char* reason = "";
    static bool test(lua_State*, int) { return true; }
    static StackValue get(lua_State* L, int i) { return StackValue{L, i}; }
    static const char* cpp() { return "lua::StackValue"; }
};

template <> struct Kind<lua_State*> {
    static constexpr bool takes_argument = false;
    static constexpr const char* expected = "";
    static constexpr const char* reason = "";
    static bool test(lua_State*, int) { return true; }
    static lua_State* get(lua_State* L, int) { return L; }
    static const char* cpp() { return "lua_State*"; }
};

// A registered usertype, taken by reference or pointer.
template <class T> struct UserKind {
    static constexpr bool takes_argument = true;
    static constexpr const char* reason = "value is not a valid userdata";
    static bool test(lua_State* L, int i) {
        return UsertypeName<T>::name != nullptr && luaL_testudata(L, i, UsertypeName<T>::name) != nullptr;
    }
    static T* pointer(lua_State* L, int i);
    static const char* cpp() { return UsertypeName<T>::name ? UsertypeName<T>::name : "userdata"; }
};

template <class T>
struct Kind<T, std::enable_if_t<is_usertype_candidate<T>>> : UserKind<T> {
    static constexpr const char* expected = "userdata";
    static T get(lua_State* L, int i) { return *UserKind<T>::pointer(L, i); }
};

// The parameter's storage while a call is made: references and pointers to a
// usertype point into the userdata; everything else is a converted copy.
template <class P> struct Param {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    static constexpr bool is_user_ref =
        std::is_reference_v<P> && is_usertype_candidate<D> && !std::is_same_v<D, std::string>;
    static constexpr bool is_user_ptr =
        std::is_pointer_v<D> && is_usertype_candidate<std::remove_cv_t<std::remove_pointer_t<D>>>;
    using U = std::conditional_t<is_user_ptr, std::remove_cv_t<std::remove_pointer_t<D>>, D>;
    using K = std::conditional_t<is_user_ref || is_user_ptr, UserKind<U>, Kind<D>>;
    using Stored = std::conditional_t<is_user_ref || is_user_ptr, U*, D>;

    static constexpr bool takes_argument = K::takes_argument;
    static const char* expected() {
        if constexpr (is_user_ref || is_user_ptr) return "userdata";
        else return K::expected;
    }
    static bool test(lua_State* L, int i) { return K::test(L, i); }
    static Stored get(lua_State* L, int i) {
        if constexpr (is_user_ref || is_user_ptr) return UserKind<U>::pointer(L, i);
        else return K::get(L, i);
    }
    static decltype(auto) pass(Stored& s) {
        if constexpr (is_user_ref) return static_cast<P>(*s);
        else if constexpr (is_user_ptr) return static_cast<P>(s);
        else return static_cast<P>(s);
    }
    static const char* cpp() { return K::cpp(); }
};

// ---------------------------------------------------------------------------
// Result kinds.

template <class R, class Enable = void> struct Push;

template <> struct Push<void> {
    static const char* cpp() { return "void"; }
};
template <> struct Push<bool> {
    static int push(lua_State* L, bool v) { lua_pushboolean(L, v); return 1; }
    static const char* cpp() { return "bool"; }
};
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
    static const char* cpp() { return Kind<T>::cpp(); }
};
template <> struct Push<double> {
    static int push(lua_State* L, double v) { lua_pushnumber(L, v); return 1; }
    static const char* cpp() { return "double"; }
};
template <> struct Push<std::string> {
    static int push(lua_State* L, const std::string& v) { detail::push_std_string(L, v); return 1; }
    static const char* cpp() { return "std::string"; }
};
template <> struct Push<const char*> {
    static int push(lua_State* L, const char* v) { lua_pushstring(L, v); return 1; }
    static const char* cpp() { return "const char*"; }
};
template <class T> struct Push<T, std::enable_if_t<std::is_base_of_v<Ref, T>>> {
    static int push(lua_State* L, const T& v) { v.push(L); return 1; }
    static const char* cpp() { return "lua::Value"; }
};
template <class A, class B> struct Push<std::pair<A, B>> {
    static int push(lua_State* L, const std::pair<A, B>& v) {
        return Push<A>::push(L, v.first) + Push<B>::push(L, v.second);
    }
    static const char* cpp() { return "std::pair"; }
};
template <class... A> struct Push<std::tuple<A...>> {
    static int push(lua_State* L, const std::tuple<A...>& v) {
        return std::apply([L](const A&... a) { return (0 + ... + Push<A>::push(L, a)); }, v);
    }
    static const char* cpp() { return "std::tuple"; }
};

// A registered usertype returned by value: a new userdata owning it.
template <class T>
struct Push<T, std::enable_if_t<is_usertype_candidate<T> && !std::is_base_of_v<Ref, T>>> {
    static int push(lua_State* L, T v);
    static const char* cpp() { return UsertypeName<T>::name ? UsertypeName<T>::name : "userdata"; }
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
// Natives.

template <class R, class... A> struct FunctionSignature {
    using Result = R;
    using Params = std::tuple<A...>;
};
template <class M> struct CallOperator;
template <class C, class R, class... A> struct CallOperator<R (C::*)(A...) const> : FunctionSignature<R, A...> {};
template <class C, class R, class... A> struct CallOperator<R (C::*)(A...)> : FunctionSignature<R, A...> {};

// Lambdas and other function objects: their call operator's parameters.
template <class F> struct Signature : CallOperator<decltype(&F::operator())> {};
template <class R, class... A> struct Signature<R (*)(A...)> : FunctionSignature<R, A...> {};
template <class R, class... A> struct Signature<R(A...)> : FunctionSignature<R, A...> {};
// Member functions take their object as the first parameter.
template <class C, class R, class... A> struct Signature<R (C::*)(A...) const> : FunctionSignature<R, const C&, A...> {};
template <class C, class R, class... A> struct Signature<R (C::*)(A...)> : FunctionSignature<R, C&, A...> {};

namespace detail {

template <class... A> constexpr int count_lua_params() {
    return (0 + ... + (Param<A>::takes_argument ? 1 : 0));
}

template <class R, class... A> std::string signature_text() {
    std::string s = Push<std::remove_cv_t<std::remove_reference_t<R>>>::cpp();
    s += "(";
    bool first = true;
    ((s += (first ? "" : ", "), s += Param<A>::cpp(), first = false), ...);
    s += ")";
    return s;
}

// Index of the Lua argument of parameter I (state parameters take none).
template <std::size_t I, class... A> constexpr int lua_index() {
    int index = 1;
    std::size_t k = 0;
    ((k < I ? (index += Param<A>::takes_argument ? 1 : 0, ++k) : k), ...);
    return index;
}

template <class... A, std::size_t... I>
int first_failing([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
    int failing = 0;
    ((failing == 0 && Param<A>::takes_argument && !Param<A>::test(L, lua_index<I, A...>())
          ? (failing = lua_index<I, A...>(), 0)
          : 0),
     ...);
    return failing;
}

template <class... A, std::size_t... I>
void raise_argument_error(lua_State* L, int failing, const std::string& sig, std::index_sequence<I...>) {
    const char* expected = "";
    const char* reason = "";
    ((lua_index<I, A...>() == failing && Param<A>::takes_argument
          ? (expected = Param<A>::expected(), reason = Param<A>::K::reason, 0)
          : 0),
     ...);
    raise_type_error(L, failing, expected, lua_type(L, failing), reason,
                     "(bad argument into '" + sig + "')");
}

// Runs body; any C++ exception becomes a Lua error with exactly its message.
// Lua's own errors (thrown as pointers by the C++ build of Lua) pass through.
template <class Body> int guarded(lua_State* L, Body&& body) {
    std::string message;
    Value raised;
    bool reraise = false;
    try {
        return body();
    } catch (const Raised& r) {
        raised = r.error();
        reraise = true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (const std::string& s) {
        message = s;
    } catch (const char* s) {
        message = s ? s : "";
    } catch (void*) {
        throw;
    } catch (...) {
        message = "caught (...) exception";
    }
    if (reraise) {
        raised.push(L);
        raised = Value();
        return lua_error(L);
    }
    detail::push_std_string(L, message);
    return lua_error(L);
}

template <class F, class R, class... A, std::size_t... I>
int invoke(lua_State* L, F& f, std::index_sequence<I...>) {
    return guarded(L, [&]() -> int {
        std::tuple<typename Param<A>::Stored...> args{Param<A>::get(L, lua_index<I, A...>())...};
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, Param<A>::pass(std::get<I>(args))...);
            return 0;
        } else {
            using D = std::remove_cv_t<std::remove_reference_t<R>>;
            if constexpr (std::is_lvalue_reference_v<R> && is_usertype_candidate<D>) {
                // A method returning its own object (m:apply(f) returns m): push
                // the Lua value that holds it, argument 1.
                std::invoke(f, Param<A>::pass(std::get<I>(args))...);
                lua_pushvalue(L, 1);
                return 1;
            } else {
                return Push<D>::push(L, std::invoke(f, Param<A>::pass(std::get<I>(args))...));
            }
        }
    });
}

// A callable with its parameter list, checked and called from a Lua stack.
template <class F> struct Callable {
    using S = Signature<std::decay_t<F>>;
    F f;

    template <class R, class... A> static constexpr int params(std::tuple<A...>*) {
        return count_lua_params<A...>();
    }
    static constexpr int lua_params() { return params<void>(static_cast<typename S::Params*>(nullptr)); }

    template <class... A> bool matches_impl(lua_State* L, std::tuple<A...>*) {
        return first_failing<A...>(L, std::index_sequence_for<A...>{}) == 0;
    }
    bool matches(lua_State* L) { return matches_impl(L, static_cast<typename S::Params*>(nullptr)); }

    template <class... A> int call_impl(lua_State* L, bool check, std::tuple<A...>*) {
        using R = typename S::Result;
        if (check) {
            const int failing = first_failing<A...>(L, std::index_sequence_for<A...>{});
            if (failing != 0)
                raise_argument_error<A...>(L, failing, signature_text<R, A...>(), std::index_sequence_for<A...>{});
        }
        return invoke<F, R, A...>(L, f, std::index_sequence_for<A...>{});
    }
    int call(lua_State* L, bool check) {
        return call_impl(L, check, static_cast<typename S::Params*>(nullptr));
    }
};

// Pushes obj (moved into a userdata with a __gc) as the one upvalue of fn.
template <class T> void push_with_upvalue(lua_State* L, T&& obj, lua_CFunction fn) {
    using D = std::decay_t<T>;
    void* p = lua_newuserdatauv(L, sizeof(D), 0);
    new (p) D(std::forward<T>(obj));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        static_cast<D*>(lua_touserdata(S, 1))->~D();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, fn, 1);
}

}  // namespace detail

// An ordered overload set: a call takes the first alternative whose number of
// Lua parameters equals the number of arguments and whose arguments all pass.
template <class... F> struct Overloads {
    std::tuple<detail::Callable<F>...> alternatives;
};
template <class... F> Overloads<std::decay_t<F>...> overloads(F&&... f) {
    return Overloads<std::decay_t<F>...>{{detail::Callable<std::decay_t<F>>{std::forward<F>(f)}...}};
}

// Pushes a native function made from f (callable, function pointer or overload set).
template <class F> void push_native(lua_State* L, F&& f) {
    using D = std::decay_t<F>;
    if constexpr (requires { std::tuple_size<decltype(D::alternatives)>::value; }) {
        detail::push_with_upvalue(L, std::forward<F>(f), [](lua_State* S) -> int {
            auto* set = static_cast<D*>(lua_touserdata(S, lua_upvalueindex(1)));
            const int n = lua_gettop(S);
            int result = -1;
            std::apply(
                [&](auto&... alt) {
                    ((result < 0 && alt.lua_params() == n && alt.matches(S) ? (result = alt.call(S, false), 0) : 0),
                     ...);
                },
                set->alternatives);
            if (result < 0)
                return luaL_error(S, "sol: no matching function call takes this number of arguments and the specified types");
            return result;
        });
    } else {
        detail::push_with_upvalue(L, detail::Callable<D>{std::forward<F>(f)}, [](lua_State* S) -> int {
            auto* c = static_cast<detail::Callable<D>*>(lua_touserdata(S, lua_upvalueindex(1)));
            return c->call(S, true);
        });
    }
}

// ---------------------------------------------------------------------------
// Protected calls and scripts.

// Calls the function below nargs arguments on the stack in protected mode with
// the traceback message handler; leaves nresults results. On failure the error
// is removed from the stack and lua::Error is thrown with "sol: <status> error: "
// and the message.
void protected_call(lua_State* L, int nargs, int nresults);
// As protected_call, but without a message handler: on failure the error
// object is removed from the stack and thrown, unchanged, as lua::Raised.
void protected_call_keep(lua_State* L, int nargs, int nresults);
// The status word of a failed load or call ("syntax", "runtime", "memory" ...).
const char* status_word(int status);

// The Lua text of a wrapper function: defines `name(params)` with the body lines.
struct Wrapper {
    std::string name;
    std::string params;
    std::vector<std::string> body;
    std::string text() const;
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

    template <class F> void bind(const char* name, F&& f) {
        push_native(L_, std::forward<F>(f));
        lua_setglobal(L_, name);
    }
    // A hidden native and the Lua wrapper that calls it.
    template <class F> void bind_wrapped(const char* hidden, F&& f, const Wrapper& w) {
        bind(hidden, std::forward<F>(f));
        run_wrapper(w);
    }
    void run_wrapper(const Wrapper& w);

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
};

// ---------------------------------------------------------------------------
// Usertypes.

namespace detail {
template <class T> int usertype_gc(lua_State* L) {
    if (void* p = luaL_testudata(L, 1, UsertypeName<T>::name)) static_cast<T*>(p)->~T();
    return 0;
}
}  // namespace detail

template <class T> T* UserKind<T>::pointer(lua_State* L, int i) {
    return static_cast<T*>(luaL_checkudata(L, i, UsertypeName<T>::name));
}

template <class T>
int Push<T, std::enable_if_t<is_usertype_candidate<T> && !std::is_base_of_v<Ref, T>>>::push(
    lua_State* L, T v) {
    if (UsertypeName<T>::name == nullptr) throw std::logic_error("usertype not registered");
    const std::size_t external = UsertypeName<T>::external_bytes ? UsertypeName<T>::external_bytes(v) : 0;
    void* p = lua_newuserdatauv(L, sizeof(T), 0);
    new (p) T(std::move(v));
    luaL_setmetatable(L, UsertypeName<T>::name);
    if (external >= (1u << 20)) lua_gc(L, LUA_GCSTEP, static_cast<int>(std::min<std::size_t>(external >> 10, 1u << 30)));
    return 1;
}

// Registers T under a metatable name and a global table of the same name that
// holds its factories. Methods are found through __index; a fallback index
// function (for element access) is asked for keys that are not methods.
template <class T> class Usertype {
public:
    Usertype(lua_State* L, const char* name) : L_(L), name_(name) {
        UsertypeName<T>::name = name;
        luaL_newmetatable(L_, name);
        lua_pushcfunction(L_, &detail::usertype_gc<T>);
        lua_setfield(L_, -2, "__gc");
        lua_pushstring(L_, name);
        lua_setfield(L_, -2, "__name");
        lua_newtable(L_);  // methods
        lua_setfield(L_, -2, "qv___methods");
        set_index_function();
        lua_pop(L_, 1);
        lua_newtable(L_);
        lua_setglobal(L_, name);
    }
    template <class F> Usertype& method(const char* name, F&& f) {
        luaL_getmetatable(L_, name_);
        lua_getfield(L_, -1, "qv___methods");
        push_native(L_, std::forward<F>(f));
        lua_setfield(L_, -2, name);
        lua_pop(L_, 2);
        return *this;
    }
    template <class F> Usertype& meta(const char* name, F&& f) {
        luaL_getmetatable(L_, name_);
        push_native(L_, std::forward<F>(f));
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }
    // Called as fallback(self, key) for keys that are not methods.
    template <class F> Usertype& index_fallback(F&& f) {
        luaL_getmetatable(L_, name_);
        push_native(L_, std::forward<F>(f));
        lua_setfield(L_, -2, "qv___index");
        lua_pop(L_, 1);
        return *this;
    }
    template <class F> Usertype& factory(const char* name, F&& f) {
        lua_getglobal(L_, name_);
        push_native(L_, std::forward<F>(f));
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }

private:
    void set_index_function() {
        lua_pushcfunction(L_, [](lua_State* S) -> int {
            // __index(self, key): method table first, then the fallback.
            lua_getmetatable(S, 1);
            lua_getfield(S, -1, "qv___methods");
            lua_pushvalue(S, 2);
            lua_rawget(S, -2);
            if (!lua_isnil(S, -1)) return 1;
            lua_pop(S, 2);
            lua_getfield(S, -1, "qv___index");
            if (lua_isnil(S, -1)) return 1;
            lua_pushvalue(S, 1);
            lua_pushvalue(S, 2);
            lua_call(S, 2, 1);
            return 1;
        });
        lua_setfield(L_, -2, "__index");
    }
    lua_State* L_;
    const char* name_;
};

// ---------------------------------------------------------------------------
// Template members of the references.

template <class T> void Table::append_raw(const T& v) const {
    const lua_Integer n = len();
    push(L_);
    lua::push(L_, v);
    lua_rawseti(L_, -2, n + 1);
    lua_pop(L_, 1);
}
template <class K, class V> void Table::set(const K& key, const V& v) const {
    push(L_);
    lua::push(L_, key);
    lua::push(L_, v);
    lua_settable(L_, -3);
    lua_pop(L_, 1);
}
template <class K, class V> void Table::raw_set(const K& key, const V& v) const {
    push(L_);
    lua::push(L_, key);
    lua::push(L_, v);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
}
template <class... A> Value Function::call(const A&... args) const {
    lua_State* L = L_;
    const int top = lua_gettop(L);
    push(L);
    (lua::push(L, args), ...);
    protected_call(L, static_cast<int>(sizeof...(A)), 1);
    Value result(L, -1);
    lua_settop(L, top);
    return result;
}

}  // namespace lua

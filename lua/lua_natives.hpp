#pragma once
// Natives (C++ callables bound as Lua functions), ordered overload sets, the
// exception boundary and usertypes.
//
// The boundary: inside a native every failure of the binding layer or of the
// command is a C++ exception; only where the call returns to Lua does it
// become the Lua error (exactly the exception's what() text; a lua::Raised
// raises its original error object). Lua's own errors (the C++ build of Lua
// throws them as pointers) pass through untouched.
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/lua_kinds.hpp"

namespace lua {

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

// How a native names itself in its refusals: the command's name ("set",
// "Solver:set_max_eval", "Matrix.new") and, for each alternative in order,
// its parameters' names as the user writes them ("id, value, zoom"); without
// forms each alternative shows its kinds ("string, number, integer"). A
// method's receiver is argument 1 of the native but no parameter of its forms,
// and its refusals count the arguments after it. level is the stack level of
// the code whose position a refusal gives (2 for a native its Lua wrapper
// calls: the wrapper's caller).
// Extra arguments are refused as a wrong number of them ("change_surf:
// expected (id, type), got 3 arguments"), except by an operator's metamethod:
// Lua passes a unary operator its operand twice (extra_arguments).
// An operator's metamethod is named as the user writes the operation
// ("Matrix +"), its forms by the operands' kinds around the operator
// ("Matrix + number"; a unary one before its operand: "-Matrix").
struct Naming {
    std::string name{};
    std::vector<std::string> forms{};
    bool method = false;
    int level = 1;
    bool extra_arguments = false;
    std::string op{};
};

// How a metamethod of the type named type is named in its refusals: the
// operation the user writes (a call of the value is the type's name).
Naming metamethod_naming(const std::string& type, const std::string& meta, std::vector<std::string> forms);

namespace detail {

template <class... A> constexpr int count_lua_params() {
    return (0 + ... + (Param<A>::takes_argument ? 1 : 0));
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

// What the parameter at a Lua argument index must be ("an integer").
template <class... A, std::size_t... I>
std::string expected_at([[maybe_unused]] int index, std::index_sequence<I...>) {
    std::string expected;
    ((Param<A>::takes_argument && lua_index<I, A...>() == index ? (expected = Param<A>::expected(), 0) : 0), ...);
    return expected;
}

// The kinds of the Lua parameters after the first skip ones: "string, integer".
template <class... A> std::string kind_names(int skip) {
    std::string s;
    int k = 0;
    ((Param<A>::takes_argument && k++ >= skip ? (s += (s.empty() ? "" : ", ") + Param<A>::name(), 0) : 0), ...);
    return s;
}

// One alternative as its refusals show it: its form, its parameters' names
// (none when the form shows kinds) and its number of parameters; for a call
// refused, the first argument it fails and what that one must be.
struct Alternative {
    std::string form;
    std::vector<std::string> names;
    int params = 0;
    int failing = 0;
    std::string expected;
};

// A native's naming and its alternatives, as its refusals use them.
struct Named {
    // The alternatives' numbers of parameters and their forms by kinds, after
    // the first skip parameters (a method's receiver).
    using Describe = void (*)(int skip, std::vector<int>& params, std::vector<std::string>& kind_forms);

    Naming naming;
    Describe describe = nullptr;
    std::vector<Alternative> named;  // with forms given: checked once, when named
    // Sets the naming. A form that names another number of parameters than
    // its alternative takes, or a number of forms other than that of the
    // alternatives, is a fault of the registration (std::logic_error). Without
    // forms nothing is made until a call is refused (natives made per call,
    // such as a Matrix row, pay nothing for them).
    void name(Naming n, Describe d);
    // The alternatives with their forms.
    std::vector<Alternative> alternatives() const;
    // The refusal of a call that fits no alternative (failing and expected
    // filled in): the wrong argument, or the wrong number of them. A call
    // takes only its alternatives' numbers of arguments (an optional parameter
    // may be left out at the end); a single alternative naming extra_arguments
    // also takes more.
    TypeError refusal(lua_State* L, const std::vector<Alternative>& refused, bool overloaded) const;
    // The Lua error text of a refusal at the boundary of the native: the
    // caller's position, the name, the text and the forms.
    std::string refusal_text(lua_State* L, const TypeError& e) const;
};

// Raises the outcome of a failed native as a Lua error. No C++ exception is
// alive any more when this runs.
struct Failure {
    std::string message;
    Ref raised;
    bool is_raised = false;
};
[[noreturn]] int raise_failure(lua_State* L, Failure& f);

// Runs body; any C++ exception becomes a Lua error (see the header comment).
template <class Body> int guarded(lua_State* L, Body&& body, const Named& named) {
    Failure f;
    try {
        return body();
    } catch (const Raised& r) {
        f.raised = r.error();
        f.is_raised = true;
    } catch (const TypeError& e) {
        f.message = named.refusal_text(L, e);
    } catch (const std::exception& e) {
        f.message = e.what();
    } catch (const std::string& s) {
        f.message = s;
    } catch (const char* s) {
        f.message = s ? s : "";
    } catch (void*) {
        throw;  // a Lua error
    } catch (...) {
        f.message = "caught (...) exception";
    }
    raise_failure(L, f);
}

template <class F, class R, class... A, std::size_t... I>
int invoke(lua_State* L, F& f, std::index_sequence<I...>) {
    static_assert(!std::is_lvalue_reference_v<R> || !declared_usertype<std::remove_cv_t<std::remove_reference_t<R>>>,
                  "a native returning its receiver returns lua::Self");
    std::tuple<typename Param<A>::Stored...> args{Param<A>::get(L, lua_index<I, A...>())...};
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, Param<A>::pass(std::get<I>(args))...);
        return 0;
    } else {
        using D = std::remove_cv_t<std::remove_reference_t<R>>;
        return Push<D>::push(L, std::invoke(f, Param<A>::pass(std::get<I>(args))...));
    }
}

// A callable with its parameter list, tested against a Lua stack and called
// from it.
template <class F> struct Callable {
    using S = Signature<std::decay_t<F>>;
    using Params = typename S::Params*;
    F f;

    template <class... A> static constexpr int params(std::tuple<A...>*) { return count_lua_params<A...>(); }
    static constexpr int lua_params() { return params(Params(nullptr)); }

    template <class... A> static int failing_impl(lua_State* L, std::tuple<A...>*) {
        return first_failing<A...>(L, std::index_sequence_for<A...>{});
    }
    // The Lua index of the first argument refused, 0 when every one passes.
    static int failing(lua_State* L) { return failing_impl(L, Params(nullptr)); }

    template <class... A> static std::string expected_impl(int index, std::tuple<A...>*) {
        return expected_at<A...>(index, std::index_sequence_for<A...>{});
    }
    static std::string expected(int index) { return expected_impl(index, Params(nullptr)); }

    template <class... A> static std::string kinds_impl(int skip, std::tuple<A...>*) { return kind_names<A...>(skip); }
    static std::string kinds(int skip) { return kinds_impl(skip, Params(nullptr)); }

    template <class... A> int call_impl(lua_State* L, std::tuple<A...>*) {
        return invoke<F, typename S::Result, A...>(L, f, std::index_sequence_for<A...>{});
    }
    // Calls f with the arguments, which have passed.
    int call(lua_State* L) { return call_impl(L, Params(nullptr)); }
};

// The report of an alternative that refused the call.
template <class F> void describe_refusal(lua_State* L, Alternative& a) {
    a.failing = Callable<F>::failing(L);
    if (a.failing != 0) a.expected = Callable<F>::expected(a.failing);
}

// An ordered overload set: a call takes the first alternative whose number of
// Lua parameters equals the number of arguments and whose arguments all pass.
template <class... F> struct OverloadSet : Named {
    std::tuple<Callable<F>...> alternatives_;

    explicit OverloadSet(std::tuple<Callable<F>...> a) : alternatives_(std::move(a)) {}
    static void describe_all(int skip, std::vector<int>& params, std::vector<std::string>& kind_forms) {
        params = {(Callable<F>::lua_params() - skip)...};
        kind_forms = {Callable<F>::kinds(skip)...};
    }
    void name(Naming n) { Named::name(std::move(n), &describe_all); }
    int call(lua_State* L) {
        const int n = lua_gettop(L);
        int result = -1;
        std::apply(
            [&](auto&... alt) {
                ((result < 0 && alt.lua_params() == n && alt.failing(L) == 0 ? (result = alt.call(L), 0) : 0), ...);
            },
            alternatives_);
        if (result >= 0) return result;
        std::vector<Alternative> refused = alternatives();
        std::size_t k = 0;
        (describe_refusal<F>(L, refused[k++]), ...);
        throw refusal(L, refused, true);
    }
};

template <class F> struct Single : Named {
    Callable<F> callable;

    explicit Single(Callable<F> c) : callable(std::move(c)) {}
    static void describe_one(int skip, std::vector<int>& params, std::vector<std::string>& kind_forms) {
        params = {Callable<F>::lua_params() - skip};
        kind_forms = {Callable<F>::kinds(skip)};
    }
    void name(Naming n) { Named::name(std::move(n), &describe_one); }
    int call(lua_State* L) {
        const bool extra = lua_gettop(L) > Callable<F>::lua_params() && !naming.extra_arguments;
        if (extra || Callable<F>::failing(L) != 0) {
            std::vector<Alternative> refused = alternatives();
            describe_refusal<F>(L, refused[0]);
            throw refusal(L, refused, false);
        }
        return callable.call(L);
    }
};

// The callable userdata behind every native is its one upvalue; a native whose
// upvalue was destroyed (an explicit __gc) or replaced refuses to run.
[[noreturn]] int raise_deleted_native(lua_State* L);

template <class N> int call_native(lua_State* L) {
    Box<N>* box = box_at<N>(L, lua_upvalueindex(1));
    if (box == nullptr || !box->header.alive) raise_deleted_native(L);
    Held<N> hold(box);
    return guarded(L, [&]() -> int { return hold.get().call(L); }, hold.get());
}

// Pushes a new userdata owning obj, with a protected metatable whose __gc
// checks its self and destroys obj once.
template <class T> int box_gc(lua_State* L);
void set_protected_fields(lua_State* L, const char* name);

template <class N> void push_native_box(lua_State* L, N&& native) {
    ensure_stack(L, 3);
    auto* b = static_cast<Box<N>*>(lua_newuserdatauv(L, sizeof(Box<N>), 0));
    new (b->storage) N(std::move(native));
    b->header = BoxHeader{&box_tag<N>, 0, true};
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, &box_gc<N>);
    lua_setfield(L, -2, "__gc");
    set_protected_fields(L, "native");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &call_native<N>, 1);
}

template <class T> int box_gc(lua_State* L) {
    Box<T>* b = box_at<T>(L, 1);
    if (b == nullptr) {
        lua_pushstring(L, "__gc: self is not the value this metamethod belongs to");
        return lua_error(L);
    }
    if (b->header.alive) {
        b->header.alive = false;
        if (b->header.busy == 0) b->value().~T();
    }
    return 0;
}

}  // namespace detail

template <class... F> detail::OverloadSet<std::decay_t<F>...> overloads(F&&... f) {
    return detail::OverloadSet<std::decay_t<F>...>(
        std::tuple<detail::Callable<std::decay_t<F>>...>{detail::Callable<std::decay_t<F>>{std::forward<F>(f)}...});
}

// Pushes a native function made from f (a callable, a function pointer or an
// overload set), named as naming says.
template <class F> void push_native(lua_State* L, F&& f, Naming naming) {
    using D = std::decay_t<F>;
    if constexpr (std::is_base_of_v<detail::Named, D>) {
        D native(std::forward<F>(f));
        native.name(std::move(naming));
        detail::push_native_box(L, std::move(native));
    } else {
        detail::Single<D> native(detail::Callable<D>{std::forward<F>(f)});
        native.name(std::move(naming));
        detail::push_native_box(L, std::move(native));
    }
}

// ---------------------------------------------------------------------------
// Usertypes: registers T (declared with Usertype_Traits) in a state, with a
// global table of the same name holding its factories. Methods are found
// through __index; a fallback (self, key) is asked for keys that are not
// methods. The metatable is protected (__metatable); __index and __gc check
// their self, and every method and metamethod checks its arguments as any
// native does. A value destroyed by an explicit __gc is refused afterwards.

namespace detail {
template <class T> int usertype_index(lua_State* L) {
    if (box_at<T>(L, 1) == nullptr) {
        const std::string name = Usertype_Traits<T>::name;
        lua_pushstring(L, (where(L) + name + " index: argument 1 must be a " + name + ", got " +
                           describe_value(L, 1)).c_str());
        return lua_error(L);
    }
    lua_settop(L, 2);
    if (lua_type(L, lua_upvalueindex(1)) == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
        lua_pop(L, 1);
    }
    if (lua_type(L, lua_upvalueindex(2)) <= LUA_TNIL) return 0;
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}
void registry_field(lua_State* L, const void* key);  // pushes registry[key]
}  // namespace detail

template <declared_usertype T> class Usertype {
public:
    explicit Usertype(lua_State* L) : L_(L) {
        static_assert(alignof(T) <= alignof(lua_Number) && alignof(T) <= alignof(void*),
                      "a usertype needs no more alignment than a Lua userdata gives");
        detail::ensure_stack(L_, 4);
        lua_createtable(L_, 0, 6);
        lua_pushcfunction(L_, &detail::box_gc<T>);
        lua_setfield(L_, -2, "__gc");
        detail::set_protected_fields(L_, Usertype_Traits<T>::name);
        lua_createtable(L_, 0, 16);  // methods
        lua_pushvalue(L_, -1);
        lua_rawsetp(L_, LUA_REGISTRYINDEX, &methods_key);
        lua_pushnil(L_);  // the fallback, set by index_fallback
        lua_pushcclosure(L_, &detail::usertype_index<T>, 2);
        lua_setfield(L_, -2, "__index");
        lua_rawsetp(L_, LUA_REGISTRYINDEX, &detail::box_tag<T>);
        lua_newtable(L_);
        lua_setglobal(L_, Usertype_Traits<T>::name);
    }
    // forms: as Naming's, without the receiver ("count" for s:set_max_eval(count)).
    template <class F> Usertype& method(const char* name, F&& f, std::vector<std::string> forms = {}) {
        detail::registry_field(L_, &methods_key);
        push_native(L_, std::forward<F>(f), Naming{type_name() + ":" + name, std::move(forms), true});
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }
    // Operators name their operands by kind; a metamethod given forms (__call)
    // takes the receiver first, as a method does (metamethod_naming).
    template <class F> Usertype& meta(const char* name, F&& f, std::vector<std::string> forms = {}) {
        detail::registry_field(L_, &detail::box_tag<T>);
        push_native(L_, std::forward<F>(f), metamethod_naming(type_name(), name, std::move(forms)));
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }
    // Called as fallback(self, key) for keys that are not methods.
    template <class F> Usertype& index_fallback(F&& f) {
        detail::registry_field(L_, &detail::box_tag<T>);
        lua_getfield(L_, -1, "__index");
        push_native(L_, std::forward<F>(f), metamethod_naming(type_name(), "__index", {}));
        lua_setupvalue(L_, -2, 2);
        lua_pop(L_, 2);
        return *this;
    }
    template <class F> Usertype& factory(const char* name, F&& f, std::vector<std::string> forms = {}) {
        lua_getglobal(L_, Usertype_Traits<T>::name);
        push_native(L_, std::forward<F>(f), Naming{type_name() + "." + name, std::move(forms)});
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }

private:
    static std::string type_name() { return Usertype_Traits<T>::name; }
    static inline const char methods_key = 0;
    lua_State* L_;
};

}  // namespace lua

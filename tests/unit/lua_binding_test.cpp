#include <gtest/gtest.h>

#include <limits>

#include "base/exceptions.hpp"
#include "app/interface.hpp"
#include "app/lua_binding.hpp"

namespace {

// A fresh state with the base library and a helper that runs code and returns
// the error text of `local ok, e = pcall(f)` style checks.
struct Binding : testing::Test {
    lua::State L;
    Binding() { L.open_library(LUA_GNAME, luaopen_base); L.open_library(LUA_STRLIBNAME, luaopen_string); }

    // Runs a chunk that returns one string.
    std::string eval(const std::string& code) {
        const int top = lua_gettop(L);
        L.safe_script(code);
        std::string r = lua_isstring(L, -1) ? lua_tostring(L, -1) : std::string("<") + luaL_typename(L, -1) + ">";
        lua_settop(L, top);
        return r;
    }
    // The error raised by a call made from a Lua function, position removed.
    std::string error_of(const std::string& call) {
        std::string e = eval("local ok, e = pcall(function() " + call + " end) return ok and 'OK' or e");
        const std::string pos = "]:1: ";
        const auto p = e.find(pos);
        if (e.rfind("[string", 0) == 0 && p != std::string::npos) e = e.substr(p + pos.size());
        return e;
    }
};

std::uint64_t last_int = 0;
double last_num = 0;

TEST_F(Binding, ParameterKindsAcceptAndRefuseWithTheirReasons) {
    L.bind("fi", [](std::uint64_t v) { last_int = v; });
    L.bind("fn", [](double v) { last_num = v; });
    L.bind("fs", [](const std::string&) {});
    L.bind("fb", [](bool) {});
    L.bind("ft", [](lua::Table) {});
    L.bind("fstate", [](lua_State* S, bool) { return lua_gettop(S); });
    const std::string int_reason =
        "not a numeric type that fits exactly an integer (number maybe has significant decimals)";
    struct Case { const char* call; std::string error; } cases[] = {
        {"fi(2)", "OK"},
        {"fi(2.0)", "stack index 1, expected number, received number: " + int_reason + " (bad argument into 'void(unsigned long)')"},
        {"fi('2')", "stack index 1, expected number, received string: " + int_reason + " (bad argument into 'void(unsigned long)')"},
        {"fi(nil)", "stack index 1, expected number, received nil: " + int_reason + " (bad argument into 'void(unsigned long)')"},
        {"fi()", "stack index 1, expected number, received no value: " + int_reason + " (bad argument into 'void(unsigned long)')"},
        {"fn(3)", "OK"},
        {"fn('3')", "stack index 1, expected number, received string: not a numeric type (bad argument into 'void(double)')"},
        {"fs('x')", "OK"},
        {"fs(7)", "stack index 1, expected string, received number:  (bad argument into 'void(const std::string&)')"},
        {"fb(false)", "OK"},
        {"fb(nil)", "stack index 1, expected boolean, received nil:  (bad argument into 'void(bool)')"},
        {"fb(1)", "stack index 1, expected boolean, received number:  (bad argument into 'void(bool)')"},
        {"ft({})", "OK"},
        {"ft(1)", "stack index 1, expected table, received number: value is not a table or a userdata that can behave like one (bad argument into 'void(lua::Table)')"},
        {"fb(true, 'ignored', 3)", "OK"},
        {"fstate()", "stack index 1, expected boolean, received no value:  (bad argument into 'int(lua_State*, bool)')"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.call;
    EXPECT_EQ(eval("fi(-1) return 'x'"), "x");
    EXPECT_EQ(last_int, std::numeric_limits<std::uint64_t>::max());
    eval("fn(2) return ''");
    EXPECT_EQ(last_num, 2.0);
    EXPECT_EQ(eval("return tostring(fstate(true, 1, 2))"), "3");
}

TEST_F(Binding, ArgumentErrorsCarryTheCallersPosition) {
    L.bind("fi", [](std::uint64_t) {});
    const std::string e = eval("local ok, e = pcall(function()\n\n fi(1.5) end) return e");
    EXPECT_EQ(e.rfind("[string \"local ok, e = pcall(function()...\"]:3: stack index 1", 0), 0u) << e;
}

TEST_F(Binding, OverloadsAreTriedInDeclarationOrder) {
    L.bind("set", lua::overloads([](const std::string&, double, std::uint64_t) { return std::string("num at"); },
                                 [](const std::string&, double) { return std::string("num"); },
                                 [](const std::string&, const std::string&) { return std::string("text"); },
                                 [](const std::string&, bool) { return std::string("flag"); },
                                 [](lua_State*) { return std::string("none"); }));
    const std::string no_match =
        "sol: no matching function call takes this number of arguments and the specified types";
    struct Case { const char* call; std::string result; } cases[] = {
        {"return set('a', 5)", "num"},     {"return set('a', 5, 2)", "num at"}, {"return set('a', 'x')", "text"},
        {"return set('a', true)", "flag"}, {"return set()", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.call), c.result) << c.call;
    for (const char* bad : {"set('a', 5, 2.0)", "set('a')", "set('a', nil)", "set(1, 2)", "set('a', 5, 2, 1)"})
        EXPECT_EQ(error_of(bad), no_match) << bad;
}

TEST_F(Binding, NativeExceptionsBecomeLuaErrorsWithExactlyTheirText) {
    L.bind("app", []() { throw APPception("THI S 2 : Insert position out of range!"); });
    L.bind("eig", []() { throw E_ception("index >= 0 && index < size()"); });
    L.bind("str", []() { throw std::string("a text"); });
    L.bind("chr", []() { throw "a char text"; });
    L.bind("odd", []() { throw 42; });
    EXPECT_EQ(eval("return select(2, pcall(app))"), "THI S 2 : Insert position out of range!");
    EXPECT_EQ(error_of("app()"), "THI S 2 : Insert position out of range!");
    EXPECT_EQ(error_of("eig()"), "index >= 0 && index < size()");
    EXPECT_EQ(error_of("str()"), "a text");
    EXPECT_EQ(error_of("chr()"), "a char text");
    EXPECT_EQ(error_of("odd()"), "caught (...) exception");
}

TEST_F(Binding, LuaErrorsCrossNativesRunningDestructorsAndKeepTheirValue) {
    static int destroyed = 0;
    struct Guard { ~Guard() { ++destroyed; } };
    L.bind("raise", [](lua_State* S) { Guard g; luaL_error(S, "raised %d", 7); });
    L.bind("callback", [](lua_State* S, lua::Function f) {
        Guard g;
        f.push(S);
        lua_call(S, 0, 0);  // unprotected: the Lua error unwinds this frame
    });
    destroyed = 0;
    EXPECT_EQ(error_of("raise()"), "raised 7");
    EXPECT_EQ(eval("local ok, e = pcall(callback, function() error({code = 5}) end) return tostring(e.code)"), "5");
    EXPECT_EQ(destroyed, 2);
}

TEST_F(Binding, ResultKinds) {
    L.bind("big", []() { return std::numeric_limits<std::uint64_t>::max(); });
    L.bind("small", []() { return std::uint64_t{7}; });
    L.bind("two", []() { return std::pair<double, double>{1.5, 2.5}; });
    L.bind("zero", []() { return std::string("a\0b", 3); });
    L.bind("tbl", [](lua_State* S) {
        auto t = lua::Table::create(S);
        t.set(1, std::string("x"));
        return t;
    });
    EXPECT_EQ(eval("return tostring(big())"), "1.844674407371e+19");
    EXPECT_EQ(eval("return tostring(small()) .. type(small())"), "7number");
    EXPECT_EQ(eval("local a, b = two() return a .. ' ' .. b"), "1.5 2.5");
    EXPECT_EQ(eval("return tostring(#zero())"), "3");
    EXPECT_EQ(eval("return tbl()[1]"), "x");
}

TEST_F(Binding, WrapperTextsDefineTheirFunctions) {
    const lua::Wrapper w{"sys_dezoom", "pos", {"local a = pos or 1", "return qv___sys_dezoom(a)"}};
    EXPECT_EQ(w.text(),
              "\n        function sys_dezoom(pos)\n            local a = pos or 1\n"
              "            return qv___sys_dezoom(a)\n        end\n    ");
    L.bind_wrapped("qv___sys_dezoom", [](std::uint64_t p) { return p * 10; }, w);
    EXPECT_EQ(eval("return tostring(sys_dezoom()) .. ' ' .. tostring(sys_dezoom(false)) .. ' ' .. sys_dezoom(3)"),
              "10 10 30");
    // A wrong argument is reported by the hidden native, inside the wrapper text.
    EXPECT_NE(error_of("sys_dezoom('x')").find("expected number, received string"), std::string::npos);
}

TEST_F(Binding, ScriptsReportStatusWordsAndTracebacks) {
    try {
        L.safe_script("x = = 1");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("sol: syntax error: [string \"x = = 1\"]:1:", 0), 0u) << e.what();
    }
    try {
        L.safe_script("error('boom')");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "sol: runtime error: [string \"error('boom')\"]:1: boom\nstack traceback:\n\t[C]: in function "
                  "'error'\n\t[string \"error('boom')\"]:1: in main chunk");
    }
    EXPECT_EQ(L.safe_script("return 1, 2"), 2);
    lua_settop(L, 0);
}

struct Counter {
    int n = 0;
    int get() const { return n; }
};

TEST_F(Binding, UsertypesHaveFactoriesMethodsMetamethodsAndIndexFallback) {
    lua::Usertype<Counter>(L, "Counter")
        .factory("new", lua::overloads([]() { return Counter{}; }, [](std::uint64_t n) { return Counter{int(n)}; }))
        .method("get", &Counter::get)
        .method("bump", [](Counter& c) -> Counter& { ++c.n; return c; })
        .meta("__add", [](const Counter& a, const Counter& b) { return Counter{a.n + b.n}; })
        .index_fallback([](const Counter& c, lua::Value key) { return std::string("fallback"); });
    EXPECT_EQ(eval("local c = Counter.new(2) c:bump():bump() return tostring(c:get())"), "4");
    EXPECT_EQ(eval("return tostring((Counter.new(1) + Counter.new(5)):get())"), "6");
    EXPECT_EQ(eval("return Counter.new().zz"), "fallback");
    EXPECT_EQ(error_of("local c = Counter.new() c.get({})").substr(0, 48),
              "stack index 1, expected userdata, received table");
}

TEST(ErrorCleaning, RemovesOnlyTheBindingLayersNoise) {
    struct Case { std::string in, out; } cases[] = {
        {"sol: runtime error: [string \"_ENV = User_Globals; error('boom')\"]:1: boom\nstack traceback:\n\t[C]: in "
         "function 'error'\n\t[string \"_ENV = User_Globals; error('boom')\"]:1: in main chunk\n\t[C]: in ?",
         "runtime error: [string \"error('boom')\"]:1: boom\nstack traceback:\n\t[string \"error('boom')\"]:1: in "
         "main chunk\n\t[C]: in ?"},
        {"sol: runtime error: [string \"_ENV = User_Globals; set(1)\"]:1: sol: no matching function call takes this "
         "number of arguments and the specified types",
         "runtime error: [string \"set(1)\"]:1: no matching function call takes this number of arguments and the "
         "specified types"},
        {"sol: runtime error: database.lua failed: [C]: sol: x\nstack traceback:\n\t[string \"f()\"]:1: in "
         "function 'base.print'\n\t[C]: in ?\n\tqv___x",
         "runtime error: database.lua failed: [C]: sol: x\nstack traceback:\n\t[string \"f()\"]:1: in "
         "function 'print'\n\t[C]: in ?\n\tx"},
        {"stack traceback:\n\t[C]: in ?", "stack traceback:\n\t[C]: in ?"},
        {"", ""},
    };
    for (auto& c : cases) {
        std::string t = c.in;
        k_Interface::clean_error_text(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

}  // namespace

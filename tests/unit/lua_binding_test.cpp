/*
 * Runs Lua snippets against C++ callables bound into a state and compares what comes back, mostly
 * as exact text, so the wording of the binding layer's messages is itself under test. Most tests
 * bind a few lambdas, then go through two fixture helpers: one returns a chunk's result as a
 * string, the other wraps a call in pcall and returns "OK" or the error text. Natives that return
 * nothing leave their argument in a static or namespace-level variable, which the test reads
 * afterwards. Later tests cover object lifetime, coroutines and very large argument counts. The
 * last two work on plain strings without a Lua state and check the removal of internal names from
 * error texts.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "app/interface.hpp"
#include "lua/lua_binding.hpp"

namespace {

// A fresh state with the base library and a helper that runs code and returns
// the error text of `local ok, e = pcall(f)` style checks.
struct Binding : testing::Test {
    // GoogleTest builds a new fixture object for each test, so functions bound and globals set in
    // one test are gone in the next.
    lua::State L;
    Binding() {
        // The snippets depend on these libraries: string.rep, table.unpack, math.huge and
        // math.type, coroutine.wrap, and debug to reach metatables and upvalues that plain scripts
        // cannot. Without one of them a snippet fails on a nil global instead of on the behaviour
        // it checks.
        L.open_library(LUA_GNAME, luaopen_base);
        L.open_library(LUA_STRLIBNAME, luaopen_string);
        L.open_library(LUA_COLIBNAME, luaopen_coroutine);
        L.open_library(LUA_TABLIBNAME, luaopen_table);
        L.open_library(LUA_DBLIBNAME, luaopen_debug);
        L.open_library(LUA_MATHLIBNAME, luaopen_math);
    }

    // Runs a chunk that returns one string.
    std::string eval(const std::string& code) {
        // The script leaves its results on the stack, so the height is taken first and restored at
        // the end, however many values came back. The code must return something, because index -1
        // is read in any case; that is why calls made just for their effect end in return ''.
        const int top = lua_gettop(L);
        L.safe_script(code);
        // lua_isstring also accepts numbers, so a numeric result comes back as its text, while nil
        // becomes "<nil>" and a table "<table>". The copy into a std::string has to happen before
        // the stack is cut back, since Lua owns the characters. It stops at an embedded zero byte.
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

// Both live at namespace scope so that the lambdas bound below can write them without a capture.
std::uint64_t last_int = 0;
double last_num = 0;

TEST_F(Binding, ParameterKindsAcceptAndRefuseWithTheirReasons) {
    L.bind("fi", [](std::uint64_t v) { last_int = v; }, {"count"});
    L.bind("fn", [](double v) { last_num = v; });
    L.bind("fs", [](const std::string&) {});
    L.bind("fb", [](bool) {});
    L.bind("ft", [](lua::Table) {});
    // The lua_State* parameter is supplied by the binding and is no Lua argument: the messages for
    // this function list just (boolean), and fstate(true) sees a stack height of 1.
    L.bind("fstate", [](lua_State* S, bool) { return lua_gettop(S); });
    // The name, the argument (and its name when the binding gives one), what it
    // must be and what came, then the forms; a missing argument is a count.
    const std::string fi = "fi: argument 1 (count) must be an integer, got ";
    // An integer parameter takes a value that lua_Integer can hold exactly. 2^63 is one above its
    // maximum of 2^63 - 1 and is refused, though it would fit the native's std::uint64_t. Strings
    // are never converted, so '2' is no integer and 7 is no string. An explicit nil counts as an
    // argument: fb(nil) fails on its kind, fb(true, nil) on its count.
    struct Case { const char* call; std::string error; } cases[] = {
        {"fi(2)", "OK"},
        {"fi(2.5)", fi + "2.5; use fi(count)"},
        {"fi(0/0)", fi + "nan; use fi(count)"},
        {"fi(-math.huge)", fi + "-inf; use fi(count)"},
        {"fi(2^63)", fi + "9.2233720368548e+18; use fi(count)"},
        {"fi('2')", fi + "'2'; use fi(count)"},
        {"fi(nil)", fi + "nil; use fi(count)"},
        {"fi()", "fi: expected (count), got no arguments"},
        {"fn(3)", "OK"},
        {"fn('3')", "fn: argument 1 must be a number, got '3'; use fn(number)"},
        {"fs('x')", "OK"},
        {"fs(7)", "fs: argument 1 must be a string, got 7; use fs(string)"},
        {"fn(string.rep('x', 30))", "fn: argument 1 must be a number, got 'xxxxxxxxxxxxxxxxxxxxxxxx...'; use fn(number)"},
        {"fb(false)", "OK"},
        {"fb(nil)", "fb: argument 1 must be a boolean, got nil; use fb(boolean)"},
        {"fb(1)", "fb: argument 1 must be a boolean, got 1; use fb(boolean)"},
        {"fb(print)", "fb: argument 1 must be a boolean, got a function; use fb(boolean)"},
        {"ft({})", "OK"},
        {"ft(1)", "ft: argument 1 must be a table, got 1; use ft(table)"},
        // extra arguments are refused as a wrong count, a wrong one among them too
        {"fb(true, 'extra', 3)", "fb: expected (boolean), got 3 arguments"},
        {"fb(1, 2)", "fb: expected (boolean), got 2 arguments"},
        {"fb(true, nil)", "fb: expected (boolean), got 2 arguments"},
        {"fstate()", "fstate: expected (boolean), got no arguments"},
        {"fstate('x')", "fstate: argument 1 must be a boolean, got 'x'; use fstate(boolean)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.call;
    // Negative integers are not refused for an unsigned parameter; they wrap. -1 arrives as 2^64 -
    // 1, so a native taking std::uint64_t must expect huge values from a negative argument.
    EXPECT_EQ(eval("fi(-1) return 'x'"), "x");
    EXPECT_EQ(last_int, std::numeric_limits<std::uint64_t>::max());
    // A float of exact integer value is that integer, as in Lua's library.
    for (const auto& [call, value] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"fi(2.0)", 2}, {"fi(1e4)", 10000}, {"fi(2^10)", 1024}, {"fi(-0.0)", 0},
             {"fi(-1.0)", std::numeric_limits<std::uint64_t>::max()}, {"fi(-2^63)", std::uint64_t{1} << 63}}) {
        // 7 is none of the expected values, so a call that never reached the native cannot pass on
        // a number left by the row before.
        last_int = 7;
        EXPECT_EQ(error_of(call), "OK") << call;
        EXPECT_EQ(last_int, value) << call;
    }
    eval("fn(2) return ''");
    EXPECT_EQ(last_num, 2.0);
    EXPECT_EQ(eval("return tostring(fstate(true))"), "1");
    EXPECT_EQ(error_of("fstate(true, 1, 2)"), "fstate: expected (boolean), got 3 arguments");
}

TEST_F(Binding, ArgumentErrorsCarryTheCallersPosition) {
    L.bind("fi", [](std::uint64_t) {});
    const std::string e = eval("local ok, e = pcall(function()\n\n fi(1.5) end) return e");
    EXPECT_EQ(e, "[string \"local ok, e = pcall(function()...\"]:3: fi: argument 1 must be an integer, got 1.5; "
                 "use fi(integer)");
}

// The names are checked when binding, before a script can run: f has two parameters and one name,
// g has two alternatives and one form. An alternative without parameters still needs its entry,
// the empty string given for h.
TEST_F(Binding, FormsMustNameTheParametersOfTheirAlternatives) {
    EXPECT_THROW(L.bind("f", [](double, double) {}, {"x"}), std::logic_error);
    EXPECT_THROW(L.bind("g", lua::overloads([](double) {}, [] {}), {"x"}), std::logic_error);
    EXPECT_NO_THROW(L.bind("h", lua::overloads([](double) {}, [] {}), {"x", ""}));
}

TEST_F(Binding, OverloadsAreTriedInDeclarationOrder) {
    // The count of arguments narrows the choice first, then the kinds decide. set('a', true) has
    // three candidates of two arguments; number and string refuse a boolean, so the third is
    // taken. The last alternative takes nothing but the state, which makes it the form for set().
    L.bind("set", lua::overloads([](const std::string&, double, std::uint64_t) { return std::string("num at"); },
                                 [](const std::string&, double) { return std::string("num"); },
                                 [](const std::string&, const std::string&) { return std::string("text"); },
                                 [](const std::string&, bool) { return std::string("flag"); },
                                 [](lua_State*) { return std::string("none"); }));
    struct Case { const char* call; std::string result; } cases[] = {
        {"return set('a', 5)", "num"},     {"return set('a', 5, 2)", "num at"}, {"return set('a', 'x')", "text"},
        {"return set('a', true)", "flag"}, {"return set()", "none"},
        {"return set('a', 5, 2.0)", "num at"},  // a whole float is the integer
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.call), c.result) << c.call;
    // A number of arguments no alternative takes, else the furthest argument
    // the alternatives of that number reach, with all they take there; the
    // forms by kinds, the shortest first, each once.
    const std::string forms =
        "set(), set(string, number), set(string, string), set(string, boolean) or set(string, number, integer)";
    // In set('a', 5, 2.5) a single alternative has three parameters and it fails at the third, so
    // that one is reported. In set('a', nil) three alternatives get as far as argument 2, and
    // their kinds are joined in declaration order. In set(1, 2) all three stop at argument 1
    // wanting a string, which is said once. Forms of equal length keep their declaration order.
    for (const auto& [bad, error] : std::vector<std::pair<std::string, std::string>>{
             {"set('a', 5, 2.5)", "set: argument 3 must be an integer, got 2.5; use " + forms},
             {"set('a')", "set: expected (), (string, number), (string, string), (string, boolean) or (string, "
                          "number, integer), got 1 argument"},
             {"set('a', nil)", "set: argument 2 must be a number, a string or a boolean, got nil; use " + forms},
             {"set(1, 2)", "set: argument 1 must be a string, got 1; use " + forms},
             {"set('a', 5, 2, 1)", "set: expected (), (string, number), (string, string), (string, boolean) or "
                                   "(string, number, integer), got 4 arguments"}})
        EXPECT_EQ(error_of(bad), error) << bad;
    // Named forms: the same text once, the argument named by every form that has it.
    L.bind("put", lua::overloads([](const std::string&, double, std::uint64_t) {}, [](const std::string&, double) {},
                                 [](const std::string&, const std::string&) {}, [](const std::string&, bool) {}),
           {"id, value, zoom", "id, value", "id, value", "id, flag"});
    // Two of the four alternatives share the text "id, value", so three forms are listed, the
    // two-argument ones before the longer one although that was declared first.
    EXPECT_EQ(error_of("put('a')"), "put: expected (id, value), (id, flag) or (id, value, zoom), got 1 argument");
    // Argument 2 is called value in two of the two-argument forms and flag in the third, hence
    // "value or flag". The kinds are still taken from all three: number, string, boolean.
    EXPECT_EQ(error_of("put('a', {})"), "put: argument 2 (value or flag) must be a number, a string or a boolean, "
                                        "got a table; use put(id, value), put(id, flag) or put(id, value, zoom)");
}

TEST_F(Binding, NativeExceptionsBecomeLuaErrorsWithExactlyTheirText) {
    // Each native throws a different type, since the conversion depends on it: the two exception
    // classes, a std::string and a char pointer carry a text to pass on. The thrown int has none
    // and ends in the generic message.
    L.bind("app", []() { throw APPception("THI S 2 : Insert position out of range!"); });
    L.bind("eig", []() { throw E_ception("index >= 0 && index < size()"); });
    L.bind("str", []() { throw std::string("a text"); });
    L.bind("chr", []() { throw "a char text"; });
    L.bind("odd", []() { throw 42; });
    // Here pcall calls the native itself and eval removes nothing, so the message is compared
    // whole. Through error_of a position in front would be cut off unnoticed.
    EXPECT_EQ(eval("return select(2, pcall(app))"), "THI S 2 : Insert position out of range!");
    EXPECT_EQ(error_of("app()"), "THI S 2 : Insert position out of range!");
    EXPECT_EQ(error_of("eig()"), "index >= 0 && index < size()");
    EXPECT_EQ(error_of("str()"), "a text");
    EXPECT_EQ(error_of("chr()"), "a char text");
    EXPECT_EQ(error_of("odd()"), "caught (...) exception");
}

TEST_F(Binding, LuaErrorsCrossNativesRunningDestructorsAndKeepTheirValue) {
    // Static because a member function of a local struct cannot use the automatic variables of the
    // function around it.
    static int destroyed = 0;
    struct Guard { ~Guard() { ++destroyed; } };
    // luaL_error does not return, so the guard is destroyed only if the error unwinds the C++
    // frame. A Lua that raises errors with longjmp would skip the destructor, and the count
    // checked at the end would stay below 2.
    L.bind("raise", [](lua_State* S) { Guard g; luaL_error(S, "raised %d", 7); });
    L.bind("callback", [](lua_State* S, lua::Function f) {
        Guard g;
        f.push(S);
        lua_call(S, 0, 0);  // unprotected: the Lua error unwinds this frame
    });
    destroyed = 0;
    EXPECT_EQ(error_of("raise()"), "raised 7");
    // Reading e.code shows that the error table itself came through the native's frame; turned
    // into text on the way, it would have no such field.
    EXPECT_EQ(eval("local ok, e = pcall(callback, function() error({code = 5}) end) return tostring(e.code)"), "5");
    EXPECT_EQ(destroyed, 2);
}

TEST_F(Binding, ResultKinds) {
    // 2^64 - 1 does not fit lua_Integer, so it is returned as a float, which loses the low digits
    // but keeps the size; stored as an integer it would read -1. A small value such as 7 stays an
    // integer and prints without ".0".
    L.bind("big", []() { return std::numeric_limits<std::uint64_t>::max(); });
    L.bind("small", []() { return std::uint64_t{7}; });
    L.bind("two", []() { return std::pair<double, double>{1.5, 2.5}; });
    // The explicit length keeps the byte after the zero. The check measures it with # inside Lua,
    // because the copy made by eval would end after "a".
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
    // A trailing result is there only when it has a value.
    L.bind("maybe", [](bool with) {
        return std::tuple<double, lua::Trailing<std::string>>{1.5, with ? lua::Trailing<std::string>{"why"}
                                                                         : lua::Trailing<std::string>{}};
    });
    EXPECT_EQ(eval("return select('#', maybe(true)) .. ' ' .. select(2, maybe(true))"), "2 why");
    // select('#') counts results, trailing nils included. A count of 1 therefore proves that the
    // empty trailing value was left out and not returned as nil.
    EXPECT_EQ(eval("return tostring(select('#', maybe(false)))"), "1");
}

TEST_F(Binding, WrapperTextsDefineTheirFunctions) {
    const lua::Wrapper w{"sys_dezoom", "pos", {"local a = pos or 1", "return qv___sys_dezoom(a)"}};
    // Indentation and line breaks are part of the expected text: the function stands at 8 columns,
    // its body at 12, and a line break comes first.
    EXPECT_EQ(w.text(),
              "\n        function sys_dezoom(pos)\n            local a = pos or 1\n"
              "            return qv___sys_dezoom(a)\n        end\n    ");
    // The native is registered under its internal name while the wrapper's description goes along
    // with it, so that errors can speak of sys_dezoom and pos, the names the script's author used.
    L.bind_wrapped("qv___sys_dezoom", [](std::uint64_t p) { return p * 10; }, w);
    // "pos or 1" replaces false as well as nil, so the first two calls both pass 1 and give 1 *
    // 10. The third passes 3 and gives 30.
    EXPECT_EQ(eval("return tostring(sys_dezoom()) .. ' ' .. tostring(sys_dezoom(false)) .. ' ' .. sys_dezoom(3)"),
              "10 10 30");
    // A wrong argument is the wrapper's, at the line that called the wrapper.
    EXPECT_EQ(eval("local ok, e = pcall(function()\n sys_dezoom('x') end) return e"),
              "[string \"local ok, e = pcall(function()...\"]:2: sys_dezoom: argument 1 (pos) must be an integer, "
              "got 'x'; use sys_dezoom(pos)");
    // Extra arguments go to the native whole, refused as the wrapper's call.
    EXPECT_EQ(eval("local ok, e = pcall(function()\n sys_dezoom(1, 2) end) return e"),
              "[string \"local ok, e = pcall(function()...\"]:2: sys_dezoom: expected (pos), got 2 arguments");
    // Two explicit nils are still two arguments, although one nil would be replaced by the
    // default. There is no position in front because pcall calls the wrapper directly, with no Lua
    // line in between.
    EXPECT_EQ(eval("local ok, e = pcall(sys_dezoom, nil, nil) return e"), "sys_dezoom: expected (pos), got 2 arguments");
}

TEST_F(Binding, ScriptsReportStatusWordsAndTracebacks) {
    try {
        L.safe_script("x = = 1");
        // Reached only if the script did not throw; without it a missing error would let the test
        // pass.
        FAIL();
    } catch (const lua::Error& e) {
        // rfind with position 0 is a test for the beginning of the text. The rest, the parser's
        // own explanation, is left open.
        EXPECT_EQ(std::string(e.what()).rfind("syntax error: [string \"x = = 1\"]:1:", 0), 0u) << e.what();
    }
    try {
        L.safe_script("error('boom')");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "runtime error: [string \"error('boom')\"]:1: boom\nstack traceback:\n\t[C]: in function "
                  "'error'\n\t[string \"error('boom')\"]:1: in main chunk");
    }
    // safe_script returns the number of results and leaves them on the stack, so whoever calls it
    // must remove them, as the next statement does.
    EXPECT_EQ(L.safe_script("return 1, 2"), 2);
    lua_settop(L, 0);
}

struct Counter {
    std::int64_t n = 0;
    std::int64_t get() const { return n; }
};

}  // namespace

// The unnamed namespace is closed before this line and opened again after it, so the macro expands
// at global scope. Counter can still be named here, because members of an unnamed namespace are
// visible in the rest of the translation unit.
VRL_LUA_USERTYPE(Counter, "Counter");

namespace {

TEST_F(Binding, UsertypesHaveFactoriesMethodsMetamethodsAndIndexFallback) {
    // The factory has two alternatives and so two forms, with "" for the one without parameters.
    // bump returns lua::Self, which hands the receiver back to the script and lets calls be
    // chained. The index fallback answers for keys that are no method, such as zz below, while get
    // and the others are still found.
    lua::Usertype<Counter>(L)
        .factory("new", lua::overloads([]() { return Counter{}; }, [](std::int64_t n) { return Counter{n}; }),
                 {"", "n"})
        .method("get", &Counter::get)
        .method("bump", [](Counter& c) -> lua::Self { ++c.n; return {}; })
        .method("add", [](Counter& c, std::int64_t k) { c.n += k; }, {"k"})
        .meta("__add", [](const Counter& a, const Counter& b) { return Counter{a.n + b.n}; })
        .index_fallback([](const Counter&, lua::Value) { return std::string("fallback"); });
    // The counter starts at 2 and the two chained calls raise the same object to 4. If bump
    // returned a copy, c would read 3.
    EXPECT_EQ(eval("local c = Counter.new(2) c:bump():bump() return tostring(c:get())"), "4");
    EXPECT_EQ(eval("return tostring((Counter.new(1) + Counter.new(5)):get())"), "6");
    EXPECT_EQ(eval("return Counter.new().zz"), "fallback");
    // A method counts its arguments after the receiver; a receiver of another
    // kind is a call without the colon.
    EXPECT_EQ(error_of("local c = Counter.new() c.get({})"),
              "Counter:get: must be called on a Counter (with a colon), got a table; use Counter:get()");
    // Called with a colon, the counter itself is the first Lua argument, yet the message calls 0.5
    // argument 1, matching what the script shows between the parentheses.
    EXPECT_EQ(error_of("local c = Counter.new() c:add(0.5)"),
              "Counter:add: argument 1 (k) must be an integer, got 0.5; use Counter:add(k)");
    EXPECT_EQ(error_of("local c = Counter.new() c:add()"), "Counter:add: expected (k), got no arguments");
    EXPECT_EQ(error_of("Counter.new('x')"),
              "Counter.new: argument 1 (n) must be an integer, got 'x'; use Counter.new() or Counter.new(n)");
    EXPECT_EQ(error_of("local c = Counter.new() c:add(1, 2)"), "Counter:add: expected (k), got 2 arguments");
    // Operators are named as written, never by their metamethods.
    EXPECT_EQ(error_of("return Counter.new() + 1"), "Counter +: operand 2 must be a Counter, got 1; use Counter + Counter");
}


TEST_F(Binding, SequenceAndOptionalKinds) {
    static std::vector<double> nums;
    static std::vector<std::string> words;
    static bool had_value = false;
    L.bind("fv", [](const std::vector<double>& v) { nums = v; });
    L.bind("fw", [](std::vector<std::string> v) { words = std::move(v); });
    L.bind("fo", [](std::optional<double> d) { had_value = d.has_value(); });
    L.bind("back", []() { return std::make_pair(std::vector<double>{1.5, 2}, std::vector<std::string>{"a", "b"}); });
    // Elements are checked before the native runs: {1, 'x'} is refused as a whole, and the message
    // shows the table, not the element at fault. An empty table is a valid sequence. An optional
    // parameter may be missing altogether, so fo() is accepted where fb() would be a wrong count.
    struct Case { const char* call; std::string error; } cases[] = {
        {"fv({1, 2.5, 3})", "OK"},
        {"fv({})", "OK"},
        {"fv({1, 'x'})", "fv: argument 1 must be a table of numbers, got a table; use fv(table of numbers)"},
        {"fv(3)", "fv: argument 1 must be a table of numbers, got 3; use fv(table of numbers)"},
        {"fw({'a', 'b'})", "OK"},
        {"fw({'a', 2})", "fw: argument 1 must be a table of strings, got a table; use fw(table of strings)"},
        {"fo()", "OK"},
        {"fo('x')", "fo: argument 1 must be a number or nil, got 'x'; use fo(number or nil)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.call;
    eval("fv({4, 5}) fw({'p', 'q'}) return ''");
    EXPECT_EQ(nums, (std::vector<double>{4, 5}));
    EXPECT_EQ(words, (std::vector<std::string>{"p", "q"}));
    eval("fo(nil) return ''");
    EXPECT_FALSE(had_value);
    eval("fo(2) return ''");
    EXPECT_TRUE(had_value);
    // The pair becomes two results, each a table indexed from 1. The element written as 2 is a
    // double in C++ and stays a float in Lua, as math.type shows.
    EXPECT_EQ(eval("local n, w = back() return #n .. ' ' .. n[1] .. ' ' .. w[2] .. ' ' .. math.type(n[2])"),
              "2 1.5 b float");
}

// The Solver's set_cost: a function, a callable or nil reaches the native;
// anything else fits no form.
TEST_F(Binding, OptionalFunctionsReachTheNativeWithNil) {
    // nil matches the parameter and arrives as an empty optional, so the native can answer with
    // its own message. The count of arguments picks the alternative: one gives the fixed name
    // user_cost, two give the name passed.
    L.bind("set_cost", lua::overloads([](std::optional<lua::Callback> f) {
                                          if (!f) throw std::runtime_error("Not a function: user_cost");
                                          return std::string("kept");
                                      },
                                      [](std::optional<lua::Callback> f, const std::string& name) {
                                          if (!f) throw std::runtime_error("Not a function: " + name);
                                          return name;
                                      }));
    const std::string forms = "set_cost(function or nil) or set_cost(function or nil, string)";
    EXPECT_EQ(error_of("set_cost(nil)"), "Not a function: user_cost");
    EXPECT_EQ(error_of("set_cost(nil, 'mine')"), "Not a function: mine");
    EXPECT_EQ(eval("return set_cost(function() end)"), "kept");
    // A table with __call passes as a function. The plain table among the refused values below
    // shows that being a table is not enough.
    EXPECT_EQ(eval("return set_cost(setmetatable({}, {__call = function() end}), 'tbl')"), "tbl");
    for (const auto& [bad, got] : std::vector<std::pair<std::string, std::string>>{
             {"set_cost(5)", "5"}, {"set_cost('f')", "'f'"}, {"set_cost({})", "a table"}, {"set_cost(true)", "true"}})
        EXPECT_EQ(error_of(bad), "set_cost: argument 1 must be a function or nil, got " + got + "; use " + forms) << bad;
    EXPECT_EQ(error_of("set_cost(print, 1)"), "set_cost: argument 2 must be a string, got 1; use " + forms);
}

// A callback call: the number, the status and the bare message with its traceback.
TEST_F(Binding, CallbacksReturnANumberOrTheBareErrorText) {
    // Status and value are separate: a call can end with LUA_OK and still have no number, as when
    // the function returns nothing or the string '3', which is not converted. Further results are
    // ignored.
    struct Case {
        const char* function;
        int status;
        std::optional<double> value;
        std::string error;
    } cases[] = {
        {"function() return 2.5, 'ignored' end", LUA_OK, 2.5, ""},
        {"function() return 3 end", LUA_OK, 3.0, ""},
        {"function() return '3' end", LUA_OK, std::nullopt, ""},
        {"function() end", LUA_OK, std::nullopt, ""},
        {"setmetatable({}, {__call = function(self) return 7 end})", LUA_OK, 7.0, ""},
        {"function() error('bad') end", LUA_ERRRUN, std::nullopt,
         "[string \"f = function() error('bad') end\"]:1: bad\nstack traceback:\n\t[C]: in function 'error'\n"
         "\t[string \"f = function() error('bad') end\"]:1: in function 'f'"},
        {"function() error({}) end", LUA_ERRRUN, std::nullopt,
         "table error object\nstack traceback:\n\t[C]: in function "
         "'error'\n\t[string \"f = function() error({}) end\"]:1: in function 'f'"},
        {"function() error(setmetatable({}, {__tostring = function() return 'told' end})) end", LUA_ERRRUN,
         std::nullopt,
         "told\nstack traceback:\n\t[C]: in function 'error'\n\t[string \"f = function() error(setmetatable({}, "
         "{__tost...\"]:1: in function 'f'"},
    };
    for (const auto& c : cases) {
        // Assigning to the global f gives the function the name seen in the expected tracebacks,
        // and this text is also the chunk name they quote. Changing the prefix changes those
        // expectations.
        L.safe_script(std::string("f = ") + c.function);
        lua_getglobal(L, "f");
        // The view refers to a stack slot that is popped right after, so the callback must hold a
        // reference of its own to be callable below.
        const lua::Callback f{lua::Value(L, -1)};
        lua_pop(L, 1);
        const int top = lua_gettop(L);
        const lua::CallResult<double> r = f.call<double>(L);
        EXPECT_EQ(r.status, c.status) << c.function;
        EXPECT_EQ(r.value, c.value) << c.function;
        EXPECT_EQ(r.error, c.error) << c.function;
        // The height must be the same after a failed call as after a good one, with neither the
        // error object nor the traceback left behind.
        EXPECT_EQ(lua_gettop(L), top) << c.function;
    }
    // Arguments go by their result kinds.
    L.safe_script("g = function(a, b) return a * 10 + #b end");
    lua_getglobal(L, "g");
    const lua::Callback g{lua::Value(L, -1)};
    lua_pop(L, 1);
    // 4.0 * 10 + 3, the length of "xyz", gives 43.
    EXPECT_EQ(g.call<double>(L, 4.0, std::string("xyz")).value, 43.0);
}

TEST_F(Binding, NativesWorkOnTheCallingCoroutine) {
    L.bind("num", [](double d) { return d * 2; });
    // The table is created on S, the state of the coroutine that makes the call. Created on the
    // main state, it would land on another stack than the one its results are taken from.
    L.bind("tbl", [](lua_State* S, lua::Table t) {
        const lua::Table r = lua::Table::create(S);
        r.set(1, static_cast<double>(t.len()));
        return r;
    });
    L.bind("many", []() { return std::make_tuple(1.0, 2.0, 3.0, std::string("four")); });
    const int top = lua_gettop(L);
    EXPECT_EQ(eval("local ok, e = coroutine.resume(coroutine.create(function() return num('x') end)) "
                   "return tostring(ok) .. ' ' .. e"),
              "false [string \"local ok, e = coroutine.resume(coroutine.crea...\"]:1: num: argument 1 must be a "
              "number, got 'x'; use num(number)");
    // Addition binds tighter than "..", so the first resume yields 6.0 joined to "four". The
    // second runs on to the return and gives the length 3, stored as a double and therefore
    // printed as 3.0.
    EXPECT_EQ(eval("local co = coroutine.wrap(function() local a, b, c, d = many() coroutine.yield(a + b + c .. d) "
                   "return tbl({1, 2, 3})[1] end) return co() .. ' ' .. co()"),
              "6.0four 3.0");
    EXPECT_EQ(lua_gettop(L), top);
}

// A Lua error raised by a user's metamethod while a native works arrives as
// its own error object; nothing is lost on the way.
TEST_F(Binding, ErrorsOfUserMetamethodsKeepTheirObject) {
    L.bind("length", [](lua::Table t) { return t.len(); });
    L.bind("store", [](lua::Table t) { t.set(std::string("k"), 1.0); });
    L.bind("protected_lookup", [](lua_State* S) {
        // "missing" is no global, so the lookup runs the __index set on _G further down, and that
        // raises a table. The key read from it at the end shows that the object crossed
        // lua::protect unchanged.
        lua::protect(S, [](lua_State* P) { lua_getglobal(P, "missing"); });
    });
    EXPECT_EQ(eval("local ok, e = pcall(length, setmetatable({}, {__len = function() error({code = 1}) end})) "
                   "return type(e) .. e.code"),
              "table1");
    // Level 0 keeps Lua from adding a position, so "no" is the whole error value.
    EXPECT_EQ(eval("local ok, e = pcall(store, setmetatable({}, {__newindex = function() error('no', 0) end})) "
                   "return e"),
              "no");
    EXPECT_EQ(error_of("length(setmetatable({}, {__len = function() return 1.5 end}))"),
              "length: the length of a table must be an integer; use length(table)");
    EXPECT_EQ(eval("setmetatable(_G, {__index = function(t, k) error({key = k}) end}) "
                   "local ok, e = pcall(protected_lookup) setmetatable(_G, nil) return e.key"),
              "missing");
}

TEST_F(Binding, DestroyedUsertypesAndNativesAreRefused) {
    lua::Usertype<Counter>(L)
        .factory("new", [](std::int64_t n) { return Counter{n}; })
        .method("get", &Counter::get)
        .method("call", [](lua_State* S, const Counter& c, lua::Function f) {
            // The case using this method calls the counter's __gc from inside f. The reference c
            // must outlive that, and the value 4 read afterwards shows it does.
            f.push(S);
            lua_call(S, 0, 0);  // the function may destroy the counter explicitly
            return c.n;         // still valid: destruction waits for the call to end
        });
    // Two natives are needed because each is ruined in its own way: for victim1 the object in its
    // first upvalue is finalised by hand, for victim2 that upvalue is overwritten with 5. Both
    // calls must end in an error, not in a use of what is gone.
    L.bind("victim1", []() {});
    L.bind("victim2", []() {});
    // debug.getmetatable is used throughout because plain getmetatable returns the string
    // "Counter", as the first row checks. With the real metatable a script can call __gc twice,
    // call it on a foreign value or call __index on a number, and each has a defined outcome.
    struct Case { const char* code; std::string result; } cases[] = {
        {"return getmetatable(Counter.new(1))", "Counter"},
        {"local c = Counter.new(1) debug.getmetatable(c).__gc(c) local ok, e = pcall(c.get, c) return e",
         "Attempt to use a deleted Counter object!"},
        {"local c = Counter.new(1) local gc = debug.getmetatable(c).__gc gc(c) gc(c) return 'twice'", "twice"},
        {"local c = Counter.new(1) local ok, e = pcall(debug.getmetatable(c).__gc, {}) return e",
         "__gc: self is not the value this metamethod belongs to"},
        {"local c = Counter.new(1) local ok, e = pcall(debug.getmetatable(c).__index, 5, 'get') return e",
         "Counter index: argument 1 must be a Counter, got 5"},
        {"local c = Counter.new(4) return tostring(c:call(function() debug.getmetatable(c).__gc(c) end))", "4"},
        {"local _, box = debug.getupvalue(victim1, 1) debug.getmetatable(box).__gc(box) "
         "local ok, e = pcall(victim1) return e",
         "Attempt to call a deleted native function!"},
        {"debug.setupvalue(victim2, 1, 5) local ok, e = pcall(victim2) return e",
         "Attempt to call a deleted native function!"},
        {"local c = Counter.new(1) local ok, e = pcall(c.get, nil) return e",
         "Counter:get: must be called on a Counter (with a colon), got nil; use Counter:get()"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
}

// References kept by C++ objects that outlive the state touch nothing.
TEST(BindingState, ReferencesOutlivingTheirStateAreHarmless) {
    // Both objects are created outside the block so that they are still there when the state
    // inside it is closed.
    auto kept = std::make_unique<lua::Callback>();
    auto value = std::make_unique<lua::Ref>();
    {
        lua::State S;
        // The function ends up at index -2 and the table at -1, one for each kind of reference.
        S.safe_script("return function() return 1 end, {}");
        *kept = lua::Callback(lua::Value(S, -2));
        *value = lua::Ref(S, -1);
        EXPECT_FALSE(kept->empty());
    }
    // Closing the state empties the callback. The two resets then run the destructors with no
    // state left, and reaching the end without a crash is the rest of the test.
    EXPECT_TRUE(kept->empty());
    kept.reset();
    value.reset();
}

TEST_F(Binding, HugeArgumentCountsAndResults) {
    L.bind("first", [](double d) { return d; });
    L.bind("pick", lua::overloads([](double d) { return d; }, [](double, double) { return 0.0; }));
    // The script asks for n elements, and they come back as one table, not as n separate results.
    // The # in the check applies to the first result alone.
    L.bind("spread", [](lua_State* S, std::int64_t n) {
        std::vector<double> v(static_cast<std::size_t>(n), 1.0);
        return std::make_pair(v, static_cast<double>(lua_gettop(S)));
    });
    // With so many arguments the message gives their number and lists none. The overloaded pick
    // must refuse them in the same way.
    EXPECT_EQ(error_of("local t = {} for i = 1, 200000 do t[i] = i end return tostring(first(table.unpack(t)))"),
              "first: expected (number), got 200000 arguments");
    EXPECT_EQ(error_of("local t = {} for i = 1, 200000 do t[i] = i end pick(table.unpack(t))"),
              "pick: expected (number) or (number, number), got 200000 arguments");
    EXPECT_EQ(eval("return tostring(#spread(100000))"), "100000");
}

TEST(ErrorCleaning, RemovesOnlyTheBindingLayersNoise) {
    // The first row loses the prefix in both chunk names and the traceback entry for 'error', but
    // keeps "[C]: in ?". In the second, "database.lua" contains "base." and stays. Removals can
    // join new matches: taking qv___ out of the middle of qvqv______ leaves qv___, which goes too.
    struct Case { std::string in, out; } cases[] = {
        {"runtime error: [string \"_ENV = User_Globals; error('boom')\"]:1: boom\nstack traceback:\n\t[C]: in "
         "function 'error'\n\t[string \"_ENV = User_Globals; error('boom')\"]:1: in main chunk\n\t[C]: in ?",
         "runtime error: [string \"error('boom')\"]:1: boom\nstack traceback:\n\t[string \"error('boom')\"]:1: in "
         "main chunk\n\t[C]: in ?"},
        // A user's text is left alone.
        {"runtime error: database.lua failed: [C]: x\nstack traceback:\n\t[string \"f()\"]:1: in "
         "function 'base.print'\n\t[C]: in ?\n\tqv___x",
         "runtime error: database.lua failed: [C]: x\nstack traceback:\n\t[string \"f()\"]:1: in "
         "function 'print'\n\t[C]: in ?\n\tx"},
        {"stack traceback:\n\t[C]: in ?", "stack traceback:\n\t[C]: in ?"},
        {"", ""},
        // Each removal is followed by a search from the start.
        {"qvqv______", ""},
        {"qv_qv______ x", "_ x"},
        {"_ENV = User__ENV = User_Globals; Globals; f", "f"},
        {"function 'base.base.print'", "function 'print'"},
    };
    for (auto& c : cases) {
        // The cleaner changes its argument in place, so it gets a copy and c.in stays intact for
        // the failure message.
        std::string t = c.in;
        k_Interface::clean_error_text(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

// A long error text is cleaned in one pass (erasing in place took minutes).
TEST(ErrorCleaning, LongTextsInOnePass) {
    std::string t;
    // Ten million characters, all to be removed but the final x. Just the result is asserted, so a
    // cleaner that moves the tail at each removal would show as a very long run.
    for (int i = 0; i < 2000000; ++i) t += "qv___";
    t += "x";
    k_Interface::clean_error_text(t);
    EXPECT_EQ(t, "x");
    std::string u;
    // Two different removable texts alternate here, so passing quickly over a run of one kind is
    // not enough.
    for (int i = 0; i < 400000; ++i) u += "_ENV = User_Globals; qv___";
    k_Interface::clean_error_text(u);
    EXPECT_EQ(u, "");
}

}  // namespace

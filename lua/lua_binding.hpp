#pragma once
// The program's binding layer over the Lua C API. Every registrar binds its
// natives through this one vocabulary.
//
// Binding
//   lua::State L;                                      // owns the Lua state
//   L.bind("num_zooms", &num_zooms);                   // plain native
//   L.bind("set_zooms", &set_zooms, {"count"});        // with its parameters' names
//   L.bind("set", lua::overloads(&set_a, &set_b),      // ordered overload set, a form
//          {"id, value, zoom", "id, value"});          //   for each alternative
//   L.bind_wrapped("qv___sys_dezoom", &sys_dezoom,     // hidden native + Lua text (the
//                  {"sys_dezoom", "pos", {"local a = pos or 1", "qv___sys_dezoom(a)"}});
//                                                      //   wrapper's parameters name it)
//   VRL_LUA_USERTYPE(Counter, "Counter");              // at namespace scope, beside the class
//   lua::Usertype<Counter>(L).factory("new", ...).method("get", ..., {"i"}).meta("__add", ...);
//
// Parameter kinds (lua_kinds.hpp; a parameter of any other type is a compile error)
//   std::uint64_t, std::int64_t   an integer: a Lua integer or a float of integral value
//                                 (2.0 is 2; 2.5 and "2" are refused); 64-bit only
//   double                        any Lua number
//   const std::string&            a Lua string only (numbers are refused)
//   bool                          true or false only
//   lua::Table                    a table, or a userdata with __index or __pairs (a view,
//                                 valid during the call)
//   lua::Function                 a function or a value with __call (a view)
//   lua::Callback                 as lua::Function, kept beyond the call (one reference)
//   lua::Value                    any value (a view)
//   std::optional<K>              nil or a missing argument, else kind K
//                                 (std::optional<lua::Callback>: the Solver's set_cost(nil))
//   std::vector<double>           a table whose 1 .. #t are numbers
//   std::vector<std::string>      a table whose 1 .. #t are strings
//   T&, const T&, T*, T           a declared usertype; a destroyed one is refused
//   lua_State*                    the calling state (a coroutine's inside one); no Lua argument
// Result kinds: void, bool, integers (unsigned above 2^63 - 1 as a float), double,
// std::string, const char*, lua::Value / lua::Table (views), lua::Ref, std::optional<R>
// (nil when empty), std::vector<double> / std::vector<std::string> (a new table),
// lua::Trailing<R> (no value at all when empty: a last result that may be left out),
// std::pair and std::tuple (several values), a declared usertype by value (a new
// userdata), and lua::Self (the receiver, argument 1, for chained methods).
//
// Errors: a call that fits no form of the command is refused at the caller's
// position in one line with the command's name, what was wrong and the forms it
// takes: "set_cores: argument 1 (count) must be an integer, got 1.5; use
// set_cores(count)", "set: expected (id, value) or (id, value, zoom), got 1
// argument" (lua::Naming); extra arguments are a wrong number of them
// ("change_surf: expected (id, type), got 3 arguments"), also through a
// wrapper. Operators are named as written ("Matrix +: operand 2 must be a
// Matrix or a number, got true; use Matrix + Matrix, ..."), a call of a
// usertype's value by the type ("Solver: expected (), (count), ...").
// Inside a native every failure is a C++ exception until
// the boundary, where it becomes the Lua error carrying exactly its what() text;
// a lua::TypeError (a value of a table refused: "the key grid must be an integer,
// got 20.5") is said the same way, with the command's name and forms around it;
// lua::Raised raises its original error object. Never call the Lua API in a catch
// block that can see a Lua error, and never let a Lua error escape from the middle
// of C++ work: run such API calls through lua::protect.
//
// Calling Lua from C++
//   lua::protected_call(L, nargs, nresults)       scripts: lua::Error "<status> error: ..."
//   lua::protected_call_keep(L, nargs, nresults)  keeps the error object (lua::Raised)
//   lua::protect(L, [&](lua_State* S) { ... })    Lua API calls that may raise
//   callback.call<double>(L, args...)             lua::CallResult: status, the bare
//                                                 message with traceback, the number
//   lua::call<double>(L, function_view, args...)  the same for a function on a stack
//
// Coroutines: every native works on the lua_State it was called on; views carry
// it; references (lua::Ref, lua::Callback) only store in the registry and take
// the calling state whenever they are pushed or called.
#include "lua/lua_state.hpp"

/*
 * Joins C++ to the Lua C API: it holds references to Lua values, words the refusals of natives
 * called with wrong arguments, and carries errors between the two languages. An Anchor, reached
 * through the extra space of the state, tells references whether the state still lives. Errors
 * raised by Lua come out of protected_call as an Error with a traceback, or out of
 * protected_call_keep as a Raised that holds the error object; raise_failure takes a Failure the
 * other way. State creates the anchor and marks it dead before closing the state.
 */
#include "lua/lua_binding.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace lua {

namespace detail {

// ---- the anchor of a state ---------------------------------------------------

Anchor* anchor(lua_State* L) { return *static_cast<Anchor**>(lua_getextraspace(L)); }

namespace {
// References released while an error unwound C++ frames are released here,
// at the next moment nothing is in flight.
void flush_pending(Anchor& a, lua_State* L) {
    // Each entry leaves the list before it is released. luaL_unref puts the index on a free list,
    // so releasing one twice would later hand the same index to two references.
    while (!a.pending_unrefs.empty()) {
        const int r = a.pending_unrefs.back();
        a.pending_unrefs.pop_back();
        luaL_unref(L, LUA_REGISTRYINDEX, r);
    }
}
}  // namespace

Slot::~Slot() {
    // Once the state is closed its registry is gone, and LUA_NOREF and LUA_REFNIL stand for no
    // entry of their own, so there is nothing to give back.
    if (!anchor->alive || ref == LUA_NOREF || ref == LUA_REFNIL) return;
    if (std::uncaught_exceptions() > 0) {
        // Touching the stack now could clobber an error object in flight.
        try {
            anchor->pending_unrefs.push_back(ref);
        } catch (...) {  // no memory: the slot stays taken until the state closes
        }
        return;
    }
    // The main thread is used because the coroutine that made the reference may have been
    // collected since; all threads of a state share one registry.
    luaL_unref(anchor->main, LUA_REGISTRYINDEX, ref);
}

// ---- texts --------------------------------------------------------------------

void ensure_stack(lua_State* L, int n) {
    // lua_checkstack reports failure by its result instead of raising, so the failure can leave as
    // a C++ exception that unwinds the frames above.
    if (!lua_checkstack(L, n)) throw std::runtime_error("stack overflow (too many values on the Lua stack)");
}

std::string where(lua_State* L, int level) {
    lua_Debug ar;
    // Level 0 is the running function and level 1 its caller. A C function has currentline -1, so
    // it gives the empty text, while a script gives a prefix such as "demo.lua:12: ".
    if (lua_getstack(L, level, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
        return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    return "";
}

std::string type_name_at(lua_State* L, int index) {
    const int t = lua_type(L, index);
    // The index is used only before anything is pushed, so a negative one works too.
    // lua_getmetatable pushes nothing when it fails; on success the metatable and the looked-up
    // name are both popped. The raw lookup runs no metamethod.
    if (t == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        lua_pushliteral(L, "__name");
        std::string name = "userdata";
        if (lua_rawget(L, -2) == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_pop(L, 2);
        return name;
    }
    return lua_typename(L, t);
}

std::string describe_value(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE: return "no value";
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER: {
            char text[40];
            if (lua_isinteger(L, index)) {
                std::snprintf(text, sizeof text, "%" PRId64, static_cast<std::int64_t>(lua_tointeger(L, index)));
            } else {
                // The float 3.0 prints as "3", holds neither a point nor an exponent and gets
                // ".0", which tells it from the integer 3; 1e+20 stays as printed. NaN and
                // infinities are answered first, since their printed form differs between C
                // libraries.
                const double v = lua_tonumber(L, index);
                if (std::isnan(v))
                    return "nan";
                else if (std::isinf(v))
                    return v > 0 ? "inf" : "-inf";
                std::snprintf(text, sizeof text, "%.14g", v);  // as Lua writes it
                // A float of integral value keeps its ".0", as Lua writes it.
                if (std::string(text).find_first_of(".en") == std::string::npos) std::strcat(text, ".0");
            }
            return text;
        }
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            // The limit counts bytes: 24 are shown whole, while 25 give the first 24 and the dots.
            constexpr std::size_t shown = 24;
            if (n <= shown) return "'" + std::string(s, n) + "'";
            return "'" + std::string(s, shown) + "...'";
        }
        default: {
            const std::string name = type_name_at(L, index);
            // The article follows the first letter, as in "a table" or "an Image". An empty __name
            // must be ruled out before front() is called.
            const bool vowel = !name.empty() && std::string("aeiouAEIOU").find(name.front()) != std::string::npos;
            return (vowel ? "an " : "a ") + name;
        }
    }
}

// With what as "argument 2 (zoom)" and expected as "a number", a nil gives "argument 2 (zoom) must
// be a number, got nil".
TypeError value_error(lua_State* L, int index, const std::string& what, const std::string& expected) {
    return TypeError(what + " must be " + expected + ", got " + describe_value(L, index));
}

// The length is passed along, so zero bytes inside the text survive.
void push_std_string(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

void throw_deleted(const char* type_name) {
    throw std::runtime_error(std::string("Attempt to use a deleted ") + type_name + " object!");
}

// ---- refusals of a native --------------------------------------------------------

namespace {

// "a, b or c".
std::string either(const std::vector<std::string>& items) {
    // An empty list gives an empty text, by which refusal knows that it has no parameter name to
    // show.
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) s += i + 1 == items.size() ? " or " : ", ";
        s += items[i];
    }
    return s;
}

std::vector<std::string> split_names(const std::string& form) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    // "id, value" gives "id" and "value". The last piece ends at form.size(), which puts begin
    // past the end and stops the loop. An empty form or a trailing comma adds no name, but an
    // empty piece between commas is kept and so counts as a parameter.
    while (begin <= form.size()) {
        std::size_t end = form.find(',', begin);
        if (end == std::string::npos) end = form.size();
        std::string name = form.substr(begin, end - begin);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty() || end < form.size()) names.push_back(name);
        begin = end + 1;
    }
    return names;
}

std::string count_text(int n) {
    // The count can be -1: refusal subtracts the object from the stack size even when a method was
    // called with nothing at all.
    if (n <= 0) return "no arguments";
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// The distinct forms, the shortest first: "(id, value) or (id, value, zoom)",
// each after prefix.
std::string forms_text(const std::vector<Alternative>& alternatives, const std::string& prefix) {
    // Pointers are sorted, so the caller's list keeps its order. The stable sort leaves forms with
    // equally many parameters in the order they were given.
    std::vector<const Alternative*> sorted;
    for (const Alternative& a : alternatives) sorted.push_back(&a);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Alternative* x, const Alternative* y) { return x->params < y->params; });
    std::vector<std::string> shown;
    for (const Alternative* a : sorted) {
        const std::string f = prefix + "(" + a->form + ")";
        if (std::find(shown.begin(), shown.end(), f) == shown.end()) shown.push_back(f);
    }
    return either(shown);
}

// The forms of an operator: "Matrix + number", "-Matrix".
std::string operator_forms_text(const std::vector<Alternative>& alternatives, const std::string& op) {
    std::vector<std::string> shown;
    for (const Alternative& a : alternatives) {
        const std::vector<std::string> kinds = split_names(a.form);
        std::string f;
        if ((op == "[]" && kinds.size() == 2) || (op == "[]=" && kinds.size() == 3))  // m[key], m[key] = value
            f = kinds[0] + "[" + kinds[1] + "]" + (op == "[]" ? "" : " = " + kinds[2]);
        else if (kinds.size() == 1)
            f = op + kinds.front();
        else
            for (std::size_t i = 0; i < kinds.size(); ++i) f += (i ? " " + op + " " : "") + kinds[i];
        if (std::find(shown.begin(), shown.end(), f) == shown.end()) shown.push_back(f);
    }
    return either(shown);
}

}  // namespace

}  // namespace detail

Naming metamethod_naming(const std::string& type, const std::string& meta, std::vector<std::string> forms) {
    static const std::vector<std::pair<std::string, std::string>> operators = {
        {"__add", "+"}, {"__sub", "-"},  {"__mul", "*"},     {"__div", "/"},  {"__mod", "%"},
        {"__pow", "^"}, {"__unm", "-"},  {"__concat", ".."}, {"__idiv", "//"}, {"__len", "#"},
        {"__eq", "=="}, {"__lt", "<"},   {"__le", "<="}};
    Naming n;
    n.forms = std::move(forms);
    // Given forms leave out the first operand, which is then treated as the object itself and not
    // numbered; without forms every operand is counted.
    n.method = !n.forms.empty();
    if (meta == "__call") {
        n.name = type;
        return n;
    }
    // Lua hands the metamethod of a unary operator a second operand, so refusal must not take a
    // surplus argument for the mistake. __call has returned above without this allowance.
    n.extra_arguments = true;
    for (const auto& [name, op] : operators)
        if (name == meta) {
            n.name = type + " " + op;
            n.op = op;
            return n;
        }
    // The leading bracket of these two operators makes refusal speak of arguments instead of
    // operands. A name matched nowhere keeps what follows its last underscore, so "__close"
    // becomes "close", and without an operator its forms are written as calls.
    if (meta == "__index" || meta == "__newindex") {
        n.name = type + (meta == "__index" ? " index" : " index assignment");
        n.op = meta == "__index" ? "[]" : "[]=";
    } else if (meta == "__tostring") {
        n.name = "tostring";
    } else
        n.name = type + " " + meta.substr(meta.rfind('_') + 1);
    return n;
}

namespace detail {

void Named::name(Naming n, Describe d) {
    naming = std::move(n);
    describe = d;
    // alternatives() returns the stored list whenever it is not empty, so the old one must go
    // before the new naming is built. With forms given the list is built here, and a form that
    // does not fit the native throws at naming time; without forms it is built anew at each call.
    named.clear();
    if (!naming.forms.empty()) named = alternatives();
}

std::vector<Alternative> Named::alternatives() const {
    if (!named.empty()) return named;
    std::vector<int> params;
    std::vector<std::string> kind_forms;
    // Both lists are filled in step: entry i of each belongs to the same alternative, and given
    // forms must follow that order too.
    describe(naming.method ? 1 : 0, params, kind_forms);
    const Naming& n = naming;
    if (!n.forms.empty() && n.forms.size() != params.size())
        throw std::logic_error(n.name + ": " + std::to_string(n.forms.size()) + " forms for " +
                               std::to_string(params.size()) + " alternatives");
    std::vector<Alternative> all;
    for (std::size_t i = 0; i < params.size(); ++i) {
        Alternative a;
        a.params = params[i];
        if (n.forms.empty()) {
            a.form = kind_forms[i];
        } else {
            a.form = n.forms[i];
            a.names = split_names(a.form);
            // A form "id, value" for a native of three parameters is refused here, because refusal
            // looks up the name of an argument by its position.
            if (static_cast<int>(a.names.size()) != a.params)
                throw std::logic_error(n.name + "(" + a.form + "): the native takes " + std::to_string(a.params) +
                                       " parameters");
        }
        all.push_back(std::move(a));
    }
    return all;
}

TypeError Named::refusal(lua_State* L, const std::vector<Alternative>& refused, bool overloaded) const {
    const int skip = naming.method ? 1 : 0;
    const int given = lua_gettop(L) - skip;
    // The alternatives that take this number of arguments, and the furthest
    // argument one of them reached.
    int furthest = 0;
    // An overload fits only with exactly its number of arguments. A lone native fits when the
    // argument it failed on was really passed and there are not too many: called with one argument
    // of two and failing at stack index 2, it does not fit, and the message speaks of the count
    // instead.
    for (const Alternative& a : refused) {
        const bool fits = overloaded ? a.params == given
                                     : a.failing <= lua_gettop(L) && (given <= a.params || naming.extra_arguments);
        if (fits) furthest = std::max(furthest, a.failing);
    }
    // This message already lists the forms, so it is flagged to keep refusal_text from adding them
    // again.
    if (furthest == 0) return TypeError("expected " + forms_text(refused, "") + ", got " + count_text(given), true);
    std::vector<std::string> expected, names;
    const auto add = [](std::vector<std::string>& v, const std::string& x) {
        if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    };
    // Only the alternatives that got as far as the furthest one are quoted. Three overloads that
    // all wanted a number there say so once, since add drops repeats.
    for (const Alternative& a : refused) {
        if (a.failing != furthest || (overloaded && a.params != given)) continue;
        add(expected, a.expected);
        // Failing positions are stack indices and count the object; names do not. For a method
        // that failed at index 3, skip is 1, so this gives names[1] and the message says argument
        // 2.
        const std::size_t k = static_cast<std::size_t>(furthest - 1 - skip);
        if (k < a.names.size()) add(names, a.names[k]);
    }
    const std::string name = either(names);
    // Calling with a dot puts the first real argument where the object belongs. The expected list
    // has an entry here, because the alternative that set furthest also passed the filter of the
    // loop above.
    if (naming.method && furthest == 1)
        return TypeError("must be called on " + expected.front() + " (with a colon), got " + describe_value(L, 1));
    const bool operand = !naming.op.empty() && naming.op.front() != '[';
    std::string what = (operand ? "operand " : "argument ") + std::to_string(furthest - skip);
    if (!name.empty()) what += " (" + name + ")";
    return value_error(L, furthest, what, either(expected));
}

std::string Named::refusal_text(lua_State* L, const TypeError& e) const {
    // A whole text reads "demo.lua:4: move: argument 1 (x) must be a number, got nil; use move(x,
    // y)".
    std::string text = where(L, naming.level) + naming.name + ": " + e.what();
    if (!e.shows_forms())
        text += "; use " + (naming.op.empty() ? forms_text(alternatives(), naming.name)
                                              : operator_forms_text(alternatives(), naming.op));
    return text;
}

int raise_failure(lua_State* L, Failure& f) {
    // lua_error may jump away without running destructors, so the reference and the message give
    // up what they own first. The copy on the Lua stack keeps the error alive meanwhile.
    if (f.is_raised) {
        f.raised.push(L);
        f.raised = Ref();
    } else {
        push_std_string(L, f.message);
        f.message = std::string();
    }
    lua_error(L);
    std::terminate();  // lua_error does not return
}

int raise_deleted_native(lua_State* L) {
    lua_pushliteral(L, "Attempt to call a deleted native function!");
    lua_error(L);
    std::terminate();
}

void set_protected_fields(lua_State* L, const char* name) {
    // type_name_at reads __name for its messages. With __metatable set, getmetatable in a script
    // returns this name instead of the table, and setmetatable refuses to replace it.
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__metatable");
}

void registry_field(lua_State* L, const void* key) {
    ensure_stack(L, 3);
    // On success the table stays on the stack for the caller; on failure the value found is
    // popped, so the stack is as before when the exception leaves.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TTABLE) {
        lua_pop(L, 1);
        throw std::logic_error("usertype registration: its tables are gone");
    }
}

void report_external(lua_State* L, std::size_t bytes) {
    Anchor* a = anchor(L);
    if (a == nullptr) return;
    a->external_debt += bytes;
    // Small values are told in batches; the step is as if that much had been
    // allocated inside Lua.
    constexpr std::size_t batch = std::size_t{64} << 10;
    if (a->external_debt < batch) return;
    // A debt of 100000 bytes becomes a step of 97 KiB, and the 672 bytes left over are dropped.
    // The upper bound keeps the value within an int for lua_gc.
    const std::size_t kib = std::min<std::size_t>(a->external_debt >> 10, std::size_t{1} << 30);
    // Cleared before the step, because a finalizer run by the collector may report more, which
    // must not be wiped afterwards.
    a->external_debt = 0;
    lua_gc(L, LUA_GCSTEP, static_cast<int>(kib));
}

// ---- protected helpers --------------------------------------------------------

namespace {

int protected_set(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

int protected_len(lua_State* L) {
    lua_len(L, 1);
    return 1;
}

int protected_trampoline(lua_State* L) {
    // The context pointer must be read before the stack is emptied, since the argument goes with
    // it.
    auto* c = static_cast<ProtectContext*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // A Lua built as C++ throws its errors as pointers, which the first handler lets through to
    // lua_pcall. Any other exception must not cross the frames of Lua, so it waits in the context
    // until run_protected rethrows it.
    try {
        c->run(c->f, L);
    } catch (void*) {
        throw;  // a Lua error: the protected call takes it
    } catch (...) {
        c->failure = std::current_exception();
    }
    return 0;
}

}  // namespace

void set_top_pair(lua_State* L, int t) {
    // Takes the key and value on top of the stack and stores them in the value at t. As more is
    // pushed below, t must be an absolute index. lua_getmetatable pushes only when it finds a
    // metatable, hence the pop on the other path.
    if (lua_type(L, t) == LUA_TTABLE && !lua_getmetatable(L, t)) {
        lua_settable(L, t);  // no metamethod can run
        return;
    }
    if (lua_type(L, t) == LUA_TTABLE) lua_pop(L, 1);  // the metatable
    ensure_stack(L, 2);
    lua_pushcfunction(L, protected_set);
    lua_pushvalue(L, t);
    // Rotating key, value, function, table by two places brings the pair back to the top, as the
    // call needs it.
    lua_rotate(L, -4, 2);  // function, table, key, value
    protected_call_keep(L, 3, 0);
}

void run_protected(lua_State* L, ProtectContext& c) {
    ensure_stack(L, 2);
    lua_pushcfunction(L, protected_trampoline);
    // The context can live in the caller's frame, because the call ends before this function
    // returns.
    lua_pushlightuserdata(L, &c);
    protected_call_keep(L, 1, 0);
    // A Lua error has already left the line above as a Raised, so what remains here is a C++
    // exception kept by the trampoline.
    if (c.failure) std::rethrow_exception(c.failure);
}

// The message handler: the message followed by a stack traceback.
// An error object that is no text is said by its __tostring (run protected:
// one that fails or gives no text is passed over), else by its type ("table
// error object").
int traceback_handler(lua_State* L) {
    std::string msg;
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        msg = lua_tostring(L, 1);
    } else {
        const int top = lua_gettop(L);
        if (luaL_getmetafield(L, 1, "__tostring") != LUA_TNIL) {
            lua_pushvalue(L, 1);
            if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) msg = lua_tostring(L, -1);
        }
        // Drops whatever the lookup and the call left, on every path: nothing, a result or an
        // error object. An empty text from __tostring also falls back to the type name.
        lua_settop(L, top);
        if (msg.empty()) msg = type_name_at(L, 1) + " error object";
    }
    // Level 1 starts the traceback at the function that raised, leaving out this handler.
    luaL_traceback(L, L, msg.c_str(), 1);
    return 1;
}

}  // namespace detail

// ---- views ----------------------------------------------------------------------

void Value::push(lua_State* L) const {
    if (L_ == nullptr) {
        lua_pushnil(L);
        return;
    }
    // The value is copied on its own stack first, since an index means nothing on another one.
    // lua_xmove works only between threads of the same state.
    lua_pushvalue(L_, index_);
    if (L != L_) lua_xmove(L_, L, 1);
}

Table Table::create(lua_State* L, int narr, int nrec) {
    // The new table is left on the stack, and the caller has to pop it.
    detail::ensure_stack(L, 1);
    lua_createtable(L, narr, nrec);
    return Table(L, -1);
}

lua_Integer Table::len() const {
    detail::ensure_stack(L_, 2);
    // Without a metatable no __len can run, so the raw length is read without a protected call.
    // Otherwise __len may return anything, and the result is popped before it is judged, so the
    // stack is level if the exception leaves.
    if (lua_type(L_, index_) == LUA_TTABLE && !lua_getmetatable(L_, index_))
        return static_cast<lua_Integer>(lua_rawlen(L_, index_));
    if (lua_type(L_, index_) == LUA_TTABLE) lua_pop(L_, 1);
    lua_pushcfunction(L_, detail::protected_len);
    lua_pushvalue(L_, index_);
    protected_call_keep(L_, 1, 1);
    int is_int = 0;
    const lua_Integer n = lua_tointegerx(L_, -1, &is_int);
    lua_pop(L_, 1);
    if (!is_int) throw TypeError("the length of a table must be an integer");
    return n;
}

void Table::for_each(const std::function<void(lua_State*, int, int)>& f) const {
    if (lua_type(L_, index_) != LUA_TTABLE) return;
    detail::ensure_stack(L_, 3);
    const int top = lua_gettop(L_);
    lua_pushnil(L_);
    while (lua_next(L_, index_) != 0) {
        // The callback gets the stack positions of key and value and may leave more above them. It
        // must not call lua_tolstring on a number key, which would change it in place and confuse
        // lua_next, nor add fields to the table.
        f(L_, top + 1, top + 2);
        lua_settop(L_, top + 1);  // keep the key for the next step
    }
}

// ---- references -------------------------------------------------------------------

Ref::Ref(lua_State* L, int index) {
    detail::Anchor* a = detail::anchor(L);
    if (a == nullptr) throw std::logic_error("lua::Ref of a state the binding layer did not make");
    // LUA_TNONE is -1 and LUA_TNIL is 0, so one comparison catches both; such a reference gets no
    // slot and no registry entry.
    if (lua_type(L, index) <= LUA_TNIL) return;
    detail::flush_pending(*a, L);
    detail::ensure_stack(L, 1);
    lua_pushvalue(L, index);
    // luaL_ref pops the copy pushed above, so the caller's stack is unchanged. The slot shares the
    // anchor, which therefore outlives the state as long as a reference does.
    const int r = luaL_ref(L, LUA_REGISTRYINDEX);
    slot_ = std::make_shared<const detail::Slot>(a->shared_from_this(), r);
}

void Ref::push(lua_State* L) const {
    if (valid())
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    else
        lua_pushnil(L);
}

int Ref::type(lua_State* L) const {
    if (!valid()) return LUA_TNIL;
    push(L);
    const int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

Raised::Raised(lua_State* L, int index) : error_(L, index) {
    const int t = lua_type(L, index);
    if (t == LUA_TSTRING) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        text_.assign(s, n);
    } else if (t == LUA_TNUMBER) {
        // Numbers are formatted here because lua_tolstring would turn the caller's stack value
        // itself into a string.
        char buf[64];
        if (lua_isinteger(L, index))
            std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<std::int64_t>(lua_tointeger(L, index)));
        else
            std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, index));
        text_ = buf;
    } else {
        text_ = detail::type_name_at(L, index) + " error object";
    }
}

// ---- protected calls --------------------------------------------------------------

namespace {

std::string error_text(lua_State* L, int status) {
    std::string msg;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        // Copied before the pop, after which Lua is free to collect the string.
        msg.assign(s, n);
    } else {
        msg = detail::type_name_at(L, -1) + " error object";
    }
    lua_pop(L, 1);
    return std::string(status_word(status)) + " error: " + msg;
}

int panic_handler(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    // Lua calls this for an error outside any protected call and aborts the program if it returns;
    // throwing leaves instead.
    throw Error(msg ? msg : "An unexpected error occurred and panic has been invoked");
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
        // LUA_ERRFILE, which belongs to the auxiliary library, ends up here along with any code
        // not listed.
        default: return "file";
    }
}

void protected_call(lua_State* L, int nargs, int nresults) {
    detail::ensure_stack(L, 1);
    // With two arguments and the top at 7, the function sits at 5; the handler goes in there and
    // moves the function to 6. Whatever the outcome, the handler is still at 5 afterwards and is
    // removed before the results or the error are read.
    const int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, detail::traceback_handler);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (status != LUA_OK) {
        const std::string text = error_text(L, status);
        throw Error(status, text);
    }
}

void protected_call_keep(lua_State* L, int nargs, int nresults) {
    // No message handler is set, so the error object arrives unchanged, even a table, and Raised
    // can hold it for raising again. It must be taken before the pop.
    if (lua_pcall(L, nargs, nresults, 0) != LUA_OK) {
        Raised r(L, -1);
        lua_pop(L, 1);
        throw r;
    }
}

std::string Wrapper::text(const std::string& hidden) const {
    // With its native, extra arguments go to it whole; not as a tail call, so
    // that the refusal gives the position of the wrapper's caller.
    const std::string all = hidden.empty() ? params : params.empty() ? "..." : params + ", ...";
    // The local keeps the wrapper working if a script later reassigns the global select. With name
    // f, params "a, b" and hidden h, the text defines f(a, b, ...) and calls h(a, b, ...) only
    // when a third argument is given.
    std::string t = hidden.empty() ? "\n" : "\n        local select = select\n";
    t += "        function " + name + "(" + all + ")\n";
    if (!hidden.empty()) t += "            if select('#', ...) > 0 then " + hidden + "(" + all + ") end\n";
    for (const auto& line : body) t += "            " + line + "\n";
    t += "        end\n    ";
    return t;
}

// ---- the state --------------------------------------------------------------------

State::State() : L_(luaL_newstate()), anchor_(std::make_shared<detail::Anchor>()) {
    if (L_ == nullptr) throw std::bad_alloc();
    // New coroutines copy the extra space of the main thread, so the pointer stored next lets
    // anchor() work from each of them.
    anchor_->main = L_;
    *static_cast<detail::Anchor**>(lua_getextraspace(L_)) = anchor_.get();
    lua_atpanic(L_, panic_handler);
}

State::~State() {
    // References that outlive the state (held by C++ objects destroyed later)
    // must not touch it any more.
    anchor_->alive = false;
    // Closing runs the remaining finalizers, and references they destroy find the anchor dead and
    // leave the registry alone. The anchor itself is a member and still exists at this point.
    lua_close(L_);
}

void State::open_library(const char* name, lua_CFunction open) {
    // The last argument also makes the library a global; the module left on the stack is popped
    // next.
    luaL_requiref(L_, name, open, 1);
    lua_pop(L_, 1);
}

void State::run_wrapper(const Wrapper& w, const std::string& hidden) {
    const int top = lua_gettop(L_);
    safe_script(w.text(hidden));
    // Discards anything the wrapper's chunk returned.
    lua_settop(L_, top);
}

int State::safe_script(const std::string& code, const std::string& chunkname) {
    detail::ensure_stack(L_, 2);
    const int top = lua_gettop(L_);
    // Without a name the code itself serves as one, and messages then quote its beginning.
    const std::string& name = chunkname.empty() ? code : chunkname;
    const int status = luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), "bt");
    if (status != LUA_OK) {
        const std::string text = error_text(L_, status);
        throw Error(status, text);
    }
    protected_call(L_, 0, LUA_MULTRET);
    // The results stay on the stack for the caller: "return 1, 2" leaves two values and returns 2.
    return lua_gettop(L_) - top;
}

}  // namespace lua

// The Lua face of the item and parameter commands.
#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "commands/registration.hpp"

// A missing zoom position becomes 1 in two ways, through a Lua wrapper or through a shorter
// overload that passes it. Both must use 1, the first position: the commands subtract one, so a
// default of 0 would wrap round to the largest index.
void register_denizen_api(lua::State& L) {
    using D = Undo_UI::Denizen_System;
    using Id = const std::string&;
    L.bind("del", &D::del, {"id"});
    L.bind("num_of", &D::num_of, {"id"});
    L.bind("set_label", &D::set_label, {"id, label"});
    L.bind("get_label", &D::get_label, {"id"});
    L.bind("ordinal", &D::ordinal, {"id"});
    // The texts below pair with these overloads in order, a long form and then its short form for
    // each value type, so adding or moving an overload means doing the same to its text.
    L.bind("set", lua::overloads(&D::set_number, [](Id id, double x) { D::set_number(id, x, 1); },
                                 &D::set_text, [](Id id, const std::string& s) { D::set_text(id, s, 1); },
                                 &D::set_flag, [](Id id, bool b) { D::set_flag(id, b, 1); },
                                 &D::set_multi_value,
                                 [](Id id, const lua::Table& t) { D::set_multi_value(id, t, 1); }),
           {"id, value, zoom", "id, value", "id, value, zoom", "id, value", "id, value, zoom", "id, value",
            "id, value, zoom", "id, value"});
    L.bind("get", lua::overloads(&D::get_prm_value,
                                 [](lua_State* S, Id id) { return D::get_prm_value(S, id, 1); }),
           {"id, zoom", "id"});
    L.bind("zoom", &D::zoom, {"id"});
    L.bind_wrapped("qv___dezoom", &D::dezoom, {"dezoom", "id, pos", {"local a = pos or 1", "qv___dezoom(id, a)"}});
    L.bind("is_zoomed", &D::is_zoomed, {"id"});
    // In Lua only nil and false trigger the right side of "or", so a scale written as 0 stays 0
    // and is not replaced by 1.0.
    L.bind_wrapped("qv___set_reaction", &D::set_reaction,
                   {"set_reaction", "rid, sid, scale, offset, rpos, spos",
                    {"local rp = rpos or 1", "local sp = spos or 1", "local sc = scale or 1.0", "local of = offset or 0",
                     "qv___set_reaction(rid, sid, sc, of, rp, sp)"}});
    L.bind_wrapped("qv___del_reaction", &D::del_reaction,
                   {"del_reaction", "id, pos", {"local a = pos or 1", "qv___del_reaction(id, a)"}});
    // A query's wrapper needs the "return": without it the native would run and the caller would
    // get nothing.
    L.bind_wrapped("qv___reacting", &D::is_reacting,
                   {"is_reacting", "id, pos", {"local a = pos or 1", "return qv___reacting(id, a)"}});
    L.bind("reaction_source", &D::reaction_source, {"id"});
    L.bind_wrapped("qv___vary", &D::vary, {"vary", "id, pos", {"local a = pos or 1", "qv___vary(id, a)"}});
    // These are overloads and not a wrapper because the call without arguments is a different
    // command, which freezes every variable and not one parameter.
    L.bind("freeze", lua::overloads(&D::freeze, [](Id id) { D::freeze(id, 1); }, &D::freeze_all), {"id, pos", "id", ""});
    L.bind_wrapped("qv___variable", &D::is_variable,
                   {"is_variable", "id, pos", {"local a = pos or 1", "return qv___variable(id, a)"}});
    // Only the position has a default; the tolerance goes to the native as written.
    L.bind_wrapped("qv___set_tol", &D::set_tol,
                   {"set_tol", "id, val, pos", {"local a = pos or 1", "qv___set_tol(id, val, a)"}});
    L.bind_wrapped("qv___tol", &D::get_tol, {"get_tol", "id, pos", {"local a = pos or 1", "return qv___tol(id, a)"}});
    // As with freeze, the empty form acts on all tolerances at once, as a single undo step.
    L.bind("del_tol", lua::overloads(&D::del_tol, [](Id id) { D::del_tol(id, 1); }, &D::del_all_tols),
           {"id, pos", "id", ""});
    L.bind_wrapped("qv___tolerating", &D::is_tolerating,
                   {"is_tolerating", "id, pos", {"local a = pos or 1", "return qv___tolerating(id, a)"}});
    L.bind_wrapped("qv___list", &D::list, Undo_UI::listing_wrapper("list", "qv___list", "id"));
}

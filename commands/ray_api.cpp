// The Lua face of the ray commands.
#include "commands/command_pattern.hpp"
#include "commands/first_order_system.hpp"
#include "commands/ray_system.hpp"
#include "commands/ref_switch_system.hpp"
#include "commands/registration.hpp"
#include "commands/user_ray_system.hpp"

// Publishes the ray, user-ray, first-order and aiming-switch commands to Lua by binding names to
// static functions of four system structs. A name bound through lua::overloads carries several C++
// signatures, and the list beside it holds one argument text per signature in the same order, so
// the two must be changed together. Names starting with qv___ are paired with a Lua wrapper that
// users call instead.
void register_ray_api(lua::State& L) {
    using R = Undo_UI::Ray_System;
    using Q = R::Quantity;
    using Pos = R::Vector_Query<Q::position>;
    using Dir = R::Vector_Query<Q::direction>;
    using Emergent = R::Vector_Query<Q::emergent>;
    // One text per form in the order by_ids, by_id, by_numbers, by_number. The texts repeat
    // because the string and number forms take the same arguments.
    const std::vector<std::string> vector_forms = {"ray, surface, frame", "ray, surface", "ray, surface, frame",
                                                   "ray, surface"};
    // Both forms take two tables first, so the type of the third argument, string or boolean, is
    // what tells them apart.
    L.bind("trace_ray", lua::overloads(&R::trace_ray_to_surface, &R::trace_ray_in_pupil),
           {"ray, position, surf_id", "ray, position, object_space"});
    L.bind("ray_endinfo", lua::overloads(&R::ray_endinfo, &R::last_ray_endinfo), {"ray", ""});
    L.bind("ray_info", lua::overloads(&R::ray_info, &R::last_ray_info), {"ray", ""});
    L.bind("ray_opd", lua::overloads(&R::ray_opd_after, &R::ray_opd_between, &R::ray_opd),
           {"ray, surface", "ray, from, to", "ray, from, to"});
    L.bind("ray_pos", lua::overloads(&Pos::by_ids, &Pos::by_id, &Pos::by_numbers, &Pos::by_number), vector_forms);
    L.bind("ray_dir", lua::overloads(&Dir::by_ids, &Dir::by_id, &Dir::by_numbers, &Dir::by_number), vector_forms);
    L.bind("ray_dir_emergent",
           lua::overloads(&Emergent::by_ids, &Emergent::by_id, &Emergent::by_numbers, &Emergent::by_number),
           vector_forms);

    // The user rays, first order and the reference rays' switches. The
    // wrappers keep their zoom default in a local.
    using UR = Undo_UI::User_Ray_System;
    using FO = Undo_UI::First_Order_System;
    using RS = Undo_UI::Ref_Switch_System;
    L.bind("add_ray", &UR::add_ray, {"node"});
    // In Lua "zm or 1" replaces only nil and false, so an explicit 0 still reaches del_ray as 0.
    L.bind_wrapped("qv___del_ray", &UR::del_ray,
                   {"del_ray", "rnum, wl, zm", {"local zpos = zm or 1", "qv___del_ray(rnum, wl, zpos)"}});
    L.bind("reset_user_rays", &UR::reset_user_rays);
    L.bind_wrapped("qv___num_of_user_rays", &UR::num_of_user_rays,
                   {"num_of_user_rays", "wl, zm", {"local zpos = zm or 1", "return qv___num_of_user_rays(wl, zpos)"}});
    L.bind("first_order", lua::overloads(&FO::first_order_ray, &FO::first_order_zoom, &FO::first_order_first),
           {"node, end_surface", "zm_pos", ""});
    L.bind("iterate_all_chiefs", lua::overloads(&RS::iterate_all_chiefs, &RS::chiefs_iterated), {"on", ""});
    L.bind("iterate_marginals", lua::overloads(&RS::iterate_marginals, &RS::marginals_iterated), {"on", ""});
    L.bind_wrapped("qv___ref_status", &RS::ref_status, Undo_UI::listing_wrapper("ref_status", "qv___ref_status"));
    // list_fo prints the returned text and a newline with io.write and has no return statement, so
    // a script gets no value from it.
    L.bind_wrapped("qv___list_fir", &FO::list_fir,
                   {"list_fo", "zm_pos", {"local zpos = zm_pos or 1", "io.write(qv___list_fir(zpos))", "io.write('\\n')"}});
}

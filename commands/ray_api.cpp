// The Lua face of the ray commands.
#include "commands/command_pattern.hpp"
#include "commands/first_order_system.hpp"
#include "commands/ref_switch_system.hpp"
#include "commands/registration.hpp"
#include "commands/user_ray_system.hpp"

void register_ray_api(lua::State& L) {
    using FO = Undo_UI::First_Order_System;
    using RS = Undo_UI::Ref_Switch_System;
    using UR = Undo_UI::User_Ray_System;
    L.bind("add_ray", &UR::add_ray);
    L.bind_wrapped("qv___del_ray", &UR::del_ray,
                   {"del_ray", "rnum, wl, zm", {"local zpos = zm or 1", "qv___del_ray(rnum, wl, zpos)"}});
    L.bind("reset_user_rays", &UR::reset_user_rays);
    L.bind_wrapped("qv___num_of_user_rays", &UR::num_of_user_rays,
                   {"num_of_user_rays", "wl, zm", {"local zpos = zm or 1", "return qv___num_of_user_rays(wl, zpos)"}});
    L.bind("first_order", lua::overloads(&FO::first_order_ray, &FO::first_order_zoom, &FO::first_order_first));
    L.bind("iterate_all_chiefs", lua::overloads(&RS::iterate_all_chiefs, &RS::chiefs_iterated));
    L.bind("iterate_marginals", lua::overloads(&RS::iterate_marginals, &RS::marginals_iterated));
    L.bind_wrapped("qv___ref_status", &RS::ref_status, Undo_UI::listing_wrapper("ref_status", "qv___ref_status"));
    L.bind_wrapped("qv___list_fir", &FO::list_fir,
                   {"list_fo", "zm_pos",
                    {"local zpos = zm_pos or 1", "io.write(qv___list_fir(zpos))", "io.write('\\n')"}});
}

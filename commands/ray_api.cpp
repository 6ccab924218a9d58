// The Lua face of the ray commands.
#include "commands/ray_system.hpp"
#include "commands/registration.hpp"

void register_ray_api(lua::State& L) {
    using R = Undo_UI::Ray_System;
    using Q = R::Quantity;
    using Pos = R::Vector_Query<Q::position>;
    using Dir = R::Vector_Query<Q::direction>;
    using Emergent = R::Vector_Query<Q::emergent>;
    L.bind("trace_ray", lua::overloads(&R::trace_ray_to_surface, &R::trace_ray_in_pupil));
    L.bind("ray_endinfo", lua::overloads(&R::ray_endinfo, &R::last_ray_endinfo));
    L.bind("ray_info", lua::overloads(&R::ray_info, &R::last_ray_info));
    L.bind("ray_opd", lua::overloads(&R::ray_opd_after, &R::ray_opd_between, &R::ray_opd));
    L.bind("ray_pos", lua::overloads(&Pos::by_ids, &Pos::by_id, &Pos::by_numbers, &Pos::by_number));
    L.bind("ray_dir", lua::overloads(&Dir::by_ids, &Dir::by_id, &Dir::by_numbers, &Dir::by_number));
    L.bind("ray_dir_emergent",
           lua::overloads(&Emergent::by_ids, &Emergent::by_id, &Emergent::by_numbers, &Emergent::by_number));
}

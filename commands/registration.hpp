#pragma once
// The registrars of the command layer: each binds its group of Lua globals, in
// the order of its group, once per Lua state, before the prelude installs the
// strict globals. The application calls them in the order they stand here.
// None catches an error: a failed registration ends the start-up.
//
// A registrar binds natives as commands/command_pattern.hpp describes: a plain
// native, an ordered overload set (lua::overloads; each shorter form calls the
// longer one with its default), or a hidden qv___ native with its Lua wrapper
// (L.bind_wrapped; listings through listing_wrapper). Each group's file is the
// one place that names its globals.
#include "lua/lua_binding.hpp"

// general_api.cpp: the program's own settings, not undoable (worker count,
// listing detail, numeric precision).
void register_general_api(lua::State& L);
// zoom_api.cpp: the zoom positions, the listings of zooms, reactions,
// variables and tolerances, the variable identifiers and the tolerance
// commands.
void register_zoom_api(lua::State& L);
// general_api.cpp: the undo stack: stepping back and forth, pausing the
// recording, its listing.
void register_undo_api(lua::State& L);
// surface_api.cpp: the surface commands: inserting and changing surfaces, the
// stop, the scene, the global references and the surface queries.
void register_surface_api(lua::State& L);
// denizen_api.cpp: the item and parameter commands on any list: items,
// labels, values, zooming, reactions, variables, tolerances and listings.
void register_denizen_api(lua::State& L);
// wavelength_field_api.cpp: the wavelengths with the primary wavelength, the
// fields, and the tie of the image thickness to the paraxial image.
void register_wavelength_field_api(lua::State& L);
// glass_api.cpp: the user glasses, the glass catalogues and the media.
void register_glass_api(lua::State& L);
// film_api.cpp: the films and the film analysis.
void register_film_api(lua::State& L);
// ray_api.cpp: single-ray traces and their queries, the user rays, first
// order and the reference rays' switches and status.
void register_ray_api(lua::State& L);
// cost_api.cpp: the cost parameters, the cost and the spot data.
void register_cost_api(lua::State& L);
// script_query_api.cpp: the state queries for scripts.
void register_script_query_api(lua::State& L);
// utility_api.cpp: the utility commands (surface placement as matrices, lens
// scaling).
void register_utility_api(lua::State& L);

#pragma once
// The registrars of the command layer: each binds its group of Lua globals, in
// the order of its group, once per Lua state, before the prelude installs the
// strict globals. The application calls them in this order: general, zoom,
// undo, surfaces, items, wavelengths and fields, glasses, films, then rays,
// cost, state queries and utilities. None catches an error: a failed
// registration ends the start-up.
//
// A registrar binds natives as commands/command_pattern.hpp describes: a plain
// native, an ordered overload set (lua::overloads; each shorter form calls the
// longer one with its default), or a hidden qv___ native with its Lua wrapper
// (L.bind_wrapped; listings through listing_wrapper).
#include "lua/lua_binding.hpp"

// get_cores, set_cores, list_all, qv___set_numeric_precision.
void register_general_api(lua::State& L);
// num_zooms, set_zooms, ins_zoom, del_zoom, sys_dezoom, copy_zoom, list_zooms,
// display_zoom, list_reacts, list_vars, get_variator_ids, list_tols, touch,
// scale_tols.
void register_zoom_api(lua::State& L);
// undo, redo, pause_undo, unpause_undo, list_undostack.
void register_undo_api(lua::State& L);
// ins_surf, change_surf, set_stop, get_stop, zoom_stop, is_stop_zoomed,
// dezoom_stop, get_scene, set_glb_ref, del_glb_ref, list_glb_refs,
// list_glb_position, profile_data, index, omega.
void register_surface_api(lua::State& L);
// del, num_of, set_label, get_label, ordinal, set, get, zoom, dezoom, is_zoomed,
// set_reaction, del_reaction, is_reacting, reaction_source, vary, freeze,
// is_variable, set_tol, get_tol, del_tol, is_tolerating, list.
void register_denizen_api(lua::State& L);
// ins_wl, set_pwl, get_pwl, zoom_pwl, dezoom_pwl, is_pwl_zoomed, ins_fld.
void register_wavelength_field_api(lua::State& L);
// ins_myglass, del_myglass, list_glass_info, get_glass_info, list_myglasses,
// list_loaded_glasses, add_catalog_glass, remove_glass_catalog, air_index,
// get_medium.
void register_glass_api(lua::State& L);
// add_film, del_film, list_films, stack_calc.
void register_film_api(lua::State& L);
// trace_ray, ray_endinfo, ray_info, ray_opd, ray_pos, ray_dir,
// ray_dir_emergent; add_ray, del_ray, reset_user_rays, num_of_user_rays,
// first_order, iterate_all_chiefs, iterate_marginals, ref_status, list_fo.
void register_ray_api(lua::State& L);
// set_cost_params, get_cost_params, get_cost, spot_data.
void register_cost_api(lua::State& L);
// kind_of, active_prms, prm_state, active_userglass_recipies,
// all_userglass_z1_recipies, all_films_z1_recipies, global_ref_map,
// stop_surface_list.
void register_script_query_api(lua::State& L);
// qv___repos_matrix with its wrapper repos_matrix; scale_lens.
void register_utility_api(lua::State& L);

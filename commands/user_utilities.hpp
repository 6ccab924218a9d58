#pragma once
// The utility commands: repos_matrix reads where a surface sits in the global
// coordinate system; scale_lens multiplies the lengths of the design by one
// factor, as one undoable change. Every surface of both lists (or a contiguous
// range of one list) scales itself (lengths by the factor, curvatures by its
// inverse) and, on request, so do the system data that are lengths: the field
// heights when every zoom position gives its fields as heights, the pupil
// value at every zoom position whose pupil is an entrance-pupil diameter.
//
// The undo is the whole-system memento taken before the change, so every value
// comes back as it was (never divided back); the redo scales again. Every
// refusal comes before anything changes.
#include <cstdint>
#include <string>

#include "lua/lua_binding.hpp"
#include "ray_records/surface_id.hpp"

namespace Undo_UI {

// The options of one scaling, read from the Lua options table.
struct Params_ScaleLens {
    bool system = true;      // also the field heights and the pupil value
    bool whole_lens = true;  // no range: both lists, the sequential one first
    k_Surf_ID first;         // the range, both ends included (whole_lens false)
    k_Surf_ID last;
};

class UserUtilities_System {
public:
    // The surface frame of the surface at the zoom position (1-based) as three
    // rows {R(i,1), R(i,2), R(i,3), t(i)}: t the global coordinates of the
    // surface's local origin, R the rotation that maps global to local
    // coordinates (a global point p is the local point R (p - t)), so row i of R
    // is the global direction of local axis i. The zoom position is checked first
    // ("Zoom position out of range!"), then the surface ID (its parse refusals,
    // "Surface not found!"). Reads only; records nothing.
    static lua::Table repos_matrix(lua_State* L, const std::string& surf_id, std::uint64_t zoom);

    // scale_lens(factor, options): options "system" (a boolean; default: true
    // without a range, false with one) and "range" (two surface ID strings,
    // first and last). Refusals, in this order: "Scale Lens: scale factor must
    // be a finite number!", "Scale Lens: scale factor cannot be close to zero!"
    // (magnitude below 1e-13), those of parse_scale_lens_options, and "Pupil
    // value cannot be negative!" for a pupil value that the factor would make
    // negative; "Scale Lens: scaled P_VAL would be infinite!" (or "... would be
    // zero!") for any number the scaling multiplies (pupil, fields, surfaces,
    // the factors and offsets of the reactions between them) that the factor
    // would make infinite, or zero while it is not.
    //
    // A reaction between two scaled numbers, follower = a source + b, is
    // scaled with them (a by kf / ks, b by kf; k a length's factor, 1/k a
    // curvature's), so that the follower keeps its own scaled value. Glasses,
    // films, gratings' line densities and tolerances are left as they are.
    static void scale_lens(lua_State* L, double factor, const lua::Table& options);
    // scale_lens(factor): an empty options table.
    static void scale_lens_default(lua_State* L, double factor);

    // "Scale Lens: unrecognized key K" (before every other check), "Scale Lens:
    // range should have two string elements!", parse_surface_id's refusals
    // (first element first), "Scale Lens: start and end surfaces must be from
    // the same list!", "Scale Lens: start surface must be before or at the end
    // surface!", and without a range on an empty sequential list "Scale Lens:
    // start surface is out of range!". A "range" that is no table and a
    // "system" that is no boolean are refused naming the key.
    static Params_ScaleLens parse_scale_lens_options(const lua::Table& options);

    // The scaling itself, with the notices held and delivered once: the
    // reactions between scaled numbers, the system data when asked for, then
    // the surfaces.
    static void aux_scale_lens(const Params_ScaleLens& p, double factor);
    // The field heights and the pupil value.
    static void aux_scale_system(double factor);
    static void aux_scale_field_heights(double factor);
    // The surfaces of the range, or of both lists.
    static void aux_scale_surfaces(const Params_ScaleLens& p, double factor);
    static void aux_scale_surface_range(double factor, const k_Surf_ID& first, const k_Surf_ID& last);
};

}  // namespace Undo_UI

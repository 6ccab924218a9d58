#pragma once
// The wavelength and field commands: inserting a wavelength or a field point,
// and the primary wavelength per zoom position. Positions, wavelength numbers and
// zoom positions are 1-based; every change follows commands/command_pattern.hpp.
#include <cstdint>
#include <functional>

#include "lua/lua_binding.hpp"

namespace Undo_UI {

class Wavelength_System {
public:
    // A wavelength w (micrometres, weight 1) at position p.
    static void ins_wl(std::uint64_t p, double w);
    static void set_pwl(std::uint64_t wl, std::uint64_t zoom);
    // The primary wavelength number at the zoom position.
    static std::uint64_t get_pwl(std::uint64_t zoom);
    static void zoom_pwl();
    static void dezoom_pwl(std::uint64_t zoom);
    static bool is_pwl_zoomed();
    // The closure that puts the primary index back as it is now: zoom state and
    // every position's value.
    static std::function<void()> pwl_memento();
};

class Field_System {
public:
    // A field point at position p: at the origin without vignetting, or with
    // "x", "y", "vxp", "vyp", "vxm", "vym" from the description (a value that is
    // not a number reads as 0); weight 1.
    static void ins_fld(std::uint64_t p);
    static void ins_fld_described(std::uint64_t p, const lua::Table& description);
};

}  // namespace Undo_UI

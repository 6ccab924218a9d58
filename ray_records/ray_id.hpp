#pragma once
// The address of one ray of a ray store: its position in a slot (for the
// reference rays its k_Type_RefRay kind), then the slot's wavelength, zoom
// position and field. 0-based inside the system; the Lua commands subtract 1.
#include <compare>
#include <cstdint>

struct k_Ray_ID {
    std::uint64_t ray = 0;
    std::uint64_t wl = 0;
    std::uint64_t zoom = 0;
    std::uint64_t field = 0;

    // Member order: ray, wavelength, zoom, field.
    auto operator<=>(const k_Ray_ID&) const = default;
};

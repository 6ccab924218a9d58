#pragma once
// Read-only questions about one surface: its profile at a point of its own
// plane, and the refractive index and OMEGA of the medium on one side of it.
// They change nothing and record nothing. Surfaces are named by surface ID
// strings ("S 2", "GLS2 N 1"); positions, wavelength numbers and zoom positions
// are 1-based.
//
// The side of the medium. For a non-sequential surface the keyword names it and
// is required (GLS1 in front, GLS2 behind). For a sequential surface the side is
// the one light leaves into: index takes GLS2 when the surface's RFR is
// TRANSMIT and GLS1 for any reflecting mode, whatever keyword (none, GLS1 or
// GLS2) the ID carries; omega always takes GLS2.
#include <cstdint>
#include <string>
#include <utility>

#include "lua/lua_binding.hpp"

namespace Undo_UI {

class Surf_Query_System {
public:
    // {{z, dz/dx, dz/dy}, {d2z/dx2, d2z/dy2, d2z/dxdy}, {nx, ny, nz}} at the
    // point (x, y) of the surface's local frame, or an empty table where the
    // shape has no sag (outside a sphere, for instance). "Surface profile data is
    // associated with surfaces!", "Zoom position out of range!".
    static lua::Table profile_data(lua_State* L, const std::string& id, double x, double y, std::uint64_t zoom);
    // The complex index (real part, imaginary part) at a system wavelength.
    // "Index function expects a surface identifier!", "Zoom position out of
    // range!", "Wavelength index out of range!", "Invalid parameter for SEQ
    // index!", "Index function expects GLS1 or GLS2 for NSEQs!"; a medium without
    // an index there: "index: no index of S 2 at W 1: " and the reason in words.
    static std::pair<double, double> index(const std::string& id, std::uint64_t wl, std::uint64_t zoom);
    // The same at a point of the global frame, {x, y, z} or {{x}, {y}, {z}}: a
    // gradient-index medium gives its index there, any other medium the value of
    // index(). A point of fewer than three numbers is refused first ("Index
    // function expects a point {x, y, z}!").
    static std::pair<double, double> index_at_point(const std::string& id, std::uint64_t wl,
                                                    const lua::Table& point, std::uint64_t zoom);
    // "OMEGA function expects a surface identifier!", "Zoom position out of
    // range!", "OMEGA function always associated with GLS2 for SEQs!", "OMEGA
    // function requires GLS1 or GLS2 for NSEQs!".
    static double omega(const std::string& id, std::uint64_t zoom);
};

}  // namespace Undo_UI

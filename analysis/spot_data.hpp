#pragma once
// The spot data of one field point as the Lua function spot_data reports it,
// without Lua: the request (0-based field, zoom position and wavelength, the
// surface, the symmetry and the grid size, with their defaults), the spot
// diagram on a grid that overfills the pupil by k_spot_overfill, and the
// Airy figure of the zoom position. The Lua layer reads the options table into
// a k_Spot_Request and writes the k_Spot_Data back as its result table.
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/spot_diagram.hpp"

inline constexpr double k_spot_overfill = 1.2;

struct k_Spot_Request {
    std::uint64_t field = 0;
    std::uint64_t zoom = 0;
    // Absent: the primary wavelength of the zoom position.
    std::optional<std::uint64_t> wl;
    // Absent: the last surface of the sequential list.
    std::optional<k_Surf_ID> surface;
    k_Type_Symmetry sym = k_Type_Symmetry::NONE;
    std::uint64_t grid = 10;
};

// figures.rays 0 and no spots for an empty spot (airy then 0 as well).
struct k_Spot_Data {
    k_Spot_Figures figures;
    double airy = 0.0;
    k_Spots_Matrix spots;
    // Why the spot is empty, empty when it is not: "No pupil grid: XP F01
    // W01 Z01: skips_surface", "No pupil grid: the pupil extent of F01 W01
    // Z01 is zero", "No spot: none of the 76 rays of the grid of F02 W01 Z01
    // reaches the surface with power", "No spot: none of the 100 rays of the
    // grid of F01 W01 Z01 passes the surface: its aperture stops the 64 that
    // reach it with power".
    std::string error;
};

// The text of k_Spot_Data::error for the slot of id and the loss.
std::string grid_loss_text(Analysis_Helpers::k_Grid_Loss loss, const k_Ray_ID& id);
// The text of k_Spot_Data::error for an empty spot of result.
std::string empty_spot_text(const k_Spot_Result& result, const k_Ray_ID& id);

// Errors in this order: without a wavelength, a zoom position beyond the
// system's ("<label> : Zoom position out of range!" of the primary-wavelength
// value); a grid below 4, above 30 or odd ("Grid size must be even number
// within [4, 30]!"). Field, wavelength or zoom out of range otherwise give an
// empty spot, with its error. The model is not changed.
k_Spot_Data spot_data(const k_Spot_Request& request);

#pragma once
// What the batch path of the tracer reads of the sequential surfaces, made
// once per trace on the calling thread for each wavelength and zoom position
// the trace's rays start at: per list position, whether the surface is plain
// (a sphere or plane of the base shape, its frame without rotation, refracting,
// no film, no Jones matrix, no apodization, no diffractive term, both media
// homogeneous and non-absorbing with a real positive index), its frame origin,
// curvature, arrival side and the real indices of both sides.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "ray_records/surface_id.hpp"

class k_Sphere;

struct k_Batch_Surface {
    const k_Sphere* surface = nullptr;
    bool plain = false;
    // The surface frame's origin (global).
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    // CUY, its vertex radius, and whether it counts as the plane.
    double curvature = 0.0;
    double radius = 0.0;
    bool plane = true;
    // Sequential light arrives from GLS1; the film side SBS.
    bool enter_from_gls1 = true;
    bool film_on_gls1 = false;
    // The real index of GLS2 ([0]) and GLS1 ([1]) at the table's wavelength.
    double index[2] = {0.0, 0.0};
};

// The surfaces of the sequential list (every position; only active ones are
// filled) at one wavelength and zoom position.
struct k_Batch_Chain {
    std::uint64_t wl = 0;
    std::uint64_t zoom = 0;
    std::vector<k_Batch_Surface> surfaces;
};

struct k_Batch_Table {
    std::vector<k_Batch_Chain> chains;

    // The chain of (wl, zoom), or null.
    const k_Batch_Chain* find(std::uint64_t wl, std::uint64_t zoom) const {
        for (const k_Batch_Chain& c : chains)
            if (c.wl == wl && c.zoom == zoom) return &c;
        return nullptr;
    }
};

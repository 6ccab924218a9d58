#pragma once
// The plain surfaces of a trace and the flat table of what a ray needs of them
// between two surfaces, built once per trace on the calling thread and only read
// by the tracing jobs.
//
// A surface is plain at a zoom position when a ray crosses it by refraction
// alone, with nothing but its shape and its two media to ask:
//   - it is a k_Sphere itself (a sphere, or a plane for |CUY| < 1e-13), no shape
//     derived from it;
//   - its surface frame has no rotation at that position (exactly the identity:
//     a frame change is a move);
//   - no coating (FLM), no Jones matrix (USE_JM), no apodization (APDZ with both
//     weights within 1e-13 of zero), no diffractive term (DOE NONE);
//   - it transmits (RFR TRANSMIT);
//   - on either side a homogeneous, isotropic medium (kind 0) that absorbs
//     nothing and has a real index, not zero and finite, at every system
//     wavelength.
// At a plain surface transmission is Snell's law with the bare-interface Fresnel
// amplitudes, the arrival is the straight path in the medium of the arrival
// side, and the indices of both sides are numbers per wavelength: the table
// holds them, so no material is asked during a trace.
//
// Layout: per zoom position z the entries of the active sequential surfaces at
// z, in the order of the list's active surfaces (entry k is the surface at
// place k of active_surfaces()[z]); every entry, plain or not, has its data,
// but only a plain entry's indices are filled. Indices: for entry e at
// wavelength w, index(e, w, gls1). A ray is on a plain path between two
// entries when both are plain.
//
// The names of the media are interned at build: a ray's medium equals a side's
// when the handles are equal (interned texts are unique).
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "base/infinity.hpp"
#include "ray_records/medium_name.hpp"
#include "ray_records/surface_id.hpp"

class k_Sphere;

// One active sequential surface at one zoom position.
struct k_Plain_Surface {
    // The surface itself (its aperture test: contains).
    const k_Sphere* surface = nullptr;
    // Origin of the surface frame, global; with a plain surface the frame has no
    // rotation, so a global point p is p - position in the frame.
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    // CUY, and the vertex radius 1/CUY (1e13 with the sign of CUY for a plane).
    double curvature = 0.0;
    double radius = k_infinity;
    // |CUY| < 1e-13: the plane z = 0 of the frame.
    bool plane = true;
    // Sequential light arrives from the GLS1 side.
    bool enter_from_gls1 = true;
    // The coating's carrier side (SBS): a ray arriving in the other medium meets
    // the coating first, which at a plain surface has no thickness but still
    // refuses grazing arrivals.
    bool film_on_gls1 = false;
    bool plain = false;
    // The surface's identifier (its list and position).
    k_Surf_ID id;
    // The medium names of the GLS1 side (0) and the GLS2 side (1).
    k_Medium_Name medium[2];
    // Offset of this entry's indices in the table (2 per wavelength).
    std::uint32_t index_offset = 0;

    // The side a ray travelling in `m` is on: GLS1 (true) or GLS2, by the side
    // rule (the arrival side when m is its name, the other side otherwise).
    bool side_of(const k_Medium_Name& m) const {
        const bool a = enter_from_gls1;
        return m == medium[a ? 0 : 1] ? a : !a;
    }
    const k_Medium_Name& name(bool gls1) const { return medium[gls1 ? 0 : 1]; }
};

class k_Plain_Path {
public:
    // The table of the zoom positions of `active` (active[z]: the active
    // surfaces at z, in list order), at the system's wavelengths: of every
    // position, or of those whose flag in `wanted` is set (the others get no
    // entries: size 0). Runs on the thread that starts the trace (a one-ray trace
    // may start on a worker); allocates only when the table grows.
    void build(const std::vector<std::vector<k_Sphere*>>& active, const std::vector<bool>* wanted = nullptr);

    // Whether the surface at zoom position z is plain (the rule above).
    static bool is_plain(const k_Sphere& s, std::uint64_t z, std::uint64_t wavelengths);

    std::uint64_t zooms() const { return zoom_start.empty() ? 0 : zoom_start.size() - 1; }
    std::uint64_t wavelengths() const { return waves; }
    // The number of active surfaces at z (0 for a zoom position not held).
    std::uint64_t size(std::uint64_t z) const {
        return z < zooms() ? zoom_start[z + 1] - zoom_start[z] : 0;
    }
    // Entry k of zoom position z (k < size(z)).
    const k_Plain_Surface& at(std::uint64_t z, std::uint64_t k) const { return entries[zoom_start[z] + k]; }
    // The real index of a side of a plain entry at wavelength w (w < wavelengths())
    // and its reciprocal.
    double index(const k_Plain_Surface& e, std::uint64_t w, bool gls1) const {
        return indices[e.index_offset + 2 * w + (gls1 ? 0 : 1)];
    }
    double inverse_index(const k_Plain_Surface& e, std::uint64_t w, bool gls1) const {
        return inverses[e.index_offset + 2 * w + (gls1 ? 0 : 1)];
    }

private:
    std::vector<k_Plain_Surface> entries;
    // zoom_start[z] is the first entry of zoom position z; one more at the end.
    std::vector<std::uint64_t> zoom_start;
    std::vector<double> indices;
    std::vector<double> inverses;
    std::uint64_t waves = 0;
};

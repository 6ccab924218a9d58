#pragma once
// The ray-interaction base of a surface: the media that meet at it, its coating
// and polarisation parameters, and how a ray finds its side, its refractive
// index and its way through a medium.
//
// The two sides are named after the parameters that hold their materials: the
// GLS1 side and the GLS2 side; an operation on one side takes a flag, true for
// GLS1 and false for GLS2. Each side has, per zoom position, a medium kind
// (0 isotropic, 1 gradient index, 2 uniaxial) and a medium name. A ray carries
// the name of the medium it travels in; the side rule compares it with the two
// names. The name of an isotropic medium is its material's name; a gradient-index
// or uniaxial body is named after the surface that owns it: the material's name
// followed by the side's suffix, or by this surface's identifier text when the
// suffix is empty. The kinds and names of both sides follow these rules at every
// zoom position after every construction, assignment and material change.
//
// Per-ray readers (the side rule, index look-ups, propagation) only read the
// surface and write the ray they are given: no allocation, no lock, no string
// copy, no reference count touched; they may run on many threads at once while
// nothing writes. Trouble shows in the ray's status, never as an exception.
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/reactor.hpp"
#include "core/zoom_value.hpp"
#include "materials/film_stack.hpp"
#include "materials/material_interface.hpp"
#include "rays/medium_name.hpp"
#include "rays/ray_state.hpp"
#include "rays/surface_id.hpp"
#include "surfaces/surface_frames.hpp"

class k_SurfRay_Intrf : public k_SurfCoord_Intrf {
public:
    using Material = std::shared_ptr<const k_Material_Interface>;
    using Film = std::shared_ptr<const k_FilmStack>;

    // "AIR" on both sides (the built-in air of the glasses in use), no film,
    // TRANSMIT.
    k_SurfRay_Intrf();
    // The glasses and the film of those names and the interaction mode RFR, all
    // at zoom position 0. An empty film name means no film. Throws
    // "Glass not found: NAME!" or "Film not found: NAME!" for a name the glasses
    // in use or the film library do not know.
    k_SurfRay_Intrf(const std::string& gls1, const std::string& gls2, const std::string& film,
                    const unsigned long long& mode);
    // The frames and the bare stack are built afresh and the identifier starts at
    // {0, 0}; the arrival flag, the suffixes, the materials and the parameter
    // members are taken over; then kinds and names are derived again.
    k_SurfRay_Intrf(k_SurfRay_Intrf&& other);
    // Takes over the arrival flag, the suffixes, the materials and the parameter
    // members (not the frames, the bare stack or the identifier), then derives
    // kinds and names again.
    k_SurfRay_Intrf& operator=(k_SurfRay_Intrf&& other);
    k_SurfRay_Intrf(const k_SurfRay_Intrf&) = delete;
    k_SurfRay_Intrf& operator=(const k_SurfRay_Intrf&) = delete;
    ~k_SurfRay_Intrf() = default;

    // ---- media bookkeeping (main thread) ----
    // The side's kind from its material, one value when the material is one
    // value, one per zoom position otherwise.
    void update_medium_kind(bool gls1);
    // The side's name from its material, kind, suffix and the identifier; one
    // value unless the material or the suffix is zoomed.
    void update_medium_name(bool gls1);
    void update_medium(bool gls1) {
        update_medium_kind(gls1);
        update_medium_name(gls1);
    }
    // Keeps the surface's identifier and renames the non-isotropic sides.
    void set_surface_id(const k_Surf_ID& id);
    // The side's suffix at z (the zoomable value's range messages apply), then
    // the side's names again.
    void set_medium_suffix(bool gls1, const std::string& suffix, std::uint64_t z);
    // True when the side's kind is not 0 at some zoom position.
    bool has_grin_medium(bool gls1) const;
    // A copy of the side's medium name at z.
    std::string grin_medium_label(bool gls1, std::uint64_t z) const { return medium_name(gls1, z); }

    // ---- per-ray readers ----
    const Material& material_at(bool gls1, std::uint64_t z) const {
        return (gls1 ? gls1_material : gls2_material).ref_at(z);
    }
    const std::string& medium_name(bool gls1, std::uint64_t z) const {
        return (gls1 ? gls1_medium : gls2_medium).ref_at(z);
    }
    unsigned long long medium_kind(bool gls1, std::uint64_t z) const {
        return (gls1 ? gls1_kind : gls2_kind).ref_at(z);
    }

    // The index of a side at the ray's wavelength and zoom position. The ray's
    // position is in the surface frame; it matters for a gradient-index side
    // only, whose material is asked at that point in the side's medium frame.
    std::complex<double> get_ray_index(const k_Param_RayTrace& ray, bool gls1) const;
    // The same for a ray whose position is global. For a gradient-index side the
    // point in the medium frame goes into scratch, which the material then
    // overwrites with the index gradient there; otherwise scratch is untouched.
    std::complex<double> get_ray_index_local(const k_Param_RayTrace& ray, Eigen::Ref<Eigen::Vector3d> scratch,
                                             bool gls1) const;

    // The side rule: the side whose medium the ray travels in. With A the side
    // the sequential light arrives from (enter_from_gls1 at the ray's zoom) and B
    // the other, the ray is on A when its medium name is A's, on B otherwise; so
    // with the same name on both sides the arrival flag decides.
    bool ray_side(const k_Param_RayTrace& ray) const;
    // The direction form of the rule, for a ray arriving at the surface with unit
    // normal n: d.n < 0 needs A's name, d.n > 0 B's, d.n = 0 either; a NaN
    // direction matches no side.
    bool ray_matches_side(const k_Param_RayTrace& ray, const Eigen::Vector3d& n) const;
    // The ray's status from the kind of its side: in_grin, in_biref or success.
    void set_medium_status(k_Param_RayTrace& ray) const;
    // The ray takes the medium name of the side it is not on, then its status.
    void cross_medium(k_Param_RayTrace& ray) const;

    // A path of length L in a medium of real index n and absorption k: the
    // optical path grows by n L and the field is scaled by exp(k L / 10) (k is
    // the natural-log amplitude change per centimetre, L in millimetres). A path,
    // field or length that is not finite makes the status arithmetic_fault.
    static void propagate_medium(k_Param_RayTrace& ray, double L, double n, double k);
    // The ray went straight from previous to where it is now (both in the surface
    // frame): the path is signed by the sense of travel (negative when the ray
    // lies behind previous), in the medium of the ray's side.
    void propagate_from(k_Param_RayTrace& ray, const Eigen::Vector3d& previous) const;
    // A copy of the ray moved to point, propagated from its old position, segment
    // code I: the straight counterpart of a gradient-index path.
    std::vector<k_Param_RayTrace> straight_path(const k_Param_RayTrace& ray, const Eigen::Vector3d& point) const;

    // A film stack without layers: the optics of an interface without a coating.
    k_FilmStack bare_stack;
    // True when sequential light arrives from the GLS1 side; the sequential list
    // keeps it.
    k_Zoom_P<bool> enter_from_gls1{true};
    k_Surf_ID surf_id;
    k_Zoom_P<unsigned long long> gls1_kind{0};
    k_Zoom_P<unsigned long long> gls2_kind{0};
    k_Zoom_P<std::string> gls1_medium{std::string("AIR")};
    k_Zoom_P<std::string> gls2_medium{std::string("AIR")};
    k_Zoom_P<std::string> gls1_suffix{std::string()};
    k_Zoom_P<std::string> gls2_suffix{std::string()};
    // GLS1, GLS2: never empty.
    k_Reactor<Material> gls1_material;
    k_Reactor<Material> gls2_material;
    // RFR, a k_Type_Interaction code.
    k_Reactor<unsigned long long> interaction{0};
    // FLM: the coating, or none.
    k_Reactor<Film> film{Film()};
    // SBS: the film sits on the GLS1 medium (true) or on the GLS2 medium.
    k_Reactor<bool> film_on_gls1{false};
    // TFD (x0, y0, c, k): every layer is thicker by the factor
    // 1 + |c + k ((x - x0)^2 + (y - y0)^2)| at (x, y) of the surface frame.
    k_Reactor<Eigen::Vector4d> film_deviation{Eigen::Vector4d::Zero()};
    // USE_JM, JM: a Jones matrix applied in place of the coating amplitudes.
    k_Reactor<bool> use_jones{false};
    k_Reactor<Eigen::Matrix2cd> jones{Eigen::Matrix2cd::Identity()};
    // APDZ (x0, y0, a, b): amplitude weight exp(-a (x - x0)^2 - b (y - y0)^2).
    k_Reactor<Eigen::Vector4d> apodization{Eigen::Vector4d::Zero()};

private:
    // The interned copies of the names a side holds, so that a ray takes a
    // side's name without interning it. Rebuilt with the names; the system zoom
    // operations only copy, move or drop existing names, so every name a side can
    // hold is always among them.
    class Interned_Names {
    public:
        void rebuild(const k_Zoom_P<std::string>& names);
        // The interned name equal to text (interned afresh, under a lock, only
        // if it is missing, which the rule above excludes).
        k_Medium_Name find(const std::string& text) const;

    private:
        std::vector<k_Medium_Name> names_{k_Medium_Name()};
    };

    k_Reactor<Material>& material_member(bool gls1) { return gls1 ? gls1_material : gls2_material; }
    std::string medium_name_rule(bool gls1, std::uint64_t z) const;
    void update_media();

    Interned_Names gls1_interned;
    Interned_Names gls2_interned;
};

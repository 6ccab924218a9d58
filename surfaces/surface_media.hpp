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
// What happens to a ray where it meets the surface (refraction, reflection and
// diffraction with the coating's amplitudes and shifts, the field vector, the
// end of a gradient-index path) is defined in surface_interaction.cpp,
// surface_polarisation.cpp and surface_grin_path.cpp.
//
// Per-ray readers (the side rule, index look-ups, propagation, the interface
// operations) only read the surface and write the ray they are given: no
// allocation, no lock, no string copy, no reference count touched; they may run
// on many threads at once while nothing writes. Trouble shows in the ray's
// status, never as an exception: arithmetic trouble (a direction, normal, field
// or path that is not finite, the root of a negative number, a film status
// nobody knows) is arithmetic_fault, never a success status with NaN inside.
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "core/reactor.hpp"
#include "core/zoom_value.hpp"
#include "materials/film_stack.hpp"
#include "materials/material_interface.hpp"
#include "ray_records/medium_name.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/surface_id.hpp"
#include "surfaces/doe_term.hpp"
#include "surfaces/grin_path.hpp"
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
    // The interned name of the side's medium at z, found without interning (so
    // without a lock) when the side holds it, which it always does.
    k_Medium_Name medium_handle(bool gls1, std::uint64_t z) const {
        const Interned_Names& names = gls1 ? gls1_interned : gls2_interned;
        const k_Medium_Name* only = names.only();
        return only ? *only : names.find(medium_name(gls1, z));
    }
    // Whether a ray's medium is the side's medium at z: one handle comparison
    // when the side holds one name at every zoom position, else the texts.
    bool is_medium(const k_Medium_Name& m, bool gls1, std::uint64_t z) const {
        const k_Medium_Name* only = (gls1 ? gls1_interned : gls2_interned).only();
        return only ? m == *only : m == std::string_view(medium_name(gls1, z));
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
    // The same for a path of length L and optical path `optical` (a medium whose
    // index changes along it).
    static void propagate_path(k_Param_RayTrace& ray, double L, double optical, double k);
    // The ray went straight from previous to where it is now (both in the surface
    // frame): the path is signed by the sense of travel (negative when the ray
    // lies behind previous), in the medium of the ray's side.
    void propagate_from(k_Param_RayTrace& ray, const Eigen::Vector3d& previous) const;
    // A copy of the ray moved to point, propagated from its old position, segment
    // code I: the straight counterpart of a gradient-index path.
    std::vector<k_Param_RayTrace> straight_path(const k_Param_RayTrace& ray, const Eigen::Vector3d& point) const;

    // ---- the ray at the surface: refraction and reflection ----
    // All vectors in the surface frame. The interface record is zero-filled and
    // its inputs set by make_interface_data; the film computation (the coating
    // FLM at the ray's zoom, or the bare stack) writes its results.
    //
    // The transmitted ray: direction by Snell's law or the grating equation,
    // position past the coating, field and optical path through the coating's
    // amplitudes (or JM), segment code T, the far side's medium and its status
    // (success, in_grin, in_biref). On failure the incoming ray with the status:
    // null_index, thick_metal_layer, thick_TIR_layer, unexpected_TIR,
    // could_not_diffract or arithmetic_fault.
    k_Param_RayTrace refract(const k_Param_RayTrace& in, const k_DOE_Term& term) const;
    // The reflected ray, likewise: mirror or grating direction, segment code R,
    // parity inverted, the same medium; could_not_TIR where RFR is TIR_ONLY and
    // the light is not totally reflected.
    k_Param_RayTrace reflect(const k_Param_RayTrace& in, const k_DOE_Term& term) const;
    // Completes a ray into which the caller has put its outgoing direction and
    // position (out starts as a copy of in): the far medium, segment code T, the
    // optical path from in's position to p1 and from p2 to out's position, in's
    // field turned with the direction and rescaled for the change of n cos.
    void redirect(const k_Param_RayTrace& in, k_Param_RayTrace& out, const Eigen::Vector3d& p1,
                  const Eigen::Vector3d& p2) const;

    k_FilmQuery make_interface_data(const k_Param_RayTrace& ray, const k_DOE_Term& term) const;
    // cos_inc = min(1, |d.n|), sin_inc = min(1, |d x n|), n_inc the index of the ray's side, n_exit the other.
    void fill_media_indices(const k_Param_RayTrace& ray, const Eigen::Vector3d& normal, k_FilmQuery& q) const;
    // True when the ray is not in the medium the film sits on (SBS): it meets the
    // layers first to last.
    bool coating_forward(const k_Param_RayTrace& ray) const;
    // |c + k ((x - x0)^2 + (y - y0)^2)| of TFD at z, at (x, y) of the surface frame.
    double film_thickness_factor(const Eigen::Vector3d& position, std::uint64_t z) const;
    // The total thickness of the coating FLM at z (0 without film).
    double film_total_thickness(std::uint64_t z) const;
    // The film statuses after the computation: true when the ray goes on;
    // otherwise false with the ray's status set.
    bool check_transmission(int film_status, const k_FilmQuery& q, k_Param_RayTrace& ray) const;
    bool check_reflection(int film_status, const k_FilmQuery& q, k_Param_RayTrace& ray) const;
    // Snell's law; the grating equation for transmission and reflection (the
    // zero vector where the order cannot propagate).
    Eigen::Vector3d refracted_direction(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                        const k_FilmQuery& q) const;
    Eigen::Vector3d diffracted_direction(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                         const k_FilmQuery& q) const;
    Eigen::Vector3d diffracted_reflection(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                          const k_FilmQuery& q) const;
    // The coating's lateral shift along the tangential direction of the ray.
    Eigen::Vector3d coating_shift(const k_Param_RayTrace& ray, const k_DOE_Term& term, const k_FilmQuery& q) const;
    // The position past the coating: shift plus the film's thickness along the
    // normal in the sense of travel.
    Eigen::Vector3d transmitted_position(const k_Param_RayTrace& ray, const k_DOE_Term& term,
                                         const Eigen::Vector3d& shift) const;
    // The optical path of the grating phase and the rescaling of the field for
    // the diffracted ray's n cos; arithmetic_fault where the rescaling has no
    // real root.
    void grating_correction(k_Param_RayTrace& out, const k_FilmQuery& q, const k_DOE_Term& term) const;
    // The optical path of the coating's geometry: the ray leaves the layers
    // q.shift along the surface from where it met them (twice that when
    // reflected), and the plane wave's phase there is ahead by the tangential
    // wave vector times that walk, Re(n1 sin i) q.shift. The coating's complex
    // amplitudes carry the rest of its phase, in the field vector only.
    void coating_path_term(k_Param_RayTrace& ray, const k_FilmQuery& q, bool transmit) const;

    // ---- polarisation at the interface ----
    // The field of out (direction and position final) from in's through J (the
    // coating amplitudes on the s and p diagonal, or JM in the upper-left block
    // with USE_JM), then the apodization; the optical path is not touched (the
    // amplitudes' phase is in the field).
    void apply_polarisation(k_Param_RayTrace& out, const k_Param_RayTrace& in, const Eigen::Matrix3cd& J,
                            const k_DOE_Term& term) const;
    // The unit vector perpendicular to the plane of incidence.
    static Eigen::Vector3d s_vector(const Eigen::Vector3d& d_in, const Eigen::Vector3d& d_out,
                                    const Eigen::Vector3d& normal);
    // Columns s, d x s, d.
    static Eigen::Matrix3d polarisation_basis(const Eigen::Vector3d& s, const Eigen::Vector3d& d);
    // L J L^T E in the ray's own polarisation axes L (the POL_PLANE setting).
    static Eigen::Vector3cd apply_user_jones(const k_Param_RayTrace& in, const Eigen::Matrix3cd& J);
    // The Gaussian amplitude weight of APDZ at the ray's position.
    void apodize(k_Param_RayTrace& ray) const;
    // Turns to's field by the rotation that takes from_dir onto to's direction.
    static void rotate_field(const Eigen::Vector3d& from_dir, k_Param_RayTrace& to);
    // Turns to's field by the rotation that takes from's direction onto to's
    // (for changes of direction below 90 degrees).
    static void rotate_field(const k_Param_RayTrace& from, k_Param_RayTrace& to);

    // ---- gradient-index paths ----
    // n grad n of material at wavelength index w and zoom z.
    static k_Grin_Acceleration grin_ngradn_func(std::uint64_t w, std::uint64_t z,
                                                const k_Material_Interface& material);
    // The next states (at most ten, global frame, segment code G) of a ray in the
    // gradient-index medium of its side; empty when the ray cannot start (index
    // of real part 0, or a position or direction that is not finite). A failed
    // step or a null index ends the list early; a state that is not finite
    // ends it with status arithmetic_fault.
    k_Grin_Path trace_grin(const k_Param_RayTrace& ray) const;
    // The state one step further along the ray's curved path, a step of about
    // `length` along it (negative: backwards), as trace_grin takes its steps;
    // status arithmetic_fault when the ray cannot start, the step fails or the
    // state is not finite. The tracer's last steps onto the next surface.
    k_Param_RayTrace grin_advance(const k_Param_RayTrace& ray, double length) const;
    // Puts a ray (surface frame) that arrives along a path on this surface at
    // point, with the unit normal there: undefined_boundary when its medium does
    // not belong on the side it arrives from, null_index, too_steep_aoi for a
    // nearly tangent arrival, arithmetic_fault for a normal, direction or point
    // that is not finite or an index of negative real part; segment code I, the
    // optical path and absorption of the last straight piece.
    void end_grin_path(k_Param_RayTrace& ray, const Eigen::Vector3d& point, const Eigen::Vector3d& normal) const;
    // Moves a ray arriving on the side without the film back to where the film
    // begins; too_steep_aoi when |d.n| <= 0.001.
    void back_off_coating(k_Param_RayTrace& ray, const Eigen::Vector3d& normal) const;

    // True when the direction, position, field, optical path and n cos of the
    // state are all finite.
    static bool is_finite_state(const k_Ray_State& s);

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
        // The name, when the side holds the same one at every zoom position.
        const k_Medium_Name* only() const { return names_.size() == 1 ? names_.data() : nullptr; }

    private:
        std::vector<k_Medium_Name> names_{k_Medium_Name()};
    };

    k_Reactor<Material>& material_member(bool gls1) { return gls1 ? gls1_material : gls2_material; }
    // refract (transmit true) and reflect.
    k_Param_RayTrace pass_interface(const k_Param_RayTrace& in, const k_DOE_Term& term, bool transmit) const;
    // fill_media_indices for a ray known to be on side gls1.
    void media_indices(const k_Param_RayTrace& ray, const Eigen::Vector3d& normal, bool gls1,
                       k_FilmQuery& q) const;
    // The walk of a ray (global frame) through the medium of its side; false
    // when the ray cannot start (not finite, or an index of real part 0).
    bool start_grin_walk(const k_Param_RayTrace& ray, k_Grin_Walk& walk) const;
    // One step of h in t: the walk and the state (global frame) move on, the
    // field turning with the direction and the optical path and absorption
    // added. False, both unchanged, when the step fails; a state that is not
    // finite gets arithmetic_fault. Where the index ends at real part 0 the
    // step counts the index of its start, and the walk's n is 0.
    bool grin_step(k_Grin_Walk& walk, double h, k_Param_RayTrace& state) const;
    // propagate_from for a ray known to be on side gls1 of real index n there.
    void propagate_on_side(k_Param_RayTrace& ray, const Eigen::Vector3d& previous, bool gls1, double n) const;
    // The status a ray has on a side at z: in_grin, in_biref or success.
    k_Type_RayStatus medium_status(bool gls1, std::uint64_t z) const;
    // cross_medium of a ray known to be on side gls1.
    void cross_from(k_Param_RayTrace& ray, bool gls1) const;
    // apply_polarisation without USE_JM for J = diag(a_s, a_p, 1), with the s
    // vector of the incoming ray already known.
    void polarise_diagonal(k_Param_RayTrace& out, const k_Param_RayTrace& in, const Eigen::Vector3d& s,
                           const Eigen::Vector3d& normal, std::complex<double> a_s,
                           std::complex<double> a_p) const;
    std::string medium_name_rule(bool gls1, std::uint64_t z) const;
    void update_media();

    Interned_Names gls1_interned;
    Interned_Names gls2_interned;
};

#pragma once
// The optical surface as an item of a surface list: a k_Denizen whose numbered
// parameters say where the surface sits (X to ZOF, THI), how it is curved (CUY and
// the shape's own codes), how it diffracts (DE0 to DP65), and whose member values
// hold what lies on either side (GLS1, GLS2, RFR, FLM, SBS, TFD, USE_JM, JM, APDZ),
// whether the tracer ignores it (IGNR), the three modes (REPOS, DOE, APE) and the
// aperture. Every shape derives from it.
//
// Parameter indexes. A surface has N numeric parameters, N = 82 + the shape's own
// count: codes 0 to 81 (X to CUY) have index = code, the shape's codes indexes 82
// to N - 1, and the 21 member codes follow at N + their place in member_prms.
// Every index range is counted from N.
//
// Modes. X to ZOF exist only while REPOS is not NONE, DE0 to DE4 while DOE is not
// NONE, DP0 to DP65 while DOE is ZERNIKE, MX_APE to ROT while APE is not AUTO. The
// modes are one value each and are read at zoom position 0. Every operation on a
// parameter starts with prm_index, which refuses a parameter its mode switches off.
//
// Change propagation. Every value of the surface, numeric or member, calls back
// into the surface after it was stored, with its own code: the surface brings its
// derived data up to date (frames, grating, side media, aperture cache) through
// the virtual param_changed(code, label, z), which a shape extends for its own
// derived data, and then passes the change to the list's informer. A change thus
// reaches the list after every derived value is current, and the code is never
// parsed back out of the label on the way.
//
// Messages: the parameter keyword, ": ", the surface label in display form
// (1-based), then the text ("X: S 2: Repositioning is not active!").
//
// A shape derives from k_Surface: its constructor stores surf_type and, when it
// has numeric parameters of its own, runs its setup_prm_map (k_Surface's first,
// then set_shape_prm for each own code, withdraw_prm for a code it does not
// have). It overrides param_changed(code, label, z) for data derived from its
// parameters (calling the parent's first), zoom_param and dezoom_param for
// derived per-zoom data, scale for its own lengths (calling k_Surface::scale),
// get_active_params to add its own codes (the item memento saves the active
// numeric codes), get_memento to make itself for an empty target, listing and
// get_script.
//
// Main thread only; the tracer reads the surface from its workers while nothing
// writes (the frame, media and aperture bases say what they read).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "base/infinity.hpp"
#include "core/denizen.hpp"
#include "core/keyword_tables.hpp"
#include "core/params.hpp"
#include "core/reactor.hpp"
#include "core/zoom_value.hpp"
#include "ray_records/surface_id.hpp"
#include "surfaces/surface_aperture.hpp"
#include "surfaces/surface_frames.hpp"
#include "surfaces/surface_media.hpp"

// The largest thickness either way: set clamps a THI to it, and a tie to the
// paraxial image that would write more keeps the thickness as it is.
inline constexpr double k_max_thickness = 1e11;

// The numeric parameters every surface has (X to CUY) and the member parameters
// behind them.
inline constexpr std::uint64_t k_surface_common_params = 82;
inline constexpr std::uint64_t k_surface_member_params = 21;

// The value of a mode keyword (in any letter case) of REPOS, RFR, DOE or APE.
// APPception "Invalid parameter type for the surface!" for any other code;
// std::out_of_range "map::at" for a keyword the mode does not have.
std::int32_t mode_value(const std::string& keyword, k_Type_Params code);

namespace surface_codes {
constexpr std::array<k_Type_Params, 71> doe_codes() {
    std::array<k_Type_Params, 71> a{};
    for (std::int32_t i = 0; i < 71; ++i) a[static_cast<std::size_t>(i)] = param_offset(k_Type_Params::DE0, i);
    return a;
}
// The aperture parameters, AUT_APE to ROT.
constexpr bool is_aperture_code(k_Type_Params code) {
    return code >= k_Type_Params::AUT_APE && code <= k_Type_Params::ROT;
}
}  // namespace surface_codes

class k_Surface : public k_Denizen, public k_SurfRay_Intrf, public k_SurfApr_Intrf {
public:
    using P = k_Type_Params;

    // The member codes in index order (IGNR is index N, REPOS N + 20).
    static constexpr std::array<P, 21> member_prms = {
        P::IGNR, P::GLS1, P::GLS2, P::RFR,    P::FLM, P::SBS, P::TFD, P::USE_JM, P::JM, P::DOE, P::APDZ,
        P::AUT_APE, P::APE, P::MX_APE, P::OPEN, P::DX, P::DY, P::SZX, P::SZY, P::ROT, P::REPOS};
    // DE0 to DE4, DP0 to DP65.
    static constexpr std::array<P, 71> doe_prms = surface_codes::doe_codes();
    static constexpr std::array<P, 9> repos_prms = {P::X,    P::Y,     P::Z,   P::ALPHA, P::BETA,
                                                    P::GAMMA, P::XOF, P::YOF, P::ZOF};
    static constexpr std::array<P, 9> ape_prms = {P::AUT_APE, P::APE, P::MX_APE, P::OPEN, P::DX,
                                                  P::DY,      P::SZX, P::SZY,    P::ROT};

    // N numeric parameters at 0 (N from 82 to 213), every member at its default:
    // AIR on both sides, TRANSMIT, no film, DOE NONE, REPOS NONE, APE AUTO. The
    // label is empty until a list labels the surface.
    explicit k_Surface(std::uint64_t N);
    ~k_Surface() override;

    // ---- the item operations ----
    // Parses the label as an item ID first: a label that is refused changes
    // nothing. The empty label (the list puts it back on an item it could not
    // take) clears every label and the identifier.
    void set_label(const std::string& label) override;
    void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) override;
    // THI always, X to ZOF unless REPOS is NONE, DE1 to DE3 and DP0 to DP65 for
    // ZERNIKE, the aperture sizes unless APE is AUTO, times f; CUY divided by f.
    // Read through the members and the parameter vector, so a shape that
    // withdraws a code still scales. Notices are delivered once at the end.
    void scale(double f) override;
    // The frames and the grating follow a zoomed or dezoomed position, grating
    // or decenter value, the side media a medium; REPOS, DOE and the aperture
    // are never zoomed (a dezoom of them changes nothing).
    void zoom_param(k_Type_Params k) override;
    void dezoom_param(k_Type_Params k, std::uint64_t z) override;
    // REPOS, DOE and AUT_APE take no reaction.
    void set_reaction(k_Type_Params k, const k_Reaction& r) override;
    k_Denizen_Memento get_memento() const override;
    std::vector<k_Type_Params> get_active_params() const override;
    std::string kind_name() const override;
    void on_system_change(k_Type_SystemData) override {}
    std::uint64_t prm_index(k_Type_Params k) const override;
    // The table of the 82 common and 21 member codes; the slots of the shape's
    // own codes keep placeholder names until the shape names them.
    void setup_prm_map() override;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) override;
    // A change by label (the code is read from its keyword): derived data, then
    // the list's informer. Every value of the surface calls the code form below
    // instead.
    void param_changed(const std::string& prm_label, std::uint64_t z) final;

    // ---- the hooks of the shapes ----
    // Brings the data derived from the parameter up to date after it was stored
    // at z. A shape that keeps derived data of its own overrides it, calls its
    // parent's first, and adds `using k_Surface::param_changed;`.
    virtual void param_changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z);
    // Installs the change callback of every value, numeric and member; running it
    // again leaves exactly one callback per value.
    virtual void setup_prm_infomers();
    // The member codes the surface memento saves: member_prms without AUT_APE,
    // and without the aperture codes while APE is AUTO.
    virtual std::vector<k_Type_Params> get_state_params() const;

    // ---- the rules between parameters of the surface ----
    // At no zoom position a film (FLM) beside a Jones matrix (USE_JM true).
    // Every way a value reaches either (set, a reaction's set-up, its source's
    // change, a copy of zoom positions) meets the rule at the positions the
    // value holds at, with set's refusal; while a restore runs
    // (core/restore_scope.hpp) every surface of both lists is held to it once,
    // at its end. check_coating_rule throws the refusal when it is broken at
    // some position.
    void check_coating_rule() const;
    // What set refuses of a LINEAR grating and a reaction may reach (the
    // derived direction is then (0, 1, 0), the frequency 0), at z: the bit
    // k_grating_flat when its direction (DE2, DE3, DE4) is close to zero,
    // k_grating_reversed when its pitch (DE1) is negative. check_grating_faults
    // throws set's refusal of a fault at z that `before` lacks.
    static constexpr unsigned k_grating_flat = 1, k_grating_reversed = 2;
    unsigned grating_faults(std::uint64_t z) const;
    void check_grating_faults(std::uint64_t z, unsigned before) const;
    // The refusal of a dezoom of code that keeps position z (its value there
    // then holds at every position): a film beside a Jones matrix at some
    // position, or a LINEAR grating made degenerate at a position where it
    // was not. Nothing while a restore runs (the coating rule is held at its
    // end).
    void check_dezoom_rules(k_Type_Params code, std::uint64_t z) const;

    // ---- for the surface lists, the snapshots and the commands ----
    // The material name of a side at z ("" without material).
    std::string get_glass_label(bool gls1, std::uint64_t z) const;
    // The keyword of a mode value of REPOS, RFR, DOE or APE. APPception "Invalid
    // parameter type for the surface!" for any other code; std::out_of_range
    // "map::at" for a value without keyword.
    static std::string mode_keyword(unsigned long long value, k_Type_Params code);
    // Undoes a change of the mode DOE, REPOS or APE: sets the mode back, then the
    // parameters it governs as they were (values, zoom state, variables,
    // tolerances, reactions). Finds the surface by its label when it runs; holds
    // the list's notices off while it runs and announces the list's change once
    // at the end, also when a step fails. Does nothing for a mode the shape
    // withdraws.
    std::function<void()> get_mode_prm_memento(k_Type_Params code) const;
    std::function<void()> get_doe_memento() const { return get_mode_prm_memento(k_Type_Params::DOE); }
    std::function<void()> get_repos_memento() const { return get_mode_prm_memento(k_Type_Params::REPOS); }
    std::function<void()> get_ape_memento() const { return get_mode_prm_memento(k_Type_Params::APE); }
    // Whether the half-line o + t d (t from 0 to 1e13), in the surface frame, can
    // meet the bounding box at z. Allocates nothing; any thread.
    bool box_test_local(const Eigen::Vector3d& o, const Eigen::Vector3d& d, std::uint64_t z) const;

    k_Type_Diffractor doe_mode() const { return static_cast<k_Type_Diffractor>(doe_type.value_at(0)); }
    k_Type_CoordMode repos_kind() const { return static_cast<k_Type_CoordMode>(repos_mode.value_at(0)); }
    k_Type_Aperture ape_kind() const { return static_cast<k_Type_Aperture>(ape_mode.value_at(0)); }

    // ---- data ----
    // The shape's numeric parameters beyond the 82 common ones (N - 82).
    std::uint64_t num_shape_prms = 0;
    // IGNR.
    k_Reactor<bool> ignore_flag{false};
    // The list and the position (from the label).
    k_Surf_ID surface_id;
    // DOE, a k_Type_Diffractor code; never zoomed, never reacting.
    k_Reactor<unsigned long long> doe_type{0};
    // A LINEAR grating's unit direction (from DE2, DE3, DE4) and frequency (1 / DE1).
    k_Zoom_P<Eigen::Vector3d> grating_dir{Eigen::Vector3d::Zero()};
    k_Zoom_P<double> grating_freq{0.0};
    // A k_Type_SurfType code, stored by each shape's constructor.
    std::int32_t surf_type = 0;
    bool is_kind(k_Type_SurfType type) const { return surf_type == static_cast<std::int32_t>(type); }
    // The corners of the bounding box in the surface frame.
    k_Zoom_P<Eigen::Vector3d> box_min{Eigen::Vector3d::Constant(-k_infinity)};
    k_Zoom_P<Eigen::Vector3d> box_max{Eigen::Vector3d::Constant(k_infinity)};

protected:
    // For a shape's setup_prm_map: the shape's code at an index from 82 to N - 1,
    // and a code the shape does not have (the table only; the value stays where
    // it is, read through the members and the parameter vector).
    void set_shape_prm(std::uint64_t index, k_Type_Params code);
    void withdraw_prm(k_Type_Params code);
    // The member of a member code: DOE and REPOS are never registered, AUT_APE
    // (computed) has none. Mode codes, media and films are given by keyword or
    // name.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params code) override;
    // "<keyword>: <display label>" followed by the text (": " put before a text
    // that does not start with a blank or a colon).
    std::string prm_message(k_Type_Params code, const std::string& text) const;

private:
    // The reactor of a member code (all but AUT_APE), given to f; false for any
    // other code.
    template <class Self, class F>
    static bool visit_member(Self& self, k_Type_Params code, F&& f);

    // The refusal of a film (film) beside a Jones matrix (jones), in the
    // words of code's set (FLM's, else USE_JM's).
    void check_coating(bool film, bool jones, k_Type_Params code) const;
    // The value of code (FLM or USE_JM) arriving at z (at every position:
    // everywhere), the other read at each position it holds at.
    void check_coating_arriving(k_Type_Params code, bool value, bool everywhere, std::uint64_t z) const;
    // The grating faults at z with DE1 to DE4 read there, code's at `kept`;
    // the refusal of those `before` lacks, the direction's named by code when
    // it is one of its terms.
    unsigned grating_faults(std::uint64_t z, k_Type_Params code, std::uint64_t kept) const;
    void refuse_grating_faults(unsigned now, unsigned before, k_Type_Params code) const;

    void changed(k_Type_Params code, const std::string& prm_label, std::uint64_t z);
    void set_number(k_Type_Params code, std::uint64_t index, std::uint64_t z, double v);
    void set_member(k_Type_Params code, std::uint64_t z, const k_Prm_Value& v);
    void change_film(std::uint64_t z, const Film& f);
    void change_doe(std::uint64_t z, unsigned long long mode);
    void change_repos(std::uint64_t z, unsigned long long mode);
    void change_ape(std::uint64_t z, unsigned long long mode);

    // The decenter record at z and the frames rebuilt from it. A value that is
    // one for all positions (or REPOS) rebuilds every position of a zoomed
    // decenter frame.
    k_Params_Decenter decenter_record(std::uint64_t z) const;
    void refresh_decenter(bool all, std::uint64_t z);
    // The linear grating at z, likewise.
    void refresh_grating_dir(bool all, std::uint64_t z);
    void refresh_grating_freq(std::uint64_t z);
    bool all_single(std::uint64_t first_code, std::uint64_t last_code) const;
    void check_use(k_Type_Params k, Use use, bool adds) const override;

    // Index -> code of every parameter (NIL for an unnamed shape slot).
    std::vector<k_Type_Params> index_codes;
};

// ---- member dispatch --------------------------------------------------------

template <class Self, class F>
bool k_Surface::visit_member(Self& s, k_Type_Params code, F&& f) {
    switch (code) {
        case P::IGNR: f(s.ignore_flag); return true;
        case P::GLS1: f(s.gls1_material); return true;
        case P::GLS2: f(s.gls2_material); return true;
        case P::RFR: f(s.interaction); return true;
        case P::FLM: f(s.film); return true;
        case P::SBS: f(s.film_on_gls1); return true;
        case P::TFD: f(s.film_deviation); return true;
        case P::USE_JM: f(s.use_jones); return true;
        case P::JM: f(s.jones); return true;
        case P::DOE: f(s.doe_type); return true;
        case P::APDZ: f(s.apodization); return true;
        case P::REPOS: f(s.repos_mode); return true;
        case P::APE: f(s.ape_mode); return true;
        case P::OPEN: f(s.open); return true;
        case P::MX_APE: f(s.mx_ape); return true;
        case P::DX: f(s.dx); return true;
        case P::DY: f(s.dy); return true;
        case P::SZX: f(s.szx); return true;
        case P::SZY: f(s.szy); return true;
        case P::ROT: f(s.rot); return true;
        default: return false;
    }
}

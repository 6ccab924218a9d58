#pragma once
// Film stacks built from media of fixed complex index, and their optics, for the
// tests of layers, stacks and the thin-film computation (which always runs
// through a stack: the stack's walk over its layers is the one the model uses).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/params.hpp"
#include "materials/film_layer.hpp"
#include "materials/film_stack.hpp"
#include "materials/glasses_in_use.hpp"
#include "materials/material_interface.hpp"
#include "materials/thin_film_optics.hpp"
#include "system/wavelength_list.hpp"

namespace film_fixture {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// A medium of one fixed complex index at every wavelength and zoom position.
class k_TestMedium : public k_Material_Interface {
public:
    k_TestMedium(std::string name, cd n) : name(std::move(name)), n(n) {}
    std::string get_name() const override { return name; }
    k_Type_MaterialStatus update_cache() override { return k_Type_MaterialStatus{}; }
    cd get_index_gradient(std::uint64_t w, std::uint64_t z, Eigen::Vector3d& v) const override {
        v.setZero();
        return get_index(w, z);
    }
    double get_grin_step(std::uint64_t) const override { return 0.1; }
    cd get_index(std::uint64_t, std::uint64_t) const override { return n; }
    cd get_index_e(std::uint64_t w, std::uint64_t z) const override { return get_index(w, z); }
    double get_absorption(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_absorption_e(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_omega(std::uint64_t) const override { return 0.0; }
    k_Type_Matter get_state() const override { return k_Type_Matter::SOLID; }
    double get_density() const override { return 1.0; }
    double get_cost() const override { return 0.0; }
    bool is_homogeneous() const override { return true; }
    k_Type_GRIN get_grin_type() const override { return k_Type_GRIN::NONE; }
    std::vector<std::vector<cd>> get_index_table(bool) const override { return {{n}}; }

private:
    std::string name;
    cd n;
};

inline std::shared_ptr<k_Material_Interface> medium(cd n) { return std::make_shared<k_TestMedium>("M", n); }

// Layers of the given indices and thicknesses (nm), in stack order.
using Recipe = std::vector<std::pair<cd, double>>;

inline void fill(k_FilmStack& stack, const Recipe& recipe) {
    for (const auto& [n, d] : recipe)
        stack.ins_denizen(stack.size(), std::make_shared<k_FilmLayer>(medium(n), d));
}

// Stacks labelled apart, so that their layers' reaction labels do not meet.
inline std::shared_ptr<k_FilmStack> make_stack(const Recipe& recipe = {}) {
    static int count = 0;
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label("T" + std::to_string(++count));
    fill(*stack, recipe);
    return stack;
}

struct Coefficients {
    int status = -1;
    cd rs, rp, ts, tp;
    k_FilmQuery q;
    double R_s() const { return std::norm(rs); }
    double R_p() const { return std::norm(rp); }
    double T_s() const { return std::norm(ts) * (q.xi_exit / q.xi_inc).real(); }
    // The p wave's power per |E|^2 through the boundary is Re(conj(n) cos):
    // |n|^2 psi, psi = cos / n.
    double T_p() const {
        return std::norm(tp) * (std::norm(q.n_exit) * q.psi_exit / (std::norm(q.n_inc) * q.psi_inc)).real();
    }
};

inline Coefficients run_stack(const k_FilmStack& stack, cd n_inc, cd n_exit, double angle_deg,
                        bool forward = true, double thick_offset = 0.0) {
    Coefficients c;
    c.q.forward = forward;
    c.q.thick_offset = thick_offset;
    c.q.cos_inc = std::cos(angle_deg * kPi / 180.0);
    c.q.n_inc = n_inc;
    c.q.n_exit = n_exit;
    cd a[4] = {};
    c.status = stack.calc_amplitudes(c.q, k_AmplitudeView{a, 2});
    c.rs = a[0];
    c.rp = a[1];
    c.ts = a[2];
    c.tp = a[3];
    return c;
}

inline Coefficients run(const Recipe& recipe, cd n_inc, cd n_exit, double angle_deg, bool forward = true,
                        double thick_offset = 0.0) {
    return run_stack(*make_stack(recipe), n_inc, n_exit, angle_deg, forward, thick_offset);
}

// One row of the film analysis (angle, R_s, R_p, T_s, T_p, four phases).
struct Row {
    int status = -1;
    std::vector<double> v;
    k_FilmQuery q;
};

inline Row rt_stack(const k_FilmStack& stack, cd n_inc, cd n_exit, double angle_deg, bool forward = true) {
    Row r;
    r.q.forward = forward;
    r.q.n_inc = n_inc;
    r.q.n_exit = n_exit;
    r.status = stack.calc_rt(r.q, angle_deg, r.v);
    return r;
}

inline Row rt(const Recipe& recipe, cd n_inc, cd n_exit, double angle_deg, bool forward = true) {
    return rt_stack(*make_stack(recipe), n_inc, n_exit, angle_deg, forward);
}

// The system wavelength (micrometres) the optics reads: 0.55 for the tests of a
// fixture deriving from this one, put back to the default afterwards.
class FilmOptics : public testing::Test {
public:
    static constexpr double kWl = 0.55;
    void SetUp() override { system_wavelengths().set_value(0, k_Type_Params::WL, 0, kWl); }
    void TearDown() override { system_wavelengths().reset(); }
    // The layers' phases run on the vacuum wavelength: kWl is an air
    // wavelength and the layer indices are absolute.
    static double vacuum_wl() { return kWl * air_index(0, 0); }
};

}  // namespace film_fixture

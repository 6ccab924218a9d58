#pragma once
// Reference lenses for the optics tests, built in the system's own surface lists
// (g_seq_surf_list, g_nseq_surf_list) through the lists' operations, with two
// glasses in the glasses in use:
//   "NBK7"  the published Sellmeier coefficients of N-BK7;
//   "N150"  a model glass of index 1.5 exactly at every wavelength from 0.3 to
//           2.5 micrometres (an index table of two equal rows; the Sellmeier
//           model takes only positive coefficients, so B1 = 1.25 with every
//           other coefficient 0 cannot be built).
// Every test starts from the default system (object, stop, image; THI 1 on the
// first two) with one zoom position, and the fixture leaves it so: both lists
// are reset through their own reset, the system is dezoomed and the glasses
// are taken back.
//
//   class Tracing : public LensFixture {};
//   TEST_F(Tracing, Singlet) {
//       singlet(0.02, -0.02, 5.0, "NBK7", 100.0, 95.0);
//       zooms(2);                          // three zoom positions
//       set(1, P::THI, 6.0, 2);            // through the sequential list
//       ... g_seq_surf_list.get_active_lists() ...
//   }
//
// The fixture hands out references, never owners: a surface held by a test
// could not be deleted by the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/observer.hpp"
#include "core/zoom_state.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"

// One surface of a lens: curvature CUY, thickness THI to the next surface and
// the medium behind it (GLS2).
struct Lens_Row {
    double cuy = 0.0;
    double thi = 0.0;
    std::string gls2 = "AIR";
};

class LensFixture : public testing::Test {
public:
    using P = k_Type_Params;

    LensFixture() {
        add_sellmeier("NBK7", {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653});
        add_constant_index("N150", 1.5);
        fresh_system();
        seq_listener.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
        nseq_listener.subscribe(k_Type_SystemData::NONSEQ_SURF_DATA);
    }
    ~LensFixture() override {
        fresh_system();
        k_GlassesInUse& G = glasses_in_use();
        for (const std::string& k : G.in_use_names()) G.forget_in_use(k);
        G.reset();
    }

    // The default system at one zoom position.
    static void fresh_system() {
        if (g_num_zooms != 0) sys_dezoom_to(0);
        g_nseq_surf_list.reset();
        g_seq_surf_list.reset();
    }
    // n + 1 zoom positions.
    static void zooms(std::uint64_t n) { sys_set_zooms(n); }

    // ---- building through the lists ----
    template <class Shape = k_Sphere>
    static Shape& insert(std::uint64_t pos) {
        auto s = std::make_shared<Shape>();
        g_seq_surf_list.ins_denizen(pos, s);
        return *s;
    }
    template <class Shape = k_Sphere>
    static Shape& insert_nseq(std::uint64_t pos) {
        auto s = std::make_shared<Shape>();
        g_nseq_surf_list.ins_denizen(pos, s);
        return *s;
    }
    static void set(std::uint64_t pos, P code, const k_Prm_Value& v, std::uint64_t z = 0) {
        g_seq_surf_list.set_value(pos, code, z, v);
    }
    static void set_nseq(std::uint64_t pos, P code, const k_Prm_Value& v, std::uint64_t z = 0) {
        g_nseq_surf_list.set_value(pos, code, z, v);
    }
    static k_Sphere& seq(std::uint64_t pos) { return *g_seq_surf_list.get_surface(pos); }
    static k_Sphere& nseq(std::uint64_t pos) { return *g_nseq_surf_list.get_surface(pos); }

    // A lens from rows, object first and image last (at least three rows): the
    // default system grows by insertions before the image, then every row's
    // CUY, THI and GLS2 are set through the list, and the stop goes to `stop`.
    static void build_lens(const std::vector<Lens_Row>& rows, std::uint64_t stop = 1) {
        fresh_system();
        while (g_seq_surf_list.size() < rows.size()) insert(g_seq_surf_list.size() - 1);
        for (std::uint64_t i = 0; i < rows.size(); ++i) {
            set(i, P::CUY, rows[i].cuy);
            set(i, P::THI, rows[i].thi);
            set(i, P::GLS2, rows[i].gls2);
        }
        g_seq_surf_list.set_stop(stop, 0);
    }
    // Object at distance d1 before the first vertex, a singlet of curvatures c1
    // (the stop) and c2, thickness t and glass g, image plane d2 behind it.
    static void singlet(double c1, double c2, double t, const std::string& g, double d1, double d2) {
        build_lens({{0.0, d1}, {c1, t, g}, {c2, d2}, {0.0, 0.0}}, 1);
    }
    // Ten spherical surfaces of N150 and air (five positive elements), object
    // 100 before the first, image plane 20 behind the last; stop at surface 1.
    static void ten_surface_lens() {
        std::vector<Lens_Row> rows{{0.0, 100.0}};
        for (int e = 0; e < 5; ++e) {
            rows.push_back({0.02, 4.0, "N150"});
            rows.push_back({-0.01, 2.0});
        }
        rows.back().thi = 20.0;
        rows.push_back({0.0, 0.0});
        build_lens(rows, 1);
    }

    // Announcements of the two surface lists.
    int seq_notices = 0;
    int nseq_notices = 0;

private:
    static void add_sellmeier(const std::string& name, const std::vector<double>& coefficients) {
        k_GlassTable data(coefficients.size() + 2);
        for (std::size_t i = 0; i < coefficients.size(); ++i) data[i] = {coefficients[i]};
        data[coefficients.size()] = {0.3};  // the wavelength range, micrometres
        data[coefficients.size() + 1] = {2.5};
        add_glass(name, k_Type_Dispersion::SELLMEIER, data);
    }
    static void add_constant_index(const std::string& name, double n) {
        k_GlassTable data(2);
        data[0] = {0.3, 2.5};
        data[1] = {n, n};
        add_glass(name, k_Type_Dispersion::INTERPOLATE, data);
    }
    static void add_glass(const std::string& name, k_Type_Dispersion kind, const k_GlassTable& data) {
        k_Params_GlassInformation info;
        info.name = name;
        info.state = static_cast<std::int32_t>(k_Type_Matter::SOLID);
        info.density = 2.5;
        k_Params_GlassFactory recipe;
        recipe.dispersion = static_cast<std::int32_t>(kind);
        recipe.dispersion_data = data;
        glasses_in_use().add_myglass(info, recipe);
    }

    k_Observer seq_listener{[this](k_Type_SystemData) { ++seq_notices; }};
    k_Observer nseq_listener{[this](k_Type_SystemData) { ++nseq_notices; }};
};

#pragma once
// The concrete medium: a dispersion model (owning its index environment model), a
// thermal-expansion model and an absorption model, with a cache of the complex
// index and the absorption exponent for every system wavelength, per zoom position,
// at the system temperature, pressure and humidity. Ray tracing, film optics and
// the queries read only the cache; update_cache evaluates the models for the
// entries whose wavelength or environment changed.
//
// A glass is also a denizen so that it can live in the glasses-in-use list: a plain
// glass has no parameters, the gradient-index glasses have GP0, GP1 (, GP2).
// Glass parameters never take part in reactions.
//
// Every glass whose cache has been filled once is kept current: on every change of
// the system wavelengths or the environment the glasses in use refresh, through
// refresh_live_glasses, every such glass once, whoever holds it (the glasses in
// use themselves, a surface, a film layer's own air, a catalogue glass that was
// removed while still held). A loaded glass that nothing holds is let go
// (unprime) and refreshed at its next lookup instead.
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/denizen.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "materials/absorption.hpp"
#include "materials/dispersion.hpp"
#include "materials/glass_params.hpp"
#include "materials/material_interface.hpp"
#include "materials/thermal_expansion.hpp"
#include "materials/wave_view.hpp"

class k_Glass : public k_Material_Interface, public k_Denizen {
public:
    // Refusals, in this order: "Could not construct glass: Invalid density!" (below
    // 0), "...: Empty dispersor!", "...: Invalid name!" (empty, or ending in "_"),
    // "...: Empty CTE!", "...: Empty internal transmitter!".
    k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
            std::uint64_t N);
    k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
            std::unique_ptr<k_CTE_Interface> cte, std::uint64_t N);
    k_Glass(const k_Params_GlassInformation& info, std::unique_ptr<k_Dispersor_Interface> dispersor,
            std::unique_ptr<k_CTE_Interface> cte, std::unique_ptr<k_Transmitance_Interface> transmitter,
            std::uint64_t N);
    // The built-in "AIR" (standard air, gas, density 0.001225). Its cache is filled
    // at construction from the system wavelengths, so it is current from the start.
    explicit k_Glass(std::uint64_t N);
    k_Glass(const k_Glass&) = delete;
    k_Glass& operator=(const k_Glass&) = delete;
    ~k_Glass() override;

    // ---- k_Material_Interface
    std::string get_name() const override { return name; }
    // From the system wavelength list.
    k_Type_MaterialStatus update_cache() override;
    std::complex<double> get_index_gradient(std::uint64_t w, std::uint64_t z,
                                            Eigen::Vector3d& v) const override;
    double get_grin_step(std::uint64_t) const override { return 0.1; }
    std::complex<double> get_index(std::uint64_t w, std::uint64_t z) const override {
        if (w >= cache_index.size() || z > g_num_zooms) return {};
        return cache_index[w].value_at(z);
    }
    std::complex<double> get_index_e(std::uint64_t w, std::uint64_t z) const override {
        return get_index(w, z);
    }
    double get_absorption(std::uint64_t w, std::uint64_t z) const override {
        if (w >= cache_absorption.size() || z > g_num_zooms) return 0.0;
        return cache_absorption[w].value_at(z);
    }
    double get_absorption_e(std::uint64_t w, std::uint64_t z) const override {
        return get_absorption(w, z);
    }
    double get_omega(std::uint64_t z) const override {
        if (z > g_num_zooms) return 0.0;
        return cache_omega.value_at(z);
    }
    k_Type_Matter get_state() const override { return static_cast<k_Type_Matter>(state); }
    double get_density() const override { return density; }
    double get_cost() const override { return r_cost; }
    bool is_homogeneous() const override { return true; }
    k_Type_GRIN get_grin_type() const override { return static_cast<k_Type_GRIN>(grin); }
    std::vector<std::vector<std::complex<double>>> get_index_table(bool ordinary) const override;
    std::string get_info() const override;
    // The model evaluated again at the entry's wavelength and environment.
    std::string index_fault(std::uint64_t w, std::uint64_t z) const override;
    // The fault of the first entry (by wavelength, then zoom position) that has
    // no index; empty when every entry has one.
    std::string first_index_fault() const;

    // ---- k_Denizen
    void setup_prm_map() override;
    void register_reactors() override {}
    void unregister_reactors() override {}
    void check_registration(const std::string&) const override {}
    // "Reactions not supported for material parameters."
    void set_reaction(k_Type_Params k, const k_Reaction& r) override;
    std::string listing() override { return get_info(); }

    // The refresh itself, from any wavelength view (the system's, or a test's).
    k_Type_MaterialStatus update_cache(const k_WaveView& waves);
    // Number of cache entries (one per system wavelength after a refresh).
    std::uint64_t cache_size() const { return cache_index.size(); }
    // Model evaluations made by refreshes so far.
    std::uint64_t evaluation_count() const { return evaluations; }
    // Whether the cache is kept current: filled once, and not let go since.
    bool is_primed() const { return primed; }
    // Lets the glass go (nothing holds it): the changes no longer refresh it,
    // and the next update_cache brings every stale entry up to date.
    void unprime() { primed = false; }
    // The wavelength an entry was computed at (for checks).
    double cached_wavelength(std::uint64_t w, std::uint64_t z) const {
        return w < cache_wl.size() && z <= g_num_zooms ? cache_wl[w].value_at(z) : 0.0;
    }
    bool entry_zoomed(std::uint64_t w) const { return !cache_index.at(w).not_zoomed(); }
    bool omega_zoomed() const { return !cache_omega.not_zoomed(); }
    bool wavelength_entry_zoomed(std::uint64_t w) const { return !cache_wl.at(w).not_zoomed(); }

protected:
    // Refreshes the cache for the default (system) view with no message.
    void prime();

    std::string name;
    std::int32_t state = 0;
    std::int32_t grin = 0;
    double density = 0.0;
    double r_cost = 0.0;
    std::unique_ptr<k_Dispersor_Interface> dispersor;
    std::unique_ptr<k_CTE_Interface> cte;
    std::unique_ptr<k_Transmitance_Interface> transmitter;
    std::vector<k_Zoom_P<double>> cache_wl;
    std::vector<k_Zoom_P<std::complex<double>>> cache_index;
    std::vector<k_Zoom_P<std::complex<double>>> cache_index_e;  // never filled
    std::vector<k_Zoom_P<double>> cache_absorption;
    k_Zoom_P<double> env_tem{0.0};
    k_Zoom_P<double> env_pre{0.0};
    k_Zoom_P<double> env_rh{0.0};
    k_Zoom_P<double> cache_omega{0.0};

private:
    void set_default_models();
    void glass_setup_prm_map();

    std::uint64_t evaluations = 0;
    bool primed = false;
};

// Refreshes, once each, every glass that is alive and whose cache has been filled
// once; then calls report with the glass and the status of every refresh that
// failed. Main thread only.
void refresh_live_glasses(const std::function<void(const k_Glass&, k_Type_MaterialStatus)>& report);
// Number of glasses alive (for checks).
std::uint64_t live_glass_count();

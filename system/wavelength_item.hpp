#pragma once
// One wavelength of the system: a wavelength in micrometres and a weight, each held
// once or per zoom position. It lives in the system wavelength list and is
// addressed there by the keywords WL and WT ("WL W 1", "WT W 2").
//
// It has no numbered parameters: its two values take part in no reaction, no
// optimiser variable and no tolerance. Per-ray readers read `wl` directly
// (value_at(z): the single value when not zoomed).
#include <cstdint>
#include <string>
#include <vector>

#include "core/denizen.hpp"
#include "core/zoom_value.hpp"

// Wavelengths, the environment and the primary wavelength take no reaction:
// what the list and its items say to a reaction asked of them.
inline constexpr const char* k_wavelength_no_react = "Wavelength system data do not react!";

class k_Denlambda : public k_Denizen {
public:
    k_Denlambda();
    ~k_Denlambda() override;

    // The item label; the values take "WL <label>" and "WT <label>".
    void set_label(const std::string& label) override;
    // WL above 0.001 ("Wavelength too small!"), WT at least 0 ("Wavelength weight
    // must be >= 0!"); neither may be NaN or infinite.
    void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) override;
    void zoom_param(k_Type_Params k) override;
    void dezoom_param(k_Type_Params k, std::uint64_t z) override;
    bool is_single_valued(k_Type_Params k) const override;

    // Wavelengths neither react, vary nor carry tolerances.
    void set_reaction(k_Type_Params, const k_Reaction&) override;
    void del_reaction(k_Type_Params, std::uint64_t) override {}
    bool is_reacting(k_Type_Params, std::uint64_t) const override { return false; }
    bool is_reaction_source(k_Type_Params) const override { return false; }
    void vary(k_Type_Params, std::uint64_t) override;
    void freeze(k_Type_Params, std::uint64_t) override {}
    bool is_variable(k_Type_Params, std::uint64_t) const override { return false; }
    void set_tol(k_Type_Params, std::uint64_t, double) override;
    void del_tol(k_Type_Params, std::uint64_t) override {}
    bool is_tolerating(k_Type_Params, std::uint64_t) const override { return false; }
    double get_tol(k_Type_Params, std::uint64_t) const override { return 0.0; }
    std::vector<k_Reaction> get_reactions(k_Type_Params) override;

    std::string listing() override;
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return " DenLMDTODO:"; }
    k_Prm_State get_prm_state(k_Type_Params k) const override;
    void setup_prm_map() override;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) override;

    k_Zoom_P<double> wl{0.5};
    k_Zoom_P<double> wt{1.0};

private:
    k_Zoom_P<double>& member(k_Type_Params k);
    const k_Zoom_P<double>& member(k_Type_Params k) const;
};

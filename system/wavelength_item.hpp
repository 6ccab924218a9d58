#pragma once
// One wavelength of the system: a wavelength in micrometres and a weight, each held
// once or per zoom position. It lives in the system wavelength list and is
// addressed there by the keywords WL and WT ("WL W 1", "WT W 2").
//
// It has no numbered parameters: its two values (labelled "WL <item label>" and
// "WT <item label>") take part in no reaction, no optimiser variable and no
// tolerance. Per-ray readers read `wl` directly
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

    // WL above 0.001 ("Wavelength too small!"), WT at least 0 ("Wavelength weight
    // must be >= 0!"); neither may be NaN or infinite.
    void set_value(k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(k_Type_Params k, std::uint64_t z) override;

    std::string listing() override;
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return " DenLMDTODO:"; }
    void setup_prm_map() override;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) override;

    k_Zoom_P<double> wl{0.5};
    k_Zoom_P<double> wt{1.0};
    // The wavelength's identity: a number no other wavelength made since the
    // start has, which its memento gives back to the item it restores. What
    // belongs to a wavelength rather than to an index (the user rays) follows
    // it by this number.
    std::uint64_t identity;

protected:
    // WL and WT, values alone: wavelengths neither react ("Wavelength system data
    // do not react!"), vary nor carry tolerances.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params k) override;
    // "Wavelength system data do not vary!" / "... do not perturb!" for vary and
    // set_tol, whatever the keyword.
    void check_use(k_Type_Params k, Use use, bool adds) const override;

private:
    k_Zoom_P<double>& member(k_Type_Params k);
};

#pragma once
// The system wavelength list: up to 25 wavelengths (k_Denlambda), the primary
// wavelength per zoom position, and the environment of the whole system:
// temperature TEM (degrees Celsius), pressure PRE (atmospheres) and relative
// humidity RH (percent), each held once or per zoom position. The primary
// wavelength's index is labelled "PWL" (its refusals and the zoom listing).
//
// Its observer publishes WAVELENGTH. A change of a wavelength value, of TEM, PRE
// or RH, an insertion, a deletion, a primary-wavelength change and a dezoom of a
// wavelength or of the environment announce one; a weight change and every
// zoom_param do not.
//
// Per-ray readers take the stored values directly, without keyword dispatch or
// checks: `denlambdas[i]->wl.value_at(z)`, `pwl.value_at(z)`,
// `tem/pre/rh.value_at(z)` and their not_zoomed() flags. They are changed on the
// main thread only, never while a trace runs.
#include <cstdint>
#include <string>
#include <vector>

#include "core/denizen_manager.hpp"
#include "core/zoom_value.hpp"
#include "system/wavelength_item.hpp"

class k_DenWaves : public k_DenizenManager {
public:
    // One wavelength of 0.5 with weight 1, primary index 0, TEM 20, PRE 1, RH 0.
    // Makes the system-zoom observer the publisher of SYSTEM_ZOOM.
    k_DenWaves();
    ~k_DenWaves() override;

    void on_system_change(k_Type_SystemData) override {}
    // An empty item inserts a default wavelength; the primary index keeps
    // pointing at the same wavelength.
    void ins_denizen(std::uint64_t pos, Item item) override;
    // A deleted primary wavelength is followed by the one that moves into its
    // place (the new last one when it was last); an emptied list keeps index 0.
    void del_denizen(std::uint64_t pos) override;
    // WL, WT address the item at pos; TEM, PRE, RH the list itself (pos unused).
    void set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // Announced unless it is a weight's.
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // Back to the default state of the constructor, one notice at the end.
    void reset() override;
    std::string listing() const override;
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    k_Manager_Memento get_memento() const override;
    std::string get_script() const override { return "WL_TODO:"; }
    // The list's own parameters: TEM, PRE, RH.
    std::vector<k_Type_Params> get_active_params() const override;
    using k_DenizenManager::get_active_params;
    std::vector<k_Type_Params> get_list_params() const { return get_active_params(); }
    // "Wavelength system data do not react!"
    std::vector<k_Reaction> get_reactions(std::uint64_t pos, k_Type_Params k) const override;

    // 0-based primary index at a zoom position: "Primary wavelength index out of
    // range!" unless below the item count; zoom-position checks of pwl. Notifies.
    void set_pwl(std::uint64_t index, std::uint64_t zoom);
    // pwl back to one value, that of zoom position keep. Notifies.
    void dezoom_pwl(std::uint64_t keep);
    // "Unsupported parameter type for system wavelengths!" outside WL, WT, TEM,
    // PRE, RH.
    void check_keyword(k_Type_Params k) const;

    // The observer, for those who hold notices back around a batch of changes.
    k_Observer& list_observer() { return observer; }

    k_Zoom_P<unsigned long long> pwl{0};
    k_Zoom_P<double> tem{20.0};
    k_Zoom_P<double> pre{1.0};
    k_Zoom_P<double> rh{0.0};
    // The items in list order, as typed pointers (owned by the base's items).
    std::vector<k_Denlambda*> denlambdas;

protected:
    // TEM, PRE and RH; check_keyword refuses what is not a wavelength keyword.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params k) override;
    // A weight's change is not announced.
    bool announces(k_Type_Params k) const override;

private:
    static bool is_environment(k_Type_Params k);
    k_Zoom_P<double>& env(k_Type_Params k);
};

// The system wavelength list, constructed on first use (after the system
// settings) and reachable by ID strings ("WL W 1", "TEM") through the escort.
k_DenWaves& system_wavelengths();
#define g_system_wavelengths (system_wavelengths())

#pragma once
// The settings of the whole optical system: how the entrance pupil is given
// (PUPIL, P_VAL), the polarisation coordinate system and state (POL_PLANE,
// POL_STATE), the XZ-plane flag (USE_XZ) and the focal mode (FOCAL_MODE). Each
// is held once or per zoom position, except POL_PLANE, which never is zoomed.
//
// A list without items: every operation names one of its six parameters by
// keyword and ignores the item position. Its observer publishes
// SYSTEM_SETTINGS on every change of a value and every dezoom; zoom_param
// announces nothing. Hot readers take the members directly.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/denizen_manager.hpp"
#include "core/zoom_value.hpp"

class k_System_Settings : public k_DenizenManager {
public:
    k_System_Settings();
    ~k_System_Settings() override;

    // PUPIL, POL_PLANE, FOCAL_MODE take a keyword text (any letter case);
    // P_VAL a number not below 0; POL_STATE a real 4-vector; USE_XZ a flag.
    void set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // "Polarization coordinate system cannot be zoomed!" for POL_PLANE.
    void zoom_param(std::uint64_t pos, k_Type_Params k) override;
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // Every member single-valued at its default; one notice.
    void reset() override;
    std::string listing() const override;
    // Nothing to restore: the settings hold no items.
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    k_Manager_Memento get_memento() const override;
    std::string get_script() const override { return "Sys_Settings_TODO:"; }
    // The list's own parameters, PUPIL to FOCAL_MODE.
    std::vector<k_Type_Params> get_active_params() const override;
    using k_DenizenManager::get_active_params;
    std::vector<k_Type_Params> get_list_params() const { return get_active_params(); }

    // POL_STATE at a zoom position (no range check).
    Eigen::Vector4d get_pol_state(std::uint64_t zoom) const { return pol_state.value_at(zoom); }
    // "Unsupported parameter type for system settings!" outside PUPIL..FOCAL_MODE.
    void check_keyword(k_Type_Params k) const;
    void check_value_type(k_Type_Params k, const k_Prm_Value& v) const;

    k_Observer& list_observer() { return observer; }

    k_Zoom_P<unsigned long long> pupil{0};        // k_Type_Pupil code
    k_Zoom_P<double> p_val{1.0};
    k_Zoom_P<unsigned long long> pol_plane{0};    // k_Type_PolPlane code, never zoomed
    k_Zoom_P<Eigen::Vector4d> pol_state{Eigen::Vector4d(1.0, 0.0, 0.0, 0.0)};
    k_Zoom_P<bool> use_xz{false};
    k_Zoom_P<unsigned long long> focal_mode{1};   // k_Type_FocalMode code

protected:
    // Every keyword PUPIL to FOCAL_MODE ("System settings does not react!"); the
    // codes read as their keywords. check_keyword refuses any other.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params k) override;
};

// The system settings, constructed on first use; ID strings "PUPIL" ... reach them.
k_System_Settings& system_settings();
#define g_system_settings (system_settings())

#pragma once
// The system's field points (k_DenField, at most 25) and the field mode FTYP, per
// zoom position: ANGLE (X and Y are field angles in degrees) or HEIGHT (object
// heights). FTYP belongs to the list, not to an item: its operations ignore the
// item position.
//
// Its observer publishes FIELD on insertion, deletion, dezoom_param, a changed
// parameter other than WT, a changed field mode, the restore of one position and
// reset; zoom_param, a WT change and reading do not.
//
// Hot readers: `field_mode.value_at(z)` (a k_Type_Field code) and
// `field_points[i]` (get_xy, get_vignetting, get_weight), without checks.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/denizen_manager.hpp"
#include "core/zoom_value.hpp"
#include "system/field_point.hpp"

class k_Fields : public k_DenizenManager {
public:
    // No item; field mode HEIGHT until the start-up reset.
    k_Fields();
    ~k_Fields() override;

    void ins_denizen(std::uint64_t pos, Item item) override;
    void del_denizen(std::uint64_t pos) override;
    // FTYP takes "ANGLE" or "HEIGHT" in any letter case, ANGLE at a position
    // only while every field coordinate there lies within k_max_field_angle;
    // WT must be above 0.
    void set_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z, const k_Prm_Value& v) override;
    k_Prm_Value get_value(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // Refuses a dezoom of FTYP to an ANGLE position, or of X or Y to a value
    // beyond k_max_field_angle, that would make a coordinate an angle beyond it.
    void dezoom_param(std::uint64_t pos, k_Type_Params k, std::uint64_t z) override;
    // One default field, field mode ANGLE single-valued.
    void reset() override;
    std::string listing() const override;
    k_Item_Memento get_memento(std::uint64_t pos) const override;
    k_Manager_Memento get_memento() const override;
    std::string get_script() const override { return "Field_TODO:"; }
    // The list's own parameter: FTYP.
    std::vector<k_Type_Params> get_active_params() const override { return {k_Type_Params::FTYP}; }
    using k_DenizenManager::get_active_params;
    std::vector<k_Type_Params> get_list_params() const { return get_active_params(); }

    // Deletes every field from the last to the first, then empties the list
    // (exit clean-up); the field mode stays.
    void del_all();
    // "Unsupported parameter type for system fields!" outside X, Y, WT, VXP, VXM,
    // VYP, VYM and FTYP.
    void check_keyword(k_Type_Params k) const;

    // Plain reads: a field index below the count, a valid zoom position.
    Eigen::Vector2d get_xy(std::uint64_t i, std::uint64_t z) const { return field_points[i]->get_xy(z); }
    Eigen::Vector4d get_vignetting(std::uint64_t i, std::uint64_t z) const {
        return field_points[i]->get_vignetting(z);
    }
    std::vector<double> get_values(std::uint64_t i, std::uint64_t z) const {
        return field_points[i]->get_values(z);
    }
    bool has_aim_point(std::uint64_t) const { return false; }
    Eigen::Vector2d get_aim_point(std::uint64_t, std::uint64_t) const { return Eigen::Vector2d::Zero(); }

    k_Observer& list_observer() { return observer; }
    // The field mode is ANGLE at some zoom position, or at position z (a valid
    // one).
    bool has_angle_mode() const;
    bool angle_at(std::uint64_t z) const;
    // "Field angle must be within [-90, 90] degrees!" when a coordinate that
    // applies at position z (at every position: every_position) lies beyond
    // k_max_field_angle; a coordinate held once applies at every position.
    // While a restore runs (core/restore_scope.hpp: a whole state written back
    // one value after another, such as a memento that puts the points back
    // before their mode) the check is check_all_angles at its end instead.
    void check_angles(std::uint64_t z, bool every_position) const;
    // The same at every position whose field mode is ANGLE.
    void check_all_angles() const;
    // While a restore runs: check_all_angles deferred to its end, and true;
    // else false.
    bool defer_angle_check() const;

    k_Zoom_P<unsigned long long> field_mode{0};  // k_Type_Field code
    std::vector<k_DenField*> field_points;       // owned by the base's items

protected:
    // FTYP ("Field type does not react!"); check_keyword refuses what is not a
    // field keyword.
    std::unique_ptr<k_Member_Param> member_param(k_Type_Params k) override;
    // A weight's change is not announced.
    bool announces(k_Type_Params k) const override;
};

// The system field list, constructed on first use; ID strings "X F 1" reach it.
k_Fields& system_fields();
#define g_fields (system_fields())

#pragma once
// One field point: the object point, or direction, from which rays enter the
// system. Seven numeric parameters, in this order: X, Y (angles in degrees or
// object heights, as the field list's mode says), the weight WT and the four
// vignetting factors VXP, VXM, VYP, VYM (0: no vignetting). Only X and Y can
// react, vary or carry a tolerance. X and Y must be finite, and within 90
// degrees either way where they are angles: at the zoom positions whose field
// mode is ANGLE (a value held once at every position when one of them is);
// the vignetting factors within [0, 1]; WT positive: whichever way a value
// reaches them (the list's setter, a reaction, a variable write, a restore).
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/denizen.hpp"

// The largest field angle either way, in degrees.
inline constexpr double k_max_field_angle = 90.0;

class k_DenField : public k_Denizen {
public:
    k_DenField();
    ~k_DenField() override;

    // X and Y times the factor at every zoom position.
    void scale(double factor) override;
    // Registers X and Y only.
    void register_reactors() override;
    void unregister_reactors() override;
    void check_registration(const std::string& item_label) const override;
    // Header line, newline, value row (at the display zoom position).
    std::string listing() override;
    k_Denizen_Memento get_memento() const override;
    std::string get_script() const override { return "Fields script TODO:"; }
    void setup_prm_map() override;

    // Plain reads at a valid zoom position (no checks).
    Eigen::Vector2d get_xy(std::uint64_t z) const { return {params[0].value_at(z), params[1].value_at(z)}; }
    Eigen::Vector4d get_vignetting(std::uint64_t z) const {
        return {params[3].value_at(z), params[4].value_at(z), params[5].value_at(z), params[6].value_at(z)};
    }
    double get_weight(std::uint64_t z) const { return params[2].value_at(z); }
    // X, Y, WT, VXP, VXM, VYP, VYM.
    std::vector<double> get_values(std::uint64_t z) const;
    // Every stored value of parameter i (storage order): one, or one per zoom position.
    std::vector<double> get_values_of(std::uint64_t i) const { return params[i].get_values(); }
    bool has_aim_point() const { return false; }
    Eigen::Vector2d get_aim_point(std::uint64_t) const { return Eigen::Vector2d::Zero(); }

    // The storage order of the parameters.
    static const std::vector<k_Type_Params>& keywords();

private:
    // Refuses a non-finite X (i 0) or Y (i 1), and one beyond
    // k_max_field_angle where it is an angle, for its value at position pos.
    void check_coordinate(std::uint64_t i, double v, std::uint64_t pos) const;
    // "<label> WT cannot be varied!" and "<label> VYM cannot be perturbed!"
    // for the weight and the vignetting factors.
    void check_use(k_Type_Params k, Use use, bool adds) const override;
};

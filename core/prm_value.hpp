#pragma once
// The value of one parameter at one zoom position, as it passes between the
// command layer, the lists and the items, and as a parameter snapshot keeps it.
// One type serves every value type of the model, numeric or not.
#include <complex>
#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>

#include <Eigen/Core>

// Alternatives in this order: a number, a text (glass or film name, mode
// keyword), an unsigned whole number, a flag, a real 4-vector, a complex 2x2
// matrix. A value is copied with its alternative and holds no reference into the
// model.
using k_Prm_Value = std::variant<double, std::string, unsigned long long, bool,
                                 Eigen::Vector4d, Eigen::Matrix2cd>;

// Index of each alternative, for index() and std::get.
enum k_Prm_Alternative : std::size_t {
    PRM_NUMBER = 0,
    PRM_TEXT = 1,
    PRM_UNSIGNED = 2,
    PRM_FLAG = 3,
    PRM_VECTOR4 = 4,
    PRM_MATRIX2C = 5,
};

static_assert(std::is_same_v<std::variant_alternative_t<PRM_NUMBER, k_Prm_Value>, double>);
static_assert(std::is_same_v<std::variant_alternative_t<PRM_TEXT, k_Prm_Value>, std::string>);
static_assert(
    std::is_same_v<std::variant_alternative_t<PRM_UNSIGNED, k_Prm_Value>, unsigned long long>);
static_assert(std::is_same_v<std::variant_alternative_t<PRM_FLAG, k_Prm_Value>, bool>);
static_assert(
    std::is_same_v<std::variant_alternative_t<PRM_VECTOR4, k_Prm_Value>, Eigen::Vector4d>);
static_assert(
    std::is_same_v<std::variant_alternative_t<PRM_MATRIX2C, k_Prm_Value>, Eigen::Matrix2cd>);
static_assert(sizeof(unsigned long long) == 8);

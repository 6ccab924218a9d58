/*
 * Checks which alternative of the variant each kind of argument selects, that a copy owns its
 * data, and that assignment can switch the alternative. The tests compare index() with the PRM_
 * constants, so those constants have to follow the order of the alternatives.
 */
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/prm_value.hpp"

namespace {

TEST(PrmValue, EachKindOfValueSelectsItsAlternative) {
    EXPECT_EQ(k_Prm_Value(2.5).index(), PRM_NUMBER);
    EXPECT_EQ(k_Prm_Value(std::string("N-BK7")).index(), PRM_TEXT);
    // A literal text must not decay to a flag.
    EXPECT_EQ(k_Prm_Value("AIR").index(), PRM_TEXT);
    // Where std::uint64_t is unsigned long, it is a different type from unsigned long long, so
    // both spellings have to reach the unsigned alternative.
    EXPECT_EQ(k_Prm_Value(7ULL).index(), PRM_UNSIGNED);
    EXPECT_EQ(k_Prm_Value(std::uint64_t{7}).index(), PRM_UNSIGNED);
    EXPECT_EQ(k_Prm_Value(std::size_t{7}).index(), PRM_UNSIGNED);
    EXPECT_EQ(k_Prm_Value(false).index(), PRM_FLAG);
    EXPECT_EQ(k_Prm_Value(Eigen::Vector4d(1, 2, 3, 4)).index(), PRM_VECTOR4);
    // Identity() yields an expression object; eval() turns it into a plain Matrix2cd before the
    // constructor sees it.
    EXPECT_EQ(k_Prm_Value(Eigen::Matrix2cd::Identity().eval()).index(), PRM_MATRIX2C);
    EXPECT_EQ(k_Prm_Value().index(), PRM_NUMBER);
    EXPECT_EQ(std::get<double>(k_Prm_Value()), 0.0);
}

// An int would narrow to every numeric alternative: it has to be given a type.
TEST(PrmValue, AmbiguousIntegerDoesNotConvertSilently) {
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_FALSE((std::is_convertible_v<int, k_Prm_Value>));
}

TEST(PrmValue, CopiesCarryTheWholeValueAndShareNothing) {
    Eigen::Matrix2cd m;
    // The comma initialiser fills row by row, so 2+0.5i lands at (0, 1) and -3+4i at (1, 0).
    m << std::complex<double>(1, -1), std::complex<double>(2, 0.5),
        std::complex<double>(-3, 4), std::complex<double>(0, -7);
    k_Prm_Value a(m);
    k_Prm_Value b = a;
    m(0, 0) = 99.0;  // the source of the value no longer matters
    ASSERT_EQ(b.index(), PRM_MATRIX2C);
    const auto& c = std::get<Eigen::Matrix2cd>(b);
    EXPECT_EQ(c(0, 0), std::complex<double>(1, -1));
    EXPECT_EQ(c(0, 1), std::complex<double>(2, 0.5));
    EXPECT_EQ(c(1, 0), std::complex<double>(-3, 4));
    EXPECT_EQ(c(1, 1), std::complex<double>(0, -7));
    EXPECT_EQ(a, b);
    // Writing through a after the copy must leave -7i in b, which shared storage would not.
    std::get<Eigen::Matrix2cd>(a)(1, 1) = 0.0;
    EXPECT_EQ(std::get<Eigen::Matrix2cd>(b)(1, 1), std::complex<double>(0, -7));
    EXPECT_NE(a, b);

    k_Prm_Value v(Eigen::Vector4d(1, 2, 3, 4));
    k_Prm_Value w = v;
    std::get<Eigen::Vector4d>(v)(3) = 0.0;
    EXPECT_EQ(std::get<Eigen::Vector4d>(w), Eigen::Vector4d(1, 2, 3, 4));
}

TEST(PrmValue, AssignmentChangesTheAlternative) {
    k_Prm_Value v(Eigen::Matrix2cd::Zero().eval());
    v = std::string("FNUM");
    EXPECT_EQ(v.index(), PRM_TEXT);
    EXPECT_EQ(std::get<std::string>(v), "FNUM");
    v = true;
    EXPECT_EQ(v.index(), PRM_FLAG);
    // The text is gone and the flag is not converted: std::get throws for an alternative that is
    // not held.
    EXPECT_THROW(std::get<double>(v), std::bad_variant_access);
    EXPECT_NE(k_Prm_Value(1.0), k_Prm_Value(true));  // same "one", different kinds
}

}  // namespace

/*
 * Checks the two-way tables that turn enum values into keyword strings and back, and the table
 * that pairs optimiser algorithms with NLopt codes. The keyword tests go through expect_table,
 * which compares a whole table with a literal list, and through expect_map_at, which pins down how
 * a failed lookup reports itself. The last group builds small k_EnumNames tables of its own, so
 * that duplicates, additions and removals can be tried without touching the shared tables.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/enum_names.hpp"
#include "core/keyword_tables.hpp"
#include "core/params.hpp"
#include "optimiser/nlopt_codes.hpp"

namespace {

using Entries = std::vector<std::pair<int, std::string>>;

// Read before main: tables are built on first use, whoever comes first.
const std::string g_read_during_static_init = keyword_of(k_Type_SurfType::IDEAL);

// Passes only if f throws std::out_of_range with exactly this text, so an out_of_range from
// another container's lookup does not count. An exception of another type is not caught here and
// fails the whole test.
template <typename F>
void expect_map_at(F&& f) {
    try {
        f();
        // Records a failure without stopping, so the later checks of the calling test still run.
        ADD_FAILURE() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "map::at");
    }
}

// Every entry converts both ways, the table holds exactly these entries, and
// the two directions are exact inverses.
template <typename E>
void expect_table(const Entries& expected) {
    const auto& t = keyword_table<E>();
    // The sizes rule out extra entries and the loop rules out missing ones; both are needed to
    // prove the table exact. As names() must be just as large as values(), no two values of a
    // table checked here may share a keyword.
    EXPECT_EQ(t.values().size(), expected.size());
    EXPECT_EQ(t.names().size(), expected.size());
    for (const auto& [value, name] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t.get_name(static_cast<E>(value)), name);
        // Expected values are plain integers and not enumerators, so renumbering an enum fails
        // here even when its identifiers and keywords stay the same.
        EXPECT_EQ(enum_int(t.get_value(name)), value);
    }
}

TEST(KeywordTables, EveryTableHoldsExactlyItsEntries) {
    {
        // The braces end this trace before the next table is checked, so a failure is labelled
        // with its own table only.
        SCOPED_TRACE("Denizens");
        expect_table<k_Type_Denizens>({{0, "W"}, {1, "F"}, {2, "S"}, {3, "N"}, {4, "L"}, {5, "D"}, {6, "G"}, {7, ""}});
    }
    {
        SCOPED_TRACE("SurfType");
        expect_table<k_Type_SurfType>({{0, "SPHERE"}, {1, "CONIC"}, {2, "QCON"}, {3, "TORIC"}, {4, "QV___ITR"},
                                       {5, "QV___TERSE"}, {6, "NSIN"}, {7, "NSOUT"}, {8, "IDEAL"}});
    }
    expect_table<k_Type_Aperture>({{0, "AUTO"}, {1, "CIR"}, {2, "ELL"}, {3, "REC"}, {4, "HEX"}});
    expect_table<k_Type_CoordMode>({{0, "NONE"}, {1, "BASIC"}, {2, "REVERSE"}, {3, "RETURN"}, {4, "BEND"}});
    expect_table<k_Type_Interaction>({{0, "TRANSMIT"}, {1, "REFLECT"}, {2, "TIR_ONLY"}, {3, "NIL"}});
    expect_table<k_Type_Diffractor>({{0, "NONE"}, {1, "LINEAR"}, {2, "ZERNIKE"}});
    expect_table<k_Type_Field>({{0, "ANGLE"}, {1, "HEIGHT"}});
    expect_table<k_Type_Pupil>({{0, "EPD"}, {1, "ONA"}, {2, "STP"}});
    expect_table<k_Type_PolPlane>({{0, "COLLIMATED"}, {1, "RAYLOCAL"}});
    expect_table<k_Type_FocalMode>({{0, "AFOCAL"}, {1, "FOCAL"}});
    expect_table<k_Type_Matter>({{0, "SOLID"}, {1, "UNIAXIAL"}, {2, "LIQUID"}, {3, "GAS"}});
    expect_table<k_Type_GRIN>({{0, "NONE"}, {1, "MAX_EYE"}, {2, "RADIAL"}});
    expect_table<k_Type_Dispersion>({{0, "GAS"}, {1, "INTERPOLATE"}, {2, "SELLMEIER"}});
    expect_table<k_Type_DnDt>({{0, "GAS"}, {1, "SCHOTT"}});
    expect_table<k_Type_CTE>({{0, "QUADRATIC"}});
    expect_table<k_Type_Absorber>({{0, "ORDINARY"}, {1, "INTERPOLATE"}});
    expect_table<k_Type_MaterialStatus>({{0, "SUCCESS"}, {1, "WL_OUT_OF_RANGE"}, {2, "TEM_OUT_OF_RANGE"},
                                         {3, "PRE_OUT_OF_RANGE"}, {4, "RH_OUT_OF_RANGE"},
                                         {5, "SCHOTT_ARITH_FAULT"}, {6, "SELLMEIER_ARITH_FAULT"}});
    expect_table<k_Type_RefRay>({{0, "CH"}, {1, "XP"}, {2, "XM"}, {3, "YP"}, {4, "YM"}});
    expect_table<k_Type_SegKind>({{0, "O"}, {1, "I"}, {2, "T"}, {3, "R"}, {4, "G"}});
    // These keywords mix lower and upper case, and the spelling counts: "success" belongs here,
    // while "SUCCESS" belongs to MaterialStatus.
    expect_table<k_Type_RayStatus>({{0, "success"},
                                    {1, "nss_in"},
                                    {2, "nss_out"},
                                    {3, "in_grin"},
                                    {4, "in_biref"},
                                    {5, "tir_layer"},
                                    {6, "out_of_ape"},
                                    {7, "NIL"},
                                    {8, "thick_metal_layer"},
                                    {9, "thick_TIR_layer"},
                                    {10, "null_index"},
                                    {11, "unexpected_TIR"},
                                    {12, "could_not_TIR"},
                                    {13, "could_not_diffract"},
                                    {14, "negligible_power"},
                                    {15, "too_many_segments"},
                                    {16, "skips_surface"},
                                    {17, "skips_all_surfaces"},
                                    {18, "too_steep_aoi"},
                                    {19, "undefined_boundary"},
                                    {20, "illegal_surface"},
                                    {21, "iterator_trouble"},
                                    {22, "arithmetic_fault"}});
    expect_table<k_Type_Symmetry>({{0, "NONE"}, {1, "ROT"}, {2, "YZ"}, {3, "XZ"}});
    expect_table<k_Type_CostFunc>({{0, "SPOT_SIZE"}});
    // The value 4 is left out on purpose: the table must hold ten entries, so giving that value a
    // keyword would fail the size check.
    expect_table<k_Type_OptAlgorithm>({{0, "LN_COBYLA"}, {1, "LN_BOBYQA"}, {2, "LD_MMA"}, {3, "LD_CCSAQ"},
                                       {5, "AUGLAG"}, {6, "GN_DIRECT_L"}, {7, "GN_CRS2_LM"}, {8, "GN_ISRES"},
                                       {9, "GN_ESCH"}, {10, "G_MLSL_LDS"}});
}

TEST(KeywordTables, EnumeratorsCarryTheirKeywords) {
    // The identifiers in code and the keywords agree where they are meant to.
    EXPECT_EQ(keyword_of(k_Type_Denizens::UNDEFINED), "");
    EXPECT_EQ(value_of<k_Type_Denizens>(""), k_Type_Denizens::UNDEFINED);
    EXPECT_EQ(value_of<k_Type_SurfType>("QV___ITR"), k_Type_SurfType::QV___ITR);
    EXPECT_EQ(keyword_of(k_Type_RayStatus::thick_TIR_layer), "thick_TIR_layer");
    EXPECT_EQ(keyword_of(k_Type_RayStatus::arithmetic_fault), "arithmetic_fault");
    EXPECT_EQ(keyword_of(k_Type_OptAlgorithm::G_MLSL_LDS), "G_MLSL_LDS");
    // The string was filled while this file's globals were being initialised. Were the table an
    // ordinary global of another source file, it might not have been constructed by then.
    EXPECT_EQ(g_read_during_static_init, "IDEAL");
}

// The enum type picks the table, so one string can stand for different numbers: "GAS" is 0 for
// DnDt and Dispersion but 3 for Matter.
TEST(KeywordTables, SameKeywordInDifferentTablesIsIndependent) {
    EXPECT_EQ(enum_int(value_of<k_Type_DnDt>("GAS")), 0);
    EXPECT_EQ(enum_int(value_of<k_Type_Dispersion>("GAS")), 0);
    EXPECT_EQ(enum_int(value_of<k_Type_Matter>("GAS")), 3);
    EXPECT_EQ(enum_int(value_of<k_Type_Absorber>("INTERPOLATE")), 1);
    EXPECT_EQ(enum_int(value_of<k_Type_Interaction>("NIL")), 3);
    EXPECT_EQ(enum_int(value_of<k_Type_RayStatus>("NIL")), 7);
    // The Params table has no full list in this file; only this entry and "ROT" below are checked.
    EXPECT_EQ(enum_int(value_of<k_Type_Params>("NIL")), 213);
    EXPECT_EQ(enum_int(value_of<k_Type_Symmetry>("ROT")), 1);
    EXPECT_EQ(enum_int(value_of<k_Type_Params>("ROT")), 196);
}

TEST(KeywordTables, MissesThrowMapAt) {
    expect_map_at([] { value_of<k_Type_Symmetry>("none"); });     // exact case only
    expect_map_at([] { value_of<k_Type_Symmetry>(" NONE"); });    // no trimming
    expect_map_at([] { value_of<k_Type_RayStatus>("SUCCESS"); });
    // SurfType ends at 8, so 9 is one past the last entry, and -1 below lies before the first.
    // Both must throw like an unknown keyword does.
    expect_map_at([] { keyword_of(static_cast<k_Type_SurfType>(9)); });
    expect_map_at([] { keyword_of(static_cast<k_Type_Denizens>(-1)); });
    // Algorithms without a keyword.
    for (auto a : {k_Type_OptAlgorithm::LD_SLSQP, k_Type_OptAlgorithm::GD_STOGO_RAND, k_Type_OptAlgorithm::GD_STOGO})
        expect_map_at([a] { keyword_of(a); });
    expect_map_at([] { value_of<k_Type_OptAlgorithm>("LD_SLSQP"); });
    expect_map_at([] { value_of<k_Type_CTE>(""); });
}

// Here the second half of each pair is an NLopt code instead of a string, read through the same
// get_value. Algorithms without a keyword, such as LD_SLSQP, still need a code, hence 13 entries
// against the ten keywords.
TEST(NloptCodes, EveryAlgorithmHasItsNloptEnumerator) {
    using A = k_Type_OptAlgorithm;
    const std::vector<std::pair<A, nlopt_algorithm>> expected = {
        {A::LN_COBYLA, NLOPT_LN_COBYLA},       {A::LN_BOBYQA, NLOPT_LN_BOBYQA},   {A::LD_MMA, NLOPT_LD_MMA},
        {A::LD_CCSAQ, NLOPT_LD_CCSAQ},         {A::LD_SLSQP, NLOPT_LD_SLSQP},     {A::AUGLAG, NLOPT_AUGLAG},
        {A::GN_DIRECT_L, NLOPT_GN_DIRECT_L},   {A::GN_CRS2_LM, NLOPT_GN_CRS2_LM}, {A::GN_ISRES, NLOPT_GN_ISRES},
        {A::GN_ESCH, NLOPT_GN_ESCH},           {A::G_MLSL_LDS, NLOPT_G_MLSL_LDS},
        {A::GD_STOGO_RAND, NLOPT_GD_STOGO_RAND}, {A::GD_STOGO, NLOPT_GD_STOGO}};
    const auto& t = keyword_table<A, nlopt_algorithm>();
    EXPECT_EQ(t.values().size(), 13u);
    EXPECT_EQ(t.names().size(), 13u);
    for (const auto& [a, code] : expected) {
        SCOPED_TRACE(enum_int(a));
        EXPECT_EQ(nlopt_code_of(a), code);
        EXPECT_EQ(t.get_value(code), a);
    }
    expect_map_at([] { nlopt_code_of(static_cast<A>(13)); });
    // NLopt does have this algorithm, but no enumerator maps to it; only GN_DIRECT_L is in the
    // table. A code outside the table throws and is not matched to a near relative.
    expect_map_at([&t] { t.get_value(NLOPT_GN_DIRECT); });
}

// The template itself, on a small table of its own.
enum class Colour : std::int32_t { RED = 0, GREEN = 1, BLUE = 2, CYAN = 5 };

// The constructor accepts a keyword used twice. GREEN (1) and BLUE (2) both keep "X" as their
// name, but "X" leads back only to BLUE, so GREEN does not survive a round trip: three values, two
// names.
TEST(EnumNames, SharedKeywordFindsTheLargerValue) {
    const k_EnumNames<Colour> t({{Colour::RED, "R"}, {Colour::GREEN, "X"}, {Colour::BLUE, "X"}});
    EXPECT_EQ(t.values().size(), 3u);
    EXPECT_EQ(t.names().size(), 2u);
    EXPECT_EQ(t.get_value("X"), Colour::BLUE);
    EXPECT_EQ(t.get_name(Colour::GREEN), "X");
}

TEST(EnumNames, AddAndRemove) {
    k_EnumNames<Colour> t({{Colour::RED, "RED"}, {Colour::GREEN, "GREEN"}});
    t.add(Colour::CYAN, "CYAN");
    EXPECT_EQ(t.get_name(Colour::CYAN), "CYAN");
    EXPECT_EQ(t.get_value("CYAN"), Colour::CYAN);

    // Either half already present: nothing changes.
    t.add(Colour::RED, "CRIMSON");
    // BLUE is new, but its keyword is taken, so the whole addition is refused. Unlike the
    // constructor, add never creates a shared keyword.
    t.add(Colour::BLUE, "GREEN");
    EXPECT_EQ(t.values().size(), 3u);
    EXPECT_EQ(t.names().size(), 3u);
    EXPECT_EQ(t.get_name(Colour::RED), "RED");
    EXPECT_EQ(t.get_value("GREEN"), Colour::GREEN);
    // A refused addition must leave no half behind: neither the new keyword nor the new value can
    // be found.
    expect_map_at([&t] { t.get_value("CRIMSON"); });
    expect_map_at([&t] { t.get_name(Colour::BLUE); });

    // Removing by value must clear both directions, or "GREEN" would still lead to a value that
    // has no name.
    t.remove(Colour::GREEN);
    expect_map_at([&t] { t.get_name(Colour::GREEN); });
    expect_map_at([&t] { t.get_value("GREEN"); });
    t.remove(Colour::BLUE);  // absent: nothing happens
    EXPECT_EQ(t.values().size(), 2u);
    EXPECT_EQ(t.names().size(), 2u);
}

// "X" leads to BLUE, so removing GREEN may drop the keyword only if it points at the value being
// removed. Once BLUE goes too, nothing holds "X" and the lookup throws.
TEST(EnumNames, RemovingTheSmallerOfASharedKeywordKeepsTheLargerFindable) {
    k_EnumNames<Colour> t({{Colour::GREEN, "X"}, {Colour::BLUE, "X"}});
    t.remove(Colour::GREEN);
    EXPECT_EQ(t.get_value("X"), Colour::BLUE);
    t.remove(Colour::BLUE);
    expect_map_at([&t] { t.get_value("X"); });
}

// Values must rise strictly from entry to entry: 1 before 0 is refused, and so is 0 twice, even
// with different keywords.
TEST(EnumNames, BuilderRefusesRepeatedOrUnorderedValues) {
    EXPECT_THROW(build_keyword_table<Colour>({{Colour::GREEN, "G"}, {Colour::RED, "R"}}), std::logic_error);
    EXPECT_THROW(build_keyword_table<Colour>({{Colour::RED, "R"}, {Colour::RED, "S"}}), std::logic_error);
}

}  // namespace

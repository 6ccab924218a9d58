/*
 * Checks the mapping between parameter codes and keywords in both directions against a list built
 * independently of the table. Two kinds of lookup are kept apart: the table matches exactly and
 * throws on a miss, while param_from_keyword ignores case and answers NIL for a text it does not
 * know.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/params.hpp"

namespace {

// The 214 keywords in code order, built from the families and the named runs.
std::vector<std::string> expected_keywords() {
    // A keyword's place in this vector is its expected code, so an entry added in the middle
    // shifts every later one.
    std::vector<std::string> k = {"X", "Y", "Z", "ALPHA", "BETA", "GAMMA", "XOF", "YOF", "ZOF", "THI"};
    // Appends prefix0 up to prefix(count - 1): run("DP", 66) gives DP0 to DP65, at codes 15 to 80.
    auto run = [&k](const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) k.push_back(prefix + std::to_string(i));
    };
    run("DE", 5);
    run("DP", 66);
    for (const char* s : {"CUY", "CONY", "CUX", "CONX", "NRAD"}) k.push_back(s);
    run("EP", 66);
    for (const char* s : {"VXP", "VXM", "VYP", "VYM", "PUPIL", "P_VAL", "POL_PLANE", "POL_STATE", "USE_XZ",
                          "FOCAL_MODE", "FTYP", "REPOS", "RDY", "RDX", "GLA", "MGL", "GLS1", "GLS2", "BIR",
                          "UNX", "UNY", "UNZ", "RFR", "IGNR", "DOE", "FLM", "SBS", "TFD", "USE_JM", "JM", "WL",
                          "WT", "TEM", "PRE", "RH", "APDZ", "AUT_APE", "APE", "MX_APE", "OPEN", "DX", "DY",
                          "SZX", "SZY", "ROT"})
        k.push_back(s);
    run("GP", 14);
    for (const char* s : {"EFL", "MAG", "NIL"}) k.push_back(s);
    return k;
}

TEST(ParamKeywords, AllCodesRoundTripInOrder) {
    const auto expected = expected_keywords();
    // Fatal, because the loop below indexes the list up to 213. The parts add up as 10 + 5 + 66 +
    // 5 + 66 + 45 + 14 + 3.
    ASSERT_EQ(expected.size(), 214u);
    const auto& t = keyword_table<k_Type_Params>();
    EXPECT_EQ(t.values().size(), 214u);
    EXPECT_EQ(t.names().size(), 214u);
    EXPECT_EQ(k_num_param_codes, 214);
    for (int code = 0; code < 214; ++code) {
        const auto p = static_cast<k_Type_Params>(code);
        EXPECT_EQ(param_keyword(p), expected[code]) << code;
        EXPECT_EQ(enum_int(t.get_value(expected[code])), code) << expected[code];
    }
}

TEST(ParamKeywords, LandmarksAndRuns) {
    struct Case { const char* keyword; int code; k_Type_Params id; } cases[] = {
        {"X", 0, k_Type_Params::X},       {"THI", 9, k_Type_Params::THI},     {"DE0", 10, k_Type_Params::DE0},
        {"DP65", 80, k_Type_Params::DP65}, {"NRAD", 85, k_Type_Params::NRAD}, {"EP0", 86, k_Type_Params::EP0},
        {"EP65", 151, k_Type_Params::EP65}, {"PUPIL", 156, k_Type_Params::PUPIL},
        {"FOCAL_MODE", 161, k_Type_Params::FOCAL_MODE}, {"RDY", 164, k_Type_Params::RDY},
        {"RH", 186, k_Type_Params::RH},   {"ROT", 196, k_Type_Params::ROT},   {"GP0", 197, k_Type_Params::GP0},
        {"GP13", 210, k_Type_Params::GP13}, {"EFL", 211, k_Type_Params::EFL}, {"NIL", 213, k_Type_Params::NIL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enum_int(c.id), c.code) << c.keyword;
        EXPECT_EQ(param_from_keyword(c.keyword), c.id) << c.keyword;
    }
    // The offset counts within a numbered run: EP0 is 86, so 6 further is 92, EP6.
    EXPECT_EQ(param_offset(k_Type_Params::EP0, 6), k_Type_Params::EP6);
    EXPECT_EQ(param_offset(k_Type_Params::DP0, 65), k_Type_Params::DP65);
}

TEST(ParamKeywords, TableMissesThrowMapAt) {
    // The codes just past either end of the valid range 0 to 213.
    for (int code : {214, -1}) {
        try {
            param_keyword(static_cast<k_Type_Params>(code));
            ADD_FAILURE() << code;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "map::at");
        }
    }
    // The table itself is exact: lower case and texts beyond the runs miss.
    for (const char* text : {"thi", "DP66", "EP66", "GP14", "DE5", "DP00", "EP01", ""}) {
        // DP00 and EP01 miss although their numbers are in range, since the keywords carry no
        // leading zeros.
        EXPECT_THROW(value_of<k_Type_Params>(text), std::out_of_range) << text;
    }
}

TEST(ParamKeywords, ParserUpperCasesAndFallsBackToNil) {
    // Only the case is forgiven: a blank before or after the word is not trimmed and leads to NIL.
    // NIL is also a keyword itself, so a caller cannot tell "nil" from a miss by the result.
    struct Case { const char* text; k_Type_Params want; } cases[] = {
        {"thi", k_Type_Params::THI},     {"Thi", k_Type_Params::THI},       {"gls1", k_Type_Params::GLS1},
        {"use_jm", k_Type_Params::USE_JM}, {"nil", k_Type_Params::NIL},     {"dp65", k_Type_Params::DP65},
        {"WAVELENGTH", k_Type_Params::NIL}, {"DP66", k_Type_Params::NIL},   {"DP00", k_Type_Params::NIL},
        {"GP14", k_Type_Params::NIL},    {"", k_Type_Params::NIL},          {" THI", k_Type_Params::NIL},
        {"THI ", k_Type_Params::NIL},
    };
    for (const auto& c : cases) EXPECT_EQ(param_from_keyword(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace

// The makers' catalogue table read into the two records of each glass: columns
// found by name in any order, comments and CRLF line ends, the defaults of the
// optional data, the units of the expansion, and one problem for each line that
// cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/keyword_tables.hpp"
#include "materials/catalogue_table.hpp"

namespace {

// Rows of one number each, as the factory takes them.
std::vector<double> firsts(const k_GlassTable& t) {
    std::vector<double> v;
    for (const auto& row : t) v.push_back(row.size() == 1 ? row[0] : -999.0);
    return v;
}

const char* const k_header =
    "vd\tglass\tc3_um2\tc2_um2\tc1_um2\tb3\tb2\tb1\tlambda_max_um\tlambda_min_um\tcatalogue\t"
    "temperature_c\td0\td1\td2\te0\te1\tlambda_tk_um\tcte_m30_70_per_k\tdensity_g_cm3\r\n";

}  // namespace

TEST(CatalogueTable, ColumnsByNameAndTheDefaultsOfOptionalData) {
    const std::string text = std::string("# a comment\n\n") + k_header +
                             "64.17\tN-BK7\t103.560653\t0.0200179144\t0.00600069867\t1.01046945\t0.231792344\t"
                             "1.03961212\t2.5\t0.3\tSCHOTT\t20.0\t1.86e-06\t1.31e-08\t-1.37e-11\t4.34e-07\t"
                             "6.27e-10\t0.17\t7.1e-06\t2.51\r\n"
                             "# another\n"
                             "90.288026\tS-FPL52\t226.496541\t-0.0207608925\t0.00699227302\t1.10219763\t0.0335857718\t"
                             "1.06785857\t2.4\t0.29\tOHARA\t25.0\t\t\t\t\t\t\t\t\n"
                             "\tLF7\t100\t0.02\t0.01\t1\t1\t1\t0.7\t0.334\tSCHOTT\t\t\t\t\t\t\t\t\t";
    const k_CatalogueTable t = read_catalogue_table(text);
    ASSERT_TRUE(t.problems.empty()) << t.problems.front().reason;
    ASSERT_EQ(t.glasses.size(), 3u);

    const k_CatalogueTableGlass& bk7 = t.glasses[0];
    EXPECT_EQ(bk7.line, 4u);
    EXPECT_EQ(bk7.catalog, "SCHOTT");
    EXPECT_EQ(bk7.info.name, "N-BK7");
    EXPECT_EQ(bk7.info.density, 2.51);
    EXPECT_EQ(bk7.params.dispersion, static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER));
    EXPECT_EQ(firsts(bk7.params.dispersion_data),
              (std::vector<double>{1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653,
                                   0.3, 2.5}));
    EXPECT_EQ(bk7.params.dndt, static_cast<std::int32_t>(k_Type_DnDt::SCHOTT));
    EXPECT_EQ(firsts(bk7.params.dndt_data),
              (std::vector<double>{1.86e-06, 1.31e-08, -1.37e-11, 4.34e-07, 6.27e-10, 0.17, 20, 20}));
    EXPECT_EQ(bk7.params.alpha, static_cast<std::int32_t>(k_Type_Absorber::ORDINARY));
    EXPECT_EQ(bk7.params.alpha_data.size(), 0u);
    // The expansion model takes 1e-6 per degree.
    EXPECT_EQ(bk7.params.cte, static_cast<std::int32_t>(k_Type_CTE::QUADRATIC));
    ASSERT_EQ(bk7.params.cte_data.size(), 4u);
    EXPECT_NEAR(bk7.params.cte_data[0][0], 7.1, 1e-14);
    EXPECT_EQ(firsts(bk7.params.cte_data)[3], 20.0);

    // No temperature coefficients: the zero set about the data's own temperature;
    // no expansion, no density: none.
    const k_CatalogueTableGlass& fpl52 = t.glasses[1];
    EXPECT_EQ(fpl52.line, 6u);
    EXPECT_EQ(firsts(fpl52.params.dndt_data), (std::vector<double>{0, 0, 0, 0, 0, 0, 25, 25}));
    EXPECT_EQ(fpl52.params.cte_data.size(), 0u);
    EXPECT_EQ(fpl52.info.density, 0.0);
    // No temperature at all: the data are at 20 degrees.
    EXPECT_EQ(firsts(t.glasses[2].params.dndt_data), (std::vector<double>{0, 0, 0, 0, 0, 0, 20, 20}));
}

TEST(CatalogueTable, OneProblemForEachLineThatCannotBeRead) {
    // Columns: glass, catalogue, the formula's eight, temperature_c, d0 .. e1 and
    // lambda_tk_um: 17.
    const std::string header =
        "glass\tcatalogue\tb1\tb2\tb3\tc1_um2\tc2_um2\tc3_um2\tlambda_min_um\tlambda_max_um\t"
        "temperature_c\td0\td1\td2\te0\te1\tlambda_tk_um\n";
    auto line = [](std::vector<std::string> fields) {
        fields.resize(std::max<std::size_t>(fields.size(), 17));
        std::string text = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) text += "\t" + fields[i];
        return text;
    };
    const std::vector<std::string> good = {"G", "X", "1", "1", "1", "0.01", "0.02", "100", "0.3", "2.5"};
    auto with = [&](std::size_t i, const std::string& v) {
        std::vector<std::string> f = good;
        f.resize(17);
        f[i] = v;
        return line(f);
    };
    struct Case {
        std::string row;
        std::string glass, reason;
    };
    const Case cases[] = {
        {with(11, "1e-6"), "G|X", "temperature coefficients d0 to lambda_tk_um in part only"},
        {with(9, ""), "G|X", "no number in column lambda_max_um"},
        {with(3, "1e400"), "G|X", "'1e400' in column b2 is not a number"},
        {with(9, "2.5 "), "G|X", "'2.5 ' in column lambda_max_um is not a number"},
        {with(10, "inf"), "G|X", "'inf' in column temperature_c is not a number"},
        {"G\tX\t1", "G|X", "3 fields, the header has 17"},
        {"G", "", "1 fields, the header has 17"},
        {with(0, ""), "", "no glass name"},
        {with(1, ""), "", "no catalogue name"},
    };
    for (const Case& c : cases) {
        const k_CatalogueTable t = read_catalogue_table(header + line(good) + "\n" + c.row);
        ASSERT_EQ(t.glasses.size(), 1u) << c.row;  // the good line before it
        ASSERT_EQ(t.problems.size(), 1u) << c.row;
        EXPECT_EQ(t.problems[0].line, 3u);
        EXPECT_EQ(t.problems[0].glass, c.glass) << c.row;
        EXPECT_EQ(t.problems[0].reason, c.reason) << c.row;
    }
    // The whole table: nothing read.
    for (const auto& [text, reason] : {std::pair<std::string, std::string>{"", "no header line"},
                                       {"# only\n# comments\n", "no header line"},
                                       {"glass\tcatalogue\tb1\nG\tX\t1\n", "no column b2 in the header"},
                                       {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "no column catalogue in the header"}}) {
        const k_CatalogueTable t = read_catalogue_table(text);
        EXPECT_TRUE(t.glasses.empty());
        ASSERT_EQ(t.problems.size(), 1u) << reason;
        EXPECT_EQ(t.problems[0].line, 0u);
        EXPECT_EQ(t.problems[0].reason, reason);
    }
}

// Rows whose formula and temperature model hold no glass, each one problem:
// the data's temperature beyond those of the air model its index is relative
// to (-40 to 100 degrees: elsewhere it has no index at all), a range without
// the d line, and an index at the d line, at an end of the model's range of
// temperatures (-100 and 140 degrees), that is not finite or lies 0.1 or more
// from nd (from the formula's own index where the row has no nd).
TEST(CatalogueTable, RowsWhoseModelHoldsNoGlass) {
    const std::string header =
        "glass\tcatalogue\tb1\tb2\tb3\tc1_um2\tc2_um2\tc3_um2\tlambda_min_um\tlambda_max_um\t"
        "temperature_c\td0\td1\td2\te0\te1\tlambda_tk_um\tnd\tvd\n";
    const std::vector<std::string> good = {"G",  "X", "1", "1", "1", "0.01", "0.02", "100", "0.3", "2.5",
                                           "20", "0", "0", "0", "0", "0",    "0.17", "",    ""};
    auto row = [&](std::vector<std::pair<std::size_t, std::string>> changes) {
        std::vector<std::string> f = good;
        for (const auto& [i, v] : changes) f[i] = v;
        std::string text = f[0];
        for (std::size_t i = 1; i < f.size(); ++i) text += "\t" + f[i];
        return text;
    };
    // The formula's index at the d line, relative to air at 20 degrees.
    const double s = 0.5875618 * 0.5875618;
    char own[32];
    std::snprintf(own, sizeof own, "%g", std::sqrt(1.0 + s / (s - 0.01) + s / (s - 0.02) + s / (s - 100.0)));
    const std::string at_cold = "its index at the d line at -100 degrees is ";
    struct Case {
        std::string row, starts, ends;
    };
    const Case cases[] = {
        {row({{10, "1e308"}}), "temperature_c 1e+308 is outside the air model's -40 to 100 degrees", ""},
        {row({{10, "-40.01"}}), "temperature_c -40.01 is outside the air model's -40 to 100 degrees", ""},
        {row({{10, "100.01"}}), "temperature_c 100.01 is outside the air model's -40 to 100 degrees", ""},
        {row({{10, "140"}}), "temperature_c 140 is outside the air model's -40 to 100 degrees", ""},
        {row({{8, "0.6"}}), "its range 0.6 to 2.5 um does not hold the d line 0.5875618 um", ""},
        {row({{9, "0.55"}}), "its range 0.3 to 0.55 um does not hold the d line 0.5875618 um", ""},
        {row({{16, "0.5875618"}}), at_cold + "not finite", ""},  // the resonance on the d line
        {row({{11, "1e300"}}), at_cold + "-", std::string(", its formula's at 20 degrees ") + own},
        {row({{11, "1e-2"}}), at_cold + "1.0", std::string(", its formula's at 20 degrees ") + own},
        // nd 0.25 from the formula; F outside the range, so nd and vd are not compared.
        {row({{8, "0.5"}, {17, "1.5"}}), at_cold + "1.7", ", its column nd 1.5"},
    };
    for (const Case& c : cases) {
        const k_CatalogueTable t = read_catalogue_table(header + row({}) + "\n" + c.row);
        ASSERT_EQ(t.glasses.size(), 1u) << c.row;  // the good line before it
        ASSERT_EQ(t.problems.size(), 1u) << c.row;
        EXPECT_EQ(t.problems[0].line, 3u);
        const std::string& reason = t.problems[0].reason;
        EXPECT_EQ(reason.substr(0, c.starts.size()), c.starts) << reason;
        EXPECT_TRUE(reason.size() >= c.ends.size() && reason.substr(reason.size() - c.ends.size()) == c.ends)
            << reason;
        EXPECT_TRUE(t.unchecked.empty());
    }
    // The ends of the air model's temperatures hold a glass.
    for (const char* t : {"-40", "100"}) {
        const k_CatalogueTable ends = read_catalogue_table(header + row({{10, t}}) + "\n");
        EXPECT_EQ(ends.glasses.size(), 1u) << t;
        EXPECT_TRUE(ends.problems.empty()) << t;
    }
    // Without the nd or the vd column no row is checked against them, and the
    // table says so.
    const std::string without_vd = header.substr(0, header.rfind("\tvd"));
    EXPECT_EQ(read_catalogue_table(without_vd + "\n").unchecked, "no column vd in the header");
    EXPECT_EQ(read_catalogue_table(without_vd.substr(0, without_vd.rfind("\tnd")) + "\n").unchecked,
              "no column nd in the header");
}

#include "materials/catalogue_table.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <set>

#include "core/keyword_tables.hpp"
#include "materials/dispersion.hpp"
#include "materials/index_environment.hpp"

namespace {

constexpr std::size_t k_none = static_cast<std::size_t>(-1);
constexpr const char* k_formula_columns[] = {"b1",     "b2",     "b3",            "c1_um2",
                                             "c2_um2", "c3_um2", "lambda_min_um", "lambda_max_um"};
constexpr const char* k_coefficient_columns[] = {"d0", "d1", "d2", "e0", "e1", "lambda_tk_um"};
constexpr double k_default_temperature = 20.0;

// Where each column the glass model takes stands in a line (k_none: not there).
struct Columns {
    std::size_t count = 0;
    std::size_t catalog = k_none, glass = k_none;
    std::size_t formula[8] = {k_none, k_none, k_none, k_none, k_none, k_none, k_none, k_none};
    std::size_t temperature = k_none;
    std::size_t coefficient[6] = {k_none, k_none, k_none, k_none, k_none, k_none};
    std::size_t density = k_none, expansion = k_none;
    std::size_t nd = k_none, vd = k_none;
};

// The lines of the makers' nd and vd (micrometres), and how far a row's own
// formula may stray from its published, rounded nd and vd: the makers' rows
// agree to within these.
constexpr double k_line_d = 0.5875618, k_line_F = 0.4861327, k_line_C = 0.6562725;
constexpr double k_nd_tolerance = 5e-6, k_vd_tolerance = 0.01;
// At both ends of the temperature range of its index model a glass's index
// at the d line stays this close to its nd: a temperature model that moves it
// further (a coefficient out by powers of ten, a resonance on the d line)
// holds no glass.
constexpr double k_nd_reach = 0.1;

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return;
        line.remove_prefix(tab + 1);
    }
}

// The first column of that name, else k_none.
std::size_t column_of(const std::vector<std::string_view>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    return k_none;
}

// The columns of a header line, or why it cannot be read: the first column
// named twice, else the first required column it lacks.
Columns read_header(const std::vector<std::string_view>& header, std::string& problem) {
    Columns c;
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < header.size() && problem.empty(); ++i)
        if (!header[i].empty() && !seen.insert(header[i]).second)
            problem = "column " + std::string(header[i].substr(0, 24)) + " twice in the header";
    if (!problem.empty()) return c;
    std::string missing;
    c.count = header.size();
    c.catalog = column_of(header, "catalogue");
    c.glass = column_of(header, "glass");
    for (std::size_t i = 0; i < 8; ++i) c.formula[i] = column_of(header, k_formula_columns[i]);
    c.temperature = column_of(header, "temperature_c");
    for (std::size_t i = 0; i < 6; ++i) c.coefficient[i] = column_of(header, k_coefficient_columns[i]);
    c.density = column_of(header, "density_g_cm3");
    c.expansion = column_of(header, "cte_m30_70_per_k");
    c.nd = column_of(header, "nd");
    c.vd = column_of(header, "vd");
    if (c.catalog == k_none) missing = "catalogue";
    else if (c.glass == k_none) missing = "glass";
    for (std::size_t i = 0; i < 8 && missing.empty(); ++i)
        if (c.formula[i] == k_none) missing = k_formula_columns[i];
    if (!missing.empty()) problem = "no column " + missing + " in the header";
    return c;
}

// Reads the field of one column of a line: false with the reason when it holds
// something other than a finite number; an empty field, or no such column, gives
// no value.
bool read_number(const std::vector<std::string_view>& fields, std::size_t column, const char* name,
                 std::optional<double>& value, std::string& reason) {
    value.reset();
    if (column == k_none || fields[column].empty()) return true;
    const std::string_view f = fields[column];
    double v = 0.0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (ec != std::errc() || end != f.data() + f.size() || !std::isfinite(v)) {
        reason = "'" + std::string(f.substr(0, 24)) + "' in column " + name + " is not a number";
        return false;
    }
    value = v;
    return true;
}

// With that many decimals, or (decimals < 0) as the shortest of six digits.
std::string number_text(double v, int decimals) {
    char b[32];
    if (decimals < 0) std::snprintf(b, sizeof b, "%g", v);
    else std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// The index the formula of a row gives at a wavelength (um), relative to air
// at the data's temperature.
double formula_index(const double* f, double wl) {
    const double s = wl * wl;
    return std::sqrt(1.0 + f[0] * s / (s - f[3]) + f[1] * s / (s - f[4]) + f[2] * s / (s - f[5]));
}

// A formula whose ends are reversed, or which does not give the row's own nd
// and vd (where the row has them and the d, F and C lines lie in its range):
// false with the reason.
bool formula_agrees(const Columns& c, const std::vector<std::string_view>& fields, const double* f,
                    std::string& reason) {
    if (f[6] > f[7]) {
        reason = "lambda_min_um " + number_text(f[6], -1) + " is above lambda_max_um " + number_text(f[7], -1);
        return false;
    }
    std::optional<double> nd, vd;
    if (!read_number(fields, c.nd, "nd", nd, reason) || !read_number(fields, c.vd, "vd", vd, reason)) return false;
    if (!(f[6] <= k_line_F && k_line_C <= f[7])) return true;
    const double n_d = formula_index(f, k_line_d);
    const double v_d = (n_d - 1.0) / (formula_index(f, k_line_F) - formula_index(f, k_line_C));
    if (nd && !(std::fabs(n_d - *nd) <= k_nd_tolerance)) {
        reason = "its formula gives nd " + number_text(n_d, 6) + ", its column nd " + std::string(fields[c.nd]);
        return false;
    }
    if (vd && !(std::fabs(v_d - *vd) <= k_vd_tolerance)) {
        reason = "its formula gives vd " + number_text(v_d, 3) + ", its column vd " + std::string(fields[c.vd]);
        return false;
    }
    return true;
}

// A formula and temperature model a glass can have: the data's temperature
// among those of the air its index is relative to (the reference air model
// makes it absolute there, and has no index elsewhere), the range of the
// formula holding the d line, and the
// index at the d line, at both ends of the model's temperature range (1 atm),
// finite and within k_nd_reach of the row's nd (of the formula's own index at
// the d line where the row has no nd). False with the reason. A model that
// cannot be built at all is left to the glass's own refusal when it is loaded.
bool model_holds(const double* formula, const double* schott, const std::optional<double>& nd,
                 std::string& reason) {
    const double temperature = schott[7];
    const k_EnvRanges air = reference_air_ranges();
    if (!(air.tem_min <= temperature && temperature <= air.tem_max)) {
        reason = "temperature_c " + number_text(temperature, -1) + " is outside the air model's " +
                 number_text(air.tem_min, -1) + " to " + number_text(air.tem_max, -1) + " degrees";
        return false;
    }
    if (!(formula[6] <= k_line_d && k_line_d <= formula[7])) {
        reason = "its range " + number_text(formula[6], -1) + " to " + number_text(formula[7], -1) +
                 " um does not hold the d line " + number_text(k_line_d, 7) + " um";
        return false;
    }
    k_Params_Schott s;
    s.D0 = schott[0];
    s.D1 = schott[1];
    s.D2 = schott[2];
    s.E0 = schott[3];
    s.E1 = schott[4];
    s.lTK = schott[5];
    s.T_ref = schott[6];
    s.T_mes = schott[7];
    std::unique_ptr<k_Sellmeier_Dispersion> model;
    try {
        model = std::make_unique<k_Sellmeier_Dispersion>(std::valarray<double>(formula, 8),
                                                         std::make_unique<k_Schott_dndt>(s, s));
    } catch (const std::exception&) {
        return true;
    }
    const double reference = nd ? *nd : formula_index(formula, k_line_d);
    const std::string reference_text = nd ? "its column nd " + number_text(*nd, -1)
                                          : "its formula's at " + number_text(temperature, -1) + " degrees " +
                                                number_text(reference, -1);
    const k_EnvRanges ranges = model->environment().ranges();
    for (const double t : {ranges.tem_min, ranges.tem_max}) {
        k_IndexQuery q;
        q.wl = k_line_d;
        q.tem = t;
        q.pre = 1.0;
        const bool indexed = model->evaluate(q) == k_Type_MaterialStatus::SUCCESS && std::isfinite(q.n);
        const std::string at = " at the d line at " + number_text(t, -1) + " degrees";
        if (!indexed) {
            reason = "its index" + at + " is not finite";
            return false;
        }
        if (!(std::fabs(q.n - reference) < k_nd_reach)) {
            reason = "its index" + at + " is " + number_text(q.n, -1) + ", " + reference_text;
            return false;
        }
    }
    return true;
}

k_GlassTable one_number_rows(const double* v, std::size_t n) {
    k_GlassTable t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = std::valarray<double>(v[i], 1);
    return t;
}

// The glass of one line, or false with the reason.
bool read_glass(const Columns& c, const std::vector<std::string_view>& fields, k_CatalogueTableGlass& g,
                std::string& reason) {
    std::optional<double> v;
    double formula[8];
    for (std::size_t i = 0; i < 8; ++i) {
        if (!read_number(fields, c.formula[i], k_formula_columns[i], v, reason)) return false;
        if (!v) {
            reason = std::string("no number in column ") + k_formula_columns[i];
            return false;
        }
        formula[i] = *v;
    }
    if (!formula_agrees(c, fields, formula, reason)) return false;
    if (!read_number(fields, c.temperature, "temperature_c", v, reason)) return false;
    const double temperature = v.value_or(k_default_temperature);
    double schott[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, temperature, temperature};
    std::size_t given = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!read_number(fields, c.coefficient[i], k_coefficient_columns[i], v, reason)) return false;
        if (v) {
            schott[i] = *v;
            ++given;
        }
    }
    if (given != 0 && given != 6) {
        reason = "temperature coefficients d0 to lambda_tk_um in part only";
        return false;
    }
    std::optional<double> nd;
    if (!read_number(fields, c.nd, "nd", nd, reason) || !model_holds(formula, schott, nd, reason)) return false;
    if (!read_number(fields, c.density, "density_g_cm3", v, reason)) return false;
    g.info.density = v.value_or(0.0);
    if (!read_number(fields, c.expansion, "cte_m30_70_per_k", v, reason)) return false;

    k_Params_GlassFactory& p = g.params;
    p.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
    p.dispersion_data = one_number_rows(formula, 8);
    p.dndt = static_cast<std::int32_t>(k_Type_DnDt::SCHOTT);
    p.dndt_data = one_number_rows(schott, 8);
    p.alpha = static_cast<std::int32_t>(k_Type_Absorber::ORDINARY);
    p.cte = static_cast<std::int32_t>(k_Type_CTE::QUADRATIC);
    if (v) {
        // The model's coefficients are in 1e-6 per degree.
        const double cte[4] = {*v * 1e6, 0.0, 0.0, k_default_temperature};
        p.cte_data = one_number_rows(cte, 4);
    }
    return true;
}

}  // namespace

k_CatalogueTable read_catalogue_table(std::string_view text) {
    k_CatalogueTable table;
    Columns columns;
    bool have_header = false;
    std::vector<std::string_view> fields;
    std::uint64_t number = 0;
    // A byte-order mark is no part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        split_fields(line, fields);
        if (!have_header) {
            std::string problem;
            columns = read_header(fields, problem);
            if (!problem.empty()) {
                table.problems.push_back({0, "", problem});
                return table;
            }
            have_header = true;
            if (columns.nd == k_none || columns.vd == k_none)
                table.unchecked = std::string("no column ") + (columns.nd == k_none ? "nd" : "vd") + " in the header";
            continue;
        }
        k_CatalogueTableProblem problem{number, "", ""};
        if (fields.size() > columns.catalog && fields.size() > columns.glass &&
            !fields[columns.glass].empty() && !fields[columns.catalog].empty())
            problem.glass = std::string(fields[columns.glass]) + "|" + std::string(fields[columns.catalog]);
        if (fields.size() != columns.count) {
            problem.reason = std::to_string(fields.size()) + " fields, the header has " + std::to_string(columns.count);
        } else if (fields[columns.glass].empty()) {
            problem.reason = "no glass name";
        } else if (fields[columns.catalog].empty()) {
            problem.reason = "no catalogue name";
        } else if (fields[columns.catalog].find('|') != std::string_view::npos) {
            problem.reason = "a catalogue name holds no '|'";
        } else {
            k_CatalogueTableGlass g;
            g.line = number;
            g.catalog = std::string(fields[columns.catalog]);
            g.info.name = std::string(fields[columns.glass]);
            if (read_glass(columns, fields, g, problem.reason)) {
                table.glasses.push_back(std::move(g));
                continue;
            }
        }
        table.problems.push_back(std::move(problem));
    }
    if (!have_header) table.problems.push_back({0, "", "no header line"});
    return table;
}

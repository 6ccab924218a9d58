/*
 * Turns numeric model kinds and their tables into model objects and assembles the glass class that
 * the grin type selects. make_glass_from_params builds the expansion, absorption and environment
 * models, moves the last into the dispersion model, and hands the results to the glass
 * constructor. A builder returns null for an unknown kind or a table of the wrong shape and leaves
 * the refusal to that constructor. The name functions depend only on the separator.
 */
#include "materials/glass_factory.hpp"

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "materials/grin.hpp"
#include "materials/index_environment.hpp"

namespace {

bool has_empty_row(const k_GlassTable& t) {
    for (const auto& row : t)
        if (row.size() == 0) return true;
    return false;
}

bool rows_as_long_as_first(const k_GlassTable& t) {
    for (const auto& row : t)
        if (row.size() != t[0].size()) return false;
    return true;
}

// The first values of the nine rows of a gas group.
k_Params_Gas gas_params(const k_GlassTable& t) {
    k_Params_Gas p;
    p.A = t[0][0];
    p.B = t[1][0];
    p.C = t[2][0];
    p.D = t[3][0];
    p.E = t[4][0];
    p.F = t[5][0];
    p.T_m = t[6][0];
    p.wl_min = t[7][0];
    p.wl_max = t[8][0];
    return p;
}

// Rules out empty rows because the builders read t[i][0], which valarray does not bounds-check.
// Longer rows pass, and only their first value is used.
bool fits(const k_GlassTable& t, std::size_t rows) { return t.size() == rows && !has_empty_row(t); }

}  // namespace

std::unique_ptr<k_CTE_Interface> k_GlassFactory::make_cte_model(std::int32_t kind,
                                                                const k_GlassTable& t) const {
    if (kind != static_cast<std::int32_t>(k_Type_CTE::QUADRATIC)) return nullptr;
    // No data at all selects the defaults, while a table with a row count other than four is
    // refused.
    if (t.size() == 0) return std::make_unique<k_Quad_CTE>();
    if (!fits(t, 4)) return nullptr;
    return std::make_unique<k_Quad_CTE>(t[0][0], t[1][0], t[2][0], t[3][0]);
}

std::unique_ptr<k_Transmitance_Interface> k_GlassFactory::make_absorber_model(
    std::int32_t kind, const k_GlassTable& t) const {
    if (kind == static_cast<std::int32_t>(k_Type_Absorber::ORDINARY)) return std::make_unique<k_OrdAbsorber>();
    if (kind != static_cast<std::int32_t>(k_Type_Absorber::INTERPOLATE)) return nullptr;
    if (t.size() < 2 || t[0].size() < 2 || !rows_as_long_as_first(t)) return nullptr;
    // The first column is not part of the curve. Rows {x, 0.4, 0.5, 0.6} and {10, 0.99, 0.98,
    // 0.97} give n = 3, the three pairs from 0.4 to 0.6, and 10 as the separate third argument.
    // The size test above keeps n at 1 or more.
    const std::size_t n = t[0].size() - 1;
    const std::valarray<double> wl = t[0][std::slice(1, n, 1)];
    const std::valarray<double> tr = t[1][std::slice(1, n, 1)];
    return std::make_unique<k_Ord_lerp_Absorber>(wl, tr, t[1][0]);
}

std::unique_ptr<k_IndexEnvAdj_Interface> k_GlassFactory::make_index_env_model(
    std::int32_t kind, const k_GlassTable& t) const {
    if (kind == static_cast<std::int32_t>(k_Type_DnDt::GAS)) {
        if (t.size() == 0) return std::make_unique<k_Gas_dndtdp>(k_Params_Gas{});
        if (!fits(t, 9)) return nullptr;
        return std::make_unique<k_Gas_dndtdp>(gas_params(t));
    }
    if (kind == static_cast<std::int32_t>(k_Type_DnDt::SCHOTT)) {
        if (t.size() == 0) return std::make_unique<k_Schott_dndt>(k_Params_Schott{}, k_Params_Schott{});
        if (!fits(t, 8)) return nullptr;
        k_Params_Schott s;
        s.D0 = t[0][0];
        s.D1 = t[1][0];
        s.D2 = t[2][0];
        s.E0 = t[3][0];
        s.E1 = t[4][0];
        s.lTK = t[5][0];
        s.T_ref = t[6][0];
        s.T_mes = t[7][0];
        return std::make_unique<k_Schott_dndt>(s, s);
    }
    return nullptr;
}

std::unique_ptr<k_Dispersor_Interface> k_GlassFactory::make_dispersor_model(
    std::int32_t kind, const k_GlassTable& t, std::unique_ptr<k_IndexEnvAdj_Interface>&& env) const {
    if (kind == static_cast<std::int32_t>(k_Type_Dispersion::GAS)) {
        if (t.size() == 0) return std::make_unique<k_Gas_Dispersion>(k_Params_Gas{}, std::move(env));
        if (!fits(t, 9)) return nullptr;
        return std::make_unique<k_Gas_Dispersion>(gas_params(t), std::move(env));
    }
    if (kind == static_cast<std::int32_t>(k_Type_Dispersion::INTERPOLATE)) {
        if (t.size() < 2 || !rows_as_long_as_first(t)) return nullptr;
        const std::size_t n = t[0].size();
        std::valarray<std::complex<double>> idx(n);
        // Row 1 is the real part and row 2, if given, the imaginary part: {0.4, 0.5} with {1.53,
        // 1.52} gives 1.53+0i and 1.52+0i.
        for (std::size_t j = 0; j < n; ++j) idx[j] = {t[1][j], t.size() > 2 ? t[2][j] : 0.0};
        return std::make_unique<k_OrdInterpolate_Dispersion>(t[0], idx, std::move(env));
    }
    if (kind == static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER)) {
        // Unlike the gas model this one has no defaults, so an empty table gives null too.
        if (!fits(t, 8)) return nullptr;
        std::valarray<double> c(8);
        for (std::size_t i = 0; i < 8; ++i) c[i] = t[i][0];
        return std::make_unique<k_Sellmeier_Dispersion>(c, std::move(env));
    }
    return nullptr;
}

std::shared_ptr<k_Glass> k_GlassFactory::make_glass_from_params(const k_Params_GlassInformation& info,
                                                                const k_Params_GlassFactory& p) const {
    auto cte = make_cte_model(p.cte, p.cte_data);
    auto absorber = make_absorber_model(p.alpha, p.alpha_data);
    auto env = make_index_env_model(p.dndt, p.dndt_data);
    auto disp = make_dispersor_model(p.dispersion, p.dispersion_data, std::move(env));
    // The last constructor argument is the parameter count N: 0 for a plain glass, 3 or 2 for the
    // others. A grin value without a case ends at the throw.
    switch (static_cast<k_Type_GRIN>(info.grin)) {
        case k_Type_GRIN::NONE:
            return std::make_shared<k_Glass>(info, std::move(disp), std::move(cte), std::move(absorber), 0);
        case k_Type_GRIN::MAX_EYE:
            return std::make_shared<k_GRIN_MaxEye>(info, std::move(disp), std::move(cte),
                                                   std::move(absorber), 3);
        case k_Type_GRIN::RADIAL:
            return std::make_shared<k_GRIN_Radial>(info, std::move(disp), std::move(cte),
                                                   std::move(absorber), 2);
    }
    throw APPception("Could not construct glass: Invalid grin type!");
}

int k_GlassFactory::classify_glass_name(const std::string& name) const {
    if (name == "AIR" || name == "VACUUM" || name == "WATER") return 0;
    if (name.empty() || separator.empty()) return 1;
    const std::size_t at = name.find_last_of(separator);
    // For "G1|CAT" at is 2 and the class is 2; for "G1|" at is the last character and the class is
    // 1.
    if (at == std::string::npos || at == name.size() - 1) return 1;
    return 2;
}

void k_GlassFactory::qualify_glass_name(std::string& name, const std::string& catalog) const {
    if (catalog.empty()) return;
    // With the separator "|" and the catalogue "CAT", both "G1" and "G1|" become "G1|CAT".
    const bool ends_with_it = separator.size() == 1 && !name.empty() && name.back() == separator[0];
    if (!ends_with_it) name += separator;
    name += catalog;
}

std::string k_GlassFactory::catalog_glass_part(const std::string& name) const {
    if (classify_glass_name(name) != 2) return "";
    // Class 2 guarantees a separator with text after it. Without the test above, a plain name
    // would give npos, npos + 1 would wrap to 0, and the whole name would come back.
    return to_upper(name.substr(name.find_last_of(separator) + 1));
}

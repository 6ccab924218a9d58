#pragma once
// The makers' glass catalogues as a table of text: one glass a line, its fields
// separated by tabs, under a header line that names the columns (each once); lines
// that begin with "#" and empty lines are comments, a byte-order mark at the start
// is nothing. Columns are found by name, in any order; columns the glass model
// does not take (the maker's status, say) are left for the reader of the file.
//
//   catalogue, glass                   the catalogue and the glass name (required)
//   b1 b2 b3 c1_um2 c2_um2 c3_um2      three-term Sellmeier formula of the index
//                                      relative to air, wavelength in um (required)
//   lambda_min_um, lambda_max_um       the range of the formula (required, the
//                                      lower end first)
//   nd, vd                             the maker's index at the d line and Abbe
//                                      number: a row whose formula strays from
//                                      them by more than 5e-6 or 0.01 is not read
//                                      (without either column no row is checked
//                                      against them, and the table says so)
//   temperature_c                      the temperature of the index data; 20 when
//                                      empty
//   d0 d1 d2 e0 e1 lambda_tk_um        the temperature coefficients of the index
//                                      (the SCHOTT model, about the data's
//                                      temperature); all six or none
//   density_g_cm3                      density
//   cte_m30_70_per_k                   linear expansion, 1/K, over -30..70 degrees
//
// A row whose formula and temperature model hold no glass is not read either:
// a data temperature outside the temperatures of the reference air model its
// index is relative to (-40 to 100 degrees), a range of the formula
// that does not hold the d line, or an index at the d line that is not finite,
// or lies 0.1 or more from nd (from the formula's own index at the d line in a
// row without nd), at either end of the temperature range of the index model
// (-100 and 140 degrees). An empty optional field, or an optional
// column that is not there, leaves the glass without that datum. Each glass becomes the two records of a catalogue
// glass: SELLMEIER dispersion, the SCHOTT index model from the coefficients (zero
// without them) with both its temperatures the data's, the QUADRATIC expansion
// model with the constant coefficient (none without it) and no absorption.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "materials/glass_params.hpp"

struct k_CatalogueTableGlass {
    std::uint64_t line = 0;  // in the text, from 1
    std::string catalog;
    k_Params_GlassInformation info;
    k_Params_GlassFactory params;
};

// What keeps a glass of the table, or the whole table, from being read: line 0
// for the table ("no header line", "no column b1 in the header"), else the line
// of the glass with its name as NAME|CATALOGUE when the line gives one.
struct k_CatalogueTableProblem {
    std::uint64_t line = 0;
    std::string glass;
    std::string reason;
};

struct k_CatalogueTable {
    std::vector<k_CatalogueTableGlass> glasses;
    std::vector<k_CatalogueTableProblem> problems;
    // Why no row is checked against the makers' nd and vd ("no column nd in
    // the header"), else empty.
    std::string unchecked;
};

k_CatalogueTable read_catalogue_table(std::string_view text);

// The listing of a surface: its table of two lines and the blocks of its media,
// diffractive term, repositioning and aperture, at the display zoom position,
// in the console's precision and column width.
#include <iomanip>
#include <string>

#include "base/console.hpp"
#include "base/infinity.hpp"
#include "base/listing_stream.hpp"
#include "base/near_zero.hpp"
#include "core/denizen_escort.hpp"
#include "core/display_label.hpp"
#include "core/zoom_state.hpp"
#include "materials/glasses_in_use.hpp"
#include "surfaces/sphere.hpp"

namespace {

using P = k_Type_Params;

int column_width() { return static_cast<int>(g_console.column_width); }

// The value right-aligned in a field of w characters.
template <class T>
void field(std::ostream& out, int w, const T& value) {
    // setw holds for the next insertion only, so each column needs its own call. It sets a minimum
    // width: longer text is not cut and pushes the later columns to the right.
    out << std::right << std::setw(w) << value;
}

// Whether a 4-vector is shown: not all zero (a NaN counts as not zero).
bool shown(const Eigen::Vector4d& v) { return !(v.squaredNorm() == 0.0); }

}  // namespace

std::string k_Sphere::listing() { return surface_listing() + shape_listing(); }

// Starts with the line break instead of ending with one, so that lines can be appended one after
// another to a listing that has no trailing break.
std::string k_Sphere::parameter_line(std::uint64_t index) const {
    const k_Variator& p = params[index];
    k_oStringStrm out;
    out << "\n" << prm_names[index] << ": " << p.value_at(g_display_zoom) << p.zoom_marker();
    return out.str();
}

std::string k_Sphere::surface_listing() const {
    const std::uint64_t Z = g_display_zoom;
    const int W = column_width();
    // The list a surface belongs to is read from its label. It decides the layout: one MED column
    // for a sequential surface, GLS1 and GLS2 for the others.
    const bool sequential = k_DenizenEscort(label).get_item_id() == keyword_of(k_Type_Denizens::S);
    const bool transmits = interaction.value_at(Z) == static_cast<unsigned long long>(k_Type_Interaction::TRANSMIT);

    std::string name1 = material_at(true, Z)->get_name();
    std::string name2 = material_at(false, Z)->get_name();
    // Kept as a copy because the mirror case below replaces it along with the name.
    std::string mark2 = gls2_material.zoom_marker();
    if (sequential && !transmits) {
        // A mirror shows the medium the ray returns into.
        name2 = name1;
        mark2 = "---";
    }
    // Comes after the mirror substitution, so a default glass copied into name2 is blanked too.
    // With list_all set, both names stay.
    if (!g_console.list_all) {
        const std::string& plain = glasses_in_use().get_default_glass();
        if (name1 == plain) name1.clear();
        if (name2 == plain) name2.clear();
    }

    // Each tag brings its own trailing blank, so they join without separators. An ignored surface
    // with an automatic aperture and no repositioning gives just "Ignored ".
    std::string tags;
    if (ignore_flag.value_at(Z)) tags += "Ignored ";
    if (ape_kind() != k_Type_Aperture::AUTO) tags += keyword_of(ape_kind()) + " ";
    if (repos_kind() != k_Type_CoordMode::NONE) tags += keyword_of(repos_kind()) + " ";

    const double c = curvature(Z);
    // The surface stores curvature while the table shows a radius: a curvature of 0.02 is listed
    // as 50. The flat case is left to reciprocal_or_flat, which avoids a plain division by zero
    // here.
    const double rdy = reciprocal_or_flat(c);
    const k_Variator& thi = params[static_cast<std::uint64_t>(P::THI)];
    // Glass names are shortened to the column width, since field alone would let a long name shift
    // the rest of the line.
    auto cut = [W](const std::string& text) { return k_oStringStrm::clip_string(text, static_cast<std::uint64_t>(W), true); };

    k_oStringStrm out;
    // Zoom positions count from zero inside and from one in the listing, so position 0 is headed
    // "Z1:".
    field(out, 4, "Z" + std::to_string(Z + 1) + ":");
    out << " ";
    field(out, 7, "LBL");
    out << " ";
    field(out, 10, "TYP");
    out << " ";
    field(out, W, "RDY");
    out << "    ";
    field(out, W, "THI");
    out << "    ";
    // This choice of columns must match the one in the value line below, or values end up under
    // the wrong headings.
    if (sequential) {
        field(out, W, "MED");
    } else {
        field(out, W, "GLS1");
        out << "    ";
        field(out, W, "GLS2");
    }
    out << "    ";
    field(out, W, "RFR");
    out << "    ";
    field(out, W, "AUT_APE");
    out << "    " << "COMMENT" << "\n";

    field(out, 4, to_display_label(label));
    out << " ";
    field(out, 7, comment);
    out << " ";
    field(out, 10, keyword_of(static_cast<k_Type_SurfType>(surf_type)));
    out << " ";
    field(out, W, rdy);
    // Headings are four blanks apart, while here a zoom marker and one blank fill that gap; the
    // columns line up for markers of three characters, such as "---".
    out << params[cuy_index].zoom_marker() << " ";
    field(out, W, thi.value_at(Z));
    out << thi.zoom_marker() << " ";
    if (sequential) {
        field(out, W, cut(name2));
        out << mark2 << " ";
    } else {
        field(out, W, cut(name1));
        out << gls1_material.zoom_marker() << " ";
        field(out, W, cut(name2));
        out << gls2_material.zoom_marker() << " ";
    }
    field(out, W, keyword_of(static_cast<k_Type_Interaction>(interaction.value_at(Z))));
    out << interaction.zoom_marker() << " ";
    field(out, W, aut_ape.value_at(Z));
    out << "    " << tags << "\n";

    std::string text = out.str();
    // A block with nothing to show returns an empty string and adds no line. The break is put in
    // front of each block, so the blocks need none at their end.
    for (const std::string& block : {media_listing(), diffractor_listing(), repositioning_listing(), aperture_listing()})
        if (!block.empty()) text += "\n" + block;
    return text;
}

std::string k_Sphere::media_listing() const {
    const std::uint64_t Z = g_display_zoom;
    k_oStringStrm out;
    // A null film skips the taper as well, because the taper is tested only inside this branch.
    if (const Film& f = film.ref_at(Z)) {
        out << " Film: " << f->get_label() << " " << film.zoom_marker() << "\t"
            << "On: " << (film_on_gls1.value_at(Z) ? "GL1" : "GL2");
        // Transposed so that the four numbers print in one row; Eigen would print the column
        // vector on four lines.
        if (const Eigen::Vector4d& taper = film_deviation.ref_at(Z); shown(taper))
            out << "\n" << " Taper: " << taper.transpose() << "\t" << film_deviation.zoom_marker();
    }
    // The matrix prints over several lines, so it starts on a line of its own below its heading.
    if (use_jones.value_at(Z)) out << "\n" << " Jones Matrix: " << jones.zoom_marker() << "\n" << jones.ref_at(Z);
    if (const Eigen::Vector4d& a = apodization.ref_at(Z); shown(a))
        out << "\n" << " Apodization: " << a.transpose() << "\t" << apodization.zoom_marker();
    return out.str();
}

std::string k_Sphere::diffractor_listing() const {
    const k_Type_Diffractor kind = doe_mode();
    if (kind == k_Type_Diffractor::NONE) return {};
    const std::uint64_t Z = g_display_zoom;
    const int W = column_width();
    k_oStringStrm out;
    out << "Diffractor: " << keyword_of(kind) << "\n";
    field(out, W, " ");
    // Relies on DE0 to DE4 being consecutive codes, which param_offset steps through; the value
    // loop below walks the same five in the same order.
    for (std::int32_t k = 0; k < 5; ++k) {
        field(out, W, param_keyword(param_offset(P::DE0, k)));
        out << (k < 4 ? "     " : "    \n");
    }
    field(out, W, "DEs: ");
    out << " ";
    for (std::int32_t k = 0; k < 5; ++k) {
        const k_Variator& de = params[static_cast<std::uint64_t>(param_offset(P::DE0, k))];
        if (k > 0) out << " ";
        field(out, W, de.value_at(Z));
        out << " " << de.zoom_marker();
    }
    if (kind == k_Type_Diffractor::ZERNIKE) {
        out << "\nZernike Coefficients:\n";
        // Every coefficient from DP0 to DP65 is listed, zeros included, one to a line.
        for (std::int32_t k = 0; k < 66; ++k) {
            const k_Variator& dp = params[static_cast<std::uint64_t>(param_offset(P::DP0, k))];
            field(out, W, " ");
            field(out, W, "DP" + std::to_string(k));
            out << " ";
            field(out, W, dp.value_at(Z));
            out << " " << dp.zoom_marker() << "\n";
        }
    }
    return out.str();
}

std::string k_Sphere::repositioning_listing() const {
    const k_Type_CoordMode mode = repos_kind();
    if (mode == k_Type_CoordMode::NONE) return {};
    const std::uint64_t Z = g_display_zoom;
    const int W = column_width();
    k_oStringStrm out;
    out << "Repositioning: " << keyword_of(mode) << "\n";
    field(out, W, " ");
    out << " ";
    field(out, W, "X");
    out << "     ";
    field(out, W, "Y");
    out << "     ";
    field(out, W, "Z");
    out << "    \n";
    // Writes one titled row of three parameters, each with its zoom marker. The last row omits the
    // line break because surface_listing supplies the one before the next block.
    auto row = [&](const char* title, P a, P b, P c, bool last) {
        field(out, W, title);
        out << " ";
        for (const P code : {a, b, c}) {
            const k_Variator& p = params[static_cast<std::uint64_t>(code)];
            // The first column is recognised by its code, not by a counter, so the three codes of
            // a row must differ.
            if (code != a) out << " ";
            field(out, W, p.value_at(Z));
            out << p.zoom_marker();
        }
        if (!last) out << "\n";
    };
    row("DEC: ", P::X, P::Y, P::Z, false);
    row("TILT: ", P::ALPHA, P::BETA, P::GAMMA, false);
    row("OFFSET: ", P::XOF, P::YOF, P::ZOF, true);
    return out.str();
}

/*
 * Turns the stored aperture parameters of a surface into what ray tracing and display need: a
 * cache for the containment test, a bounding box, default sizes for a new mode, a text listing and
 * the clear intervals along an axis. Parameters live in reactors; update_rotation and then
 * update_geometry copy them into the cache, in that order because the box is built from the turned
 * corners. The sections mix both sources: sizes and mode come straight from the reactors, centre
 * and turn from the cache, so they need a refresh after a change as well.
 */
#include "surfaces/surface_aperture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <type_traits>

#include "base/console.hpp"
#include "base/listing_stream.hpp"

namespace {

constexpr double sqrt2 = 1.4142135623730951;
constexpr double sqrt3 = 1.7320508075688772;
constexpr double pi = 3.141592653589793;
constexpr double huge = std::numeric_limits<double>::max();

// The stored code is cast without a range check. A code outside the five modes reaches the default
// branches of the switches here: no default sizes, a zero box, no section.
k_Type_Aperture mode_of(const k_Reactor<unsigned long long>& ape) {
    return static_cast<k_Type_Aperture>(ape.ref_at(0));
}

}  // namespace

k_SurfApr_Intrf::k_SurfApr_Intrf() {
    // Eigen fills row by row, so this is cos 60, -sin 60 / sin 60, cos 60.
    rot60 << 0.5, -0.8660254037844386, 0.8660254037844386, 0.5;
    // NaN marks a position without a radius of its own, which falls back to AUT_APE. The zero
    // squares let only the vertex pass in AUTO mode until the first refresh.
    clip_radius.fill(std::numeric_limits<double>::quiet_NaN());
    aut_clip_sq.fill(0.0);
}

double k_SurfApr_Intrf::get_semi_aperture() const {
    return mode_of(ape_mode) == k_Type_Aperture::AUTO ? aut_ape.ref_at(0) : mx_ape.ref_at(0);
}

double k_SurfApr_Intrf::bounding_semi_aperture() const {
    return mode_of(ape_mode) == k_Type_Aperture::AUTO ? 0.0 : mx_ape.ref_at(0);
}

k_Ape_Info k_SurfApr_Intrf::get_ape_info() const {
    k_Ape_Info i;
    i.aut_ape = aut_ape.ref_at(0);
    i.mx_ape = mx_ape.ref_at(0);
    i.szx = szx.ref_at(0);
    i.szy = szy.ref_at(0);
    i.dx = dx.ref_at(0);
    i.dy = dy.ref_at(0);
    i.rot = rot.ref_at(0);
    i.open = open.value_at(0);
    i.ape = static_cast<std::int32_t>(ape_mode.ref_at(0));
    return i;
}

std::string k_SurfApr_Intrf::aperture_listing() const {
    const k_Type_Aperture mode = mode_of(ape_mode);
    if (mode == k_Type_Aperture::AUTO) return {};
    k_oStringStrm s;
    const int w = static_cast<int>(g_console.column_width);
    s << "APE MODE: " << keyword_table<k_Type_Aperture>().get_name(mode) << "\n\t";
    // The width set by setw lasts for one insertion, so it is repeated for each field. The last
    // head carries the line end, which counts as one of its characters.
    for (const char* head : {"MX_APE", "SZX", "SZY", "DX", "DY", "ROT", "OPEN", "AUT_APE\n"})
        s << std::right << std::setw(w) << head;
    s << '\t';
    for (double v : {mx_ape.ref_at(0), szx.ref_at(0), szy.ref_at(0), dx.ref_at(0), dy.ref_at(0), rot.ref_at(0)})
        s << std::right << std::setw(w) << v;
    s << std::right << std::setw(w) << (open.value_at(0) ? 1 : 0);
    s << std::right << std::setw(w) << aut_ape.ref_at(0);
    return s.str();
}

// ---- forwarding by code ----------------------------------------------------------

void k_SurfApr_Intrf::set_informers(const OnChange& callback) {
    aut_ape.set_on_change(callback);
    ape_mode.set_on_change(callback);
    open.set_on_change(callback);
    dx.set_on_change(callback);
    dy.set_on_change(callback);
    mx_ape.set_on_change(callback);
    szx.set_on_change(callback);
    szy.set_on_change(callback);
    rot.set_on_change(callback);
}

// Self deduces const or non-const, so set_value and get_value share one table of codes. The
// deduced return type needs one type from every return, hence the casts, null included, and needs
// this definition to stand above both callers.
template <class Self>
auto* k_SurfApr_Intrf::size_member(Self& self, k_Type_Params code) {
    using R = std::conditional_t<std::is_const_v<Self>, const k_Reactor<double>, k_Reactor<double>>;
    switch (code) {
        case k_Type_Params::MX_APE: return static_cast<R*>(&self.mx_ape);
        case k_Type_Params::DX: return static_cast<R*>(&self.dx);
        case k_Type_Params::DY: return static_cast<R*>(&self.dy);
        case k_Type_Params::SZX: return static_cast<R*>(&self.szx);
        case k_Type_Params::SZY: return static_cast<R*>(&self.szy);
        case k_Type_Params::ROT: return static_cast<R*>(&self.rot);
        default: return static_cast<R*>(nullptr);
    }
}

void k_SurfApr_Intrf::set_value(k_Type_Params code, std::uint64_t z, double value) {
    if (auto* r = size_member(*this, code)) r->set(z, value);
}

double k_SurfApr_Intrf::get_value(k_Type_Params code, std::uint64_t z) const {
    const auto* r = size_member(*this, code);
    // An unknown code reads as 0.0, which the caller cannot tell from a stored zero.
    return r != nullptr ? r->get(z) : 0.0;
}

// ---- mode changes and the cache ----------------------------------------------------

void k_SurfApr_Intrf::reset_aperture() {
    // OPEN is written explicitly because its resting state is true: the outline is the opening,
    // not an obscuration.
    open.reset();
    open.set(0, true);
    dx.reset();
    dy.reset();
    mx_ape.reset();
    szx.reset();
    szy.reset();
    rot.reset();
    // A reset calls no change callback: the cache is cleared here.
    mx_ape_sq = 0.0;
    // mode_cache and the automatic clip squares are left alone, so contains keeps testing the last
    // refreshed mode. With a zero MX_APE square, a mode other than AUTO then passes at most the
    // vertex.
    szx_sq = 0.0;
    szy_sq = 0.0;
    szx_abs = szy_abs = szy_signed = 0.0;
    open_cache = true;
    centre.setZero();
    rot_matrix.setIdentity();
}

void k_SurfApr_Intrf::apply_ape_defaults() {
    reset_aperture();
    // Read after the reset, which leaves AUT_APE as it was. For a = 10 the branches below give a
    // disc of radius 10, a rectangle with half-widths 7.071 whose corners lie at 10, and a hexagon
    // of apothem 8.660 whose corners lie at 10.
    const double a = aut_ape.ref_at(0);
    switch (mode_of(ape_mode)) {
        case k_Type_Aperture::CIR:
            // A zero inner radius makes the ring a full disc.
            szx.set(0, 0.0);
            szy.set(0, a);
            mx_ape.set(0, a);
            break;
        case k_Type_Aperture::ELL:
            szx.set(0, a);
            szy.set(0, a);
            mx_ape.set(0, a);
            break;
        case k_Type_Aperture::REC:
            szx.set(0, a / sqrt2);
            szy.set(0, a / sqrt2);
            mx_ape.set(0, a);
            break;
        case k_Type_Aperture::HEX:
            szx.set(0, 0.0);
            szy.set(0, (sqrt3 * a) * 0.5);
            mx_ape.set(0, a);
            break;
        default:
            break;
    }
}

void k_SurfApr_Intrf::update_rotation() {
    const double theta = rot.ref_at(0) * pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // The rows are the x' and y' axes in surface coordinates. With ROT = 90, c is about 0 and s is
    // 1, so the offset (0, 1) becomes (1, 0): the surface's y axis is x'.
    rot_matrix << c, s, -s, c;
}

void k_SurfApr_Intrf::update_geometry() {
    const double sx = szx.ref_at(0), sy = szy.ref_at(0), m = mx_ape.ref_at(0);
    szx_sq = sx * sx;
    szy_sq = sy * sy;
    update_clip_squares();
    mx_ape_sq = m * m;
    // The centre must be current before update_bounding_box runs at the end, since the corners are
    // placed around it.
    centre << dx.ref_at(0), dy.ref_at(0);
    mode_cache = mode_of(ape_mode);
    open_cache = open.value_at(0);
    szx_abs = std::abs(sx);
    szy_abs = std::abs(sy);
    // The sign is kept for the hexagon test, where a negative apothem must hold no point; the
    // absolute value would lose that.
    szy_signed = sy;
    update_bounding_box();
}

void k_SurfApr_Intrf::update_clip_squares() {
    // The automatic circle is the reach of the reference rays through the rim
    // of the pupil, which a ray aimed at that rim meets only to within its
    // aim (1e-10 of the pupil): the test keeps a relative margin above that.
    const double a = aut_ape.ref_at(0);
    for (std::uint64_t z = 0; z < k_max_zoom_positions; ++z) {
        // The radius is chosen first, then widened: 10 gives a square of about 100.000002.
        // Infinity, stored when clipping is off or the radius is infinite, lets every finite point
        // pass the same comparison without another branch in contains.
        const double r = std::isnan(clip_radius[z]) ? a : clip_radius[z];
        const double reach = r * (1.0 + k_auto_aperture_margin);
        aut_clip_sq[z] = auto_clips && !std::isinf(r) ? reach * reach : std::numeric_limits<double>::infinity();
    }
}

void k_SurfApr_Intrf::set_auto_clipping(bool on) {
    // A repeated call does no work and so refreshes nothing. A real change runs the whole of
    // update_geometry, which also takes up any parameter written since the last refresh.
    if (on == auto_clips) return;
    auto_clips = on;
    update_geometry();
}

bool k_SurfApr_Intrf::set_clip_radii(const std::vector<double>& radii) {
    // A copy, because update_clip_squares overwrites the array in place.
    const std::array<double, k_max_zoom_positions> before = aut_clip_sq;
    for (std::uint64_t z = 0; z < k_max_zoom_positions; ++z)
        clip_radius[z] = z < radii.size() ? radii[z] : std::numeric_limits<double>::quiet_NaN();
    update_clip_squares();
    // Compares the bits of the derived squares, not the radii. While clipping is off every square
    // stays infinite, so new radii are kept for later but the result is false.
    return std::memcmp(before.data(), aut_clip_sq.data(), sizeof before) != 0;
}

void k_SurfApr_Intrf::update_bounding_box() {
    const k_Type_Aperture mode = mode_of(ape_mode);
    if (mode == k_Type_Aperture::AUTO) {
        // The box follows AUT_APE even where the circle does not clip, and ignores the radii set
        // per zoom position.
        const double a = std::abs(aut_ape.ref_at(0));
        bounding_box << -a, a, -a, a;
        return;
    }
    const double sx = std::abs(szx.ref_at(0)), sy = std::abs(szy.ref_at(0));
    Eigen::Vector2d corners[4];
    switch (mode) {
        case k_Type_Aperture::CIR:
        case k_Type_Aperture::HEX: {
            // The ring's outer circle; the hexagon's circumscribed circle.
            const double b = mode == k_Type_Aperture::CIR ? sy : (sy * 2.0) / sqrt3;
            corners[0] = centre + Eigen::Vector2d(-b, -b);
            corners[1] = centre + Eigen::Vector2d(b, -b);
            corners[2] = centre + Eigen::Vector2d(-b, b);
            corners[3] = centre + Eigen::Vector2d(b, b);
            break;
        }
        case k_Type_Aperture::ELL:
        case k_Type_Aperture::REC: {
            // The transpose of a rotation is its inverse, so this takes x', y' back to surface
            // axes. Half-widths 3 and 1 at ROT = 90 give a box of 1 by 3. The ellipse uses the
            // corners of its enclosing rectangle, so its box can be larger than needed once
            // turned.
            const Eigen::Matrix2d back = rot_matrix.transpose();
            corners[0] = centre + back * Eigen::Vector2d(-sx, -sy);
            corners[1] = centre + back * Eigen::Vector2d(sx, -sy);
            corners[2] = centre + back * Eigen::Vector2d(-sx, sy);
            corners[3] = centre + back * Eigen::Vector2d(sx, sy);
            break;
        }
        default:
            bounding_box.setZero();
            return;
    }
    // Starting from the opposite extremes lets the first corner replace both bounds.
    Eigen::Vector2d lo(huge, huge), hi(-huge, -huge);
    for (const Eigen::Vector2d& c : corners) {
        lo = lo.cwiseMin(c);
        hi = hi.cwiseMax(c);
    }
    const double m = std::abs(mx_ape.ref_at(0));
    const Eigen::Vector2d limit(m, m);
    // An opening is cut to the MX_APE square: centre x = 5, radius 3 and MX_APE 6 give x from 2 to
    // 6. An obscuration leaves light all around it, so the box is then the full square.
    if (open.value_at(0)) {
        lo = lo.cwiseMax(-limit);
        hi = hi.cwiseMin(limit);
    } else {
        lo = -limit;
        hi = limit;
    }
    bounding_box.col(0) = lo;
    bounding_box.col(1) = hi;
}

// ---- sections ----------------------------------------------------------------

namespace Aperture_Geometry {

Eigen::Vector2d ellipse_chord(const Eigen::Vector2d& o, const Eigen::Vector2d& d, double a, double b) {
    // Keeps the divisions by A and B below away from zero. Only the squares are used, so the signs
    // of a and b do not matter.
    if (std::abs(a) < 1e-13 || std::abs(b) < 1e-13) return Eigen::Vector2d::Zero();
    const double A = a * a, B = b * b;
    // Putting o + t d into the ellipse equation gives f t^2 + l t + k = 0. For a = b = 5, o = (3,
    // 0), d = (0, 1): f = 0.04, l = 0, k = -0.64, so t = -4 and 4. As f is positive for a nonzero
    // d, the smaller root comes first.
    const double f = d.x() * d.x() / A + d.y() * d.y() / B;
    const double l = 2.0 * (o.x() * d.x() / A + o.y() * d.y() / B);
    const double k = o.x() * o.x() / A + o.y() * o.y() / B - 1.0;
    const double D = l * l - 4.0 * f * k;
    if (D < 0.0) return Eigen::Vector2d::Zero();
    const double r = std::sqrt(D);
    return Eigen::Vector2d((-l - r) / (2.0 * f), (r - l) / (2.0 * f));
}

Eigen::Vector2d box_chord(const Eigen::Vector2d& o, const Eigen::Vector2d& d, double h1, double h2) {
    // Each axis confines t to the stretch between two parallel edges, and the chord is what the
    // two stretches share. From the origin with d = (0.6, 0.8), h1 = 3 and h2 = 2, x allows -5 to
    // 5 and y allows -2.5 to 2.5, so the result is (-2.5, 2.5).
    double t_min = -huge, t_max = huge;
    const double h[2] = {h1, h2};
    for (int k = 0; k < 2; ++k) {
        // A line parallel to these edges never crosses them: it misses if it starts outside,
        // otherwise this axis sets no limit. Dividing by the zero component is avoided.
        if (d[k] == 0.0) {
            if (o[k] < -h[k] || o[k] > h[k]) return Eigen::Vector2d::Zero();
            continue;
        }
        const double t1 = (-h[k] - o[k]) / d[k], t2 = (h[k] - o[k]) / d[k];
        t_min = std::max(t_min, std::min(t1, t2));
        t_max = std::min(t_max, std::max(t1, t2));
        if (t_min > t_max) return Eigen::Vector2d::Zero();
    }
    return Eigen::Vector2d(t_min, t_max);
}

std::vector<double> interval_difference(const Eigen::Vector2d& b, const Eigen::Vector2d& a) {
    const double a0 = std::min(a[0], a[1]), a1 = std::max(a[0], a[1]);
    const double b0 = std::min(b[0], b[1]), b1 = std::max(b[0], b[1]);
    const double lo = std::max(a0, b0), hi = std::min(a1, b1);
    // No overlap, a mere touch or an empty A, such as the (0, 0) of a missed chord, leaves B
    // whole.
    if (hi <= lo) return {b0, b1};
    if (b0 >= a0 && b1 <= a1) return {};
    // A lies strictly within B and splits it: (-10, 10) minus (-3, 3) gives -10, -3, 3, 10. In the
    // cases after this one A covers one end: minus (5, 15) leaves -10, 5.
    if (b0 < a0 && b1 > a1) return {b0, a0, a1, b1};
    if (lo > b0) return {b0, lo};
    if (b1 > hi) return {hi, b1};
    return {b0, b1};
}

std::vector<double> interval_clip(const std::vector<double>& intervals, double lo, double hi) {
    std::vector<double> out;
    // A limit without width, such as the chord of a zero MX_APE, leaves nothing.
    if (std::abs(hi - lo) < 1e-13) return out;
    for (std::size_t i = 0; i + 1 < intervals.size(); i += 2) {
        const double s = intervals[i], e = intervals[i + 1];
        if (std::abs(e - s) < 1e-13) continue;
        const double s2 = std::max(lo, s), e2 = std::min(hi, e);
        if (e2 >= s2) {
            out.push_back(s2);
            out.push_back(e2);
        }
    }
    return out;
}

}  // namespace Aperture_Geometry

std::vector<double> k_SurfApr_Intrf::section_extent(bool along_y) const {
    using namespace Aperture_Geometry;
    // A unit vector from the vertex, so the line parameter t is the surface coordinate itself.
    const Eigen::Vector2d u = along_y ? Eigen::Vector2d(0.0, 1.0) : Eigen::Vector2d(1.0, 0.0);
    const double m = std::abs(mx_ape.ref_at(0));
    // The chord through the circle's middle is -m to m in any direction, so a fixed direction
    // serves both axes.
    const Eigen::Vector2d M = ellipse_chord(Eigen::Vector2d::Zero(), Eigen::Vector2d(0.0, 1.0), m, m);
    const bool is_open = open.value_at(0);
    const double sx = std::abs(szx.ref_at(0)), sy = std::abs(szy.ref_at(0));
    // The line in the outline's own axes.
    const Eigen::Vector2d o = rot_matrix * (-centre);
    const Eigen::Vector2d d = rot_matrix * u;
    // An outline cut to the MX_APE chord, or the chord minus the outline.
    auto limited = [&](const Eigen::Vector2d& e) {
        return is_open ? interval_clip({e[0], e[1]}, M[0], M[1]) : interval_difference(M, e);
    };
    switch (mode_of(ape_mode)) {
        case k_Type_Aperture::AUTO: {
            const double a = std::abs(aut_ape.ref_at(0));
            const Eigen::Vector2d e = ellipse_chord(Eigen::Vector2d::Zero(), u, a, a);
            return {e[0], e[1]};
        }
        case k_Type_Aperture::CIR: {
            // The ring is round: its line is not turned.
            const Eigen::Vector2d oc = -centre;
            const Eigen::Vector2d outer = ellipse_chord(oc, u, sy, sy);
            const Eigen::Vector2d inner = ellipse_chord(oc, u, sx, sx);
            // With radii 2 and 5 about the vertex and MX_APE 4, the difference is -5, -2, 2, 5 and
            // the cut leaves -4, -2, 2, 4.
            if (is_open) return interval_clip(interval_difference(outer, inner), M[0], M[1]);
            // For an obscuring ring light passes outside the outer circle and through the hole.
            // With radii 2 and 5 and MX_APE 8 the parts are -8, -5, 5, 8 and then -2, 2.
            std::vector<double> parts = interval_difference(M, outer);
            const std::vector<double> hole = interval_clip({inner[0], inner[1]}, M[0], M[1]);
            parts.insert(parts.end(), hole.begin(), hole.end());
            std::vector<Eigen::Vector2d> pairs;
            for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
            // The hole was appended last, so the intervals are put in ascending order;
            // section_half_width relies on the first and last values being the extremes.
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const Eigen::Vector2d& p, const Eigen::Vector2d& q) { return p[0] < q[0]; });
            std::vector<double> out;
            for (const Eigen::Vector2d& p : pairs) {
                out.push_back(p[0]);
                out.push_back(p[1]);
            }
            return out;
        }
        case k_Type_Aperture::ELL:
            return limited(ellipse_chord(o, d, sx, sy));
        case k_Type_Aperture::REC:
            return limited(box_chord(o, d, sx, sy));
        case k_Type_Aperture::HEX: {
            // The hexagon is the union of the three rectangles of its opposite
            // edge pairs; along a line through it their chords overlap, so the
            // hull of the chords is the hexagon's chord.
            const double h1 = sy / sqrt3, h2 = sy;
            const Eigen::Matrix2d back = rot60.transpose();
            const Eigen::Vector2d chords[3] = {box_chord(o, d, h1, h2), box_chord(rot60 * o, rot60 * d, h1, h2),
                                               box_chord(back * o, back * d, h1, h2)};
            // Rectangles the line misses return (0, 0) and are left out, or they would drag the
            // hull to t = 0. Along x' through the centre with apothem 8.660 the chords reach 5, 10
            // and 10, so the hull is -10 to 10, corner to corner.
            double lo = huge, hi = -huge;
            for (const Eigen::Vector2d& c : chords)
                if (c[1] - c[0] > 1e-13) {
                    lo = std::min(lo, c[0]);
                    hi = std::max(hi, c[1]);
                }
            // With no chord at all the hull becomes (0, 0), which limited turns into no interval
            // for an opening and the full MX_APE chord for an obscuration.
            const Eigen::Vector2d hull = lo >= hi ? Eigen::Vector2d::Zero() : Eigen::Vector2d(lo, hi);
            return limited(hull);
        }
        default:
            return {};
    }
}

double k_SurfApr_Intrf::section_half_width(bool along_y) const {
    const std::vector<double> s = section_extent(along_y);
    if (s.size() < 2) return 0.0;
    // Both ends are needed because an outline off the vertex is not symmetric: the single interval
    // -8, 3 gives 8.
    return std::max(std::abs(s.front()), std::abs(s.back()));
}

#pragma once
// The aperture of a surface: the region of its local x-y plane through which
// rays pass, and the values derived from its parameters for the containment test
// that runs after every intersection.
//
//   APE      AUTO  circle of radius AUT_APE about the vertex, the size the
//                  beam needs there; it clips only where set_auto_clipping
//                  leaves it on (the reference rays turn it off on every
//                  sequential surface but the stop), elsewhere every point
//                  but NaN passes. While it clips, each zoom position may
//                  have a radius of its own (set_clip_radii: a stop clips
//                  at each position the beam of that position, and nothing
//                  where it is not the stop)
//            CIR   ring about the centre (DX, DY): inner radius SZX, outer SZY
//            ELL   ellipse about the centre, semi-axes SZX (x') and SZY (y')
//            REC   rectangle about the centre, half-widths SZX (x') and SZY (y')
//            HEX   regular hexagon about the centre, apothem SZY, flat edges
//                  parallel to x'
//
// x', y' are the surface's x and y axes turned by ROT degrees about the centre.
// In every mode but AUTO the clear aperture is also limited to the circle of
// radius MX_APE about the vertex, and OPEN says whether the outline is the
// opening (true) or an obscuration inside that circle (false).
//
// Every aperture parameter is one value (zoom position 0); only the clipping
// radii of the automatic circle, which the reference rays derive, are per zoom
// position. The surface forwards
// the aperture codes here and, after every change of one of them, runs
// update_rotation and update_geometry, which keep the cache (squares, centre,
// turn, bounding box) current. contains, get_semi_aperture and the sections only
// read and may run on many threads at once while nothing writes.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"
#include "core/params.hpp"
#include "core/reactor.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"

// The aperture as the scene export and the surface queries see it.
struct k_Ape_Info {
    double aut_ape = 0.0;
    double mx_ape = 0.0;
    double szx = 0.0;
    double szy = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    double rot = 0.0;
    bool open = true;
    std::int32_t ape = 0;  // a k_Type_Aperture code
};

// The relative margin of the automatic circle's test (see update_geometry).
inline constexpr double k_auto_aperture_margin = 1e-8;

class k_SurfApr_Intrf {
public:
    using OnChange = k_Zoom_P<double>::OnChange;

    // AUTO, OPEN, every size 0, an empty cache. The object holds fixed-size
    // vectorised matrices: Eigen refuses an address that is not 16-byte aligned
    // when they are built (E_ception).
    k_SurfApr_Intrf();
    k_SurfApr_Intrf(const k_SurfApr_Intrf&) = delete;
    k_SurfApr_Intrf& operator=(const k_SurfApr_Intrf&) = delete;
    ~k_SurfApr_Intrf() = default;

    // AUT_APE in AUTO mode, MX_APE in every other mode.
    double get_semi_aperture() const;
    // The semi-aperture that bounds where the surface takes a ray, and so its
    // bounding box: MX_APE in every mode but AUTO; 0 (no bound) in AUTO. The
    // automatic circle is the reach of the beam the last update of the
    // reference rays found, and clips only at a stop (each zoom position at
    // its own radius): a box cut to it would decide which surface a ray in a
    // non-sequential region meets by the way the system was reached.
    double bounding_semi_aperture() const;
    k_Ape_Info get_ape_info() const;
    // Empty in AUTO mode; otherwise the mode line, the header line and the line
    // of values (no line end after it), each field right-aligned in the
    // console's column width.
    std::string aperture_listing() const;

    // The same change callback for AUT_APE, APE, OPEN, DX, DY, MX_APE, SZX, SZY
    // and ROT.
    void set_informers(const OnChange& callback);

    // MX_APE (190) and DX to ROT (192 to 196); other codes: nothing, 0. The
    // reactions and registration of the aperture values are the surface's, as
    // for its other members.
    void set_value(k_Type_Params code, std::uint64_t z, double value);
    double get_value(k_Type_Params code, std::uint64_t z) const;

    // After APE was written: reset_aperture, then the largest outline of the new
    // kind inside the automatic circle (SZX, SZY, MX_APE written in this order).
    void apply_ape_defaults();
    // OPEN true; DX, DY, MX_APE, SZX, SZY and ROT 0 without reactions; their
    // cached values cleared. AUT_APE, APE and the bounding box stay.
    void reset_aperture();
    // rot_matrix from ROT.
    void update_rotation();
    // The squares and the centre from the values, then the bounding box.
    void update_geometry();
    // Whether the automatic circle limits the rays (on at the start). Off,
    // contains passes every point of AUTO mode but NaN.
    void set_auto_clipping(bool on);
    bool auto_clipping() const { return auto_clips; }
    // The radius the automatic circle clips at, per zoom position (the first
    // radii.size() positions; a position beyond them clips at AUT_APE, as
    // every position does until the first call): an infinite radius clips
    // nothing there. Returns whether a square of the test moved.
    bool set_clip_radii(const std::vector<double>& radii);
    // The square of the automatic circle's reach at zoom position z while it
    // clips there, else infinity (positions beyond the last read the last).
    double auto_clip_sq(std::uint64_t z) const { return aut_clip_sq[z < k_max_zoom_positions ? z : k_max_zoom_index]; }

    // Whether the point (x, y) of the surface frame passes at zoom position z.
    // All bounds are inclusive; a NaN point never passes.
    bool contains(const Eigen::Vector3d& p, std::uint64_t z) const;
    // The mode contains tests (APE as last refreshed): in AUTO mode contains is
    // x^2 + y^2 <= auto_clip_sq(z) alone.
    k_Type_Aperture aperture_mode() const { return mode_cache; }
    // The clear intervals (pairs of lower, upper) along the local x axis
    // (false) or y axis (true) through the vertex.
    std::vector<double> section_extent(bool along_y) const;
    // The larger of |first| and |last| of section_extent, 0 for no interval.
    double section_half_width(bool along_y) const;

    // The rotation by +60 degrees.
    Eigen::Matrix2d rot60;
    k_Zoom_P<double> aut_ape{0.0};
    k_Reactor<unsigned long long> ape_mode{0};
    k_Reactor<bool> open{true};
    k_Reactor<double> mx_ape{0.0};
    k_Reactor<double> szx{0.0};
    k_Reactor<double> szy{0.0};
    k_Reactor<double> dx{0.0};
    k_Reactor<double> dy{0.0};
    k_Reactor<double> rot{0.0};

    // Cache.
    double mx_ape_sq = 0.0;
    double szx_sq = 0.0;
    double szy_sq = 0.0;
    Eigen::Vector2d centre = Eigen::Vector2d::Zero();
    // The rotation by -ROT: surface offsets from the centre into x', y'.
    Eigen::Matrix2d rot_matrix = Eigen::Matrix2d::Identity();
    // Column 0 the lower (x, y) corner, column 1 the upper corner of a box that
    // holds the clear aperture; the corners can cross when the outline lies
    // outside the MX_APE square.
    Eigen::Matrix2d bounding_box = Eigen::Matrix2d::Zero();

private:
    // The rest of what contains reads, refreshed with the squares: the mode, the
    // OPEN flag, |SZX|, |SZY| and SZY as stored. One load each per test.
    k_Type_Aperture mode_cache = k_Type_Aperture::AUTO;
    bool open_cache = true;
    bool auto_clips = true;
    double szx_abs = 0.0;
    double szy_abs = 0.0;
    double szy_signed = 0.0;
    // Per zoom position the radius the automatic circle clips at (NaN: AUT_APE),
    // and the square of its reach while it clips there, else infinity.
    std::array<double, k_max_zoom_positions> clip_radius;
    std::array<double, k_max_zoom_positions> aut_clip_sq;
    // aut_clip_sq from AUT_APE, the radii and the switch.
    void update_clip_squares();

    // The reactor of MX_APE or DX to ROT, null for any other code.
    template <class Self>
    static auto* size_member(Self& self, k_Type_Params code);
    void update_bounding_box();
};

inline bool k_SurfApr_Intrf::contains(const Eigen::Vector3d& p, std::uint64_t z) const {
    const double x = p.x(), y = p.y();
    bool inside;
    switch (mode_cache) {
        case k_Type_Aperture::AUTO:
            return x * x + y * y <= auto_clip_sq(z);
        case k_Type_Aperture::CIR: {
            const double u = x - centre.x(), v = y - centre.y();
            const double r2 = u * u + v * v;
            inside = szx_sq <= r2 && r2 <= szy_sq;
            break;
        }
        case k_Type_Aperture::ELL: {
            const Eigen::Vector2d q = rot_matrix * (Eigen::Vector2d(x, y) - centre);
            inside = q.x() * q.x() / szx_sq + q.y() * q.y() / szy_sq <= 1.0;
            break;
        }
        case k_Type_Aperture::REC: {
            const Eigen::Vector2d q = rot_matrix * (Eigen::Vector2d(x, y) - centre);
            inside = std::abs(q.x()) <= szx_abs && std::abs(q.y()) <= szy_abs;
            break;
        }
        case k_Type_Aperture::HEX: {
            // The apothem as stored: a negative one holds no point.
            const Eigen::Vector2d q = rot_matrix * (Eigen::Vector2d(x, y) - centre);
            const double q1 = std::abs(q.x()), q2 = std::abs(q.y());
            inside = q2 <= szy_signed && 0.8660254037844386 * q1 + 0.5 * q2 <= szy_signed;
            break;
        }
        default:
            return false;
    }
    return inside == open_cache && x * x + y * y <= mx_ape_sq;
}

// The geometry behind the sections, on a line o + t d of the plane.
namespace Aperture_Geometry {
// The parameters where the line crosses the ellipse of semi-axes a (first
// coordinate) and b (second) about the origin, smaller first; (0, 0) for a miss
// or a degenerate ellipse (|a| or |b| below 1e-13).
Eigen::Vector2d ellipse_chord(const Eigen::Vector2d& o, const Eigen::Vector2d& d, double a, double b);
// The parameters where the line runs inside the box |x| <= h1, |y| <= h2;
// (0, 0) for a miss.
Eigen::Vector2d box_chord(const Eigen::Vector2d& o, const Eigen::Vector2d& d, double h1, double h2);
// B minus A, each given by its two ends in any order: no, one or two intervals.
std::vector<double> interval_difference(const Eigen::Vector2d& b, const Eigen::Vector2d& a);
// The intervals of a list cut to [lo, hi]; intervals narrower than 1e-13 go.
std::vector<double> interval_clip(const std::vector<double>& intervals, double lo, double hi);
}  // namespace Aperture_Geometry

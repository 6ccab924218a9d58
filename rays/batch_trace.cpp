// The batch path of the tracer: rays that start, untraced, on one plain
// surface at one wavelength, zoom position and medium go through the plain
// surfaces ahead together (plain_path.hpp defines them; the trace's table
// holds their frames, shapes, media and indices), held as arrays per quantity
// (position, direction, hit, field, optical path), one pass over all of them
// per surface:
//   - the start: the direction made a unit vector, the intersection with the
//     start surface and the arrival there from the start point;
//   - then per pass the transmission at the surface they stand on (Snell's
//     law, the bare interface's amplitudes t_s and t_p, the field through the
//     s and p bases, n cos) and the arrival at the next (the intersection
//     with the root on the side the light comes from, the aperture, the side
//     check, the optical path, n cos; a ray that arrives outside the aperture
//     goes on without power, as on the step-by-step path), the segment
//     written into the ray's path when the ray keeps it (k_Ray::keep_only:
//     the rays of a batch all keep the same).
// The lanes hold each ray's state; the ray's own current node and status are
// written once, where it leaves the batch or stops, so that a pass touches
// no ray whose path keeps nothing of it. A ray keeps its lanes to the end of
// its batch: one that leaves stays in them as it was, marked with the pass it
// left before, and goes on from there once the batch is done, so that no pass
// moves lanes.
// The arithmetic is the fused step's, from the one header both call
// (rays/plain_physics.hpp): the unit direction is not normalised again at
// frames without rotation, and the normal of the chosen root serves the
// arrival and the next transmission (formed again there from the hit, by the
// same operations).
//
// A ray leaves the batch where anything but the plain case lies ahead: a
// surface that is not plain, a miss, a root that does not face the ray or
// grazes it, total internal reflection, a ray all but along the normal
// (within 3e-7 of it, not on it), a tangent arrival, a number that is not
// finite. It then finishes on the step-by-step path from its state before
// that pass, which its lanes keep (or from its start), so that pass is done
// again there in full. Results do not depend on which rays share a
// batch: every ray's arithmetic is its own, the same in every lane.
//
// The inner loops are written for the compiler's vectoriser (the test
// batch_kernels_vectorise checks that the loops marked so vectorise in every
// build): no branch but selects, every candidate computed, the outcome flags
// combined. A pass is several such loops, each reading what the one before
// left in the lanes: a ray's arithmetic is a long chain of square roots and
// divisions, and a short loop lets the processor run the chains of several
// rays at once, where a long one would wait on each in turn. The source
// is built with -fno-math-errno and -fno-trapping-math (nothing here reads
// errno or the floating-point flags) so that the square roots and the
// divisions ahead of selects vectorise, and with -ffp-contract=off (no fused
// multiply-adds in any build of it). The kernels are also built for AVX2 and
// AVX-512, taken at run time where the processor has them: the same
// operations, so the same bits. A worker block is taken in chunks of rays
// whose records stay in the near caches between their grouping and their
// batches.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <typeinfo>

#include "base/near_zero.hpp"
#include "rays/plain_physics.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

// The kernels in SSE2, AVX2 and AVX-512, the one the processor has chosen at load
// time; not under ThreadSanitizer, whose run time is not up when the loader
// runs the choosers.
#if defined(__SANITIZE_THREAD__)
#define VRL_WIDE_CLONES
#else
#define VRL_WIDE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace {

using S = k_Type_RayStatus;

// Rays per set of arrays: the arrays of a pass, and what its loops leave for
// each other, stay in the first-level cache.
constexpr std::size_t k_lanes = 128;
// The room of each array of the lanes: a cache line more than the lanes, so that
// lane i of successive arrays falls in successive sets of the first-level
// cache, not all in the few sets of arrays a power of two apart.
constexpr std::size_t k_lane_room = k_lanes + 8;
// The most batches of one round over a chunk (start surface, wavelength,
// zoom, medium, what the paths keep); rays of any further one wait for the
// next round, so that every ray the batch can take goes through it, whatever
// the rays that share its chunk.
constexpr std::size_t k_max_groups = 32;
// A worker block goes through in chunks of this many rays, so that the rays
// grouped are still in the near caches when their batches gather them.
constexpr std::uint64_t k_chunk = 1024;
// Rays asked for ahead of their turn when they are grouped and gathered.
constexpr std::uint64_t k_ahead = 4;

// ---- one pass -------------------------------------------------------------

// What an arrival reads of the surface B met (its shape, the side rule for
// the medium the ray comes in, the index there), and its aperture: its
// automatic circle at the batch's zoom position (contains is x^2 + y^2 <=
// ape_sq there), which the kernels test;
// any other is tested after them.
struct Arrival_Data : k_Plain_Arrival {
    bool auto_ape;
    double ape_sq;
};

// What a pass reads of its two surfaces, for the medium the rays travel in.
struct Pass_Data {
    // Transmission at A: its origin, its shape (the normal at the hit the
    // lanes hold), the indices.
    double ax, ay, az;
    double ca, Ra;
    bool a_plane;
    double ni, inv_ni, n2, inv_ne;
    // Arrival at B.
    double bx, by, bz;
    Arrival_Data arrive;
    // What `out` marks a ray with that leaves the batch in this pass.
    double mark;
};

// `out` of a ray that goes on alone from its start, and of one that is done.
constexpr double k_alone = -1.0, k_done = -2.0;

// The rays of a batch, one array per quantity.
struct Lanes {
    // The state standing on the surface: global position and direction, the
    // field (as it arrived), the optical path, n cos, the hit in the
    // surface's frame (its normal there, its aperture).
    alignas(64) double px[k_lane_room], py[k_lane_room], pz[k_lane_room];
    alignas(64) double dx[k_lane_room], dy[k_lane_room], dz[k_lane_room];
    alignas(64) double er0[k_lane_room], er1[k_lane_room], er2[k_lane_room];
    alignas(64) double ei0[k_lane_room], ei1[k_lane_room], ei2[k_lane_room];
    alignas(64) double ph[k_lane_room], nc[k_lane_room];
    alignas(64) double hx[k_lane_room], hy[k_lane_room], hz[k_lane_room];
    // What the loops of a pass leave for each other. The incidence at A: the
    // normal turned along the ray, s across the plane of incidence, |cos|,
    // the tangential index. The refraction: the direction and the field
    // leaving A, a refusal (the ray leaves the batch). The roots of the line
    // leaving A on B's sphere. And for the path record: the global position
    // on leaving A, the optical path there, n cos on leaving A (xi).
    alignas(64) double mx[k_lane_room], my[k_lane_room], mz[k_lane_room];
    alignas(64) double sx[k_lane_room], sy[k_lane_room], sz[k_lane_room];
    alignas(64) double cos_i[k_lane_room], beta[k_lane_room];
    alignas(64) double ox[k_lane_room], oy[k_lane_room], oz[k_lane_room];
    alignas(64) double fr0[k_lane_room], fr1[k_lane_room], fr2[k_lane_room];
    alignas(64) double fi0[k_lane_room], fi1[k_lane_room], fi2[k_lane_room];
    alignas(64) double refused[k_lane_room];
    alignas(64) double lo[k_lane_room], hi[k_lane_room];
    alignas(64) double lx[k_lane_room], ly[k_lane_room], lz[k_lane_room];
    alignas(64) double lph[k_lane_room], xi[k_lane_room];
    // 0: the ray is in the batch; p + 1: it left before pass p, whose state
    // it keeps; k_alone, k_done.
    alignas(64) double out[k_lane_room];
    // Non-zero: the ray arrived outside the aperture of the surface it stands
    // on, and goes on without power (the next pass, or the hand-over, takes
    // its field as zero).
    alignas(64) double clip[k_lane_room];
    // |E|^2 of the field the ray stands with, where the sink reads it.
    alignas(64) double power[k_lane_room];
    // The item of the chunk (a ray, a start record) each lane holds.
    std::uint32_t item[k_lanes];
};

// Lane i standing on the surface it arrived at: the global position g, the
// direction, the hit h, the field (real parts e, imaginary parts f), the
// optical path, n cos.
[[gnu::always_inline]] inline void stand(Lanes& L, std::size_t i, double gx, double gy, double gz, double ox,
                                         double oy, double oz, double hx, double hy, double hz, double e0, double e1,
                                         double e2, double f0, double f1, double f2, double phase, double ncost) {
    L.px[i] = gx;
    L.py[i] = gy;
    L.pz[i] = gz;
    L.dx[i] = ox;
    L.dy[i] = oy;
    L.dz[i] = oz;
    L.hx[i] = hx;
    L.hy[i] = hy;
    L.hz[i] = hz;
    L.er0[i] = e0;
    L.er1[i] = e1;
    L.er2[i] = e2;
    L.ei0[i] = f0;
    L.ei1[i] = f1;
    L.ei2[i] = f2;
    L.ph[i] = phase;
    L.nc[i] = ncost;
}

// Whether the hit h lies outside the automatic circle of radius^2 ape_sq (as
// contains tests it).
[[gnu::always_inline]] inline bool outside_circle(double hx, double hy, double ape_sq) {
    return !(hx * hx + hy * hy <= ape_sq);
}

// A pass in short loops, each short enough for the processor to overlap the
// long chains of several rays (the square roots and divisions one after the
// other): the incidence and the refraction at A, the roots on B when it is a
// sphere, the arrival at B. A ray that leaves the batch, in this pass or
// before, keeps the state it stood in.

// Transmission at A for rays [0, n): the direction, the field, the position
// and xi leaving A, and whether the ray leaves, for the arrival; the field the
// ray stands with made zero after an arrival outside A's aperture.
template <bool APlane>
[[gnu::always_inline]] inline void transmit_kernel(Lanes& L, std::size_t n, const Pass_Data& P) {
    const double ax = P.ax, ay = P.ay, az = P.az, ni = P.ni, inv_ni = P.inv_ni, n2 = P.n2, inv_ne = P.inv_ne;
    const double ca = P.ca, Ra = P.Ra;

    // The incidence.
    for (std::size_t i = 0; i < n; ++i) {  // [vectorised]
        const double Dx = L.dx[i], Dy = L.dy[i], Dz = L.dz[i];
        double Nx, Ny, Nz;
        plain_normal_at(APlane, ca, Ra, L.hx[i], L.hy[i], L.hz[i], Nx, Ny, Nz);
        bool bad = L.out[i] != 0.0;
        const k_Plain_Incidence in = plain_incidence(Dx, Dy, Dz, Nx, Ny, Nz, ni, n2, bad);
        L.mx[i] = in.mx;
        L.my[i] = in.my;
        L.mz[i] = in.mz;
        L.sx[i] = in.sx;
        L.sy[i] = in.sy;
        L.sz[i] = in.sz;
        L.cos_i[i] = in.cos_i;
        L.beta[i] = in.beta;
        L.xi[i] = in.xi;
        L.refused[i] = bad ? 1.0 : 0.0;
    }
    // The refraction.
    for (std::size_t i = 0; i < n; ++i) {  // [vectorised]
        k_Plain_Incidence in;
        in.mx = L.mx[i], in.my = L.my[i], in.mz = L.mz[i];
        in.sx = L.sx[i], in.sy = L.sy[i], in.sz = L.sz[i];
        in.cos_i = L.cos_i[i], in.beta = L.beta[i], in.xi = L.xi[i];
        // The field, zero after an arrival outside A's aperture.
        const bool dark = L.clip[i] != 0.0;
        const double e0 = dark ? 0.0 : L.er0[i], e1 = dark ? 0.0 : L.er1[i], e2 = dark ? 0.0 : L.er2[i];
        const double f0 = dark ? 0.0 : L.ei0[i], f1 = dark ? 0.0 : L.ei1[i], f2 = dark ? 0.0 : L.ei2[i];
        bool bad = L.refused[i] != 0.0;
        const k_Plain_Direction o = plain_snell(in, inv_ne, bad);
        const k_Plain_Field r =
            plain_field(L.dx[i], L.dy[i], L.dz[i], in, o, ni, inv_ni, inv_ne, e0, e1, e2, f0, f1, f2);
        L.er0[i] = e0;
        L.er1[i] = e1;
        L.er2[i] = e2;
        L.ei0[i] = f0;
        L.ei1[i] = f1;
        L.ei2[i] = f2;
        L.ox[i] = o.ox;
        L.oy[i] = o.oy;
        L.oz[i] = o.oz;
        L.fr0[i] = r.E0;
        L.fr1[i] = r.E1;
        L.fr2[i] = r.E2;
        L.fi0[i] = r.F0;
        L.fi1[i] = r.F1;
        L.fi2[i] = r.F2;
        // Back to global: the position on leaving A (A's frame a shift).
        L.lx[i] = ax + (L.px[i] - ax);
        L.ly[i] = ay + (L.py[i] - ay);
        L.lz[i] = az + (L.pz[i] - az);
        L.refused[i] = bad ? 1.0 : 0.0;
    }
}

// The arrival at B of rays [0, n) leaving A as the transmission left them:
// each stands on B, or keeps the state it stood in on A and is marked.
template <bool Plane>
[[gnu::always_inline]] inline void arrival_kernel(Lanes& L, std::size_t n, const Pass_Data& P) {
    const double bx = P.bx, by = P.by, bz = P.bz, mark = P.mark;
    const Arrival_Data B = P.arrive;
    const double n_arrive = B.n_arrive, ape_sq = B.ape_sq;
    const bool auto_ape = B.auto_ape;

    if constexpr (!Plane)
        for (std::size_t i = 0; i < n; ++i) {  // [vectorised]
            bool bad = L.refused[i] != 0.0;
            plain_sphere_roots(B.c, L.lx[i] - bx, L.ly[i] - by, L.lz[i] - bz, L.ox[i], L.oy[i], L.oz[i], L.lo[i],
                         L.hi[i], bad);
            L.refused[i] = bad ? 1.0 : 0.0;
        }
    for (std::size_t i = 0; i < n; ++i) {  // [vectorised]
        const double gx = L.lx[i], gy = L.ly[i], gz = L.lz[i];
        const double ox = L.ox[i], oy = L.oy[i], oz = L.oz[i];
        const double Ex = L.fr0[i], Ey = L.fr1[i], Ez = L.fr2[i], Fx = L.fi0[i], Fy = L.fi1[i], Fz = L.fi2[i];
        bool bad = L.refused[i] != 0.0;
        // B's frame: a shift.
        k_Plain_Meet m;
        if constexpr (Plane)
            plain_plane_meet(gx - bx, gy - by, gz - bz, ox, oy, oz, m, bad);
        else
            plain_sphere_choice(gx - bx, gy - by, gz - bz, ox, oy, oz, L.lo[i], L.hi[i], B, m, bad);
        const double cos_a = plain_arrive(ox, oy, oz, m, B, bad);
        // The point, global.
        const double Gx = bx + m.Hx, Gy = by + m.Hy, Gz = bz + m.Hz;
        // The optical path of the straight piece: its length is the root's
        // parameter along the unit direction.
        const double ph0 = L.ph[i];
        const double phase = ph0 + n_arrive * m.len;
        // One check of everything written, summed as the fused step sums it
        // (a sum of finite values can still overflow).
        bad |= !plain_finite((ox + oy + oz) + (Ex + Ey + Ez) + (Fx + Fy + Fz) + (gx + gy + gz) + (Gx + Gy + Gz) +
                             phase + L.xi[i] + (m.Mx + m.My + m.Mz));
        L.lph[i] = ph0;
        // A ray that leaves keeps the state it stood in.
        const auto pick = [bad](double fresh, double old) { return bad ? old : fresh; };
        stand(L, i, pick(Gx, L.px[i]), pick(Gy, L.py[i]), pick(Gz, L.pz[i]), pick(ox, L.dx[i]), pick(oy, L.dy[i]),
              pick(oz, L.dz[i]), pick(m.Hx, L.hx[i]), pick(m.Hy, L.hy[i]), pick(m.Hz, L.hz[i]), pick(Ex, L.er0[i]),
              pick(Ey, L.er1[i]), pick(Ez, L.er2[i]), pick(Fx, L.ei0[i]), pick(Fy, L.ei1[i]), pick(Fz, L.ei2[i]),
              pick(phase, ph0), pick(cos_a * n_arrive, L.nc[i]));
        const double was = L.out[i];
        L.out[i] = bad ? (was != 0.0 ? was : mark) : 0.0;
        L.clip[i] = !bad & auto_ape & outside_circle(m.Hx, m.Hy, ape_sq) ? 1.0 : 0.0;
    }
}

// The kernels for the shapes of A and B (sphere, plane), in the widest
// vectors the processor has (the same operations, so the same bits, in
// each).
VRL_WIDE_CLONES void sphere_transmit(Lanes& L, std::size_t n, const Pass_Data& P) {
    transmit_kernel<false>(L, n, P);
}
VRL_WIDE_CLONES void plane_transmit(Lanes& L, std::size_t n, const Pass_Data& P) {
    transmit_kernel<true>(L, n, P);
}
VRL_WIDE_CLONES void sphere_arrival(Lanes& L, std::size_t n, const Pass_Data& P) {
    arrival_kernel<false>(L, n, P);
}
VRL_WIDE_CLONES void plane_arrival(Lanes& L, std::size_t n, const Pass_Data& P) {
    arrival_kernel<true>(L, n, P);
}

void run_pass(Lanes& L, std::size_t n, const Pass_Data& P) {
    if (P.a_plane)
        plane_transmit(L, n, P);
    else
        sphere_transmit(L, n, P);
    if (P.arrive.plane)
        plane_arrival(L, n, P);
    else
        sphere_arrival(L, n, P);
}

// What the start on A reads: A's origin, the arrival there for the rays'
// medium, and the square root of that medium's index (a field given for unit
// power becomes an amplitude in it).
struct Start_Data {
    double ax, ay, az;
    Arrival_Data arrive;
    double inv_root_n;
    // A's aperture clips the start.
    bool clips;
};

// Rays of lanes [0, n), given in the frame of their start surface A (a
// direction of any length), placed on A as the start places them: the
// direction made a unit vector, the intersection, the arrival from the start
// point; global afterwards. A ray the batch does not take is marked k_alone.
template <bool Plane>
[[gnu::always_inline]] inline void start_kernel(Lanes& L, std::size_t n, const Start_Data& P) {
    const double ax = P.ax, ay = P.ay, az = P.az, inv_root_n = P.inv_root_n;
    const Arrival_Data A = P.arrive;
    const bool clip_circle = P.clips & A.auto_ape;
    for (std::size_t i = 0; i < n; ++i) {  // [vectorised]
        // The start meets A along its direction as given ...
        const double Dx = L.dx[i], Dy = L.dy[i], Dz = L.dz[i];
        const double cx = L.px[i], cy = L.py[i], cz = L.pz[i];
        bool bad = false;
        const k_Plain_Meet m = plain_meet<Plane>(cx, cy, cz, Dx, Dy, Dz, A, bad);
        // ... and arrives there along the unit direction.
        const double d2 = Dx * Dx + Dy * Dy + Dz * Dz;
        const double length = std::sqrt(d2);
        const double inv = 1.0 / length;
        const double ox = inv * Dx, oy = inv * Dy, oz = inv * Dz;
        bad |= !(d2 > 0.0);
        const double cos_a = plain_arrive(ox, oy, oz, m, A, bad);
        const double Gx = ax + m.Hx, Gy = ay + m.Hy, Gz = az + m.Hz;
        const double phase = L.ph[i] + A.n_arrive * (m.len * length);
        // The field, given for unit power, becomes an amplitude in A's medium.
        const double e0 = inv_root_n * L.er0[i], e1 = inv_root_n * L.er1[i], e2 = inv_root_n * L.er2[i];
        const double f0 = inv_root_n * L.ei0[i], f1 = inv_root_n * L.ei1[i], f2 = inv_root_n * L.ei2[i];
        // Summed as the fused step's placement sums it (a start point that
        // is not finite gives a hit that is not).
        bad |= !plain_finite((ox + oy + oz) + (Gx + Gy + Gz) + phase + (e0 + e1 + e2) + (f0 + f1 + f2) +
                             (m.Mx + m.My + m.Mz));
        stand(L, i, Gx, Gy, Gz, ox, oy, oz, m.Hx, m.Hy, m.Hz, e0, e1, e2, f0, f1, f2, phase, cos_a * A.n_arrive);
        L.out[i] = bad ? k_alone : 0.0;
        L.clip[i] = !bad & clip_circle & outside_circle(m.Hx, m.Hy, A.ape_sq) ? 1.0 : 0.0;
    }
}

VRL_WIDE_CLONES void plane_start(Lanes& L, std::size_t n, const Start_Data& P) {
    start_kernel<true>(L, n, P);
}
VRL_WIDE_CLONES void sphere_start(Lanes& L, std::size_t n, const Start_Data& P) {
    start_kernel<false>(L, n, P);
}

void run_start(Lanes& L, std::size_t n, const Start_Data& P) {
    if (P.arrive.plane)
        plane_start(L, n, P);
    else
        sphere_start(L, n, P);
}

// How a ray of a chunk starts, as the grouping reads it: its state on the
// start surface (given in that surface's frame), wavelength, zoom position,
// whether it starts untraced and sequential, and what its path keeps.
struct Start_View {
    const k_Ray_State* state = nullptr;
    std::uint64_t wl = 0, zoom = 0;
    bool untraced = false;
    bool keep_all = true;
    k_Surf_ID kept;
};

struct Group {
    std::uint64_t wl, zoom, start;
    k_Medium_Name medium;
    // What the rays' paths keep: every segment, or those ending on `kept`.
    bool keep_all;
    k_Surf_ID kept;

    bool keeps(const k_Surf_ID& S) const { return keep_all || S == kept; }
    bool holds(const Start_View& v, std::uint64_t k) const {
        return wl == v.wl && zoom == v.zoom && start == k && medium == v.state->medium &&
               keep_all == v.keep_all && (keep_all || kept == v.kept);
    }
};

// Where the rays of a batch stood before a pass: the surface and the medium
// they travel in.
struct Stand_At {
    const k_Plain_Surface* surface;
    k_Medium_Name medium;
};

struct Scratch {
    Lanes lanes;
    std::vector<Group> groups;
    // The items of each group, in the chunk's order.
    std::vector<std::uint32_t> members[k_max_groups];
    // Where a batch stood before each of its passes.
    std::vector<Stand_At> stands;
    // The items of the chunk left for the next round, and those of this one.
    std::vector<std::uint32_t> waiting, round;
};

Scratch& scratch() {
    thread_local std::unique_ptr<Scratch> s = std::make_unique<Scratch>();
    return *s;
}

// The arrival at B of rays of the medium m at wavelength w and zoom position z.
Arrival_Data arrival_data(const k_Plain_Path& table, const k_Plain_Surface& B, std::uint64_t w, std::uint64_t z,
                          const k_Medium_Name& m) {
    Arrival_Data a;
    static_cast<k_Plain_Arrival&>(a) = plain_arrival(table, B, w, m);
    a.auto_ape = B.surface->aperture_mode() == k_Type_Aperture::AUTO;
    a.ape_sq = B.surface->auto_clip_sq(z);
    return a;
}

// Where a batch stands: the trace's plain-surface table, the wavelength, the
// zoom position and the direction of travel.
struct Road {
    const k_Plain_Path& table;
    std::uint64_t wl, zoom;
    bool forward;
};

// The constants of the pass from the active surface at place k to the next,
// for rays of the medium m, that next place and the medium after A; false
// when the pass is not plain.
bool pass_data(const Road& road, std::uint64_t k, const k_Medium_Name& m, Pass_Data& P, std::uint64_t& next,
               k_Medium_Name& after) {
    const std::uint64_t z = road.zoom, w = road.wl, size = road.table.size(z);
    if (k >= size || (road.forward ? k + 1 >= size : k == 0) || w >= road.table.wavelengths()) return false;
    next = road.forward ? k + 1 : k - 1;
    const k_Plain_Surface& A = road.table.at(z, k);
    const k_Plain_Surface& B = road.table.at(z, next);
    if (!A.plain || !B.plain) return false;
    const bool side = A.side_of(m);
    P.ni = road.table.index(A, w, side);
    P.inv_ni = road.table.inverse_index(A, w, side);
    const double ne = road.table.index(A, w, !side);
    P.n2 = ne * ne;
    P.inv_ne = road.table.inverse_index(A, w, !side);
    after = A.name(!side);
    P.ax = A.position.x();
    P.ay = A.position.y();
    P.az = A.position.z();
    P.ca = A.curvature;
    P.Ra = A.radius;
    P.a_plane = A.plane;
    P.bx = B.position.x();
    P.by = B.position.y();
    P.bz = B.position.z();
    P.arrive = arrival_data(road.table, B, w, road.zoom, after);
    return true;
}

// Lane i's direction, field and the given position, optical path and n cos
// written into a state field by field: a state formed apart and copied would
// be read back, wide, just after its narrow writes.
void write_state(k_Ray_State& s, const Lanes& L, std::size_t i, double x, double y, double z, double phase,
                 double ncost) {
    s.dir.x() = L.dx[i];
    s.dir.y() = L.dy[i];
    s.dir.z() = L.dz[i];
    s.pos.x() = x;
    s.pos.y() = y;
    s.pos.z() = z;
    // A complex number is an array of its two parts.
    double* e = reinterpret_cast<double*>(s.E.data());
    e[0] = L.er0[i];
    e[1] = L.ei0[i];
    e[2] = L.er1[i];
    e[3] = L.ei1[i];
    e[4] = L.er2[i];
    e[5] = L.ei2[i];
    s.phase = phase;
    s.ncost = ncost;
}

// Lane i's state as a node: standing on A in medium m, of kind `kind`, with
// the propagation sense of `like`; the rest from the lanes (the position,
// optical path and n cos given). Whether A stopped it (blocked) is not
// written: see lane_blocked.
void lane_node(k_Ray_State& s, const Lanes& L, std::size_t i, k_Type_SegKind kind, const k_Surf_ID& A,
               const k_Medium_Name& m, bool forward_sense, double x, double y, double z, double phase,
               double ncost) {
    s.type = kind;
    s.sur = A;
    s.medium = m;
    s.forward_sense = forward_sense;
    write_state(s, L, i, x, y, z, phase, ncost);
}

// Lane i arrived outside the aperture of the surface it stands on. A ray's
// own nodes in a batch start as copies of its untraced start (or as its
// untraced first node), which no surface stopped: only a node that one
// stopped has its mark written, in a branch the lanes seldom take.
bool lane_blocked(const Lanes& L, std::size_t i) { return L.clip[i] != 0.0; }

// Lane i standing where `at` says as the current node of R, which then goes
// on along the step-by-step path at its pass-th interaction, with the normal
// the batch found there (as far as its first arrival on *until, when given).
void hand_off(const k_Tracer& T, const Lanes& L, std::size_t i, std::uint64_t pass, const Stand_At& at,
              k_Ray* R, const k_Surf_ID* until = nullptr) {
    try {
        const k_Plain_Surface& A = *at.surface;
        k_Ray_State& c = R->current;
        // It goes on from here: a field the surface stopped is gone already.
        lane_node(c, L, i, k_Type_SegKind::I, A.id, at.medium, c.forward_sense, L.px[i], L.py[i], L.pz[i], L.ph[i],
                  L.nc[i]);
        c.blocked = false;
        R->status = S::success;
        R->current_sequential = true;
        k_Param_RayTrace W;
        W.wl = R->start.wl;
        W.zoom = R->start.zoom;
        W.sequential = true;
        W.status = S::success;
        W.state = R->current;
        k_Tracer::Plain_Normal carry;
        plain_normal_at(A.plane, A.curvature, A.radius, L.hx[i], L.hy[i], L.hz[i], carry.n[0], carry.n[1], carry.n[2]);
        carry.valid = true;
        if (until)
            T.finish_ray_until(R, W, carry, pass, *until);
        else
            T.finish_ray(R, W, carry, pass);
    } catch (...) {
        R->status = S::arithmetic_fault;
    }
}

// A ray that arrived outside an aperture goes on without power.
void clear_field(Lanes& L, std::size_t i) {
    for (double* a : {L.er0, L.er1, L.er2, L.ei0, L.ei1, L.ei2}) a[i] = 0.0;
}

// Where a batch puts what it finds: the rays' own records. The items of a
// chunk are its rays; a ray's current node and status are written where it
// leaves the batch or stops, its first node at the start and its segments as
// its path keeps them.
struct Ray_Sink {
    const k_Tracer& T;
    k_Ray* const* rays;
    bool view(std::uint64_t k, Start_View& v) const {
        const k_Ray* R = rays[k];
        if (!R) return false;
        v.state = &R->current;
        v.wl = R->start.wl;
        v.zoom = R->start.zoom;
        v.untraced = R->current_sequential && R->status == S::success && R->current.type == k_Type_SegKind::O;
        v.keep_all = R->keeps_all();
        v.kept = R->kept_surface();
        return true;
    }
    void prefetch(std::uint64_t k) const { k_Tracer::prefetch_ray(rays[k]); }
    void prefetch_record(std::uint64_t k) const { k_Tracer::prefetch_next_segment(*rays[k]); }
    // The ray on the step-by-step path from its start.
    void alone(std::uint64_t k) const {
        k_Ray* R = rays[k];
        try {
            T.trace_one_ray(R);
        } catch (...) {
            R->status = S::arithmetic_fault;
        }
    }
    // Every ray's first node is written.
    bool reads_start(const k_Plain_Surface&) const { return true; }
    // Its records take the field whole.
    static constexpr bool reads_power = false;
    // Its rays go on past the surfaces they keep.
    static constexpr bool ends_at_kept = false;
    // Lane i placed on its start surface A: the first node. The current node
    // keeps the start until the ray leaves or stops; the nodes written from
    // the lanes take its propagation sense.
    bool started(const Lanes& L, std::size_t i, const k_Plain_Surface& A, std::uint64_t zoom) const {
        k_Ray* R = rays[L.item[i]];
        const k_Ray_State& c = R->current;
        lane_node(R->first, L, i, k_Type_SegKind::O, A.id, c.medium, c.forward_sense, L.px[i], L.py[i], L.pz[i],
                  L.ph[i], L.nc[i]);
        if (lane_blocked(L, i)) R->first.blocked = true;
        R->segments.reserve(T.path_reserve(*R, zoom));
        return false;
    }
    void leave(const Lanes& L, std::size_t i, std::uint64_t pass, const Stand_At& at) const {
        hand_off(T, L, i, pass, at, rays[L.item[i]]);
    }
    // The pass of lane i from a to b: the state leaving a, the state arriving
    // at b (outside b's aperture: with the field it arrived with).
    void record(const Lanes& L, std::size_t i, const k_Surf_ID& a, const k_Surf_ID& b,
                const k_Medium_Name& medium) const {
        k_Ray& R = *rays[L.item[i]];
        const bool sense = R.current.forward_sense;
        // Made as copies, which costs less than making states anew.
        k_Ray_Segment& seg = R.segments.emplace_back(R.current, R.current);
        lane_node(seg.before, L, i, k_Type_SegKind::T, a, medium, sense, L.lx[i], L.ly[i], L.lz[i], L.lph[i],
                  L.xi[i]);
        lane_node(seg.after, L, i, k_Type_SegKind::I, b, medium, sense, L.px[i], L.py[i], L.pz[i], L.ph[i],
                  L.nc[i]);
        if (lane_blocked(L, i)) seg.after.blocked = true;
    }
    void stop(const Lanes& L, std::size_t i, const k_Surf_ID& b, const k_Medium_Name& m, S status) const {
        k_Ray* R = rays[L.item[i]];
        k_Ray_State& c = R->current;
        lane_node(c, L, i, k_Type_SegKind::I, b, m, c.forward_sense, L.px[i], L.py[i], L.pz[i], L.ph[i], L.nc[i]);
        if (lane_blocked(L, i)) c.blocked = true;
        R->status = status;
        R->current_sequential = true;
    }
    void fail(const Lanes& L, std::size_t i) const { rays[L.item[i]]->status = S::arithmetic_fault; }
};

// |E|^2 of the fields of lanes [0, n) into `power`, as squaredNorm forms it
// of the state written from a lane (Eigen sums the three |E_k|^2 of a
// complex 3-vector as a0 + (a1 + a2), each re^2 + im^2).
void field_power(Lanes& L, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        L.power[i] = (L.er0[i] * L.er0[i] + L.ei0[i] * L.ei0[i]) +
                     ((L.er1[i] * L.er1[i] + L.ei1[i] * L.ei1[i]) + (L.er2[i] * L.er2[i] + L.ei2[i] * L.ei2[i]));
}

// How a ray made from the start record r, keeping S only, starts: untraced,
// its node of kind O.
bool record_view(const k_Param_RayTrace& r, const k_Surf_ID& S, Start_View& v) {
    v.state = &r.state;
    v.wl = r.wl;
    v.zoom = r.zoom;
    v.untraced = r.sequential;
    v.keep_all = false;
    v.kept = S;
    return true;
}

// The worker's spare ray made from the start record r, keeping S only: the
// ray record_view describes.
k_Ray& spare_from(k_Ray& spare, const k_Param_RayTrace& r, const k_Surf_ID& S) {
    spare.set_start(r);
    spare.keep_only(S);
    return spare;
}

// Where a batch puts what it finds for an analysis that reads each ray at one
// surface S: the ray's bundle row there (fill_bundle_rows: the position or
// the direction at its last arrival on S, its power weight, with `passing`
// 0 where S stopped it; zeros without one) and its outcome. The items are start records; a ray that does not go,
// or leaves, the batch is traced on the step-by-step path in a ray of the
// worker's own, which keeps S. The rows of a chunk are zeros before it goes
// through.
struct Row_Sink {
    const k_Tracer& T;
    const k_Param_RayTrace* starts;
    const k_Surf_ID& surface;
    bool positions;
    bool passing;
    double* rows;
    k_Ray_Outcome* outcomes;
    k_Ray& spare;
    bool view(std::uint64_t k, Start_View& v) const { return record_view(starts[k], surface, v); }
    void prefetch(std::uint64_t) const {}
    void prefetch_record(std::uint64_t) const {}
    void row_from(std::uint64_t k, const k_Ray_State& s) const {
        double* row = rows + 4 * k;
        const Eigen::Vector3d& v = positions ? s.pos : s.dir;
        row[0] = v.x();
        row[1] = v.y();
        row[2] = v.z();
        row[3] = passing && s.blocked ? 0.0 : power_weight(s);
    }
    // The row of lane i standing on S: as row_from reads the state written
    // from the lane (power_weight: |E|^2 n cos; blocked: lane_blocked).
    void lane_row(const Lanes& L, std::size_t i) const {
        double* row = rows + 4 * L.item[i];
        row[0] = positions ? L.px[i] : L.dx[i];
        row[1] = positions ? L.py[i] : L.dy[i];
        row[2] = positions ? L.pz[i] : L.dz[i];
        row[3] = passing && lane_blocked(L, i) ? 0.0 : L.power[i] * L.nc[i];
    }
    // The spare ray made from record k, keeping S.
    k_Ray& spare_for(std::uint64_t k) const { return spare_from(spare, starts[k], surface); }
    void outcome_of(std::uint64_t k, const k_Ray& R) const { outcomes[k] = {R.status, R.current.E.squaredNorm()}; }
    void alone(std::uint64_t k) const {
        k_Ray& R = spare_for(k);
        try {
            T.trace_one_ray(&R);
        } catch (...) {
            R.status = S::arithmetic_fault;
        }
        const k_Ray_State* s = find_last_ray_state(R, surface, true);
        if (s)
            row_from(k, *s);
        else
            std::fill(rows + 4 * k, rows + 4 * k + 4, 0.0);
        outcome_of(k, R);
    }
    // The first node is read where it lies on S.
    bool reads_start(const k_Plain_Surface& A) const { return A.id == surface; }
    // Its rows and outcomes read |E|^2 (field_power).
    static constexpr bool reads_power = true;
    static constexpr bool ends_at_kept = false;
    bool started(const Lanes& L, std::size_t i, const k_Plain_Surface&, std::uint64_t) const {
        lane_row(L, i);
        return false;
    }
    // The spare ray goes on from the lane; its row is the last arrival on S
    // it then makes, if any, else the one the batch recorded.
    void leave(const Lanes& L, std::size_t i, std::uint64_t pass, const Stand_At& at) const {
        const std::uint64_t k = L.item[i];
        k_Ray& R = spare_for(k);
        hand_off(T, L, i, pass, at, &R);
        if (!R.segments.empty()) row_from(k, R.segments.back().after);
        outcome_of(k, R);
    }
    void record(const Lanes& L, std::size_t i, const k_Surf_ID&, const k_Surf_ID&, const k_Medium_Name&) const {
        lane_row(L, i);
    }
    void stop(const Lanes& L, std::size_t i, const k_Surf_ID&, const k_Medium_Name&, S status) const {
        outcomes[L.item[i]] = {status, L.power[i]};
    }
    void fail(const Lanes& L, std::size_t i) const { outcomes[L.item[i]] = {S::arithmetic_fault, 0.0}; }
};

// Where a batch puts what it finds for aims that read each ray where it
// first arrives at its target: that arrival, as find_ray_state finds it in
// the path of a ray made from the record. The items are start records, each
// with its target (the surface its batch keeps); a batch ends with the pass
// that arrives there. A ray that does not go, or leaves, the batch goes on
// along the step-by-step path in a ray of the worker's own, which keeps the
// target's arrivals and stops at the first. A ray that starts on its target
// arrives there at its start, its first node: it is done there.
struct Arrival_Sink {
    const k_Tracer& T;
    const k_Param_RayTrace* starts;
    const k_Surf_ID* targets;
    k_Ray_Arrival* arrivals;
    k_Ray& spare;
    bool view(std::uint64_t k, Start_View& v) const { return record_view(starts[k], targets[k], v); }
    void prefetch(std::uint64_t) const {}
    void prefetch_record(std::uint64_t) const {}
    k_Ray& spare_for(std::uint64_t k) const { return spare_from(spare, starts[k], targets[k]); }
    void arrival_of(std::uint64_t k, const k_Ray& R) const {
        const k_Ray_State* s = find_ray_state(R, targets[k], true);
        arrivals[k].arrived = s != nullptr;
        if (s) arrivals[k].state = *s;
    }
    void alone(std::uint64_t k) const {
        k_Ray& R = spare_for(k);
        try {
            T.trace_one_ray_until(&R, targets[k]);
        } catch (...) {
            R.status = S::arithmetic_fault;
        }
        arrival_of(k, R);
    }
    // The batches of rays that start on their target read their first nodes.
    bool reads_start(const k_Plain_Surface&) const { return true; }
    static constexpr bool reads_power = false;
    static constexpr bool ends_at_kept = true;
    // The first node, as Ray_Sink writes it, when it lies on the target.
    bool started(const Lanes& L, std::size_t i, const k_Plain_Surface& A, std::uint64_t) const {
        const std::uint64_t k = L.item[i];
        if (!(A.id == targets[k])) return false;
        const k_Ray_State& s = starts[k].state;
        lane_node(arrivals[k].state, L, i, k_Type_SegKind::O, A.id, s.medium, s.forward_sense, L.px[i], L.py[i],
                  L.pz[i], L.ph[i], L.nc[i]);
        arrivals[k].state.blocked = lane_blocked(L, i);
        arrivals[k].arrived = true;
        return true;
    }
    // The spare ray goes on from the lane, as far as the target. Its first
    // node is not written: it started off the target.
    void leave(const Lanes& L, std::size_t i, std::uint64_t pass, const Stand_At& at) const {
        const std::uint64_t k = L.item[i];
        k_Ray& R = spare_for(k);
        hand_off(T, L, i, pass, at, &R, &targets[k]);
        arrivals[k].arrived = !R.segments.empty();
        if (!R.segments.empty()) arrivals[k].state = R.segments.front().after;
    }
    // The arrival at the target, as Ray_Sink records it.
    void record(const Lanes& L, std::size_t i, const k_Surf_ID&, const k_Surf_ID& b,
                const k_Medium_Name& medium) const {
        const std::uint64_t k = L.item[i];
        lane_node(arrivals[k].state, L, i, k_Type_SegKind::I, b, medium, starts[k].state.forward_sense, L.px[i],
                  L.py[i], L.pz[i], L.ph[i], L.nc[i]);
        arrivals[k].state.blocked = lane_blocked(L, i);
        arrivals[k].arrived = true;
    }
    void stop(const Lanes&, std::size_t, const k_Surf_ID&, const k_Medium_Name&, S) const {}
    void fail(const Lanes& L, std::size_t i) const { arrivals[L.item[i]].arrived = false; }
};

// Lanes i of [0, n) still in the batch whose arrival on `surface` at zoom position z lies
// outside its aperture (one that contains tests case by case).
void clip_outside(Lanes& L, std::size_t n, const k_Sphere& surface, std::uint64_t z) {
    for (std::size_t i = 0; i < n; ++i)
        if (L.out[i] == 0.0 && !surface.contains(Eigen::Vector3d(L.hx[i], L.hy[i], L.hz[i]), z)) L.clip[i] = 1.0;
}

// The lanes the kernels of a batch of n rays run over: n rounded up to whole
// vectors of the widest kind (8 doubles), the lanes added copies of lane 0's
// start, so that a small batch runs in vectors rather than in the loops'
// one-lane remainders. Each lane's arithmetic is its own: the added lanes
// change nothing of the others, and no sink reads them.
std::size_t kernel_width(Lanes& L, std::size_t n) {
    constexpr std::size_t k_vector = 8;
    const std::size_t width = std::min(k_lanes, (n + k_vector - 1) / k_vector * k_vector);
    for (double* a : {L.px, L.py, L.pz, L.dx, L.dy, L.dz, L.er0, L.er1, L.er2, L.ei0, L.ei1, L.ei2, L.ph})
        std::fill(a + n, a + width, a[0]);
    return width;
}

// Whether a ray of lanes [0, n) left the batch, or never went into it.
bool any_left(const Lanes& L, std::size_t n) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += (L.out[i] != 0.0) & (L.out[i] != k_done);
    return count > 0;
}

bool any_in(const Lanes& L, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (L.out[i] == 0.0) return true;
    return false;
}

// The rays of lanes [0, n) of group G, standing on the active surface at
// place k in medium m, through the plain surfaces ahead, what they find put
// into the sink; then each ray that left the batch, or did not go into it,
// on the step-by-step path. The kernels run over lanes [0, width), the lanes
// after n copies of a ray of the batch that nothing reads.
template <class Sink>
void run_batch(const k_Tracer& T, const Sink& sink, Lanes& L, std::size_t n, std::size_t width, const Road& road,
               const Group& G, std::uint64_t k, k_Medium_Name m, std::vector<Stand_At>& stands) {
    const std::uint64_t size = road.table.size(road.zoom);
    stands.clear();
    bool stopped = false;
    std::uint64_t pass = 0;
    for (;; ++pass) {
        stands.push_back({&road.table.at(road.zoom, k), m});
        Pass_Data P;
        std::uint64_t next = 0;
        k_Medium_Name after;
        if (!any_in(L, n) || pass >= T.max_segments || !pass_data(road, k, m, P, next, after)) break;
        P.mark = static_cast<double>(pass + 1);
        const k_Plain_Surface& B = road.table.at(road.zoom, next);
        const bool record = G.keeps(B.id);
        // The slots of the segments this pass writes, fetched while it runs.
        if (record)
            for (std::size_t i = 0; i < n; ++i)
                if (L.out[i] == 0.0) sink.prefetch_record(L.item[i]);
        run_pass(L, width, P);
        if (!P.arrive.auto_ape) clip_outside(L, n, *B.surface, road.zoom);
        // The stop rules of a sequential ray, the same for every ray of the
        // pass: the segment limit, then the last active surface.
        const bool limit = pass + 1 >= T.max_segments;
        const bool last = road.forward ? next + 1 >= size : next == 0;
        if (record || limit || last) {
            if constexpr (Sink::reads_power) field_power(L, n);
            const k_Surf_ID& a = stands.back().surface->id;
            for (std::size_t i = 0; i < n; ++i) {
                if (L.out[i] != 0.0) continue;
                try {
                    if (record) sink.record(L, i, a, B.id, after);
                    if (limit || last) sink.stop(L, i, B.id, after, limit ? S::too_many_segments : S::success);
                } catch (...) {
                    sink.fail(L, i);
                    L.out[i] = k_done;
                }
            }
        }
        if (limit || last || (Sink::ends_at_kept && record)) {
            stopped = true;
            break;
        }
        k = next;
        m = after;
    }
    if (stopped && !any_left(L, n)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const double o = L.out[i];
        if (o == k_alone) {
            sink.alone(L.item[i]);
        } else if (o > 0.0) {
            const std::uint64_t p = static_cast<std::uint64_t>(o) - 1;
            sink.leave(L, i, p, stands[p]);
        } else if (o == 0.0 && !stopped) {
            if (L.clip[i] != 0.0) clear_field(L, i);
            sink.leave(L, i, pass, stands.back());
        }
    }
}

}  // namespace

// ---- a worker block -------------------------------------------------------

template <class Sink>
void k_Tracer::batch_chunk(const Sink& sink, std::uint64_t count) const {
    Scratch& X = scratch();
    X.waiting.clear();
    bool first_round = true;
    while (first_round || !X.waiting.empty()) {
        for (std::size_t g = 0; g < X.groups.size(); ++g) X.members[g].clear();
        X.groups.clear();
        X.round.swap(X.waiting);
        X.waiting.clear();
        const std::uint64_t items = first_round ? count : X.round.size();
        // The rays that start, untraced, on a plain surface gathered by that
        // surface, wavelength, zoom position, medium and what their paths keep;
        // every other ray on the step-by-step path at once.
        for (std::uint64_t j = 0; j < items; ++j) {
            const std::uint64_t i = first_round ? j : X.round[j];
            if (j + k_ahead < items) sink.prefetch(first_round ? j + k_ahead : X.round[j + k_ahead]);
            Start_View v;
            if (!sink.view(i, v)) continue;
            const k_Ray_State& s = *v.state;
            const std::uint64_t z = v.zoom, all = seq.all->size(), p = s.sur.list_index;
            std::uint32_t k = k_not_active;
            if (max_segments > 0 && v.untraced && s.sur.is_sequential() && p < all && zoom_exists(z) &&
                z < plain.zooms() && v.wl < plain.wavelengths())
                k = seq.place[z * all + p];
            const k_Plain_Surface* A = k < plain.size(z) ? &plain.at(z, k) : nullptr;
            std::size_t g = 0;
            while (A && g < X.groups.size() && !X.groups[g].holds(v, k)) ++g;
            if (!A || !A->plain) {
                sink.alone(i);
                continue;
            }
            try {
                if (g == k_max_groups) {
                    X.waiting.push_back(static_cast<std::uint32_t>(i));
                    continue;
                }
                if (g == X.groups.size()) {
                    // Room for where its batches stand before each pass.
                    X.stands.reserve(plain.size(z) + 1);
                    X.groups.push_back({v.wl, z, k, s.medium, v.keep_all, v.kept});
                }
                X.members[g].push_back(static_cast<std::uint32_t>(i));
            } catch (...) {
                sink.alone(i);
            }
        }

        Lanes& L = X.lanes;
        for (std::size_t g = 0; g < X.groups.size(); ++g) {
            const Group& G = X.groups[g];
            const std::vector<std::uint32_t>& members = X.members[g];
            const k_Plain_Surface& A = plain.at(G.zoom, G.start);
            Start_Data start;
            start.ax = A.position.x();
            start.ay = A.position.y();
            start.az = A.position.z();
            start.arrive = arrival_data(plain, A, G.wl, G.zoom, G.medium);
            start.inv_root_n = 1.0 / std::sqrt(start.arrive.n_arrive);
            // The object surface is where rays come from, not a stop: it clips none.
            start.clips = !(A.id.is_sequential() && A.id.list_index == 0);
            const bool reads_start = sink.reads_start(A);
            for (std::size_t next = 0; next < members.size();) {
                // The next set of the group's rays, as given on A.
                const std::size_t n = std::min(k_lanes, members.size() - next);
                for (std::size_t i = 0; i < n; ++i, ++next) {
                    if (next + k_ahead < members.size()) sink.prefetch(members[next + k_ahead]);
                    Start_View v;
                    sink.view(members[next], v);
                    const k_Ray_State& s = *v.state;
                    L.px[i] = s.pos.x();
                    L.py[i] = s.pos.y();
                    L.pz[i] = s.pos.z();
                    L.dx[i] = s.dir.x();
                    L.dy[i] = s.dir.y();
                    L.dz[i] = s.dir.z();
                    L.er0[i] = s.E[0].real();
                    L.er1[i] = s.E[1].real();
                    L.er2[i] = s.E[2].real();
                    L.ei0[i] = s.E[0].imag();
                    L.ei1[i] = s.E[1].imag();
                    L.ei2[i] = s.E[2].imag();
                    L.ph[i] = s.phase;
                    L.item[i] = members[next];
                }
                const std::size_t width = kernel_width(L, n);
                run_start(L, width, start);
                // A start outside the aperture goes on without power.
                if (start.clips && !start.arrive.auto_ape) clip_outside(L, n, *A.surface, G.zoom);
                // Each ray's first node.
                if (reads_start && Sink::reads_power) field_power(L, n);
                if (reads_start)
                    for (std::size_t i = 0; i < n; ++i) {
                        if (L.out[i] != 0.0) continue;
                        try {
                            // A ray the sink is done with goes no further.
                            if (sink.started(L, i, A, G.zoom)) L.out[i] = k_done;
                        } catch (...) {
                            sink.fail(L, i);
                            L.out[i] = k_done;
                        }
                    }
                run_batch(*this, sink, L, n, width, Road{plain, G.wl, G.zoom, forward}, G, G.start, G.medium,
                          X.stands);
            }
        }
        first_round = false;
    }
}

void k_Tracer::trace_batch_block(k_Ray* const* block, std::uint64_t total, bool restart) const {
    for (std::uint64_t c = 0; c < total; c += k_chunk) {
        const std::uint64_t count = std::min(k_chunk, total - c);
        if (restart) reset_rays(block + c, count);
        batch_chunk(Ray_Sink{*this, block + c}, count);
    }
}

namespace {

// The ray of a worker thread that a trace without ray records finishes its
// rays in.
k_Ray& worker_spare() {
    thread_local k_Ray spare{k_Param_RayTrace{}};
    return spare;
}

}  // namespace

void k_Tracer::trace_rows(const k_Param_RayTrace* starts, std::uint64_t n, const k_Surf_ID& surface, bool positions,
                          k_Row_Power power, double* rows, k_Ray_Outcome* outcomes) const {
    k_Ray& spare = worker_spare();
    if (!traceable) {
        // Nothing to trace through: the rays as made, untraced.
        for (std::uint64_t k = 0; k < n; ++k) {
            std::fill(rows + 4 * k, rows + 4 * k + 4, 0.0);
            outcomes[k] = {S::success, starts[k].state.E.squaredNorm()};
        }
        return;
    }
    for (std::uint64_t c = 0; c < n; c += k_chunk) {
        const Row_Sink sink{*this,      starts + c, surface, positions, power == k_Row_Power::passing,
                            rows + 4 * c, outcomes + c, spare};
        const std::uint64_t count = std::min(k_chunk, n - c);
        if (batch) {
            std::fill(rows + 4 * c, rows + 4 * (c + count), 0.0);
            batch_chunk(sink, count);
        } else {
            for (std::uint64_t k = 0; k < count; ++k) sink.alone(k);
        }
    }
}

void k_Tracer::trace_arrivals(const k_Param_RayTrace* starts, const k_Surf_ID* targets, std::uint64_t n,
                              k_Ray_Arrival* arrivals) const {
    for (std::uint64_t k = 0; k < n; ++k) arrivals[k].arrived = false;
    // Nothing to trace through: no ray gets anywhere.
    if (!traceable) return;
    k_Ray& spare = worker_spare();
    for (std::uint64_t c = 0; c < n; c += k_chunk) {
        const Arrival_Sink sink{*this, starts + c, targets + c, arrivals + c, spare};
        const std::uint64_t count = std::min(k_chunk, n - c);
        if (batch) {
            batch_chunk(sink, count);
        } else {
            for (std::uint64_t k = 0; k < count; ++k) sink.alone(k);
        }
    }
}

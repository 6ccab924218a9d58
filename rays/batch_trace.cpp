// The batch path of the tracer: rays that start on one surface at one
// wavelength, zoom position and medium go through the plain surfaces ahead
// together, held as arrays per quantity (position, direction, normal, field,
// optical path), one pass per surface over all of them: the transmission at
// the surface they stand on (Snell's law, the bare interface's amplitudes
// t_s and t_p, the field through the s and p bases, n cos) and the arrival at
// the next (the intersection with the root on the side the light comes from,
// the aperture, the side check, the optical path, n cos; a ray that arrives
// outside the aperture goes on without power, as on the step-by-step path).
// The arithmetic is
// that of the step-by-step path, operation for operation, but for the unit
// direction, which is not normalised again at frames without rotation, and
// the normal found for the chosen root, which serves the arrival and the next
// transmission.
//
// A ray leaves the batch where anything but the plain case lies ahead: a
// surface that is not plain, a miss, a root that does not face the ray, total
// internal reflection, a ray all but along the normal (within 3e-7 of it, not
// on it), a tangent arrival, a number that is not finite, the segment limit.
// It then finishes on the step-by-step path from its state before that pass,
// which its current node holds, so the pass is done again there in full.
//
// The inner loops are written for the compiler's vectoriser: no branch but
// selects, every candidate computed, the outcome flags combined; the source
// is built with -fno-math-errno and -fno-trapping-math (nothing here reads
// errno or the floating-point flags) so that the square roots and the
// divisions ahead of selects vectorise.
#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

constexpr double k_zero = 1e-13;
// Rays per set of arrays: a pass over them stays in the first-level cache.
constexpr std::size_t k_lanes = 256;
// The most batches of one worker block (start surface, wavelength, zoom,
// medium); rays of any further one take the step-by-step path.
constexpr std::size_t k_max_groups = 32;

// ---- one pass -------------------------------------------------------------

// What a pass reads of its two surfaces, for the medium the rays travel in.
struct Pass_Data {
    // Transmission at A.
    double ax, ay, az;
    double ni, inv_ni, n2, inv_n2, inv_ne, k_tp;
    // Arrival at B.
    double bx, by, bz;
    double c, R, abs_R;
    bool plane, enter_a, on_a, on_b, coat_forward;
    double n_arrive;
};

// The rays of a batch, one array per quantity.
struct Lanes {
    // The state standing on the surface: global position and direction, the
    // unit normal there, the field, the optical path.
    alignas(64) double px[k_lanes], py[k_lanes], pz[k_lanes];
    alignas(64) double dx[k_lanes], dy[k_lanes], dz[k_lanes];
    alignas(64) double nx[k_lanes], ny[k_lanes], nz[k_lanes];
    alignas(64) double er0[k_lanes], er1[k_lanes], er2[k_lanes];
    alignas(64) double ei0[k_lanes], ei1[k_lanes], ei2[k_lanes];
    alignas(64) double ph[k_lanes];
    // What a pass leaves for the path record: the global position on leaving
    // A, the optical path there, n cos on leaving A and on arriving at B, the
    // hit in B's frame (for its aperture).
    alignas(64) double lx[k_lanes], ly[k_lanes], lz[k_lanes];
    alignas(64) double lph[k_lanes];
    alignas(64) double xi[k_lanes], nc[k_lanes];
    alignas(64) double hx[k_lanes], hy[k_lanes], hz[k_lanes];
    // Non-zero: the ray leaves the batch before this pass.
    alignas(64) double out[k_lanes];
    // The arrival lies outside B's aperture.
    bool clipped[k_lanes];
    k_Ray* ray[k_lanes];
};

inline bool finite(double v) { return v - v == 0.0; }

// Transmission at A and arrival at B for rays [0, n), in place.
template <bool Plane>
[[gnu::always_inline]] inline void pass_kernel(Lanes& L, std::size_t n, const Pass_Data& P) {
    double* __restrict px = L.px;
    double* __restrict py = L.py;
    double* __restrict pz = L.pz;
    double* __restrict dx = L.dx;
    double* __restrict dy = L.dy;
    double* __restrict dz = L.dz;
    double* __restrict nx = L.nx;
    double* __restrict ny = L.ny;
    double* __restrict nz = L.nz;
    double* __restrict er0 = L.er0;
    double* __restrict er1 = L.er1;
    double* __restrict er2 = L.er2;
    double* __restrict ei0 = L.ei0;
    double* __restrict ei1 = L.ei1;
    double* __restrict ei2 = L.ei2;
    double* __restrict ph = L.ph;
    double* __restrict lx = L.lx;
    double* __restrict ly = L.ly;
    double* __restrict lz = L.lz;
    double* __restrict lph = L.lph;
    double* __restrict xi = L.xi;
    double* __restrict nc = L.nc;
    double* __restrict hx = L.hx;
    double* __restrict hy = L.hy;
    double* __restrict hz = L.hz;
    double* __restrict out = L.out;
    const double ax = P.ax, ay = P.ay, az = P.az, ni = P.ni, inv_ni = P.inv_ni, n2 = P.n2, inv_n2 = P.inv_n2;
    const double inv_ne = P.inv_ne, k_tp = P.k_tp, bx = P.bx, by = P.by, bz = P.bz, c = P.c, R = P.R, abs_R = P.abs_R;
    const double n_arrive = P.n_arrive;
    const bool on_a = P.on_a, on_b = P.on_b, coat_forward = P.coat_forward;
    // A root faces the ray when d.n < 0 (light from GLS1) or d.n > 0: -d.n < 0.
    const double face = P.enter_a ? 1.0 : -1.0;

    for (std::size_t i = 0; i < n; ++i) {
        // ---- transmission at A (its frame: a shift) ----
        const double qx = px[i] - ax, qy = py[i] - ay, qz = pz[i] - az;
        const double Dx = dx[i], Dy = dy[i], Dz = dz[i];
        const double Nx = nx[i], Ny = ny[i], Nz = nz[i];
        const double dN = Dx * Nx + Dy * Ny + Dz * Nz;
        // The normal turned along the ray.
        const double mx = dN > 0.0 ? Nx : -Nx, my = dN > 0.0 ? Ny : -Ny, mz = dN > 0.0 ? Nz : -Nz;
        const double wx = Dy * mz - Dz * my, wy = Dz * mx - Dx * mz, wz = Dx * my - Dy * mx;
        const double w2 = wx * wx + wy * wy + wz * wz;
        const double wn = std::sqrt(w2);
        const double adN = std::fabs(dN);
        const double cos_i = adN < 1.0 ? adN : 1.0;
        const double sin_i = wn < 1.0 ? wn : 1.0;
        // The bare interface's amplitudes, as the real form of the film
        // computation takes them.
        const double beta = sin_i * ni;
        const double psi_i = cos_i * inv_ni, xi_i = cos_i * ni;
        const double x = n2 - beta * beta;
        const double xi_x = std::sqrt(x);
        const double psi_x = xi_x * inv_n2;
        const double v1 = xi_i + xi_x, v2 = psi_i + psi_x;
        const double a1 = std::fabs(v1), a2 = std::fabs(v2);
        const double inv_ds = v1 / (v1 * v1), inv_dp = v2 / (v2 * v2);
        const double ts = 2.0 * xi_i * inv_ds;
        const double tp = (2.0 * psi_i * inv_dp) * k_tp;
        // Off the normal, or exactly along it; in between the ray leaves.
        const bool oblique = w2 > k_zero;
        bool bad = !(x >= 0.0) | !finite(x) | !(a1 > 1e-150) | !(a1 < 1e150) | !(a2 > 1e-150) | !(a2 < 1e150) |
                   ((-k_zero < xi_x) & (xi_x < k_zero)) | (!oblique & (w2 != 0.0));
        // Along the normal s is (1, 0, 1) without its part along the normal.
        const double k = mx + mz;
        const double zx = 1.0 - k * mx, zy = 0.0 - k * my, zz = 1.0 - k * mz;
        const double z2 = zx * zx + zy * zy + zz * zz;
        bad |= !oblique & !(z2 > k_zero);
        // s across the plane of incidence, the tangential direction -u.
        const double inv_s = oblique ? 1.0 / wn : 1.0 / std::sqrt(z2);
        const double sx = (oblique ? wx : zx) * inv_s, sy = (oblique ? wy : zy) * inv_s,
                     sz = (oblique ? wz : zz) * inv_s;
        const double tx = -(sy * mz - sz * my), ty = -(sz * mx - sx * mz), tz = -(sx * my - sy * mx);
        // The refracted cosine xi / n and sine beta / n.
        const double cos_t = xi_x * inv_ne;
        const double sc = beta * inv_ne;
        // Along the normal the ray goes straight on.
        const double ox = oblique ? cos_t * mx + sc * tx : Dx, oy = oblique ? cos_t * my + sc * ty : Dy,
                     oz = oblique ? cos_t * mz + sc * tz : Dz;
        // The field in the incoming basis (s, d x s, d), the amplitudes on s
        // and p, then the outgoing basis; s stays s in the plane of incidence.
        const double rx = Dy * sz - Dz * sy, ry = Dz * sx - Dx * sz, rz = Dx * sy - Dy * sx;
        const double e0 = er0[i], e1 = er1[i], e2 = er2[i], f0 = ei0[i], f1 = ei1[i], f2 = ei2[i];
        const double re0 = (sx * e0 + sy * e1 + sz * e2) * ts;
        const double re1 = (rx * e0 + ry * e1 + rz * e2) * tp;
        const double re2 = Dx * e0 + Dy * e1 + Dz * e2;
        const double im0 = (sx * f0 + sy * f1 + sz * f2) * ts;
        const double im1 = (rx * f0 + ry * f1 + rz * f2) * tp;
        const double im2 = Dx * f0 + Dy * f1 + Dz * f2;
        const double so = std::fabs(sx * ox + sy * oy + sz * oz);
        bad |= !(so < k_zero);
        const double ux = oy * sz - oz * sy, uy = oz * sx - ox * sz, uz = ox * sy - oy * sx;
        const double Ex = re0 * sx + re1 * ux + re2 * ox, Ey = re0 * sy + re1 * uy + re2 * oy,
                     Ez = re0 * sz + re1 * uz + re2 * oz;
        const double Fx = im0 * sx + im1 * ux + im2 * ox, Fy = im0 * sy + im1 * uy + im2 * oy,
                     Fz = im0 * sz + im1 * uz + im2 * oz;
        // Back to global: the position on leaving A.
        const double gx = ax + qx, gy = ay + qy, gz = az + qz;

        // ---- arrival at B (its frame: a shift) ----
        const double cx = gx - bx, cy = gy - by, cz = gz - bz;
        double Hx, Hy, Hz, Mx, My, Mz, len;
        if constexpr (Plane) {
            bad |= (-k_zero < oz) & (oz < k_zero);
            const double f = cz / oz;
            Hx = cx - f * ox;
            Hy = cy - f * oy;
            Hz = cz - f * oz;
            len = -f;
            Mx = -0.0;
            My = -0.0;
            Mz = -1.0;
        } else {
            // The roots from the point of the line nearest the vertex.
            const double t0 = -cx * ox + -cy * oy + -cz * oz;
            const double kx = cx + t0 * ox, ky = cy + t0 * oy, kz = cz + t0 * oz;
            const double qa = c * (ox * ox + oy * oy + oz * oz);
            const double qb = 2.0 * (c * (kx * ox + ky * oy + kz * oz) - oz);
            const double qg = c * (kx * kx + ky * ky + kz * kz) - 2.0 * kz;
            const double disc = qb * qb - 4.0 * qa * qg;
            bad |= (!(disc >= 0.0)) | ((-k_zero < qa) & (qa < k_zero));
            const double h = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
            const double t1 = h / qa;
            const double t2 = h != 0.0 ? qg / h : t1;
            const double lo = (t2 < t1 ? t2 : t1) + t0, hi = (t1 < t2 ? t2 : t1) + t0;
            // Each candidate: in the hemisphere of the vertex, inside the
            // sphere's reach, facing the ray.
            const double Ax = cx + lo * ox, Ay = cy + lo * oy, Az = cz + lo * oz;
            const double Bx = cx + hi * ox, By = cy + hi * oy, Bz = cz + hi * oz;
            const double ra = 1.0 - c * c * (Ax * Ax + Ay * Ay), rb = 1.0 - c * c * (Bx * Bx + By * By);
            // The unit normal c (P - C), C the centre (0, 0, R).
            const double nax = c * Ax, nay = c * Ay, naz = c * (Az - R);
            const double nbx = c * Bx, nby = c * By, nbz = c * (Bz - R);
            const double fa = ox * nax + oy * nay + oz * naz, fb = ox * nbx + oy * nby + oz * nbz;
            const bool in_a = (std::fabs(Az) < abs_R) & (ra >= 0.0) & finite(nax + nay + naz);
            const bool in_b = (std::fabs(Bz) < abs_R) & (rb >= 0.0) & finite(nbx + nby + nbz);
            const bool take_a = in_a & (fa * face < 0.0);
            const bool take_b = in_b & (fb * face < 0.0);
            // A grazing candidate is left to the step-by-step path, whose
            // normal may round to the other side.
            bad |= (!(take_a | take_b)) | (in_a & (std::fabs(fa) < 1e-9)) |
                   ((!take_a) & in_b & (std::fabs(fb) < 1e-9));
            Hx = take_a ? Ax : Bx;
            Hy = take_a ? Ay : By;
            Hz = take_a ? Az : Bz;
            len = take_a ? lo : hi;
            Mx = take_a ? nax : nbx;
            My = take_a ? nay : nby;
            Mz = take_a ? naz : nbz;
        }
        // The point, global and back in B's frame, as the arrival forms it.
        const double Gx = bx + Hx, Gy = by + Hy, Gz = bz + Hz;
        const double Qx = Gx - bx, Qy = Gy - by, Qz = Gz - bz;
        // The medium must belong on the side the ray comes from.
        const double xs = ox * Mx + oy * My + oz * Mz;
        const bool matched = ((xs < 0.0) & on_a) | ((xs > 0.0) & on_b) | ((xs == 0.0) & (on_a | on_b));
        const double axs = std::fabs(xs);
        bad |= (!matched) | (coat_forward & !(axs > 0.001));
        const double cos_a = axs < 1.0 ? axs : 1.0;
        // The optical path of the straight piece: its length is the root's
        // parameter along the unit direction.
        const double phase = ph[i] + n_arrive * len;
        bad |= !finite(ox + oy + oz + Ex + Ey + Ez + Fx + Fy + Fz + Gx + Gy + Gz + phase + xi_x + gx + gy + gz +
                       Mx + My + Mz);

        lx[i] = gx;
        ly[i] = gy;
        lz[i] = gz;
        lph[i] = ph[i];
        xi[i] = xi_x;
        nc[i] = cos_a * n_arrive;
        hx[i] = Hx;
        hy[i] = Hy;
        hz[i] = Hz;
        px[i] = bx + Qx;
        py[i] = by + Qy;
        pz[i] = bz + Qz;
        dx[i] = ox;
        dy[i] = oy;
        dz[i] = oz;
        nx[i] = Mx;
        ny[i] = My;
        nz[i] = Mz;
        er0[i] = Ex;
        er1[i] = Ey;
        er2[i] = Ez;
        ei0[i] = Fx;
        ei1[i] = Fy;
        ei2[i] = Fz;
        ph[i] = phase;
        out[i] = bad ? 1.0 : 0.0;
    }
}

// The kernel for the next surface's shape, in the widest vectors the
// processor has (the same operations, so the same bits, in each).
__attribute__((target_clones("avx2", "default"))) void plane_pass(Lanes& L, std::size_t n, const Pass_Data& P) {
    pass_kernel<true>(L, n, P);
}
__attribute__((target_clones("avx2", "default"))) void sphere_pass(Lanes& L, std::size_t n, const Pass_Data& P) {
    pass_kernel<false>(L, n, P);
}

void run_pass(Lanes& L, std::size_t n, const Pass_Data& P) {
    if (P.plane)
        plane_pass(L, n, P);
    else
        sphere_pass(L, n, P);
}

// The bare interface's constants of a medium pair; false where its real form
// would not be taken.
bool interface_constants(double ni, double ne, Pass_Data& P) {
    const double n2 = ne * ne;
    const auto usable = [](double v) { return std::fabs(v) > 1e-150 && std::fabs(v) < 1e150; };
    if (!usable(ni) || !usable(n2)) return false;
    P.ni = ni;
    P.inv_ni = ni / (ni * ni);
    P.n2 = n2;
    P.inv_n2 = n2 / (n2 * n2);
    P.inv_ne = 1.0 / ne;
    P.k_tp = ni * (ne * P.inv_n2);
    return true;
}

void copy_lane(Lanes& L, std::size_t from, std::size_t to) {
    for (double* a : {L.px, L.py, L.pz, L.dx, L.dy, L.dz, L.nx, L.ny, L.nz, L.er0, L.er1, L.er2, L.ei0, L.ei1,
                      L.ei2, L.ph})
        a[to] = a[from];
    L.ray[to] = L.ray[from];
}

// One ray that entered the batch, with the group it belongs to.
struct Entry {
    k_Ray* ray;
    std::size_t group;
    Eigen::Vector3d normal;
};

struct Group {
    std::uint64_t wl, zoom, start;
    k_Medium_Name medium;
};

struct Scratch {
    Lanes lanes;
    std::vector<Entry> entries;
    std::vector<Group> groups;
};

Scratch& scratch() {
    thread_local std::unique_ptr<Scratch> s = std::make_unique<Scratch>();
    return *s;
}

// The ray back on the step-by-step path, from its current node at its pass-th
// interaction.
void hand_off(const k_Tracer& T, k_Ray* R, std::uint64_t pass) {
    k_Param_RayTrace W;
    W.wl = R->start.wl;
    W.zoom = R->start.zoom;
    W.sequential = R->current_sequential;
    W.status = R->status;
    W.state = R->current;
    try {
        T.finish_ray(R, W, pass);
    } catch (...) {
        R->status = S::arithmetic_fault;
    }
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
    if (!interface_constants(road.table.index(A, w, side), road.table.index(A, w, !side), P)) return false;
    after = A.name(!side);
    P.ax = A.position.x();
    P.ay = A.position.y();
    P.az = A.position.z();
    P.bx = B.position.x();
    P.by = B.position.y();
    P.bz = B.position.z();
    P.c = B.curvature;
    P.R = B.radius;
    P.abs_R = std::fabs(B.radius);
    P.plane = B.plane;
    P.enter_a = B.enter_from_gls1;
    P.on_a = after == B.name(P.enter_a);
    P.on_b = after == B.name(!P.enter_a);
    P.n_arrive = road.table.index(B, w, B.side_of(after));
    P.coat_forward = !(after == B.name(B.film_on_gls1));
    return true;
}

// Writes the pass of lane i into its ray's path: the state leaving A, the
// state arriving at B (outside B's aperture: with the field it arrived with,
// status out_of_ape until the stop rules speak).
void record_pass(const Lanes& L, std::size_t i, const k_Surf_ID& b, const k_Medium_Name& medium) {
    k_Ray& R = *L.ray[i];
    // Both states formed here and written to the path once.
    k_Ray_State s;
    s.type = k_Type_SegKind::T;
    s.sur = R.current.sur;
    s.medium = medium;
    s.dir = Eigen::Vector3d(L.dx[i], L.dy[i], L.dz[i]);
    s.pos = Eigen::Vector3d(L.lx[i], L.ly[i], L.lz[i]);
    s.E = Eigen::Vector3cd({L.er0[i], L.ei0[i]}, {L.er1[i], L.ei1[i]}, {L.er2[i], L.ei2[i]});
    s.phase = L.lph[i];
    s.ncost = L.xi[i];
    s.forward_sense = R.current.forward_sense;
    k_Ray_State t = s;
    t.type = k_Type_SegKind::I;
    t.sur = b;
    t.pos = Eigen::Vector3d(L.px[i], L.py[i], L.pz[i]);
    t.phase = L.ph[i];
    t.ncost = L.nc[i];
    R.segments.emplace_back(s, t);
    R.current = t;
    R.status = L.clipped[i] ? S::out_of_ape : S::success;
}

// A ray that arrived outside an aperture goes on without power.
void clear_field(Lanes& L, std::size_t i) {
    for (double* a : {L.er0, L.er1, L.er2, L.ei0, L.ei1, L.ei2}) a[i] = 0.0;
    L.ray[i]->current.E.setZero();
}

// The rays of lanes [0, n), standing on the active surface at place k in
// medium m, through the plain surfaces ahead.
void run_batch(const k_Tracer& T, Lanes& L, std::size_t n, const Road& road, std::uint64_t k, k_Medium_Name m) {
    for (std::uint64_t pass = 0; n > 0; ++pass) {
        Pass_Data P;
        std::uint64_t next = 0;
        k_Medium_Name after;
        if (pass >= T.max_segments || !pass_data(road, k, m, P, next, after)) {
            for (std::size_t i = 0; i < n; ++i) hand_off(T, L.ray[i], pass);
            return;
        }
        // The slots of the segments this pass writes, fetched while it runs: a
        // large batch keeps its paths far beyond the caches.
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<k_Ray_Segment>& path = L.ray[i]->segments;
            if (path.size() < path.capacity()) {
                const char* slot = reinterpret_cast<const char*>(path.data() + path.size());
                for (std::size_t b = 0; b < sizeof(k_Ray_Segment); b += 64) __builtin_prefetch(slot + b, 1, 3);
                __builtin_prefetch(slot + sizeof(k_Ray_Segment) - 1, 1, 3);
            }
        }
        run_pass(L, n, P);
        const k_Plain_Surface& B = road.table.at(road.zoom, next);
        for (std::size_t i = 0; i < n; ++i)
            L.clipped[i] = !L.out[i] && !B.surface->contains(Eigen::Vector3d(L.hx[i], L.hy[i], L.hz[i]));
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            k_Ray* R = L.ray[i];
            if (L.out[i]) {
                hand_off(T, R, pass);
                continue;
            }
            try {
                record_pass(L, i, B.id, after);
                if (T.check_stop(R, pass + 1)) continue;
                if (L.clipped[i]) clear_field(L, i);
            } catch (...) {
                R->status = S::arithmetic_fault;
                continue;
            }
            if (kept != i) copy_lane(L, i, kept);
            ++kept;
        }
        n = kept;
        k = next;
        m = after;
    }
}

}  // namespace

// ---- a worker block -------------------------------------------------------

void k_Tracer::trace_batch_block(k_Ray* const* rays, std::uint64_t count) const {
    Scratch& X = scratch();
    X.entries.clear();
    X.groups.clear();
    // Every ray placed on its start surface; those that can go on together
    // gathered by start surface, wavelength, zoom position and medium.
    for (std::uint64_t i = 0; i < count; ++i) {
        k_Ray* R = rays[i];
        if (!R) continue;
        try {
            k_Param_RayTrace W;
            if (!start_ray(R, W)) continue;
            // The start surface's place among the active surfaces.
            const std::uint64_t all = seq.all->size(), p = W.state.sur.list_index, z = W.zoom;
            const std::uint32_t k = W.sequential && W.status == S::success && W.state.sur.is_sequential() &&
                                            p < all && z < plain.zooms() && z * all + p < seq.place.size()
                                        ? seq.place[z * all + p]
                                        : k_not_active;
            const k_Plain_Surface* A = k < plain.size(z) ? &plain.at(z, k) : nullptr;
            Eigen::Vector3d normal;
            if (!A || !A->plain || A->surface->normal_at(W.state.pos - A->position, normal, z) != S::success) {
                finish_ray(R, W, 0);
                continue;
            }
            std::size_t g = 0;
            while (g < X.groups.size() && !(X.groups[g].wl == W.wl && X.groups[g].zoom == W.zoom &&
                                            X.groups[g].start == k && X.groups[g].medium == W.state.medium))
                ++g;
            if (g == X.groups.size()) {
                if (g == k_max_groups) {
                    finish_ray(R, W, 0);
                    continue;
                }
                X.groups.push_back({W.wl, W.zoom, k, W.state.medium});
            }
            // The ray's current node is its state before the first pass.
            R->restore_state(W);
            X.entries.push_back({R, g, normal});
        } catch (...) {
            R->status = S::arithmetic_fault;
        }
    }

    Lanes& L = X.lanes;
    for (std::size_t g = 0; g < X.groups.size(); ++g) {
        const Group& G = X.groups[g];
        std::size_t next = 0;
        while (true) {
            // The next set of the group's rays.
            std::size_t n = 0;
            for (; next < X.entries.size() && n < k_lanes; ++next) {
                const Entry& e = X.entries[next];
                if (e.group != g) continue;
                const k_Ray_State& s = e.ray->current;
                L.px[n] = s.pos.x();
                L.py[n] = s.pos.y();
                L.pz[n] = s.pos.z();
                L.dx[n] = s.dir.x();
                L.dy[n] = s.dir.y();
                L.dz[n] = s.dir.z();
                L.nx[n] = e.normal.x();
                L.ny[n] = e.normal.y();
                L.nz[n] = e.normal.z();
                L.er0[n] = s.E[0].real();
                L.er1[n] = s.E[1].real();
                L.er2[n] = s.E[2].real();
                L.ei0[n] = s.E[0].imag();
                L.ei1[n] = s.E[1].imag();
                L.ei2[n] = s.E[2].imag();
                L.ph[n] = s.phase;
                L.ray[n] = e.ray;
                ++n;
            }
            if (n == 0) break;
            run_batch(*this, L, n, Road{plain, G.wl, G.zoom, forward}, G.start, G.medium);
        }
    }
}

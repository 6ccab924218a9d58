// The rows the tracer writes for an analysis that reads each ray at one
// surface S (k_Tracer::trace_rows) against rays made from the same starts,
// keeping S, traced as rays (trace_rays) and read with fill_bundle_rows: the
// rows (positions or directions, then the power weight, arriving or passing
// S) and the outcomes (status, |E|^2 of the final state) must be the same
// bits, over a table of lenses and start sets, every choice of the tracer's
// fused step and batch, and every worker count, whether the starts go in one
// call or in blocks on the workers. A plate, where the rows are known in
// closed form, anchors what the rows hold; apertures of every kind, tested
// here on the rows' own positions, anchor which rays pass a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"
#include "rays/plain_path.hpp"
#include "rays/ray_geometry.hpp"
#include "surfaces/ns_ports.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;
using Starts = std::vector<k_Param_RayTrace>;
using Rays = std::vector<std::unique_ptr<k_Ray>>;

std::string surface_text(const k_Surf_ID& s) {
    return std::string(s.is_sequential() ? "S " : "N ") + std::to_string(s.list_index + 1);
}

class TraceRows : public Workers_Trace_Fixture {};

// ---- rows and outcomes ------------------------------------------------------

struct Rows {
    std::vector<double> rows;
    std::vector<k_Ray_Outcome> outcomes;

    // Filled with what no trace writes, so that an entry left unwritten shows.
    explicit Rows(std::size_t n)
        : rows(4 * n, std::numeric_limits<double>::quiet_NaN()),
          outcomes(n, k_Ray_Outcome{S::illegal_surface, std::numeric_limits<double>::quiet_NaN()}) {}
};

bool same_bits(const double* a, const double* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

// The rays whose row or outcome differ, "" for none (the first few in full).
std::string differences(const Rows& want, const Rows& got) {
    std::ostringstream out;
    out.precision(17);
    std::size_t count = 0;
    for (std::size_t k = 0; k < want.outcomes.size(); ++k) {
        const k_Ray_Outcome &a = want.outcomes[k], &b = got.outcomes[k];
        const bool same = same_bits(&want.rows[4 * k], &got.rows[4 * k], 4) && a.status == b.status &&
                          same_bits(&a.power, &b.power, 1);
        if (same) continue;
        if (++count > 4) continue;
        out << "\n  ray " << k << ": row";
        for (int j = 0; j < 4; ++j) out << " " << want.rows[4 * k + j];
        out << " status " << static_cast<int>(a.status) << " power " << a.power << "\n    got";
        for (int j = 0; j < 4; ++j) out << " " << got.rows[4 * k + j];
        out << " status " << static_cast<int>(b.status) << " power " << b.power;
    }
    if (count > 0) out << "\n  " << count << " of " << want.outcomes.size() << " rays differ";
    return out.str();
}

// The zoom positions the starts are traced at, as trace_rays flags them.
std::vector<bool> zooms_of(const Starts& starts) {
    std::vector<bool> wanted(g_seq_surf_list.active_surfaces().size(), false);
    for (const k_Param_RayTrace& s : starts)
        if (s.zoom < wanted.size()) wanted[s.zoom] = true;
    return wanted;
}

// ---- the lenses -------------------------------------------------------------

struct Case {
    const char* name;
    std::function<void()> build;
    std::function<Starts()> starts;
    // The surfaces the rows are read at.
    std::vector<k_Surf_ID> surfaces;
    // What the whole paths (and the lens) must show for the case to be the
    // one it names.
    std::function<void(const Rays&)> shows;
    std::uint64_t max_segments = k_Tracer::k_segment_limit;
    bool forward = true;
};

bool succeeded(const k_Ray& r) { return r.status == S::success; }
bool powerless(const k_Ray& r) { return r.current.E.isZero(0.0); }

// The sequential surfaces at zoom position 0 that are not plain, so that the
// batch hands its rays over there.
std::vector<std::uint64_t> not_plain() {
    std::vector<std::uint64_t> out;
    const std::uint64_t w = system_wavelengths().denlambdas.size();
    for (std::uint64_t i = 0; i < g_seq_surf_list.size(); ++i)
        if (!k_Plain_Path::is_plain(*g_seq_surf_list.get_surface(i), 0, w)) out.push_back(i);
    return out;
}

void append(Starts& to, const Starts& more) { to.insert(to.end(), more.begin(), more.end()); }

// A 60 long rod of GRAD (add_radial_grin) behind a plate.
void gradient_rod() {
    TraceFixture::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 60.0, "GRAD"}, {0.0, 10.0}, {0.0, 0.0}});
    TraceFixture::open_apertures();
}

void ten_surfaces() {
    TraceFixture::ten_surface_lens();
    TraceFixture::open_apertures(50.0);
}

// ten_surface_lens with the surface at list position 9 tilted by 1 degree:
// the rays meet positions up to 8 in the batch and leave it there.
void tilted_late() {
    ten_surfaces();
    TraceFixture::set(9, P::REPOS, std::string("BASIC"));
    TraceFixture::set(9, P::ALPHA, 1.0);
}


// Per wavelength and zoom position a fan from the object, a beam on the
// first surface (partly outside its aperture) and starts on the image,
// interleaved: 9 batches per wavelength.
Starts singlet_starts(std::uint64_t wavelengths) {
    Starts r;
    for (std::uint64_t z = 0; z < 3; ++z)
        for (std::uint64_t w = 0; w < wavelengths; ++w) {
            Starts fan = ray_fan(0, V(0, 1.0, 0), 0.1, 40, w, z);
            Starts beam = parallel_beam(1, 10.0, 20);
            Starts image = parallel_beam(3, 3.0, 10, V(0.01, 0, 1));
            for (Starts* s : {&beam, &image})
                for (k_Param_RayTrace& x : *s) {
                    x.wl = w;
                    x.zoom = z;
                }
            for (std::size_t i = 0; i < fan.size(); ++i) {
                r.push_back(fan[i]);
                if (i < beam.size()) r.push_back(beam[i]);
                if (i < image.size()) r.push_back(image[i]);
            }
        }
    return r;
}

// Starts the batch does not take, or that cannot be traced: a null
// direction, a position that is not a number, a start inside the
// non-sequential system (the general path takes it to the image), a zoom
// position and a wavelength the system lacks.
Starts odd_starts() {
    Starts r(5, TraceFixture::start_at(0, V(0, 0.5, 0), V(0, 0.01, 1)));
    r[0].state.dir = V::Zero();
    r[1].state.pos.x() = std::nan("");
    r[2].sequential = false;
    r[3].zoom = 5;
    r[4].wl = 7;
    return r;
}

std::vector<Case> cases() {
    using F = TraceFixture;
    const k_Surf_ID object{0, 0}, never{0, 99};
    const auto all_succeed = [](const Rays& r) { EXPECT_EQ(count_if(r, succeeded), r.size()); };
    return {
        // More rays than one chunk of the batch takes; starts on the object
        // and on list position 1, and starts that cannot be traced; S the
        // image, an inner surface, each start surface, a surface the list
        // does not hold.
        {"ten surfaces",
         ten_surfaces,
         [] {
             Starts r = ray_fan(0, V(0, 0.5, 0), 0.04, 1100);
             const Starts on1 = parallel_beam(1, 8.0, 200);
             for (std::size_t i = 0; i < on1.size(); ++i) r.insert(r.begin() + 5 * i, on1[i]);
             append(r, odd_starts());
             return r;
         },
         {{0, 11}, {0, 4}, {0, 1}, object, never},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, succeeded), r.size() - 4);
             EXPECT_TRUE(not_plain().empty());
         }},
        // Light clipped at surfaces 4 and 8 goes on without power.
        {"clipped at surfaces 4 and 8",
         [] {
             ten_surfaces();
             g_seq_surf_list.set_auto_aperture(4, 3.0);
             g_seq_surf_list.set_auto_aperture(8, 2.5);
         },
         [] { return ray_fan(0, V(0, 0.5, 0), 0.06, 400); },
         {{0, 11}, {0, 8}, {0, 4}, {0, 3}},
         [](const Rays& r) {
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return succeeded(x) && powerless(x); }), 40u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return !powerless(x); }), 40u);
         }},
        // Rays on the edges of the apertures the batch tests case by case (a
        // rectangle where they start, a ring) and in its kernels (the
        // automatic circle where they start); fields near the largest
        // double, whose sums overflow on the way.
        {"rays on the edges of apertures of every kind, overflowing fields",
         TraceFixture::edged_apertures,
         [] {
             Starts r = edge_starts();
             for (const double v : {0.6e308, 0.9e308, 1.3e308}) {
                 k_Param_RayTrace s = F::start_at(1, V(0.5, -1.0, 0), V(0.01, 0.02, 1));
                 s.state.E << std::complex<double>(v, -v), std::complex<double>(v, 0.5 * v), 0.0;
                 r.push_back(s);
             }
             return r;
         },
         {{0, 11}, {0, 5}, {0, 3}, {0, 1}},
         [](const Rays& r) {
             // The edge starts leave their surface with their field (on the
             // edge) or without it (the next double out).
             ASSERT_EQ(r.size(), 213u);
             const std::vector<bool> passes{true, true, false, false, true, false, true, true, false, false};
             for (std::size_t k = 0; k < passes.size(); ++k) {
                 const k_Ray& x = *r[200 + k];
                 ASSERT_FALSE(x.segments.empty()) << "edge start " << k;
                 EXPECT_EQ(!x.segments[0].before.E.isZero(0.0), passes[k]) << "edge start " << k;
             }
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return succeeded(x) && powerless(x); }), 5u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return succeeded(x) && !powerless(x); }), 50u);
         }},
        // The tilted surface at list position 6 (and those behind it, whose
        // frames it turns) hands the rays over to the step-by-step path:
        // positions 1 to 5 met in the batch, 6 to 11 after it.
        {"decentred, tilted and conic surfaces mid-way",
         F::ten_surface_lens_with_others,
         [] { return ray_fan(0, V(0, 0.3, 0), 0.04, 300); },
         {{0, 1}, {0, 3}, {0, 6}, {0, 7}, {0, 11}},
         [=](const Rays& r) {
             all_succeed(r);
             EXPECT_EQ(not_plain(), (std::vector<std::uint64_t>{6, 7, 8, 9, 10, 11}));
         }},
        {"tilted surface late",
         tilted_late,
         [] { return ray_fan(0, V(0, -0.4, 0), 0.04, 300); },
         {{0, 4}, {0, 8}, {0, 9}, {0, 10}, {0, 11}},
         [=](const Rays& r) {
             all_succeed(r);
             EXPECT_EQ(not_plain(), (std::vector<std::uint64_t>{9, 10, 11}));
         }},
        // Four arrivals: surface 4 is the last one reached, 5 is never reached.
        {"four segments at most",
         ten_surfaces,
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 300); },
         {{0, 4}, {0, 3}, {0, 5}, {0, 11}, object},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::too_many_segments; }), r.size());
         },
         4},
        {"one segment at most",
         ten_surfaces,
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 100); },
         {{0, 1}, {0, 2}, object},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.segments.size() == 1; }), r.size());
         },
         1},
        {"no segments",
         ten_surfaces,
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 100); },
         {object, {0, 1}},
         [](const Rays& r) { EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.segments.empty(); }), r.size()); },
         0},
        // The curved path is recorded in nodes on the entry face (list
        // position 2), whose row is the last of them; the batch hands over
        // at position 1, after its arrival there.
        {"gradient-index rod",
         gradient_rod,
         [] { return parallel_beam(0, 2.0, 60, V(0, 0.01, 1)); },
         {{0, 2}, {0, 3}, {0, 4}, {0, 1}},
         [=](const Rays& r) {
             all_succeed(r);
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.segments.size() > 20; }), r.size());
             EXPECT_EQ(not_plain(), (std::vector<std::uint64_t>{2, 3}));
         }},
        // A half ball of radius 5: rays above 5 / 1.5 are totally reflected at
        // its face, rays above 5 miss it.
        {"total internal reflection and misses in a half ball",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {-0.2, 10.0}, {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(0, 5.5, 300); },
         {{0, 2}, {0, 1}, {0, 3}},
         [](const Rays& r) {
             EXPECT_GT(count_if(r, succeeded), 50u);
             EXPECT_GT(count_if(r,
                               [](const k_Ray& x) {
                                   return !is_ray_status_ok(x.status) && x.current.sur == k_Surf_ID{0, 2};
                               }),
                      50u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return x.status == S::skips_surface; }), 10u);
         }},
        {"a mirror half way",
         [] {
             F::build_lens({{0.0, 20.0}, {0.02, 3.0, "N150"}, {0.0, 10.0}, {-0.01, -10.0}, {0.0, -2.0, "N150"},
                            {0.0, -20.0}, {0.0, 0.0}});
             F::set(3, P::RFR, std::string("REFLECT"));
             F::open_apertures(50.0);
         },
         [] { return ray_fan(0, V(0, 0, 0), 0.2, 300); },
         {{0, 2}, {0, 3}, {0, 6}},
         [=](const Rays& r) {
             all_succeed(r);
             EXPECT_EQ(not_plain(), (std::vector<std::uint64_t>{3}));
         }},
        {"several wavelengths and zoom positions, three start surfaces",
         [] { TraceRows::singlet_zoomed(3); },
         [] { return singlet_starts(3); },
         {{0, 3}, {0, 2}, {0, 1}, object},
         [](const Rays& r) {
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return succeeded(x) && !powerless(x); }), 150u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return powerless(x); }), 20u);
         }},
        // An entry port of THI 0 at the front face of a singlet, an exit port
        // at its rear face (the face's THI 0), a plane of the group there: the
        // axial ray meets the front face at the entry port's point, every ray
        // the group's plane and then the exit port at one point.
        {"ports at zero distance from the faces",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 0.0}, {0.02, 5.0, "N150"}, {-0.02, 0.0}, {0.0, 20.0}, {0.0, 0.0}});
             g_seq_surf_list.del_denizen(1);
             F::insert<k_NSIn_Surf>(1);
             g_seq_surf_list.del_denizen(4);
             F::insert<k_NSOut_Surf>(4);
             F::set(4, P::THI, 20.0);
             F::insert_nseq(0);
             F::set_nseq(0, P::REPOS, std::string("BASIC"));
             F::set_nseq(0, P::Z, 5.0);
             F::open_apertures(50.0);
         },
         [] { return ray_fan(0, V::Zero(), 0.05, 300); },
         {{0, 5}, {0, 2}, {0, 4}, {1, 0}},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, succeeded), r.size());
             const auto crosses = [](const k_Ray& x) {
                 return find_ray_state(x, {0, 2}, true) && find_ray_state(x, {1, 0}, true);
             };
             EXPECT_EQ(count_if(r, crosses), r.size());
         }},
        // From the image back to the object.
        {"backwards through plates",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 4.0, "NBK7"}, {0.0, 10.0},
                            {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(5, 6.0, 300, V(0.02, 0.01, -1.0)); },
         {object, {0, 3}, {0, 5}, never},
         all_succeed,
         k_Tracer::k_segment_limit,
         false},
    };
}

// ---- the traces -------------------------------------------------------------

k_Tracer tracer_for(const Tracer_Mode& m, const Case& c) {
    k_Tracer t(1e-6, c.max_segments);
    t.fused = m.fused;
    t.batch = m.batch;
    return t;
}

// Rays made from the starts, keeping S, traced as rays.
Rays reference_rays(const Starts& starts, const k_Surf_ID& S, const Tracer_Mode& m, const Case& c) {
    Rays rays;
    std::vector<k_Ray*> list;
    for (const k_Param_RayTrace& s : starts) {
        rays.push_back(std::make_unique<k_Ray>(s));
        rays.back()->keep_only(S);
        list.push_back(rays.back().get());
    }
    tracer_for(m, c).trace_rays(list, c.forward);
    return rays;
}

// The bundle rows of the rays at S; passing S, the weight of a ray that S
// stops is 0.
Rows reference_rows(const Rays& rays, const k_Surf_ID& S, bool positions, k_Row_Power power) {
    std::vector<k_Ray*> list;
    for (const auto& r : rays) list.push_back(r.get());
    k_Bundle_Matrix m(static_cast<Eigen::Index>(rays.size()), 4);
    fill_bundle_rows(m, list, 0, rays.size(), S, true, positions);
    for (std::size_t k = 0; k < rays.size() && power == k_Row_Power::passing; ++k) {
        const k_Ray_State* s = find_last_ray_state(*rays[k], S, true);
        if (s && s->blocked) m(static_cast<Eigen::Index>(k), 3) = 0.0;
    }
    Rows out(rays.size());
    std::memcpy(out.rows.data(), m.data(), out.rows.size() * sizeof(double));
    for (std::size_t k = 0; k < rays.size(); ++k) out.outcomes[k] = {rays[k]->status, rays[k]->current.E.squaredNorm()};
    return out;
}

// The starts [begin, end) into their entries.
void rows_of(const k_Tracer& t, const Starts& starts, std::uint64_t begin, std::uint64_t end, const k_Surf_ID& S,
             bool positions, k_Row_Power power, Rows& out) {
    t.trace_rows(starts.data() + begin, end - begin, S, positions, power, out.rows.data() + 4 * begin,
                 out.outcomes.data() + begin);
}

// Every way of calling trace_rows against the reference.
void expect_reference_rows(const Case& c) {
    c.build();
    const Starts starts = c.starts();
    const std::uint64_t n = starts.size();
    {
        Rays whole;
        std::vector<k_Ray*> list;
        for (const k_Param_RayTrace& s : starts) {
            whole.push_back(std::make_unique<k_Ray>(s));
            list.push_back(whole.back().get());
        }
        k_Tracer(1e-6, c.max_segments).trace_rays(list, c.forward);
        c.shows(whole);
    }
    for (const Tracer_Mode& m : k_tracer_modes)
        for (const k_Surf_ID& S : c.surfaces) {
            set_worker_threads(1);
            const Rays rays = reference_rays(starts, S, m, c);
            k_Tracer t = tracer_for(m, c);
            t.prepare(c.forward, zooms_of(starts));
            for (const auto& [positions, power] : {std::pair{true, k_Row_Power::arriving},
                                                   std::pair{false, k_Row_Power::arriving},
                                                   std::pair{true, k_Row_Power::passing}}) {
                const std::string where = std::string(c.name) + ", " + tracer_mode_text(m) + ", " + surface_text(S) +
                                          (positions ? ", positions" : ", directions") +
                                          (power == k_Row_Power::passing ? ", passing" : "");
                const Rows want = reference_rows(rays, S, positions, power);
                // Rows with power: the case reads something at S, or S is
                // never reached.
                std::uint64_t lit = 0;
                for (std::uint64_t k = 0; k < n; ++k) lit += want.rows[4 * k + 3] > 0.0;
                if (S.list_index < g_seq_surf_list.size() && S.list_index <= c.max_segments) {
                    EXPECT_GT(lit, 0u) << where;
                }

                Rows one(n);
                rows_of(t, starts, 0, n, S, positions, power, one);
                EXPECT_EQ(differences(want, one), "") << where << ", one call";
                // How the starts are cut into blocks does not depend on what
                // the weight counts.
                if (power == k_Row_Power::passing) continue;
                for (const std::uint64_t workers : {1, 2, 3, 8}) {
                    set_worker_threads(workers);
                    const std::string w = where + ", " + std::to_string(workers) + " workers";
                    // Blocks of a few vectors, blocks longer than a batch's
                    // lanes, and the spot's blocks (one per worker).
                    for (const std::uint64_t block : {32, 300}) {
                        Rows fixed(n);
                        Task_Helpers::run_in_parallel((n + block - 1) / block, [&](std::uint64_t b) {
                            rows_of(t, starts, b * block, std::min(n, (b + 1) * block), S, positions, power,
                                    fixed);
                        });
                        EXPECT_EQ(differences(want, fixed), "") << w << ", blocks of " << block;
                    }
                    Rows per_worker(n);
                    Task_Helpers::run_in_blocks(n, 32, [&](std::uint64_t b, std::uint64_t e) {
                        rows_of(t, starts, b, e, S, positions, power, per_worker);
                    });
                    EXPECT_EQ(differences(want, per_worker), "") << w << ", a block per worker";
                }
            }
        }
}

TEST_F(TraceRows, RowsAndOutcomesAreThoseOfRaysKeepingTheSurface) {
    add_radial_grin(-0.001);
    for (const Case& c : cases()) expect_reference_rows(c);
}

// The singlet at four wavelengths: 36 batches in one call, more than one
// round of a chunk takes. Without the fused step a ray the batch does not
// take is placed by the general path, within rounding of the batch's
// arithmetic: every ray the batch can take must go through it, whatever the
// rays that share its chunk, for the one call to give the reference's bits.
TEST_F(TraceRows, RowsDoNotDependOnTheBatchesSharingAChunk) {
    expect_reference_rows({"36 batches in one chunk",
                           [] { TraceRows::singlet_zoomed(4); },
                           [] { return singlet_starts(4); },
                           {{0, 3}, {0, 1}},
                           [](const Rays& r) { EXPECT_EQ(r.size(), 840u); }});
}

// ---- arrivals -----------------------------------------------------------------

// What differs between two states, member by member and bit for bit; "" for
// nothing.
std::string state_difference(const k_Ray_State& a, const k_Ray_State& b) {
    std::string out;
    if (a.type != b.type) out += " type";
    if (!(a.sur == b.sur)) out += " surface";
    if (!(a.medium == b.medium)) out += " medium";
    if (a.forward_sense != b.forward_sense) out += " sense";
    if (a.blocked != b.blocked) out += " blocked";
    if (!same_bits(a.pos.data(), b.pos.data(), 3)) out += " position";
    if (!same_bits(a.dir.data(), b.dir.data(), 3)) out += " direction";
    if (!same_bits(reinterpret_cast<const double*>(a.E.data()), reinterpret_cast<const double*>(b.E.data()), 6))
        out += " field";
    if (!same_bits(&a.phase, &b.phase, 1)) out += " path";
    if (!same_bits(reinterpret_cast<const double*>(&a.ncost), reinterpret_cast<const double*>(&b.ncost), 2))
        out += " n cos";
    return out;
}

// The first arrivals of the starts at their targets (k_Tracer::trace_arrivals)
// against rays made from the same starts, traced whole by the same tracer and
// read with find_ray_state: arrived where those rays arrive, with the same
// states to the bit. Over the table of lenses, every choice of fused step and
// batch, each surface as the target of every start and the surfaces taken in
// turn start by start, in one call and in blocks on the workers.
TEST_F(TraceRows, ArrivalsAreThoseOfWholeRaysFromTheStarts) {
    add_radial_grin(-0.001);
    for (const Case& c : cases()) {
        c.build();
        const Starts starts = c.starts();
        const std::uint64_t n = starts.size();
        std::vector<std::vector<k_Surf_ID>> target_sets;
        for (const k_Surf_ID& S : c.surfaces) target_sets.emplace_back(n, S);
        target_sets.emplace_back();
        for (std::uint64_t k = 0; k < n; ++k) target_sets.back().push_back(c.surfaces[k % c.surfaces.size()]);
        for (const Tracer_Mode& m : k_tracer_modes) {
            set_worker_threads(1);
            Rays whole;
            std::vector<k_Ray*> list;
            for (const k_Param_RayTrace& s : starts) {
                whole.push_back(std::make_unique<k_Ray>(s));
                list.push_back(whole.back().get());
            }
            tracer_for(m, c).trace_rays(list, c.forward);
            k_Tracer t = tracer_for(m, c);
            t.prepare(c.forward, zooms_of(starts));
            for (std::size_t set = 0; set < target_sets.size(); ++set) {
                const std::vector<k_Surf_ID>& targets = target_sets[set];
                const std::string where = std::string(c.name) + ", " + tracer_mode_text(m) + ", " +
                                          (set < c.surfaces.size() ? surface_text(c.surfaces[set]) : "mixed targets");
                // An entry the trace leaves unwritten shows as arrived with
                // nothing that is a number.
                k_Ray_Arrival unwritten;
                unwritten.arrived = true;
                unwritten.state.pos.setConstant(std::nan(""));
                std::vector<k_Ray_Arrival> one(n, unwritten), blocks(n, unwritten);
                t.trace_arrivals(starts.data(), targets.data(), n, one.data());
                set_worker_threads(4);
                constexpr std::uint64_t block = 48;
                Task_Helpers::run_in_parallel((n + block - 1) / block, [&](std::uint64_t b) {
                    const std::uint64_t from = b * block, count = std::min(n, from + block) - from;
                    t.trace_arrivals(starts.data() + from, targets.data() + from, count, blocks.data() + from);
                });
                set_worker_threads(1);
                std::uint64_t arrived = 0, wrong = 0;
                for (std::uint64_t k = 0; k < n; ++k) {
                    const k_Ray_State* want = find_ray_state(*whole[k], targets[k], true);
                    arrived += want != nullptr;
                    for (const std::vector<k_Ray_Arrival>* got : {&one, &blocks}) {
                        const k_Ray_Arrival& a = (*got)[k];
                        const std::string d = want && a.arrived ? state_difference(*want, a.state) : "";
                        if (a.arrived == (want != nullptr) && d.empty()) continue;
                        if (++wrong <= 4) {
                            ADD_FAILURE() << where << ", start " << k << (got == &one ? ", one call" : ", blocks")
                                          << ": arrived " << a.arrived << " against " << (want != nullptr) << d;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0u) << where;
                // The first surface of every case is reached.
                if (set == 0) {
                    EXPECT_GT(arrived, 0u) << where;
                }
            }
        }
    }
}

// Passing a surface a ray weighs what it carries on past it; arriving, what
// it brings. The two differ for exactly the rays that arrive outside the
// surface's aperture, decided here from the rows' own positions (the
// surfaces have no tilt or decentre: their frames are shifts) by each
// outline's rule: the automatic circle, a rectangle, a ring, a circular
// obscuration and an ellipse on the ten-surface lens, and a rectangle where
// the rays start. The positions are the same either way, in every path.
TEST_F(TraceRows, PassingRowsLeaveOutTheRaysASurfaceStops) {
    struct Outline {
        const char* name;
        std::uint64_t surface;
        std::function<void()> set_up;
        std::function<bool(double, double)> passes;
        bool starts_there = false;
    };
    const auto shape = [](std::uint64_t s, const char* ape, double mx, double szx, double szy, bool open) {
        return [=] {
            set(s, P::APE, std::string(ape));
            set(s, P::MX_APE, mx);
            set(s, P::SZX, szx);
            set(s, P::SZY, szy);
            set(s, P::OPEN, open);
        };
    };
    const std::vector<Outline> outlines{
        {"automatic circle of radius 4", 3, [] { g_seq_surf_list.set_auto_aperture(3, 4.0); },
         [](double x, double y) { return x * x + y * y <= 16.0; }},
        {"rectangle 6 x 4", 3, shape(3, "REC", 20.0, 3.0, 2.0, true),
         [](double x, double y) { return std::fabs(x) <= 3.0 && std::fabs(y) <= 2.0; }},
        {"ring of inner radius 2", 5, shape(5, "CIR", 50.0, 2.0, 50.0, true),
         [](double x, double y) { return x * x + y * y >= 4.0; }},
        {"obscuration of radius 1.5", 5, shape(5, "CIR", 50.0, 0.0, 1.5, false),
         [](double x, double y) { return x * x + y * y > 2.25; }},
        {"ellipse 3 x 2", 7, shape(7, "ELL", 50.0, 3.0, 2.0, true),
         [](double x, double y) { return x * x / 9.0 + y * y / 4.0 <= 1.0; }},
        {"rectangle where the rays start", 1, shape(1, "REC", 20.0, 3.0, 2.0, true),
         [](double x, double y) { return std::fabs(x) <= 3.0 && std::fabs(y) <= 2.0; }, true},
    };
    for (const Outline& o : outlines) {
        ten_surface_lens();
        open_apertures(50.0);
        o.set_up();
        const Starts starts =
            o.starts_there ? parallel_beam(1, 4.5, 300) : ray_fan(0, V(0, 0.5, 0), 0.06, 400);
        const std::uint64_t n = starts.size();
        const k_Surf_ID S{0, o.surface};
        const V vertex = g_seq_surf_list.get_glb_position(o.surface, 0);
        for (const Tracer_Mode& m : k_tracer_modes) {
            const std::string where = std::string(o.name) + ", " + tracer_mode_text(m);
            k_Tracer t;
            t.fused = m.fused;
            t.batch = m.batch;
            t.prepare(true, zooms_of(starts));
            Rows arriving(n), passing(n);
            rows_of(t, starts, 0, n, S, true, k_Row_Power::arriving, arriving);
            rows_of(t, starts, 0, n, S, true, k_Row_Power::passing, passing);
            std::uint64_t passed = 0, stopped = 0;
            for (std::uint64_t k = 0; k < n; ++k) {
                const double* a = &arriving.rows[4 * k];
                const double* p = &passing.rows[4 * k];
                EXPECT_TRUE(same_bits(a, p, 3)) << where << ", ray " << k;
                ASSERT_GT(a[3], 0.0) << where << ", ray " << k << " arrives without power";
                const double x = a[0] - vertex.x(), y = a[1] - vertex.y();
                if (o.passes(x, y)) {
                    ++passed;
                    EXPECT_TRUE(same_bits(a + 3, p + 3, 1)) << where << ", ray " << k << " at " << x << " " << y;
                } else {
                    ++stopped;
                    EXPECT_EQ(p[3], 0.0) << where << ", ray " << k << " at " << x << " " << y;
                }
            }
            EXPECT_GT(passed, 30u) << where;
            EXPECT_GT(stopped, 30u) << where;
        }
    }
}

// A plate of index 1.5 (relative to the air), 10 of air before and after; a
// ray at angle u in the y-z plane with its field along x (s polarised). At
// the exit face (S 3) it arrives at height h + 10 tan u + 5 tan u' (sin u' =
// sin u / 1.5) along (0, sin u', cos u') with the power weight cos u (1 -
// r^2), r = (cos u - 1.5 cos u') / (cos u + 1.5 cos u'); at the image (S 4)
// at height h + 20 tan u + 5 tan u' along (0, sin u, cos u) with the weight
// cos u (1 - r^2)^2, and |E|^2 = (1 - r^2)^2 / n(air) at the end.
TEST_F(TraceRows, RowsThroughAPlateAreTheClosedForm) {
    build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 0.0}});
    open_apertures();
    const double n_air = g_seq_surf_list.get_surface(0)->get_medium_index(false, 0, 0).real();
    const std::vector<double> angles{0.0, 0.1, 0.3, -0.5, 0.7};
    const double x = 0.25, h = -1.5;
    ASSERT_EQ(g_seq_surf_list.get_glb_position(3, 0).z() - g_seq_surf_list.get_glb_position(0, 0).z(), 25.0);
    Starts starts;
    for (const double u : angles) starts.push_back(start_at(0, V(x, h, 0), V(0, std::sin(u), std::cos(u))));
    const std::uint64_t n = starts.size();
    for (const Tracer_Mode& m : k_tracer_modes) {
        k_Tracer t;
        t.fused = m.fused;
        t.batch = m.batch;
        t.prepare(true, zooms_of(starts));
        for (const std::uint64_t s : {2u, 3u}) {
            Rows pos(n), dir(n);
            t.trace_rows(starts.data(), n, {0, s}, true, k_Row_Power::arriving, pos.rows.data(), pos.outcomes.data());
            t.trace_rows(starts.data(), n, {0, s}, false, k_Row_Power::arriving, dir.rows.data(),
                         dir.outcomes.data());
            for (std::uint64_t k = 0; k < n; ++k) {
                const std::string where = tracer_mode_text(m) + ", S " + std::to_string(s + 1) + ", ray " + std::to_string(k);
                const double u = angles[k], si = std::sin(u) / 1.5, ci = std::sqrt(1.0 - si * si);
                const double r = (std::cos(u) - 1.5 * ci) / (std::cos(u) + 1.5 * ci), T = 1.0 - r * r;
                const bool image = s == 3;
                const double y = h + (image ? 20.0 : 10.0) * std::tan(u) + 5.0 * si / ci;
                const V want_pos(x, y, g_seq_surf_list.get_glb_position(s, 0).z());
                const V want_dir = image ? V(0, std::sin(u), std::cos(u)) : V(0, si, ci);
                const double weight = std::cos(u) * (image ? T * T : T);
                for (int j = 0; j < 3; ++j) {
                    EXPECT_NEAR(pos.rows[4 * k + j], want_pos[j], 1e-12) << where << ", position " << j;
                    EXPECT_NEAR(dir.rows[4 * k + j], want_dir[j], 1e-15) << where << ", direction " << j;
                }
                EXPECT_NEAR(pos.rows[4 * k + 3], weight, 1e-14) << where;
                EXPECT_EQ(pos.rows[4 * k + 3], dir.rows[4 * k + 3]) << where;
                EXPECT_EQ(pos.outcomes[k].status, S::success) << where;
                EXPECT_NEAR(pos.outcomes[k].power, T * T / n_air, 1e-14) << where;
            }
        }
    }
}

}  // namespace

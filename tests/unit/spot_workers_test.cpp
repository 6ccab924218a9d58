// The spot data and the optical cost of the Cooke triplet (examples/
// cooke_triplet.lua, built in the program's own Lua state) come out with the
// same bits whatever the worker count: the grid rays are made, traced and
// reduced on the workers, and every sum must still be formed in one order.
// The object at infinity (grid of start positions) and at a finite distance
// (grid of start directions), every symmetry, the image and an inner surface.
// Besides, a spot made again keeps its rays: nothing is allocated per ray; and
// the tracer's batch path gives the same figures.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/spot_data.hpp"
#include "commands/blank_system.hpp"
#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/tracer.hpp"
#include "tests/unit/allocation_counter.hpp"
#include "tests/unit/prompt_session.hpp"

namespace {

using Sym = k_Type_Symmetry;

class SpotWorkers : public testing::Test {
protected:
    Prompt_Session& vrl = prompt_session();
    std::uint64_t saved_workers = get_worker_threads();
    Cost_Functions::Params_CostIntrf saved_cost = Cost_Functions::cost_intrf().get_params();

    // The lens for each test, built on the system of a fresh start; each sets
    // the object distance. The system of a fresh start again afterwards.
    void SetUp() override {
        Undo_UI::aux_blank_system();
        const Prompt_Result r = prompt_session().run("runfile('cooke_triplet')");
        ASSERT_EQ(r.error, "");
    }
    const bool saved_batch = k_Tracer::batch_by_default;
    void TearDown() override {
        k_Tracer::batch_by_default = saved_batch;
        Task_Helpers::small_work_on_caller = true;
        set_worker_threads(saved_workers);
        Cost_Functions::cost_intrf().set_params(saved_cost);
        Undo_UI::aux_blank_system();
    }
    void run(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        ASSERT_EQ(r.error, "") << line;
    }

    // Every figure and spot of every slot at two surfaces under each symmetry
    // and grid, then the cost under each symmetry with and without lateral
    // colour, as bit patterns in a fixed order.
    static std::vector<std::uint64_t> everything() {
        std::vector<std::uint64_t> bits;
        auto put = [&bits](double v) { bits.push_back(std::bit_cast<std::uint64_t>(v)); };
        for (const Sym sym : {Sym::NONE, Sym::ROT, Sym::YZ, Sym::XZ})
            for (const std::uint64_t grid : {30u, 8u})
                for (const std::uint64_t sur : {5u, 7u})
                    for (std::uint64_t f = 0; f < 3; ++f)
                        for (std::uint64_t w = 0; w < 3; ++w) {
                            k_Spot_Request q;
                            q.field = f;
                            q.wl = w;
                            q.surface = k_Surf_ID{0, sur};
                            q.sym = sym;
                            q.grid = grid;
                            const k_Spot_Data d = spot_data(q);
                            bits.push_back(d.figures.rays);
                            bits.push_back(d.figures.uncliped);
                            for (const double v : {d.figures.rms, d.figures.total_weight, d.figures.chf2cen.x(),
                                                   d.figures.chf2cen.y(), d.airy})
                                put(v);
                            for (Eigen::Index i = 0; i < d.spots.size(); ++i) put(d.spots.data()[i]);
                        }
        Cost_Functions::CostIntrf& cost = Cost_Functions::cost_intrf();
        for (const Sym sym : {Sym::NONE, Sym::ROT, Sym::YZ})
            for (const bool lat_clr : {true, false}) {
                Cost_Functions::Params_CostIntrf p;
                p.grid = 12;
                p.sym = static_cast<std::int32_t>(sym);
                p.wtxy = {1.0, 0.5};
                p.lat_clr = lat_clr;
                cost.set_params(p);
                put(cost.get_cost());
            }
        return bits;
    }

    // With several workers, work of any size goes to the pool.
    void expect_same_for_every_worker_count() {
        set_worker_threads(1);
        const std::vector<std::uint64_t> one = everything();
        ASSERT_GT(one.size(), 72u * 7u);
        Task_Helpers::small_work_on_caller = false;
        for (const std::uint64_t workers : {2ull, 3ull, static_cast<unsigned long long>(hardware_concurrency())}) {
            set_worker_threads(workers);
            EXPECT_EQ(everything(), one) << get_worker_threads() << " workers";
        }
        Task_Helpers::small_work_on_caller = true;
    }
};

TEST_F(SpotWorkers, ObjectAtInfinity) {
    run("set('THI S 1', 1e10)");
    ASSERT_TRUE(g_ref_rays.get_zoom_flag(0));
    expect_same_for_every_worker_count();
}

TEST_F(SpotWorkers, FiniteObject) {
    run("set('THI S 1', 400)");
    ASSERT_TRUE(g_ref_rays.has_first_order(0));
    ASSERT_FALSE(g_ref_rays.get_zoom_flag(0));
    expect_same_for_every_worker_count();
}

TEST_F(SpotWorkers, SpotAgainAllocatesNothingPerRay) {
    run("set('THI S 1', 400)");
    set_worker_threads(1);
    for (const std::uint64_t f : {0u, 2u}) {
        k_Spot_Request q;
        q.field = f;
        q.grid = 30;
        const std::uint64_t rays = spot_data(q).figures.rays;
        const Allocation_Count count;
        EXPECT_EQ(spot_data(q).figures.rays, rays);
        ASSERT_GT(rays, 300u);
        EXPECT_LT(count.made(), 30u) << "field " << f + 1 << ", " << rays << " rays";
    }
}

// The cost evaluated again makes no ray record and allocates nothing per
// ray: a grid of 144 rays a slot allocates as a grid of 16 does.
TEST_F(SpotWorkers, CostAgainAllocatesNothingPerRay) {
    set_worker_threads(1);
    Cost_Functions::CostIntrf& cost = Cost_Functions::cost_intrf();
    std::vector<std::uint64_t> made;
    for (const std::uint64_t grid : {4u, 12u}) {
        Cost_Functions::Params_CostIntrf p;
        p.grid = grid;
        cost.set_params(p);
        const double first = cost.get_cost();
        const Allocation_Count count;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cost.get_cost()), std::bit_cast<std::uint64_t>(first));
        made.push_back(count.made());
    }
    EXPECT_EQ(made[0], made[1]);
    EXPECT_LT(made[1], 10u * 9u) << "nine slots";
}

// The analyses' tracers as batches: the same bits of every figure, spot and
// cost as one ray at a time, for every worker count.
TEST_F(SpotWorkers, BatchesGiveTheSameFigures) {
    for (const char* object : {"set('THI S 1', 1e10)", "set('THI S 1', 400)"}) {
        run(object);
        set_worker_threads(1);
        k_Tracer::batch_by_default = false;
        const std::vector<std::uint64_t> single = everything();
        k_Tracer::batch_by_default = true;
        EXPECT_EQ(everything(), single) << object;
        expect_same_for_every_worker_count();
    }
}

}  // namespace

// The optimiser engine with C++ cost functions: settings and their checks, the
// initial-step search, the run's outcomes and reports, the interrupt.
#include <gtest/gtest.h>

#include <nlopt.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/console.hpp"
#include "core/keyword_tables.hpp"
#include "core/variable_registry.hpp"
#include "core/variator.hpp"
#include "optimiser/optimizer.hpp"
#include "tests/unit/test_support.hpp"

namespace {

using Algo = k_Type_OptAlgorithm;
using Vec = std::vector<double>;
constexpr int id(Algo a) { return static_cast<int>(a); }
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

double zero(const Vec&, Vec&) { return 0.0; }

// (x1 - 1)^2 + 2 (x2 + 3)^2 with its gradient: minimum 0 at (1, -3).
double bowl(const Vec& x, Vec& g) {
    if (!g.empty()) {
        g[0] = 2 * (x[0] - 1);
        g[1] = 4 * (x[1] + 3);
    }
    return (x[0] - 1) * (x[0] - 1) + 2 * (x[1] + 3) * (x[1] + 3);
}

// printf "%.10g": the closing line's cost.
std::string significant(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

struct Output {
    std::string out;
    std::string err;
};

// Runs f with standard output and standard error captured.
template <class F> Output captured(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Output o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

class Optimizer : public ::testing::Test {
protected:
    void SetUp() override { g_interrupt_flag.store(0); }
    void TearDown() override {
        params.clear();
        g_interrupt_flag.store(0);
        EXPECT_EQ(count_variables(), 0u);
    }
    // Design variables the derivative-free records write into.
    void make_variables(const Vec& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            params.push_back(std::make_unique<k_Variator>(values[i]));
            params.back()->set_label("V " + std::to_string(params.size()));
            params.back()->register_id();
            params.back()->vary(0);
        }
    }
    std::vector<std::unique_ptr<k_Variator>> params;
};

TEST_F(Optimizer, DefaultsAndNames) {
    k_Optimizer o;
    EXPECT_EQ(o.get_algorithm(true), 0);
    EXPECT_EQ(o.get_algorithm(false), 0);
    EXPECT_EQ(o.get_max_eval(), 1000u);
    EXPECT_FALSE(o.uses_gradient());
    EXPECT_EQ(o.get_last_cost(), 0.0);
    EXPECT_EQ(o.cost_name(), "qv___nil");
    EXPECT_EQ(o.get_rel_tol(), 1e-15);
    EXPECT_EQ(o.get_abs_tol(), 1e-15);
    EXPECT_EQ(o.get_max_time(), 60.0);
    EXPECT_EQ(o.get_pop(), 4u);

    o.set_cost_function(zero, "");
    EXPECT_EQ(o.cost_name(), "user_cost");
    o.add_inequality_constraint(zero, "", 0.0);
    o.add_equality_constraint(zero, "", 0.0);
    o.add_inequality_constraint(zero, "", 0.0);
    o.add_inequality_constraint(zero, "width", 0.0);
    o.add_equality_constraint(zero, "", 0.0);
    const std::string setup = o.setup_text();
    EXPECT_EQ(setup,
              "Optimizer              : LN_COBYLA\n"
              "Local Algo             : LN_COBYLA\n"
              "Dimension              : 0\n"
              "Cost Function          : user_cost\n"
              "Inequality Constraints : 3\n"
              "Equality Constraints   : 2");
    const auto ineq = o.sorted_constraint_values(false);
    ASSERT_EQ(ineq.size(), 3u);
    EXPECT_EQ(ineq[0].first + ineq[1].first + ineq[2].first, "I_1I_2width");
    const auto eq = o.sorted_constraint_values(true);
    EXPECT_EQ(eq[0].first + eq[1].first, "E_1E_2");
}

TEST_F(Optimizer, SettersRefuseAndLeaveSettingsUnchanged) {
    k_Optimizer o;
    const k_Opt_Function empty;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases{
        {[&] { o.set_cost_function(empty, "c"); }, "Cost function empty!"},
        {[&] { o.add_inequality_constraint(empty, "c", 0); }, "Inequality constraint empty!"},
        {[&] { o.add_equality_constraint(empty, "c", 0); }, "Equality constraint empty!"},
        {[&] { o.add_inequality_constraint(zero, "c", -1e-300); }, "Inequality constraint tolerance must be >= 0!"},
        {[&] { o.add_equality_constraint(zero, "c", -1e-300); }, "Equality constraint tolerance must be >= 0!"},
        {[&] { o.add_inequality_constraint(zero, "c", nan_value); }, "Inequality constraint tolerance must be >= 0!"},
        {[&] { o.add_equality_constraint(zero, "c", inf); }, "Equality constraint tolerance must be a finite number!"},
        {[&] { o.set_rel_tol(-1e-300); }, "Cost relative tolerance must be >= 0!"},
        {[&] { o.set_rel_tol(nan_value); }, "Cost relative tolerance must be >= 0!"},
        {[&] { o.set_rel_tol(inf); }, "Cost relative tolerance must be a finite number!"},
        {[&] { o.set_abs_tol(-1e-300); }, "Cost absolute tolerance must be >= 0!"},
        {[&] { o.set_abs_tol(inf); }, "Cost absolute tolerance must be a finite number!"},
        {[&] { o.set_max_time(0); }, "Max time must be > 0!"},
        {[&] { o.set_max_time(nan_value); }, "Max time must be > 0!"},
        {[&] { o.set_max_time(inf); }, "Max time must be a finite number!"},
        {[&] { o.set_param("rho_init", 1); }, "Unknown parameter: rho_init"},
        {[&] { o.set_initial_dx({1.0}); }, "Initial dx size must match number of variables!"},
        // The size is checked before the order.
        {[&] { o.set_bounds({2.0}, {1.0}); }, "Bounds size must match number of variables!"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(c.call), c.message);
    EXPECT_EQ(o.cost_name(), "qv___nil");
    EXPECT_TRUE(o.sorted_constraint_values(false).empty());
    EXPECT_TRUE(o.sorted_constraint_values(true).empty());
    EXPECT_EQ(o.get_rel_tol(), 1e-15);
    EXPECT_EQ(o.get_abs_tol(), 1e-15);
    EXPECT_EQ(o.get_max_time(), 60.0);
    EXPECT_TRUE(o.algorithm_params().empty());

    // Zero is a valid tolerance; an evaluation limit of 0 is valid.
    o.set_rel_tol(0);
    o.set_abs_tol(0);
    o.add_inequality_constraint(zero, "c", 0);
    o.set_max_eval(0);
    EXPECT_EQ(o.get_rel_tol(), 0.0);
    EXPECT_EQ(o.get_max_eval(), 0u);
}

TEST_F(Optimizer, BoundsFollowTheDesignsVariables) {
    make_variables({1.0, 2.0});
    k_Optimizer o;
    EXPECT_EQ(o.get_num_vars(), 2u);
    EXPECT_EQ(o.get_lower_bounds(), (Vec{-inf, -inf}));
    EXPECT_EQ(o.get_initial_dx(), (Vec{0.001, 0.001}));
    EXPECT_EQ(message_of([&] { o.set_bounds({0, 3}, {1, 2}); }), "Lower bound must be <= upper bound!");
    EXPECT_EQ(message_of([&] { o.set_bounds({0, nan_value}, {1, 2}); }), "Lower bound must be <= upper bound!");
    EXPECT_EQ(o.get_upper_bounds(), (Vec{inf, inf}));
    o.set_bounds({0, 2}, {1, 2});  // equal bounds are accepted
    EXPECT_EQ(o.get_upper_bounds(), (Vec{1, 2}));
    // A third variable: the setters refresh the count.
    make_variables({5.0});
    EXPECT_EQ(message_of([&] { o.set_initial_dx({1, 1}); }), "Initial dx size must match number of variables!");
    o.set_initial_dx({1, 2, 3});
    EXPECT_EQ(o.get_num_vars(), 3u);
}

TEST_F(Optimizer, ParametersByNameInAnyCase) {
    k_Optimizer o;
    o.set_param("dual_ftol_rel", 1e-8);
    o.set_param("Inner_MaxEval", 7);
    o.set_param("Dual_Algorithm", 5);
    o.set_param("dual_ftol_rel", 2e-8);
    const auto& p = o.algorithm_params();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.at("dual_ftol_rel"), 2e-8);
    EXPECT_EQ(p.at("inner_maxeval"), 7.0);
    // Whatever is given, the dual algorithm is NLopt's MMA by its enumerator.
    EXPECT_EQ(p.at("dual_algorithm"), static_cast<double>(NLOPT_LD_MMA));
}

TEST_F(Optimizer, GradientRuleAndLocalAlgorithm) {
    struct Case {
        Algo main;
        Algo local;
        bool gradient;
    };
    const Case cases[] = {
        {Algo::LN_COBYLA, Algo::LN_COBYLA, false}, {Algo::LN_BOBYQA, Algo::LD_MMA, false},
        {Algo::LD_MMA, Algo::LN_COBYLA, true},     {Algo::LD_CCSAQ, Algo::LN_COBYLA, true},
        {Algo::LD_SLSQP, Algo::LN_COBYLA, true},   {Algo::AUGLAG, Algo::LD_MMA, true},
        {Algo::AUGLAG, Algo::LN_BOBYQA, false},    {Algo::G_MLSL_LDS, Algo::LD_MMA, false},
        {Algo::GN_ESCH, Algo::LN_COBYLA, false},   {Algo::GD_STOGO, Algo::LN_COBYLA, true},
        {Algo::GD_STOGO_RAND, Algo::LN_COBYLA, true},
    };
    for (const Case& c : cases) {
        k_Optimizer o(id(c.main));
        o.set_local_optimizer(id(c.local));
        EXPECT_EQ(o.uses_gradient(), c.gradient) << id(c.main) << " " << id(c.local);
        EXPECT_EQ(o.get_algorithm(false), id(c.local));
    }

    // Only NLopt's local algorithms can run under AUGLAG and G_MLSL_LDS.
    for (const Algo main : {Algo::AUGLAG, Algo::G_MLSL_LDS}) {
        k_Optimizer o(id(main));
        o.set_local_optimizer(id(Algo::LN_BOBYQA));
        for (const Algo local : {Algo::AUGLAG, Algo::GN_DIRECT_L, Algo::GN_CRS2_LM, Algo::GN_ISRES, Algo::GN_ESCH,
                                 Algo::G_MLSL_LDS, Algo::GD_STOGO_RAND, Algo::GD_STOGO})
            EXPECT_EQ(message_of([&] { o.set_local_optimizer(id(local)); }),
                      k_Optimizer::algorithm_name(id(local)) +
                          " cannot be a local algorithm: choose LN_COBYLA, LN_BOBYQA, LD_MMA or LD_CCSAQ!");
        EXPECT_EQ(o.get_algorithm(false), id(Algo::LN_BOBYQA));
        EXPECT_FALSE(o.uses_gradient());
    }
    EXPECT_EQ(message_of([&] { k_Optimizer(id(Algo::AUGLAG)).set_local_optimizer(id(Algo::GD_STOGO)); }),
              "algorithm 12 cannot be a local algorithm: choose LN_COBYLA, LN_BOBYQA, LD_MMA or LD_CCSAQ!");

    const std::string refused = "Local optimizer cannot be set after cost function or constraints have been defined!";
    k_Optimizer with_cost(id(Algo::AUGLAG));
    with_cost.set_cost_function(zero, "c");
    EXPECT_EQ(message_of([&] { with_cost.set_local_optimizer(id(Algo::LD_MMA)); }), refused);
    k_Optimizer with_constraint(id(Algo::AUGLAG));
    with_constraint.add_equality_constraint(zero, "", 0);
    EXPECT_EQ(message_of([&] { with_constraint.set_local_optimizer(id(Algo::LD_MMA)); }), refused);
    EXPECT_FALSE(with_constraint.uses_gradient());
    // A cost its owner installs by default leaves the choice open, and its
    // record follows the rule.
    k_Optimizer with_default(id(Algo::AUGLAG));
    with_default.set_default_cost_function(zero, "default_cost");
    with_default.set_local_optimizer(id(Algo::LD_MMA));
    EXPECT_TRUE(with_default.uses_gradient());
    EXPECT_TRUE(with_default.cost_record().use_gradient);
    // Taken out again, the optimiser has no cost; a cost of the script's own
    // is never taken out.
    with_default.clear_default_cost_function();
    EXPECT_FALSE(with_default.has_cost_function());
    EXPECT_EQ(with_default.cost_name(), "qv___nil");
    EXPECT_EQ(message_of([&] { with_default.optimize({1.0}); }), "Cost function has not been set!");
    k_Optimizer own;
    own.set_cost_function(zero, "mine");
    own.clear_default_cost_function();
    EXPECT_TRUE(own.has_cost_function());
    EXPECT_EQ(own.cost_name(), "mine");
}

TEST_F(Optimizer, VerboseReachesTheCostRecord) {
    k_Optimizer o;
    o.set_cost_function(zero, "c");
    EXPECT_TRUE(o.cost_record().verbose);
    o.set_verbose(false);
    EXPECT_FALSE(o.cost_record().verbose);
    k_Optimizer quiet;
    quiet.set_verbose(false);
    quiet.set_cost_function(zero, "c");
    EXPECT_FALSE(quiet.cost_record().verbose);
}

TEST_F(Optimizer, StatusLineAndProgressBar) {
    // The bar shows how far the best value so far is below the start, for a
    // start of either sign; the line shows the value of the evaluation.
    std::vector<double> costs;
    std::size_t next = 0;
    k_Func_Wrapper w("c", [&](const Vec&, Vec&) { return costs.at(next++); }, false);
    const auto run = [&](std::vector<double> values) {
        costs = std::move(values);
        next = 0;
        Vec none;
        w.start(none);
        std::vector<std::string> lines;
        while (next < costs.size()) {
            w(none, none);
            w.update_progress();
            lines.push_back(w.status_line());
        }
        return lines;
    };
    EXPECT_EQ(run({10, 5, 12, -10}),
              (std::vector<std::string>{"Eval No.:    1, ######------ Cost: 5", "Eval No.:    2, ######------ Cost: 12",
                                        "Eval No.:    3, ------------ Cost: -10"}));
    EXPECT_EQ(run({-10, -15, -5, -40}),
              (std::vector<std::string>{"Eval No.:    1, ######------ Cost: -15",
                                        "Eval No.:    2, ######------ Cost: -5",
                                        "Eval No.:    3, ------------ Cost: -40"}));
    // A start value of about 0: full from the first evaluation on.
    EXPECT_EQ(run({0, 3}), (std::vector<std::string>{"Eval No.:    1, ------------ Cost: 3"}));
}

// The initial-step search against f(v) = c0 + sum of terms in (v_i - x0_i):
// each variable's change per step is known, so is the search's path. The band
// is relative to |c0| and the change is measured from c0 itself, so a start
// cost of -10 gives the steps of +10.
TEST_F(Optimizer, InitialStepSearch) {
    const Vec x0{2.0, 0.0, 100.0, 1.0, 0.0};
    make_variables(x0);
    for (const double c0 : {10.0, -10.0}) {
        k_Optimizer o;
        Vec seen_in_design;
        o.set_cost_function(
            [&](const Vec& v, Vec&) {
                seen_in_design = get_variable_values();
                const double d[] = {v[0] - 2, v[1], v[2] - 100, v[3] - 1, v[4]};
                return c0 + std::abs(d[0]) + 3 * std::abs(d[1]) + 50 * std::abs(d[2]) + 3 * d[3] * d[3] +
                       5e12 * std::abs(d[4]);
            },
            "c");
        const Vec steps = o.compute_initial_dx(x0);
        ASSERT_EQ(steps.size(), 5u);
        // The band is [0.1, 1] (1 % to 10 % of 10); every final step is 5 times the found one.
        // 1: 0.02 gives 0.02, one coarse step 0.2 gives 0.2.
        EXPECT_NEAR(steps[0], 5 * 0.2, 1e-12) << c0;
        // 2: from the floor 1e-10, nine coarse steps to 0.1, which gives 0.3.
        EXPECT_NEAR(steps[1], 5 * 0.1, 1e-12) << c0;
        // 3: 1 gives 50; 0.1 gives 5; 0.01 gives 0.5.
        EXPECT_NEAR(steps[2], 5 * 0.01, 1e-14) << c0;
        // 4: 0.01 gives 3e-4, 0.1 gives 0.03, 1 gives 3 (past the band), one fine
        //    step 0.5 gives 0.75.
        EXPECT_NEAR(steps[3], 5 * 0.5, 1e-12) << c0;
        // 5: 1e-10 gives 500, three coarse steps to 1e-13 (0.5), raised to the floor.
        EXPECT_NEAR(steps[4], 5 * 1e-10, 1e-24) << c0;
        // The search wrote its trial points and then restored the start.
        EXPECT_EQ(get_variable_values(), x0);
        EXPECT_NE(seen_in_design, x0);
    }
}

TEST_F(Optimizer, InitialStepSearchWithZeroStartCostUsesAnAbsoluteBand) {
    make_variables({0.0});
    k_Optimizer o;
    o.set_cost_function([](const Vec& v, Vec&) { return 2 * std::abs(v[0]); }, "c");
    // Band [0.01, 0.1]: from 1e-10, eight coarse steps to 1e-2, which gives 0.02.
    EXPECT_NEAR(o.compute_initial_dx({0.0})[0], 5 * 1e-2, 1e-15);
}

TEST_F(Optimizer, GradientRunFindsTheMinimumQuietly) {
    for (const Algo a : {Algo::LD_MMA, Algo::LD_CCSAQ}) {
        k_Optimizer o(id(a));
        o.set_verbose(false);
        o.set_cost_function(bowl, "");
        Vec x;
        const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(printed.err, "");
        ASSERT_EQ(x.size(), 2u);
        EXPECT_NEAR(x[0], 1.0, 1e-5);
        EXPECT_NEAR(x[1], -3.0, 1e-5);
        EXPECT_LT(o.get_last_cost(), 1e-9);
    }
}

// AUGLAG asks a gradient-based local run for bare values now and then: the
// functions still deliver their gradients, which go to scratch. Minimum of
// x1 + x2 on the circle x1^2 + x2^2 = 2: (-1, -1) by the Lagrange condition.
TEST_F(Optimizer, AuglagOverMmaWithAnEquality) {
    k_Optimizer o(id(Algo::AUGLAG));
    o.set_local_optimizer(id(Algo::LD_MMA));
    o.set_verbose(false);
    o.set_rel_tol(1e-12);
    o.set_cost_function([](const Vec& x, Vec& g) { g[0] = 1; g[1] = 1; return x[0] + x[1]; }, "");
    o.add_equality_constraint(
        [](const Vec& x, Vec& g) { g[0] = 2 * x[0]; g[1] = 2 * x[1]; return x[0] * x[0] + x[1] * x[1] - 2; }, "", 1e-8);
    Vec x;
    const Output printed = captured([&] { x = o.optimize({0.5, -1.2}); });
    EXPECT_EQ(printed.err, "");
    EXPECT_NEAR(x[0], -1.0, 1e-5);
    EXPECT_NEAR(x[1], -1.0, 1e-5);
}

TEST_F(Optimizer, VerboseReports) {
    k_Optimizer o(id(Algo::LD_MMA));
    o.set_cost_function(bowl, "bowl");
    o.add_inequality_constraint([](const Vec& x, Vec& g) { if (!g.empty()) { g[0] = 1; g[1] = 0; } return x[0] - 0.5; },
                                "", 1e-8);
    o.set_max_eval(0);
    const Output only_start = captured([&] { EXPECT_EQ(o.optimize({0.0, 0.0}), (Vec{0.0, 0.0})); });
    EXPECT_EQ(only_start.out,
              "Optimizer              : LD_MMA\n"
              "Local Algo             : LN_COBYLA\n"
              "Dimension              : 2\n"
              "Cost Function          : bowl\n"
              "Inequality Constraints : 1\n"
              "Equality Constraints   : 0\n"
              "------ Evaluation Run ------\n"
              "Cost: 19\n\n<= 0 constraints\nI_1 : -0.5\n\n= 0 constraints\n"
              "----------------------------\n");
    // A lasting limit of 0 would otherwise make later runs return their start silently.
    EXPECT_EQ(only_start.err, "Warning: the evaluation limit is 0: the start point is only evaluated.\n");
    EXPECT_EQ(o.get_max_eval(), 0u);
    EXPECT_EQ(o.outcome().reason, "evaluation limit");

    // With x1 <= 0.5 the minimum is at (0.5, -3), cost 0.25.
    o.set_max_eval(200);
    Vec x;
    // Standard output as a file or a pipe: the status line once, at the end.
    const bool redraw = g_console.status_redraw;
    g_console.status_redraw = false;
    const Output run = captured([&] { x = o.optimize({0.0, 0.0}); });
    g_console.status_redraw = redraw;
    EXPECT_NEAR(x[0], 0.5, 1e-6);
    EXPECT_NEAR(x[1], -3.0, 1e-5);
    EXPECT_NE(run.out.find("\nOptimization complete, final cost: " + significant(o.get_last_cost()) + "\nStop reason: "),
              std::string::npos)
        << run.out;
    const std::size_t status = run.out.find("Eval No.: ");
    ASSERT_NE(status, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Eval No.: ", status + 1), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_LT(status, run.out.find("\nOptimization complete"));
    EXPECT_EQ(run.out.find("\n", status), run.out.find("\nOptimization complete"));
    EXPECT_NE(run.out.find(" reached\n------- Final Result -------\nCost: 0.25"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 29), "----------------------------\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(o.outcome().ok);
}

TEST_F(Optimizer, ConstraintListingsAreSorted) {
    k_Optimizer o(id(Algo::LN_COBYLA));
    o.set_cost_function(zero, "c");
    for (const double v : {0.5, -2.0, 1.0}) {
        o.add_inequality_constraint([v](const Vec&, Vec&) { return v; }, "", 0);
        o.add_equality_constraint([v](const Vec&, Vec&) { return v; }, "", 0);
    }
    o.set_max_eval(0);
    o.set_verbose(false);
    o.optimize({1.0});
    EXPECT_EQ(o.values_text(),
              "Cost: 0\n\n<= 0 constraints\nI_2 : -2\nI_3 : 1\nI_1 : 0.5\n\n"
              "= 0 constraints\nE_3 : 1\nE_1 : 0.5\nE_2 : -2\n");
    EXPECT_EQ(o.get_ineq_values(), (Vec{0.5, -2.0, 1.0}));
}

// A kind of constraint the algorithm takes none of is refused where it is
// added, in NLopt's own judgement; the optimiser is left as it was.
TEST_F(Optimizer, ConstraintsTheAlgorithmTakesNoneOf) {
    struct Case {
        Algo a;
        std::string inequality;  // the refusal, or "<no exception>" when taken
        std::string equality;
    };
    const std::string taken = "<no exception>";
    for (const Case& c : {Case{Algo::LN_COBYLA, taken, taken},
                          Case{Algo::LN_BOBYQA, "LN_BOBYQA takes no inequality constraints!",
                               "LN_BOBYQA takes no equality constraints!"},
                          Case{Algo::LD_MMA, taken, "LD_MMA takes no equality constraints!"},
                          Case{Algo::AUGLAG, taken, taken},
                          Case{Algo::GN_ESCH, "GN_ESCH takes no inequality constraints!",
                               "GN_ESCH takes no equality constraints!"}}) {
        k_Optimizer o(id(c.a));
        EXPECT_EQ(message_of([&] { o.add_inequality_constraint(zero, "", 0); }), c.inequality) << id(c.a);
        EXPECT_EQ(message_of([&] { o.add_equality_constraint(zero, "", 0); }), c.equality) << id(c.a);
        EXPECT_EQ(o.setup_text().substr(o.setup_text().find("Inequality")),
                  std::string("Inequality Constraints : ") + (c.inequality == taken ? "1" : "0") +
                      "\nEquality Constraints   : " + (c.equality == taken ? "1" : "0"))
            << id(c.a);
    }
}

// NLopt takes at most as many equality constraints as variables, whatever the
// algorithm: more are refused when the run builds NLopt's object, with the
// cause, and as many run.
TEST_F(Optimizer, AtMostAsManyEqualityConstraintsAsVariables) {
    make_variables({0.2, 0.4});
    const auto line = [](double a, double b) {
        return [a, b](const Vec& x, Vec& g) {
            if (!g.empty()) {
                g[0] = a;
                g[1] = b;
            }
            return a * x[0] + b * x[1] - 1;
        };
    };
    for (const Algo a : {Algo::LN_COBYLA, Algo::AUGLAG}) {
        for (const bool gradient : {false, true}) {
            if (gradient && a != Algo::AUGLAG) continue;
            k_Optimizer o(id(a));
            if (gradient) o.set_local_optimizer(id(Algo::LD_MMA));
            o.set_verbose(false);
            o.set_cost_function(bowl, "");
            o.add_equality_constraint(line(1, 0), "", 1e-8);
            o.add_equality_constraint(line(0, 1), "", 1e-8);
            Vec x;
            captured([&] { x = o.optimize({0.2, 0.4}); });
            // The two lines cross at (1, 1); AUGLAG over COBYLA does not get
            // there within its tolerance, and keeps its start.
            if (a == Algo::LN_COBYLA || gradient) {
                EXPECT_NEAR(x[0], 1.0, 1e-6) << id(a) << gradient;
                EXPECT_NEAR(x[1], 1.0, 1e-6) << id(a) << gradient;
            }
            o.add_equality_constraint(line(1, 1), "", 1e-8);
            EXPECT_EQ(message_of([&] { o.optimize({0.2, 0.4}); }),
                      "3 equality constraints on 2 variables: at most as many as the variables!")
                << id(a) << gradient;
            EXPECT_FALSE(o.is_running());
        }
    }
}

TEST_F(Optimizer, RefusalsBeforeTheRun) {
    // A missing cost is refused whether or not the optimiser is verbose.
    for (const bool verbose : {true, false}) {
        k_Optimizer o(id(Algo::LD_MMA));
        o.set_verbose(verbose);
        const Output printed = captured([&] {
            EXPECT_EQ(message_of([&] { o.optimize({1.0}); }), "Cost function has not been set!");
        });
        EXPECT_EQ(printed.out + printed.err, "");
    }
    // The global algorithms need finite bounds on every variable.
    make_variables({0.5, 0.5});
    k_Optimizer global(id(Algo::GN_DIRECT_L));
    global.set_verbose(false);
    global.set_cost_function([](const Vec& x, Vec&) { return (x[0] - 0.25) * (x[0] - 0.25) + x[1] * x[1]; }, "");
    EXPECT_EQ(message_of([&] { global.optimize({0.5, 0.5}); }),
              "GN_DIRECT_L needs finite lower and upper bounds on every variable!");
    global.set_bounds({0, -1}, {1, inf});
    EXPECT_EQ(message_of([&] { global.optimize({0.5, 0.5}); }),
              "GN_DIRECT_L needs finite lower and upper bounds on every variable!");
    global.set_bounds({0, -1}, {1, 1});
    global.set_max_eval(400);
    const Vec x = global.optimize({0.5, 0.5});
    EXPECT_NEAR(x[0], 0.25, 0.01);
    EXPECT_NEAR(x[1], 0.0, 0.01);
}

// Everything that ends the NLopt stage early: the point is returned, the reason
// reported (standard output when verbose, standard error otherwise) and
// "Error in optimization!" written on standard error. A cost that stays
// non-finite cannot be evaluated at NLopt's point either: the start is kept,
// with its cost.
TEST_F(Optimizer, FailuresInsideTheRunAreReportedWithTheirOwnText) {
    struct Case {
        const char* what;
        std::function<double(int, const Vec&, Vec&)> cost;  // the evaluation number first
        std::string reason;
        bool lasting;  // the cost fails at every later evaluation too
        std::string stop;
    };
    const std::vector<Case> cases{
        {"error", [](int n, const Vec& x, Vec& g) { if (n == 3) throw APPception("Error in c: boom"); return bowl(x, g); },
         "Error in c: boom", false, "failure"},
        {"nan", [](int n, const Vec& x, Vec& g) { return n >= 4 ? nan_value : bowl(x, g); },
         "c returned a non-finite value: nan!", true, "failure"},
        {"inf", [](int n, const Vec& x, Vec& g) { return n >= 2 ? -inf : bowl(x, g); },
         "c returned a non-finite value: -inf!", true, "failure"},
        {"gradient", [](int n, const Vec& x, Vec& g) { const double v = bowl(x, g); if (n == 2) g[1] = inf; return v; },
         "c returned a non-finite gradient: inf for variable 2!", false, "failure"},
        {"interrupt", [](int n, const Vec& x, Vec& g) { if (n == 3) g_interrupt_flag.store(1); return bowl(x, g); },
         "nlopt forced stop", false, "forced stop"},
    };
    for (const bool verbose : {false, true}) {
        for (const Case& c : cases) {
            k_Optimizer o(id(Algo::LD_MMA));
            o.set_verbose(verbose);
            int n = 0;
            o.set_cost_function([&](const Vec& x, Vec& g) { return c.cost(n++, x, g); }, "c");
            Vec x;
            const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
            ASSERT_EQ(x.size(), 2u);
            std::string lines = "Optimization failed: " + c.reason + "\n";
            if (c.lasting) lines += "Optimization failed at the result, the start point is kept: " + c.reason + "\n";
            if (verbose) {
                EXPECT_NE(printed.out.find("\n" + lines + "Stop reason: " + c.stop + "\n------- Final Result -------\n"),
                          std::string::npos)
                    << c.what << printed.out;
                EXPECT_EQ(printed.err, "Error in optimization!\n") << c.what;
            } else {
                EXPECT_EQ(printed.out, "") << c.what;
                EXPECT_EQ(printed.err, lines + "Error in optimization!\n") << c.what;
            }
            EXPECT_LE(n, 7) << c.what;  // stopped at the evaluation that failed, then the result
            // What the script is told: the failure, the interrupt in its own word.
            EXPECT_FALSE(o.outcome().ok) << c.what;
            EXPECT_EQ(o.outcome().reason, (c.stop == "forced stop" ? "interrupted" : c.reason) +
                                              (c.lasting ? "; the result cannot be evaluated: " + c.reason : ""))
                << c.what;
            // The cost reported is the one of the point returned, always finite.
            Vec g(2);
            if (c.lasting) {
                EXPECT_EQ(x, (Vec{0.0, 0.0})) << c.what;
                EXPECT_EQ(o.get_last_cost(), 19.0) << c.what;
            } else {
                EXPECT_EQ(o.get_last_cost(), bowl(x, g)) << c.what;
            }
        }
    }
}

// With NLopt 2.7.1, COBYLA and AUGLAG over COBYLA given NaN stop evaluating and
// never return (ctest's timeout stops such a run); the run must end at the
// first non-finite value, with the error.
TEST_F(Optimizer, NonFiniteCostEndsDerivativeFreeRuns) {
    make_variables({0.3, 0.2});
    struct Case {
        Algo main;
        double bad;
    };
    for (const Case c : {Case{Algo::LN_COBYLA, nan_value}, Case{Algo::LN_COBYLA, inf}, Case{Algo::AUGLAG, nan_value},
                         Case{Algo::LN_BOBYQA, nan_value}}) {
        k_Optimizer o(id(c.main));
        o.set_verbose(false);
        // From NLopt's fourth evaluation on (the record counts them).
        o.set_cost_function(
            [&](const Vec& x, Vec&) { return o.cost_record().count >= 3 ? c.bad : x[0] * x[0] + x[1] * x[1] + 1; },
            "");
        Vec x;
        const Output printed = captured([&] { x = o.optimize({0.3, 0.2}); });
        EXPECT_EQ(x, (Vec{0.3, 0.2})) << id(c.main);
        EXPECT_EQ(o.cost_record().count, 4u) << id(c.main);  // NLopt evaluated nothing after the first
        const std::string reason =
            std::string("user_cost returned a non-finite value: ") + (std::isnan(c.bad) ? "nan" : "inf") + "!\n";
        EXPECT_EQ(printed.err, "Optimization failed: " + reason +
                                   "Optimization failed at the result, the start point is kept: " + reason +
                                   "Error in optimization!\n")
            << id(c.main);
        // Nothing finite to evaluate the result with: the start and its cost.
        EXPECT_EQ(o.get_last_cost(), 0.3 * 0.3 + 0.2 * 0.2 + 1) << id(c.main);
        EXPECT_EQ(get_variable_values(), (Vec{0.3, 0.2})) << id(c.main);
    }
}

TEST_F(Optimizer, InterruptPendingBeforeTheRunIsCleared) {
    k_Optimizer o(id(Algo::LD_MMA));
    o.set_verbose(false);
    o.set_cost_function(bowl, "");
    g_interrupt_flag.store(1);  // Ctrl-C at the prompt, before the run
    Vec x;
    const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
    EXPECT_EQ(printed.err, "");
    EXPECT_NEAR(x[0], 1.0, 1e-5);
}

TEST_F(Optimizer, RoundoffLimitedKeepsThePointAsAWarning) {
    k_Optimizer o(id(Algo::LD_MMA));
    o.set_verbose(false);
    int n = 0;
    o.set_cost_function([&](const Vec& x, Vec& g) {
        if (++n == 10) throw nlopt::roundoff_limited();
        return bowl(x, g);
    },
                        "");
    Vec x;
    const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
    EXPECT_EQ(printed.err, "Warning: the optimization was limited by roundoff errors; its point is kept.\n");
    // As good as the arithmetic allows: a run that ended normally.
    EXPECT_TRUE(o.outcome().ok);
    // The best point NLopt had reached, well below the start cost 19.
    Vec g;
    EXPECT_LT(bowl(x, g), 1.0);
    EXPECT_EQ(o.get_last_cost(), bowl(x, g));
    // Verbose, the closing line says so, then the stop reason.
    o.set_verbose(true);
    n = 0;
    const Output shown = captured([&] { x = o.optimize({0.0, 0.0}); });
    EXPECT_NE(shown.out.find("\nOptimization stopped: roundoff-limited, final cost: " + significant(bowl(x, g)) +
                             "\nStop reason: roundoff-limited\n------- Final Result -------\n"),
              std::string::npos)
        << shown.out;
}

TEST_F(Optimizer, CannotBeChangedOrRestartedWhileRunning) {
    k_Optimizer o(id(Algo::LD_MMA));
    o.set_verbose(false);
    std::string inner;
    o.set_cost_function([&](const Vec& x, Vec& g) {
        inner = message_of([&] { o.set_max_eval(5); }) + "|" + message_of([&] { o.optimize(x); }) + "|" +
                message_of([&] { o.set_cost_function(zero, "other"); });
        return bowl(x, g);
    },
                        "");
    captured([&] { o.optimize({0.0, 0.0}); });
    const std::string refused = "The optimizer cannot be changed while it runs!";
    EXPECT_EQ(inner, refused + "|" + refused + "|" + refused);
    EXPECT_EQ(o.get_max_eval(), 1000u);
    EXPECT_FALSE(o.is_running());
    o.set_max_eval(5);  // free again afterwards
}

// The cost reported and left is the one of the point NLopt returns, which the
// last trial seldom is; derivative-free, that point is also in the design.
TEST_F(Optimizer, TheReportedCostIsTheCostOfTheReturnedPoint) {
    make_variables({0.0, 0.0});
    for (const Algo a : {Algo::LN_COBYLA, Algo::LN_BOBYQA, Algo::LD_MMA}) {
        k_Optimizer o(id(a));
        o.set_verbose(false);
        double last_trial = 0;
        o.set_cost_function([&](const Vec& x, Vec& g) { return last_trial = bowl(x, g); }, "");
        for (const std::uint64_t limit : {7u, 12u, 20u}) {
            o.set_max_eval(limit);
            const Vec x = o.optimize({0.0, 0.0});
            Vec g(2);
            EXPECT_EQ(o.get_last_cost(), bowl(x, g)) << id(a) << " " << limit;
            EXPECT_EQ(last_trial, o.get_last_cost()) << "the result is the last evaluation";
            if (a != Algo::LD_MMA) {
                EXPECT_EQ(get_variable_values(), x) << id(a) << " " << limit;
            }
        }
    }
}

// Verbose output opens with what happened, then names NLopt's stop reason; a
// stop at the time limit is said on standard error in either mode, and a run
// that comes back to its start says so.
TEST_F(Optimizer, StopReasons) {
    struct Case {
        const char* what;
        std::function<void(k_Optimizer&)> setup;
        std::string opening;
        std::string reason;
        std::string err;
        std::string outcome;  // why the run did not succeed; empty: it did
    };
    const std::string time_warning = "Warning: the run stopped at its time limit (1e-09 s).\n";
    const std::vector<Case> cases{
        {"evaluations", [](k_Optimizer& o) { o.set_max_eval(3); }, "Optimization stopped: evaluation limit reached",
         "evaluation limit reached (3 evaluations)", "", "evaluation limit"},
        // Stopped before its first step: at the start. Each evaluation sleeps,
        // so the limit has passed at the first, however fast the machine.
        {"time",
         [](k_Optimizer& o) {
             o.set_max_time(1e-9);
             o.set_cost_function(
                 [](const Vec& x, Vec& g) {
                     std::this_thread::sleep_for(std::chrono::microseconds(10));
                     return bowl(x, g);
                 },
                 "bowl");
         },
         "Optimization stopped: time limit reached, the start point is kept", "time limit reached (1e-09 s)",
         time_warning, "time limit"},
        {"variable tolerance", [](k_Optimizer&) {}, "Optimization complete", "variable tolerance reached", "", ""},
        {"at the start", [](k_Optimizer& o) { o.set_cost_function([](const Vec&, Vec& g) { g.assign(2, 0); return 4.0; }, "flat"); },
         "Optimization complete, the start point is kept", "", "", ""},
    };
    for (const bool verbose : {true, false}) {
        for (const Case& c : cases) {
            k_Optimizer o(id(Algo::LD_MMA));
            o.set_verbose(verbose);
            o.set_cost_function(bowl, "bowl");
            c.setup(o);
            const Output printed = captured([&] { o.optimize({0.0, 0.0}); });
            EXPECT_EQ(printed.err, c.err) << c.what;
            EXPECT_EQ(o.outcome().ok, c.outcome.empty()) << c.what;
            EXPECT_EQ(o.outcome().reason, c.outcome) << c.what;
            if (!verbose) {
                EXPECT_EQ(printed.out, "") << c.what;
                continue;
            }
            EXPECT_NE(printed.out.find("\n" + c.opening + ", final cost: " + significant(o.get_last_cost()) +
                                       "\nStop reason: " + c.reason),
                      std::string::npos)
                << c.what << printed.out;
        }
    }
}

// When no point the run evaluates meets every constraint, the run gives its
// start back (values and design) and fails: NLopt's result is said, then how
// far the start is from each constraint, last before "Error in
// optimization!" (standard output when verbose, standard error otherwise).
TEST_F(Optimizer, ConstraintsNotMetAnywhereGiveTheStartBack) {
    make_variables({0.0, 0.0});
    for (const bool verbose : {false, true}) {
        k_Optimizer o(id(Algo::LN_COBYLA));
        o.set_verbose(verbose);
        o.set_cost_function(bowl, "");
        const auto constant = [](double v) { return [v](const Vec&, Vec&) { return v; }; };
        o.add_inequality_constraint(constant(0.5), "above", 0.1);
        o.add_inequality_constraint(constant(0.05), "within", 0.1);
        o.add_inequality_constraint(constant(-3), "below", 0);
        o.add_equality_constraint(constant(-2e-9), "off", 1e-9);
        o.add_equality_constraint(constant(1e-9), "on", 1e-9);
        o.set_max_eval(5);
        Vec x;
        const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
        EXPECT_EQ(x, (Vec{0.0, 0.0}));
        EXPECT_EQ(get_variable_values(), (Vec{0.0, 0.0}));
        EXPECT_EQ(o.get_last_cost(), 19.0);
        EXPECT_TRUE(o.start_given_back());
        const std::string unmet = "above : 0.5 (tolerance 0.1), off : -2e-09 (tolerance 1e-09)";
        EXPECT_FALSE(o.outcome().ok);
        EXPECT_EQ(o.outcome().reason, "evaluation limit; constraints are not met: " + unmet);
        const std::string lines =
            "No point evaluated meets every constraint: the start point is kept; NLopt's result: " + unmet + ".\n";
        const std::string last =
            "Constraint not met at the start point kept: above : 0.5 (tolerance 0.1)\n"
            "Constraint not met at the start point kept: off : -2e-09 (tolerance 1e-09)\n";
        if (verbose) {
            EXPECT_NE(printed.out.find(lines), std::string::npos) << printed.out;
            EXPECT_NE(printed.out.find(last + "------- Final Result -------\n"), std::string::npos) << printed.out;
            EXPECT_EQ(printed.err, "Error in optimization!\n");
        } else {
            EXPECT_EQ(printed.out, "");
            EXPECT_EQ(printed.err, lines + last + "Error in optimization!\n");
        }
    }
}

// NLopt's result that breaks a constraint gives way to the best point that
// meets them all, a run that ends normally and succeeds. The constraint here
// is met at every trial and broken when evaluated again at the result.
TEST_F(Optimizer, ABrokenResultGivesWayToTheBestPointThatMeetsEveryConstraint) {
    make_variables({0.0, 0.0});
    for (const bool verbose : {false, true}) {
        k_Optimizer o(id(Algo::LN_COBYLA));
        o.set_verbose(verbose);
        Vec best_x;
        double best_cost = inf;
        o.set_cost_function([&](const Vec& x, Vec& g) {
            const double v = bowl(x, g);
            if (v < best_cost) {
                best_cost = v;
                best_x = x;
            }
            return v;
        },
                            "");
        std::uint64_t calls = 0;  // the start's, then one per trial, then the result's
        o.add_inequality_constraint(
            [&](const Vec&, Vec&) { return calls++ > o.cost_record().count ? 1.0 : -1.0; }, "held", 0);
        Vec x;
        const Output printed = captured([&] { x = o.optimize({0.0, 0.0}); });
        EXPECT_EQ(x, best_x);
        EXPECT_EQ(get_variable_values(), best_x);
        EXPECT_EQ(o.get_last_cost(), best_cost);
        EXPECT_EQ(o.get_ineq_values(), (Vec{-1.0}));
        EXPECT_TRUE(o.best_point_kept());
        EXPECT_FALSE(o.start_given_back());
        EXPECT_TRUE(o.outcome().ok) << o.outcome().reason;
        EXPECT_EQ(o.outcome().reason, "");
        EXPECT_EQ(printed.err, "");
        if (verbose) {
            EXPECT_NE(printed.out.find("\nNote: NLopt's result does not meet every constraint (held : 1 (tolerance "
                                       "0)): the best point evaluated that meets them is kept (evaluation "),
                      std::string::npos)
                << printed.out;
        }
    }
}

// A result that costs more than the start (here the start is the free
// minimum, outside the constraint x1 <= 0.5) is said, verbose or not, with
// the constraint the start breaks.
TEST_F(Optimizer, ACostAboveTheStartIsSaid) {
    k_Optimizer o(id(Algo::LD_MMA));
    o.set_verbose(false);
    o.set_cost_function(bowl, "");
    o.add_inequality_constraint([](const Vec& x, Vec& g) { g[0] = 1; g[1] = 0; return x[0] - 0.5; }, "", 1e-8);
    Vec x;
    const Output printed = captured([&] { x = o.optimize({1.0, -3.0}); });
    EXPECT_NEAR(x[0], 0.5, 1e-8);
    EXPECT_EQ(printed.err, "Warning: the cost at the result, " + significant(o.get_last_cost()) +
                               ", is above the start cost, 0: the start does not meet I_1 : 0.5 (tolerance 1e-08).\n");
    EXPECT_TRUE(o.outcome().ok);
}

TEST_F(Optimizer, CountsSaturateForNLopt) {
    make_variables({0.0, 0.0});
    k_Optimizer o(id(Algo::GN_CRS2_LM));
    o.set_cost_function(zero, "");
    o.set_max_eval(std::uint64_t{1} << 32);
    o.set_pop(std::uint64_t{1} << 32);
    const auto opt = o.create_nlopt();
    EXPECT_EQ(opt->get_maxeval(), std::numeric_limits<int>::max());
    EXPECT_EQ(opt->get_population(), std::numeric_limits<unsigned>::max());
    o.set_max_eval(1000);
    EXPECT_EQ(o.create_nlopt()->get_maxeval(), 1000);
}

}  // namespace

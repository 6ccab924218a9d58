#pragma once
// k_Optimizer: one optimisation over NLopt. It holds the algorithm (and the
// local algorithm of AUGLAG and G_MLSL_LDS), the cost and constraint functions
// in their records, bounds, stop criteria, the population, NLopt algorithm
// parameters, the constants of the initial-step search and the verbose switch;
// optimize runs it (optimizer_run.cpp).
//
// The variables are one vector of doubles. Derivative-free records write each
// trial point into the design through set_variable_values; gradient-based
// functions work from x alone and the design is not touched.
//
// The functions' lambdas refer to the optimiser by its address: it is neither
// copied nor moved. While a run is in progress every setter and optimize refuse
// ("The optimizer cannot be changed while it runs!").
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "optimiser/func_wrapper.hpp"

namespace nlopt {
class opt;
}

class k_Optimizer_Interface {
public:
    virtual ~k_Optimizer_Interface() = default;
    virtual void set_cost_function(const k_Opt_Function& f, const std::string& name) = 0;
    virtual void set_initial_dx(const std::vector<double>& dx) = 0;
    virtual void set_bounds(const std::vector<double>& lower, const std::vector<double>& upper) = 0;
    virtual void add_inequality_constraint(const k_Opt_Function& f, const std::string& name, double tol) = 0;
    virtual void add_equality_constraint(const k_Opt_Function& f, const std::string& name, double tol) = 0;
    virtual void set_rel_tol(double t) = 0;
    virtual void set_abs_tol(double t) = 0;
    virtual void set_max_eval(std::uint64_t n) = 0;
    virtual void set_max_time(double t) = 0;
    virtual void set_pop(std::uint64_t n) = 0;
    virtual void set_param(const std::string& name, double value) = 0;
    virtual void set_local_optimizer(int algorithm) = 0;
    virtual void set_verbose(bool on) = 0;
    virtual int get_algorithm(bool main) const = 0;
    virtual std::uint64_t get_num_vars() const = 0;
    virtual std::uint64_t get_max_eval() const = 0;
    virtual double get_last_cost() const = 0;
    virtual std::vector<double> get_ineq_values() const = 0;
    virtual std::vector<double> get_eq_values() const = 0;
    virtual bool uses_gradient() const = 0;
    virtual std::vector<double> optimize(const std::vector<double>& x0) = 0;
};

class k_Optimizer : public k_Optimizer_Interface {
public:
    k_Optimizer();
    // Algorithm ids are those of k_Type_OptAlgorithm; not checked here.
    explicit k_Optimizer(int algorithm_id);
    k_Optimizer(const k_Optimizer&) = delete;
    k_Optimizer& operator=(const k_Optimizer&) = delete;
    ~k_Optimizer() override;

    void set_cost_function(const k_Opt_Function& f, const std::string& name) override;
    // As set_cost_function, for a cost the owner installs on its own: a local
    // algorithm may still be chosen afterwards.
    void set_default_cost_function(const k_Opt_Function& f, const std::string& name);
    // Takes a cost installed by set_default_cost_function out again: the
    // optimiser is back to having no cost. Nothing for any other cost.
    void clear_default_cost_function();
    void set_initial_dx(const std::vector<double>& dx) override;
    void set_bounds(const std::vector<double>& lower, const std::vector<double>& upper) override;
    void add_inequality_constraint(const k_Opt_Function& f, const std::string& name, double tol) override;
    void add_equality_constraint(const k_Opt_Function& f, const std::string& name, double tol) override;
    void set_rel_tol(double t) override;
    void set_abs_tol(double t) override;
    void set_max_eval(std::uint64_t n) override;
    void set_max_time(double t) override;
    void set_pop(std::uint64_t n) override;
    void set_param(const std::string& name, double value) override;
    void set_local_optimizer(int algorithm) override;
    void set_verbose(bool on) override;

    int get_algorithm(bool main) const override { return main ? algorithm : local_algorithm; }
    std::uint64_t get_num_vars() const override { return num_vars; }
    std::uint64_t get_max_eval() const override { return max_eval; }
    // The cost of the most recent evaluation: after a run, the cost of the
    // point the run returned.
    double get_last_cost() const override { return cost_wrapper.value; }
    std::vector<double> get_ineq_values() const override;
    std::vector<double> get_eq_values() const override;
    bool uses_gradient() const override { return use_gradient; }

    // Runs the evaluation run and then NLopt; returns the point NLopt returns,
    // evaluated once more so that the last cost and the constraint values are
    // those of that point (when it cannot be evaluated, the start point and its
    // values). The best point the run evaluated is the lowest cost among the
    // start and the trials whose constraints are all met. When NLopt's point
    // does not meet every constraint, the best point is returned instead, or
    // the start when no point met them; when it does, the best point is
    // returned if it costs less. A best point comes back with the values
    // recorded when it was evaluated, and the report says so; derivative-free,
    // every point returned (NLopt's, the best, the start) leaves the design as
    // it stood when the cost function returned there (the hooks' capture, or
    // its variables), whatever the constraints did after. Errors of the
    // evaluation run propagate; failures of the NLopt stage and constraints
    // the point returned does not meet are reported (verbose on standard
    // output, otherwise on standard error; the constraints last, just before
    // "Error in optimization!") and the point is still returned. Verbose output opens with what happened (complete,
    // stopped at a limit, failed; the start point kept) and names NLopt's stop
    // reason; an evaluation limit of 0 and a stop at the time limit are said
    // on standard error in either mode. outcome() says what the run came to.
    std::vector<double> optimize(const std::vector<double>& x0) override;

    // What the last run came to: ok when NLopt ended at one of its
    // tolerances (or at the limit of the arithmetic, roundoff) and the point
    // returned meets every constraint; otherwise why not, each reason of the
    // run, then that of the point, joined by "; ": "evaluation limit", "time
    // limit", "interrupted", the failure's own text, "the result cannot be
    // evaluated: ..." and "a constraint is not met: EFL 100 : 1.445e-08
    // (tolerance 1e-09)".
    struct Run_Outcome {
        bool ok = false;
        std::string reason;
    };
    const Run_Outcome& outcome() const { return last_outcome; }

    // What the owner of a derivative-free run adds to it; each may be empty.
    struct Run_Hooks {
        // Called when the cost function has returned at a point x that may be
        // kept (the start, a trial that costs less than the best point so
        // far, NLopt's result): returns the closure that puts the design back
        // in the state of that moment (its variables at x included), which is
        // the state a point kept is left in. Without it the variables are
        // written.
        std::function<std::function<void()>(const std::vector<double>& x)> capture;
        // The number of changes applied to the design so far: a constraint
        // function that changed it after the cost at the point kept is
        // undone by the capture (without it, nothing is undone).
        std::function<std::uint64_t()> changes;
        // Appended to the closing line: a word on the design the run leaves.
        std::function<std::string()> closing_note;
    };
    void set_run_hooks(Run_Hooks h) { hooks = std::move(h); }

    // Whether the last run returned the best point it evaluated in place of
    // NLopt's result.
    bool best_point_kept() const { return kept_best; }

    // The pieces of a run, in the order optimize uses them.
    std::unique_ptr<nlopt::opt> evaluation_run(const std::vector<double>& x0);
    std::unique_ptr<nlopt::opt> create_nlopt();
    std::vector<double> compute_initial_dx(const std::vector<double>& x0);

    // The listings.
    std::string setup_text() const;
    std::string values_text() const;
    void print_setup() const;
    void print_values() const;
    // (name, value) of the inequality records by decreasing absolute value
    // (equality false), or of the equality records by decreasing value.
    std::vector<std::pair<std::string, double>> sorted_constraint_values(bool equality) const;

    bool is_running() const { return running; }
    // Whether the last run gave its start point back because its result could
    // not be evaluated, or because no point it evaluated met every constraint
    // ("the start point is kept"). The start comes back as the other points
    // kept do: as the design stood when the cost function returned there.
    bool start_given_back() const { return failed_at_result || unmet_everywhere; }
    bool has_cost_function() const { return cost_set; }
    bool has_default_cost_function() const { return cost_set && cost_is_default; }
    const std::map<std::string, double>& algorithm_params() const { return params; }
    const std::string& cost_name() const { return cost_wrapper.name; }
    const k_Func_Wrapper& cost_record() const { return cost_wrapper; }
    const std::vector<double>& get_lower_bounds() const { return lower_bounds; }
    const std::vector<double>& get_upper_bounds() const { return upper_bounds; }
    const std::vector<double>& get_initial_dx() const { return initial_dx; }
    double get_rel_tol() const { return ftol_rel; }
    double get_abs_tol() const { return ftol_abs; }
    double get_max_time() const { return max_time; }
    std::uint64_t get_pop() const { return population; }
    bool is_verbose() const { return verbose; }

    // The global algorithms need finite bounds on every variable.
    static bool needs_finite_bounds(int algorithm_id);
    // The keyword of an algorithm id, or "algorithm <id>" for one without.
    static std::string algorithm_name(int algorithm_id);
    // Whether NLopt's algorithm of the id takes constraints of the kind, and
    // the refusal when it does not ("LN_BOBYQA takes no equality constraints!"):
    // add_inequality_constraint and add_equality_constraint refuse with it.
    static bool takes_constraints(int algorithm_id, bool equality);
    static std::string constraint_refusal(int algorithm_id, bool equality);

private:
    void update_gradient_flag();
    // The cost and every constraint at the point a run returns (derivative-free:
    // written into the design first); throws when one cannot be evaluated.
    void evaluate_result(const std::vector<double>& x);
    // The start values back in the records (and the design, derivative-free).
    void restore_start(const std::vector<double>& x0);
    // "name : value (tolerance t)" for each constraint outside its tolerance
    // at the point returned (the records' values), or at the start.
    std::vector<std::string> unmet_constraints(bool at_start = false) const;
    // The record of the best point: a trial opens with its cost and closes
    // when every constraint was evaluated at its point (NLopt evaluates the
    // cost first, then each constraint, at one point).
    void watch_trials();
    void trial_cost(const std::vector<double>& x, double v, std::uint64_t evaluation);
    void trial_constraint(bool equality, std::size_t i, const std::vector<double>& x, double v);
    void close_trial();
    // Puts the best point back as the result (see optimize).
    void adopt_best(std::vector<double>& x);
    // The hooks' capture at x, or nothing without the hook; the hooks' count
    // of changes, or 0.
    using State = std::shared_ptr<const std::function<void()>>;
    State capture_state(const std::vector<double>& x) const;
    std::uint64_t change_count() const { return hooks.changes ? hooks.changes() : 0; }
    void reset_steps_and_bounds();
    void check_idle() const;
    void install_cost(const k_Opt_Function& f, const std::string& name);
    void add_constraint(std::vector<std::unique_ptr<k_Opt_Function>>& functions,
                        std::vector<std::unique_ptr<k_Func_Wrapper>>& wrappers, const k_Opt_Function& f,
                        const std::string& name, double tol, const char* kind, const char* prefix);

    int algorithm = 0;
    int local_algorithm = 0;
    std::uint64_t num_vars = 0;
    bool use_gradient = false;
    k_Opt_Function cost_function;
    std::vector<std::unique_ptr<k_Opt_Function>> ineq_functions;
    std::vector<std::unique_ptr<k_Opt_Function>> eq_functions;
    k_Func_Wrapper cost_wrapper;
    std::vector<std::unique_ptr<k_Func_Wrapper>> ineq_wrappers;
    std::vector<std::unique_ptr<k_Func_Wrapper>> eq_wrappers;
    std::vector<double> initial_dx;
    double default_dx = 0.001;
    std::vector<double> lower_bounds;
    std::vector<double> upper_bounds;
    double bound_limit;
    double ftol_rel = 1e-15;
    double ftol_abs = 1e-15;
    double xtol_rel = 1e-7;
    std::uint64_t max_eval = 1000;
    double max_time = 60;
    std::uint64_t population = 4;
    std::map<std::string, double> params;
    double dx_rel_start = 0.01;
    double dx_band_low = 0.01;
    double dx_band_high = 0.1;
    double dx_floor = 1e-10;
    double dx_coarse_factor = 10.0;
    double dx_fine_factor = 2.0;
    double dx_final_scale = 5.0;
    std::uint64_t dx_max_iter = 10;
    bool verbose = true;

    bool cost_set = false;       // a cost function has been given
    bool cost_is_default = false;  // ... by set_default_cost_function
    bool running = false;
    bool failed_at_result = false;
    bool unmet_everywhere = false;  // no point evaluated met every constraint
    Run_Outcome last_outcome;
    std::string run_failure;     // the first failure of a callback in the NLopt stage
    Run_Hooks hooks;
    struct Trial_Point {
        bool open = false;
        std::vector<double> x;
        double cost = 0;
        std::vector<double> ineq, eq;  // the constraints' values at x (NaN: not yet)
        std::size_t pending = 0;       // constraints not yet evaluated at x
        std::uint64_t evaluation = 0;  // the cost's count; 0 for the start
    };
    Trial_Point trial;
    Trial_Point best;   // open: a best point is known
    // The hooks' captures at the cost's return of the open trial, of the
    // best point and of the start; the count of changes at the start's.
    State trial_state;
    State best_state;
    State start_state;
    std::uint64_t start_changes = 0;
    bool kept_best = false;
};

#pragma once
// The Lua Solver: one k_Optimizer in the hands of a script, with its cost and
// constraints written in Lua.
//
// A Solver's mode follows its optimiser's gradient rule. Gradient-based
// (matrix mode): the variables are the numbers of a one-column Matrix passed to
// solve, which receives the result; the functions are called as f(point,
// gradient) and fill the gradient matrix. Derivative-free (design mode): the
// variables are the design's and the functions are called as f(); the Solver
// starts with the built-in optical cost, "default_cost". A design-mode run
// starts from the design's values (in the order of the variable listing),
// leaves the design at the point the run returns (k_Optimizer::optimize):
// NLopt's, evaluated last, or the best point evaluated, put back as it stood
// after its evaluation, so that its state and the cost reported are those of
// that evaluation. A best point evaluated before any command of the run's
// functions changed the system comes back as the system at the start with
// its variables and kept values; one evaluated after, as a memento of the
// whole system. Standard error then names the glasses of the design left
// that no one could make (analysis/lens_checks.hpp), and a verbose report's
// closing line how many of its slots have no rays. The run is one
// undo step over the whole system: recording is off while it runs (a cost
// that calls commands leaves no records of its own, and the undo stack's own
// commands are refused), and the one record, a memento of the whole system
// before and after, is pushed at the end when the stack recorded at the start
// and the run changed something (the system left is not the one at the start
// with its variables moved back). A run that raises, or that gives its start
// point back (its result cannot be evaluated, or no point it evaluated met
// every constraint), puts the whole system back as it was and records
// nothing.
//
// The Lua functions run on the Lua thread that called solve (a coroutine's
// inside one). While a Solver runs, every method but cost refuses, so a cost
// cannot replace or restart the function that is running.
//
// The Lua functions are kept in a table in the Solver's userdata (its user
// value), not in the registry: a function whose closure refers to its own
// Solver makes a cycle the collector sees and collects. The methods that take
// a lua_State* are called with the Solver's own userdata as argument 1 of that
// state (the receiver of the method or of the call); the wrapped functions
// find the table through the run in progress.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "lua/lua_binding.hpp"
#include "lua_matrix/matrix_ui.hpp"
#include "optimiser/optimizer.hpp"

namespace Undo_UI::Optimizer_System {

using Matrix_System::splm;

class Lua_Optimizer {
public:
    // LN_COBYLA.
    Lua_Optimizer();
    // The algorithm by its keyword in any letter case; "Unknown algorithm: "
    // followed by the name as given otherwise.
    explicit Lua_Optimizer(const std::string& algorithm);
    Lua_Optimizer(Lua_Optimizer&&) noexcept = default;
    Lua_Optimizer& operator=(Lua_Optimizer&&) noexcept = default;
    ~Lua_Optimizer();

    void set_cost(std::optional<lua::Function> f, lua_State* L);
    void set_cost(std::optional<lua::Function> f, const std::string& name, lua_State* L);
    void add_ineq(std::optional<lua::Function> f, double tol, lua_State* L);
    void add_ineq(std::optional<lua::Function> f, const std::string& name, double tol, lua_State* L);
    void add_eq(std::optional<lua::Function> f, double tol, lua_State* L);
    void add_eq(std::optional<lua::Function> f, const std::string& name, double tol, lua_State* L);
    // Counts from Lua: a negative one is refused ("Max evaluations must be
    // >= 0!", "Population must be >= 0!"), never read as a huge limit.
    void set_max_eval(std::int64_t n);
    void set_time_limit(double t);
    void set_rel_tol(double v);
    void set_abs_tol(double v);
    void set_pop(std::int64_t n);
    void set_param(const std::string& key, double v);
    // The keyword exactly as given (upper case only). The default cost follows
    // the mode the local algorithm gives: installed while derivative-free,
    // taken out when it makes the Solver gradient-based.
    void set_local_solver(const std::string& name);
    void set_verbose(bool on);
    double cost() const;

    // What a run returns to Lua: the cost of the point it leaves, then true
    // when it ended normally and that point meets every constraint, or false
    // and why not (k_Optimizer::outcome).
    using Solve_Result = std::tuple<double, bool, lua::Trailing<std::string>>;
    // A run over the design's variables (derivative-free Solvers).
    Solve_Result solve(lua_State* L);
    // A run from the first column of X, which receives the result
    // (gradient-based Solvers).
    Solve_Result solve(const splm& X, lua_State* L);
    // The call forms with a count: it stays the evaluation limit of later runs.
    Solve_Result solve(std::int64_t n, lua_State* L);
    Solve_Result solve(const splm& X, std::int64_t n, lua_State* L);

    // The optimiser function that calls the Lua function kept at slot of the
    // Solver's function table, in the form the mode needs.
    k_Opt_Function wrap_user_function(std::int64_t slot, const std::string& name) const;
    k_Opt_Function wrap_user_function_nograd(std::int64_t slot, const std::string& name) const;
    k_Opt_Function wrap_user_function_forgrad(std::int64_t slot, const std::string& name) const;

    // The built-in cost of the design under the cost parameters, as
    // "default_cost", when the optimiser is derivative-free.
    void setup_default_cost_function();

    k_Optimizer& optimizer() { return *optimiser; }

    // The Lua thread of the run in progress (null between runs), shared with
    // the wrapped functions.
    struct Run_Context {
        lua_State* L = nullptr;
        lua::Ref functions;  // the Solver's function table, during the run only
    };

private:
    void check_idle(const char* method) const;
    void run(const std::vector<double>& x0, lua_State* L, std::vector<double>& result);
    // The cost and the outcome of the run just ended.
    Solve_Result result_of_run() const;
    // Argument 1 of L must be this Solver's userdata.
    void check_receiver(lua_State* L) const;
    // Keeps f in the function table at a new slot and returns the slot;
    // "Not a function: " followed by name for nil.
    std::int64_t keep_function(lua_State* L, const std::optional<lua::Function>& f, const std::string& name);
    // Empties a slot of the function table.
    void drop_function(lua_State* L, std::int64_t slot);
    // Hands a wrapped function kept at slot to the optimiser through install;
    // when the optimiser refuses it, the slot is emptied again.
    template <class Install> void install_function(lua_State* L, std::int64_t slot, Install&& install);

    std::unique_ptr<k_Optimizer> optimiser;
    std::shared_ptr<Run_Context> context;
    std::int64_t next_slot = 1;
    std::int64_t cost_slot = 0;  // the slot of the Lua cost (0: none)
};

// Binds the usertype Solver: Solver.new, the methods and the call metamethod.
void register_optimizer_ui(lua_State* L);

}  // namespace Undo_UI::Optimizer_System

template <> struct lua::Usertype_Traits<Undo_UI::Optimizer_System::Lua_Optimizer> {
    static constexpr const char* name = "Solver";
    // The table of the Solver's Lua functions.
    static constexpr int user_values = 1;
};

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
// starts from the design's values, leaves the design at the point the run
// returns and is one undo step: recording is off while it runs (a cost that
// calls recording commands leaves no records of its own) and the one record,
// keeping (parameter, zoom position, value) of every variable before and
// after, is pushed at the end when the stack recorded at the start and the
// evaluation limit is not 0. A run that raises puts the start values back
// and records nothing.
//
// The Lua functions run on the Lua thread that called solve (a coroutine's
// inside one). While a Solver runs, every method but cost refuses, so a cost
// cannot replace or restart the function that is running.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

    void set_cost(std::optional<lua::Callback> f);
    void set_cost(std::optional<lua::Callback> f, const std::string& name);
    void add_ineq(std::optional<lua::Callback> f, double tol);
    void add_ineq(std::optional<lua::Callback> f, const std::string& name, double tol);
    void add_eq(std::optional<lua::Callback> f, double tol);
    void add_eq(std::optional<lua::Callback> f, const std::string& name, double tol);
    void set_max_eval(std::uint64_t n);
    void set_time_limit(double t);
    void set_rel_tol(double v);
    void set_abs_tol(double v);
    void set_pop(std::uint64_t n);
    void set_param(const std::string& key, double v);
    // The keyword exactly as given (upper case only). The default cost follows
    // the mode the local algorithm gives: installed while derivative-free,
    // taken out when it makes the Solver gradient-based.
    void set_local_solver(const std::string& name);
    void set_verbose(bool on);
    double cost() const;

    // A run over the design's variables (derivative-free Solvers).
    double solve(lua_State* L);
    // A run from the first column of X, which receives the result
    // (gradient-based Solvers).
    double solve(const splm& X, lua_State* L);
    // The call forms with a count: it stays the evaluation limit of later runs.
    double solve(std::uint64_t n, lua_State* L);
    double solve(const splm& X, std::uint64_t n, lua_State* L);

    // The optimiser function of a Lua function, in the form the mode needs;
    // "Not a function: " followed by name for nil.
    k_Opt_Function wrap_user_function(const std::optional<lua::Callback>& f, const std::string& name) const;
    k_Opt_Function wrap_user_function_nograd(const lua::Callback& f, const std::string& name) const;
    k_Opt_Function wrap_user_function_forgrad(const lua::Callback& f, const std::string& name) const;

    // The built-in cost of the design under the cost parameters, as
    // "default_cost", when the optimiser is derivative-free.
    void setup_default_cost_function();

    k_Optimizer& optimizer() { return *optimiser; }

    // The Lua thread of the run in progress (null between runs), shared with
    // the wrapped functions.
    struct Run_Context {
        lua_State* L = nullptr;
        // Set when a Lua function of the run announced a change of the model.
        bool model_changed = false;
    };

private:
    void check_idle(const char* method) const;
    double run(const std::vector<double>& x0, lua_State* L, std::vector<double>& result);

    std::unique_ptr<k_Optimizer> optimiser;
    std::shared_ptr<Run_Context> context;
};

// Binds the usertype Solver: Solver.new, the methods and the call metamethod.
void register_optimizer_ui(lua_State* L);

}  // namespace Undo_UI::Optimizer_System

VRL_LUA_USERTYPE(Undo_UI::Optimizer_System::Lua_Optimizer, "Solver");

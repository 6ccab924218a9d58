#include "optimiser/lua_optimizer.hpp"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/lens_checks.hpp"
#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "commands/command_pattern.hpp"
#include "commands/system_memento.hpp"
#include "core/keyword_tables.hpp"
#include "core/undo_stack.hpp"
#include "core/variable_registry.hpp"

namespace Undo_UI::Optimizer_System {

using Matrix_System::Lua_Matrix;
using Algo = k_Type_OptAlgorithm;

namespace {

// An evaluation limit from Lua: 0 evaluates only; a negative one would wrap
// to "as many as it takes".
std::uint64_t evaluation_count(std::int64_t n) {
    if (n < 0) throw APPception("Max evaluations must be >= 0!");
    return static_cast<std::uint64_t>(n);
}

// The algorithm id of a keyword compared exactly; "Unknown algorithm: " + shown
// and the names there are otherwise.
int algorithm_id(const std::string& keyword, const std::string& shown) {
    const auto& table = keyword_table<Algo>();
    if (!table.has_name(keyword)) {
        std::string names;
        for (const auto& [value, name] : table.values()) names += (names.empty() ? "" : ", ") + name;
        throw APPception("Unknown algorithm: " + shown + " (the algorithms are " + names + ")");
    }
    return static_cast<int>(table.get_value(keyword));
}

// The Lua thread a wrapped function runs on: the one that called solve.
lua_State* running_state(const Lua_Optimizer::Run_Context& c, const std::string& name) {
    if (c.L == nullptr) throw APPception("Error in " + name + ": the Solver is not running!");
    return c.L;
}

// Calls the Lua function at slot of the running Solver's function table with
// the arguments and returns the number it gave; every failure is an
// APPception naming the function.
template <class... A>
double call_checked(const Lua_Optimizer::Run_Context& c, std::int64_t slot, const std::string& name,
                    const A&... args) {
    lua_State* L = running_state(c, name);
    lua::CallResult<double> r;
    try {
        // Pushing the arguments may raise (memory): kept inside a protected call.
        lua::protect(L, [&](lua_State* S) {
            lua::detail::ensure_stack(S, 2);
            c.functions.push(S);
            if (lua_type(S, -1) == LUA_TTABLE) lua_rawgeti(S, -1, slot);
            r = lua::call<double>(S, lua::Function(S, -1), args...);
        });
    } catch (const lua::Raised& e) {
        throw APPception("Error in " + name + ": " + e.what());
    }
    if (!r.ok()) throw APPception("Error in " + name + ": " + r.error);
    if (!r.value) throw APPception("Function returned non-number: " + name);
    return *r.value;
}

// Pushes the function table of the Solver at argument 1 of L, made on first use.
lua::Table push_function_table(lua_State* L) {
    lua::detail::ensure_stack(L, 3);
    if (lua_getiuservalue(L, 1, 1) == LUA_TTABLE) return lua::Table(L, -1);
    lua_pop(L, 1);
    const lua::Table t = lua::Table::create(L);
    t.push(L);
    lua_setiuservalue(L, 1, 1);
    return t;
}

double default_cost(const std::vector<double>&, std::vector<double>&) {
    return Cost_Functions::cost_intrf().get_cost();
}

// ", 6 of 9 field/wavelength/zoom slots have no rays" for the design as it
// is, or nothing when every slot has rays.
std::string lost_slots_note() {
    const auto count = Cost_Functions::cost_intrf().slots_without_rays();
    if (count.lost == 0) return {};
    return ", " + std::to_string(count.lost) + " of " + std::to_string(count.slots) +
           " field/wavelength/zoom slots " + (count.lost == 1 ? "has" : "have") + " no rays";
}

// Undo recording off for a scope, and afterwards exactly as before it.
class Recording_Off {
public:
    Recording_Off() : was_on(g_undo_stack->is_active()) { g_undo_stack->pause_undo(); }
    Recording_Off(const Recording_Off&) = delete;
    Recording_Off& operator=(const Recording_Off&) = delete;
    ~Recording_Off() {
        if (was_on)
            g_undo_stack->unpause_undo();
        else
            g_undo_stack->pause_undo();
    }

private:
    bool was_on;
};

}  // namespace

Lua_Optimizer::Lua_Optimizer()
    : optimiser(std::make_unique<k_Optimizer>()), context(std::make_shared<Run_Context>()) {
    setup_default_cost_function();
}

Lua_Optimizer::Lua_Optimizer(const std::string& algorithm)
    : optimiser(std::make_unique<k_Optimizer>(algorithm_id(to_upper(algorithm), algorithm))),
      context(std::make_shared<Run_Context>()) {
    setup_default_cost_function();
}

void Lua_Optimizer::setup_default_cost_function() {
    if (optimiser->uses_gradient())
        optimiser->clear_default_cost_function();
    else if (!optimiser->has_cost_function() || optimiser->has_default_cost_function())
        optimiser->set_default_cost_function(default_cost, "default_cost");
}

Lua_Optimizer::~Lua_Optimizer() = default;

void Lua_Optimizer::check_idle(const char* method) const {
    if (context->L != nullptr)
        throw APPception(std::string("Solver:") + method + " cannot be called while this Solver is solving!");
}

void Lua_Optimizer::check_receiver(lua_State* L) const {
    auto* box = lua::detail::box_at<Lua_Optimizer>(L, 1);
    if (box == nullptr || &box->value() != this)
        throw std::logic_error("a Solver method called without its Solver as argument 1");
}

std::int64_t Lua_Optimizer::keep_function(lua_State* L, const std::optional<lua::Function>& f,
                                          const std::string& name) {
    if (!f) throw APPception("Not a function: " + name);
    check_receiver(L);
    const std::int64_t slot = next_slot;
    push_function_table(L).raw_set(slot, *f);
    lua_pop(L, 1);
    ++next_slot;
    return slot;
}

void Lua_Optimizer::drop_function(lua_State* L, std::int64_t slot) {
    push_function_table(L).raw_set(slot, lua::Ref());  // an empty reference is nil
    lua_pop(L, 1);
}

template <class Install> void Lua_Optimizer::install_function(lua_State* L, std::int64_t slot, Install&& install) {
    std::exception_ptr refused;
    try {
        install();
    } catch (const std::exception&) {
        refused = std::current_exception();
    }
    if (refused) {
        drop_function(L, slot);
        std::rethrow_exception(refused);
    }
}

k_Opt_Function Lua_Optimizer::wrap_user_function(std::int64_t slot, const std::string& name) const {
    return optimiser->uses_gradient() ? wrap_user_function_forgrad(slot, name)
                                      : wrap_user_function_nograd(slot, name);
}

k_Opt_Function Lua_Optimizer::wrap_user_function_nograd(std::int64_t slot, const std::string& name) const {
    return [slot, name, ctx = context](const std::vector<double>&, std::vector<double>&) {
        return call_checked(*ctx, slot, name);
    };
}

k_Opt_Function Lua_Optimizer::wrap_user_function_forgrad(std::int64_t slot, const std::string& name) const {
    return [slot, name, ctx = context](const std::vector<double>& x, std::vector<double>& g) {
        running_state(*ctx, name);
        const std::size_t n = x.size();
        const splm point = std::make_shared<Lua_Matrix>(Matrix_System::to_column_matrix(x));
        const splm gradient = std::make_shared<Lua_Matrix>(n, 1);
        const double v = call_checked(*ctx, slot, name, point, gradient);
        if (gradient->size() != std::pair<std::size_t, std::size_t>{n, 1})
            throw APPception("Gradient vector size mismatch in " + name);
        g.resize(n);
        for (std::size_t i = 0; i < n; ++i) g[i] = gradient->mat(static_cast<Eigen::Index>(i), 0);
        return v;
    };
}

void Lua_Optimizer::set_cost(std::optional<lua::Function> f, lua_State* L) { set_cost(f, "user_cost", L); }

void Lua_Optimizer::set_cost(std::optional<lua::Function> f, const std::string& name, lua_State* L) {
    check_idle("set_cost");
    const std::int64_t slot = keep_function(L, f, name);
    install_function(L, slot, [&] { optimiser->set_cost_function(wrap_user_function(slot, name), name); });
    if (cost_slot != 0) drop_function(L, cost_slot);
    cost_slot = slot;
}

void Lua_Optimizer::add_ineq(std::optional<lua::Function> f, double tol, lua_State* L) {
    add_ineq(f, "user_ineq", tol, L);
}

void Lua_Optimizer::add_ineq(std::optional<lua::Function> f, const std::string& name, double tol, lua_State* L) {
    check_idle("add_ineq");
    const std::int64_t slot = keep_function(L, f, name);
    install_function(L, slot,
                     [&] { optimiser->add_inequality_constraint(wrap_user_function(slot, name), name, tol); });
}

void Lua_Optimizer::add_eq(std::optional<lua::Function> f, double tol, lua_State* L) { add_eq(f, "user_eq", tol, L); }

void Lua_Optimizer::add_eq(std::optional<lua::Function> f, const std::string& name, double tol, lua_State* L) {
    check_idle("add_eq");
    const std::int64_t slot = keep_function(L, f, name);
    install_function(L, slot,
                     [&] { optimiser->add_equality_constraint(wrap_user_function(slot, name), name, tol); });
}

void Lua_Optimizer::set_max_eval(std::int64_t n) {
    check_idle("set_max_eval");
    optimiser->set_max_eval(evaluation_count(n));
}

void Lua_Optimizer::set_time_limit(double t) {
    check_idle("set_time_limit");
    optimiser->set_max_time(t);
}

void Lua_Optimizer::set_rel_tol(double v) {
    check_idle("set_rel_tol");
    optimiser->set_rel_tol(v);
}

void Lua_Optimizer::set_abs_tol(double v) {
    check_idle("set_abs_tol");
    optimiser->set_abs_tol(v);
}

void Lua_Optimizer::set_pop(std::int64_t n) {
    check_idle("set_pop");
    if (n < 0) throw APPception("Population must be >= 0!");
    optimiser->set_pop(static_cast<std::uint64_t>(n));
}

void Lua_Optimizer::set_param(const std::string& key, double v) {
    check_idle("set_param");
    optimiser->set_param(key, v);
}

void Lua_Optimizer::set_local_solver(const std::string& name) {
    check_idle("set_local_solver");
    optimiser->set_local_optimizer(algorithm_id(name, name));
    setup_default_cost_function();
}

void Lua_Optimizer::set_verbose(bool on) {
    check_idle("set_verbose");
    optimiser->set_verbose(on);
}

double Lua_Optimizer::cost() const { return optimiser->get_last_cost(); }

Lua_Optimizer::Solve_Result Lua_Optimizer::result_of_run() const {
    const k_Optimizer::Run_Outcome& o = optimiser->outcome();
    lua::Trailing<std::string> reason;
    if (!o.ok) reason.value = o.reason;
    return {optimiser->get_last_cost(), o.ok, std::move(reason)};
}

void Lua_Optimizer::run(const std::vector<double>& x0, lua_State* L, std::vector<double>& result) {
    check_receiver(L);
    struct Running {
        Run_Context& c;
        ~Running() {
            c.L = nullptr;
            c.functions = lua::Ref();
        }
    } running{*context};
    lua::detail::ensure_stack(L, 1);
    lua_getiuservalue(L, 1, 1);
    context->functions = lua::Ref(L, -1);
    lua_pop(L, 1);
    context->L = L;
    result = optimiser->optimize(x0);
}

Lua_Optimizer::Solve_Result Lua_Optimizer::solve(lua_State* L) {
    check_idle("solve");
    if (optimiser->uses_gradient()) throw APPception("Start point needed for gradient based Solver!");
    const int a = optimiser->get_algorithm(true);
    if (k_Optimizer::needs_finite_bounds(a))
        throw APPception(k_Optimizer::algorithm_name(a) +
                         " needs finite bounds on every variable, which a Solver cannot set: "
                         "choose LN_COBYLA, LN_BOBYQA or AUGLAG!");
    const std::vector<double> x0 = get_variable_values();
    if (x0.empty()) throw APPception("No variables set for optimization!");
    // A cost may call any command (freeze a variable, delete a surface or a
    // zoom position, scale the lens): the run is one change of the whole
    // system, taken back whole when it raises and recorded whole when it
    // changed something. The undo stack's own commands are refused inside it.
    const bool record = recording();
    // The glasses held at the start stay loaded while the run may bring them
    // back by name, recorded or not.
    std::shared_ptr<k_GlassPin> pin = pin_held_glasses();
    const std::function<void()> kept = kept_values_memento();
    const std::function<void()> before = with_kept_values(get_system_memento(), kept);
    const std::uint64_t changes = applied_changes();
    const auto put_back = [](const std::function<void()>& restore) {
        const Recording_Off off;
        restore();
    };
    // Every point the run leaves (NLopt's result, the best point, the start
    // given back) comes back as it stood when the cost function returned
    // there: while no command of the Lua functions has changed the system,
    // the design is the system at the start with its variables and the kept
    // values, so they are written again (onto the system at the start when a
    // command has changed it since) and the update runs from the value it
    // started from then; after such a command, a memento of the whole system.
    // The closing line says how many slots of the design left have no rays.
    struct Hooks {
        k_Optimizer& o;
        ~Hooks() { o.set_run_hooks({}); }
    } hooks{*optimiser};
    // Set when the design left is the system at the start with a best
    // point's variables and kept values written again. The closures live no
    // longer than the run.
    bool on_start = false;
    const auto capture = [changes, &before, &on_start](const std::vector<double>& x) -> std::function<void()> {
        if (applied_changes() != changes)
            return [&on_start, whole = with_kept_values(get_system_memento(), kept_values_memento())] {
                whole();
                on_start = false;
            };
        return [changes, &before, &on_start,
                at_x = with_kept_values([x] { set_variable_values(x); }, kept_values_memento())] {
            if (applied_changes() != changes) before();
            at_x();
            on_start = true;
        };
    };
    optimiser->set_run_hooks({capture, [] { return applied_changes(); }, lost_slots_note});
    try {
        const k_UndoStack::Hold hold(*g_undo_stack);
        const Recording_Off off;
        std::vector<double> r;
        run(x0, L, r);
    } catch (const std::exception& e) {
        std::string message = e.what();
        try {
            put_back(before);
        } catch (const std::exception& e2) {
            message += "\nThe system before the run could not be put back: " + std::string(e2.what());
        }
        throw APPception(message);
    }
    // The design left is the point the run reports, the start it gave back
    // (its result could not be evaluated, or no point it evaluated met every
    // constraint) included: the system as it was, unless the cost's commands
    // changed it at the start, and its cost the start cost.
    if ((applied_changes() == changes || on_start) && get_variable_values() == x0) {
        // The system is the one at the start (no command of its Lua functions
        // changed it, or the best point evaluated before one came back onto
        // it) and the run ended where it started: nothing changed, the values
        // the system keeps included (a tie that the trials moved where the
        // start has no image distance).
        put_back(kept);
    } else if (record) {
        g_undo_stack->push(std::make_unique<k_UndoRecord>(g_undo_stack->command_text, get_system_memento(),
                                                          pinned(before, pin_held_glasses(std::move(pin)))));
    }
    // The lens left is checked: nothing is refused or changed, the designer is told.
    for (const std::string& line : Analysis_Helpers::unbuildable_glass_warnings()) g_console.print_error(line);
    return result_of_run();
}

Lua_Optimizer::Solve_Result Lua_Optimizer::solve(const splm& X, lua_State* L) {
    check_idle("solve");
    if (!optimiser->uses_gradient()) throw APPception("Solver does not support gradients!");
    const Eigen::MatrixXd& m = X->mat;
    if (m.rows() == 0) throw APPception("Empty variables matrix!");
    const Eigen::VectorXd first = m.col(0);  // E_ception for a matrix without columns
    const std::vector<double> x0(first.data(), first.data() + first.size());
    std::vector<double> r;
    run(x0, L, r);
    Matrix_System::assign_matrix(*X, Matrix_System::to_column_matrix(r));
    return result_of_run();
}

Lua_Optimizer::Solve_Result Lua_Optimizer::solve(std::int64_t n, lua_State* L) {
    check_idle("solve");
    optimiser->set_max_eval(evaluation_count(n));
    return solve(L);
}

Lua_Optimizer::Solve_Result Lua_Optimizer::solve(const splm& X, std::int64_t n, lua_State* L) {
    check_idle("solve");
    optimiser->set_max_eval(evaluation_count(n));
    return solve(X, L);
}

void register_optimizer_ui(lua_State* L) {
    using S = Lua_Optimizer;
    using F = std::optional<lua::Function>;
    using Str = const std::string&;
    using State = lua_State*;
    lua::Usertype<S>(L)
        .factory("new", lua::overloads([] { return S(); }, [](Str name) { return S(name); }), {"", "algorithm"})
        .method("set_cost", lua::overloads([](S& s, F f, State L) { s.set_cost(f, L); },
                                           [](S& s, F f, Str name, State L) { s.set_cost(f, name, L); }),
                 {"f", "f, name"})
        .method("add_ineq", lua::overloads([](S& s, F f, double tol, State L) { s.add_ineq(f, tol, L); },
                                           [](S& s, F f, Str name, double tol, State L) {
                                               s.add_ineq(f, name, tol, L);
                                           }),
                 {"f, tol", "f, name, tol"})
        .method("add_eq", lua::overloads([](S& s, F f, double tol, State L) { s.add_eq(f, tol, L); },
                                         [](S& s, F f, Str name, double tol, State L) {
                                             s.add_eq(f, name, tol, L);
                                         }),
                 {"f, tol", "f, name, tol"})
        .method("set_max_eval", [](S& s, std::int64_t n) { s.set_max_eval(n); }, {"count"})
        .method("set_time_limit", [](S& s, double t) { s.set_time_limit(t); }, {"seconds"})
        .method("set_rel_tol", [](S& s, double v) { s.set_rel_tol(v); }, {"tol"})
        .method("set_abs_tol", [](S& s, double v) { s.set_abs_tol(v); }, {"tol"})
        .method("set_pop", [](S& s, std::int64_t n) { s.set_pop(n); }, {"count"})
        .method("set_param", [](S& s, Str key, double v) { s.set_param(key, v); }, {"name, value"})
        .method("set_local_solver", [](S& s, Str name) { s.set_local_solver(name); }, {"algorithm"})
        .method("set_verbose", [](S& s, bool on) { s.set_verbose(on); }, {"on"})
        .method("cost", [](const S& s) { return s.cost(); })
        .method("solve", lua::overloads([](S& s, lua_State* L) { return s.solve(L); },
                                        [](S& s, const splm& X, lua_State* L) { return s.solve(X, L); }),
                 {"", "X"})
        .meta("__call", lua::overloads([](S& s, lua_State* L) { return s.solve(L); },
                                       [](S& s, std::int64_t n, lua_State* L) { return s.solve(n, L); },
                                       [](S& s, const splm& X, lua_State* L) { return s.solve(X, L); },
                                       [](S& s, const splm& X, std::int64_t n, lua_State* L) {
                                           return s.solve(X, n, L);
                                       }),
              {"", "count", "X", "X, count"});
}

}  // namespace Undo_UI::Optimizer_System

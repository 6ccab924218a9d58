/*
 * Holds the settings of one NLopt optimisation and refuses bad ones as they are set, before a run
 * can meet them. The cost and the constraints are stored as functions and wrapped in records, and
 * the listings read names and values back from those records. The algorithm, or the local one
 * under AUGLAG, decides use_gradient, which a record copies when it is made; so the local
 * algorithm has to be chosen before a user's cost or any constraint is added. The setters here
 * call check_idle first, which keeps the settings fixed during a run.
 */
#include "optimiser/optimizer.hpp"

#include <nlopt.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/keyword_tables.hpp"
#include "core/variable_registry.hpp"
#include "optimiser/nlopt_codes.hpp"

namespace {

using Algo = k_Type_OptAlgorithm;

// Keeps cost_function callable while no cost is installed, so cost_set, not an empty function,
// tells whether there is one.
double zero_cost(const std::vector<double>&, std::vector<double>&) { return 0.0; }

// The NLopt parameters set_param knows, by their upper-case keys.
const std::map<std::string, std::string>& param_names() {
    static const std::map<std::string, std::string> names{
        {"INNER_MAXEVAL", "inner_maxeval"}, {"DUAL_FTOL_REL", "dual_ftol_rel"},
        {"DUAL_FTOL_ABS", "dual_ftol_abs"}, {"DUAL_XTOL_REL", "dual_xtol_rel"},
        {"DUAL_XTOL_ABS", "dual_xtol_abs"}, {"DUAL_MAXEVAL", "dual_maxeval"},
        {"VERBOSITY", "verbosity"},         {"DUAL_ALGORITHM", "dual_algorithm"}};
    return names;
}

// Tolerances and limits are finite: an infinite one would silently switch a
// stop criterion off or make it meaningless.
void check_finite(double v, const char* what) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused along with the infinities.
    if (!(-DBL_MAX <= v && v <= DBL_MAX)) throw APPception(std::string(what) + " must be a finite number!");
}

// Only gives takes_constraints something to register; the probe is never optimised, so this is not
// evaluated.
double no_constraint(const std::vector<double>&, std::vector<double>&, void*) { return 0.0; }

}  // namespace

std::string k_Optimizer::constraint_refusal(int algorithm_id, bool equality) {
    return algorithm_name(algorithm_id) + " takes no " + (equality ? "equality" : "inequality") + " constraints!";
}

// An id without an NLopt code throws std::out_of_range from nlopt_code_of, outside the try, so it
// is not mistaken for an algorithm that takes no constraints.
bool k_Optimizer::takes_constraints(int algorithm_id, bool equality) {
    // NLopt's own rule, asked of an object of the algorithm.
    nlopt::opt probe(static_cast<nlopt::algorithm>(nlopt_code_of(static_cast<Algo>(algorithm_id))), 1);
    // NLopt refuses an unsupported kind of constraint as soon as it is added, so no run is needed:
    // LN_BOBYQA gives false for both kinds.
    try {
        if (equality)
            probe.add_equality_constraint(no_constraint, nullptr, 0.0);
        else
            probe.add_inequality_constraint(no_constraint, nullptr, 0.0);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

k_Optimizer::k_Optimizer()
    : num_vars(count_variables()),
      cost_function(zero_cost),
      cost_wrapper("qv___nil", zero_cost, false),
      bound_limit(std::numeric_limits<double>::infinity()) {
    // Runs in the body because it needs num_vars and bound_limit: with 3 variables it makes 3
    // steps of 0.001 and 3 ranges from minus to plus infinity.
    reset_steps_and_bounds();
}

// The delegated constructor leaves algorithm at 0, so the gradient flag has to be worked out again
// once the id is stored.
k_Optimizer::k_Optimizer(int algorithm_id) : k_Optimizer() {
    algorithm = algorithm_id;
    update_gradient_flag();
}

k_Optimizer::~k_Optimizer() = default;

void k_Optimizer::update_gradient_flag() {
    // AUGLAG takes its mode from the local algorithm: with LD_MMA it uses gradients, with
    // LN_COBYLA it does not.
    const int a = algorithm == enum_int(Algo::AUGLAG) ? local_algorithm : algorithm;
    // Both tests rest on the order of the enumerators: up to LD_SLSQP those after LN_BOBYQA use
    // gradients, past it only the two STOGO ones do. A new enumerator must be placed with this in
    // mind.
    if (a > enum_int(Algo::LD_SLSQP))
        use_gradient = a == enum_int(Algo::GD_STOGO_RAND) || a == enum_int(Algo::GD_STOGO);
    else
        use_gradient = a > enum_int(Algo::LN_BOBYQA);
}

void k_Optimizer::reset_steps_and_bounds() {
    initial_dx.assign(num_vars, default_dx);
    lower_bounds.assign(num_vars, -bound_limit);
    upper_bounds.assign(num_vars, bound_limit);
}

void k_Optimizer::check_idle() const {
    if (running) throw APPception("The optimizer cannot be changed while it runs!");
}

// Also rests on the enumerators' order: GN_DIRECT_L and whatever follows it count as global.
bool k_Optimizer::needs_finite_bounds(int algorithm_id) { return algorithm_id >= enum_int(Algo::GN_DIRECT_L); }

std::string k_Optimizer::algorithm_name(int algorithm_id) {
    const auto& table = keyword_table<Algo>();
    const auto a = static_cast<Algo>(algorithm_id);
    return table.has_value(a) ? table.get_name(a) : "algorithm " + std::to_string(algorithm_id);
}

// Everything that can be refused or built comes before the members are replaced, so an empty
// function leaves the earlier cost in place.
void k_Optimizer::install_cost(const k_Opt_Function& f, const std::string& name) {
    check_idle();
    if (!f) throw APPception("Cost function empty!");
    k_Opt_Function copy = f;
    // Drops an interrupt left from before, which would otherwise stop the run at its first cost
    // evaluation.
    g_console.test_and_clear_interrupt();
    // The cost lambda is the one place a run looks at the console interrupt.
    k_Func_Wrapper record(name.empty() ? "user_cost" : name,
                          [this](const std::vector<double>& x, std::vector<double>& grad) {
                              // Looked at before the cost is called, so an interrupt that arrives
                              // during a constraint waits for the next cost evaluation.
                              if (g_console.test_and_clear_interrupt()) throw nlopt::forced_stop();
                              return cost_function(x, grad);
                          },
                          verbose);
    // A copy, not a link: a later change of mode has to be written into the record again, as
    // set_local_optimizer does.
    record.use_gradient = use_gradient;
    cost_function = std::move(copy);
    cost_wrapper = std::move(record);
    cost_set = true;
}

void k_Optimizer::set_cost_function(const k_Opt_Function& f, const std::string& name) {
    install_cost(f, name);
    cost_is_default = false;
}

void k_Optimizer::set_default_cost_function(const k_Opt_Function& f, const std::string& name) {
    install_cost(f, name);
    cost_is_default = true;
}

void k_Optimizer::clear_default_cost_function() {
    check_idle();
    // A user's cost is left alone, so the owner can call this without knowing which cost is
    // installed.
    if (!cost_set || !cost_is_default) return;
    cost_function = zero_cost;
    cost_wrapper = k_Func_Wrapper("qv___nil", zero_cost, false);
    cost_set = false;
    cost_is_default = false;
}

void k_Optimizer::add_constraint(std::vector<std::unique_ptr<k_Opt_Function>>& functions,
                                 std::vector<std::unique_ptr<k_Func_Wrapper>>& wrappers, const k_Opt_Function& f,
                                 const std::string& name, double tol, const char* kind, const char* prefix) {
    check_idle();
    if (!f) throw APPception(std::string(kind) + " constraint empty!");
    // The negated form also refuses NaN; 0 is allowed.
    if (!(tol >= 0)) throw APPception(std::string(kind) + " constraint tolerance must be >= 0!");
    check_finite(tol, (std::string(kind) + " constraint tolerance").c_str());
    // Refused here rather than at the run, which would build NLopt's object.
    const bool equality = &functions == &eq_functions;
    if (!takes_constraints(algorithm, equality)) throw APPception(constraint_refusal(algorithm, equality));
    const std::size_t i = functions.size();
    // The function lives on the heap so that the address the record's lambda holds stays valid
    // when the vector grows.
    auto function = std::make_unique<k_Opt_Function>(f);
    const k_Opt_Function* target = function.get();
    auto record = std::make_unique<k_Func_Wrapper>(
        name.empty() ? prefix + std::to_string(i + 1) : name,
        [target](const std::vector<double>& x, std::vector<double>& grad) { return (*target)(x, grad); }, false);
    record->tolerance = tol;
    record->use_gradient = use_gradient;
    // Room is made in both vectors first, so neither push_back can fail and functions and records
    // stay paired by index.
    functions.reserve(i + 1);
    wrappers.reserve(wrappers.size() + 1);
    functions.push_back(std::move(function));
    wrappers.push_back(std::move(record));
}

void k_Optimizer::add_inequality_constraint(const k_Opt_Function& f, const std::string& name, double tol) {
    add_constraint(ineq_functions, ineq_wrappers, f, name, tol, "Inequality", "I_");
}

void k_Optimizer::add_equality_constraint(const k_Opt_Function& f, const std::string& name, double tol) {
    add_constraint(eq_functions, eq_wrappers, f, name, tol, "Equality", "E_");
}

void k_Optimizer::set_initial_dx(const std::vector<double>& dx) {
    check_idle();
    // Counted afresh, since the design's variables may have changed since construction.
    num_vars = count_variables();
    if (dx.size() != num_vars) throw APPception("Initial dx size must match number of variables!");
    initial_dx = dx;
}

void k_Optimizer::set_bounds(const std::vector<double>& lower, const std::vector<double>& upper) {
    check_idle();
    num_vars = count_variables();
    if (lower.size() != num_vars || upper.size() != num_vars)
        throw APPception("Bounds size must match number of variables!");
    // All pairs are checked before either vector is stored, so a refusal keeps the old bounds.
    // Equal bounds pass; a NaN on either side does not.
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (!(lower[i] <= upper[i])) throw APPception("Lower bound must be <= upper bound!");
    lower_bounds = lower;
    upper_bounds = upper;
}

void k_Optimizer::set_rel_tol(double t) {
    check_idle();
    if (!(t >= 0)) throw APPception("Cost relative tolerance must be >= 0!");
    check_finite(t, "Cost relative tolerance");
    ftol_rel = t;
}

void k_Optimizer::set_abs_tol(double t) {
    check_idle();
    if (!(t >= 0)) throw APPception("Cost absolute tolerance must be >= 0!");
    check_finite(t, "Cost absolute tolerance");
    ftol_abs = t;
}

void k_Optimizer::set_max_eval(std::uint64_t n) {
    check_idle();
    max_eval = n;
}

void k_Optimizer::set_max_time(double t) {
    check_idle();
    // Unlike the tolerances, 0 is refused here, and NaN with it.
    if (!(t > 0)) throw APPception("Max time must be > 0!");
    check_finite(t, "Max time");
    max_time = t;
}

void k_Optimizer::set_pop(std::uint64_t n) {
    check_idle();
    population = n;
}

void k_Optimizer::set_param(const std::string& name, double value) {
    check_idle();
    // The key is matched in any letter case but stored under NLopt's lower-case name: "Verbosity"
    // ends up in params as "verbosity".
    const auto it = param_names().find(to_upper(name));
    if (it == param_names().end()) throw APPception("Unknown parameter: " + name);
    // The dual algorithm is always MMA, by NLopt's own enumerator.
    params[it->second] = it->second == "dual_algorithm" ? static_cast<double>(NLOPT_LD_MMA) : value;
}

void k_Optimizer::set_local_optimizer(int a) {
    check_idle();
    // Existing records carry the gradient mode they were made with, so the mode may not change
    // under them. A default cost is no obstacle, as its owner can replace or clear it.
    if ((cost_set && !cost_is_default) || !ineq_wrappers.empty() || !eq_wrappers.empty())
        throw APPception("Local optimizer cannot be set after cost function or constraints have been defined!");
    // NLopt runs only its local algorithms under AUGLAG and G_MLSL_LDS; any
    // other would end the run as "nlopt invalid argument".
    if (!(enum_int(Algo::LN_COBYLA) <= a && a <= enum_int(Algo::LD_SLSQP)))
        throw APPception(algorithm_name(a) +
                         " cannot be a local algorithm: choose LN_COBYLA, LN_BOBYQA, LD_MMA or LD_CCSAQ!");
    local_algorithm = a;
    update_gradient_flag();
    // A default cost may already be installed, and its record needs the new mode; there are no
    // constraint records at this point.
    cost_wrapper.use_gradient = use_gradient;
}

void k_Optimizer::set_verbose(bool on) {
    check_idle();
    verbose = on;
    // Only the cost record follows the switch; constraint records are made with it off.
    cost_wrapper.verbose = on;
}

std::vector<double> k_Optimizer::get_ineq_values() const {
    std::vector<double> v;
    for (const auto& w : ineq_wrappers) v.push_back(w->value);
    return v;
}

std::vector<double> k_Optimizer::get_eq_values() const {
    std::vector<double> v;
    for (const auto& w : eq_wrappers) v.push_back(w->value);
    return v;
}

std::vector<std::pair<std::string, double>> k_Optimizer::sorted_constraint_values(bool equality) const {
    std::vector<std::pair<std::string, double>> pairs;
    for (const auto& w : equality ? eq_wrappers : ineq_wrappers) pairs.emplace_back(w->name, w->value);
    // Equalities sort by signed value, inequalities by size: -3 and 2 are listed as 2, -3 for
    // equalities but -3, 2 for inequalities. Ties keep the order in which they were added.
    if (equality)
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    else
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return std::abs(a.second) > std::abs(b.second); });
    return pairs;
}

std::string k_Optimizer::setup_text() const {
    k_oStringStrm s;
    s << "Optimizer              : " << algorithm_name(algorithm) << "\n"
      << "Local Algo             : " << algorithm_name(local_algorithm) << "\n"
      << "Dimension              : " << num_vars << "\n"
      << "Cost Function          : " << cost_wrapper.name << "\n"
      << "Inequality Constraints : " << ineq_wrappers.size() << "\n"
      << "Equality Constraints   : " << eq_wrappers.size();
    return s.str();
}

std::string k_Optimizer::values_text() const {
    // Without this the text would show the value of a record that belongs to no installed cost.
    if (!cost_set) throw APPception("Cost function has not been set!");
    k_oStringStrm s;
    s << "Cost: " << cost_wrapper.value << "\n\n<= 0 constraints\n";
    for (const auto& [name, value] : sorted_constraint_values(false)) s << name << " : " << value << "\n";
    s << "\n= 0 constraints\n";
    for (const auto& [name, value] : sorted_constraint_values(true)) s << name << " : " << value << "\n";
    return s.str();
}

void k_Optimizer::print_setup() const {
    g_console.print_line(setup_text());
}

void k_Optimizer::print_values() const {
    // The text is built only when verbose, so a quiet optimiser without a cost prints nothing
    // instead of throwing.
    if (verbose) g_console.print(values_text());
}

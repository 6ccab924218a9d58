// One optimisation run: the evaluation run (start values, listings, the NLopt
// object, the initial steps), then NLopt, then the report.
#include <nlopt.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/keyword_tables.hpp"
#include "core/variable_registry.hpp"
#include "optimiser/nlopt_codes.hpp"
#include "optimiser/optimizer.hpp"

namespace {

using Algo = k_Type_OptAlgorithm;

nlopt::algorithm nlopt_algorithm_of(int algorithm_id) {
    return static_cast<nlopt::algorithm>(nlopt_code_of(static_cast<Algo>(algorithm_id)));
}

// NLopt takes the evaluation limit as an int and the population as an
// unsigned: larger counts mean "as many as it takes", never a wrapped value.
int saturated_int(std::uint64_t n) {
    return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(n);
}
unsigned saturated_unsigned(std::uint64_t n) {
    return n > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max()
                                                    : static_cast<unsigned>(n);
}

// A cost with its significant digits (printf "%.10g"): a cost of 1.567e-6
// or one of lost slots, 1e+19, reads as what it is.
std::string cost_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Two costs that differ, each with as many digits as show it (at most 17).
std::pair<std::string, std::string> distinct_cost_texts(double a, double b) {
    for (int digits = 10; digits < 17; ++digits) {
        char x[64], y[64];
        std::snprintf(x, sizeof x, "%.*g", digits, a);
        std::snprintf(y, sizeof y, "%.*g", digits, b);
        if (std::string(x) != y) return {x, y};
    }
    char x[64], y[64];
    std::snprintf(x, sizeof x, "%.17g", a);
    std::snprintf(y, sizeof y, "%.17g", b);
    return {x, y};
}

// The first line of the report of a run whose NLopt stage ended without an
// error and whose result could be evaluated: what happened, then the cost and
// the note on the design left (", ..." or nothing).
std::string closing_line(int result, bool roundoff, bool unmet, bool at_start, double cost, const std::string& note) {
    std::string s = roundoff                          ? "Optimization stopped: roundoff-limited"
                    : result == NLOPT_MAXEVAL_REACHED ? "Optimization stopped: evaluation limit reached"
                    : result == NLOPT_MAXTIME_REACHED ? "Optimization stopped: time limit reached"
                    : result < 0                      ? "Optimization failed"
                    : unmet                           ? "Optimization failed: a constraint is not met"
                                                      : "Optimization complete";
    if (at_start) s += ", the start point is kept";
    return s + ", final cost: " + cost_text(cost) + note;
}

// Why NLopt stopped, by its result (the exceptions of a stop carry results -1 to -5).
std::string stop_reason_text(int result, std::uint64_t max_eval, double max_time) {
    k_oStringStrm s;
    switch (result) {
        case NLOPT_SUCCESS: s << "success"; break;
        case NLOPT_STOPVAL_REACHED: s << "stop value reached"; break;
        case NLOPT_FTOL_REACHED: s << "cost tolerance reached"; break;
        case NLOPT_XTOL_REACHED: s << "variable tolerance reached"; break;
        case NLOPT_MAXEVAL_REACHED: s << "evaluation limit reached (" << max_eval << " evaluations)"; break;
        case NLOPT_MAXTIME_REACHED: s << "time limit reached (" << max_time << " s)"; break;
        case NLOPT_FAILURE: s << "failure"; break;
        case NLOPT_INVALID_ARGS: s << "invalid argument"; break;
        case NLOPT_OUT_OF_MEMORY: s << "out of memory"; break;
        case NLOPT_ROUNDOFF_LIMITED: s << "roundoff-limited"; break;
        case NLOPT_FORCED_STOP: s << "forced stop"; break;
        default: s << "result " << result; break;
    }
    return s.str();
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : separator) + p;
    return s;
}

// A run's outcome from the reasons of its stage and the constraints the point
// it returns does not meet.
k_Optimizer::Run_Outcome outcome_of(std::vector<std::string> why, const std::vector<std::string>& unmet) {
    if (!unmet.empty())
        why.push_back((unmet.size() == 1 ? "a constraint is not met: " : "constraints are not met: ") +
                      joined(unmet, ", "));
    return {why.empty(), joined(why, "; ")};
}

// The NLopt result an exception out of NLopt's optimize stands for.
int result_of(const std::exception& e) {
    if (dynamic_cast<const nlopt::forced_stop*>(&e)) return NLOPT_FORCED_STOP;
    if (dynamic_cast<const nlopt::roundoff_limited*>(&e)) return NLOPT_ROUNDOFF_LIMITED;
    if (dynamic_cast<const std::bad_alloc*>(&e)) return NLOPT_OUT_OF_MEMORY;
    if (dynamic_cast<const std::invalid_argument*>(&e)) return NLOPT_INVALID_ARGS;
    return NLOPT_FAILURE;
}

}  // namespace

std::vector<double> k_Optimizer::optimize(const std::vector<double>& x0) {
    check_idle();
    // Refused before anything runs, verbose or not.
    if (!cost_set) throw APPception("Cost function has not been set!");
    if (x0.empty()) throw APPception("No variables set for optimization!");
    // A Ctrl-C pressed at the prompt before the run must not stop it.
    g_console.test_and_clear_interrupt();
    running = true;
    struct Idle {
        bool& flag;
        ~Idle() { flag = false; }
    } idle{running};

    // The captures of the design are the run's alone.
    struct Drop_States {
        k_Optimizer& o;
        ~Drop_States() { o.trial_state = o.best_state = o.start_state = nullptr; }
    } drop{*this};
    failed_at_result = false;
    unmet_everywhere = false;
    kept_best = false;
    last_outcome = Run_Outcome();
    const std::unique_ptr<nlopt::opt> opt = evaluation_run(x0);
    if (!opt) {
        // A lasting limit (s(0), set_max_eval(0)) would otherwise make every
        // later run return its start without a word.
        g_console.print_error("Warning: the evaluation limit is 0: the start point is only evaluated.");
        last_outcome = outcome_of({"evaluation limit"}, unmet_constraints());
        if (start_state && change_count() != start_changes) (*start_state)();
        return x0;
    }

    std::vector<double> x = x0;
    run_failure.clear();
    bool failed = false;
    // Standard output when verbose, standard error otherwise.
    const auto report = [&](const std::string& text) {
        if (verbose)
            g_console.print_line(text);
        else
            g_console.print_error(text);
    };
    int result = NLOPT_FAILURE;
    std::string stage_failure;  // why the NLopt stage failed, when it did
    bool roundoff = false;
    try {
        double f = 0;
        // The evaluations' status line ends with the run, before its closing
        // lines, also when the run throws.
        const auto run = [&] {
            struct End_Status {
                ~End_Status() { g_console.end_status(); }
            } end;
            return opt->optimize(x, f);
        };
        result = run();
    } catch (const nlopt::roundoff_limited& e) {
        result = result_of(e);
        roundoff = run_failure.empty();
        if (!roundoff) stage_failure = run_failure;
    } catch (const std::exception& e) {
        result = result_of(e);
        // NLopt reports a callback's exception as its own general failure:
        // the callback's text is the one that explains the stop.
        stage_failure = run_failure.empty() ? e.what() : run_failure;
    }

    // What is reported, returned and left in the design is the point NLopt
    // returns, evaluated once more: the last trial need not be that point.
    std::string result_failure;
    try {
        evaluate_result(x);
    } catch (const std::exception& e) {
        result_failure = e.what();
        x = x0;
        restore_start(x0);
        failed_at_result = true;
    }
    // A run never leaves a point worse than the best it evaluated, nor one
    // that breaks a constraint when a point it evaluated met them all: what
    // was asked for comes before the cost.
    std::string best_note;
    if (result_failure.empty()) {
        const std::vector<std::string> missed = unmet_constraints();
        const std::string where = best.evaluation == 0 ? std::string("the start")
                                                       : "evaluation " + std::to_string(best.evaluation);
        if (!missed.empty() && best.open) {
            const std::string kept = cost_text(best.cost);
            adopt_best(x);
            best_note = "Note: NLopt's result does not meet every constraint (" + joined(missed, ", ") +
                        "): the best point evaluated that meets them is kept (" + where + ", cost " + kept + ").";
        } else if (!missed.empty()) {
            x = x0;
            restore_start(x0);
            unmet_everywhere = true;
            best_note = "No point evaluated meets every constraint: the start point is kept; NLopt's result: " +
                        joined(missed, ", ") + ".";
        } else if (best.open && best.cost < cost_wrapper.value) {
            const auto [kept, returned] = distinct_cost_texts(best.cost, cost_wrapper.value);
            adopt_best(x);
            best_note = "Note: the best point evaluated is kept (" + where + ", cost " + kept +
                        "), not NLopt's result (cost " + returned + ").";
        }
    }
    const std::vector<std::string> unmet = unmet_constraints();

    if (!stage_failure.empty()) {
        failed = true;
        report("Optimization failed: " + stage_failure);
    } else if (roundoff) {
        // NLopt's point is kept: it can be as good as the arithmetic allows.
        g_console.print_error(kept_best || unmet_everywhere
                                  ? "Warning: the optimization was limited by roundoff errors."
                                  : "Warning: the optimization was limited by roundoff errors; its point is kept.");
    } else if (result < 0) {
        failed = true;
        if (verbose) g_console.print_line("Note: optimization return < 0: " + std::to_string(result));
    }
    if (!result_failure.empty()) {
        failed = true;
        report("Optimization failed at the result, the start point is kept: " + result_failure);
    } else if (stage_failure.empty() && verbose) {
        g_console.print_line(closing_line(result, roundoff, !unmet.empty(), x == x0, get_last_cost(),
                                          hooks.closing_note ? hooks.closing_note() : std::string()));
    }
    // Part of the report: a quiet run says nothing of the best point, but
    // that no point met the constraints is why it fails.
    if (unmet_everywhere)
        report(best_note);
    else if (!best_note.empty() && verbose)
        g_console.print_line(best_note);
    // A quiet run too: the limit may be the default one.
    if (result == NLOPT_MAXTIME_REACHED) {
        k_oStringStrm t;
        t << "Warning: the run stopped at its time limit (" << max_time << " s).";
        g_console.print_error(t.str());
    }
    if (verbose) g_console.print_line("Stop reason: " + stop_reason_text(result, max_eval, max_time));
    if (get_last_cost() > cost_wrapper.reference) {
        // A start that breaks a constraint is no point a run may keep.
        const std::vector<std::string> at_start = x == x0 ? std::vector<std::string>{} : unmet_constraints(true);
        g_console.print_error("Warning: the cost at the result, " + cost_text(get_last_cost()) +
                              ", is above the start cost, " + cost_text(cost_wrapper.reference) +
                              (at_start.empty() ? "" : ": the start does not meet " + joined(at_start, ", ")) + ".");
    }
    // How far the point left is from each constraint it does not meet: the
    // last lines before the verdict.
    for (const std::string& line : unmet) report("Constraint not met at the start point kept: " + line);
    if (!unmet.empty()) failed = true;
    if (verbose) {
        g_console.print_line("------- Final Result -------");
        print_values();
        g_console.print_line("----------------------------");
    }
    if (failed) g_console.print_error("Error in optimization!");

    // A stop at roundoff ends the run as well as the arithmetic allows: no
    // reason of its own (the warning above says it).
    std::vector<std::string> why;
    if (!stage_failure.empty())
        why.push_back(result == NLOPT_FORCED_STOP ? "interrupted" : stage_failure);
    else if (!roundoff && result == NLOPT_MAXEVAL_REACHED)
        why.push_back("evaluation limit");
    else if (!roundoff && result == NLOPT_MAXTIME_REACHED)
        why.push_back("time limit");
    else if (!roundoff && result < 0)
        why.push_back(stop_reason_text(result, max_eval, max_time));
    if (!result_failure.empty()) why.push_back("the result cannot be evaluated: " + result_failure);
    last_outcome = outcome_of(why, unmet);
    return x;
}

void k_Optimizer::evaluate_result(const std::vector<double>& x) {
    if (!use_gradient) set_variable_values(x);
    // The cost function itself: the interrupt that may have ended the run
    // does not stop this evaluation.
    cost_wrapper.evaluate_result(x, cost_function);
    // The design the cost was read on is the one the result leaves.
    const bool constrained = !ineq_wrappers.empty() || !eq_wrappers.empty();
    const State at_cost = constrained ? capture_state(x) : nullptr;
    const std::uint64_t changes = change_count();
    for (auto& w : ineq_wrappers) w->evaluate_result(x, w->function);
    for (auto& w : eq_wrappers) w->evaluate_result(x, w->function);
    if (at_cost && change_count() != changes) (*at_cost)();
}

k_Optimizer::State k_Optimizer::capture_state(const std::vector<double>& x) const {
    if (!hooks.capture) return nullptr;
    return std::make_shared<const std::function<void()>>(hooks.capture(x));
}

void k_Optimizer::restore_start(const std::vector<double>& x0) {
    cost_wrapper.value = cost_wrapper.reference;
    for (auto& w : ineq_wrappers) w->value = w->reference;
    for (auto& w : eq_wrappers) w->value = w->reference;
    if (use_gradient) return;
    // The design as the start's cost left it; a failure to put it back
    // raises out of the run.
    if (start_state) {
        (*start_state)();
        return;
    }
    try {
        set_variable_values(x0);
    } catch (const std::exception&) {
        // The start was written before (the initial-step search ends with
        // it); the caller writes the returned start again.
    }
}

void k_Optimizer::watch_trials() {
    trial = Trial_Point();
    best = Trial_Point();
    trial_state = best_state = start_state = nullptr;
    kept_best = false;
    cost_wrapper.observer = [this](const std::vector<double>& x, double v) { trial_cost(x, v, cost_wrapper.count); };
    for (std::size_t i = 0; i < ineq_wrappers.size(); ++i)
        ineq_wrappers[i]->observer = [this, i](const std::vector<double>& x, double v) {
            trial_constraint(false, i, x, v);
        };
    for (std::size_t i = 0; i < eq_wrappers.size(); ++i)
        eq_wrappers[i]->observer = [this, i](const std::vector<double>& x, double v) {
            trial_constraint(true, i, x, v);
        };
}

void k_Optimizer::trial_cost(const std::vector<double>& x, double v, std::uint64_t evaluation) {
    trial.open = !best.open || v < best.cost;
    if (!trial.open) return;
    trial.x = x;
    trial.cost = v;
    trial.ineq.assign(ineq_wrappers.size(), std::numeric_limits<double>::quiet_NaN());
    trial.eq.assign(eq_wrappers.size(), std::numeric_limits<double>::quiet_NaN());
    trial.pending = ineq_wrappers.size() + eq_wrappers.size();
    trial.evaluation = evaluation;
    // Taken at the cost's return: what the constraints do after it at this
    // point is no part of the point.
    trial_state = capture_state(x);
    if (trial.pending == 0) close_trial();
}

void k_Optimizer::trial_constraint(bool equality, std::size_t i, const std::vector<double>& x, double v) {
    if (!trial.open || x != trial.x) return;
    double& value = (equality ? trial.eq : trial.ineq)[i];
    if (std::isnan(value)) --trial.pending;  // the values the records pass on are finite
    value = v;
    if (trial.pending == 0) close_trial();
}

void k_Optimizer::close_trial() {
    trial.open = false;
    for (std::size_t i = 0; i < ineq_wrappers.size(); ++i)
        if (!(trial.ineq[i] <= ineq_wrappers[i]->tolerance)) return;
    for (std::size_t i = 0; i < eq_wrappers.size(); ++i)
        if (!(std::abs(trial.eq[i]) <= eq_wrappers[i]->tolerance)) return;
    best = trial;
    best.open = true;
    best_state = trial_state;
}

void k_Optimizer::adopt_best(std::vector<double>& x) {
    x = best.x;
    if (best_state)
        (*best_state)();
    else if (!use_gradient)
        set_variable_values(x);
    cost_wrapper.value = best.cost;
    for (std::size_t i = 0; i < ineq_wrappers.size(); ++i) ineq_wrappers[i]->value = best.ineq[i];
    for (std::size_t i = 0; i < eq_wrappers.size(); ++i) eq_wrappers[i]->value = best.eq[i];
    kept_best = true;
}

std::vector<std::string> k_Optimizer::unmet_constraints(bool at_start) const {
    std::vector<std::string> lines;
    const auto check = [&](const k_Func_Wrapper& w, bool equality) {
        const double v = at_start ? w.reference : w.value;
        if (equality ? std::abs(v) <= w.tolerance : v <= w.tolerance) return;
        k_oStringStrm s;
        s << w.name << " : " << v << " (tolerance " << w.tolerance << ")";
        lines.push_back(s.str());
    };
    for (const auto& w : ineq_wrappers) check(*w, false);
    for (const auto& w : eq_wrappers) check(*w, true);
    return lines;
}

std::unique_ptr<nlopt::opt> k_Optimizer::evaluation_run(const std::vector<double>& x0) {
    if (x0.size() != num_vars) {
        num_vars = x0.size();
        reset_steps_and_bounds();
    }
    if (needs_finite_bounds(algorithm)) {
        for (std::size_t i = 0; i < num_vars; ++i)
            if (!std::isfinite(lower_bounds[i]) || !std::isfinite(upper_bounds[i]))
                throw APPception(algorithm_name(algorithm) +
                                 " needs finite lower and upper bounds on every variable!");
    }
    watch_trials();
    // The start is the first point evaluated, and the one given back as its
    // cost left the design.
    cost_wrapper.start(x0);
    trial_cost(x0, cost_wrapper.reference, 0);
    start_state = trial_state;
    start_changes = change_count();
    for (auto& w : ineq_wrappers) w->start(x0);
    for (auto& w : eq_wrappers) w->start(x0);
    for (std::size_t i = 0; i < ineq_wrappers.size(); ++i) trial_constraint(false, i, x0, ineq_wrappers[i]->reference);
    for (std::size_t i = 0; i < eq_wrappers.size(); ++i) trial_constraint(true, i, x0, eq_wrappers[i]->reference);
    if (verbose) {
        print_setup();
        g_console.print_line("------ Evaluation Run ------");
        print_values();
        g_console.print_line("----------------------------");
    }
    if (max_eval == 0) return nullptr;
    std::unique_ptr<nlopt::opt> opt = create_nlopt();
    if (!use_gradient) opt->set_initial_step(compute_initial_dx(x0));
    return opt;
}

std::unique_ptr<nlopt::opt> k_Optimizer::create_nlopt() {
    if (num_vars > std::numeric_limits<unsigned>::max()) throw APPception("Too many variables for NLopt!");
    const auto n = static_cast<unsigned>(num_vars);
    auto opt = std::make_unique<nlopt::opt>(nlopt_algorithm_of(algorithm), n);
    if (algorithm == enum_int(Algo::AUGLAG) || algorithm == enum_int(Algo::G_MLSL_LDS)) {
        nlopt::opt local(nlopt_algorithm_of(local_algorithm), n);
        local.set_ftol_rel(ftol_rel);
        local.set_xtol_rel(xtol_rel);
        opt->set_local_optimizer(local);
    }
    cost_wrapper.first_failure = &run_failure;
    opt->set_min_objective(&k_Func_Wrapper::nlopt_callback, &cost_wrapper);
    // NLopt's own refusal ("invalid algorithm for constraints") does not say
    // which kind the algorithm lacks.
    const auto refusing = [&](bool equality) { return APPception(constraint_refusal(algorithm, equality)); };
    for (auto& w : ineq_wrappers) {
        w->first_failure = &run_failure;
        try {
            opt->add_inequality_constraint(&k_Func_Wrapper::nlopt_callback, w.get(), w->tolerance);
        } catch (const std::invalid_argument&) {
            throw refusing(false);
        }
    }
    // NLopt takes at most as many equality constraints as there are
    // variables, whatever the algorithm, and refuses more as it refuses an
    // algorithm that takes none.
    if (eq_wrappers.size() > n && takes_constraints(algorithm, true))
        throw APPception(std::to_string(eq_wrappers.size()) + " equality constraints on " + std::to_string(n) +
                         (n == 1 ? " variable" : " variables") + ": at most as many as the variables!");
    for (auto& w : eq_wrappers) {
        w->first_failure = &run_failure;
        try {
            opt->add_equality_constraint(&k_Func_Wrapper::nlopt_callback, w.get(), w->tolerance);
        } catch (const std::invalid_argument&) {
            throw refusing(true);
        }
    }
    opt->set_lower_bounds(lower_bounds);
    opt->set_upper_bounds(upper_bounds);
    opt->set_ftol_rel(ftol_rel);
    opt->set_ftol_abs(ftol_abs);
    opt->set_xtol_rel(xtol_rel);
    opt->set_maxeval(saturated_int(max_eval));
    opt->set_maxtime(max_time);
    if (algorithm == enum_int(Algo::GN_CRS2_LM) || algorithm == enum_int(Algo::GN_ISRES) || algorithm == enum_int(Algo::G_MLSL_LDS))
        opt->set_population(saturated_unsigned(population));
    if (algorithm == enum_int(Algo::LD_MMA) || algorithm == enum_int(Algo::LD_CCSAQ))
        for (const auto& [name, value] : params) opt->set_param(name.c_str(), value);
    return opt;
}

std::vector<double> k_Optimizer::compute_initial_dx(const std::vector<double>& x0) {
    const std::size_t n = x0.size();
    std::vector<double> g(n, 0.0);
    const auto checked = [](double f) {
        if (!std::isfinite(f)) throw APPception("Initial step search: the cost is not finite!");
        return f;
    };
    // Not through the cost record: these evaluations are neither counted,
    // shown nor interruptible.
    const auto evaluate = [&](const std::vector<double>& v) {
        set_variable_values(v);
        return checked(cost_function(v, g));
    };
    std::vector<double> steps(n);
    for (std::size_t i = 0; i < n; ++i) steps[i] = std::max(dx_floor, dx_rel_start * std::abs(x0[i]));
    const double c0 = checked(cost_function(x0, g));
    double low = dx_band_low;
    double high = dx_band_high;
    if (std::abs(c0) > dx_floor) {
        low *= std::abs(c0);
        high *= std::abs(c0);
    }
    const auto in_band = [&](double h) { return low <= h && h <= high; };
    std::vector<double> trial = x0;
    for (std::size_t i = 0; i < n; ++i) {
        trial = x0;
        const auto change_at = [&](double step) {
            trial[i] = x0[i] + step;
            return std::abs(evaluate(trial) - c0);
        };
        double h = change_at(steps[i]);
        const bool grow = h < low;
        const bool shrink = !grow && h > high;
        const double coarse = grow ? dx_coarse_factor : shrink ? 1.0 / dx_coarse_factor : 1.0;
        const double fine = grow ? 1.0 / dx_fine_factor : shrink ? dx_fine_factor : 1.0;
        const auto past_band = [&](double v) { return (grow && v > high) || (shrink && v < low); };
        for (std::uint64_t j = 0; !in_band(h) && j < dx_max_iter; ++j) {
            steps[i] *= coarse;
            h = change_at(steps[i]);
            for (std::uint64_t k = 0; past_band(h) && k <= dx_max_iter; ++k) {
                steps[i] *= fine;
                h = change_at(steps[i]);
            }
        }
        if (steps[i] < dx_floor) steps[i] = dx_floor;
    }
    set_variable_values(x0);
    for (double& s : steps) s *= dx_final_scale;
    return steps;
}

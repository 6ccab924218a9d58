/*
 * Runs one cost or constraint function for NLopt and keeps its latest value, count and progress.
 * The start evaluation sets the reference and best value the bar is measured from, so it precedes
 * the run; NLopt then enters through the static callback, which forwards to the call operator. A
 * non-finite result leaves as an exception, which the callback notes and rethrows.
 */
#include "optimiser/func_wrapper.hpp"

#include <nlopt.hpp>

#include <cmath>
#include <iomanip>
#include <stdexcept>
#include <utility>

#include "base/console.hpp"
#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "base/near_zero.hpp"
#include "core/variable_registry.hpp"

k_Func_Wrapper::k_Func_Wrapper(std::string name, k_Opt_Function function, bool verbose)
    : name(std::move(name)), function(std::move(function)), verbose(verbose) {}

namespace {
// "nan", "inf" or "-inf" (the sign of a NaN says nothing).
std::string non_finite_text(double v) { return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"; }
}  // namespace

void k_Func_Wrapper::check_finite(double v, const std::vector<double>& grad) const {
    if (!std::isfinite(v)) throw APPception(name + " returned a non-finite value: " + non_finite_text(v) + "!");
    for (std::size_t i = 0; i < grad.size(); ++i)
        if (!std::isfinite(grad[i]))
            throw APPception(name + " returned a non-finite gradient: " + non_finite_text(grad[i]) +
                             " for variable " + std::to_string(i + 1) + "!");
}

void k_Func_Wrapper::start(const std::vector<double>& x0) {
    count = 0;
    std::vector<double> grad(x0.size(), 0.0);
    const double v = function(x0, grad);
    value = v;
    reference = v;
    best = v;
    check_finite(v, use_gradient ? grad : std::vector<double>{});
}

void k_Func_Wrapper::evaluate_result(const std::vector<double>& x, const k_Opt_Function& f) {
    std::vector<double> grad(x.size(), 0.0);
    const double v = f(x, grad);
    // Checked before the store, so a refused value leaves the previous one in place.
    check_finite(v, {});
    value = v;
}

double k_Func_Wrapper::operator()(const std::vector<double>& x, std::vector<double>& grad) {
    // A gradient-based function always delivers its gradient; where NLopt wants
    // none (AUGLAG asks for bare values now and then) it goes to scratch.
    std::vector<double> scratch;
    if (use_gradient) {
        if (grad.empty()) scratch.assign(x.size(), 0.0);
    } else {
        if (!grad.empty()) throw std::invalid_argument("Gradient not supported!");
        // Needed because a derivative-free function may ignore x and read the design, as the
        // Solver's default cost does.
        set_variable_values(x);
    }
    std::vector<double>& g = use_gradient && grad.empty() ? scratch : grad;
    const double v = function(x, g);
    ++count;
    value = v;
    if (v < best) best = v;
    if (verbose) {
        update_progress();
        g_console.print_status(status_line());
    }
    // Comes after the display, so a refused value is still shown when verbose, and before the
    // observer, which sees finite results only.
    check_finite(v, g);
    if (observer) observer(x, v);
    return v;
}

double k_Func_Wrapper::nlopt_callback(const std::vector<double>& x, std::vector<double>& grad, void* data) {
    auto* record = static_cast<k_Func_Wrapper*>(data);
    try {
        return (*record)(x, grad);
    } catch (const nlopt::forced_stop&) {
        throw;  // the interrupt: NLopt reports it as such
    } catch (const nlopt::roundoff_limited&) {
        throw;  // NLopt's own convention for a function at the limit of its precision
    } catch (const std::exception& e) {
        // The first text is kept, so a later failure cannot hide the cause.
        if (record->first_failure != nullptr && record->first_failure->empty()) *record->first_failure = e.what();
        throw;
    }
}

void k_Func_Wrapper::update_progress() {
    if (near_zero(reference)) {
        bar_fill = bar_length;
        return;
    }
    double fraction = (reference - best) / std::abs(reference);
    if (!(fraction > 0)) fraction = 0;
    const double filled = fraction * static_cast<double>(bar_length);
    // Capping before the cast keeps bar_length - bar_fill in status_line from wrapping. Reference
    // 8 and best 6 fill 3 of 12 cells; reference 2 and best -2 give 24, capped at 12.
    bar_fill = filled >= static_cast<double>(bar_length) ? bar_length : static_cast<std::uint64_t>(filled);
}

std::string k_Func_Wrapper::status_line() const {
    k_oStringStrm s;
    // Progress eats the bar from the right: a fill of 3 gives nine # and then three -.
    s << "Eval No.: " << std::setw(4) << count << ", " << std::string(bar_length - bar_fill, '#')
      << std::string(bar_fill, '-') << " Cost: " << value;
    return s.str();
}

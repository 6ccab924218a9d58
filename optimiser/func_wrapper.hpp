#pragma once
// k_Func_Wrapper: the record through which NLopt evaluates one cost or
// constraint function. It checks the gradient convention, writes derivative-free
// trial points into the design, refuses non-finite results, counts, and shows
// the cost's progress on the console's status line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one form of every cost and constraint function: the value at x; grad is
// filled with the gradient when it is not empty.
using k_Opt_Function = std::function<double(const std::vector<double>& x, std::vector<double>& grad)>;

class k_Func_Wrapper {
public:
    k_Func_Wrapper(std::string name, k_Opt_Function function, bool verbose);

    // One evaluation at the start point (count reset; value, reference and best set).
    // Writes nothing into the design and prints nothing.
    void start(const std::vector<double>& x0);
    // One evaluation at the point a run returns, through f (the record's own
    // function, or one that bypasses it): value set; the count, the reference
    // and the display untouched; nothing written into the design. A
    // non-finite value is refused.
    void evaluate_result(const std::vector<double>& x, const k_Opt_Function& f);
    // One evaluation for NLopt.
    double operator()(const std::vector<double>& x, std::vector<double>& grad);
    // The callback NLopt is given, data pointing at a record. The text of the
    // first exception of any record of the run goes to *first_failure; the
    // exception then stops NLopt.
    static double nlopt_callback(const std::vector<double>& x, std::vector<double>& grad, void* data);

    // The bar's fill: the share of the start value's magnitude by which the
    // best value is below it, whatever the sign of either (full for a start
    // value of about 0).
    void update_progress();
    // "Eval No.: ", the count in 4 columns, ", ", the bar, " Cost: ", the value.
    std::string status_line() const;

    std::string name;
    k_Opt_Function function;
    bool use_gradient = false;
    double value = 0;
    double reference = 0;
    // The lowest value since the start of the run: the progress bar's.
    double best = 0;
    std::uint64_t count = 0;
    double tolerance = 1e-13;
    bool verbose;
    std::uint64_t bar_length = 12;
    std::uint64_t bar_fill = 0;
    // Where the run collects the first failure of a callback (null: nowhere).
    std::string* first_failure = nullptr;
    // Told of every finite value operator() returns to NLopt, with its point
    // (the run's record of the best point it evaluated); empty: nobody.
    std::function<void(const std::vector<double>& x, double value)> observer;

private:
    // Throws APPception naming the function when v or an entry of grad is not finite.
    void check_finite(double v, const std::vector<double>& grad) const;
};

#pragma once
// The numeric parameter of every item: a reactor of double that can, at each zoom
// position, be an optimiser variable and carry a tolerance (a "perturbor").
//
// A variator stands in the process-wide variables registry exactly while one of
// its positions is a variable, and in the tolerances registry exactly while one
// carries a tolerance. A reacting position is neither. Moving a variator hands its
// registry entries over to the new object in place, so the registries' order is
// changed by nothing but entering and leaving, and no entry ever points at a
// destroyed or moved-from variator.
//
// Positions are 0-based; messages show the label in display form.
#include <cstdint>
#include <string>
#include <vector>

#include "core/reactor.hpp"

class k_Variator : public k_Reactor<double> {
public:
    explicit k_Variator(double value = 0.0);
    // Hand the registry places over in place; the moved-from variator keeps no
    // position data (nor reaction data). Nothing is allocated.
    k_Variator(k_Variator&& other) noexcept;
    k_Variator& operator=(k_Variator&& other) noexcept;
    ~k_Variator() override;

    void vary(std::uint64_t pos);
    void freeze(std::uint64_t pos);
    bool is_variable(std::uint64_t pos) const;
    // Refuses a tolerance that is not a positive finite number.
    void set_perturbor(std::uint64_t pos, double value);
    void del_perturbor(std::uint64_t pos);
    bool is_perturbor(std::uint64_t pos) const;
    // The tolerance at pos, 0.0 where there is none.
    double get_perturbation(std::uint64_t pos) const;

    void ins_zoom(std::uint64_t pos) override;
    void del_zoom(std::uint64_t pos) override;
    void zoom() override;
    void dezoom(std::uint64_t pos) override;
    void reset() override;
    // The reaction stands; a variable or tolerance at its destination is deleted,
    // each with a notice on standard error.
    void setup_reaction(const k_Reaction& r) override;
    // Third character "v" when a position is a variable.
    std::string zoom_marker() const override;
    // The reactor's listing, then the variable and tolerance positions.
    std::string listing() const override;

    // The position data, one entry per value.
    const std::vector<bool>& variables() const { return variable; }
    const std::vector<bool>& perturbors() const { return perturbor; }
    const std::vector<double>& tolerances() const { return tolerance; }
    // Written by the registries' batch writer only: no check, no notice.
    void store_tolerance(std::uint64_t pos, double value) { tolerance[pos] = value; }

private:
    void insert_flags(std::uint64_t pos);
    void erase_flags(std::uint64_t pos);
    void leave_registries_if_unflagged();
    // Empties other and hands its registry places to this variator.
    void take_registry_places(k_Variator& other) noexcept;

    std::vector<bool> variable{false};
    std::vector<bool> perturbor{false};
    std::vector<double> tolerance{0.0};
};

// The parameters with at least one variable (tolerance) position, in the order in
// which they entered. Never released: parameters destroyed at exit still leave.
const std::vector<k_Variator*>& variables_registry();
const std::vector<k_Variator*>& tolerances_registry();
// Counts every change of either registry (a parameter entering, leaving, or
// handing its place to another): equal counts, the same registries.
std::uint64_t registries_generation();

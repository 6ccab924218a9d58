#pragma once
// The flat view of the design's optimiser variables and tolerances.
//
// Variable order: the parameters of variables_registry() by their labels (as the
// listings show them), and in each its variable positions in ascending order;
// tolerance order likewise over tolerances_registry(). Every vector here is in one
// of these orders, which the state alone defines: the registries' own order, that
// of entering, is history (a freeze and its undo change it). Nothing here
// reorders a registry: each walk takes a copy of the label order, which is
// sorted again only when a registry or a label changed since.
//
// Positions are 0-based.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::uint64_t count_variables();
std::vector<double> get_variable_values();
// Writes the values through each parameter's set, with the change notices held
// back and delivered once at the end (unless an outer caller holds them back).
// Throws before any change when the number of values is not count_variables()
// or a value is refused: by the parameter's own checks, or, when none refuses
// it, for not being finite (" : Value must be a finite number!", as set says).
void set_variable_values(const std::vector<double>& values);

std::uint64_t count_tolerances();
std::vector<double> get_tolerances();
// Stores the tolerances as given: no check, no notice.
void set_tolerances(const std::vector<double>& values);
std::vector<double> get_toleranced_values();
// As set_variable_values, over the toleranced positions.
void set_toleranced_values(const std::vector<double>& values);

// Display labels of the parameters, one per parameter, in variable (tolerance) order.
std::vector<std::string> variable_ids();
std::vector<std::string> tolerance_ids();
// (internal label, position) of each flagged position, in variable (tolerance) order.
std::vector<std::pair<std::string, std::uint64_t>> variable_positions();
std::vector<std::pair<std::string, std::uint64_t>> tolerance_positions();

// The parameters by label with their variable positions (1-based), or
// "There are no variables!".
std::string variables_listing();
// The parameters by label with the tolerance at every position, or
// "There are no tols!".
std::string tolerances_listing();

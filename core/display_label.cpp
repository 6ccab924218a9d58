#include "core/display_label.hpp"

#include "base/exceptions.hpp"

namespace {

// Whitespace as the classic locale knows it: blank, tab, line feed, vertical
// tab, form feed, carriage return.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string invalid_number(const std::string& label) {
    return "Invalid id number: " + label + "  !";
}

// Where a label's trailing " <digits>" begins: the index of the whitespace
// character in front of the final run of digits, or npos when the label does
// not end that way.
std::size_t trailing_number_start(const std::string& label) {
    std::size_t first_digit = label.size();
    while (first_digit > 0 && is_digit(label[first_digit - 1])) --first_digit;
    if (first_digit == label.size() || first_digit == 0) return std::string::npos;
    if (!is_space(label[first_digit - 1])) return std::string::npos;
    return first_digit - 1;
}

// Reads the digits from 'from' to the end as an unsigned 32-bit number.
std::uint64_t read_number(const std::string& label, std::size_t from) {
    std::uint64_t n = 0;
    for (std::size_t i = from; i < label.size(); ++i) {
        n = n * 10 + static_cast<std::uint64_t>(label[i] - '0');
        if (n > k_max_label_number) throw APPception(invalid_number(label));
    }
    return n;
}

}  // namespace

std::string to_display_label(const std::string& label) {
    const std::size_t at = trailing_number_start(label);
    if (at == std::string::npos) return label;
    const std::uint64_t n = read_number(label, at + 1);
    return label.substr(0, at) + " " + std::to_string(n + 1);
}

std::string from_display_label(const std::string& label) {
    const std::size_t at = trailing_number_start(label);
    if (at == std::string::npos) return label;
    const std::uint64_t n = read_number(label, at + 1);
    if (n == 0) throw APPception(invalid_number(label));
    return label.substr(0, at) + " " + std::to_string(n - 1);
}

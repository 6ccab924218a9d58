#pragma once
// Display labels. Internal labels count positions from 0 and end in a blank and
// that position ("S 0", "THI S 4"); the user counts from 1. Every text that shows
// a label to the user passes it through to_display_label first.
#include <cstdint>
#include <string>

// Largest trailing number a label may carry: the number is read as an unsigned
// 32-bit value.
inline constexpr std::uint64_t k_max_label_number = 4294967295ULL;

// The label with its trailing number shown one higher ("THI S 4" -> "THI S 5").
// Only a label that ends in one whitespace character followed by decimal digits
// is converted; that whitespace character comes back as a single blank, leading
// zeros of the number vanish, and everything before it stays as it was. Any other
// label comes back unchanged. A trailing number above k_max_label_number throws
// APPception "Invalid id number: " + label + "  !". The number k_max_label_number
// itself is shown as 4294967296.
std::string to_display_label(const std::string& label);

// The inverse conversion: the trailing number one lower ("S 9" -> "S 8"). A label
// whose trailing number is 0 or above k_max_label_number throws APPception
// "Invalid id number: " + label + "  !".
std::string from_display_label(const std::string& label);

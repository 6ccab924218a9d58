#pragma once
// The listing stream: every text listing is composed in one, with real numbers at
// the console's numeric precision; and the two text routines of listings and
// keyword comparisons.
#include <cstdint>
#include <sstream>
#include <string>

class k_oStringStrm : public std::ostringstream {
public:
    k_oStringStrm();
    ~k_oStringStrm() override = default;

    // The whole text when n >= its length, otherwise its first n characters
    // (keep_front) or its last n.
    static std::string clip_string(const std::string& text, std::uint64_t n, bool keep_front);
};

std::string to_upper(const std::string& text);

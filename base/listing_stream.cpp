/*
 * Gives each listing stream the console's precision at construction, so a later change does not
 * reach it, and clips or upper-cases text.
 */
#include "base/listing_stream.hpp"

#include <cctype>

#include "base/console.hpp"

k_oStringStrm::k_oStringStrm() {
    precision(static_cast<std::streamsize>(console().numeric_precision));
}

std::string k_oStringStrm::clip_string(const std::string& text, std::uint64_t n,
                                       bool keep_front) {
    if (n >= text.size()) return text;
    return keep_front ? text.substr(0, n) : text.substr(text.size() - n);
}

std::string to_upper(const std::string& text) {
    std::string out = text;
    // The cast keeps negative char values, undefined for toupper, out.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

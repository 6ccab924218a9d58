/*
 * Keeps the reaction data as parallel vectors, in which one index means the same zoom position
 * throughout, beside a separate list of follower labels. Inserting and erasing touch all five
 * vectors together, and k_Reactor calls them around its own zoom operations so that the entries
 * match the values. The functions here change only this object's records; k_Reactor looks up other
 * reactors and keeps both ends of a reaction in step. The listing functions turn the records into
 * text, first per reactor, then per value type, then for all types.
 */
#include "core/reactor.hpp"

#include <algorithm>
#include <iomanip>
#include <utility>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"

namespace {

// The limit of 13 equals the width of the two label columns in reaction_lines.
std::string clipped_display(const std::string& label) {
    return k_oStringStrm::clip_string(to_display_label(label), 13, true);
}

}  // namespace

void k_Reaction_Data::throw_refusal(const std::string& label, const char* text) {
    throw APPception(to_display_label(label) + text);
}

// ---- the reaction data --------------------------------------------------------

k_Reaction_Data::k_Reaction_Data() = default;

void k_Reaction_Data::add_dependant(const std::string& label) {
    // A follower is listed once even when several of its positions follow this reactor, so the
    // passing on visits it once per change. That is why del_reaction takes the label off only with
    // the last reaction on that source.
    if (std::find(dependants.begin(), dependants.end(), label) == dependants.end())
        dependants.push_back(label);
}

void k_Reaction_Data::remove_dependant(const std::string& label) {
    auto it = std::find(dependants.begin(), dependants.end(), label);
    if (it != dependants.end()) dependants.erase(it);
}

void k_Reaction_Data::rename_source(const std::string& old_label, const std::string& new_label) {
    for (std::string& s : source_ids)
        if (s == old_label) s = new_label;
}

void k_Reaction_Data::rename_dependant(const std::string& old_label, const std::string& new_label) {
    for (std::string& d : dependants)
        if (d == old_label) d = new_label;
}

// Ignores registration: the zoom marker and a reactor's own listing use this, the registry-wide
// listings use reacts_anywhere.
bool k_Reaction_Data::reacts_at_some_position() const {
    return std::find(reacting.begin(), reacting.end(), true) != reacting.end();
}

bool k_Reaction_Data::reacts_anywhere() const { return registered && reacts_at_some_position(); }

std::vector<k_Reaction> k_Reaction_Data::get_reactions() const {
    std::vector<k_Reaction> out(reacting.size());
    // A default record has destination_position 0 whatever its index, so the place in the result
    // tells the position.
    for (std::uint64_t i = 0; i < reacting.size(); ++i)
        if (reacting[i]) out[i] = {source_ids[i], source_positions[i], i, factors[i], offsets[i]};
    return out;
}

void k_Reaction_Data::scale_reaction(std::uint64_t pos, double factor_scale, double offset_scale) {
    if (pos >= reacting.size() || !reacting[pos]) return;
    // With factor 2 and offset 3 a source at 10 gives 23. If lengths grow tenfold, scales of 1 and
    // 10 give 2 * 100 + 30 = 230.
    factors[pos] *= factor_scale;
    offsets[pos] *= offset_scale;
}

// count is the total wanted, not the number to add. Callers reserve before they change the value,
// so the later insertions need no reallocation and values and records cannot drift apart.
void k_Reaction_Data::reserve_position_data(std::size_t count) {
    reacting.reserve(count);
    source_ids.reserve(count);
    source_positions.reserve(count);
    factors.reserve(count);
    offsets.reserve(count);
}

void k_Reaction_Data::insert_position_data(std::uint64_t pos) {
    // A position past the end appends: with 3 entries, pos 7 inserts at 3.
    const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(pos, reacting.size()));
    reacting.insert(reacting.begin() + at, false);
    source_ids.insert(source_ids.begin() + at, std::string());
    source_positions.insert(source_positions.begin() + at, 0);
    factors.insert(factors.begin() + at, 1.0);
    offsets.insert(offsets.begin() + at, 0.0);
}

// Does not tell the source, so a registered reactor runs del_reaction first; otherwise its label
// would stay in the source's list.
void k_Reaction_Data::erase_position_data(std::uint64_t pos) {
    if (pos >= reacting.size()) return;
    const auto at = static_cast<std::ptrdiff_t>(pos);
    reacting.erase(reacting.begin() + at);
    source_ids.erase(source_ids.begin() + at);
    source_positions.erase(source_positions.begin() + at);
    factors.erase(factors.begin() + at);
    offsets.erase(offsets.begin() + at);
}

// Leaves zero entries, not the single one of a new reactor, so check_set then refuses every
// position.
void k_Reaction_Data::clear_reaction_data() noexcept {
    registered = false;
    dependants.clear();
    reacting.clear();
    source_ids.clear();
    source_positions.clear();
    factors.clear();
    offsets.clear();
}

std::string k_Reaction_Data::reaction_lines(const std::string& label) const {
    k_oStringStrm s;
    const std::string shown = clipped_display(label);
    for (std::uint64_t j = 0; j < reacting.size(); ++j) {
        if (!reacting[j]) continue;
        // Positions are shown from 1: entry 0 following source position 2 reads "z 1 <--- z 3".
        // The width applies to the next item only, so "z " and the number are joined first.
        s << '\n' << std::setw(13) << shown << ": " << std::setw(4)
          << ("z " + std::to_string(j + 1)) << " <--- " << std::setw(4)
          << ("z " + std::to_string(source_positions[j] + 1)) << ' ' << std::setw(13)
          << clipped_display(source_ids[j]) << ' ' << '[' << factors[j] << ", " << offsets[j]
          << ']';
    }
    return s.str();
}

std::string k_Reaction_Data::reaction_blocks(std::vector<std::pair<std::string, std::string>> listings) {
    if (listings.empty()) return std::string();
    std::stable_sort(listings.begin(), listings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    k_oStringStrm s;
    for (auto& [label, text] : listings) {
        const std::size_t first_nl = text.find('\n');
        if (first_nl != std::string::npos) text.erase(0, first_nl + 1);
        // Without a bracket the text is emptied, yet its newline is still written.
        const std::size_t last_bracket = text.rfind(']');
        if (last_bracket == std::string::npos)
            text.clear();
        else
            text.erase(last_bracket + 1);
        s << text << '\n';
    }
    std::string out = s.str();
    // At least one listing was written, so there is a final newline to drop.
    out.pop_back();
    return out;
}

// Labels are sorted within a value type, not across types, and a label registered under two types
// can appear twice.
std::vector<std::string> reacting_labels() {
    std::vector<std::string> labels;
    k_Reactor<std::string>::append_reacting_labels(labels);
    k_Reactor<double>::append_reacting_labels(labels);
    k_Reactor<bool>::append_reacting_labels(labels);
    k_Reactor<int>::append_reacting_labels(labels);
    k_Reactor<unsigned long long>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<k_Material_Interface>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<const k_Material_Interface>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<k_FilmStack>>::append_reacting_labels(labels);
    k_Reactor<std::shared_ptr<const k_FilmStack>>::append_reacting_labels(labels);
    k_Reactor<Eigen::Matrix2cd>::append_reacting_labels(labels);
    k_Reactor<Eigen::Vector4d>::append_reacting_labels(labels);
    return labels;
}

std::string reactions_listing() {
    const std::string blocks[] = {
        k_Reactor<std::string>::all_reactions_listing(),
        k_Reactor<double>::all_reactions_listing(),
        k_Reactor<bool>::all_reactions_listing(),
        k_Reactor<int>::all_reactions_listing(),
        k_Reactor<unsigned long long>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<k_Material_Interface>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<const k_Material_Interface>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<k_FilmStack>>::all_reactions_listing(),
        k_Reactor<std::shared_ptr<const k_FilmStack>>::all_reactions_listing(),
        k_Reactor<Eigen::Matrix2cd>::all_reactions_listing(),
        k_Reactor<Eigen::Vector4d>::all_reactions_listing(),
    };
    std::string text;
    for (const std::string& b : blocks)
        if (!b.empty()) text += b + "\n\n";
    // Must precede the trimming, since size() - 2 would wrap around on an empty text.
    if (text.empty()) return "There are no reactions!";
    text.resize(text.size() - 2);
    return text;
}

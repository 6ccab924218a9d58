/*
 * Keeps the named film stacks in a map from label to shared handle and builds new ones from
 * recipes. film_add_recipe checks the name, film_create turns glass names and thicknesses into an
 * unregistered stack, and film_add enters it under its label. Removal depends on the handle's use
 * count: film_remove refuses a shared stack, while film_remove_all drops it and has it give up its
 * labels. An accessor installed at start-up lets item addresses of kind L reach a film's layers by
 * film name.
 */
#include "materials/film_library.hpp"

#include <cmath>

#include "base/exceptions.hpp"
#include "core/denizen_escort.hpp"
#include "materials/glasses_in_use.hpp"

namespace {
// The library is asked for inside the lambda, so installing the accessor does not create it; the
// first lookup does. An unknown film name throws from film_get_manager instead of yielding a null
// manager.
void install_film_accessor() {
    set_manager_accessor(k_Type_Denizens::L, [](const std::string& name) -> k_DenizenManager* {
        return film_library().film_get_manager(name);
    });
}

// Item addresses reach film layers from the start, before the library is made.
const bool k_film_accessor_installed = (install_film_accessor(), true);
}  // namespace

k_FilmLibrary::k_FilmLibrary() : glasses(&glasses_in_use()) {
    (void)k_film_accessor_installed;
    // Installed again because another file's static initialiser may make the library before the
    // constant above has been initialised.
    install_film_accessor();
}

k_FilmLibrary::~k_FilmLibrary() { film_remove_all(); }

std::shared_ptr<k_FilmStack> k_FilmLibrary::film_create(const std::string& name,
                                                       const std::vector<std::string>& glass_names,
                                                       const std::vector<double>& thicknesses) {
    auto stack = std::make_shared<k_FilmStack>();
    stack->set_label(name);
    if (glass_names.empty()) throw APPception("Cannot create film, no glasses!");
    if (thicknesses.empty()) throw APPception("Cannot create film, no thicknesses!");
    if (glass_names.size() != thicknesses.size())
        throw APPception("Cannot create film, number of glasses and layers do not match!");
    for (double d : thicknesses) {
        if (d < 0.0) throw APPception("Cannot create film, thickness < 0!");
        if (!std::isfinite(d)) throw APPception("Cannot create film, thickness not a finite number!");
    }
    // All glasses are resolved before the first insertion, so one unknown name ends the call with
    // no layer built.
    std::vector<std::shared_ptr<k_Material_Interface>> media;
    media.reserve(glass_names.size());
    for (const std::string& g : glass_names) {
        std::shared_ptr<k_Material_Interface> m = glasses->find_glass(g);
        if (!m) throw APPception("Cannot create film, glass " + g + ", not found!");
        media.push_back(std::move(m));
    }
    // Inserting at position 0 from the last layer back restores recipe order: for A, B, C the
    // stack grows as C, then B C, then A B C. The test i-- > 0 compares before it decrements, so
    // the unsigned index handles 0 and then stops.
    for (std::size_t i = media.size(); i-- > 0;)
        stack->ins_denizen(0, std::make_shared<k_FilmLayer>(media[i], thicknesses[i]));
    return stack;
}

void k_FilmLibrary::film_add(std::shared_ptr<k_FilmStack> stack) {
    if (films.size() >= max_films)
        throw APPception("Cannot add more films, maximum supported films is " + std::to_string(max_films) +
                         "!");
    // A copy, because the name is still needed as the key when the handle is moved into the map.
    // The key stays as it is if the label changes later, and update_thickness looks the stack up
    // by its current label. The stack must not be null.
    const std::string name = stack->get_label();
    if (films.count(name) != 0) throw APPception("Cannot add film, " + name + ", already exists!");
    // Item addresses are split at blanks: the layers of such a film could be
    // neither addressed nor restored by undo.
    if (name.find(' ') != std::string::npos)
        throw APPception("Cannot add film, " + name + ", name contains a blank!");
    films.emplace(name, std::move(stack));
}

// The name is tested before the recipe, so a duplicate is reported even when the glasses are wrong
// too. The limit on the number of films is met only in film_add, after the stack has been built.
void k_FilmLibrary::film_add_recipe(const std::string& name, const std::vector<std::string>& glass_names,
                                    const std::vector<double>& thicknesses) {
    if (name.empty()) throw APPception("Cannot add film without a name!");
    if (films.count(name) != 0) throw APPception("Cannot add film, " + name + ", already exists!");
    if (name.find(' ') != std::string::npos)
        throw APPception("Cannot add film, " + name + ", name contains a blank!");
    film_add(film_create(name, glass_names, thicknesses));
}

// The pointer is borrowed: it stays valid only while the library or another holder keeps the
// stack.
k_FilmStack* k_FilmLibrary::film_get_manager(const std::string& name) const {
    const auto it = films.find(name);
    if (it == films.end()) throw APPception("Cannot get film manager, " + name + ", not found!");
    return it->second.get();
}

// The returned handle counts as a holder, so film_remove refuses this film until the caller drops
// it.
std::shared_ptr<k_FilmStack> k_FilmLibrary::film_find(const std::string& name) const {
    const auto it = films.find(name);
    return it == films.end() ? nullptr : it->second;
}

void k_FilmLibrary::film_remove(const std::string& name) {
    const auto it = films.find(name);
    if (it == films.end()) throw APPception("Cannot remove film, " + name + ", not found!");
    // A count of 1 is the map's own handle; one coated surface makes it 2.
    if (it->second.use_count() > 1) throw APPception(name + ": Film in use, cannot delete!");
    films.erase(it);
}

std::vector<std::string> k_FilmLibrary::film_names() const {
    std::vector<std::string> names;
    names.reserve(films.size());
    for (const auto& entry : films) names.push_back(entry.first);
    return names;
}

// Each pass moves the handle out and erases the entry before releasing labels, so the loop shrinks
// the map and ends even if the release throws. By then film_find no longer returns this stack, so
// changes to it are not announced as changes of the materials. With the handle moved, a count
// above 1 means a holder outside the library.
void k_FilmLibrary::film_remove_all() noexcept {
    while (!films.empty()) {
        auto it = films.begin();
        std::shared_ptr<k_FilmStack> stack = std::move(it->second);
        films.erase(it);
        if (stack && stack.use_count() > 1) {
            // Held elsewhere: let go of it, freeing its labels for films made
            // later. Should that fail, the holder keeps the stack as it was.
            try {
                stack->release_labels();
            } catch (...) {
            }
        }
    }
}

std::string k_FilmLibrary::film_listing(const std::string& name) const {
    const auto it = films.find(name);
    if (it == films.end()) throw APPception("Cannot get film listing, " + name + ", not found!");
    return it->second->listing();
}

k_FilmLibrary& film_library() {
    static k_FilmLibrary library;
    return library;
}

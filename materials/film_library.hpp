#pragma once
// The library of named thin films: at most 20 film stacks, each registered under
// its label, made from a recipe of glass names and layer thicknesses
// (nanometres). Surfaces, commands and item addresses ("THI AR L 2") find films
// here by name. Names are kept exactly as given (case-sensitive, byte order).
//
// The library holds one reference to every stack; a stack with any other holder
// (a surface's coating, an undo record, a caller of film_find) is in use and
// cannot be removed. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "materials/film_stack.hpp"

class k_GlassesInUse;

class k_FilmLibrary {
public:
    static constexpr std::uint64_t max_films = 20;

    k_FilmLibrary();
    k_FilmLibrary(const k_FilmLibrary&) = delete;
    k_FilmLibrary& operator=(const k_FilmLibrary&) = delete;
    ~k_FilmLibrary();

    // A new stack labelled name with one layer per glass, in recipe order; not
    // registered. Refuses an empty recipe, lists of different lengths, a
    // thickness below zero or not finite, and a glass the glasses in use do not
    // know, before any layer is made.
    std::shared_ptr<k_FilmStack> film_create(const std::string& name,
                                             const std::vector<std::string>& glass_names,
                                             const std::vector<double>& thicknesses);
    // Registers the stack under its label.
    void film_add(std::shared_ptr<k_FilmStack> stack);
    // Checks the name, then film_create and film_add.
    void film_add_recipe(const std::string& name, const std::vector<std::string>& glass_names,
                         const std::vector<double>& thicknesses);
    // The registered stack; "Cannot get film manager, <name>, not found!".
    k_FilmStack* film_get_manager(const std::string& name) const;
    // The registered stack or an empty pointer; never refuses.
    std::shared_ptr<k_FilmStack> film_find(const std::string& name) const;
    // Unregisters a film nothing else holds.
    void film_remove(const std::string& name);
    std::vector<std::string> film_names() const;
    // Empties the library for the exit clean-up and a blank system; never throws.
    // A film still held elsewhere (an undo record, a memento) is let go: its
    // layers give up their reaction labels and the holder keeps a usable stack.
    void film_remove_all() noexcept;
    std::string film_listing(const std::string& name) const;

    std::uint64_t size() const { return films.size(); }

private:
    std::map<std::string, std::shared_ptr<k_FilmStack>> films;
    k_GlassesInUse* glasses;
};

// The one film library, made on first use. Its list of layers is reachable by
// item addresses of kind L (the accessor is given the film name).
k_FilmLibrary& film_library();

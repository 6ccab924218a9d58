#pragma once
// Test lists standing in for the system's lists: a surface list S, a wavelength
// list W and a library of films (L), each reachable by the escort through its
// accessor while the fixture lives; the accessors they replace (the system's
// own lists) come back afterwards.
#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "core/denizen.hpp"
#include "core/denizen_escort.hpp"
#include "core/denizen_manager.hpp"
#include "core/zoom_state.hpp"

class TestLists : public testing::Test {
public:
    TestLists() {
        for (const k_Type_Denizens kind : replaced) saved.push_back(get_manager_accessor(kind));
        set_manager_accessor(k_Type_Denizens::S, [this](const std::string&) { return &surfaces; });
        set_manager_accessor(k_Type_Denizens::W, [this](const std::string&) { return &waves; });
        set_manager_accessor(k_Type_Denizens::L, [this](const std::string& name) {
            const auto it = films.find(name);
            if (it == films.end())
                throw APPception("Cannot get film manager, " + name + ", not found!");
            return it->second.get();
        });
    }
    ~TestLists() override {
        surfaces.reset();
        waves.reset();
        films.clear();
        for (std::size_t i = 0; i < replaced.size(); ++i) {
            if (saved[i])
                set_manager_accessor(replaced[i], saved[i]);
            else
                clear_manager_accessor(replaced[i]);
        }
        if (g_num_zooms != 0) sys_dezoom_to(0);
    }

    k_DenizenManager& add_film(const std::string& name) {
        auto film = std::make_unique<k_DenizenManager>(100, k_Type_Denizens::L, k_Type_SystemData::NONE);
        film->set_label(name);
        return *(films[name] = std::move(film));
    }
    // Appends n plain items of `params` parameters to a list.
    static void fill(k_DenizenManager& list, int n, std::uint64_t params = 3) {
        for (int i = 0; i < n; ++i) list.ins_denizen(list.size(), std::make_shared<k_Denizen>(params));
    }
    static std::string message_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    static double num(const k_Prm_Value& v) { return std::get<double>(v); }

    k_DenizenManager surfaces{100, k_Type_Denizens::S, k_Type_SystemData::SEQ_SURF_DATA};
    k_DenizenManager waves{25, k_Type_Denizens::W, k_Type_SystemData::WAVELENGTH};
    std::map<std::string, std::unique_ptr<k_DenizenManager>> films;

private:
    static constexpr std::array<k_Type_Denizens, 3> replaced = {k_Type_Denizens::S, k_Type_Denizens::W,
                                                              k_Type_Denizens::L};
    std::vector<k_ManagerAccessor> saved;
};

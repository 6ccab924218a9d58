#pragma once
// Surfaces in the test surface list S, with a solid glass "NBK7" (the published
// Sellmeier coefficients of N-BK7) and a film "AR" of one layer of it in the
// process-wide glasses in use and film library, both taken away again through
// their own resets. The system's own sequential list is emptied meanwhile (its
// surfaces would hold the labels the test list gives) and has the default
// system again afterwards. whole_state() writes down everything a surface holds
// that an undo must bring back (surface_state_text.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "core/observer.hpp"
#include "materials/film_library.hpp"
#include "materials/glasses_in_use.hpp"
#include "seq_list_aside.hpp"
#include "surface_state_text.hpp"
#include "surfaces/surface.hpp"
#include "test_lists.hpp"

class SurfaceLists : private Seq_List_Aside, public TestLists {
public:
    using P = k_Type_Params;

    SurfaceLists() {
        k_Params_GlassInformation info;
        info.name = "NBK7";
        info.state = static_cast<std::int32_t>(k_Type_Matter::SOLID);
        info.density = 2.5;
        k_Params_GlassFactory recipe;
        recipe.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::SELLMEIER);
        recipe.dispersion_data = {{1.03961212}, {0.231792344}, {1.01046945}, {0.00600069867},
                                  {0.0200179144}, {103.560653}, {0.3}, {2.5}};
        glasses_in_use().add_myglass(info, recipe);
        film_library().film_add_recipe("AR", {"NBK7"}, {100.0});
        listener.subscribe(k_Type_SystemData::SEQ_SURF_DATA);
    }
    ~SurfaceLists() override {
        keep_subscribers(surfaces.get_observer(), &listener);
        surfaces.reset();
        film_library().film_remove_all();
        k_GlassesInUse& G = glasses_in_use();
        for (const std::string& k : G.in_use_names()) G.forget_in_use(k);
        G.reset();
    }

    // A new surface of N numeric parameters appended to S.
    template <class Surface = k_Surface>
    std::shared_ptr<Surface> add_surface(std::uint64_t N = 82) {
        auto s = std::make_shared<Surface>(N);
        surfaces.ins_denizen(surfaces.size(), s);
        return s;
    }
    void set(std::uint64_t pos, P code, const k_Prm_Value& v, std::uint64_t z = 0) {
        surfaces.set_value(pos, code, z, v);
    }
    k_Prm_Value get(std::uint64_t pos, P code, std::uint64_t z = 0) { return surfaces.get_value(pos, code, z); }
    double number(std::uint64_t pos, P code, std::uint64_t z = 0) { return std::get<double>(get(pos, code, z)); }
    std::string text(std::uint64_t pos, P code, std::uint64_t z = 0) {
        return std::get<std::string>(get(pos, code, z));
    }

    // Everything of the surface at pos that a restore must bring back.
    std::string whole_state(std::uint64_t pos) {
        return surface_state_text(*std::dynamic_pointer_cast<k_Surface>(surfaces.get_denizen(pos)));
    }

    // Announcements of the surface list's kind.
    int notices = 0;
    k_Observer listener{[this](k_Type_SystemData) { ++notices; }};
};

// A shape for the tests: remembers the codes its change hook receives.
class Recording_Surface : public k_Surface {
public:
    using k_Surface::k_Surface;
    using k_Surface::param_changed;
    void param_changed(k_Type_Params code, const std::string& label, std::uint64_t z) override {
        k_Surface::param_changed(code, label, z);
        seen.push_back(param_keyword(code) + "|" + label + "|" + std::to_string(z));
    }
    std::vector<std::string> seen;
};

#pragma once
// Lua lines run through the real application's state (prompt_session.hpp) on
// lenses built in the real lists (lens_fixture.hpp): the application is made
// before the first lens, and every test leaves the system of a fresh start
// behind (blank's reset: fields, wavelengths and settings too) with undo
// recording on.
//
//   class RayCommands : public LuaLensFixture {};
//   TEST_F(RayCommands, Count) {
//       singlet(0.0125, -0.0125, 4.0, "N150", 100.0, 66.0);
//       EXPECT_EQ(out("io.write(num_of_user_rays(1))"), "0");
//       EXPECT_EQ(error_of("first_order(0)"), "Zoom position out of range!");
//   }
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/blank_system.hpp"
#include "core/undo_stack.hpp"
#include "system/field_list.hpp"
#include "system/system_settings.hpp"
#include "tests/unit/lens_fixture.hpp"
#include "tests/unit/prompt_session.hpp"

class LuaLensFixture : public LensFixture {
public:
    static void SetUpTestSuite() { prompt_session(); }
    ~LuaLensFixture() override {
        g_undo_stack->unpause_undo();
        Undo_UI::aux_blank_system();
    }

    Prompt_Session& vrl = prompt_session();

    // The bare message of a failing line.
    std::string error_of(const std::string& line) {
        const std::string e = vrl.run(line).error;
        const std::string first = e.substr(0, e.find('\n')), prefix = "runtime error: ";
        return first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first;
    }
    void ok(const std::string& line) { ASSERT_EQ(vrl.run(line).error, "") << line; }
    // What a line that must succeed writes to standard output.
    std::string out(const std::string& line) {
        const Prompt_Result r = vrl.run(line);
        EXPECT_EQ(r.error, "") << line;
        return r.out;
    }
    std::string undo_listing() { return out("io.write(qv___get_undo_listing())"); }
    // The numbers in a text, blank separated.
    static std::vector<double> numbers(const std::string& text) {
        std::istringstream in(text);
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
};

// trace_ray aimed at points of the faces of random lenses (random_lens.lua:
// spheres, conics and Qcons, objects near and at infinity, fields on and off
// the axis) runs as steps and as the iteration with the same outcome to the
// bit: the status, and where the ray meets the target and the image and its
// direction there. The
// points are where rays through the entrance pupil (some beyond its rim)
// cross the faces, and points four times as far out; among the aims are those
// whose corrections overshoot and are halved, and those that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "first_order/ray_aimer.hpp"
#include "tests/unit/lua_lens_fixture.hpp"

namespace {

// The lenses of tests/lua/lib/random_lens.lua, beside this folder.
std::string random_lens_file() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "lua" / "lib" / "random_lens.lua").string();
}

// aims(seed) builds the lens of the seed and returns the text of its aims.
const char* const k_aims = R"(
local U = random_lens.uniform
local function text(ok, ...)
    if not ok then return 'none' end
    local t = {}
    for i, v in ipairs({...}) do t[i] = string.format('%a', v) end
    return table.concat(t, ' ')
end
function aims(seed)
    math.randomseed(seed)
    random_lens.build()
    local ns, out = num_of('S'), {}
    for f = 1, 2 do
        for _ = 1, 3 do
            local radius, angle = 1.3 * math.sqrt(math.random()), U(0, 2 * math.pi)
            local ok, r = pcall(trace_ray, {f = f}, {radius * math.cos(angle), radius * math.sin(angle)}, true)
            if ok and r.success then
                local points = {}
                for s = 2, ns - 1 do points[s] = {ray_pos({}, s)} end
                for s = 2, ns - 1 do
                    -- The point, and one four times as far out.
                    for _, m in ipairs({1, 4}) do
                        r = trace_ray({f = f}, {m * points[s][1], m * points[s][2]}, 'S ' .. s)
                        out[#out + 1] = table.concat({f, s, m, tostring(r.success), tostring(r.error),
                                                      text(pcall(ray_pos, {}, s)), text(pcall(ray_pos, {}, ns)),
                                                      text(pcall(ray_dir, {}, ns))}, ' ')
                    end
                end
            end
        end
    end
    return table.concat(out, '\n')
end
)";

class FaceAimSteps : public LuaLensFixture {
public:
    ~FaceAimSteps() override {
        k_Ray_Aimer::steps_by_default = true;
        vrl.run("blank()");
    }
};

}  // namespace

TEST_F(FaceAimSteps, StepsAndTheIterationAimAlike) {
    ok("pause_undo()");
    ok("random_lens = runfile('" + random_lens_file() + "')");
    ok(k_aims);
    std::size_t aims = 0, failures = 0;
    for (int seed = 1; seed <= 24; ++seed) {
        const std::string call = "io.write(aims(" + std::to_string(seed) + "))";
        k_Ray_Aimer::steps_by_default = true;
        const std::string steps = out(call);
        k_Ray_Aimer::steps_by_default = false;
        const std::string iterated = out(call);
        EXPECT_EQ(steps, iterated) << "seed " << seed;
        for (std::size_t at = 0; (at = steps.find('\n', at)) != std::string::npos; ++at) ++aims;
        for (std::size_t at = 0; (at = steps.find(" false ", at)) != std::string::npos; ++at) ++failures;
    }
    // Enough aims, and failures among them.
    EXPECT_GT(aims, 600u);
    EXPECT_GT(failures, 0u);
}

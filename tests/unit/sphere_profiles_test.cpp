// Sag profiles: samples from the axis out, left out where the sag is not
// defined, and the section profile over the clear intervals of the aperture
// with one spacing for all of them.
#include <gtest/gtest.h>

#include <cmath>

#include "shape_fixture.hpp"

using namespace shape_test;

class ShapeProfiles : public ShapeLists {
public:
    // The s values of a profile.
    static std::vector<double> positions(const k_Profile& p) {
        std::vector<double> s;
        for (const auto& [at, z] : p) s.push_back(at);
        return s;
    }
    // A ring aperture about (dx, dy), radii inner to outer, on the shape at pos.
    void ring(std::uint64_t pos, double inner, double outer, double dx, double dy) {
        set(pos, P::APE, std::string("CIR"));
        set(pos, P::MX_APE, 100.0);
        set(pos, P::SZX, inner);
        set(pos, P::SZY, outer);
        set(pos, P::DX, dx);
        set(pos, P::DY, dy);
    }
};

TEST_F(ShapeProfiles, SagLinesFromTheAxis) {
    const auto s = sphere(0.5);  // R = 2
    EXPECT_TRUE(s->sample_sag_line(true, 0, 1, 1.0).empty());
    const k_Profile two = s->sample_sag_line(false, 0, 2, 1.0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(two[1].first, 1.0);
    EXPECT_NEAR(two[1].second, 2 - std::sqrt(3.0), 1e-15);
    // Beyond R the samples are left out; the equator stays.
    const k_Profile past = s->sample_sag_line(true, 0, 4, 3.0);
    EXPECT_EQ(positions(past), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(past[2].second, 2.0);

    s->aut_ape.set(0, 1.5);
    EXPECT_EQ(positions(s->sample_profile(0, 4)), (std::vector<double>{0, 0.5, 1, 1.5}));
    ring(0, 0.0, 1.0, 0.0, 0.5);  // along y the section reaches 1.5, along x sqrt(0.75)
    EXPECT_EQ(s->sample_section(true, 0, 2).back().first, 1.5);
    EXPECT_NEAR(s->sample_section(false, 0, 2).back().first, std::sqrt(0.75), 1e-15);
}

TEST_F(ShapeProfiles, SectionProfiles) {
    const auto s = sphere(0.1);
    auto sections = [&](std::uint64_t n) {
        std::vector<std::vector<double>> out;
        for (const k_Profile& p : s->get_section_profile(true, 0, n)) out.push_back(positions(p));
        return out;
    };
    using Sections = std::vector<std::vector<double>>;
    // [-4, 4], n = 5: spacing 2, four steps, centred: the axis is sampled.
    s->aut_ape.set(0, 4.0);
    EXPECT_EQ(sections(5), (Sections{{-4, -2, 0, 2, 4}}));
    const k_Section_Profile whole = s->get_section_profile(true, 0, 5);
    EXPECT_NEAR(whole[0][0].second, 10 - std::sqrt(84.0), 1e-14);
    EXPECT_TRUE(sections(1).empty());
    // [1, 3], n = 3: spacing 1, two samples at the ends.
    ring(0, 0.0, 1.0, 0.0, 2.0);
    EXPECT_EQ(sections(3), (Sections{{1, 3}}));
    // [-3, -1] and [1, 3], n = 5: one spacing of 1 for both, two profiles of two.
    ring(0, 1.0, 3.0, 0.0, 0.0);
    EXPECT_EQ(sections(5), (Sections{{-3, -1}, {1, 3}}));
    // An interval too short for two samples at the common spacing is skipped.
    EXPECT_EQ(sections(3), (Sections{}));
    // The axis misses the aperture.
    ring(0, 0.0, 1.0, 5.0, 0.0);
    EXPECT_TRUE(sections(10).empty());
}

// The lens listing of a surface: the table of two lines in the sequential and
// the non-sequential layout, names, markers and tags, the media, diffractor and
// repositioning blocks, and the lines each shape adds, as exact texts at
// precision 4 and column width 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/console.hpp"
#include "model_medium.hpp"
#include "shape_fixture.hpp"
#include "surfaces/ideal.hpp"
#include "surfaces/toric.hpp"

using namespace shape_test;

namespace {

// text right-aligned in a field of w.
std::string R(std::size_t w, const std::string& text) {
    return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}
const std::string blank3 = "   ";

const std::string seq_header = " Z1:     LBL        TYP          RDY             THI             MED" +
                               std::string("             RFR         AUT_APE    COMMENT\n");

}  // namespace

class SurfaceListing : public ShapeLists {
public:
    SurfaceListing() {
        set_manager_accessor(k_Type_Denizens::N, [this](const std::string&) { return &nonseq; });
    }
    ~SurfaceListing() override {
        nonseq.reset();
        // The accessor it found, the system's own list's when that was there.
        if (saved_nseq)
            set_manager_accessor(k_Type_Denizens::N, saved_nseq);
        else
            clear_manager_accessor(k_Type_Denizens::N);
        set_list_all(true);
    }
    const k_ManagerAccessor saved_nseq = get_manager_accessor(k_Type_Denizens::N);
    // The value line of a sequential surface at display position 1.
    static std::string seq_line(const std::string& label, const std::string& comment, const std::string& type,
                                const std::string& rdy, const std::string& thi, const std::string& med,
                                const std::string& med_mark, const std::string& rfr, const std::string& ape,
                                const std::string& tags) {
        return R(4, label) + " " + R(7, comment) + " " + R(10, type) + " " + R(12, rdy) + blank3 + " " + R(12, thi) +
               blank3 + " " + R(12, med) + med_mark + " " + R(12, rfr) + blank3 + " " + R(12, ape) + "    " + tags +
               "\n";
    }

    k_DenizenManager nonseq{100, k_Type_Denizens::N, k_Type_SystemData::NONSEQ_SURF_DATA};
};

// A new sequential sphere in air: the header begins " Z1: " and "    LBL"; RDY
// 0, SPHERE, AIR, TRANSMIT, no tags, no blocks. With the list-all flag off the
// medium of the default glass is left blank.
TEST_F(SurfaceListing, ANewSphereInAir) {
    const auto s = add_shape();
    const std::string line = " S 1             SPHERE            0               0             AIR   " +
                             std::string("     TRANSMIT               0    \n");
    EXPECT_EQ(s->listing(), seq_header + line);
    set_list_all(false);
    EXPECT_EQ(s->listing(), seq_header + seq_line("S 1", "", "SPHERE", "0", "0", "", blank3, "TRANSMIT", "0", ""));
}

// RDY, THI, comment and the medium behind a mirror: a REFLECT surface between
// two glasses shows its GLS1 glass marked "---"; a name longer than the column
// is cut to its first 12 characters; zoomed values carry their marker.
TEST_F(SurfaceListing, ValuesNamesAndMarkers) {
    const Zooms zooms(1);
    const auto s = sphere(0.03);
    s->set_comment("L1");
    set(0, P::THI, 5.5);
    set(0, P::GLS1, std::string("NBK7"));
    s->gls2_material.set(0, Model_Medium::make("F2", 1.6));
    set(0, P::RFR, std::string("REFLECT"));
    s->aut_ape.set(0, 12.5);
    EXPECT_EQ(s->listing(),
              seq_header + seq_line("S 1", "L1", "SPHERE", "33.33", "5.5", "NBK7", "---", "REFLECT", "12.5", ""));
    set(0, P::RFR, std::string("TRANSMIT"));
    s->gls2_material.set(0, Model_Medium::make("ABCDEFGHIJKLMNOPQ", 1.6));
    s->zoom_param(P::THI);
    set(0, P::THI, 7.0, 1);
    const std::string zoomed = s->listing();
    EXPECT_NE(zoomed.find("         5.5z   " + R(12, "ABCDEFGHIJKL") + blank3 + " "), std::string::npos) << zoomed;
    sys_set_display_zoom(1);
    EXPECT_NE(s->listing().find(" Z2: "), std::string::npos);
    EXPECT_NE(s->listing().find("           7z   "), std::string::npos);
    sys_set_display_zoom(0);
}

// In the non-sequential list the table has GLS1 and GLS2, both names shown.
TEST_F(SurfaceListing, TheNonSequentialLayout) {
    auto s = std::make_shared<k_Sphere>();
    nonseq.ins_denizen(0, s);
    s->gls1_material.set(0, Model_Medium::make("F2", 1.6));
    s->set_value(P::RFR, 0, std::string("REFLECT"));
    const std::string header = " Z1:     LBL        TYP          RDY             THI            GLS1" +
                               std::string("            GLS2             RFR         AUT_APE    COMMENT\n");
    const std::string line = R(4, "N 1") + " " + R(7, "") + " " + R(10, "SPHERE") + " " + R(12, "0") + blank3 + " " +
                             R(12, "0") + blank3 + " " + R(12, "F2") + blank3 + " " + R(12, "AIR") + blank3 + " " +
                             R(12, "REFLECT") + blank3 + " " + R(12, "0") + "    \n";
    EXPECT_EQ(s->listing(), header + line);
}

// The tags, the repositioning block and the aperture block.
TEST_F(SurfaceListing, TagsRepositioningAndAperture) {
    const auto s = add_shape();
    set(0, P::IGNR, true);
    set(0, P::APE, std::string("CIR"));
    set(0, P::REPOS, std::string("BASIC"));
    set(0, P::X, 1.5);
    set(0, P::BETA, 30.0);
    set(0, P::ZOF, -2.0);
    const std::string text = s->listing();
    const std::string table = seq_header + seq_line("S 1", "", "SPHERE", "0", "0", "AIR", blank3, "TRANSMIT", "0",
                                                    "Ignored CIR BASIC ");
    const std::string repositioning = "Repositioning: BASIC\n" + R(12, " ") + " " + R(12, "X") + "     " + R(12, "Y") +
                                      "     " + R(12, "Z") + "    \n" + R(12, "DEC: ") + " " + R(12, "1.5") +
                                      blank3 + " " + R(12, "0") + blank3 + " " + R(12, "0") + blank3 + "\n" +
                                      R(12, "TILT: ") + " " + R(12, "0") + blank3 + " " + R(12, "30") + blank3 + " " +
                                      R(12, "0") + blank3 + "\n" + R(12, "OFFSET: ") + " " + R(12, "0") + blank3 +
                                      " " + R(12, "0") + blank3 + " " + R(12, "-2") + blank3;
    EXPECT_EQ(text, table + "\n" + repositioning + "\n" + s->aperture_listing());
    EXPECT_FALSE(s->aperture_listing().empty());
}

// DOE LINEAR: three lines; ZERNIKE adds its title and all 66 coefficients.
TEST_F(SurfaceListing, DiffractorBlock) {
    const auto s = add_shape();
    set(0, P::DOE, std::string("LINEAR"));
    set(0, P::DE0, 1.0);
    set(0, P::DE1, 0.01);
    std::string heads = R(12, " ");
    for (int k = 0; k < 5; ++k) heads += R(12, "DE" + std::to_string(k)) + (k < 4 ? "     " : "    \n");
    const std::string linear = "Diffractor: LINEAR\n" + heads + R(12, "DEs: ") + " " + R(12, "1") + " " + blank3 +
                               " " + R(12, "0.01") + " " + blank3 + " " + R(12, "0") + " " + blank3 + " " +
                               R(12, "1") + " " + blank3 + " " + R(12, "0") + " " + blank3;
    EXPECT_EQ(s->diffractor_listing(), linear);
    EXPECT_EQ(s->listing(), seq_header + seq_line("S 1", "", "SPHERE", "0", "0", "AIR", blank3, "TRANSMIT", "0", "") +
                                "\n" + linear);

    set(0, P::DOE, std::string("ZERNIKE"));
    set(0, P::DP4, 0.25);
    const std::string z = s->diffractor_listing();
    EXPECT_EQ(z.rfind("Diffractor: ZERNIKE\n", 0), 0u);
    const std::size_t title = z.find("\nZernike Coefficients:\n");
    ASSERT_NE(title, std::string::npos);
    const std::string rest = z.substr(title + 23);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 66);
    EXPECT_EQ(rest.back(), '\n');
    EXPECT_NE(rest.find(R(12, " ") + R(12, "DP4") + " " + R(12, "0.25") + " " + blank3 + "\n"), std::string::npos);
    EXPECT_NE(rest.find(R(12, "DP65") + " " + R(12, "0") + " " + blank3 + "\n"), std::string::npos);
}

// The media block: film and taper, Jones matrix, apodization.
TEST_F(SurfaceListing, MediaBlock) {
    const auto s = add_shape();
    set(0, P::USE_JM, true);
    // Only USE_JM: an empty line, the title with the marker, the two rows.
    EXPECT_EQ(s->listing(), seq_header + seq_line("S 1", "", "SPHERE", "0", "0", "AIR", blank3, "TRANSMIT", "0", "") +
                                "\n\n Jones Matrix:    \n(1,0) (0,0)\n(0,0) (1,0)");
    set(0, P::USE_JM, false);
    set(0, P::FLM, std::string("AR"));
    set(0, P::TFD, Eigen::Vector4d(0, 0, 0.5, 0));
    set(0, P::APDZ, Eigen::Vector4d(1, -2, 0.25, 0.125));
    EXPECT_EQ(s->media_listing(), " Film: AR    \tOn: GL2\n Taper:   0   0 0.5   0\t   \n Apodization:     1    -2  0.25 0.125\t   ");
}

// Each shape's own lines after the surface's text.
TEST_F(SurfaceListing, TheLinesOfEachShape) {
    const auto c = conic(0.02, -1.0);
    const std::string conic_text = c->listing();
    EXPECT_EQ(conic_text, c->surface_listing() + "\nCONY: -1" + blank3);
    EXPECT_NE(conic_text.find(R(10, "CONIC")), std::string::npos);

    const auto q = profile_shape(0.02, -0.5, 12.5, {0, 0.25, 0, 0, 0, 0, -3});
    const std::string qcon_lines = "\nCONY: -0.5   \nNRAD: 12.5   \nEP0: 0   \nEP1: 0.25   \nEP2: 0   \nEP3: 0   " +
                                   std::string("\nEP4: 0   \nEP5: 0   \nEP6: -3   ");
    const std::string qcon_text = q->listing();
    EXPECT_EQ(qcon_text, q->surface_listing() + qcon_lines);

    const auto t = profile_shape<k_Toric>(0.0, 0.0, 1.0, {});
    set(surfaces.size() - 1, P::CUX, 0.1);
    const std::string toric_text = t->listing();
    EXPECT_EQ(std::count(toric_text.begin(), toric_text.end(), '\n'), 2 + 10);
    EXPECT_TRUE(toric_text.ends_with("\nEP6: 0   \nCUX: 0.1   ")) << toric_text;

    const auto i = add_shape<k_Ideal>();
    set(surfaces.size() - 1, P::EFL, 50.0);
    set(surfaces.size() - 1, P::MAG, -0.5);
    const std::string ideal_text = i->listing();
    EXPECT_EQ(ideal_text, i->surface_listing() + "\nEFL: 50   \nMAG: -0.5   ");
    EXPECT_NE(ideal_text.find(R(10, "IDEAL")), std::string::npos);
}

/*
 * Exercises a single k_Zoom_P value: one entry while unzoomed, one per system position once
 * zoomed, and an entry in g_zoomed_params for just as long as it is zoomed. Much of the checking
 * is about that registry, which holds raw addresses and so must follow copies, moves, destruction
 * and vector reallocation exactly. The other tests cover label and callback handling, listing
 * text, shared handles and scaling under a watch. A typed suite at the end runs one sequence of
 * operations over all the value types.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "base/exceptions.hpp"
#include "core/zoom_state.hpp"
#include "core/zoom_value.hpp"
#include "tests/unit/test_support.hpp"

namespace {

// Counts entries instead of just searching, so a result of 1 also rules out a duplicate
// registration.
long registered(const k_Zoom_Interface* p) {
    return std::count(g_zoomed_params.begin(), g_zoomed_params.end(), p);
}

// Dezooming on both sides keeps one test's position count from reaching the next, where
// sys_set_zooms would refuse an already zoomed system.
class ZoomValue : public ::testing::Test {
protected:
    void SetUp() override { sys_dezoom_to(0); }
    void TearDown() override { sys_dezoom_to(0); }
};

TEST_F(ZoomValue, NewValueIsSingleUnregisteredAndUnlabelled) {
    k_Zoom_P<double> v(1.5);
    EXPECT_TRUE(v.not_zoomed());
    EXPECT_EQ(v.get_values(), std::vector<double>{1.5});
    EXPECT_EQ(registered(&v), 0);
    EXPECT_EQ(v.get_label(), "");
    // Three blanks, as wide as the marker of a zoomed value, "z  ".
    EXPECT_EQ(v.zoom_marker(), "   ");
}

TEST_F(ZoomValue, ZoomNeedsAZoomedSystemAndEntersTheRegistryOnce) {
    k_Zoom_P<double> v(1.5);
    // The refused call must leave the value as it was, still single and outside the registry.
    EXPECT_EQ(message_of([&] { v.zoom(); }), "System not zoomed!");
    EXPECT_TRUE(v.not_zoomed());
    EXPECT_EQ(v.get_values().size(), 1u);

    sys_set_zooms(2);
    v.zoom();
    // A repeated zoom() must not add entries to the value or register it a second time.
    v.zoom();
    EXPECT_EQ(v.get_values(), (std::vector<double>{1.5, 1.5, 1.5}));
    EXPECT_FALSE(v.not_zoomed());
    EXPECT_EQ(registered(&v), 1);
    EXPECT_EQ(v.zoom_marker(), "z  ");
}

TEST_F(ZoomValue, GetAndSetCheckPositionsAndNameTheDisplayLabel) {
    sys_set_zooms(2);
    k_Zoom_P<double> v(4.0);
    v.set_label("THI S 4");
    EXPECT_EQ(v.get(2), 4.0);  // an unzoomed value stands for every position
    // Messages use the display label, in which the surface number is one higher: THI S 4 is
    // reported as THI S 5.
    EXPECT_EQ(message_of([&] { v.get(3); }), "THI S 5 : Zoom position out of range!");
    EXPECT_EQ(message_of([&] { v.set(3, 1.0); }), "THI S 5 : Zoom position out of range!");
    // Position 1 exists in the system, so the complaint is now that the value is unzoomed. For
    // position 3 above, the range check came first.
    EXPECT_EQ(message_of([&] { v.set(1, 1.0); }), "THI S 5 : Parameter not zoomed!");
    EXPECT_EQ(v.get(0), 4.0);

    // A label without a surface number is reported unchanged.
    k_Zoom_P<unsigned long long> stop(1);
    stop.set_label("Stop Surface");
    EXPECT_EQ(message_of([&] { stop.set(1, 2); }), "Stop Surface : Parameter not zoomed!");
}

TEST_F(ZoomValue, SetStoresBeforeCallingTheCallbackOnlyForALabelledValue) {
    sys_set_zooms(2);
    k_Zoom_P<double> v(0.0);
    std::vector<std::pair<std::string, std::uint64_t>> calls;
    double seen = -1;
    // Reading the value back inside the callback shows the order: seen becomes 5.0 only if set()
    // stored the number before calling.
    v.set_on_change([&](const std::string& label, std::uint64_t pos) {
        calls.emplace_back(label, pos);
        seen = v.get(pos);
    });
    v.set(0, 3.0);
    EXPECT_TRUE(calls.empty());  // no label, no callback
    v.set_label("CUY S 1");
    v.set(0, 5.0);
    ASSERT_EQ(calls.size(), 1u);
    // The callback receives the label as stored, CUY S 1, not the display form with the raised
    // number.
    EXPECT_EQ(calls[0], (std::pair<std::string, std::uint64_t>{"CUY S 1", 0}));
    EXPECT_EQ(seen, 5.0);
}

TEST_F(ZoomValue, DezoomChecksThePositionEvenWhenNotZoomedAndKeepsThatPosition) {
    sys_set_zooms(2);
    k_Zoom_P<double> v(1.0);
    // The range comes from the system, here 0 to 2, so position 3 is refused even for a value with
    // a single entry.
    EXPECT_EQ(message_of([&] { v.dezoom(3); }), "Dezoom to, position out of range!");
    v.zoom();
    v.set(1, 2.0);
    v.set(2, 3.0);
    // A refused dezoom must not drop anything: all three entries are still there.
    EXPECT_EQ(message_of([&] { v.dezoom(3); }), "Dezoom to, position out of range!");
    EXPECT_EQ(v.get_values().size(), 3u);
    v.dezoom(2);
    EXPECT_EQ(v.get_values(), std::vector<double>{3.0});
    EXPECT_TRUE(v.not_zoomed());
    EXPECT_EQ(registered(&v), 0);
    EXPECT_EQ(v.zoom_marker(), "   ");
}

TEST_F(ZoomValue, StructuralOperationsOnOneValue) {
    sys_set_zooms(2);
    k_Zoom_P<std::string> v("a");
    v.zoom();
    v.set(1, "b");
    v.set(2, "c");
    // The new entry duplicates the one at the given position, so a b c becomes a b b c.
    v.ins_zoom(1);
    EXPECT_EQ(v.get_values(), (std::vector<std::string>{"a", "b", "b", "c"}));
    v.del_zoom(1);
    // After the deletion the value is a b c again; copying to 1 from 2 gives a c c.
    v.copy_zoom(1, 2);
    EXPECT_EQ(v.get_values(), (std::vector<std::string>{"a", "c", "c"}));
    // Two entries remain, so the value still counts as zoomed. The next deletion leaves one, and
    // that takes it out of the registry.
    v.del_zoom(2);
    EXPECT_EQ(registered(&v), 1);
    v.del_zoom(1);
    EXPECT_EQ(v.get_values(), std::vector<std::string>{"a"});
    EXPECT_TRUE(v.not_zoomed());
    EXPECT_EQ(registered(&v), 0);
}

TEST_F(ZoomValue, ResetDezoomsAndZeroesButKeepsLabelAndCallback) {
    sys_set_zooms(1);
    int calls = 0;
    k_Zoom_P<std::string> s("BK7");
    s.set_label("GLA S 1");
    s.set_on_change([&](const std::string&, std::uint64_t) { ++calls; });
    s.zoom();
    // Empties the string and drops the second position. The count of 1 further down comes from the
    // later set(), so reset() itself does not call the callback.
    s.reset();
    EXPECT_EQ(s.get_values(), std::vector<std::string>{""});
    EXPECT_TRUE(s.not_zoomed());
    EXPECT_EQ(registered(&s), 0);
    EXPECT_EQ(s.get_label(), "GLA S 1");
    s.set(0, "F2");
    EXPECT_EQ(calls, 1);

    // The zero of each type: false for a bool, and all coefficients 0 for vectors and matrices.
    k_Zoom_P<bool> b(true);
    b.reset();
    EXPECT_FALSE(b.get(0));

    k_Zoom_P<Eigen::Vector3d> p(Eigen::Vector3d(1, 2, 3));
    p.zoom();
    p.reset();
    EXPECT_EQ(p.get(0), Eigen::Vector3d::Zero());
    EXPECT_EQ(registered(&p), 0);

    k_Zoom_P<Eigen::Matrix2cd> m(Eigen::Matrix2cd::Identity());
    m.reset();
    EXPECT_EQ(m.get(0), Eigen::Matrix2cd::Zero());
}

TEST_F(ZoomValue, ScaleDoublesEveryPositionThroughSetAndSkipsRefusedPositions) {
    sys_set_zooms(2);
    k_Zoom_P<double> v(1.0);
    v.set_label("THI S 0");
    v.zoom();
    v.set(1, 2.0);
    v.set(2, 3.0);
    std::vector<std::uint64_t> positions;
    // Installed after the values are set, so it records the calls made by scale() alone. It throws
    // at position 1 to play a parameter that refuses.
    v.set_on_change([&](const std::string&, std::uint64_t pos) {
        positions.push_back(pos);
        if (pos == 1) throw APPception("refused");
    });
    v.scale(2.0);
    // The exception at position 1 neither stops the loop nor reaches the caller, as position 2 is
    // still visited. Since set() stores before it calls back, position 1 holds 4.0 all the same.
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(v.get_values(), (std::vector<double>{2.0, 4.0, 6.0}));

    // Scaling leaves an int and a four-element vector unchanged, whatever the factor.
    k_Zoom_P<int> i(3);
    i.scale(2.0);
    EXPECT_EQ(i.get(0), 3);
    k_Zoom_P<Eigen::Vector4d> q(Eigen::Vector4d(1, 0, 0, 0));
    q.scale(5.0);
    EXPECT_EQ(q.get(0), Eigen::Vector4d(1, 0, 0, 0));
}

TEST_F(ZoomValue, ListingOfPlainTypes) {
    // The label is right-aligned in 13 columns: ten blanks and the three letters of THI, followed
    // by the separator.
    const std::string thi = std::string(10, ' ') + "THI : ";
    k_Zoom_P<double> d(0.5);
    d.set_label("THI");
    EXPECT_EQ(d.listing(), thi + "0.5");
    k_Zoom_P<double> unlabelled(0.123456);
    // Numbers are written with four significant digits, so 0.123456 is rounded to 0.1235.
    EXPECT_EQ(unlabelled.listing(), std::string(13, ' ') + " : 0.1235");
    k_Zoom_P<double> longer(1.0);
    longer.set_label("ABCDEFGHIJKLMNOPQRST");
    // A label longer than 13 characters is cut at the end, here after M.
    EXPECT_EQ(longer.listing(), "ABCDEFGHIJKLM : 1");
    k_Zoom_P<double> counted(1.0);
    counted.set_label("RDY S 0");
    EXPECT_EQ(counted.listing(), "      RDY S 1 : 1");

    k_Zoom_P<std::complex<double>> c({1.0, 2.0});
    EXPECT_EQ(c.listing(), std::string(13, ' ') + " : (1,2)");
    k_Zoom_P<int> i(-7);
    EXPECT_EQ(i.listing(), std::string(13, ' ') + " : -7");
    k_Zoom_P<unsigned long long> u(42);
    EXPECT_EQ(u.listing(), std::string(13, ' ') + " : 42");
    k_Zoom_P<std::string> s("N-BK7");
    EXPECT_EQ(s.listing(), std::string(13, ' ') + " : N-BK7");

    sys_set_zooms(2);
    d.zoom();
    d.set(1, 1.0);
    d.set(2, 2.25);
    // In a zoomed value a tab follows every entry, the last included; a single value has none.
    EXPECT_EQ(d.listing(), thi + "0.5\t1\t2.25\t");
    // The system must be dezoomed before another count can be set. This also takes d back to one
    // entry.
    sys_dezoom_to(0);
    sys_set_zooms(1);
    k_Zoom_P<bool> b(true);
    b.zoom();
    b.set(1, false);
    EXPECT_EQ(b.listing(), std::string(13, ' ') + " : 1\t0\t");
}

TEST_F(ZoomValue, ListingOfVectorsAndMatricesUsesEigenText) {
    const std::string head = std::string(13, ' ') + " : ";
    k_Zoom_P<Eigen::Vector3d> v(Eigen::Vector3d(-1, 0, 1));
    // Eigen prints a column vector one coefficient per line and pads them to equal width, so the
    // minus sign of -1 puts a blank before 0 and 1.
    EXPECT_EQ(v.listing(), head + "-1\n 0\n 1");
    k_Zoom_P<Eigen::Matrix3d> m(Eigen::Matrix3d::Identity());
    EXPECT_EQ(m.listing(), head + "1 0 0\n0 1 0\n0 0 1");
    Eigen::Matrix3d n = Eigen::Matrix3d::Identity();
    n(1, 2) = -1;
    k_Zoom_P<Eigen::Matrix3d> mn(n);
    // One negative coefficient widens all columns, not just its own; compare the identity matrix
    // above.
    EXPECT_EQ(mn.listing(), head + " 1  0  0\n 0  1 -1\n 0  0  1");
    k_Zoom_P<Eigen::Matrix2cd> c(Eigen::Matrix2cd::Identity());
    EXPECT_EQ(c.listing(), head + "(1,0) (0,0)\n(0,0) (1,0)");
}

// Film stacks and materials are held only through handles here. The tests give the
// handles an owner of their own (aliasing constructor) so that sharing and release
// can be watched without the materials layer.
struct FakeFilm {
    // Must be declared before handle: members are initialised in declaration order, and handle is
    // built from owner. Both share one reference count, while handle's pointer is the string's
    // address under another type.
    std::shared_ptr<std::string> owner;
    std::shared_ptr<const k_FilmStack> handle;
    explicit FakeFilm(const std::string& name)
        : owner(std::make_shared<std::string>(name)),
          handle(owner, reinterpret_cast<const k_FilmStack*>(owner.get())) {}
};

TEST_F(ZoomValue, HandlesShareTheObjectAndReleaseWhatTheyDrop) {
    FakeFilm a("AR1"), b("AR2");
    std::weak_ptr<std::string> watch_b = b.owner;
    auto v = std::make_unique<k_Zoom_P<std::shared_ptr<const k_FilmStack>>>(a.handle);
    sys_set_zooms(2);
    v->zoom();
    // The weak pointer on b adds nothing to a use count, and b is not stored in v yet, so all
    // three positions refer to a.
    EXPECT_EQ(a.owner.use_count(), 1 + 1 + 3);  // owner, a.handle, three positions
    v->set(1, b.handle);
    // The positions are now a b b a, so b is held twice by the value.
    v->ins_zoom(1);
    EXPECT_EQ(v->get(2), b.handle);
    EXPECT_EQ(v->get(0), a.handle);
    b.handle.reset();
    b.owner.reset();
    // With the test's own two references gone, only the value's positions 1 and 2 keep the string
    // alive.
    EXPECT_FALSE(watch_b.expired());
    // Keeps a from position 0 and has to let go of both copies of b, which ends the string's life.
    v->dezoom(0);
    EXPECT_TRUE(watch_b.expired());
    v->reset();
    EXPECT_EQ(v->get(0), nullptr);
    // Back to owner and a.handle: reset() left an empty handle and no hidden reference.
    EXPECT_EQ(a.owner.use_count(), 2);
}

TEST_F(ZoomValue, HandleListingWritesTheInstalledTextAndNothingForAnEmptyHandle) {
    const std::string head = std::string(13, ' ') + " : ";
    k_Zoom_P<std::shared_ptr<const k_FilmStack>> empty(nullptr);
    sys_set_zooms(1);
    empty.zoom();
    // Two positions, each writing no text but still its tab.
    EXPECT_EQ(empty.listing(), head + "\t\t");

    FakeFilm f("V-coat");
    // Turns the reference back into the string that FakeFilm put behind it, so it may be called
    // only with handles made that way.
    set_film_stack_text(
        [](const k_FilmStack& s) { return *reinterpret_cast<const std::string*>(&s); });
    k_Zoom_P<std::shared_ptr<const k_FilmStack>> coat(f.handle);
    EXPECT_EQ(coat.listing(), head + "V-coat");
    // A handle to a non-const film stack goes through the same installed function.
    k_Zoom_P<std::shared_ptr<k_FilmStack>> plain(
        std::shared_ptr<k_FilmStack>(f.owner, reinterpret_cast<k_FilmStack*>(f.owner.get())));
    EXPECT_EQ(plain.listing(), head + "V-coat");
    // The function is installed globally, so it is removed before other tests can list handles
    // with no string behind them.
    set_film_stack_text(nullptr);
}

TEST_F(ZoomValue, CopyAssignmentTakesValuesButKeepsLabelAndCallback) {
    sys_set_zooms(1);
    k_Zoom_P<double> src(1.0);
    src.set_label("SRC");
    src.zoom();
    src.set(1, 2.0);
    int calls = 0;
    k_Zoom_P<double> dst(9.0);
    dst.set_label("DST");
    dst.set_on_change([&](const std::string&, std::uint64_t) { ++calls; });

    // Brings both values and the zoomed state, so dst has to enter the registry here without a
    // zoom() of its own.
    dst = src;
    EXPECT_EQ(dst.get_values(), (std::vector<double>{1.0, 2.0}));
    EXPECT_FALSE(dst.not_zoomed());
    EXPECT_EQ(registered(&dst), 1);
    EXPECT_EQ(dst.get_label(), "DST");
    dst.set(1, 3.0);
    // One call, from the set() just above; the assignment did not trigger the callback.
    EXPECT_EQ(calls, 1);

    k_Zoom_P<double> single(7.0);
    // The reverse case: taking over a single value removes dst from the registry and must leave
    // the entry of src alone.
    dst = single;
    EXPECT_EQ(dst.get_values(), std::vector<double>{7.0});
    EXPECT_EQ(registered(&dst), 0);
    EXPECT_EQ(registered(&src), 1);
}

TEST_F(ZoomValue, SelfAssignmentAndSelfMoveKeepTheData) {
    sys_set_zooms(1);
    k_Zoom_P<std::string> v("x");
    v.set_label("L");
    v.zoom();
    v.set(1, "y");
    k_Zoom_P<std::string>& same = v;
    // An assignment that cleared its target before reading the source would lose both strings
    // here. The move below carries the same risk.
    v = same;
    EXPECT_EQ(v.get_values(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(registered(&v), 1);
    v = std::move(same);
    EXPECT_EQ(v.get_values(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(v.get_label(), "L");
    EXPECT_EQ(registered(&v), 1);
}

TEST_F(ZoomValue, MovingAndDestroyingKeepTheRegistryExact) {
    sys_set_zooms(1);
    auto a = std::make_unique<k_Zoom_P<double>>(1.0);
    a->set_label("A");
    a->zoom();
    // The new object takes over the registry entry and the label. The old one still exists, so its
    // address can be looked up and must no longer be found.
    k_Zoom_P<double> b(std::move(*a));
    EXPECT_EQ(registered(a.get()), 0);
    EXPECT_EQ(registered(&b), 1);
    EXPECT_EQ(b.get_label(), "A");
    EXPECT_EQ(b.get_values().size(), 2u);

    k_Zoom_P<double> c(5.0);
    c.zoom();
    // c was registered already, so its own entry and the one from b must end up as a single one.
    // Unlike copy assignment, a move brings the label along.
    c = std::move(b);
    EXPECT_EQ(registered(&b), 0);
    EXPECT_EQ(registered(&c), 1);
    EXPECT_EQ(c.get_label(), "A");
    a.reset();

    {
        k_Zoom_P<double> d(1.0);
        d.zoom();
        EXPECT_EQ(registered(&d), 1);
    }
    // Only c is left: a and b were moved from, and d removed itself when its block ended.
    EXPECT_EQ(g_zoomed_params.size(), 1u);
}

TEST_F(ZoomValue, ValuesInAGrowingVectorStayRegisteredInOrder) {
    // On reallocation std::vector moves copyable elements only if the move cannot throw, and
    // copies them otherwise.
    static_assert(std::is_nothrow_move_constructible_v<k_Zoom_P<double>>);
    static_assert(std::is_nothrow_move_assignable_v<k_Zoom_P<std::string>>);
    sys_set_zooms(2);
    std::vector<k_Zoom_P<double>> params;
    for (int i = 0; i < 40; ++i) {  // several reallocations
        params.emplace_back(double(i));
        params.back().set_label("P " + std::to_string(i));
        if (i % 2 == 0) params.back().zoom();
    }
    ASSERT_EQ(g_zoomed_params.size(), 20u);
    // Just the even indices were zoomed, so entry k must be the element 2k at its present address,
    // in the original order despite the reallocations.
    for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(g_zoomed_params[k], &params[2 * k]) << k;
    // P 0 was zoomed and disappears, leaving 19 entries. Each remaining element takes the zoomed
    // state of its right-hand neighbour, so entries have to change address throughout.
    params.erase(params.begin());  // move-assigns every value down one place
    ASSERT_EQ(g_zoomed_params.size(), 19u);
    for (auto* p : g_zoomed_params) EXPECT_EQ(registered(p), 1);
    EXPECT_EQ(static_cast<k_Zoom_P<double>*>(g_zoomed_params[0])->get_label(), "P 2");
    sys_ins_zoom(1);  // every registered value is live
    // Element 1 is now P 2, which is zoomed: its three entries become four.
    EXPECT_EQ(params[1].get_values().size(), 4u);
    params.clear();
    EXPECT_TRUE(g_zoomed_params.empty());
}

// Every value type through the whole cycle: zoom, set, insert, copy, assign, move,
// dezoom.
template <class T>
struct Samples;
// The two samples of a type must compare unequal, or the checks in the typed test could not tell
// positions apart; that test asserts it first.
template <> struct Samples<double> { static double a() { return 0.5; } static double b() { return -2.0; } };
template <> struct Samples<unsigned long long> { static unsigned long long a() { return 1; } static unsigned long long b() { return 7; } };
template <> struct Samples<bool> { static bool a() { return true; } static bool b() { return false; } };
template <> struct Samples<std::string> { static std::string a() { return "N-BK7"; } static std::string b() { return "F2"; } };
template <> struct Samples<std::complex<double>> { static std::complex<double> a() { return {1, 2}; } static std::complex<double> b() { return {-3, 0.5}; } };
template <> struct Samples<int> { static int a() { return -4; } static int b() { return 9; } };
template <> struct Samples<Eigen::Matrix2cd> {
    static Eigen::Matrix2cd a() { return Eigen::Matrix2cd::Identity(); }
    static Eigen::Matrix2cd b() { Eigen::Matrix2cd m; m << std::complex<double>(0, 1), 2, 3, 4; return m; }
};
template <> struct Samples<Eigen::Vector3d> { static Eigen::Vector3d a() { return {1, 2, 3}; } static Eigen::Vector3d b() { return {0, 0, -1}; } };
template <> struct Samples<Eigen::Matrix3d> {
    static Eigen::Matrix3d a() { return Eigen::Matrix3d::Identity(); }
    static Eigen::Matrix3d b() { return Eigen::Matrix3d::Constant(2.5); }
};
template <> struct Samples<Eigen::Vector4d> { static Eigen::Vector4d a() { return {1, 0, 0, 0}; } static Eigen::Vector4d b() { return {1, 1, 0, 0}; } };

template <class Obj>
struct HandleSamples {
    // Both handles share one static owner but point at different ints, so they compare unequal.
    // The addresses only serve as identities, as no real object of type Obj lies behind them.
    static std::shared_ptr<Obj> make(int k) {
        static const auto owners = std::make_shared<std::vector<int>>(2, 0);
        return std::shared_ptr<Obj>(owners, reinterpret_cast<Obj*>(owners->data() + k));
    }
    static std::shared_ptr<Obj> a() { return make(0); }
    static std::shared_ptr<Obj> b() { return make(1); }
};
template <> struct Samples<std::shared_ptr<const k_FilmStack>> : HandleSamples<const k_FilmStack> {};
template <> struct Samples<std::shared_ptr<const k_Material_Interface>> : HandleSamples<const k_Material_Interface> {};
template <> struct Samples<std::shared_ptr<k_FilmStack>> : HandleSamples<k_FilmStack> {};
template <> struct Samples<std::shared_ptr<k_Material_Interface>> : HandleSamples<k_Material_Interface> {};

// Inherits the dezooming before and after each test, which then runs once per value type.
template <class T>
class ZoomValueTypes : public ZoomValue {};

using AllValueTypes =
    ::testing::Types<double, unsigned long long, bool, std::string, std::complex<double>, int,
                     Eigen::Matrix2cd, Eigen::Vector3d, Eigen::Matrix3d, Eigen::Vector4d,
                     std::shared_ptr<const k_FilmStack>, std::shared_ptr<const k_Material_Interface>,
                     std::shared_ptr<k_FilmStack>, std::shared_ptr<k_Material_Interface>>;
TYPED_TEST_SUITE(ZoomValueTypes, AllValueTypes);

TYPED_TEST(ZoomValueTypes, RoundTripThroughEveryOperation) {
    using T = TypeParam;
    const T a = Samples<T>::a();
    const T b = Samples<T>::b();
    ASSERT_FALSE(a == b);
    sys_set_zooms(2);
    k_Zoom_P<T> v(a);
    v.set_label("P");
    v.zoom();
    // The value now holds a b a; the short notes below give its contents after each system-wide
    // step.
    v.set(1, b);
    EXPECT_TRUE(v.get(0) == a);
    EXPECT_TRUE(v.get(1) == b);
    EXPECT_TRUE(v.value_at(2) == a);

    sys_ins_zoom(1);  // a b b a
    EXPECT_TRUE(v.get(2) == b);
    sys_copy_zoom(3, 1);  // a b b b
    EXPECT_TRUE(v.get(3) == b);
    sys_del_zoom(0);  // b b b
    EXPECT_EQ(v.get_values().size(), 3u);

    k_Zoom_P<T> w(a);
    // w was never zoomed, so the assignment registers it. The move that follows must hand that
    // entry on to the new object.
    w = v;
    EXPECT_TRUE(w.get_values() == v.get_values());
    k_Zoom_P<T> moved(std::move(w));
    EXPECT_EQ(registered(&moved), 1);
    EXPECT_EQ(registered(&w), 0);
    // Makes the last position differ: v is b b a while moved stays b b b, so dezooming to 2 must
    // give a for one and b for the other.
    v.set(2, a);
    sys_dezoom_to(2);
    EXPECT_TRUE(v.not_zoomed());
    EXPECT_TRUE(v.get(0) == a);
    EXPECT_TRUE(moved.get(0) == b);
    EXPECT_TRUE(g_zoomed_params.empty());
    // Compares only the first 16 characters, 13 for the label and 3 for the separator, because the
    // text after them depends on the type.
    EXPECT_EQ(v.listing().substr(0, 16), "            P : ");
}

}  // namespace

// A scale watch sees each number that scale() reaches, with its factor, and
// holds the scaling back when it answers false (a plan); the scopes nest and
// put the watch before them back.
TEST_F(ZoomValue, AScaleWatchSeesEveryScaledNumberAndMayHoldItBack) {
    // Records the address and factor of each scaling and answers with a fixed verdict, true to let
    // it happen and false to hold it back.
    struct Watch final : k_Scale_Watch {
        explicit Watch(bool allow) : allow(allow) {}
        bool allow;
        std::vector<std::pair<const k_Zoom_P<double>*, double>> seen;
        bool scaling(const k_Zoom_P<double>& value, double factor) override {
            seen.emplace_back(&value, factor);
            return allow;
        }
    };
    k_Zoom_P<double> a(2.0), b(3.0);
    k_Zoom_P<int> n(4);
    Watch plan(false);
    {
        const k_Scale_Watch_Scope looking(plan);
        // The plan answers false, so a stays 2.0 and only the request is recorded.
        a.scale(2.0);
        b.scale(0.5);
        n.scale(2.0);  // no number: nothing to see
        Watch pass(true);
        {
            // Replaces the outer watch instead of adding to it: pass alone is asked, and a goes
            // from 2.0 to 20.0.
            const k_Scale_Watch_Scope scaling(pass);
            EXPECT_EQ(current_scale_watch(), &pass);
            a.scale(10.0);
        }
        EXPECT_EQ(current_scale_watch(), &plan);
        ASSERT_EQ(pass.seen.size(), 1u);
        // Asked of the restored plan and held back again, so a is still 20.0 after the scope.
        a.scale(3.0);
    }
    EXPECT_EQ(current_scale_watch(), nullptr);
    EXPECT_EQ(a.get(0), 20.0);
    EXPECT_EQ(b.get(0), 3.0);
    EXPECT_EQ(n.get(0), 4);
    using Seen = std::vector<std::pair<const k_Zoom_P<double>*, double>>;
    // The entries follow the order of the calls. The factor 10.0 is missing because the inner
    // watch received it, and the int n never appears.
    EXPECT_EQ(plan.seen, (Seen{{&a, 2.0}, {&b, 0.5}, {&a, 3.0}}));
    // With no watch installed scaling goes straight through, from 20.0 to 40.0.
    a.scale(2.0);
    EXPECT_EQ(a.get(0), 40.0);
}

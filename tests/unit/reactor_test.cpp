/*
 * Checks reactors: labelled values, one for each zoom position, that can follow a position of
 * another reactor of the same type. A follower finds its source by label in a registry kept for
 * each value type, and a set on the source stores the value, then passes it down the chain with
 * factor and offset applied. Labels, zoom count and the deferral flag for notices are global
 * state, so the fixture resets the zooms and expects empty registries and a lowered flag
 * afterwards. Reactors are therefore owned by the test bodies, or cleared before that check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/exceptions.hpp"
#include "core/observer.hpp"
#include "core/reactor.hpp"
#include "core/zoom_state.hpp"
#include "tests/unit/test_support.hpp"

namespace {

using D = k_Reactor<double>;

// Builds a reactor the caller owns; destroying it also ends its registration. The label is set
// first because registering refuses an empty one. Pass false for registered to zoom before
// registering, or to look at an unregistered reactor.
template <class T>
std::unique_ptr<k_Reactor<T>> reactor(const std::string& label, T value, bool registered = true) {
    auto r = std::make_unique<k_Reactor<T>>(value);
    r->set_label(label);
    if (registered) r->register_id();
    return r;
}

// The order is source label, source position, destination position, factor, offset. The two
// positions are easily swapped: rx("S", 0, 2) makes position 2 of the follower read position 0 of
// S.
k_Reaction rx(const std::string& source, std::uint64_t from = 0, std::uint64_t to = 0,
              double factor = 1.0, double offset = 0.0) {
    return k_Reaction{source, from, to, factor, offset};
}

// Gives each test a system with the single zoom position 0, and fails a test that leaves
// registered reactors or a raised deferral flag behind.
class Reactor : public ::testing::Test {
protected:
    void SetUp() override { sys_dezoom_to(0); }
    // Runs after the locals of the test body are gone, so empty registries show that the
    // destructors took their entries out. A flag left raised would hold back the notices of later
    // tests.
    void TearDown() override {
        sys_dezoom_to(0);
        EXPECT_TRUE(D::registry().empty());
        EXPECT_TRUE(k_Reactor<bool>::registry().empty());
        EXPECT_FALSE(g_notify_deferred);
    }
};

// ---- passing values on ---------------------------------------------------------

TEST_F(Reactor, NumbersFollowThroughChainsWithFactorsAndOffsets) {
    struct Case {
        double f1, o1, f2, o2, source, middle, end;
    };
    // In the first row 5 * 2 + 1 = 11 and 11 * 3 = 33. A factor of 0 leaves only the offset, even
    // for 1e300. The last row repeats the arithmetic instead of giving decimals, because the
    // comparison is exact and 0.1 * 3 + 0.2 is rounded.
    const Case cases[] = {
        {2.0, 1.0, 3.0, 0.0, 5.0, 11.0, 33.0},
        {2.0, 1.0, 1.0, 0.0, -1.5, -2.0, -2.0},
        {0.0, 3.0, 1.0, 1.0, 1e300, 3.0, 4.0},
        {0.1, 0.2, 10.0, 0.0, 3.0, 0.1 * 3.0 + 0.2, (0.1 * 3.0 + 0.2) * 10.0},
    };
    for (const Case& c : cases) {
        auto p = reactor<double>("P", 0.0);
        auto q = reactor<double>("Q", 0.0);
        auto r = reactor<double>("R", 0.0);
        q->setup_reaction(rx("P", 0, 0, c.f1, c.o1));
        r->setup_reaction(rx("Q", 0, 0, c.f2, c.o2));
        p->set(0, c.source);
        EXPECT_EQ(q->get(0), c.middle);
        EXPECT_EQ(r->get(0), c.end);
    }
}

TEST_F(Reactor, SetUpAppliesTheSourceValueAtOnce) {
    // a follows b (x2 +1), b follows c: c's value reaches both on set-up and on set.
    auto c = reactor<double>("c", 4.0);
    auto b = reactor<double>("b", 0.0);
    auto a = reactor<double>("a", 0.0);
    // b has no source yet and holds 0, so a takes 0 * 2 + 1 = 1. A chain may be built from its
    // lower end.
    a->setup_reaction(rx("b", 0, 0, 2.0, 1.0));
    EXPECT_EQ(a->get(0), 1.0);
    // The value that set-up stores in b travels on like one from a set: b takes 4 and a becomes 4
    // * 2 + 1 = 9.
    b->setup_reaction(rx("c"));
    EXPECT_EQ(b->get(0), 4.0);
    EXPECT_EQ(a->get(0), 9.0);
    c->set(0, 10.0);
    EXPECT_EQ(b->get(0), 10.0);
    EXPECT_EQ(a->get(0), 21.0);
}

// scale_reaction multiplies the factor and the offset of a reacting position
// and nothing else: the value changes with the next one the source passes on.
TEST_F(Reactor, ScalingAReactionChangesItsFactorAndOffsetOnly) {
    auto s = reactor<double>("s", 4.0);
    auto f = reactor<double>("f", 0.0);
    f->setup_reaction(rx("s", 0, 0, 2.0, 1.0));
    EXPECT_EQ(f->get(0), 9.0);
    // The factor becomes 2 * 0.5 = 1 and the offset 1 * 3 = 3. The stored 9 stays until s passes
    // on 8, which gives 8 * 1 + 3 = 11.
    f->scale_reaction(0, 0.5, 3.0);
    f->scale_reaction(1, 10.0, 10.0);  // no such position
    EXPECT_EQ(f->get(0), 9.0);
    EXPECT_EQ(f->get_reactions(), std::vector<k_Reaction>{rx("s", 0, 0, 1.0, 3.0)});
    s->set(0, 8.0);
    EXPECT_EQ(f->get(0), 11.0);
    s->scale_reaction(0, 5.0, 5.0);  // not reacting: nothing
    EXPECT_EQ(s->get_reactions(), std::vector<k_Reaction>{k_Reaction{}});
}

TEST_F(Reactor, FlagsFollowStraightOrInverted) {
    struct Case {
        double factor;
        bool follows_inverted;
    };
    // For flags the factor only chooses between copying and inverting: 1.0 still copies and 0.5
    // inverts. NaN, which compares false with any number, copies, so a rewritten comparison must
    // keep that outcome.
    const Case cases[] = {{1.0, false}, {1.5, false}, {0.5, true}, {0.0, true},
                          {-1.0, true},  {std::nan(""), false}};
    for (const Case& c : cases) {
        auto p = reactor<bool>("P", false);
        auto q = reactor<bool>("Q", false);
        q->setup_reaction(rx("P", 0, 0, c.factor, 7.0));  // the offset plays no part
        for (bool v : {true, false}) {
            p->set(0, v);
            EXPECT_EQ(q->get(0), c.follows_inverted ? !v : v) << c.factor;
        }
    }
    // Q inverts P, R copies Q.
    auto p = reactor<bool>("P", false);
    auto q = reactor<bool>("Q", false);
    // R starts true and stays true on set-up, as Q is then the inverse of false. Only the set on P
    // turns both to false.
    auto r = reactor<bool>("R", true);
    q->setup_reaction(rx("P", 0, 0, 0.5));
    r->setup_reaction(rx("Q", 0, 0, 1.0));
    p->set(0, true);
    EXPECT_FALSE(q->get(0));
    EXPECT_FALSE(r->get(0));
}

TEST_F(Reactor, OtherTypesCopyTheValueAndKeepFactorAndOffset) {
    auto a = reactor<unsigned long long>("M", 3ULL);
    auto b = reactor<unsigned long long>("N", 0ULL);
    // Factor and offset are ignored for this type, so 9 arrives as 9 and not as 9 * 2 + 1 = 19.
    // They still have to survive in the reaction record.
    b->setup_reaction(rx("M", 0, 0, 2.0, 1.0));
    a->set(0, 9ULL);
    EXPECT_EQ(b->get(0), 9ULL);
    EXPECT_EQ(b->get_reactions()[0], rx("M", 0, 0, 2.0, 1.0));

    auto i1 = reactor<int>("I", -4);
    auto i2 = reactor<int>("J", 0);
    i2->setup_reaction(rx("I", 0, 0, 2.0, 1.0));
    EXPECT_EQ(i2->get(0), -4);

    auto m1 = reactor<Eigen::Matrix2cd>("X", Eigen::Matrix2cd::Zero());
    auto m2 = reactor<Eigen::Matrix2cd>("Y", Eigen::Matrix2cd::Zero());
    m2->setup_reaction(rx("X", 0, 0, 3.0, 2.0));
    Eigen::Matrix2cd m;
    m << std::complex<double>(1, 2), 3.0, 4.0, std::complex<double>(0, -1);
    m1->set(0, m);
    EXPECT_EQ(m2->get(0), m);

    struct Stack {};
    auto s1 = reactor<std::shared_ptr<const k_FilmStack>>("C", nullptr);
    auto s2 = reactor<std::shared_ptr<const k_FilmStack>>("D", nullptr);
    s2->setup_reaction(rx("C"));
    // The aliasing constructor ties ownership of a Stack to a made-up address. The test compares
    // the address and does not read through it, so no k_FilmStack object is needed.
    auto stack = std::shared_ptr<const k_FilmStack>(
        std::shared_ptr<Stack>(new Stack), reinterpret_cast<const k_FilmStack*>(0x1000));
    s1->set(0, stack);
    EXPECT_EQ(s2->get(0).get(), stack.get());  // the very same object, shared
    // One owner is the local pointer, the other two are the values held by s1 and s2. A higher
    // count would mean that passing the value on left a copy behind.
    EXPECT_EQ(stack.use_count(), 3);
}

TEST_F(Reactor, EachTypeHasItsOwnRegistry) {
    auto d = reactor<double>("THI S 1", 1.0);
    auto b = reactor<bool>("THI S 1", true);
    auto b2 = reactor<bool>("F", false);
    // The label is held by a double and by a bool. The follower must find the bool, or it could
    // not read true here.
    b2->setup_reaction(rx("THI S 1"));
    EXPECT_TRUE(b2->get(0));
    EXPECT_EQ(D::registry().size(), 1u);
    // The label exists for double and bool but not for strings, so the search in the string
    // registry comes back empty.
    EXPECT_EQ(message_of([&] { reactor<std::string>("S", std::string())->setup_reaction(rx("THI S 1")); }),
              "S : Cannot setup reaction, source not found!");
}

TEST_F(Reactor, APositionMayFollowItsOwnOtherPosition) {
    sys_set_zooms(2);
    auto p = reactor<double>("THI S 1", 1.0);
    p->zoom();
    p->register_id();
    p->unregister_id();
    p->register_id();
    EXPECT_EQ(p->reaction_data_size(), 3u);  // not more after registering again
    // Position 1 takes twice position 0, so setting 3 gives 6 there while position 2 keeps its 1.
    // The reactor then appears among its own dependants.
    p->setup_reaction(rx("THI S 1", 0, 1, 2.0));
    EXPECT_EQ(p->get_dependants(), std::vector<std::string>{"THI S 1"});
    p->set(0, 3.0);
    EXPECT_EQ(p->get(1), 6.0);
    EXPECT_EQ(p->get(2), 1.0);
    // A position cannot follow itself. The text names THI S 2 for the label THI S 1 because
    // messages show the number at the end of a label one higher.
    EXPECT_EQ(message_of([&] { p->setup_reaction(rx("THI S 1", 2, 2)); }),
              "THI S 2 : Cannot setup reaction, cyclic referencing!");
    // A reacting position takes values from its source only; a direct set is refused and leaves
    // the 6 in place.
    EXPECT_EQ(message_of([&] { p->set(1, 0.0); }),
              "THI S 2 : Cannot set value, parameter is reacting!");
    EXPECT_EQ(p->get(1), 6.0);
}

TEST_F(Reactor, FollowersAreReachedDepthFirstInTheirOrder) {
    // A source with two followers; the first has a follower of its own. Every change
    // callback records the order of the stores.
    std::vector<std::string> order;
    auto rec = [&](const std::string& l, std::uint64_t p) { order.push_back(l + "@" + std::to_string(p)); };
    sys_set_zooms(1);
    auto s = reactor<double>("S", 0.0);
    auto a = reactor<double>("A", 0.0, false);
    a->zoom();
    a->register_id();
    auto b = reactor<double>("B", 0.0);
    auto c = reactor<double>("C", 0.0);
    for (auto* r : {s.get(), a.get(), b.get(), c.get()}) r->set_on_change(rec);
    a->setup_reaction(rx("S", 0, 0));
    a->setup_reaction(rx("S", 0, 1));
    b->setup_reaction(rx("S"));
    c->setup_reaction(rx("A", 0, 0));
    // Setting up the reactions has already stored values, so the record is emptied to leave only
    // what the set below causes.
    order.clear();
    s->set(0, 1.0);
    // C follows A at position 0 and is served before A at position 1: each store finishes its own
    // followers before the next one is made. B was set up last and comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"S@0", "A@0", "C@0", "A@1", "B@0"}));
}

// ---- registering -----------------------------------------------------------------

TEST_F(Reactor, RegisteringRefusesNoLabelAndTakenLabels) {
    auto a = reactor<double>("", 0.0, false);
    EXPECT_EQ(message_of([&] { a->register_id(); }), "Cannot register for reactions, no id!");
    EXPECT_FALSE(a->is_registered());
    auto b = reactor<double>("B", 0.0);
    // Registering the same reactor again is accepted and adds nothing. Only a different reactor
    // under a taken label is refused, and the holder keeps its entry.
    b->register_id();
    EXPECT_EQ(D::registry().size(), 1u);
    auto c = reactor<double>("B", 0.0, false);
    EXPECT_EQ(message_of([&] { c->register_id(); }), "Cannot register for reactions, id already in use!");
    EXPECT_FALSE(c->is_registered());
    EXPECT_EQ(D::registry().at("B"), b.get());
}

// The reaction data follow the zoom state, registered or not: a zoomed reactor
// is writable at every position, one that is not at position 0 only.
TEST_F(Reactor, SetChecksThePositionAgainstTheReactionData) {
    sys_set_zooms(2);
    auto u = reactor<double>("THI S 4", 1.0, false);
    u->zoom();
    EXPECT_EQ(u->reaction_data_size(), 3u);
    u->set(1, 2.0);
    u->set(2, 3.0);
    EXPECT_EQ(u->get_values(), (std::vector<double>{1.0, 2.0, 3.0}));
    // Two zooms beyond position 0 make positions 0 to 2 valid, so 3 is the first one refused.
    EXPECT_EQ(message_of([&] { u->set(3, 2.0); }), "THI S 5 : Cannot set value, wrong zoom position!");
    u->register_id();  // registering a zoomed reactor keeps one entry per position
    EXPECT_EQ(u->reaction_data_size(), 3u);
    u->unregister_id();
    EXPECT_EQ(u->reaction_data_size(), 3u);
    u->dezoom(2);
    EXPECT_EQ(u->reaction_data_size(), 1u);
    // The label is free again because u is unregistered. This reactor was not zoomed, so position
    // 1 is refused although the system has it.
    auto r = reactor<double>("THI S 4", 1.0);
    EXPECT_EQ(message_of([&] { r->set(1, 2.0); }), "THI S 5 : Cannot set value, wrong zoom position!");
}

TEST_F(Reactor, UnregisteringASourceEndsItsFollowersReactions) {
    auto s = reactor<double>("S", 2.0);
    auto a = reactor<double>("A", 0.0);
    auto b = reactor<double>("B", 0.0);
    a->setup_reaction(rx("S", 0, 0, 2.0));
    b->setup_reaction(rx("S", 0, 0, 3.0));
    // The followers stop reacting but keep the last values they received, 2 * 2 = 4 and 2 * 3 = 6.
    s->unregister_id();
    EXPECT_FALSE(a->is_reacting(0));
    EXPECT_FALSE(b->is_reacting(0));
    EXPECT_EQ(a->get(0), 4.0);
    EXPECT_EQ(b->get(0), 6.0);
    EXPECT_TRUE(s->get_dependants().empty());
    EXPECT_EQ(D::registry().count("S"), 0u);

    // Destroying a follower takes it off its source's followers.
    s->register_id();
    // Registering the source again does not bring the old reactions back; they have to be set up
    // anew.
    a->setup_reaction(rx("S"));
    a.reset();
    EXPECT_TRUE(s->get_dependants().empty());
}

// ---- relabelling and moving ---------------------------------------------------------

TEST_F(Reactor, RelabellingASourceCarriesItsReferencesOver) {
    auto s = reactor<double>("A", 1.0);
    auto f = reactor<double>("F", 0.0);
    f->setup_reaction(rx("A", 0, 0, 2.0));
    // Followers refer to their source by label, so a new label must be written into their records
    // and into the registry together. Otherwise the set below would no longer reach f.
    s->set_label("B");
    EXPECT_EQ(f->get_reactions()[0].source_id, "B");
    EXPECT_EQ(D::registry().count("A"), 0u);
    EXPECT_EQ(D::registry().at("B"), s.get());
    s->set(0, 5.0);
    EXPECT_EQ(f->get(0), 10.0);
    // The follower relabelled: the source's followers read the new label.
    f->set_label("G");
    EXPECT_EQ(s->get_dependants(), std::vector<std::string>{"G"});
    s->set(0, 6.0);
    EXPECT_EQ(f->get(0), 12.0);
}

TEST_F(Reactor, RelabellingAReactorThatFollowsItself) {
    sys_set_zooms(1);
    auto p = reactor<double>("A", 1.0, false);
    p->zoom();
    p->register_id();
    p->setup_reaction(rx("A", 0, 1, 3.0));
    // Here the source and the follower are one object: its own record and its own list of
    // dependants both hold the old label and must both change.
    p->set_label("B");
    EXPECT_EQ(p->get_reactions()[1].source_id, "B");
    EXPECT_EQ(p->get_dependants(), std::vector<std::string>{"B"});
    p->set(0, 2.0);
    EXPECT_EQ(p->get(1), 6.0);
}

TEST_F(Reactor, RelabellingOntoATakenLabelTakesTheEntry) {
    auto a = reactor<double>("A", 1.0);
    auto b = reactor<double>("B", 1.0);
    // Unlike register_id, which refuses a taken label, relabelling replaces the entry of the
    // reactor that held it.
    a->set_label("B");
    EXPECT_EQ(D::registry().at("B"), a.get());
    EXPECT_EQ(D::registry().count("A"), 0u);
    // The other reactor, no longer found, does not erase the entry it lost.
    b.reset();
    EXPECT_EQ(D::registry().at("B"), a.get());
}

TEST_F(Reactor, MovesRepointTheRegistry) {
    auto s = reactor<double>("S", 1.0);
    D f(0.0);
    f.set_label("F");
    f.register_id();
    f.setup_reaction(rx("S", 0, 0, 2.0));
    // The registry holds addresses, so the move must replace the one stored under F. The reaction
    // moves along, and the next set on S reaches the new object.
    D moved(std::move(f));
    EXPECT_EQ(D::registry().at("F"), &moved);
    EXPECT_FALSE(f.is_registered());
    EXPECT_TRUE(moved.is_reacting(0));
    s->set(0, 4.0);
    EXPECT_EQ(moved.get(0), 8.0);

    D target(0.0);
    target.set_label("T");
    target.register_id();
    // The target gives up its own entry T before it takes over label, entry and reaction of F.
    target = std::move(moved);
    EXPECT_EQ(D::registry().count("T"), 0u);
    EXPECT_EQ(D::registry().at("F"), &target);
    s->set(0, 5.0);
    EXPECT_EQ(target.get(0), 10.0);

    // Reactors in a growing vector keep the registry pointing at live objects.
    std::vector<D> v;
    for (int i = 0; i < 20; ++i) {
        // Nothing is reserved, so the vector moves its elements to new storage as it grows, and
        // the addresses registered before have to be replaced each time.
        v.emplace_back(static_cast<double>(i));
        v.back().set_label("V " + std::to_string(i));
        v.back().register_id();
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(D::registry().at("V " + std::to_string(i)), &v[i]);
    v[3].setup_reaction(rx("V 2", 0, 0, 1.0, 1.0));
    v[2].set(0, 7.0);
    EXPECT_EQ(v[3].get(0), 8.0);
}

// ---- setting up and deleting reactions --------------------------------------------------

TEST_F(Reactor, SetUpRefusalsComeInTheirOrderAndChangeNothing) {
    sys_set_zooms(2);
    auto plain = reactor<double>("THI S 0", 1.0);
    auto zoomed = reactor<double>("THI S 1", 1.0, false);
    zoomed->zoom();
    zoomed->register_id();
    auto unreg = reactor<double>("THI S 2", 1.0, false);
    auto source = reactor<double>("THI S 3", 2.0);  // not zoomed
    auto zsource = reactor<double>("THI S 4", 2.0, false);
    zsource->zoom();
    zsource->register_id();
    // Makes position 2 a reacting destination, which the cases with an empty and an unknown source
    // name need to show which check comes first.
    zoomed->setup_reaction(rx("THI S 3", 0, 2));

    struct Case {
        k_Reactor<double>* target;
        k_Reaction r;
        std::string message;
    };
    // Several cases break more than one rule, and the message shows which check wins. An empty
    // name at the reacting position 2 reports the name, while an unknown name there reports the
    // reacting destination. The source position that is out of range is reported under the
    // source's label, THI S 5, not the destination's.
    const Case cases[] = {
        {unreg.get(), rx(""), "THI S 3 : Cannot setup reaction, reaction disabled!"},
        {plain.get(), rx("", 0, 1), "THI S 1 : Cannot setup reaction, higher zoom needed but not zoomed!"},
        {zoomed.get(), rx("", 0, 3), "THI S 2 : Cannot setup reaction, destination zoom out of range!"},
        {zoomed.get(), rx("", 0, 2), "THI S 2 : Cannot setup reaction, no source name!"},
        {zoomed.get(), rx("nowhere", 0, 2), "THI S 2 : Cannot setup reaction, destination already reacting!"},
        {zoomed.get(), rx("nowhere", 0, 1), "THI S 2 : Cannot setup reaction, source not found!"},
        {zoomed.get(), rx("THI S 3", 1, 1),
         "THI S 2 : Cannot setup reaction, higher zoom needed but source not zoomed!"},
        {zoomed.get(), rx("THI S 4", 3, 1), "THI S 5 : Zoom position out of range!"},
        {zoomed.get(), rx("THI S 1", 1, 1), "THI S 2 : Cannot setup reaction, cyclic referencing!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Records, dependants and values are taken before the call, because a refusal must leave
        // both ends of the intended reaction as they were.
        const auto before = c.target->get_reactions();
        const auto deps3 = source->get_dependants();
        const auto deps4 = zsource->get_dependants();
        const auto values = c.target->get_values();
        EXPECT_EQ(message_of([&] { c.target->setup_reaction(c.r); }), c.message);
        EXPECT_EQ(c.target->get_reactions(), before);
        EXPECT_EQ(source->get_dependants(), deps3);
        EXPECT_EQ(zsource->get_dependants(), deps4);
        EXPECT_EQ(c.target->get_values(), values);
    }
    // The last zoom position is accepted; a zoomed destination follows an unzoomed
    // source at position 0.
    zoomed->setup_reaction(rx("THI S 4", 2, 1, 1.0, 1.0));
    // Position 2 of the source holds 2, and 2 * 1 + 1 = 3.
    EXPECT_EQ(zoomed->get(1), 3.0);
    zoomed->setup_reaction(rx("THI S 3", 0, 0));
    // Positions 0 and 2 both follow this source, yet the label is listed once.
    EXPECT_EQ(source->get_dependants(), std::vector<std::string>{"THI S 1"});
}

TEST_F(Reactor, CyclesAreRefusedButAnotherPositionMayCloseTheLoop) {
    sys_set_zooms(1);
    auto a = reactor<double>("A", 1.0);
    auto b = reactor<double>("B", 1.0, false);
    b->zoom();
    b->register_id();
    a->setup_reaction(rx("B", 0, 0));
    EXPECT_EQ(message_of([&] { b->setup_reaction(rx("A", 0, 0)); }),
              "B : Cannot setup reaction, cyclic referencing!");
    // Cycles are judged by position, not by reactor. A follows B at 0, so B at 0 may not follow A,
    // but B at 1 feeds nothing and may.
    b->setup_reaction(rx("A", 0, 1));
    EXPECT_TRUE(b->is_reacting(1));

    // The worked example: THI S 2 (shown THI S 3) follows THI S 1 (shown THI S 2).
    auto s1 = reactor<double>("THI S 1", 5.0);
    auto s2 = reactor<double>("THI S 2", 0.0, false);
    s2->zoom();
    s2->register_id();
    s2->setup_reaction(rx("THI S 1", 0, 1, 2.0, 1.0));
    EXPECT_EQ(s2->get(1), 11.0);
    s1->set(0, 7.0);
    EXPECT_EQ(s2->get(1), 15.0);
    EXPECT_EQ(message_of([&] { s1->setup_reaction(rx("THI S 2", 1, 0)); }),
              "THI S 2 : Cannot setup reaction, cyclic referencing!");
    // Deleting the reaction leaves the last value, 7 * 2 + 1 = 15, and takes the follower off the
    // source's list.
    s2->del_reaction(1);
    EXPECT_EQ(s2->get(1), 15.0);
    EXPECT_TRUE(s1->get_dependants().empty());
}

// Builds long chains to reach the length limit. The links are a member of the fixture, so they
// outlive the test body.
class ReactorChain : public Reactor {
protected:
    void TearDown() override {
        // Must come before the base check, which would otherwise find the links still registered.
        links.clear();
        Reactor::TearDown();
    }
    // links[k + 1] follows links[k]: links[k] has k reacting links above it.
    void build(std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            links.push_back(reactor<double>("L " + std::to_string(k), 0.0));
            // With factor 1 and offset 1 each link adds one, so the value at the end counts the
            // links it has passed.
            if (k > 0) links[k]->setup_reaction(rx("L " + std::to_string(k - 1), 0, 0, 1.0, 1.0));
        }
    }
    std::vector<std::unique_ptr<D>> links;
};

TEST_F(ReactorChain, TheChainAboveTheSourceIsLimitedAtTheBoundary) {
    build(102);  // L 101 has 101 links above it
    auto p = reactor<double>("P", 0.0);
    // 101 links above the source are one too many. The refusal must not leave P on the dependants
    // of L 101.
    EXPECT_EQ(message_of([&] { p->setup_reaction(rx("L 101")); }),
              "P : Cannot setup reaction, chain reaction too long!");
    EXPECT_TRUE(links[101]->get_dependants().empty());
    EXPECT_FALSE(p->is_reacting(0));
    p->setup_reaction(rx("L 100"));  // 100 links above: accepted
    links[0]->set(0, 1.0);
    // L 0 holds 1 and a hundred links add one each, giving 101. P copies it with the default
    // factor and offset.
    EXPECT_EQ(links[100]->get(0), 101.0);
    EXPECT_EQ(p->get(0), 101.0);
}

TEST_F(ReactorChain, TheLinksBelowTheDestinationCountToo) {
    build(101);
    // P already has one follower: together with the source's chain this makes one
    // link too many for L 100, and just enough for L 99.
    auto p = reactor<double>("P", 0.0);
    auto q = reactor<double>("Q", 0.0);
    q->setup_reaction(rx("P"));
    // The 100 links above L 100 and the one below P make 101. With L 99 the sum is 99 + 1 = 100,
    // which is accepted.
    EXPECT_EQ(message_of([&] { p->setup_reaction(rx("L 100")); }),
              "P : Cannot setup reaction, chain reaction too long!");
    EXPECT_TRUE(links[100]->get_dependants().empty());
    p->setup_reaction(rx("L 99"));
    links[0]->set(0, 0.0);
    EXPECT_EQ(p->get(0), 99.0);
    EXPECT_EQ(q->get(0), 99.0);
}

TEST_F(ReactorChain, AChainGrownFromItsHeadStopsAtTheLimit) {
    // Each new link is added above the current head, whose own source is none.
    std::vector<std::unique_ptr<D>> r;
    for (int k = 0; k < 103; ++k) r.push_back(reactor<double>("H " + std::to_string(k), 0.0));
    // The last of these puts H 100 under H 101 with 100 links below it and none above, just at the
    // limit. Counting only the links above the source would let such a chain grow without end.
    for (int k = 0; k < 101; ++k) r[k]->setup_reaction(rx("H " + std::to_string(k + 1), 0, 0, 1.0, 1.0));
    EXPECT_EQ(message_of([&] { r[101]->setup_reaction(rx("H 102")); }),
              "H 102 : Cannot setup reaction, chain reaction too long!");
    // The refused link leaves the chain whole: 0.5 passes 101 links and arrives as 101.5.
    r[101]->set(0, 0.5);
    EXPECT_EQ(r[0]->get(0), 101.5);
}

TEST_F(Reactor, DeletingReactionsKeepsValuesAndSharedFollowerEntries) {
    sys_set_zooms(2);
    auto s = reactor<double>("S", 1.0, false);
    s->zoom();
    s->register_id();
    auto f = reactor<double>("F", 0.0, false);
    f->zoom();
    f->register_id();
    f->setup_reaction(rx("S", 0, 0, 2.0));
    f->setup_reaction(rx("S", 0, 2, 3.0));
    EXPECT_EQ(s->get_dependants(), std::vector<std::string>{"F"});
    const auto records = f->get_reactions();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], k_Reaction());
    EXPECT_EQ(records[2], rx("S", 0, 2, 3.0));

    f->del_reaction(0);
    // Position 2 still follows S, so the shared entry has to stay; removing it now would cut off
    // that position. It goes with the last reaction.
    EXPECT_EQ(s->get_dependants(), std::vector<std::string>{"F"});
    EXPECT_EQ(f->get(0), 2.0);
    f->del_reaction(2);
    EXPECT_TRUE(s->get_dependants().empty());
    EXPECT_EQ(f->get(2), 3.0);
    // Deleting twice is an error, not a silent no-op, and a position beyond the last has a message
    // of its own.
    EXPECT_EQ(message_of([&] { f->del_reaction(2); }), "F : Cannot delete reaction, already not reacting!");
    EXPECT_EQ(message_of([&] { f->del_reaction(3); }), "F : Cannot delete reaction, wrong zoom position!");

    auto single = reactor<double>("THI S 4", 1.0);
    EXPECT_EQ(message_of([&] { single->is_reacting(1); }), "THI S 5 : Cannot check reaction, wrong zoom position!");
    EXPECT_EQ(message_of([&] { single->del_reaction(1); }), "THI S 5 : Cannot delete reaction, wrong zoom position!");
    EXPECT_FALSE(reactor<double>("U", 0.0, false)->is_reacting(0));
}

TEST_F(Reactor, ScalingKeepsReactingPositionsFollowing) {
    sys_set_zooms(1);
    auto p = reactor<double>("P", 2.0, false);
    p->zoom();
    p->register_id();
    p->setup_reaction(rx("P", 0, 1, 1.0, 1.0));
    p->scale(3.0);
    // Position 0 is scaled to 2 * 3 = 6. Position 1 then follows it as 6 + 1 = 7; scaling its own
    // value as well would give 3 * 3 = 9.
    EXPECT_EQ(p->get(0), 6.0);
    EXPECT_EQ(p->get(1), 7.0);
}

// ---- observer notices --------------------------------------------------------------------

class ReactorNotices : public Reactor {
protected:
    void SetUp() override {
        Reactor::SetUp();
        publisher.publish();
        listener.subscribe(k_Type_SystemData::FIELD);
    }
    // A change callback that announces a change of FIELD.
    k_Zoom_P<double>::OnChange announce() {
        return [this](const std::string&, std::uint64_t) { publisher.notify(); };
    }
    // Declared before the listener whose callback raises it, so the counter is destroyed after it.
    int deliveries = 0;
    k_Observer publisher{k_Type_SystemData::FIELD};
    k_Observer listener{k_Type_SystemData::NONE, [this](k_Type_SystemData) { ++deliveries; }};
};

TEST_F(ReactorNotices, OneDeliveryPerOutermostSet) {
    auto s = reactor<double>("S", 0.0);
    auto a = reactor<double>("A", 0.0);
    auto b = reactor<double>("B", 0.0);
    for (auto* r : {s.get(), a.get(), b.get()}) r->set_on_change(announce());
    a->setup_reaction(rx("S"));
    b->setup_reaction(rx("A"));
    // Setting up the reactions may have announced changes already; only those of the next set are
    // to be counted.
    deliveries = 0;
    s->set(0, 1.0);  // three stores, one delivery
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(g_notify_deferred);

    auto lone = reactor<double>("L", 0.0);
    lone->set(0, 1.0);  // nothing recorded: the flag is only lowered
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(g_notify_deferred);

    g_notify_deferred = true;  // an outer caller holds notices back
    // The set finds the flag raised, so it neither delivers nor lowers it. That is left to the
    // flush, which delivers once and lowers the flag, as the check in TearDown requires.
    s->set(0, 2.0);
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(g_notify_deferred);
    k_Observer::flush_deferred();
    EXPECT_EQ(deliveries, 2);
}

TEST_F(ReactorNotices, AFailingFollowerStillGetsTheNoticesDelivered) {
    auto s = reactor<double>("S", 0.0);
    auto a = reactor<double>("A", 0.0);
    auto b = reactor<double>("B", 0.0);
    s->set_on_change(announce());
    a->setup_reaction(rx("S"));
    b->setup_reaction(rx("S"));
    // Installed after set-up, so that the value stored there does not already throw.
    a->set_on_change([](const std::string&, std::uint64_t) { throw APPception("A failed"); });
    deliveries = 0;
    // The exception reaches the caller, but the notice recorded by s is delivered first and the
    // flag lowered. Without that, later changes would stay held back.
    EXPECT_EQ(message_of([&] { s->set(0, 4.0); }), "A failed");
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(s->get(0), 4.0);
    EXPECT_EQ(a->get(0), 4.0);  // stored before its callback failed
    EXPECT_EQ(b->get(0), 0.0);  // not reached

    // Inside an outer deferral the failure leaves the flag raised for the owner.
    g_notify_deferred = true;
    EXPECT_EQ(message_of([&] { s->set(0, 5.0); }), "A failed");
    EXPECT_TRUE(g_notify_deferred);
    k_Observer::flush_deferred();
    EXPECT_EQ(deliveries, 2);
}

}  // namespace

/*
 * Checks how observers subscribe to kinds of data and hear of changes, either at once or recorded
 * and delivered together by a flush. Most callbacks append the observer's name and the kind to a
 * log, and comparing whole logs pins the order of delivery and the absence of repeats. The lists
 * of publishers, pending subscriptions and changed kinds and the deferral flag are shared by the
 * whole process, so each test has to leave them usable for the next. A subscription attaches at
 * once when its kind is published already and waits otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/observer.hpp"

using enum k_Type_SystemData;

namespace {

using Log = std::vector<std::pair<std::string, k_Type_SystemData>>;

// The callback keeps a reference to the log but its own copy of the name, so the log must outlive
// the observer: declare it first.
std::unique_ptr<k_Observer> make(Log& log, const std::string& name, k_Type_SystemData kind) {
    return std::make_unique<k_Observer>(kind, [&log, name](k_Type_SystemData k) { log.emplace_back(name, k); });
}

bool pending_has(const k_Observer* o) {
    const auto& p = k_Observer::pending_subscribers();
    return std::find(p.begin(), p.end(), o) != p.end();
}

// The publishers the process holds already (the zoom state's, once something
// used it) set aside while a test builds a graph of its own: unpublished, and
// published again afterwards with the subscribers they had, in their order.
class Publishers_Aside {
public:
    // Copies all the lists first and unpublishes in a second pass, because unpublishing changes
    // the list of publishers and cuts the subscriptions that are to be kept. Left in place, these
    // publishers would keep the test's own from counting, since only the first publisher of a kind
    // does.
    Publishers_Aside() {
        for (k_Observer* p : k_Observer::publishers()) kept.emplace_back(p, p->get_subscribers());
        for (const auto& [p, subscribers] : kept) p->unpublish();
    }
    // Publishes before subscribing, so that each subscription attaches at once instead of waiting
    // in the pending list.
    ~Publishers_Aside() {
        for (const auto& [p, subscribers] : kept) {
            p->publish();
            for (k_Observer* s : subscribers) s->subscribe(p->get_kind());
        }
    }
    Publishers_Aside(const Publishers_Aside&) = delete;
    Publishers_Aside& operator=(const Publishers_Aside&) = delete;

private:
    // Plain pointers without ownership: the observers set aside must still exist when the
    // destructor runs.
    std::vector<std::pair<k_Observer*, std::vector<k_Observer*>>> kept;
};

// The system's wiring, built in the order the process-wide objects are built.
struct SystemGraph {
    // Members are destroyed in reverse order, so the graph's observers have given up their kinds
    // before the earlier publishers return; otherwise those would find the kinds taken.
    const Publishers_Aside aside;  // made first, gone last
    Log log;
    std::unique_ptr<k_Observer> zoom, settings, waves, glasses, seq, nonseq, fields, user_rays,
        analysis_rays, ref_rays;

    // Each kind is published before anyone subscribes to it, so nothing is left pending. The three
    // ray observers do not subscribe to WAVELENGTH: a change of it reaches them only through the
    // glasses.
    SystemGraph() {
        const k_Type_SystemData six[] = {SYSTEM_ZOOM, GLASS_HOUSE, FIELD, SEQ_SURF_DATA,
                                          NONSEQ_SURF_DATA, SYSTEM_SETTINGS};
        const k_Type_SystemData ref_six[] = {SYSTEM_ZOOM, GLASS_HOUSE, FIELD, SYSTEM_SETTINGS,
                                              SEQ_SURF_DATA, NONSEQ_SURF_DATA};
        zoom = make(log, "zoom", SYSTEM_ZOOM);
        settings = make(log, "settings", SYSTEM_SETTINGS);
        settings->publish();
        waves = make(log, "waves", WAVELENGTH);
        waves->publish();
        zoom->publish();
        glasses = make(log, "glasses", GLASS_HOUSE);
        glasses->publish();
        glasses->subscribe(WAVELENGTH);
        seq = make(log, "seq", SEQ_SURF_DATA);
        seq->publish();
        seq->subscribe(SYSTEM_ZOOM);
        nonseq = make(log, "nonseq", NONSEQ_SURF_DATA);
        nonseq->publish();
        nonseq->subscribe(SYSTEM_ZOOM);
        fields = make(log, "fields", FIELD);
        fields->publish();
        user_rays = make(log, "user_rays", USER_RAYS);
        user_rays->publish();
        for (auto k : six) user_rays->subscribe(k);
        // Of kind NONE, so it cannot be a publisher and nothing can depend on it.
        analysis_rays = make(log, "analysis_rays", NONE);
        for (auto k : six) analysis_rays->subscribe(k);
        ref_rays = make(log, "ref_rays", REF_RAYS);
        ref_rays->publish();
        for (auto k : ref_six) ref_rays->subscribe(k);
    }

    // With the flag set, notify only records the kind of o; the flush then delivers to what
    // depends on it, directly or through other kinds, and clears the flag.
    static void deferred(k_Observer& o) {
        g_notify_deferred = true;
        o.notify();
        k_Observer::flush_deferred();
    }
};

TEST(Observer, DeferredDeliveryGoesOnceToEachObserverInOrderOfItsKind) {
    SystemGraph g;
    // The glasses' callback only writes the log, yet the rays hear GLASS_HOUSE: the flush itself
    // follows the dependencies from kind to kind.
    SystemGraph::deferred(*g.waves);
    EXPECT_EQ(g.log, (Log{{"glasses", WAVELENGTH},
                          {"analysis_rays", GLASS_HOUSE},
                          {"user_rays", GLASS_HOUSE},
                          {"ref_rays", GLASS_HOUSE}}));

    g.log.clear();
    // The rays depend on SYSTEM_ZOOM, SEQ_SURF_DATA and NONSEQ_SURF_DATA, all affected here, and
    // get one call with MULTIPLE in place of three. seq and nonseq see a single changed kind and
    // get that one. nonseq comes before seq although it subscribed later, since the observer's own
    // kind sets the order.
    SystemGraph::deferred(*g.zoom);
    EXPECT_EQ(g.log, (Log{{"analysis_rays", MULTIPLE},
                          {"nonseq", SYSTEM_ZOOM},
                          {"seq", SYSTEM_ZOOM},
                          {"user_rays", MULTIPLE},
                          {"ref_rays", MULTIPLE}}));
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_TRUE(k_Observer::changed_kinds().empty());

    g.log.clear();
    // Without deferral only the direct subscribers are called, with the announced kind itself, so
    // MULTIPLE does not appear.
    g.zoom->notify();
    EXPECT_EQ(g.log, (Log{{"analysis_rays", SYSTEM_ZOOM},
                          {"nonseq", SYSTEM_ZOOM},
                          {"seq", SYSTEM_ZOOM},
                          {"user_rays", SYSTEM_ZOOM},
                          {"ref_rays", SYSTEM_ZOOM}}));
}

TEST(Observer, RecordingWhileDeferredAndTheEnabledSwitch) {
    SystemGraph g;
    // Three notices of one kind leave a single entry in the record.
    g_notify_deferred = true;
    g.waves->notify();
    g.waves->notify();
    g.waves->notify();
    EXPECT_EQ(k_Observer::changed_kinds(), std::vector<k_Type_SystemData>{WAVELENGTH});
    k_Observer::flush_deferred();

    g.log.clear();
    // A disabled observer is silent in both modes: it neither delivers at once nor leaves a kind
    // for the flush.
    g.fields->enabled = false;
    g.fields->notify();
    g_notify_deferred = true;
    g.fields->notify();
    EXPECT_TRUE(k_Observer::changed_kinds().empty());
    k_Observer::flush_deferred();  // nothing recorded: calls nothing, clears the flag
    EXPECT_TRUE(g.log.empty());
    EXPECT_FALSE(g_notify_deferred);
}

// Every announcement counts, delivered or recorded; a muted observer's none.
TEST(Observer, AnnouncementsCountEveryNoticeTaken) {
    SystemGraph g;
    // The counter runs on through the whole process, so only the difference is checked: one for
    // the immediate notice and one for the recorded one. The flush that delivers the latter adds
    // nothing.
    const std::uint64_t start = k_Observer::announcements();
    g.waves->notify();
    g_notify_deferred = true;
    g.waves->notify();
    k_Observer::flush_deferred();
    EXPECT_EQ(k_Observer::announcements() - start, 2u);
    g.fields->enabled = false;
    g.fields->notify();
    EXPECT_EQ(k_Observer::announcements() - start, 2u);
}

TEST(Observer, SelfAndCycleClosingSubscriptionsAreRefusedWithoutTrace) {
    SystemGraph g;
    const auto waves_kinds = g.waves->get_subscribed_kinds();
    g.waves->subscribe(WAVELENGTH);   // own kind
    g.waves->subscribe(GLASS_HOUSE);  // glasses depend on wavelengths
    g.waves->subscribe(REF_RAYS);     // reference rays depend on them through the glasses
    // A refused subscription must leave no kind with the subscriber, no entry with the publisher
    // and no pending request.
    EXPECT_EQ(g.waves->get_subscribed_kinds(), waves_kinds);
    EXPECT_TRUE(g.glasses->get_subscribers().size() == 3u);
    EXPECT_TRUE(g.ref_rays->get_subscribers().empty());
    EXPECT_FALSE(pending_has(g.waves.get()));

    g.glasses->subscribe(WAVELENGTH);  // twice is once
    EXPECT_EQ(g.glasses->get_subscribed_kinds(), std::vector<k_Type_SystemData>{WAVELENGTH});
    EXPECT_EQ(g.waves->get_subscribers().size(), 1u);

    EXPECT_EQ(g.user_rays->observed_kinds_text(),
              "SYSTEM_ZOOM \nGLASS_HOUSE \nFIELD \nSEQ_SURF_DATA \nNONSEQ_SURF_DATA \n"
              "SYSTEM_SETTINGS \n");
    k_Observer diag;
    diag.subscribe(FIELD);
    // REF_RAYS has a publisher in this graph, so UNKNOWN in the text comes from naming the kind
    // and not from a missing publisher.
    diag.subscribe(REF_RAYS);
    EXPECT_EQ(diag.observed_kinds_text(), "FIELD \nUNKNOWN \n");
}

TEST(Observer, PendingSubscriptionsAreAttachedOnPublish) {
    Log log;
    auto waiter = make(log, "waiter", USER_RAYS);
    waiter->subscribe(FIELD);
    waiter->subscribe(SEQ_SURF_DATA);
    // A reference to the live list, so the later checks see it change. One observer waiting for
    // two kinds has two entries.
    const auto& pend = k_Observer::pending_subscribers();
    EXPECT_EQ(std::count(pend.begin(), pend.end(), waiter.get()), 2);

    auto fields = make(log, "fields", FIELD);
    fields->publish();
    EXPECT_EQ(std::count(pend.begin(), pend.end(), waiter.get()), 1);
    EXPECT_EQ(fields->get_subscribers(), std::vector<k_Observer*>{waiter.get()});
    // A kind still pending is listed as well. FIELD was asked for first but now stands last,
    // because attaching it puts it at the end.
    EXPECT_EQ(waiter->get_subscribed_kinds(), (std::vector<k_Type_SystemData>{SEQ_SURF_DATA, FIELD}));
    fields->notify();
    EXPECT_EQ(log, (Log{{"waiter", FIELD}}));

    // By now waiter is attached to fields and still pending for SEQ_SURF_DATA, so both sorts of
    // link have to go.
    waiter.reset();  // destruction leaves no trace anywhere
    EXPECT_TRUE(pend.empty());
    EXPECT_TRUE(fields->get_subscribers().empty());
}

TEST(Observer, APendingSubscriptionThatWouldCloseACycleIsDroppedOnPublish) {
    Log log;
    auto r = make(log, "r", FIELD);       // will depend on WAVELENGTH
    auto q = make(log, "q", WAVELENGTH);  // will depend on FIELD
    r->subscribe(WAVELENGTH);             // pending
    q->subscribe(FIELD);                  // pending
    // The check counts q's request for FIELD although it is still pending: r, of kind FIELD, would
    // depend on WAVELENGTH while q, of that kind, waits for FIELD. Only r's request is dropped,
    // which leaves q's free to attach when r publishes.
    q->publish();                         // r's subscription would close the cycle
    EXPECT_TRUE(r->get_subscribed_kinds().empty());
    EXPECT_TRUE(q->get_subscribers().empty());
    r->publish();
    EXPECT_EQ(r->get_subscribers(), std::vector<k_Observer*>{q.get()});
    EXPECT_TRUE(k_Observer::pending_subscribers().empty());
}

TEST(Observer, OnlyTheFirstPublisherOfAKindCountsAndUnpublishCutsSubscribers) {
    SystemGraph g;
    k_Observer none_kind(NONE);
    none_kind.publish();
    Log log2;
    auto second = make(log2, "second", FIELD);
    second->publish();
    const auto& pubs = k_Observer::publishers();
    EXPECT_EQ(std::count(pubs.begin(), pubs.end(), &none_kind), 0);
    EXPECT_EQ(std::count(pubs.begin(), pubs.end(), second.get()), 0);

    // An immediate notice goes to the announcer's own subscribers, and a publisher that was not
    // accepted has none. A deferred one keeps only the kind, which is why the next call does reach
    // somebody.
    second->notify();
    EXPECT_TRUE(g.log.empty());
    SystemGraph::deferred(*second);  // recorded as FIELD: the real publisher's subscribers
    EXPECT_EQ(g.log, (Log{{"analysis_rays", FIELD}, {"user_rays", FIELD}, {"ref_rays", FIELD}}));

    g.log.clear();
    g.fields->unpublish();
    EXPECT_EQ(std::count(g.user_rays->get_subscribed_kinds().begin(),
                         g.user_rays->get_subscribed_kinds().end(), FIELD),
              0);
    // Unpublishing cut the subscriptions without turning them into pending ones, so the new
    // publisher has nothing to pick up.
    second->publish();  // a later publisher does not reach the former subscribers
    EXPECT_TRUE(second->get_subscribers().empty());
    second->notify();
    EXPECT_TRUE(g.log.empty());

    unpublish_all();
    EXPECT_TRUE(k_Observer::publishers().empty());
    EXPECT_TRUE(g.ref_rays->get_subscribed_kinds().empty());
}

TEST(Observer, AThrowingSubscriberDuringFlushStillEndsTheDeferral) {
    SystemGraph g;
    // This replaces the logging callback, so seq is absent from the log. The flush holds the
    // exception back until the rest have been called: user_rays and ref_rays come after seq and
    // still hear.
    g.seq->set_callback([](k_Type_SystemData) { throw std::runtime_error("retrace failed"); });
    g_notify_deferred = true;
    g.zoom->notify();
    EXPECT_THROW(k_Observer::flush_deferred(), std::runtime_error);
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_TRUE(k_Observer::changed_kinds().empty());
    // The others affected by the change still heard of it.
    EXPECT_EQ(g.log, (Log{{"analysis_rays", MULTIPLE},
                          {"nonseq", SYSTEM_ZOOM},
                          {"user_rays", MULTIPLE},
                          {"ref_rays", MULTIPLE}}));
    g.log.clear();
    g.fields->notify();  // later changes are announced at once again
    EXPECT_EQ(g.log.size(), 3u);
}

// The glasses announce GLASS_HOUSE from their WAVELENGTH callback: that kind was
// collected with the flush, so nothing downstream hears of it twice.
TEST(Observer, AnAnnouncementOfACollectedKindDuringAFlushIsNotDeliveredAgain) {
    SystemGraph g;
    g.glasses->set_callback([&](k_Type_SystemData k) {
        g.log.emplace_back("glasses", k);
        // During the flush this notice is held back like any deferred one; immediate delivery
        // would put a second set of GLASS_HOUSE entries into the log.
        g.glasses->notify();
    });
    SystemGraph::deferred(*g.waves);
    EXPECT_EQ(g.log, (Log{{"glasses", WAVELENGTH},
                          {"analysis_rays", GLASS_HOUSE},
                          {"user_rays", GLASS_HOUSE},
                          {"ref_rays", GLASS_HOUSE}}));
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_TRUE(k_Observer::changed_kinds().empty());
}

// A kind that nothing upstream of it changed, announced during the flush, is
// delivered once after it; what that last delivery announces is dropped, so
// observers that keep announcing to one another cannot run for ever.
TEST(Observer, AnAnnouncementOfAKindNotCollectedIsDeliveredOnceAfterTheFlush) {
    SystemGraph g;
    int seq_calls = 0;
    g.seq->set_callback([&](k_Type_SystemData k) {
        g.log.emplace_back("seq", k);
        ++seq_calls;
        // FIELD does not depend on SYSTEM_ZOOM, so the flush has not collected it; the three FIELD
        // entries at the end of the log come from this call.
        g.fields->notify();
    });
    g.user_rays->set_callback([&](k_Type_SystemData k) {
        g.log.emplace_back("user_rays", k);
        // Dropped both times: during the flush SYSTEM_ZOOM is already collected, and on the later
        // FIELD call the notice comes from the last delivery. Another round would call seq again,
        // which the count of 1 rules out.
        g.zoom->notify();
    });
    SystemGraph::deferred(*g.zoom);
    EXPECT_EQ(g.log, (Log{{"analysis_rays", MULTIPLE},
                          {"nonseq", SYSTEM_ZOOM},
                          {"seq", SYSTEM_ZOOM},
                          {"user_rays", MULTIPLE},
                          {"ref_rays", MULTIPLE},
                          {"analysis_rays", FIELD},
                          {"user_rays", FIELD},
                          {"ref_rays", FIELD}}));
    EXPECT_EQ(seq_calls, 1);
    EXPECT_FALSE(g_notify_deferred);
    EXPECT_TRUE(k_Observer::changed_kinds().empty());
}

// The one guard that holds notices back: the outermost delivers once, nested
// holds deliver nothing, and a hold left by an exception still delivers and ends
// the deferral while the exception goes on.
TEST(Observer, NoticeHoldDeliversOnceAtTheOutermostLevel) {
    SystemGraph g;
    {
        k_NoticeHold outer;
        g.fields->notify();
        {
            k_NoticeHold inner;
            g.fields->notify();
            inner.deliver();
            EXPECT_TRUE(g.log.empty());
            EXPECT_TRUE(g_notify_deferred);
        }
        // Delivers the two notices as one, with an entry for each of the three ray observers. The
        // destructor that follows must add none.
        outer.deliver();
    }
    EXPECT_EQ(g.log.size(), 3u);
    EXPECT_FALSE(g_notify_deferred);

    g.log.clear();
    // No deliver call is reached here: the hold's destructor delivers while the exception passes
    // through.
    EXPECT_THROW(
        {
            k_NoticeHold hold;
            g.fields->notify();
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    EXPECT_EQ(g.log.size(), 3u);
    EXPECT_FALSE(g_notify_deferred);

    // A subscriber's failure reaches the caller on the normal path only.
    g.log.clear();
    g.ref_rays->set_callback([](k_Type_SystemData) { throw std::logic_error("recompute failed"); });
    EXPECT_THROW(
        {
            k_NoticeHold hold;
            g.fields->notify();
            hold.deliver();
        },
        std::logic_error);
    // The failure of ref_rays now arises while another exception is unwinding, where letting it
    // out of the destructor would end the program. It is swallowed, and the exception of the work
    // arrives.
    EXPECT_THROW(
        {
            k_NoticeHold hold;
            g.fields->notify();
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    EXPECT_FALSE(g_notify_deferred);
}

// The one guard of a restore: muted while it runs, one announcement at its end,
// and one too when it fails half-way (a subscriber's failure then swallowed, so
// that the restore's own failure reaches the caller); unarmed, none on failure;
// none at all for an observer muted before.
TEST(Observer, AnnounceOnceAnnouncesOnceOnEveryWayOut) {
    SystemGraph g;
    {
        // Mutes fields until finish, so the two notices below are lost rather than recorded, and
        // finish sends the only announcement.
        k_AnnounceOnce announce(*g.fields);
        g.fields->notify();
        g.fields->notify();
        EXPECT_TRUE(g.log.empty());
        announce.finish();
    }
    EXPECT_EQ(g.log, (Log{{"analysis_rays", FIELD}, {"user_rays", FIELD}, {"ref_rays", FIELD}}));
    EXPECT_TRUE(g.fields->enabled);

    g.log.clear();
    // finish is not reached, so the guard's destructor makes the announcement and switches fields
    // on again.
    EXPECT_THROW(
        {
            k_AnnounceOnce announce(*g.fields);
            throw std::runtime_error("restore failed");
        },
        std::runtime_error);
    EXPECT_EQ(g.log.size(), 3u);
    EXPECT_TRUE(g.fields->enabled);

    g.log.clear();
    // The second argument leaves the guard unarmed: the failure is not announced, but the switch
    // still returns to its former state.
    EXPECT_THROW(
        {
            k_AnnounceOnce announce(*g.fields, false);
            throw std::runtime_error("refused before any change");
        },
        std::runtime_error);
    EXPECT_TRUE(g.log.empty());
    EXPECT_TRUE(g.fields->enabled);

    g.ref_rays->set_callback([](k_Type_SystemData) { throw std::logic_error("recompute failed"); });
    EXPECT_THROW(
        {
            k_AnnounceOnce announce(*g.fields);
            announce.finish();
        },
        std::logic_error);
    EXPECT_THROW(
        {
            k_AnnounceOnce announce(*g.fields);
            throw std::runtime_error("restore failed");
        },
        std::runtime_error);

    g.log.clear();
    // An empty callback throws when it is called, so this part would also fail if the guard of a
    // muted observer reached ref_rays.
    g.ref_rays->set_callback({});
    g.fields->enabled = false;
    {
        k_AnnounceOnce announce(*g.fields);
        announce.finish();
    }
    EXPECT_TRUE(g.log.empty());
    EXPECT_FALSE(g.fields->enabled);
    g.fields->enabled = true;
}

TEST(Observer, ImmediateDeliveryStopsAtAThrowingSubscriberAndAnEmptyCallback) {
    Log log;
    auto pub = make(log, "pub", FIELD);
    pub->publish();
    // Kind NONE puts a ahead of b, whose kind is USER_RAYS. Its exception goes straight to the
    // caller and b is not called, unlike in a flush, where the others still hear.
    auto a = std::make_unique<k_Observer>(NONE, [](k_Type_SystemData) { throw std::runtime_error("a"); });
    auto b = make(log, "b", USER_RAYS);
    a->subscribe(FIELD);
    b->subscribe(FIELD);
    EXPECT_THROW(pub->notify(), std::runtime_error);
    EXPECT_TRUE(log.empty());

    a.reset();
    // A callback that is given but empty is still called, and std::bad_function_call reaches the
    // announcer's caller.
    k_Observer empty(REF_RAYS, k_Observer::Callback());
    empty.subscribe(FIELD);
    EXPECT_THROW(pub->notify(), std::bad_function_call);
}

TEST(Observer, ObserversWithdrawnOrDestroyedDuringDeliveryAreSkipped) {
    Log log;
    auto pub = make(log, "pub", FIELD);
    pub->publish();
    std::unique_ptr<k_Observer> late = make(log, "late", REF_RAYS);
    std::unique_ptr<k_Observer> leaver = make(log, "leaver", USER_RAYS);
    // SYSTEM_ZOOM comes before USER_RAYS and REF_RAYS in the order of delivery, so killer runs
    // while leaver and late are still to be called. Delivery has to check that each observer is
    // still subscribed just before calling it; a plain list copied at the start would hold a
    // dangling pointer to late.
    auto killer = std::make_unique<k_Observer>(SYSTEM_ZOOM, [&](k_Type_SystemData k) {
        log.emplace_back("killer", k);
        late.reset();
        leaver->unsubscribe(FIELD);
    });
    killer->subscribe(FIELD);
    leaver->subscribe(FIELD);
    late->subscribe(FIELD);

    pub->notify();
    EXPECT_EQ(log, (Log{{"killer", FIELD}}));

    log.clear();
    late = make(log, "late", REF_RAYS);
    late->subscribe(FIELD);
    leaver->subscribe(FIELD);
    // The same again through the flush, with late made anew because the first round destroyed it.
    g_notify_deferred = true;
    pub->notify();
    k_Observer::flush_deferred();
    EXPECT_EQ(log, (Log{{"killer", FIELD}}));

    // A subscriber that destroys the announcer, and one that destroys itself.
    log.clear();
    // The announcer goes away inside its own notify, which must not touch it afterwards. leaver
    // stands after killer and is not called, because the destruction cut its subscription.
    killer->set_callback([&](k_Type_SystemData) { pub.reset(); });
    leaver->subscribe(FIELD);
    pub->notify();
    EXPECT_EQ(pub, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(killer->get_subscribed_kinds().empty());

    auto self = std::make_unique<k_Observer>(NONE);
    // FIELD is free again because pub is gone, so pub2 is accepted as its publisher.
    auto pub2 = make(log, "pub2", FIELD);
    pub2->publish();
    // self, of kind NONE, is called first and destroys the observer whose callback is running;
    // delivery must survive this and go on to leaver.
    self->set_callback([&](k_Type_SystemData) { self.reset(); });
    self->subscribe(FIELD);
    leaver->subscribe(FIELD);
    pub2->notify();
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(log, (Log{{"leaver", FIELD}}));
}

TEST(Observer, DestroyingAPublisherDisconnectsItsSubscribers) {
    SystemGraph g;
    // Both ends of each link go: waves loses its subscriber and the ray observers lose
    // GLASS_HOUSE. WAVELENGTH reached them only through the glasses, so the deferred notice below
    // finds nobody.
    g.glasses.reset();
    EXPECT_TRUE(g.waves->get_subscribers().empty());
    EXPECT_EQ(std::count(g.ref_rays->get_subscribed_kinds().begin(),
                         g.ref_rays->get_subscribed_kinds().end(), GLASS_HOUSE),
              0);
    SystemGraph::deferred(*g.waves);
    EXPECT_TRUE(g.log.empty());
}

}  // namespace

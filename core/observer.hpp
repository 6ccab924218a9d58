#pragma once
// Change notification between the parts of the system model.
//
// Every kind of system data has at most one publisher: the observer held by the
// object that owns that data, which announces each change with notify(). Other
// observers subscribe to kinds and have their callback called with a kind when it
// changes. While g_notify_deferred is set announcements are only recorded;
// flush_deferred() then adds every kind downstream of a recorded one and calls each
// affected observer once, in ascending order of the kind it publishes (MULTIPLE
// when it is reached through several kinds).
//
// There is one graph in the process. Its lists live in storage that is never
// released, so observers destroyed at exit always find it intact. Deliveries walk
// a snapshot and skip observers that withdrew (or were destroyed) meanwhile.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/system_data_kind.hpp"

// Set by code that batches changes; cleared only by k_Observer::flush_deferred.
extern bool g_notify_deferred;

class k_Observer {
public:
    using Callback = std::function<void(k_Type_SystemData)>;

    k_Observer();
    explicit k_Observer(k_Type_SystemData kind);
    explicit k_Observer(Callback callback);
    k_Observer(k_Type_SystemData kind, Callback callback);
    ~k_Observer();

    k_Observer(const k_Observer&) = delete;
    k_Observer& operator=(const k_Observer&) = delete;
    k_Observer(k_Observer&&) = delete;
    k_Observer& operator=(k_Observer&&) = delete;

    // Register as the publisher of kind(); nothing for NONE or when the kind already
    // has a publisher. Pending subscriptions to the kind are attached (or dropped
    // when they would close a cycle).
    void publish();
    // Stop publishing; every subscriber loses its subscription to this kind.
    void unpublish();
    // Subscribe to a kind; refused silently for the own kind or a cycle. Pending
    // while the kind has no publisher.
    void subscribe(k_Type_SystemData k);
    void unsubscribe(k_Type_SystemData k);
    void unsubscribe_all();

    // Announce a change of kind(): immediately to the direct subscribers, or
    // recorded while g_notify_deferred is set. Nothing while !enabled.
    void notify();

    // Deliver what was recorded while deferred, then clear the record and the flag.
    // Every kind downstream of a recorded one is collected first, and each affected
    // observer is called once. A kind announced by a callback during the delivery
    // is not delivered again when it was collected; one that was not (nothing
    // upstream of it had changed) is delivered once after the others, and what is
    // announced during that last delivery is dropped. The record and the flag are
    // cleared whatever happens; when callbacks throw, the remaining calls are still
    // made and the first exception is rethrown.
    static void flush_deferred();
    // How many announcements notify() has taken (delivered or recorded) since
    // the start: a caller compares two counts to learn whether anything
    // announced a change between them.
    static std::uint64_t announcements();

    // One line per subscribed kind, the kind's name and a blank ("UNKNOWN " for
    // kinds without a name here).
    std::string observed_kinds_text() const;

    k_Type_SystemData get_kind() const { return kind; }
    const std::vector<k_Type_SystemData>& get_subscribed_kinds() const { return subscribed_kinds; }
    const std::vector<k_Observer*>& get_subscribers() const { return subscribers; }
    void set_callback(Callback cb) { callback = std::move(cb); }

    // Read-only views of the process-wide graph.
    static const std::vector<k_Observer*>& publishers();
    static const std::vector<k_Observer*>& pending_subscribers();
    static const std::vector<k_Type_SystemData>& changed_kinds();

private:
    struct Delivery;
    friend struct Delivery;

    static k_Observer* find_publisher(k_Type_SystemData k);
    bool no_cycle(k_Type_SystemData k, std::vector<k_Type_SystemData>& path) const;
    void add_subscriber(k_Observer* o);
    void on_notify(k_Type_SystemData k);
    void mark_changed();
    void take_pending();

    std::vector<k_Observer*> subscribers;
    std::vector<k_Type_SystemData> subscribed_kinds;

public:
    // While false, notify() announces and records nothing.
    bool enabled = true;

private:
    k_Type_SystemData kind = k_Type_SystemData::NONE;
    Callback callback;
    std::uint64_t serial;              // tells a live observer from a reused address
    Delivery* deliveries = nullptr;    // notify() frames running on this observer
};

// Switches an observer's announcements off for a scope and puts its switch back
// on every way out.
class k_MuteObserver {
public:
    explicit k_MuteObserver(k_Observer& o) : observer(o), saved(o.enabled) { o.enabled = false; }
    k_MuteObserver(const k_MuteObserver&) = delete;
    k_MuteObserver& operator=(const k_MuteObserver&) = delete;
    ~k_MuteObserver() { observer.enabled = saved; }

private:
    k_Observer& observer;
    bool saved;
};

// Mutes an observer for a restore or a compound change and announces once at
// its end: finish() puts the switch back and announces (a subscriber's failure
// reaches the caller); a scope left without finish(), by an exception, puts it
// back and announces too, swallowing a subscriber's failure, so that what
// listens hears of what the change did before it failed and the caller hears
// of the failure itself. Made unarmed, it announces on failure only once
// arm() says the data has changed. Nothing is announced when the observer was
// muted before.
class k_AnnounceOnce {
public:
    explicit k_AnnounceOnce(k_Observer& o, bool armed_ = true) : observer(o), saved(o.enabled), armed(armed_) {
        o.enabled = false;
    }
    k_AnnounceOnce(const k_AnnounceOnce&) = delete;
    k_AnnounceOnce& operator=(const k_AnnounceOnce&) = delete;
    void arm() { armed = true; }
    void finish() {
        done = true;
        observer.enabled = saved;
        observer.notify();
    }
    ~k_AnnounceOnce() {
        if (done) return;
        observer.enabled = saved;
        if (!armed) return;
        try {
            observer.notify();
        } catch (...) {
            // the caller hears of the change's own failure
        }
    }

private:
    k_Observer& observer;
    bool saved;
    bool armed;
    bool done = false;
};

// Holds change notices back for a scope: raises g_notify_deferred and, when it was
// not raised before (the outermost hold), delivers what was recorded once at the
// end. deliver() ends the hold on the normal path and lets a subscriber's error
// reach the caller; a hold left by an exception delivers in its destructor and
// swallows a subscriber's error, so that the caller hears of its own failure.
// Either way the deferral ends. A nested hold delivers nothing: the outermost does.
class k_NoticeHold {
public:
    k_NoticeHold() noexcept : outermost(!g_notify_deferred) { g_notify_deferred = true; }
    k_NoticeHold(const k_NoticeHold&) = delete;
    k_NoticeHold& operator=(const k_NoticeHold&) = delete;
    ~k_NoticeHold();
    void deliver();

private:
    bool outermost;
};

// Unpublish every registered publisher, in registration order.
void unpublish_all();

#include "core/observer.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/listing_stream.hpp"

using enum k_Type_SystemData;

bool g_notify_deferred = false;

namespace {

// The process-wide graph. Allocated once and never released: observers that are
// destroyed during exit still unlink themselves from it.
struct Graph {
    std::vector<k_Observer*> publishers;
    std::vector<k_Observer*> pending;
    std::vector<k_Type_SystemData> changed;
};

Graph& graph() {
    static Graph* g = new Graph;
    return *g;
}

std::uint64_t g_next_serial = 0;
bool g_flushing = false;

template <class V, class X>
bool contains(const V& v, const X& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

template <class V, class X>
void erase_first(V& v, const X& x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

bool subscriber_less(const k_Observer* a, const k_Observer* b) {
    if (a->get_kind() != b->get_kind()) return a->get_kind() < b->get_kind();
    return std::less<const k_Observer*>()(a, b);
}

void erase_publisher(k_Observer* o) { erase_first(graph().publishers, o); }
void erase_pending(k_Observer* o) { erase_first(graph().pending, o); }

bool is_publisher(const k_Observer* o) { return contains(graph().publishers, o); }

// Every kind downstream of k, depth first; a kind reached along two paths stands
// twice. A kind already on the current path ends the walk there, so even a graph
// that became cyclic by unusual re-publishing cannot recurse without end.
void dependent_kinds(k_Type_SystemData k, std::vector<k_Type_SystemData>& out,
                     std::vector<k_Type_SystemData>& path) {
    k_Observer* p = nullptr;
    for (k_Observer* o : graph().publishers)
        if (o->get_kind() == k) { p = o; break; }
    if (p == nullptr || contains(path, k)) return;
    path.push_back(k);
    for (k_Observer* s : p->get_subscribers()) {
        if (is_publisher(s) && !s->get_subscribers().empty()) {
            out.push_back(s->get_kind());
            dependent_kinds(s->get_kind(), out, path);
        }
    }
    path.pop_back();
}

}  // namespace

// A notify() running on one observer. The observer's destructor marks every frame
// of its own, so a callback that destroys the announcer ends the walk safely.
struct k_Observer::Delivery {
    explicit Delivery(k_Observer* o) : owner(o), prev(o->deliveries) { o->deliveries = this; }
    ~Delivery() {
        if (!owner_gone) owner->deliveries = prev;
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    k_Observer* owner;
    Delivery* prev;
    bool owner_gone = false;
};

k_Observer::k_Observer() : k_Observer(NONE) {}

k_Observer::k_Observer(k_Type_SystemData k)
    : kind(k), callback([](k_Type_SystemData) {}), serial(++g_next_serial) {}

k_Observer::k_Observer(Callback cb) : k_Observer(NONE, std::move(cb)) {}

k_Observer::k_Observer(k_Type_SystemData k, Callback cb)
    : kind(k), callback(std::move(cb)), serial(++g_next_serial) {}

k_Observer::~k_Observer() {
    for (Delivery* d = deliveries; d != nullptr; d = d->prev) d->owner_gone = true;
    const std::vector<k_Type_SystemData> kinds = subscribed_kinds;
    for (k_Type_SystemData k : kinds) unsubscribe(k);
    const std::vector<k_Observer*> subs = subscribers;
    for (k_Observer* s : subs) s->unsubscribe(kind);
    subscribers.clear();
    erase_publisher(this);
    // A pending entry can only remain if the lists were inconsistent; drop all.
    auto& pend = graph().pending;
    pend.erase(std::remove(pend.begin(), pend.end(), this), pend.end());
}

const std::vector<k_Observer*>& k_Observer::publishers() { return graph().publishers; }
const std::vector<k_Observer*>& k_Observer::pending_subscribers() { return graph().pending; }
const std::vector<k_Type_SystemData>& k_Observer::changed_kinds() { return graph().changed; }

k_Observer* k_Observer::find_publisher(k_Type_SystemData k) {
    for (k_Observer* o : graph().publishers)
        if (o->kind == k) return o;
    return nullptr;
}

void k_Observer::publish() {
    if (kind == NONE) return;
    if (find_publisher(kind) != nullptr) return;
    graph().publishers.push_back(this);
    take_pending();
}

void k_Observer::take_pending() {
    std::vector<k_Observer*> taken;
    for (k_Observer* o : graph().pending)
        if (contains(o->subscribed_kinds, kind) && !contains(taken, o)) taken.push_back(o);
    for (k_Observer* o : taken) {
        erase_first(o->subscribed_kinds, kind);
        erase_pending(o);
    }
    for (k_Observer* o : taken) o->subscribe(kind);
}

bool k_Observer::no_cycle(k_Type_SystemData k, std::vector<k_Type_SystemData>& path) const {
    const k_Observer* p = find_publisher(k);
    if (p == nullptr || contains(path, k)) return true;
    path.push_back(k);
    for (k_Type_SystemData kk : p->subscribed_kinds) {
        if (kk == kind) return false;
        if (!no_cycle(kk, path)) return false;
    }
    path.pop_back();
    return true;
}

void k_Observer::subscribe(k_Type_SystemData k) {
    if (contains(subscribed_kinds, k)) return;
    if (k_Observer* p = find_publisher(k)) {
        std::vector<k_Type_SystemData> path;
        if (k == kind || !no_cycle(k, path)) return;
        subscribed_kinds.reserve(subscribed_kinds.size() + 1);
        p->add_subscriber(this);
        subscribed_kinds.push_back(k);
    } else {
        subscribed_kinds.reserve(subscribed_kinds.size() + 1);
        graph().pending.push_back(this);
        subscribed_kinds.push_back(k);
    }
}

void k_Observer::add_subscriber(k_Observer* o) {
    subscribers.push_back(o);
    std::sort(subscribers.begin(), subscribers.end(), subscriber_less);
}

void k_Observer::unsubscribe(k_Type_SystemData k) {
    if (!contains(subscribed_kinds, k)) return;
    erase_first(subscribed_kinds, k);
    if (k_Observer* p = find_publisher(k))
        erase_first(p->subscribers, this);
    else
        erase_pending(this);
}

void k_Observer::unsubscribe_all() {
    const std::vector<k_Type_SystemData> kinds = subscribed_kinds;
    for (k_Type_SystemData k : kinds) unsubscribe(k);
}

void k_Observer::unpublish() {
    if (!is_publisher(this)) return;
    const std::vector<k_Observer*> subs = subscribers;
    for (k_Observer* s : subs) s->unsubscribe(kind);
    erase_publisher(this);
}

void k_Observer::mark_changed() {
    auto& changed = graph().changed;
    if (!contains(changed, kind)) changed.push_back(kind);
}

void k_Observer::on_notify(k_Type_SystemData k) {
    if (!contains(subscribed_kinds, k)) return;
    const Callback cb = callback;  // the observer may be destroyed by its own callback
    cb(k);
}

namespace {
std::uint64_t g_announcements = 0;
}  // namespace

std::uint64_t k_Observer::announcements() { return g_announcements; }

void k_Observer::notify() {
    if (!enabled) return;
    ++g_announcements;
    if (g_notify_deferred) {
        mark_changed();
        return;
    }
    std::vector<std::pair<k_Observer*, std::uint64_t>> snapshot;
    snapshot.reserve(subscribers.size());
    for (k_Observer* s : subscribers) snapshot.emplace_back(s, s->serial);
    const k_Type_SystemData k = kind;
    Delivery frame(this);
    for (const auto& [s, sn] : snapshot) {
        if (frame.owner_gone) return;
        // Still subscribed (hence alive), and not a new observer at a reused address.
        if (!contains(subscribers, s) || s->serial != sn) continue;
        s->on_notify(k);
    }
}

void k_Observer::flush_deferred() {
    if (g_flushing) return;  // a callback's own flush: the running one ends the batch
    g_flushing = true;
    struct EndOfFlush {
        ~EndOfFlush() {
            graph().changed.clear();
            g_notify_deferred = false;
            g_flushing = false;
        }
    } end_of_flush;

    auto& changed = graph().changed;
    std::exception_ptr first_error;

    // Delivers the kinds of batch and every kind downstream of them, each affected
    // observer once (MULTIPLE when reached through several kinds); returns the
    // kinds delivered.
    auto deliver = [&first_error](std::vector<k_Type_SystemData> batch) {
        const std::vector<k_Type_SystemData> recorded = batch;
        for (k_Type_SystemData k : recorded) {
            std::vector<k_Type_SystemData> deps, path;
            dependent_kinds(k, deps, path);
            for (k_Type_SystemData d : deps)
                if (!contains(batch, d)) batch.push_back(d);
        }
        struct Call {
            k_Observer* subscriber;
            std::uint64_t serial;
            k_Type_SystemData kind;
            std::vector<k_Type_SystemData> through;
        };
        std::vector<Call> calls;
        for (k_Type_SystemData k : batch) {
            const k_Observer* p = find_publisher(k);
            if (p == nullptr) continue;
            for (k_Observer* s : p->subscribers) calls.push_back({s, s->serial, k, {k}});
        }
        std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
            return subscriber_less(a.subscriber, b.subscriber);
        });
        std::vector<Call> merged;
        for (Call& c : calls) {
            if (!merged.empty() && merged.back().subscriber == c.subscriber) {
                merged.back().kind = MULTIPLE;
                merged.back().through.push_back(c.kind);
            } else {
                merged.push_back(std::move(c));
            }
        }
        for (const Call& c : merged) {
            // Skip an observer that has withdrawn from every kind it was reached
            // through (a destroyed observer has withdrawn from all of them).
            bool live = false;
            for (k_Type_SystemData k : c.through) {
                const k_Observer* p = find_publisher(k);
                if (p != nullptr && contains(p->subscribers, c.subscriber) &&
                    c.subscriber->serial == c.serial) {
                    live = true;
                    break;
                }
            }
            if (!live) continue;
            try {
                const Callback cb = c.subscriber->callback;
                cb(c.kind);
            } catch (...) {
                if (!first_error) first_error = std::current_exception();
            }
        }
        return batch;
    };

    std::vector<k_Type_SystemData> first = changed;
    changed.clear();
    const std::vector<k_Type_SystemData> collected = deliver(std::move(first));
    // What the callbacks announced: a kind collected above has been delivered to
    // everything it affects; only a kind nothing upstream had changed is new.
    std::vector<k_Type_SystemData> late;
    for (k_Type_SystemData k : changed)
        if (!contains(collected, k)) late.push_back(k);
    changed.clear();
    if (!late.empty()) deliver(std::move(late));  // its own announcements are dropped
    if (first_error) std::rethrow_exception(first_error);
}

k_NoticeHold::~k_NoticeHold() {
    if (!outermost) return;
    try {
        k_Observer::flush_deferred();
    } catch (...) {
        // Reached by an exception: that failure is the one the caller hears of.
    }
    g_notify_deferred = false;
}

void k_NoticeHold::deliver() {
    if (!outermost) return;
    outermost = false;
    k_Observer::flush_deferred();
}

std::string k_Observer::observed_kinds_text() const {
    k_oStringStrm s;
    for (k_Type_SystemData k : subscribed_kinds) {
        switch (k) {
            case SYSTEM_ZOOM: s << "SYSTEM_ZOOM "; break;
            case WAVELENGTH: s << "WAVELENGTH "; break;
            case GLASS_HOUSE: s << "GLASS_HOUSE "; break;
            case NONE: s << "NONE "; break;
            case NONSEQ_SURF_DATA: s << "NONSEQ_SURF_DATA "; break;
            case SEQ_SURF_DATA: s << "SEQ_SURF_DATA "; break;
            case FIELD: s << "FIELD "; break;
            case SYSTEM_SETTINGS: s << "SYSTEM_SETTINGS "; break;
            default: s << "UNKNOWN "; break;
        }
        s << '\n';
    }
    return s.str();
}

void unpublish_all() {
    const std::vector<k_Observer*> pubs = k_Observer::publishers();
    for (k_Observer* p : pubs)
        if (contains(k_Observer::publishers(), p)) p->unpublish();
}

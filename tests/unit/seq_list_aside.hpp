#pragma once
// The system's sequential list set aside while a test gives surfaces of its
// own the labels the system's surfaces hold ("SZX S 1", "GLS2 S 1"): the ids a
// parameter registers under for reactions are process-wide, so the system's
// surfaces would be in the way. Empty meanwhile, and no publisher of
// SEQ_SURF_DATA, so that a test list of that kind is one (as in a process
// where the system's list was never made); the default system again
// afterwards, with the subscribers it had and those that subscribed to the
// test list meanwhile (the process-wide parts a test made).
#include <algorithm>
#include <vector>

#include "core/observer.hpp"
#include "surfaces/seq_surf_list.hpp"

class Seq_List_Aside {
public:
    Seq_List_Aside() {
        g_seq_surf_list.del_all();
        k_Observer& o = g_seq_surf_list.get_observer();
        subscribers = o.get_subscribers();
        o.unpublish();
    }
    // The subscribers of the test list but `own`, taken before it goes.
    void keep_subscribers(const k_Observer& test_list, const k_Observer* own) {
        for (k_Observer* s : test_list.get_subscribers())
            if (s != own && std::find(subscribers.begin(), subscribers.end(), s) == subscribers.end())
                subscribers.push_back(s);
    }
    ~Seq_List_Aside() {
        k_Observer& o = g_seq_surf_list.get_observer();
        o.publish();
        for (k_Observer* s : subscribers) s->subscribe(o.get_kind());
        g_seq_surf_list.reset();
    }
    Seq_List_Aside(const Seq_List_Aside&) = delete;
    Seq_List_Aside& operator=(const Seq_List_Aside&) = delete;

private:
    std::vector<k_Observer*> subscribers;
};


#pragma once
// Mementos: closures, taken from an item or a list, that bring that item or list
// back to the state it had when the memento was taken. Restoring runs in two
// phases: values first (flag false), reactions second (flag true), so that every
// item that can be a reaction source exists before any reaction is set up again.
//
// A memento owns what it captured and is not consumed by being invoked: the same
// memento may run any number of times (undo, redo, undo again).
#include <cstdint>
#include <functional>
#include <memory>

class k_Denizens_Interface;
class k_DenizenManager;

// Restores one item. Given an empty pointer it makes a new item of the captured
// kind and returns it, applying nothing; given an item it restores into it (values
// phase for false, reactions phase for true) and returns it.
using k_Denizen_Memento =
    std::function<std::shared_ptr<k_Denizens_Interface>(std::shared_ptr<k_Denizens_Interface>&, bool)>;

// Re-creates the item that stood at the captured position of the list.
using k_Item_Memento = std::function<void(k_DenizenManager&)>;

// Rebuilds a whole list: items and label for false, reactions for true.
using k_Manager_Memento = std::function<void(k_DenizenManager&, bool)>;

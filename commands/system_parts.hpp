#pragma once
// The process-wide parts of the optical system in one list: how each is built
// before main, reset to the state of a fresh start, captured and restored by
// the whole-system memento, and emptied at exit. The walks that start the
// program (app/process_objects.cpp), reset the system for the start-up and
// blank (blank_system.hpp), take and run the memento (system_memento.hpp) and
// clean up at exit (app/interface.hpp) name no part themselves: a new part of
// the system is one more entry here.
//
// The walks:
//   build    forward, before main (the exit destroys the parts in reverse);
//   reset    with the notices held, backward: the dependants first, so that the
//            surfaces and films let go of their glasses before the glasses
//            reset; after the delivery, the after_reset steps forward;
//   memento  capture in restore order (below); restore with the notices held:
//            the captured parts reset backward, every values pass, every
//            reactions pass, then after the delivery every after_delivery step;
//   exit     the clear steps backward, each on its own (a failure is printed
//            and the next step runs).
#include <functional>
#include <span>

namespace System_Parts {

// The folder a part lives in, lowest first. The memento restores layer by
// layer, in list order within a layer: an item may name those of lower layers
// (a film its layers' glasses, a surface its glasses and its film). The values
// pass registers the variables and tolerances in the order it runs; the
// optimiser reads them by label (core/variable_registry.hpp), whatever that order.
enum class Layer { base, core, system, materials, surfaces, rays, first_order, analysis };

// What the memento keeps of one part.
struct Capture {
    // Run with the notices held, twice: with false it puts the part's items and
    // values back, with true its reactions (every part's values are back
    // before any reaction is set up, whatever part its source lies in).
    std::function<void(bool)> restore;
    // After the notices are delivered; may be empty.
    std::function<void()> after_delivery;
};

// One part. Every step but build may be null: the walk passes the part by.
struct Part {
    const char* name;
    Layer layer;
    // Constructs the part (its first use).
    void (*build)();
    // Back to the state of a fresh start, with the notices held.
    void (*reset)() = nullptr;
    // After the notices of a reset are delivered.
    void (*after_reset)() = nullptr;
    // Reads the part and changes nothing. Null: the memento neither holds the
    // part nor resets it, and leaves it as it finds it.
    Capture (*capture)() = nullptr;
    // The exit clean-up, after every publisher has withdrawn.
    void (*clear)() = nullptr;
};

// Every part, in the order they are built. A constant: it is walked before main.
std::span<const Part> parts();

}  // namespace System_Parts

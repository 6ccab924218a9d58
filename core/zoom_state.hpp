#pragma once
// The system-wide zoom state: how many zoom positions the system has, which one the
// listings show, and the registry of every value that currently holds one value per
// position. Positions are 0-based here.
//
// The operations that change the positions walk the registry and apply the matching
// operation to every zoomed value, then announce SYSTEM_ZOOM through
// g_system_zoom_observer. Every check precedes every change; a walk is all or
// nothing as far as the number of positions goes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/observer.hpp"

class k_Zoom_Interface;

// Index of the last zoom position (the number of positions less one; 0: not zoomed).
extern std::uint64_t g_num_zooms;
// The zoom position that listings and the scene show.
extern std::uint64_t g_display_zoom;

// At most 25 zoom positions: the last index is 24.
inline constexpr std::uint64_t k_max_zoom_positions = 25;
inline constexpr std::uint64_t k_max_zoom_index = k_max_zoom_positions - 1;

// The registry of zoomed values (never released, so values destroyed at exit can
// still leave it).
const std::vector<k_Zoom_Interface*>& zoomed_params();
#define g_zoomed_params (zoomed_params())

void register_zoomed(k_Zoom_Interface* p);
void unregister_zoomed(const k_Zoom_Interface* p) noexcept;
// Puts now in the place of was (a moved value); nothing when was is not registered.
void replace_zoomed(const k_Zoom_Interface* was, k_Zoom_Interface* now) noexcept;

// The publisher of SYSTEM_ZOOM (constructed on first use; published by
// publish_system_zoom).
k_Observer& system_zoom_observer();
#define g_system_zoom_observer (system_zoom_observer())
void publish_system_zoom();

// Give an unzoomed system n + 1 positions; notifies.
void sys_set_zooms(std::uint64_t n);
// Insert a copy of position pos in every zoomed value; notifies.
void sys_ins_zoom(std::uint64_t pos);
// Delete position pos from every zoomed value; notifies.
void sys_del_zoom(std::uint64_t pos);
// Copy position `from` onto position `to` in every zoomed value; does not notify.
void sys_copy_zoom(std::uint64_t to, std::uint64_t from);
// Make pos the display position; does not notify.
void sys_set_display_zoom(std::uint64_t pos);
// Reduce every zoomed value to its value at pos and leave the system unzoomed;
// notifies.
void sys_dezoom_to(std::uint64_t pos);

// Each zoom position's identity, in position order: a number no other position
// has had since the start. An inserted position and each position sys_set_zooms
// adds take a new one, a deleted position's goes with it, sys_dezoom_to keeps
// that of the position kept and a copy changes none. What belongs to a position
// rather than to an index (the user rays) follows it by its identity; an undo
// that puts positions back puts their identities back (sys_set_zoom_ids: one
// per position, else nothing changes; notifies when they differ).
const std::vector<std::uint64_t>& sys_zoom_ids();
void sys_set_zoom_ids(const std::vector<std::uint64_t>& ids);

// Table of the zoomed values by position. Lists a sorted copy of the registry; the
// registry itself is left as it is.
std::string sys_zoom_listing();
// Labels of the zoomed values in registry order (without empty labels and the
// internal paraxial image-distance value).
std::vector<std::string> sys_zoomed_labels();
// Sort the registry itself by label (stable).
void sys_sort_zoomed();
// Byte-wise comparison of the labels of a and b.
bool zoomed_label_less(const k_Zoom_Interface* a, const k_Zoom_Interface* b);

// Run work with notifications deferred and deliver them once at the end, at the
// outermost level only. When work throws, the outermost call still delivers what
// was recorded (and always ends the deferral) before passing the same exception on.
void run_deferred(const std::function<void()>& work);

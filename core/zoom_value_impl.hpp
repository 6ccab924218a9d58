/*
 * Keeps a parameter either as one value or, once zoomed, as g_num_zooms + 1 values, where position
 * 0 is the one it falls back on. A zoomed parameter is entered by address in a shared registry, so
 * zoom, dezoom, del_zoom, moves, assignment and the destructor keep that entry in step with the
 * vector and with not_zoomed_. Code that edits one of the three must edit the others. Writes
 * through set and scale reach the on_change callback, while the structural edits and reset bypass
 * it.
 */
#pragma once
// The definitions of k_Zoom_P's members, for the files that instantiate it, a few
// value types each so that they build in parallel: core/zoom_value.cpp (which also
// holds what does not depend on the value type) and core/zoom_value_*.cpp.
#include "core/zoom_value.hpp"

#include <iomanip>
#include <ostream>
#include <type_traits>
#include <utility>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"
#include "core/display_label.hpp"

namespace zoom_value_detail {

// The listing texts of a film stack and of a material, as the materials layer
// installs them; nothing for an empty handle or before they are installed.
void write_film_stack(std::ostream& s, const k_FilmStack* stack);
void write_material(std::ostream& s, const k_Material_Interface* material);

// A default-constructed fixed-size Eigen matrix leaves its coefficients uninitialised, so those
// types need Zero(); the others value-initialise to 0, false, empty text or a null handle.
template <class T>
T zero_value() {
    if constexpr (std::is_base_of_v<Eigen::EigenBase<T>, T>)
        return T::Zero();
    else
        return T{};
}

// A bool is written as a digit whatever the stream's boolalpha flag, and the handles go to their
// own writers because streaming a shared_ptr would print an address.
template <class T>
void write_value(std::ostream& s, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        s << (v ? '1' : '0');
    } else if constexpr (std::is_same_v<T, std::shared_ptr<const k_FilmStack>> ||
                         std::is_same_v<T, std::shared_ptr<k_FilmStack>>) {
        write_film_stack(s, v.get());
    } else if constexpr (std::is_same_v<T, std::shared_ptr<const k_Material_Interface>> ||
                         std::is_same_v<T, std::shared_ptr<k_Material_Interface>>) {
        write_material(s, v.get());
    } else {
        s << v;
    }
}

}  // namespace zoom_value_detail

template <class T>
k_Zoom_P<T>::k_Zoom_P(T value) {
    values.push_back(std::move(value));
}

template <class T>
k_Zoom_P<T>::k_Zoom_P(k_Zoom_P&& other) noexcept
    : values(std::move(other.values)),
      label(std::move(other.label)),
      not_zoomed_(other.not_zoomed_),
      on_change(std::move(other.on_change)) {
    // The moved value takes the source's place in the registry (no allocation).
    if (!not_zoomed_) replace_zoomed(&other, this);
    // The source ends with no values, so its destructor leaves the registry alone. It may be
    // destroyed or assigned to, but members that read values[0] must not be called on it before
    // that.
    other.values.clear();
    other.label.clear();
    other.on_change = nullptr;
    other.not_zoomed_ = true;
}

template <class T>
k_Zoom_P<T>& k_Zoom_P<T>::operator=(k_Zoom_P&& other) noexcept {
    if (this == &other) return *this;
    // The own entry goes first, because the entry of a zoomed source is handed over below.
    if (!not_zoomed_) unregister_zoomed(this);
    values = std::move(other.values);
    not_zoomed_ = other.not_zoomed_;
    label = std::move(other.label);
    on_change = std::move(other.on_change);
    if (!not_zoomed_) replace_zoomed(&other, this);
    other.values.clear();
    other.label.clear();
    other.on_change = nullptr;
    other.not_zoomed_ = true;
    return *this;
}

template <class T>
k_Zoom_P<T>& k_Zoom_P<T>::operator=(const k_Zoom_P& other) {
    if (this == &other) return *this;
    std::vector<T> copy = other.values;  // may fail: nothing changed yet
    // Label and callback stay the target's own; only the values and the zoom state are taken over.
    if (!not_zoomed_) {
        dezoom(0);
        if (!other.not_zoomed_) register_zoomed(this);  // capacity left by dezoom
    } else if (!other.not_zoomed_) {
        register_zoomed(this);
    }
    values = std::move(copy);
    not_zoomed_ = other.not_zoomed_;
    return *this;
}

template <class T>
k_Zoom_P<T>::~k_Zoom_P() {
    if (values.size() > 1) unregister_zoomed(this);
}

template <class T>
void k_Zoom_P<T>::ins_zoom(std::uint64_t pos) {
    if (pos >= values.size()) return;
    // Taken out before the reserve, which may relocate the elements. With pos 1, {a, b, c} becomes
    // {a, b, b, c}.
    T copy = values[pos];
    values.reserve(values.size() + 1);
    // With the room reserved the insertion only moves values, which cannot fail.
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(pos), std::move(copy));
}

template <class T>
void k_Zoom_P<T>::del_zoom(std::uint64_t pos) {
    // The last remaining value cannot be deleted, since an unzoomed parameter still needs
    // values[0].
    if (values.size() <= 1 || pos >= values.size()) return;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(pos));
    if (values.size() == 1) {
        unregister_zoomed(this);
        not_zoomed_ = true;
    }
}

template <class T>
void k_Zoom_P<T>::copy_zoom(std::uint64_t to, std::uint64_t from) {
    if (to >= values.size() || from >= values.size() || to == from) return;
    T copy = values[from];
    values[to] = std::move(copy);
}

template <class T>
void k_Zoom_P<T>::zoom() {
    if (g_num_zooms == 0) throw APPception("System not zoomed!");
    if (values.size() > 1) return;
    const T first = values[0];
    // Reserving before registering means a failed allocation leaves nothing to undo. Afterwards
    // only copying an element can fail, and the handler then returns to one value and drops the
    // entry. With g_num_zooms = 3 there are 4 values, all equal to the first.
    values.reserve(g_num_zooms + 1);
    register_zoomed(this);
    try {
        values.resize(g_num_zooms + 1, first);
    } catch (...) {
        values.resize(1, first);
        unregister_zoomed(this);
        throw;
    }
    not_zoomed_ = false;
}

template <class T>
void k_Zoom_P<T>::dezoom(std::uint64_t pos) {
    if (pos > g_num_zooms) throw APPception("Dezoom to, position out of range!");
    if (values.size() <= 1) return;
    // The chosen value becomes the single one: dezoom(2) on {a, b, c, d} leaves {c}, and dezoom(0)
    // leaves {a}.
    if (pos != 0 && pos < values.size()) {
        // std::vector<bool> yields proxies instead of references, so the bit is read as a plain
        // bool.
        if constexpr (std::is_same_v<T, bool>)
            values[0] = static_cast<bool>(values[pos]);
        else
            values[0] = std::move(values[pos]);
    }
    values.erase(values.begin() + 1, values.end());
    unregister_zoomed(this);
    not_zoomed_ = true;
}

template <class T>
void k_Zoom_P<T>::set_label(const std::string& text) {
    label = text;
}

template <class T>
std::string k_Zoom_P<T>::listing() const {
    k_oStringStrm s;
    s << std::right << std::setw(13) << k_oStringStrm::clip_string(to_display_label(label), 13, true)
      << " : ";
    if (not_zoomed_) {
        zoom_value_detail::write_value<T>(s, values[0]);
    } else {
        // Each value is followed by a tab, the last one included.
        for (std::size_t i = 0; i < values.size(); ++i) {
            zoom_value_detail::write_value<T>(s, values[i]);
            s << '\t';
        }
    }
    return s.str();
}

template <class T>
void k_Zoom_P<T>::set(std::uint64_t pos, const T& value) {
    if (pos > g_num_zooms) throw_zoom_position_out_of_range(label);
    if (pos != 0 && not_zoomed_) throw APPception(to_display_label(label) + " : Parameter not zoomed!");
    // The index relies on a zoomed parameter holding g_num_zooms + 1 values. The callback runs
    // after the store, so it can already read the new value.
    values[pos] = value;
    if (on_change && !label.empty()) on_change(label, pos);
}

template <class T>
std::string k_Zoom_P<T>::zoom_marker() const {
    return not_zoomed_ ? "   " : "z  ";
}

template <class T>
void k_Zoom_P<T>::reset() {
    dezoom(0);
    values[0] = zoom_value_detail::zero_value<T>();
}

template <class T>
void k_Zoom_P<T>::scale(double factor) {
    if constexpr (std::is_same_v<T, double>) {
        // A watch that returns false stops the scaling before any value has changed here.
        if (k_Scale_Watch* watch = current_scale_watch(); watch != nullptr && !watch->scaling(*this, factor)) return;
        // An APPception at one position, from set or its callback, does not keep the remaining
        // positions from being scaled.
        for (std::uint64_t i = 0; i < values.size(); ++i) {
            try {
                set(i, values[i] * factor);
            } catch (const APPception&) {
            }
        }
    }
}

template <class T>
void k_Zoom_P<T>::set_on_change(OnChange callback) {
    on_change = std::move(callback);
}

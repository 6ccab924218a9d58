#pragma once
// A parameter value held once (the same at every zoom position) or once per zoom
// position, with a label for messages and listings and an optional change callback.
//
// A value enters the zoomed-value registry when it becomes zoomed and leaves it
// when it returns to one value or is destroyed; the system zoom operations walk
// the registry through k_Zoom_Interface. The structural operations (ins_zoom,
// del_zoom, copy_zoom and dezoom at a valid position) leave the value unchanged
// when they fail and, for every value type here, fail only when memory runs out;
// del_zoom and dezoom do not fail at all.
//
// Instantiated for exactly fourteen value types (see the end of this header).
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <Eigen/Core>

#include "core/zoom_state.hpp"

class k_FilmStack;
class k_Material_Interface;

// How a film stack and a material are written in listings (the stack's label, the
// material's name). The materials layer installs these; until then, and for an
// empty handle, nothing is written.
using k_FilmStack_Text = std::string (*)(const k_FilmStack&);
using k_Material_Text = std::string (*)(const k_Material_Interface&);
void set_film_stack_text(k_FilmStack_Text f);
void set_material_text(k_Material_Text f);

class k_Zoom_Interface {
public:
    virtual void ins_zoom(std::uint64_t pos) = 0;
    virtual void del_zoom(std::uint64_t pos) = 0;
    virtual void copy_zoom(std::uint64_t to, std::uint64_t from) = 0;
    // After every value of the registry has copied a position onto `to`: a
    // zoomed value (or one that kept its own value there, a reacting position)
    // announces it again, so that the data derived from it, which the copy took
    // from the other position with the values that carry no label, are derived
    // from it once more. The other position's may already have followed a
    // change the copy made there (a follower of a copied source).
    virtual void copied_onto(std::uint64_t /*to*/) {}
    virtual ~k_Zoom_Interface() = default;
    virtual void zoom() = 0;
    virtual void dezoom(std::uint64_t pos) = 0;
    virtual void set_label(const std::string& label) = 0;
    virtual std::string get_label() const = 0;
    virtual std::string listing() const = 0;

protected:
    k_Zoom_Interface() = default;
    k_Zoom_Interface(const k_Zoom_Interface&) = default;
    k_Zoom_Interface& operator=(const k_Zoom_Interface&) = default;
};

// Throws "<display label> : Zoom position out of range!".
[[noreturn]] void throw_zoom_position_out_of_range(const std::string& label);

template <class T>
class k_Zoom_P : public k_Zoom_Interface {
public:
    using OnChange = std::function<void(const std::string& label, std::uint64_t pos)>;

    explicit k_Zoom_P(T value);
    k_Zoom_P(const k_Zoom_P&) = delete;  // copied only by assignment
    // Moves never fail: a zoomed value hands its registry entry to the new one, in
    // place, so values kept in a growing vector stay registered in their order.
    k_Zoom_P(k_Zoom_P&& other) noexcept;
    k_Zoom_P& operator=(k_Zoom_P&& other) noexcept;
    k_Zoom_P& operator=(const k_Zoom_P& other);
    ~k_Zoom_P() override;

    void ins_zoom(std::uint64_t pos) override;
    void del_zoom(std::uint64_t pos) override;
    void copy_zoom(std::uint64_t to, std::uint64_t from) override;
    void zoom() override;
    void dezoom(std::uint64_t pos) override;
    void set_label(const std::string& text) override;
    std::string get_label() const override { return label; }
    std::string listing() const override;

    virtual void set(std::uint64_t pos, const T& value);
    // "z  " when zoomed, three blanks otherwise.
    virtual std::string zoom_marker() const;
    // Dezoom to position 0 and make the one value zero (empty text, empty handle...).
    virtual void reset();
    // Multiplies every position by factor for double (as the scale watch
    // allows); nothing for other types.
    virtual void scale(double factor);

    void set_on_change(OnChange callback);
    // The change callback run for position pos, as a set there runs it.
    void announce(std::uint64_t pos) const {
        if (on_change && !label.empty()) on_change(label, pos);
    }

    T get(std::uint64_t pos) const {
        if (pos > g_num_zooms) throw_zoom_position_out_of_range(label);
        return not_zoomed_ ? T(values[0]) : T(values[pos]);
    }
    // get without the range check: 0 <= pos <= g_num_zooms is the caller's duty.
    T value_at(std::uint64_t pos) const { return not_zoomed_ ? T(values[0]) : T(values[pos]); }
    // value_at without the copy (no reference count touched for a handle), for the
    // per-ray readers.
    const T& ref_at(std::uint64_t pos) const
        requires(!std::is_same_v<T, bool>)
    {
        return not_zoomed_ ? values[0] : values[pos];
    }
    std::vector<T> get_values() const { return values; }
    bool not_zoomed() const { return not_zoomed_; }
    // The number of values held (1, or one per zoom position) and the label, read
    // without a copy.
    std::size_t value_count() const noexcept { return values.size(); }
    const std::string& label_view() const noexcept { return label; }

private:
    std::vector<T> values;
    std::string label;
    bool not_zoomed_ = true;
    OnChange on_change;
};

// A lens scaling's view of the numbers it multiplies. While a watch is set,
// k_Zoom_P<double>::scale first hands it the value and the factor, and
// multiplies only when it answers true: a watch that answers false plans a
// scaling (which numbers, by which factors) without changing anything.
class k_Scale_Watch {
public:
    virtual bool scaling(const k_Zoom_P<double>& value, double factor) = 0;

protected:
    ~k_Scale_Watch() = default;
};

// Sets the watch for its own lifetime (on the calling thread), then the one
// before it again.
class k_Scale_Watch_Scope {
public:
    explicit k_Scale_Watch_Scope(k_Scale_Watch& watch);
    ~k_Scale_Watch_Scope();
    k_Scale_Watch_Scope(const k_Scale_Watch_Scope&) = delete;
    k_Scale_Watch_Scope& operator=(const k_Scale_Watch_Scope&) = delete;

private:
    k_Scale_Watch* before;
};

// The watch set now, or nothing.
k_Scale_Watch* current_scale_watch();

extern template class k_Zoom_P<double>;
extern template class k_Zoom_P<unsigned long long>;
extern template class k_Zoom_P<bool>;
extern template class k_Zoom_P<std::string>;
extern template class k_Zoom_P<std::complex<double>>;
extern template class k_Zoom_P<int>;
extern template class k_Zoom_P<Eigen::Matrix2cd>;
extern template class k_Zoom_P<Eigen::Vector3d>;
extern template class k_Zoom_P<Eigen::Matrix3d>;
extern template class k_Zoom_P<Eigen::Vector4d>;
extern template class k_Zoom_P<std::shared_ptr<const k_FilmStack>>;
extern template class k_Zoom_P<std::shared_ptr<const k_Material_Interface>>;
extern template class k_Zoom_P<std::shared_ptr<k_FilmStack>>;
extern template class k_Zoom_P<std::shared_ptr<k_Material_Interface>>;

// Parameter values from Lua: set turns a Lua value into the parameter's kind
// (number, flag, mode keyword, glass or film name, real 4-vector, complex 2x2
// matrix) and changes it as one undoable step; get turns it back.
#include <algorithm>
#include <cmath>
#include <complex>
#include <type_traits>
#include <utility>

#include "lua/lua_tables.hpp"
#include "base/exceptions.hpp"
#include "base/infinity.hpp"
#include "commands/command_pattern.hpp"
#include "commands/denizen_system.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/surface.hpp"

namespace Undo_UI {

namespace {
using P = k_Type_Params;

// Carries parameter values between Lua and the system lists. A setter resolves the ID through
// parameter_escort, checks the keyword's kind with the predicates below or converts the number,
// and hands a k_Prm_Value to aux_set_var, which makes the undoable write; REPOS, DOE and APE go to
// aux_set_mode_type instead, which needs a memento source installed beforehand. The getters use
// the same predicates and read through value_of_kind, which checks the type the item returns. Zoom
// positions arrive 1-based and pass through zoom_index before a list sees them.
bool is_flag(k_Type_Params k) {
    return k == P::USE_XZ || k == P::IGNR || k == P::SBS || k == P::USE_JM || k == P::OPEN;
}
bool is_mode_keyword(k_Type_Params k) {
    return k == P::PUPIL || k == P::POL_PLANE || k == P::FOCAL_MODE || k == P::FTYP || k == P::RFR;
}
// Kept apart from the mode keywords because a change here also affects the parameters the mode
// governs, so its undo needs a memento rather than one old value.
bool is_mode_type(k_Type_Params k) { return k == P::REPOS || k == P::DOE || k == P::APE; }
bool is_glass(k_Type_Params k) { return k == P::GLS1 || k == P::GLS2; }
bool is_vector4(k_Type_Params k) { return k == P::POL_STATE || k == P::TFD || k == P::APDZ; }
// The kinds tested by these predicates do not overlap, so the order of the branches in set_text
// and get_prm_value does not decide the outcome. A new keyword added to one of them is accepted by
// set and get alike.
bool is_multi_value(k_Type_Params k) { return is_vector4(k) || k == P::JM; }

// The text brings its own leading " : ". Being noreturn matters to callers: aux_set_multi_value
// leaves its vector unassigned on the refusing branch and relies on control not coming back.
[[noreturn]] void refuse(const k_DenizenEscort& e, const char* text) { throw APPception(e.get_id_text() + text); }

// The value the item reports at the zoom position, of the alternative wanted.
template <class T>
T value_of_kind(const k_DenizenEscort& e, std::uint64_t zoom, const char* wrong_kind) {
    const k_Prm_Value v = e.get_manager()->get_value(item_index(e), e.get_prm(), zoom_index(zoom));
    // Tested before std::get so that a mismatch is reported with the ID text and the caller's
    // wording instead of as std::bad_variant_access.
    if (!std::holds_alternative<T>(v)) refuse(e, wrong_kind);
    return std::get<T>(v);
}

Denizen_System::Mode_Memento_Source& mode_memento_source() {
    // A function-local static is built on first use, so a source may be installed during static
    // initialization of another translation unit. It is empty until then.
    static Denizen_System::Mode_Memento_Source source;
    return source;
}

}  // namespace

k_DenizenEscort parameter_escort(const std::string& id) {
    k_DenizenEscort e(id);
    // The item ID is compared with the keyword table's name for S, so GLA and MGL on any other
    // list keep their own keyword.
    if ((e.get_prm() == P::GLA || e.get_prm() == P::MGL) &&
        e.get_item_id() == keyword_table<k_Type_Denizens>().get_name(k_Type_Denizens::S))
        e.set_prm(P::GLS2);
    return e;
}

void refuse_derived_medium(const k_DenizenEscort& e, std::uint64_t z, const char* verb) {
    if (e.get_prm() != P::GLS1 || e.get_manager() != &g_seq_surf_list) return;
    const std::uint64_t index = item_index(e);
    // Checked first, so that a bad surface number gets the position message and medium_source is
    // asked about an existing surface only.
    g_seq_surf_list.check_position(index);
    // Zoom indices run from 0 to g_num_zooms inclusive. One beyond that falls back to 0, so the
    // refusal can still name a holder.
    const std::uint64_t source = g_seq_surf_list.medium_source(index, z <= g_num_zooms ? z : 0);
    // The source is a 0-based index while the message counts from 1: source 1 is written as "GLS2
    // S 2".
    const std::string holder = "GLS2 S " + std::to_string(source + 1);
    if (index == 0)
        throw APPception(e.get_id_text() + " : The object surface has no medium in front of it: " + verb + " " +
                         holder + " instead!");
    throw APPception(e.get_id_text() + " : The medium in front of a sequential surface is that behind the surfaces"
                     " before it: " + verb + " " + holder + " instead!");
}

double stored_number(const std::string& id_text, k_Type_Params& k, double x) {
    // Comes before both conversions, so an infinite thickness is refused rather than clamped, and
    // NaN never reaches std::clamp.
    if (!std::isfinite(x)) throw APPception(id_text + " : Value must be a finite number!");
    // k is changed along with the number, and the caller must carry it on: RDY with 50 becomes CUY
    // with 0.02. Storing the result under the old keyword would mix up radius and curvature.
    if (k == P::RDY || k == P::RDX) {
        // A radius is stored as its curvature, and so are its change and undo.
        k = k == P::RDY ? P::CUY : P::CUX;
        return reciprocal_or_flat(x);
    }
    return k == P::THI ? std::clamp(x, -k_max_thickness, k_max_thickness) : x;
}

void Denizen_System::set_mode_memento_source(Mode_Memento_Source source) {
    mode_memento_source() = std::move(source);
}

// ---- set ----------------------------------------------------------------------

void Denizen_System::set_number(const std::string& id, double x, std::uint64_t zoom) {
    k_DenizenEscort e = parameter_escort(id);
    k_Type_Params k = e.get_prm();
    x = stored_number(e.get_id_text(), k, x);
    // Puts the possibly replaced keyword into the escort, so that aux_set_var reads the old value
    // and writes the new one under the same parameter.
    e.set_prm(k);
    aux_set_var(e, x, zoom);
}

void Denizen_System::set_text(const std::string& id, const std::string& s, std::uint64_t zoom) {
    k_DenizenEscort e = parameter_escort(id);
    const k_Type_Params k = e.get_prm();
    if (is_mode_keyword(k) || is_mode_type(k))
        aux_set_mode(e, s, zoom);
    else if (is_glass(k))
        aux_set_glass(e, s, zoom);
    else if (k == P::FLM)
        aux_set_film(e, s, zoom);
    else if (k == P::NIL)
        refuse(e, " : Parameter is missing!");
    else
        refuse(e, " : Parameter is not a string type!");
}

void Denizen_System::set_flag(const std::string& id, bool b, std::uint64_t zoom) {
    k_DenizenEscort e = parameter_escort(id);
    if (is_flag(e.get_prm())) aux_set_flag(e, b, zoom);
    else if (e.get_prm() == P::NIL) refuse(e, " : Parameter is missing!");
    else refuse(e, " : Parameter is not a flag!");
}

void Denizen_System::set_multi_value(const std::string& id, const lua::Table& t, std::uint64_t zoom) {
    // This first lookup refuses a wrong parameter before the table is read; its escort is not used
    // for the write.
    const k_DenizenEscort first = parameter_escort(id);
    if (first.get_prm() == P::NIL) refuse(first, " : Parameter is missing!");
    if (!is_multi_value(first.get_prm())) refuse(first, " : Parameter is not a multi-value type!");
    // Reading the table may run Lua code that changes the lists: the ID is
    // looked up again once it is read.
    const k_Rows rows = luatbl_to_rows(t);
    k_DenizenEscort e = parameter_escort(id);
    aux_set_multi_value(e, rows, zoom);
}

void Denizen_System::aux_set_multi_value(k_DenizenEscort& e, const k_Rows& rows, std::uint64_t zoom) {
    // Repeats the kind check for the escort passed in, which set_multi_value has looked up afresh
    // since its own check.
    if (!is_multi_value(e.get_prm())) refuse(e, " : Parameter is not a supported multi-value type!");
    // Empty rows are refused before the matrix is built, so the shape tests below deal only with
    // rows that hold something.
    if (has_empty_row(rows)) refuse(e, " : Empty table(s)!");
    const Eigen::MatrixXd m = rows_to_matrix(rows);
    if (e.get_prm() == P::JM) {
        if (m.rows() != 2 || m.cols() != 4) refuse(e, " : Not a 2x4 matrix!");
        if (!m.allFinite()) refuse(e, " : Value must be a finite number!");
        Eigen::Matrix2cd jm;
        // Each table row holds two complex numbers as real and imaginary pairs: {{1, 0, 0, 0}, {0,
        // 0, 0, 1}} gives 1 and i on the diagonal and zeros elsewhere. push_prm_value writes the
        // same layout, so the two must change together.
        for (int r = 0; r < 2; ++r) {
            jm(r, 0) = {m(r, 0), m(r, 1)};
            jm(r, 1) = {m(r, 2), m(r, 3)};
        }
        aux_set_var(e, jm, zoom);
        return;
    }
    // A single row of four and a column of four give the same vector; any other shape, even 2x2
    // with its four elements, is refused.
    Eigen::Vector4d v;
    if (m.rows() == 1 && m.cols() == 4)
        v = m.row(0).transpose();
    else if (m.rows() == 4 && m.cols() == 1)
        v = m.col(0);
    else
        refuse(e, " : Not a 4 element vector!");
    if (!v.allFinite()) refuse(e, " : Value must be a finite number!");
    aux_set_var(e, v, zoom);
}

void Denizen_System::aux_set_flag(k_DenizenEscort& e, bool b, std::uint64_t zoom) {
    if (!is_flag(e.get_prm())) refuse(e, " : Parameter is not a flag!");
    aux_set_var(e, b, zoom);
}

// The caller's zoom counts for mode keywords only: a mode type is written at position 1 even when
// zoom is 3.
void Denizen_System::aux_set_mode(k_DenizenEscort& e, const std::string& s, std::uint64_t zoom) {
    if (is_mode_keyword(e.get_prm()))
        aux_set_var(e, s, zoom);
    else if (is_mode_type(e.get_prm()))
        aux_set_mode_type(e, s, 1);  // never zoomed: the one value
    else
        refuse(e, " : Parameter is not a mode!");
}

void Denizen_System::aux_set_glass(k_DenizenEscort& e, const std::string& s, std::uint64_t zoom) {
    if (!is_glass(e.get_prm())) refuse(e, " : Parameter is not a glass!");
    aux_set_var(e, s, zoom);
}

void Denizen_System::aux_set_film(k_DenizenEscort& e, const std::string& s, std::uint64_t zoom) {
    if (e.get_prm() != P::FLM) refuse(e, " : Parameter is not film!");
    aux_set_var(e, s, zoom);
}

void Denizen_System::aux_set_var(const k_DenizenEscort& escort, const k_Prm_Value& value, std::uint64_t zoom) {
    // The redo and undo closures outlive this call, so they capture a copy of the escort, the
    // index and the value, not references to the arguments.
    const k_DenizenEscort e = escort;
    const std::uint64_t index = item_index(e);
    const std::uint64_t z = zoom_index(zoom);
    // Stands ahead of undoable, so a refused write changes nothing and leaves no undo step.
    refuse_derived_medium(e, z, "set");
    undoable([e, index, z, value] { e.get_manager()->set_value(index, e.get_prm(), z, value); },
             [&] {
                 // The old value has to be read before the new one is written, otherwise the undo
                 // would restore the new value.
                 k_Prm_Value old = e.get_manager()->get_value(index, e.get_prm(), z);
                 // A surface's film also sets the side it lies on (SBS: on a solid
                 // first medium): writing the old film back sets it again, so the
                 // side's own state is restored after it.
                 std::function<void()> side = [] {};
                 // For parameters other than FLM, side stays a function that does nothing, so the
                 // undo can call it without a test.
                 if (e.get_prm() == P::FLM) side = snapshot_undo(*e.get_manager(), index, P::SBS);
                 return [e, index, z, old = std::move(old), side = std::move(side)] {
                     e.get_manager()->set_value(index, e.get_prm(), z, old);
                     side();
                 };
             });
}

void Denizen_System::aux_set_mode_type(const k_DenizenEscort& escort, const k_Prm_Value& value, std::uint64_t zoom) {
    const k_DenizenEscort e = escort;
    k_DenizenManager& list = *e.get_manager();
    const std::uint64_t index = item_index(e);
    const Mode_Memento_Source& source = mode_memento_source();
    // Taken before the write, while the governed parameters still hold their old values. Without
    // an installed source the memento stays empty and the call is refused just as for a list that
    // has no surfaces.
    k_Item_Memento memento = source ? source(list, index, e.get_prm()) : k_Item_Memento();
    if (!memento) throw APPception("Provided mode type is a surface parameter!");
    if (!is_mode_type(e.get_prm())) throw APPception("Parameter is not a mode type!");
    const std::uint64_t z = zoom_index(zoom);
    // The undo writes no single value back but replays the memento on the list. The memento is
    // moved into that closure, so the undo can be built only once per call.
    undoable([e, index, z, value] { e.get_manager()->set_value(index, e.get_prm(), z, value); },
             [&] { return [e, memento = std::move(memento)] { memento(*e.get_manager()); }; });
}

// ---- get ----------------------------------------------------------------------

lua::Value Denizen_System::get_prm_value(lua_State* L, const std::string& id, std::uint64_t zoom) {
    const k_DenizenEscort e = parameter_escort(id);
    const k_Type_Params k = e.get_prm();
    lua::detail::ensure_stack(L, 1);
    if (k == P::NIL) refuse(e, " : Parameter is missing!");
    // In each branch the getter finishes before anything is pushed, so a refusal leaves no partial
    // result on the Lua stack.
    if (is_mode_keyword(k) || is_mode_type(k)) {
        lua::push(L, get_mode(e, zoom));
    } else if (is_flag(k)) {
        lua::push(L, get_flag(e, zoom));
    } else if (is_glass(k)) {
        lua::push(L, get_glass(e, zoom));
    } else if (k == P::FLM) {
        lua::push(L, get_film(e, zoom));
    } else if (is_multi_value(k)) {
        return get_multi_value(L, e, zoom);
    } else {
        // Passes the ID and not the escort, because get_number does its own lookup and swaps a
        // radius keyword for the curvature's.
        lua::push(L, get_number(id, zoom));
    }
    // Each branch that gets here has pushed exactly one value, which index -1 picks up.
    return lua::Value(L, -1);
}

double Denizen_System::get_number(const std::string& id, std::uint64_t zoom) {
    k_DenizenEscort e = parameter_escort(id);
    const bool radius = e.get_prm() == P::RDY || e.get_prm() == P::RDX;
    // Mirrors stored_number: RDY is read from CUY and inverted on return, so a stored 0.02 comes
    // back as 50.
    if (radius) e.set_prm(e.get_prm() == P::RDY ? P::CUY : P::CUX);
    const double x = value_of_kind<double>(e, zoom, " : Parameter is not floating point number!");
    return radius ? reciprocal_or_flat(x) : x;
}

bool Denizen_System::get_flag(const k_DenizenEscort& e, std::uint64_t zoom) {
    if (!is_flag(e.get_prm())) refuse(e, " : Parameter is not a flag!");
    return value_of_kind<bool>(e, zoom, " : Parameter is not a flag!");
}

std::string Denizen_System::get_mode(const k_DenizenEscort& e, std::uint64_t zoom) {
    if (!is_mode_keyword(e.get_prm()) && !is_mode_type(e.get_prm())) refuse(e, " : Parameter is not a mode!");
    return value_of_kind<std::string>(e, zoom, " : Parameter is not a mode!");
}

std::string Denizen_System::get_glass(const k_DenizenEscort& e, std::uint64_t zoom) {
    // The keyword is tested as well as the type because glasses, films and modes are all strings:
    // the type alone would let a film name pass as a glass.
    if (!is_glass(e.get_prm())) refuse(e, " : Parameter is not glass!");
    return value_of_kind<std::string>(e, zoom, " : Parameter is not glass, returned non-string!");
}

std::string Denizen_System::get_film(const k_DenizenEscort& e, std::uint64_t zoom) {
    if (e.get_prm() != P::FLM) refuse(e, " : Parameter is not film!");
    return value_of_kind<std::string>(e, zoom, " : Parameter is not film, returned non-string!");
}

lua::Table Denizen_System::get_multi_value(lua_State* L, const k_DenizenEscort& e, std::uint64_t zoom) {
    if (!is_multi_value(e.get_prm())) refuse(e, " : Parameter is not a supported multi-value type!");
    if (e.get_prm() == P::JM)
        push_prm_value(L, value_of_kind<Eigen::Matrix2cd>(e, zoom, " : Parameter is not a 2x2 complex matrix!"));
    else
        push_prm_value(L, value_of_kind<Eigen::Vector4d>(e, zoom, " : Parameter is not a 4 element vector!"));
    return lua::Table(L, -1);
}

void push_prm_value(lua_State* L, const k_Prm_Value& v) {
    // The matrix is the deepest case: the outer table, a row table and the number being stored.
    lua::detail::ensure_stack(L, 3);
    std::visit(
        [L](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                lua::push(L, x);
            } else if constexpr (std::is_same_v<T, unsigned long long>) {
                lua::push(L, static_cast<lua_Integer>(x));  // an integer whatever its size
            } else if constexpr (std::is_same_v<T, Eigen::Vector4d>) {
                const lua::Table t = lua::Table::create(L, 4, 0);
                for (int i = 0; i < 4; ++i) t.raw_set(i + 1, x[i]);
            } else {
                // Handles the complex 2x2 matrix, the one alternative left. A new alternative in
                // k_Prm_Value would land here too unless it gets its own branch above.
                const lua::Table t = lua::Table::create(L, 2, 0);
                for (int r = 0; r < 2; ++r) {
                    const lua::Table row = lua::Table::create(L, 4, 0);
                    row.raw_set(1, x(r, 0).real());
                    row.raw_set(2, x(r, 0).imag());
                    row.raw_set(3, x(r, 1).real());
                    row.raw_set(4, x(r, 1).imag());
                    // Stores the row on top of the stack into t and takes it off, so the row must
                    // be topmost here and t is on top again for the next pass.
                    t.raw_set_top(r + 1);
                }
            }
        },
        v);
}

}  // namespace Undo_UI

/*
 * Keeps, per surface of the two lists, rows saying which other surface its global position and its
 * two media are taken from, and keeps those rows right while surfaces come and go. An insertion or
 * deletion first moves the rows of its list, then passes the stored positions through a shift
 * function, so the two steps depend on that order. The setters check positions before they write,
 * and the shortcuts in the renumbering rely on their upstream rule. The cascades read the rows
 * back through the getters and walk each list upwards, which works because a reference within a
 * list points to a smaller position.
 */
#include "surfaces/global_surf_refs.hpp"

#include <string>
#include <utility>

#include "base/exceptions.hpp"
#include "core/denizen_manager.hpp"
#include "core/keyword_tables.hpp"
#include "core/zoom_state.hpp"
#include "surfaces/surf_list.hpp"

namespace {

// Messages built here carry the class and operation name; the setters throw their upstream and
// range messages directly, without that prefix.
[[noreturn]] void refuse(const char* operation, const char* text) {
    throw APPception(std::string("k_GlobalSurfRefs::") + operation + ": " + text);
}

// v >= p moves up by one.
std::uint64_t shifted_up(std::uint64_t v, std::uint64_t p) { return v != k_no_surface && v >= p ? v + 1 : v; }
// v = p becomes no surface, v > p moves down by one.
std::uint64_t shifted_down(std::uint64_t v, std::uint64_t p) {
    // Without this test the marker 100 would count as a position above p and become 99, which
    // reads as a real surface.
    if (v == k_no_surface) return v;
    // With p = 3, a reference to 3 becomes none, 5 becomes 4 and 2 stays 2.
    if (v == p) return k_no_surface;
    return v > p ? v - 1 : v;
}

template <class F>
void for_each_pair(std::vector<k_Ref_Pair>& table, std::uint64_t from, F&& f) {
    for (std::uint64_t i = from; i < table.size(); ++i) f(table[i]);
}

// p may equal the row count, which appends. The range is not tested here, so callers check p
// first.
template <class V, class T>
void insert_row(V& rows, std::uint64_t p, T&& row) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(p), std::forward<T>(row));
}

template <class V>
void erase_row(V& rows, std::uint64_t p) {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(p));
}

}  // namespace

// A function-local static is built on the first call, so code running during static initialization
// can use the table whatever the order of the source files.
k_GlobalSurfRefs& glb_surf_refs() {
    static k_GlobalSurfRefs table;
    return table;
}

template <class F>
void k_GlobalSurfRefs::renumber(k_Zoom_P<unsigned long long>& element, F&& f) {
    // An element that is not zoomed holds one value for all positions, so it is shifted once, at
    // position 0.
    const std::uint64_t last = element.not_zoomed() ? 0 : g_num_zooms;
    for (std::uint64_t z = 0; z <= last; ++z) {
        const std::uint64_t v = element.value_at(z);
        const std::uint64_t w = f(v);
        if (w != v) element.set(z, w);
    }
}

// The size of seq_glb_refs stands for all three SEQ tables, which holds as long as rows are
// inserted and erased in all of them together.
void k_GlobalSurfRefs::check_seq_row(std::uint64_t i, const char* operation) const {
    if (i >= seq_glb_refs.size()) refuse(operation, "Position out of range!");
}

void k_GlobalSurfRefs::check_nseq_row(std::uint64_t i, const char* operation) const {
    if (i >= nseq_glb_refs.size()) refuse(operation, "Position out of range!");
}

void k_GlobalSurfRefs::register_surf_list(k_DenizenManager& list) {
    const k_Type_Denizens kind = value_of<k_Type_Denizens>(list.get_type_name());
    if (kind == k_Type_Denizens::S) {
        seq_manager = &list;
        // The cast gives null when the object is not a k_Surf_List, while the manager pointer is
        // set regardless. Both are plain pointers that the table does not own.
        seq_surf_list = dynamic_cast<k_Surf_List*>(&list);
    } else if (kind == k_Type_Denizens::N) {
        nseq_manager = &list;
        nseq_surf_list = dynamic_cast<k_Surf_List*>(&list);
    } else {
        refuse("register_surf_list", "Unknown surface list type!");
    }
}

// ---- rows ---------------------------------------------------------------------------

template <class F>
void k_GlobalSurfRefs::renumber_seq_refs(std::uint64_t from, F f) {
    const auto seq_half = [&f](k_Ref_Pair& r) { r.seq = f(r.seq); };
    // An NSEQ row may name any SEQ surface, so none of these rows can be skipped and the scan
    // starts at 0.
    for (auto* table : {&nseq_glb_refs, &nseq_gls1_refs, &nseq_gls2_refs}) for_each_pair(*table, 0, seq_half);
    // Rows before `from` name only surfaces before the row that moved.
    for (auto* table : {&seq_glb_refs, &seq_gls2_refs}) for_each_pair(*table, from, seq_half);
    for (std::uint64_t i = from; i < seq_gls1_refs.size(); ++i) renumber(seq_gls1_refs[i], f);
}

template <class F>
void k_GlobalSurfRefs::renumber_nseq_refs(std::uint64_t from, F f) {
    const auto nseq_half = [&f](k_Ref_Pair& r) { r.nseq = f(r.nseq); };
    for (auto* table : {&nseq_glb_refs, &nseq_gls1_refs, &nseq_gls2_refs}) for_each_pair(*table, from, nseq_half);
}

void k_GlobalSurfRefs::ins_seq_surf(std::uint64_t p) {
    if (p > seq_glb_refs.size()) refuse("ins_seq_surf", "Insert position out of range!");
    insert_row(seq_glb_refs, p, k_Ref_Pair{});
    insert_row(seq_gls1_refs, p, k_Zoom_P<unsigned long long>(k_no_surface));
    insert_row(seq_gls2_refs, p, k_Ref_Pair{});
    // The rows have already moved, so the scan starts behind the new, empty row. With p = 2, old
    // row 4 naming 3 is now row 5 and names 4, while a reference to 1 stays.
    renumber_seq_refs(p + 1, [p](std::uint64_t v) { return shifted_up(v, p); });
}

void k_GlobalSurfRefs::ins_nseq_surf(std::uint64_t p) {
    if (p > nseq_glb_refs.size()) refuse("ins_nseq_surf", "Insert position out of range!");
    for (auto* table : {&nseq_glb_refs, &nseq_gls1_refs, &nseq_gls2_refs}) insert_row(*table, p, k_Ref_Pair{});
    // Only NSEQ rows are touched, since the setters never store an NSEQ position in a SEQ row. The
    // new row at p is scanned too, but its empty marker passes through unchanged.
    renumber_nseq_refs(p, [p](std::uint64_t v) { return shifted_up(v, p); });
}

void k_GlobalSurfRefs::del_seq_surf(std::uint64_t p) {
    check_seq_row(p, "del_seq_surf");
    erase_row(seq_glb_refs, p);
    erase_row(seq_gls1_refs, p);
    erase_row(seq_gls2_refs, p);
    // The row that followed the erased one now sits at p, so the scan starts there. With p = 2,
    // old row 5 naming 4 becomes row 4 naming 3, and a row naming 2 ends up with no reference.
    renumber_seq_refs(p, [p](std::uint64_t v) { return shifted_down(v, p); });
}

void k_GlobalSurfRefs::del_nseq_surf(std::uint64_t p) {
    check_nseq_row(p, "del_nseq_surf");
    for (auto* table : {&nseq_glb_refs, &nseq_gls1_refs, &nseq_gls2_refs}) erase_row(*table, p);
    renumber_nseq_refs(p, [p](std::uint64_t v) { return shifted_down(v, p); });
}

// ---- setting ----------------------------------------------------------------------

void k_GlobalSurfRefs::set_seq_glb_ref(std::uint64_t i, std::uint64_t r) {
    check_seq_row(i, "set_seq_glb_ref");
    // As i is a valid row, r < i also proves r in range. Row 0 can therefore never be given a
    // reference.
    if (!(r < i)) throw APPception("Global reference must be upstream!");
    seq_glb_refs[i].seq = r;
}

void k_GlobalSurfRefs::set_nseq_glb_ref_seq(std::uint64_t i, std::uint64_t r) {
    check_nseq_row(i, "set_nseq_glb_ref_seq");
    if (!(r < seq_glb_refs.size())) throw APPception("Global reference out of range!");
    // Writing the whole pair clears the NSEQ half, so a row never names two surfaces; the cascade
    // would follow the NSEQ half if both were set.
    nseq_glb_refs[i] = k_Ref_Pair{r, k_no_surface};
}

void k_GlobalSurfRefs::set_nseq_glb_ref_nseq(std::uint64_t i, std::uint64_t r) {
    check_nseq_row(i, "set_nseq_glb_ref_nseq");
    if (!(r < i)) throw APPception("Global reference must be upstream!");
    nseq_glb_refs[i] = k_Ref_Pair{k_no_surface, r};
}

void k_GlobalSurfRefs::set_seq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t r, std::uint64_t z) {
    check_seq_row(i, "set_seq_gls_ref");
    if (!(r < i)) throw APPception("Global reference must be upstream!");
    if (gls1)
        seq_gls1_refs[i].set(z, r);
    else
        seq_gls2_refs[i] = k_Ref_Pair{r, k_no_surface};
}

void k_GlobalSurfRefs::set_nseq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t r, bool to_seq) {
    check_nseq_row(i, "set_nseq_gls_ref");
    k_Ref_Pair& row = (gls1 ? nseq_gls1_refs : nseq_gls2_refs)[i];
    if (to_seq) {
        // The two lists are numbered separately, so r is compared with the SEQ row count and not
        // with i.
        if (!(r < seq_glb_refs.size())) throw APPception("Global reference out of range!");
        row = k_Ref_Pair{r, k_no_surface};
    } else {
        if (!(r < i)) throw APPception("Global reference must be upstream!");
        row = k_Ref_Pair{k_no_surface, r};
    }
}

void k_GlobalSurfRefs::del_seq_glb_ref(std::uint64_t i) {
    check_seq_row(i, "del_seq_glb_ref");
    seq_glb_refs[i].seq = k_no_surface;
}

void k_GlobalSurfRefs::del_nseq_glb_ref(std::uint64_t i) {
    check_nseq_row(i, "del_nseq_glb_ref");
    nseq_glb_refs[i] = k_Ref_Pair{};
}

void k_GlobalSurfRefs::del_gls_ref(bool gls1, bool sequential, std::uint64_t i, std::uint64_t z) {
    if (sequential) {
        check_seq_row(i, "del_gls_ref");
        if (gls1)
            seq_gls1_refs[i].set(z, k_no_surface);
        else
            seq_gls2_refs[i] = k_Ref_Pair{};
    } else {
        check_nseq_row(i, "del_gls_ref");
        (gls1 ? nseq_gls1_refs : nseq_gls2_refs)[i] = k_Ref_Pair{};
    }
}

// Until rows are inserted again, every operation that checks a row refuses.
void k_GlobalSurfRefs::clear() {
    seq_glb_refs.clear();
    nseq_glb_refs.clear();
    seq_gls1_refs.clear();
    nseq_gls1_refs.clear();
    seq_gls2_refs.clear();
    nseq_gls2_refs.clear();
}

// ---- reading ----------------------------------------------------------------------

std::uint64_t k_GlobalSurfRefs::get_seq_glb_ref(std::uint64_t i) const {
    check_seq_row(i, "get_seq_glb_ref");
    return seq_glb_refs[i].seq;
}

std::uint64_t k_GlobalSurfRefs::get_nseq_glb_ref_seq(std::uint64_t i) const {
    check_nseq_row(i, "get_nseq_glb_ref_seq");
    return nseq_glb_refs[i].seq;
}

std::uint64_t k_GlobalSurfRefs::get_nseq_glb_ref_nseq(std::uint64_t i) const {
    check_nseq_row(i, "get_nseq_glb_ref_nseq");
    return nseq_glb_refs[i].nseq;
}

std::uint64_t k_GlobalSurfRefs::get_seq_gls_ref(std::uint64_t i, bool gls1, std::uint64_t z) const {
    check_seq_row(i, "get_seq_gls_ref");
    // GLS2 has one value for all zoom positions, so z is neither used nor checked on this path.
    if (!gls1) return seq_gls2_refs[i].seq;
    if (z > g_num_zooms) refuse("get_seq_gls_ref", "Zoom position out of range!");
    return seq_gls1_refs[i].value_at(z);
}

std::uint64_t k_GlobalSurfRefs::get_nseq_gls_ref_seq(std::uint64_t i, bool gls1) const {
    check_nseq_row(i, "get_nseq_gls_ref_seq");
    return (gls1 ? nseq_gls1_refs : nseq_gls2_refs)[i].seq;
}

std::uint64_t k_GlobalSurfRefs::get_nseq_gls_ref_nseq(std::uint64_t i, bool gls1) const {
    check_nseq_row(i, "get_nseq_gls_ref_nseq");
    return (gls1 ? nseq_gls1_refs : nseq_gls2_refs)[i].nseq;
}

const k_Zoom_P<unsigned long long>& k_GlobalSurfRefs::seq_gls1_ref(std::uint64_t i) const {
    check_seq_row(i, "seq_gls1_ref");
    return seq_gls1_refs[i];
}

// The reference points into a vector, so inserting or deleting SEQ rows or clearing the table can
// invalidate it. Writes through it bypass the upstream check that renumbering relies on.
k_Zoom_P<unsigned long long>& k_GlobalSurfRefs::seq_gls1_ref(std::uint64_t i) {
    check_seq_row(i, "seq_gls1_ref");
    return seq_gls1_refs[i];
}

// The sequential cascade asks this to decide whether the non-sequential list has to be placed
// again after it.
bool k_GlobalSurfRefs::has_nseq_ref_to_seq() const {
    for (const auto* table : {&nseq_glb_refs, &nseq_gls1_refs, &nseq_gls2_refs})
        for (const k_Ref_Pair& r : *table)
            if (r.names_seq()) return true;
    return false;
}

k_Ref_Tables k_GlobalSurfRefs::copy_tables() const {
    // The order must match the indices in restore_tables. The SEQ GLS1 elements are zoom values,
    // not pairs, and are left out.
    return {seq_glb_refs, nseq_glb_refs, nseq_gls1_refs, seq_gls2_refs, nseq_gls2_refs};
}

// The SEQ GLS1 table keeps its present length, so the copy must have as many SEQ rows as the table
// has now.
void k_GlobalSurfRefs::restore_tables(const k_Ref_Tables& copy) {
    seq_glb_refs = copy[0];
    nseq_glb_refs = copy[1];
    nseq_gls1_refs = copy[2];
    seq_gls2_refs = copy[3];
    nseq_gls2_refs = copy[4];
}

k_Ref_Tables get_glb_ref_map() {
    k_Ref_Tables tables = g_glb_surf_refs.copy_tables();
    // Position 0 becomes 1 and the marker 100 becomes 0. In the result names_seq and names_nseq no
    // longer tell whether a surface is named, and the tables must not go to restore_tables.
    const auto one_based = [](std::uint64_t v) { return v == k_no_surface ? 0 : v + 1; };
    for (auto& table : tables)
        for (k_Ref_Pair& r : table) r = k_Ref_Pair{one_based(r.seq), one_based(r.nseq)};
    return tables;
}

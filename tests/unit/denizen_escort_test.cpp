/*
 * Checks how an ID string is parsed into an item letter, a sub-item, a position and a parameter,
 * and how the result leads back to a label and to a list. Quoted positions are looked up in real
 * lists during parsing, so the fixture fills a surface list and a film named AR and labels one
 * item in each. Numeric positions are not compared with the list size: "S 007" gives 7 although
 * there are three surfaces. Typed positions count from 1, while the internal labels produced from
 * them count from 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_lists.hpp"

namespace {

using P = k_Type_Params;
// The position that stands for the list as a whole. An ID without a position gets it, and so does
// "S 101".
constexpr std::uint64_t LIST = k_list_position;

class EscortTest : public TestLists {
protected:
    void SetUp() override {
        fill(surfaces, 3);
        // The list takes a zero-based index, so "front" at index 1 is found by "S 'front'" as
        // position 2.
        surfaces.set_label_at(1, "front");
        k_DenizenManager& ar = add_film("AR");
        fill(ar, 2);
        ar.set_label_at(1, "outer");
    }
};

struct Accepted {
    const char* id;
    const char* item;
    const char* sub;
    std::uint64_t pos;
    P prm;
};

TEST_F(EscortTest, AcceptedForms) {
    // A lone word may be a list letter or a parameter that implies its list, as TEM implies W. In
    // longer forms a leading parameter may be followed by a sub-item, then the letter and the
    // position. Case and extra blanks do not matter outside quotes.
    const Accepted cases[] = {
        {"S 3", "S", "", 3, P::NIL},
        {"s 3", "S", "", 3, P::NIL},
        {"   S   3  ", "S", "", 3, P::NIL},
        {"S +3", "S", "", 3, P::NIL},
        {"S 0", "S", "", 0, P::NIL},
        {"S 007", "S", "", 7, P::NIL},
        {"S -0", "S", "", 0, P::NIL},
        {"S 101", "S", "", LIST, P::NIL},
        {"S", "S", "", LIST, P::NIL},
        {"g", "G", "", LIST, P::NIL},
        {"S 'front'", "S", "", 2, P::NIL},
        {"TEM", "W", "", LIST, P::TEM},
        {"rh", "W", "", LIST, P::RH},
        {"FTYP", "F", "", LIST, P::FTYP},
        {"PUPIL", "D", "", LIST, P::PUPIL},
        {"FOCAL_MODE", "D", "", LIST, P::FOCAL_MODE},
        {"AR L", "L", "AR", LIST, P::NIL},
        {"AR L 2", "L", "AR", 2, P::NIL},
        {"AR L 'outer'", "L", "AR", 2, P::NIL},
        {"RDY S 3", "S", "", 3, P::RDY},
        {"rdy s 3", "S", "", 3, P::RDY},
        {"WL W 1", "W", "", 1, P::WL},
        {"THI S 'front'", "S", "", 2, P::THI},
        {"THI AR L 2", "L", "AR", 2, P::THI},
        {"RDY X S 3", "S", "X", 3, P::RDY},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.id);
        const k_DenizenEscort e(c.id);
        // The text is kept as typed, blanks and lower case included, although the item letter
        // comes back in upper case.
        EXPECT_EQ(e.get_id_text(), c.id);
        EXPECT_EQ(e.get_item_id(), c.item);
        EXPECT_EQ(e.get_sub_item(), c.sub);
        EXPECT_EQ(e.get_position(), c.pos);
        EXPECT_EQ(e.get_prm(), c.prm);
    }
}

TEST_F(EscortTest, RefusedFormsWithTheirMessages) {
    // Five words are too many, and a tab does not separate words. "S -1" is a valid integer and so
    // gets the range message, whereas "S -" is no integer at all. The order of checks shows in the
    // texts: "XYZ S 3" fails on its parameter, but "XYZ S 'nosuch'" fails on the label, because
    // the quoted lookup runs first.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Empty ID string!"},
        {"    ", "Empty ID string!"},
        {"A B C D E", "Invalid ID string!"},
        {"RDY S 3 x y", "Invalid ID string!"},
        {"RDY", "RDY: Unqualified parameter!"},
        {"WL", "WL: Unqualified parameter!"},
        {"Q", "Q: Unqualified item!"},
        {"NIL", "NIL: Unqualified item!"},
        {"S\t3", "S\t3: Unqualified item!"},
        {"L", "L: Unqualified thin film layer identifier!"},
        {"L 2", "L 2: Unqualified thin film layer identifier!"},
        {"L AR", "L AR: Unqualified thin film layer identifier!"},
        {"S x", "S x: Unqualified item position!"},
        {"S 99999999999", "S 99999999999: Unqualified item position!"},
        // a position is a whole decimal integer, every character of it
        {"S 3x", "S 3x: Unqualified item position!"},
        {"THI S 2.5", "THI S 2.5: Unqualified item position!"},
        {"THI S 2e0", "THI S 2e0: Unqualified item position!"},
        {"Y F 2.9", "Y F 2.9: Unqualified item position!"},
        {"S -", "S -: Unqualified item position!"},
        {"S -1", "S -1 : Position invalid!"},
        {"THI AR L -2", "THI AR L -2 : Position invalid!"},
        {"RDY 3", "RDY 3: Could not find item identifier!"},
        {"RDY S", "RDY S: Misplaced item identifier!"},
        {"RDY Q 3", "RDY Q 3: Could not find item identifier!"},
        {"RDY S x", "RDY S x: Unqualified item position!"},
        {"AR L x", "AR L x: Unqualified item position!"},
        {"XYZ S 3", "XYZ S 3: Unqualified parameter!"},
        {"NIL S 3", "NIL S 3: Unqualified parameter!"},
        {"XYZ AR L 2", "XYZ AR L 2: Unqualified parameter!"},
        {"THI AR Q 2", "THI AR Q 2: Unqualified item identifier!"},
        {"THI AR L x", "THI AR L x: Unqualified item position!"},
        // the list's own messages for a quoted position, leading blank included
        {"S 'Front'", " S Front : Label not found!"},
        {"S ''", " S : Label string is empty!"},
        {"S '", " S : Label string is empty!"},
        {"XYZ S 'nosuch'", " S nosuch : Label not found!"},
        {"AR L 'inner'", "AR L inner : Label not found!"},
        {"BB L 'x'", "Cannot get film manager, BB, not found!"},
    };
    for (const auto& [id, message] : cases) {
        SCOPED_TRACE(id);
        // Parsing happens in the constructor, so building the object is what throws.
        EXPECT_EQ(message_of([&] { k_DenizenEscort e(id); }), message);
    }
}

TEST_F(EscortTest, IdStringIsTheInternalLabel) {
    // The typed position 3 becomes index 2 in the label.
    EXPECT_EQ(k_DenizenEscort("RDY S 3").id_string(), "RDY S 2");
    EXPECT_EQ(k_DenizenEscort("THI AR L 2").id_string(), "THI AR L 1");
    EXPECT_EQ(k_DenizenEscort("s 3").id_string(), "S 2");
    k_DenizenEscort e("RDY S 3");
    // Changing the parameter replaces the keyword and leaves item and position alone.
    e.set_prm(P::CUY);
    EXPECT_EQ(e.id_string(), "CUY S 2");
    // An internal label read back addresses the same parameter.
    const k_DenizenEscort back(surfaces.get_denizen(2)->get_label());
    EXPECT_EQ(back.get_position(), 2u);
    EXPECT_EQ(back.get_manager(), &surfaces);
}

TEST_F(EscortTest, GetManagerLooksTheListUpAtEveryCall) {
    EXPECT_EQ(k_DenizenEscort("S 1").get_manager(), &surfaces);
    EXPECT_EQ(k_DenizenEscort("TEM").get_manager(), &waves);
    const k_DenizenEscort layer("THI AR L 1");
    EXPECT_EQ(layer.get_manager(), films["AR"].get());
    // The escort was built while the film existed. Since it looks the film up by name on each
    // call, the same object now reports the loss instead of returning a stale pointer.
    films.erase("AR");
    EXPECT_EQ(message_of([&] { layer.get_manager(); }), "Cannot get film manager, AR, not found!");
    // A list whose subsystem installed no accessor.
    EXPECT_EQ(message_of([] { k_DenizenEscort("G 1").get_manager(); }), "G : List not available!");
}

}  // namespace

#pragma once
// The name of the medium a ray travels in, as the ray records carry it: a handle
// to one interned copy of the text, so that copying a ray state never allocates,
// however long the glass name is.
//
// A name is interned when a handle is made from a text (once per surface side
// when a surface learns its media, never per ray); interned texts are never freed
// and equal texts give equal handles, so handles compare in constant time. Making
// a handle from a text takes a lock; copying, comparing and reading one does not.
#include <iosfwd>
#include <string>
#include <string_view>

class k_Medium_Name {
public:
    // "AIR".
    k_Medium_Name();
    explicit k_Medium_Name(std::string_view text);

    const std::string& str() const noexcept { return *text_; }

    friend bool operator==(const k_Medium_Name& a, const k_Medium_Name& b) noexcept {
        return a.text_ == b.text_;
    }
    friend bool operator==(const k_Medium_Name& a, std::string_view b) noexcept { return *a.text_ == b; }

private:
    const std::string* text_;
};

std::ostream& operator<<(std::ostream& out, const k_Medium_Name& name);

// Tcl values as C++ objects, and the text conversion at the boundary.
//
// Text crosses into Tcl through the "utf-8" encoding: characters outside the Basic Multilingual
// Plane become surrogate pairs inside Tcl and are joined again on the way back, so well-formed
// UTF-8 survives a round trip byte for byte. Bytes that are not UTF-8 do not: code that must get
// a path back exactly keeps it in C++ and gives Tcl an id.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Obj;

namespace zelvo::tk {

// A counted reference to a Tcl_Obj. Empty by default.
class Obj {
public:
    Obj() = default;
    // Takes a reference to `o` (which may have a count of zero).
    explicit Obj(Tcl_Obj* o);
    Obj(const char* utf8);
    Obj(const std::string& utf8);
    Obj(std::string_view utf8);
    Obj(int v);
    Obj(long v);
    Obj(long long v);
    Obj(double v);
    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(const Obj& other);
    Obj& operator=(Obj&& other) noexcept;
    ~Obj();

    static Obj boolean(bool v);
    static Obj list(std::initializer_list<Obj> items);
    static Obj list(const std::vector<Obj>& items);

    Tcl_Obj* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // UTF-8 text of the value ("" when empty).
    std::string str() const;
    std::optional<long long> as_int() const;
    std::optional<double> as_double() const;
    std::optional<bool> as_bool() const;
    // The elements of a list value; an empty vector when it is not a list.
    std::vector<Obj> elements() const;

private:
    Tcl_Obj* p_ = nullptr;
};

// UTF-8 text -> Tcl's internal form and back.
std::string to_tcl_utf(std::string_view utf8);
std::string from_tcl_utf(std::string_view tcl);

// Text as a widget should show it: bytes that are not UTF-8 become U+FFFD (Tcl would show them
// as Latin-1 letters). Characters outside the Basic Multilingual Plane stay: Tk joins their
// surrogate pair again and draws one glyph (a box when no font has it).
std::string display_text(std::string_view utf8);

}  // namespace zelvo::tk

/*
 * Wraps Tcl values in counted C++ handles and converts the text that passes between the two sides.
 * Text goes in through new_text and comes out through str, and plain ASCII skips the encoding step
 * both ways. A handle owns one reference while it points at a value, and the readers answer an
 * empty handle or a failed conversion with an empty result. display_text stands apart: it checks
 * UTF-8 by itself and touches no Tcl value.
 */
#include "tk/obj.h"

#include <tcl.h>

namespace zelvo::tk {

namespace {

Tcl_Encoding utf8_encoding() {
    // Encodings need Tcl_FindExecutable first; every interpreter start calls it.
    static Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
    return enc;
}

// A zero byte counts as not plain because Tcl keeps it inside text as the two bytes C0 80, so such
// text has to take the conversion.
bool plain_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c == 0 || c >= 0x80) return false;
    return true;
}

Tcl_Obj* new_text(std::string_view utf8) {
    if (plain_ascii(utf8)) return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
    std::string t = to_tcl_utf(utf8);
    return Tcl_NewStringObj(t.data(), static_cast<int>(t.size()));
}

}  // namespace

std::string to_tcl_utf(std::string_view utf8) {
    if (plain_ascii(utf8)) return std::string(utf8);
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

std::string from_tcl_utf(std::string_view tcl) {
    if (plain_ascii(tcl)) return std::string(tcl);
    Tcl_DString ds;
    Tcl_UtfToExternalDString(utf8_encoding(), tcl.data(), static_cast<int>(tcl.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

std::string display_text(std::string_view s) {
    static const char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = len != 0 && i + len <= s.size();
        unsigned cp = 0;
        if (ok) {
            // The mask keeps the lead byte's payload, and each later byte adds six bits. E2 82 AC
            // has length 3, so the mask is 0F and cp goes from 2 to 82 to 20AC, the euro sign.
            cp = c & (0x7F >> len);
            for (int k = 1; k < len; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (d & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        // Only one byte is skipped, so the scan resumes at the next possible start: E2 82 at the
        // end of the text gives two replacement characters, while E2 followed by "A" gives one and
        // keeps the "A".
        if (!ok) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        out.append(s.substr(i, static_cast<size_t>(len)));
        i += static_cast<size_t>(len);
    }
    return out;
}

// A new Tcl object has a count of zero, so this increment makes the handle its owner and the
// decrement in the destructor can free it.
Obj::Obj(Tcl_Obj* o) : p_(o) {
    if (p_) Tcl_IncrRefCount(p_);
}
// A null pointer becomes a value holding the empty string, not an empty handle.
Obj::Obj(const char* utf8) : Obj(new_text(utf8 ? std::string_view(utf8) : std::string_view())) {}
Obj::Obj(const std::string& utf8) : Obj(new_text(utf8)) {}
Obj::Obj(std::string_view utf8) : Obj(new_text(utf8)) {}
Obj::Obj(int v) : Obj(Tcl_NewIntObj(v)) {}
Obj::Obj(long v) : Obj(Tcl_NewLongObj(v)) {}
Obj::Obj(long long v) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Obj::Obj(double v) : Obj(Tcl_NewDoubleObj(v)) {}
Obj::Obj(const Obj& other) : p_(other.p_) {
    if (p_) Tcl_IncrRefCount(p_);
}
Obj::Obj(Obj&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
Obj& Obj::operator=(const Obj& other) {
    if (this != &other) {
        // The new value is counted before the old one is released, so it stays alive even if both
        // are the same object.
        if (other.p_) Tcl_IncrRefCount(other.p_);
        if (p_) Tcl_DecrRefCount(p_);
        p_ = other.p_;
    }
    return *this;
}
Obj& Obj::operator=(Obj&& other) noexcept {
    if (this != &other) {
        if (p_) Tcl_DecrRefCount(p_);
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}
Obj::~Obj() {
    if (p_) Tcl_DecrRefCount(p_);
}

Obj Obj::boolean(bool v) { return Obj(Tcl_NewBooleanObj(v ? 1 : 0)); }

namespace {

template <class Items>
Obj make_list(const Items& items) {
    Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
    // Appending needs an unshared list, which this one is until the handle below takes it. An
    // empty handle becomes an empty string, so the later items keep their positions.
    for (const Obj& o : items) Tcl_ListObjAppendElement(nullptr, l, o.get() ? o.get() : Tcl_NewObj());
    return Obj(l);
}

}  // namespace

Obj Obj::list(std::initializer_list<Obj> items) { return make_list(items); }
Obj Obj::list(const std::vector<Obj>& items) { return make_list(items); }

std::string Obj::str() const {
    if (!p_) return {};
    int n = 0;
    const char* s = Tcl_GetStringFromObj(p_, &n);
    return from_tcl_utf(std::string_view(s, static_cast<size_t>(n)));
}

std::optional<long long> Obj::as_int() const {
    if (!p_) return std::nullopt;
    Tcl_WideInt v = 0;
    // With no interpreter passed, a failed conversion leaves no error message behind; the caller
    // sees only nullopt.
    if (Tcl_GetWideIntFromObj(nullptr, p_, &v) != TCL_OK) return std::nullopt;
    return static_cast<long long>(v);
}

std::optional<double> Obj::as_double() const {
    if (!p_) return std::nullopt;
    double v = 0;
    if (Tcl_GetDoubleFromObj(nullptr, p_, &v) != TCL_OK) return std::nullopt;
    return v;
}

std::optional<bool> Obj::as_bool() const {
    if (!p_) return std::nullopt;
    int v = 0;
    if (Tcl_GetBooleanFromObj(nullptr, p_, &v) != TCL_OK) return std::nullopt;
    return v != 0;
}

std::vector<Obj> Obj::elements() const {
    std::vector<Obj> out;
    if (!p_) return out;
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(nullptr, p_, &n, &items) != TCL_OK) return out;
    out.reserve(static_cast<size_t>(n));
    // The array belongs to the list value, so each element gets a reference of its own and may
    // outlive the list.
    for (int i = 0; i < n; ++i) out.emplace_back(items[i]);
    return out;
}

}  // namespace zelvo::tk

// Letter case as Tcl's Unicode tables know it, for comparing names the way case-insensitive file
// systems do. Needs no interpreter; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::tk {

// The simple case folding of a UTF-8 text: every letter mapped to its upper case and back to
// lower case, one code point for one (so "Ș", "ς", "ẞ" and "K" (Kelvin) fold with "ș", "σ",
// "ß" and "k"). Letters beyond the first Unicode plane stay as they are, as NTFS and exFAT keep
// them; bytes that are not valid UTF-8 too.
std::string fold_case(std::string_view utf8);

// The order the folder tree lists names in, which every list of the user's files follows: by
// their case folding, byte by byte (code point by code point). Names that fold alike are neither.
bool listed_before(std::string_view a, std::string_view b);

}  // namespace zelvo::tk

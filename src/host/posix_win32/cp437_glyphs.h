#pragma once

// Part of the DOS view for hosts that emulate DOS: a host whose screen is
// not a PC text screen shows each code page 437 byte by its Unicode glyph.
// A native DOS host writes the bytes themselves and does not use this.

#include <string_view>

namespace morvelti::host {

/// The Unicode code point of the code page 437 glyph of `byte`. Every byte
/// has a visible glyph (0x00 is a blank); none maps to a control character.
char32_t Cp437CodePoint(unsigned char byte);

/// The glyph of `byte` as UTF-8, one to three bytes.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace morvelti::host

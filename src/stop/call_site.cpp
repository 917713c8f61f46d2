#include "stop/call_site.h"

namespace morvelti {

std::string_view SourceRelativePath(std::string_view file) {
  // The build maps the source directory away; this also copes with a
  // compiler that recorded an absolute path.
  for (std::string_view root : {"/src/", "\\src\\"}) {
    std::size_t at = file.rfind(root);
    if (at != std::string_view::npos) return file.substr(at + 1);
  }
  return file;
}

std::uint16_t SegmentOf(std::string_view relative_path) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : relative_path) {
    char byte = c == '\\' ? '/' : c;
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

std::string FormatAddress(const CallSite& site) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string text = "0000:0000";
  auto put = [&](std::size_t at, unsigned value) {
    for (std::size_t i = 4; i-- > 0; value >>= 4) text[at + i] = kHexDigits[value & 0xFu];
  };
  put(0, SegmentOf(SourceRelativePath(site.file)));
  put(5, static_cast<unsigned>(site.line & 0xFFFFu));
  return text;
}

}  // namespace morvelti

#include "run/call_site.h"

#include <cstdio>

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
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X",
                static_cast<unsigned>(SegmentOf(SourceRelativePath(site.file))),
                static_cast<unsigned>(site.line & 0xFFFFu));
  return text;
}

}  // namespace morvelti

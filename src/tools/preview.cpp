#include "tools/preview.h"

#include <array>
#include <optional>

#include "config/config_reader.h"
#include "host/posix_win32/cp437_glyphs.h"
#include "stop/run_control.h"
#include "stop/stop.h"

namespace morvelti::tools {

namespace {

constexpr char kCtrlK = 0x0B;
constexpr std::string_view kReset = "\x1b[0m";

// PC colour order (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) is
// not ANSI's (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

const std::string* SampleFor(char code, const SampleValues& samples) {
  switch (code) {
    case 'Z': return &samples.area_name;
    case '3': return &samples.file_count;
    case 'T': return &samples.daily_limit;
    case 'P': return &samples.kb_left;
    case 'O': return &samples.time_left;
    case 'I': return &samples.clock;
    default: return nullptr;
  }
}

// One line of the header file, without its CR LF. `attribute` is the colour
// in force, carried from line to line as the board carries it; the terminal
// gets it just before the next glyph, and the line ends with a reset so that
// no background colour runs on past the text.
void RenderLine(std::string& out, std::string_view line, const SampleValues& samples,
                bool colours, std::optional<unsigned char>& attribute) {
  std::optional<unsigned char> shown;
  auto glyphs = [&](std::string_view bytes) {
    if (colours && attribute && attribute != shown) {
      out += AttributeSgr(*attribute);
      shown = attribute;
    }
    for (char byte : bytes) out += host::Cp437Glyph(static_cast<unsigned char>(byte));
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != kCtrlK || i + 1 >= line.size()) {
      glyphs(line.substr(i, 1));
      continue;
    }
    const char code = line[i + 1];
    if (code == 'b') {
      // A colour code whose two bytes are not hexadecimal digits sets no
      // colour; those bytes stay text, so the mistake shows.
      std::optional<int> high = i + 2 < line.size() ? HexDigit(line[i + 2]) : std::nullopt;
      std::optional<int> low = i + 3 < line.size() ? HexDigit(line[i + 3]) : std::nullopt;
      i += 1;
      if (high && low) {
        attribute = static_cast<unsigned char>(*high << 4 | *low);
        i += 2;
      }
      continue;
    }
    if (const std::string* sample = SampleFor(code, samples)) {
      glyphs(*sample);
      i += 1;
      continue;
    }
    glyphs(line.substr(i, 1));
  }
  if (shown) out += kReset;
  out += '\n';
}

}  // namespace

std::string AttributeSgr(unsigned char attribute) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  const int fg = (foreground < 8 ? 30 : 90) + kAnsiOfPc[static_cast<std::size_t>(foreground & 7)];
  const int bg = (background < 8 ? 40 : 100) + kAnsiOfPc[static_cast<std::size_t>(background & 7)];
  return "\x1b[" + std::to_string(fg) + ';' + std::to_string(bg) + 'm';
}

std::string RenderHeader(std::string_view file_bytes, const SampleValues& samples,
                         bool colours) {
  std::string out;
  std::optional<unsigned char> attribute;
  while (!file_bytes.empty()) {
    std::size_t end = file_bytes.find("\r\n");
    std::string_view line = file_bytes.substr(0, end);
    RenderLine(out, line, samples, colours, attribute);
    if (end == std::string_view::npos) break;
    file_bytes.remove_prefix(end + 2);
  }
  return out;
}

ExitStatus RunPreview(host::DosFiles& files, host::Process& process, ColourWhen colour) {
  RunControl control(files);
  HeaderTemplate header;
  if (std::optional<Stop> stop =
          StopOf([&] { header = ComposeHeaderTemplate(ReadConfiguration(control)); })) {
    control.CloseOpenFiles();
    // Standard output is the preview: what stops it goes to standard error,
    // the run's report first, as one line, then the file and its cause.
    std::string report = FormatReport(stop->code, control.line_label(), stop->site);
    while (!report.empty() && (report.front() == '\r' || report.front() == '\n'))
      report.erase(0, 1);
    while (!report.empty() && (report.back() == '\r' || report.back() == '\n')) report.pop_back();
    process.WriteStandardError("morvelti: no preview: a run stops with \"" + report + "\"\n");
    for (const std::string& line : control.failures())
      process.WriteStandardError("morvelti: " + line + "\n");
    return ExitStatus::kError;
  }
  const std::optional<std::string> no_colour = process.EnvironmentVariable("NO_COLOR");
  const bool colours =
      colour == ColourWhen::kAlways ||
      (colour == ColourWhen::kAuto && (!no_colour || no_colour->empty()) &&
       process.StandardOutputIsTerminal());
  process.WriteStandardOutput(RenderHeader(header.file_bytes.Copy(), SampleValues{}, colours));
  return ExitStatus::kNormal;
}

}  // namespace morvelti::tools

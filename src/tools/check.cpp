#include "tools/check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "areas/area_scan.h"
#include "areas/board_layout.h"
#include "areas/path_probe.h"
#include "config/config_reader.h"
#include "console/title_banner.h"
#include "headers/header_file_name.h"
#include "host/dos_error.h"
#include "host/posix_win32/cp437_glyphs.h"
#include "host/posix_win32/dos_names.h"
#include "stop/report_codes.h"
#include "stop/run_control.h"
#include "stop/stop.h"

namespace morvelti::tools {

namespace {

constexpr char kEndOfData = 0x1A;
constexpr int kDistinctNames = 100;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What each colour code of values 3 to 22 colours.
constexpr std::array<std::string_view, 20> kColourUse = {
    "the top rule",
    "the SystemTitle",
    "\"Current File Area:\"",
    "the file area's name",
    "the second rule",
    "\"Total Files in Area:\"",
    "the number of files",
    "\"You have:\" (download limit)",
    "the limit in Kb",
    "\"Kb's\" (download limit)",
    "\"Limit Available for Download Today\"",
    "\"You have:\" (what is left)",
    "the Kb left",
    "\"Kb's\" (what is left)",
    "\"Left\"",
    "\"Time Remaining:\"",
    "the time remaining",
    "\"Current Time:\"",
    "the clock",
    "the bottom double rule",
};

// The lines of the file's bytes; a line ends in CR LF, CR alone or LF alone,
// as an editor counts them.
class LineMap {
 public:
  explicit LineMap(std::string_view data) : data_(data) {
    // For "A", CR LF, "B", CR, "C" the starts are 0, 3 and 5. On CR LF the index first moves to
    // the LF, so the pair makes one start and not two. The map keeps a view, so the bytes must
    // outlive it.
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      if (data[i] == '\r' || data[i] == '\n') starts_.push_back(i + 1);
    }
  }

  /// The 1-based line of the byte at `offset`.
  int LineOf(std::size_t offset) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                            starts_.begin());
  }
  /// Line `line` without its line end.
  std::string_view Text(int line) const {
    // The line must be one that LineOf can return. After a final line end the last start equals
    // the size of the data, for which substr gives an empty text.
    const std::size_t start = starts_[static_cast<std::size_t>(line - 1)];
    const std::size_t end = data_.find_first_of("\r\n", start);
    return data_.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                            : end - start);
  }

 private:
  std::string_view data_;
  std::vector<std::size_t> starts_{0};
};

// Configuration bytes as the sysop's terminal shows them: code page 437
// glyphs in UTF-8.
std::string Shown(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    // Printable ASCII reads the same in UTF-8 and is copied. Other bytes, control bytes included,
    // go through the glyph table, so a stray CR or escape byte in a value cannot act on the
    // terminal.
    if (b >= 0x20 && b < 0x7F) {
      text += byte;
    } else {
      text += host::Cp437Glyph(b);
    }
  }
  return text;
}

std::string Quoted(std::string_view bytes) { return "\"" + Shown(bytes) + "\""; }

// The name of area directory `area`, and its path under `base`, as the run
// probes it.
std::string AreaName(int area) { return std::string(kAreaPrefix) + std::string(AreaNumber(area)); }
std::string AreaPath(std::string_view base, int area) { return std::string(base) + AreaName(area); }

std::string Hex(unsigned char byte) {
  // Room for two digits and the closing NUL; 0x0A becomes "0A".
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  // Text of blanks alone, or none, ends here; otherwise the search for the last character below
  // would find nothing to count from.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The length of the UTF-8 sequence of two bytes or more at `text[i]`; 0 when
// none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // C0, C1 and F5 to FF never begin a UTF-8 sequence, and 80 to BF only continue one. For the
  // bytes C3 A9 the lead gives 2 and A9 passes the mask below, so the result is 2.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below
  // inside the text.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The file's bytes up to the end of data, as the reader sees them: no more
// than the reader looks at.
void ReadData(host::DosFiles& files, std::string* data) {
  host::FileHandle handle = -1;
  if (files.OpenRead(kConfigFileName, /*plain_only=*/true, &handle) != host::kDosOk) return;
  char buffer[4096];
  for (std::size_t got = 1; got > 0 && data->size() < kMaxConfigBytes;) {
    const std::size_t wanted = std::min(sizeof buffer, kMaxConfigBytes - data->size());
    if (files.Read(handle, buffer, wanted, &got) != host::kDosOk) break;
    data->append(buffer, got);
  }
  files.Close(handle);
  if (std::size_t end = data->find(kEndOfData); end != std::string::npos) data->resize(end);
}

struct LineFinding {
  int line;
  std::string message;
  bool note = false;
};

// Where an LF stands with no CR before it: the reader runs its line into
// the next. npos when none does.
std::size_t LoneLineFeed(std::string_view data, std::size_t from = 0) {
  for (std::size_t i = from; i < data.size(); ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) return i;
  }
  return std::string_view::npos;
}

// The first line that ends in LF alone, or a file with no line end; the
// cause, in a few words, of what follows from it, or empty.
std::string CheckLineEnds(std::string_view data, const LineMap& lines,
                          std::vector<LineFinding>& found) {
  if (const std::size_t lone = LoneLineFeed(data); lone != std::string_view::npos) {
    found.push_back({lines.LineOf(lone),
                     "this line ends in LF alone: the reader needs CR LF line ends and "
                     "runs LF-only lines together into one value; convert the file "
                     "with unix2dos MORVELTI.CFG"});
    return "the line ends of LF alone";
  }
  if (!data.empty() && data.find_first_of("\r\n") == std::string_view::npos) {
    found.push_back({1,
                     "the file has no line end at all: write one value per line, each "
                     "line ending in CR LF, for example with "
                     "printf '%s\\r\\n' 'EZY\\FILES\\' 'MY BBS' 09 0F ... > MORVELTI.CFG"});
    return "the missing line ends";
  }
  return {};
}

void CheckValuesPerLine(const std::vector<int>& start_lines, const LineMap& lines,
                        std::vector<LineFinding>& found) {
  for (std::size_t first = 0; first < start_lines.size();) {
    std::size_t last = first;
    while (last + 1 < start_lines.size() && start_lines[last + 1] == start_lines[first]) ++last;
    if (last > first) {
      const int line = start_lines[first];
      std::string message = "this line holds values " + std::to_string(first + 1) + " to " +
                            std::to_string(last + 1) +
                            ": a comma outside double quotes ends a value, so every later "
                            "value moves " +
                            std::to_string(last - first) + (last - first == 1 ? " place" : " places");
      const std::string_view text = Trimmed(lines.Text(line));
      // The suggestion puts quotes around the whole line, which would not work on a line that
      // already has some.
      if (text.find('"') == std::string_view::npos)
        message += "; if the comma belongs to the text, quote it: " + Quoted(text);
      found.push_back({line, message});
    }
    first = last + 1;
  }
}

// `count` values of `record`, value n beginning on `start_lines[n - 1]`.
// A value that ran over a line ending in LF alone (`ran_together[n - 1]`)
// holds the lines after it too: what its bytes look like follows from the
// line end, which has its own finding, so nothing more is said of them.
void CheckValues(const ConfigRecord& record, std::size_t count,
                 const std::vector<int>& start_lines, const std::vector<bool>& ran_together,
                 std::vector<LineFinding>& found) {
  auto ran = [&](std::size_t n) { return ran_together[n - 1]; };
  if (count >= 1 && !ran(1)) {
    const std::string base = record.base_path().Copy();
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') {
      found.push_back({start_lines[0],
                       "the BasePath " + Quoted(base) +
                           " does not end in a backslash; nothing adds one, so the first "
                           "area directory is looked for as " +
                           Quoted(AreaPath(base, 1)) + ": write " + Quoted(base + "\\")});
    }
  }
  if (count >= 2 && !ran(2)) {
    const std::string title = record.system_title().Copy();
    if (title.size() > console::kSystemTitleRoom) {
      found.push_back({start_lines[1],
                       "the SystemTitle has " + std::to_string(title.size()) +
                           " characters: on the run's screen, after \"REGISTERED TO: \", the "
                           "frame has room for " +
                           std::to_string(console::kSystemTitleRoom) +
                           ", and the rest runs over it (the header files hold it whole)",
                       true});
    }
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (std::size_t length = Utf8SequenceAt(title, i)) {
        std::string bytes;
        for (std::size_t k = 0; k < length; ++k)
          bytes += (k ? " " : "") + Hex(static_cast<unsigned char>(title[i + k]));
        found.push_back({start_lines[1],
                         "the SystemTitle holds UTF-8 text (bytes " + bytes +
                             "), but the board and its callers show code page 437, so it "
                             "reads " +
                             Quoted(title) +
                             ": save the file in code page 437 "
                             "(iconv -f UTF-8 -t CP437)"});
        break;
      }
    }
    for (char byte : title) {
      const auto b = static_cast<unsigned char>(byte);
      // CR and LF come only with an unclosed quote, which has its own finding.
      if ((b < 0x20 && byte != '\r' && byte != '\n') || b == 0x7F) {
        found.push_back({start_lines[1], "the SystemTitle holds the control byte 0x" + Hex(b) +
                                             ", which is no text; the board may take it "
                                             "as a code"});
        break;
      }
    }
  }
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string value = record.value(static_cast<int>(n)).Copy();
    if (value.find_first_of("\r\n") == std::string::npos) continue;
    found.push_back({start_lines[n - 1],
                     "value " + std::to_string(n) +
                         " opens a double quote that this line does not close, so it runs "
                         "on over the next lines up to the next double quote"});
  }
  for (std::size_t n = 3; n <= count; ++n) {
    if (ran(n)) continue;
    const std::string colour = record.value(static_cast<int>(n)).Copy();
    if (colour.size() == 2 && IsHexDigit(colour[0]) && IsHexDigit(colour[1])) continue;
    found.push_back({start_lines[n - 1],
                     "value " + std::to_string(n) + ", the colour of " +
                         std::string(kColourUse[n - 3]) + ", is " +
                         (colour.empty() ? std::string("empty") : Quoted(colour)) +
                         ": a colour code is two hexadecimal digits, background then "
                         "foreground, such as 0E (yellow on black)"});
  }
}

// What the run does with an area directory it cannot look into.
constexpr std::string_view kGoesOnWithout =
    "the run takes it to hold no file areas and ends with status 4";

// A host name the FLT*.BBS count would take if it had an 8.3 form: the
// pattern's text before its "*" and after it, without regard to case.
bool LooksLikeFileArea(std::string_view name) {
  auto folded = [](std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
  };
  const std::size_t star = kFileAreaPattern.find('*');
  const std::string_view head = kFileAreaPattern.substr(0, star);
  const std::string_view tail = kFileAreaPattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() &&
         folded(name.substr(0, head.size())) == head &&
         folded(name.substr(name.size() - tail.size())) == tail;
}

// " (host path PATH)" for a DOS path that is not found, with what may have
// gone wrong on the way there: a drive whose directory starts with a "~"
// that no shell expanded. Empty when the path has no other host path.
std::string HostPathOf(host::DosFiles& files, host::HostFiles& host_files,
                       const host::DriveTable& drives, std::string_view dos_path) {
  std::string host_path;
  // On native drives, or when the path has no host form, the message goes without this part.
  if (drives.native() || files.ToHostPath(dos_path, &host_path) != host::kDosOk) return {};
  std::string full;
  // If the full path cannot be had, the host path stays in the form ToHostPath gave it.
  if (host_files.FullPath(host_path, &full) == host::kDosOk) host_path = full;
  std::string text = " (host path " + host_path;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    // A drive without a variable gives no root here; CheckBoard reports that case by itself.
    const std::optional<std::string> root = drives.RootOf(dos_path[0]);
    if (root && !root->empty() && root->front() == '~') {
      char letter = dos_path[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      text += "; MORVELTI_DRIVE_" + std::string(1, letter) +
              " begins with \"~\", which only a shell expands, and only unquoted: give the "
              "directory in full";
    }
  }
  return text + ")";
}

}  // namespace

std::string Finding::Line() const {
  // The place is a DOS path or file name and is turned into UTF-8 here. The message is added as it
  // stands, so configuration bytes outside ASCII must go through Shown or Quoted before they enter
  // it.
  return Shown(where) + ": " + (note ? "note: " : "error: ") + message + "\n";
}

std::vector<Finding> CheckConfiguration(host::DosFiles& files,
                                        std::optional<ConfigRecord>* config) {
  const std::string name(kConfigFileName);
  // A file that cannot be read gets the reader's own report below.
  std::string data;
  ReadData(files, &data);

  RunControl control(files);
  std::vector<ValueExtent> extents;
  ConfigRecord record;
  std::optional<ErrorCode> stop_code;
  if (std::optional<Stop> stop =
          StopOf([&] { record = ReadConfiguration(control, &extents); })) {
    control.CloseOpenFiles();
    stop_code = stop->code;
  }
  if (stop_code && extents.empty() && *stop_code != kInputPastEndOfFile) {
    const std::string host_path = files.HostPathOf(name);
    return {{name, "cannot be read: " + std::string(ErrorMessage(*stop_code)) +
                       " (it must be in the current directory" +
                       (host_path.empty() ? std::string() : ": host path " + host_path) + ")"}};
  }
  // The values read before a stop, or all 22.
  for (std::size_t n = 0; n < extents.size(); ++n) record.values[n] = extents[n].value;

  const LineMap lines(data);
  std::vector<int> start_lines;
  for (const ValueExtent& extent : extents) {
    std::size_t start = data.find_first_not_of(' ', extent.begin);
    if (start == std::string::npos || start >= extent.end) start = extent.begin;
    start_lines.push_back(lines.LineOf(std::min(start, data.empty() ? 0 : data.size() - 1)));
  }

  std::vector<LineFinding> found;
  if (data.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    found.push_back({1, "the file begins with a UTF-8 byte order mark (bytes EF BB BF), "
                        "which a run reads as the first bytes of the BasePath: save the file "
                        "without it, for example with sed -i '1s/^\\xEF\\xBB\\xBF//' "
                        "MORVELTI.CFG"});
  }
  std::string values_cause = CheckLineEnds(data, lines, found);
  std::vector<bool> ran_together;
  for (const ValueExtent& extent : extents) {
    const std::size_t lone = LoneLineFeed(data.substr(0, extent.end), extent.begin);
    ran_together.push_back(lone != std::string_view::npos);
  }
  if (values_cause.empty()) {
    for (std::size_t n = 1; n <= extents.size(); ++n) {
      const std::string value = record.value(static_cast<int>(n)).Copy();
      if (value.find_first_of("\r\n") != std::string::npos) {
        values_cause = "the double quote of value " + std::to_string(n) + " that is not closed";
        break;
      }
    }
  }
  const int last_line = lines.LineOf(data.empty() ? 0 : data.size() - 1);
  if (stop_code == kInputPastEndOfFile) {
    // Values that ran together are too few; that is said once, of its cause.
    const std::string ends = "the file ends after " + std::to_string(extents.size()) +
                             " of the 22 values";
    const std::string stops =
        ": a run stops with \"" + std::string(ErrorMessage(kInputPastEndOfFile)) + "\"";
    if (values_cause.empty()) {
      found.push_back({last_line, ends + stops});
    } else {
      found.push_back({last_line, ends + ", which follows from " + values_cause + stops, true});
    }
  } else if (stop_code) {
    const std::string value = "value " + std::to_string(extents.size() + 1) + " cannot be read";
    const std::string stops = ": a run stops with \"" + std::string(ErrorMessage(*stop_code)) + "\"";
    if (values_cause.empty()) {
      found.push_back({last_line, value + stops});
    } else {
      found.push_back({last_line, value + ", which follows from " + values_cause + stops, true});
    }
  }
  CheckValuesPerLine(start_lines, lines, found);
  CheckValues(record, extents.size(), start_lines, ran_together, found);
  if (!stop_code) {
    const std::size_t rest = data.find_first_not_of(" \t\r\n", extents.back().end);
    if (rest != std::string::npos) {
      const int line = lines.LineOf(rest);
      found.push_back({line, "text after value 22 is never read: " +
                                 Quoted(Trimmed(lines.Text(line)))});
    }
    *config = record;
  }

  std::stable_sort(found.begin(), found.end(),
                   [](const LineFinding& a, const LineFinding& b) { return a.line < b.line; });
  std::vector<Finding> findings;
  for (LineFinding& f : found)
    findings.push_back({name + ":" + std::to_string(f.line), std::move(f.message), f.note});
  return findings;
}

std::vector<Finding> CheckBoard(host::DosFiles& files, host::HostFiles& host_files,
                                const host::DriveTable& drives, const ConfigRecord& config) {
  std::vector<Finding> findings;
  const std::string base = config.base_path().Copy();
  // What is wrong with the BasePath itself, found below: a first area
  // directory that is then missing follows from it, and is only a note.
  std::string base_cause;
  // A byte order mark the run read into the BasePath comes first: what the
  // BasePath's bytes then look like follows from it.
  const bool marked = base.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (marked) base_cause = "the byte order mark at the start of MORVELTI.CFG";

  if (base.size() >= 2 && base[1] == ':' && !drives.native() &&
      ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z')) &&
      !drives.RootOf(base[0])) {
    char drive = base[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    const std::string letter(1, drive);
    findings.push_back({base, "drive " + letter + ": has no MORVELTI_DRIVE_" + letter +
                                  " variable, so it does not exist for the run; set "
                                  "MORVELTI_DRIVE_" + letter +
                                  " to the host directory that stands for drive " + letter +
                                  ":"});
    base_cause = "drive " + letter + "'s missing variable";
  }

  // DOS finds nothing under a name that holds a byte it refuses, and so
  // neither does the run, whatever the host holds.
  const bool has_drive = base.size() >= 2 && base[1] == ':' &&
                         ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z'));
  for (std::size_t i = has_drive ? 2 : 0; i < base.size(); ++i) {
    const auto byte = static_cast<unsigned char>(base[i]);
    if (!host::IsForbiddenNameByte(byte)) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    const std::string shown =
        byte < 0x20 ? "the control byte " + std::string(hex) : "\"" + std::string(1, base[i]) + "\"";
    const std::string refused = "a name in the BasePath holds " + shown +
                                ", which DOS refuses in a name: the run finds no area "
                                "directory under it";
    if (marked) {
      findings.push_back({base, refused + "; this follows from " + base_cause, true});
    } else {
      findings.push_back({base, refused});
      if (base_cause.empty()) base_cause = "the byte DOS refuses in the BasePath";
    }
    break;
  }
  if (base_cause.empty() && !base.empty() && base.back() != '\\' && base.back() != '/' &&
      base.back() != ':')
    base_cause = "the BasePath's missing backslash";

  // The area scan's own rule, from the same probes; the area directories
  // after the one that ended it are probed only to be told about.
  using Effect = AreaScanRule::Effect;
  AreaScanRule scan;
  int stopped_at = 0;  // the missing area directory that ended the scan
  for (int k = 1; k <= kLastArea; ++k) {
    const std::string probe_path = AreaPath(base, k);
    short result = 0;
    std::optional<LookupFailure> failure;
    ProbePath(files, probe_path, result, &failure);
    if (stopped_at != 0) {
      if (result == kProbeDirectory)
        findings.push_back({probe_path, "exists, but the run stops looking at the missing " +
                                            AreaName(stopped_at) + ", so it gets no header files"});
      continue;
    }
    const AreaScanRule::Step step = scan.Take(k, result);
    const bool ends = step.effect == Effect::kEndsScan || step.effect == Effect::kEndsRun;
    if (failure) {
      findings.push_back(
          {probe_path, DescribeLookupFailure(*failure) + ": " + std::string(kGoesOnWithout)});
      // A result that says "missing" all the same ends the scan as below.
      if (!ends) continue;
    }
    if (ends) {
      const std::string where_on_host = HostPathOf(files, host_files, drives, probe_path);
      if (step.effect == Effect::kEndsRun) {
        const std::string follows =
            base_cause.empty() ? std::string() : ", which follows from " + base_cause;
        findings.push_back({probe_path,
                            (result == kProbeFileNotFound ? "not found in the BasePath"
                                                          : "not found, and neither is the "
                                                            "BasePath") +
                                where_on_host + follows + ": the run shows \"" +
                                std::string(step.line) + "\" and writes nothing",
                            !base_cause.empty()});
        return findings;
      }
      findings.push_back({probe_path, "not found" + where_on_host + ": the run looks no further",
                          true});
      stopped_at = k;
      continue;
    }
    if (result == kProbeReadableFile) {
      findings.push_back({probe_path, "is a file, not a directory: the run shows \"" +
                                          std::string(step.line) + "\" and skips it"});
    } else if (step.effect == Effect::kSkipped) {
      findings.push_back({probe_path, "exists but is no ordinary directory (attribute bits " +
                                          std::to_string(result) + "): the run skips it"});
    } else if (k > kLastPass) {
      findings.push_back({probe_path, "found, and left alone: a run writes header files only "
                                      "into " +
                                          AreaName(1) + " to " + AreaName(kLastPass),
                          true});
    } else {
      findings.push_back({probe_path, "area directory found", true});
    }
  }

  const int last_pass = LastPass(scan.area_count());
  for (int k = 1; k <= last_pass; ++k) {
    const std::string area_dir = AreaPath(base, k) + "\\";
    const short attribute = 0;
    std::optional<LookupFailure> failure;
    const short count =
        CountFiles(files, area_dir + std::string(kFileAreaPattern), attribute, &failure);
    if (failure) {
      findings.push_back(
          {area_dir, DescribeLookupFailure(*failure) + ": " + std::string(kGoesOnWithout)});
      continue;
    }

    std::string host_dir;
    const bool have_host_dir = files.ToHostPath(area_dir, &host_dir) == host::kDosOk;
    std::vector<host::HostEntry> entries;
    if (have_host_dir &&
        host::ListDirectory(host_files, host_dir, /*write_bits=*/false, &entries) ==
            host::kDosOk) {
      std::sort(entries.begin(), entries.end(),
                [](const host::HostEntry& a, const host::HostEntry& b) { return a.name < b.name; });
      for (const host::HostEntry& entry : entries) {
        // Names with a leading dot are hidden from the board on purpose.
        if (entry.name.empty() || entry.name[0] == '.') continue;
        if (host::IsEightDotThree(entry.name) || !entry.short_name.empty()) continue;
        // A file area the count misses is a finding; any other name only a
        // fact.
        const bool file_area = LooksLikeFileArea(entry.name);
        findings.push_back({area_dir,
                            "the host name \"" + entry.name +
                                "\" has no 8.3 form: " +
                                (file_area ? "the file-area count and the board do not see it"
                                           : "the board does not see it"),
                            !file_area});
      }
    }

    if (count <= 0) {
      findings.push_back({area_dir, "no " + std::string(kFileAreaPattern) +
                                        " file: no header file is written here",
                          true});
      continue;
    }
    TwoDigitCounter counter;
    const int distinct = std::min<int>(count, kDistinctNames);
    std::string first_name, last_name;
    for (int i = 1; i <= distinct; ++i) {
      const std::string name = HeaderFileName(k, i, counter);
      if (i == 1) first_name = name;
      last_name = name;
      if (i != distinct) counter.Advance();
      const std::string path = area_dir + name;
      std::uint8_t attributes = 0;
      if (files.GetAttributes(path, &attributes) != host::kDosOk) continue;
      const std::string stop = "the run stops here with \"" +
                               std::string(ErrorMessage(kPathFileAccessError)) + "\"";
      if (attributes & host::kAttrDirectory) {
        findings.push_back({path, "a directory stands where this header file goes: " + stop});
      } else if (attributes & host::kAttrReadOnly) {
        findings.push_back({path, "read-only: " + stop});
      } else {
        std::string host_path;
        if (files.ToHostPath(path, &host_path) != host::kDosOk) continue;
        const host::DosError held = host_files.CheckWritable(host_path);
        if (held == host::kDosSharingViolation || held == host::kDosLockViolation) {
          findings.push_back({path, "another program holds this header file: the run stops "
                                    "here with \"" +
                                        std::string(ErrorMessage(kPermissionDenied)) + "\""});
        } else if (held != host::kDosOk) {
          findings.push_back({path, "this header file may not be written: " + stop});
        }
      }
    }
    findings.push_back({area_dir, std::to_string(count) +
                                      (count == 1 ? " file area (" : " file areas (") +
                                      std::string(kFileAreaPattern) + "), header files " +
                                      first_name + (count > 1 ? " to " + last_name : ""),
                        true});
    if (count > kDistinctNames) {
      findings.push_back({area_dir, "more than 100 file areas: from file area 101 on the "
                                    "header file names repeat (101 writes the file of 11 "
                                    "again)"});
    }
    if (have_host_dir && host_files.CheckCanWriteIn(host_dir) != host::kDosOk) {
      findings.push_back({area_dir, "this user may not create files in this directory: the "
                                    "run cannot write its header files here"});
    }
  }
  return findings;
}

ExitStatus RunCheck(host::DosFiles& files, host::HostFiles& host_files,
                    const host::DriveTable& drives, host::Process& process) {
  std::optional<ConfigRecord> config;
  std::vector<Finding> findings = CheckConfiguration(files, &config);
  // Without a complete record there is no dependable BasePath to look under.
  if (config) {
    std::vector<Finding> board = CheckBoard(files, host_files, drives, *config);
    findings.insert(findings.end(), board.begin(), board.end());
  }
  int count = 0;
  std::string report;
  for (const Finding& finding : findings) {
    report += finding.Line();
    // Notes are printed but not counted, so a board with nothing but notes ends with "no findings"
    // and the normal status.
    if (!finding.note) ++count;
  }
  report += count == 0 ? std::string("morvelti: no findings\n")
                       : "morvelti: " + std::to_string(count) +
                             (count == 1 ? " finding\n" : " findings\n");
  process.WriteStandardOutput(report);
  return count == 0 ? ExitStatus::kNormal : ExitStatus::kError;
}

}  // namespace morvelti::tools

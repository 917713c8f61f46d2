#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/dos_error.h"
#include "host/fake/dos_files.h"
#include "host/fake/files.h"
#include "host/fake/text_memory.h"
#include "host/posix_win32/dos_files.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

using host::FakeDosFiles;

struct Outcome {
  std::vector<std::string> values;  // as read, when the read succeeded
  ErrorCode error{};  // the stop's code, none (0) when none
  int open_handles_after_ending = 0;
};

Outcome ReadInto(host::TextMemory* texts, const std::string& bytes) {
  FakeDosFiles disk;
  disk.AddFile("MORVELTI.CFG", bytes);
  RunControl run(disk);
  Outcome outcome;
  if (std::optional<Stop> stop = StopOf([&] {
        ConfigRecord record = ReadConfiguration(run, texts);
        for (const HeldText& value : record.values) outcome.values.push_back(value.Copy());
      })) {
    outcome.error = stop->code;
    run.CloseOpenFiles();
  }
  outcome.open_handles_after_ending = static_cast<int>(disk.OpenHandles());
  return outcome;
}

// Every case is read twice: into values of their own, and into a host's
// text memory (as on DOS), which must hold exactly the values read.
Outcome Read(const std::string& bytes) {
  Outcome outcome = ReadInto(nullptr, bytes);
  host::FakeTextMemory texts(1 << 20);
  Outcome held = ReadInto(&texts, bytes);
  EXPECT_EQ(held.values, outcome.values);
  EXPECT_EQ(held.error, outcome.error);
  std::string all;
  for (const std::string& value : held.values) all += value;
  if (held.error == ErrorCode{}) {
    EXPECT_EQ(texts.bytes(), all);
  }
  return outcome;
}

std::string Lines(int count, const std::string& end = "\r\n") {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "value" + std::to_string(n) + end;
  return text;
}

// Numbered by position, not from 1: with two named values the next is "value3".
std::vector<std::string> Expected(std::vector<std::string> first) {
  // The named first values, then "valueN" for the rest up to 22.
  for (int n = static_cast<int>(first.size()) + 1; n <= 22; ++n)
    first.push_back("value" + std::to_string(n));
  return first;
}

TEST(ConfigReader, TwentyTwoLinesGiveTheirValues) {
  Outcome outcome = Read(Lines(22));
  ASSERT_EQ(outcome.error, ErrorCode{});
  EXPECT_EQ(outcome.values, Expected({}));
  EXPECT_EQ(outcome.open_handles_after_ending, 0);
}

struct ValueCase {
  const char* name;
  // Must end its own last value, because the first filler line is appended directly to it.
  std::string file;  // the text before the remaining lines
  std::vector<std::string> first_values;
  int lines_after = 0;  // lines "valueN" that follow, numbered from 1
};

// A case shows as its name, not as a dump of its bytes, in test lists and
// failure reports.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class ConfigValues : public testing::TestWithParam<ValueCase> {};

TEST_P(ConfigValues, AreReadByTheValueRules) {
  const ValueCase& c = GetParam();
  std::string bytes = c.file;
  // Fill up with lines named after the value they become.
  for (int n = static_cast<int>(c.first_values.size()) + 1; n <= 22; ++n)
    bytes += "value" + std::to_string(n) + "\r\n";
  Outcome outcome = Read(bytes);
  ASSERT_EQ(outcome.error, ErrorCode{}) << c.name;
  EXPECT_EQ(outcome.values, Expected(c.first_values)) << c.name;
}

// Some cases depend on which branch of ReadValue they take. Only blanks are skipped before the
// look for a quote, so "tab then quote" goes the unquoted way, where the rest of the line after
// the closing quote is dropped. In "quote then more" the quoted way ends at the quote and its
// blanks, so cd starts the next value. In "trimmed" the tab after x stays, since only blanks are
// cut at the end. The NUL case gives its length, 12, because a plain literal would end at the
// first NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigValues,
    testing::Values(
        ValueCase{"trimmed", "   0F   \r\n\t x\t \r\n", {"0F", "x\t"}},
        ValueCase{"quoted keeps blanks", "\"   0F   \"\r\n", {"   0F   "}},
        ValueCase{"comma splits a line", "North, South\r\n", {"North", "South"}},
        ValueCase{"quoted comma", "\"North, South\"\r\n", {"North, South"}},
        ValueCase{"line ending in a comma", "a,\r\n", {"a", ""}},
        ValueCase{"empty line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        ValueCase{"CR alone ends a line", "a\rb\r", {"a", "b"}},
        ValueCase{"quote then more", "\"ab\" cd\r\n", {"ab", "cd"}},
        ValueCase{"quoted runs over lines", "\"a\r\nb\" \r\n", {"a\r\nb"}},
        ValueCase{"later quote is a byte", "a\"b\"\r\n", {"a\"b\""}},
        ValueCase{"tab then quote", "\t\"ab\" x\r\n", {"ab"}},
        ValueCase{"NUL bytes dropped", std::string("a\0b\r\n\"c\0d\"\r\n", 12),
                  {"ab", "cd"}},
        ValueCase{"LF dropped, LF CR dropped", "a\nb\n\rc\r\n", {"abc"}},
        ValueCase{"lower case kept", "c:\\bbs\\files\r\n", {"c:\\bbs\\files"}},
        ValueCase{"control bytes kept", "\x01\x1B[2J\x7F\r\n", {"\x01\x1B[2J\x7F"}},
        ValueCase{"long value whole", std::string(700, 'x') + "\r\n",
                  {std::string(700, 'x')}}),
    [](const testing::TestParamInfo<ValueCase>& param_info) {
      std::string name = param_info.param.name;
      // Test names may hold only letters, digits and underscores, and must stay different from
      // each other after this replacement. The cast is needed because isalnum is undefined for
      // negative char values.
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(ConfigReader, LastLineWithoutEndAndLinesAfterTheLast) {
  // The end of the file ends a value that has begun, so the last line needs no CR LF.
  std::string bytes = Lines(21) + "value22";
  EXPECT_EQ(Read(bytes).values, Expected({}));
  // The reading stops after value 22, so the open quote in this line is never parsed.
  EXPECT_EQ(Read(Lines(22) + "junk, \"more\r\n").values, Expected({}));
  EXPECT_EQ(Read(Lines(22) + "\x1A" "junk").values, Expected({}));
}

TEST(ConfigReader, EndOfDataStopsWithInputPastEndOfFile) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"21 lines", Lines(21)},
      {"empty", ""},
      {"only blanks", "     "},
      {"Ctrl-Z first", "\x1A" + Lines(22)},
      {"Ctrl-Z before line 22", Lines(21) + "\x1A" "value22\r\n"},
      {"LF line ends", Lines(22, "\n")},
  };
  for (const Case& c : cases) {
    Outcome outcome = Read(c.bytes);
    EXPECT_EQ(outcome.error, kInputPastEndOfFile) << c.name;
    EXPECT_EQ(outcome.open_handles_after_ending, 0) << c.name;
  }
  // One more empty line makes the 22nd value.
  Outcome with_empty = Read(Lines(21) + "\r\n");
  ASSERT_EQ(with_empty.error, ErrorCode{});
  EXPECT_EQ(with_empty.values[21], "");
}

TEST(ConfigReader, LfLinesRunTogetherUpToAComma) {
  Outcome outcome = Read("a\nb\nc,d\n" + Lines(21));
  ASSERT_EQ(outcome.error, ErrorCode{});
  EXPECT_EQ(outcome.values[0], "abc");
  EXPECT_EQ(outcome.values[1], "dvalue1");
  EXPECT_EQ(outcome.values[21], "value21");
}

// No second quote follows, so value 1 takes in the whole rest of the file and the stop comes at
// value 2.
TEST(ConfigReader, UnclosedQuoteTakesTheFollowingLines) {
  Outcome outcome = Read("\"a\r\nb\r\n" + Lines(21));
  EXPECT_EQ(outcome.error, kInputPastEndOfFile);
}

TEST(ConfigReader, ValueBeyondTheTextLimitIsAnIllegalFunctionCall) {
  EXPECT_EQ(Read(std::string(32767, 'x') + "\r\n" + Lines(21)).error, ErrorCode{});
  EXPECT_EQ(Read(std::string(32768, 'x') + "\r\n" + Lines(21)).error,
            kIllegalFunctionCall);
  EXPECT_EQ(Read("\"" + std::string(32768, 'x') + "\"\r\n" + Lines(21)).error,
            kIllegalFunctionCall);
}

// Nothing past the bytes that 22 sound values can take is looked at: a file
// that has not given them by then stops at once; a sound one of any length
// is read, whatever follows its 22nd value.
TEST(ConfigReader, NoByteBeyondTheLongestSoundValuesIsRead) {
  const std::string longest = "\"" + std::string(kMaxTextLength, 'x') + "\"\r\n";
  std::string largest;
  for (int n = 0; n < 22; ++n) largest += longest;
  ASSERT_EQ(largest.size(), kMaxConfigBytes);
  EXPECT_EQ(Read(largest).error, ErrorCode{});
  EXPECT_EQ(Read(Lines(22) + std::string(3 * kMaxConfigBytes, 'j')).error, ErrorCode{});
  // Dropped bytes do not grow a value, so only the limit ends these.
  EXPECT_EQ(Read(std::string(kMaxConfigBytes, '\0') + Lines(22)).error, kInputPastEndOfFile);
  EXPECT_EQ(Read(Lines(21) + std::string(kMaxConfigBytes, '\n') + "x").error,
            kInputPastEndOfFile);
  // Value 22 ending with the data at the limit itself is still whole.
  std::string at_limit = Lines(21);
  at_limit += std::string(kMaxConfigBytes - at_limit.size() - 1, '\0') + "y";
  Outcome outcome = Read(at_limit);
  ASSERT_EQ(outcome.error, ErrorCode{});
  EXPECT_EQ(outcome.values[21], "y");
}

// On a host whose names have a case, the DOS view finds the file spelt in
// lower case.
TEST(ConfigReader, FileNameIsFoundWithoutRegardToCase) {
  host::FakeHostFiles fake;
  fake.AddFile("morvelti.cfg", Lines(22));
  host::DosFiles files(fake, {});
  RunControl run(files);
  std::vector<std::string> values;
  EXPECT_FALSE(StopOf([&] {
    for (const HeldText& value : ReadConfiguration(run).values) values.push_back(value.Copy());
  }));
  EXPECT_EQ(values, Expected({}));
}

TEST(ConfigReader, HostFailuresBecomeTheirCodes) {
  using Call = FakeDosFiles::Call;
  struct Case {
    Call call;
    host::DosError dos_error;
    ErrorCode code;
  } cases[] = {
      {Call::kOpen, host::kDosFileNotFound, kFileNotFound},
      {Call::kOpen, host::kDosSharingViolation, kPermissionDenied},
      {Call::kOpen, host::kDosLockViolation, kPermissionDenied},
      {Call::kOpen, host::kDosAccessDenied, kPathFileAccessError},
      {Call::kOpen, host::kDosNoHandles, kFileNotFound},
      {Call::kOpen, host::kDosNotReady, kDiskNotReady},
      {Call::kRead, host::kDosAccessDenied, kPathFileAccessError},
      {Call::kRead, host::kDosSharingViolation, kPermissionDenied},
      {Call::kRead, host::kDosGeneralFailure, kDeviceIoError},
      {Call::kRead, host::kDosCrcError, kDeviceIoError},
      {Call::kClose, host::kDosWriteFault, kDeviceFault},
  };
  for (const Case& c : cases) {
    FakeDosFiles disk;
    disk.AddFile("MORVELTI.CFG", Lines(22));
    disk.Fail(c.call, c.dos_error);
    RunControl run(disk);
    ErrorCode code{};
    if (std::optional<Stop> stop = StopOf([&] {
          ReadConfiguration(run);
        })) {
      code = stop->code;
      run.CloseOpenFiles();
    }
    EXPECT_EQ(code, c.code) << "DOS error " << c.dos_error.number();
    EXPECT_EQ(disk.OpenHandles(), 0u) << "DOS error " << c.dos_error.number();
  }
}

TEST(ConfigReader, MissingFileIsFileNotFound) {
  FakeDosFiles disk;
  RunControl run(disk);
  if (std::optional<Stop> stop = StopOf([&] {
        ReadConfiguration(run);
        FAIL() << "read a file that is not there";
      })) {
    EXPECT_EQ(stop->code, kFileNotFound);
  }
}

}  // namespace
}  // namespace morvelti

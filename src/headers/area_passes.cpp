#include "headers/area_passes.h"

#include <array>
#include <string>

#include "areas/board_layout.h"
#include "areas/path_probe.h"
#include "headers/header_file.h"
#include "headers/header_file_name.h"
#include "stop/compose_text.h"

namespace morvelti {

namespace {

constexpr std::string_view kSeparator = "\\";
constexpr short kOrdinaryFiles = 0;

// Line labels of each pass's three stretches: counting its file areas; the
// progress panel, name and opening of a header file; writing, closing and
// advancing the counter.
struct PassLabels {
  int counting;
  HeaderFileLabels header;
};

constexpr std::array<PassLabels, kLastPass> kPassLabels = {{
    {1000, {1000, 1200}},
    {2000, {3000, 3200}},
    {4000, {4100, 4200}},
    {4500, {4600, 4700}},
    {4800, {4900, 5000}},
    {5100, {5200, 5300}},
}};

// Each of a pass's names (at most 100) by a number of its own: the index
// itself up to 9, 100 for index 100, and the two digits of the counter
// (10 to 99) for the rest, which repeat above 100.
constexpr std::size_t kNameSlots = 101;
std::size_t NameSlot(int index, const TwoDigitCounter& counter) {
  if (index <= 9 || index == 100) return static_cast<std::size_t>(index);
  return static_cast<std::size_t>((counter.tens - '0') * 10 + (counter.units - '0'));
}

}  // namespace

void RunAreaPasses(RunControl& run, std::string_view base_path,
                   short area_count, const HeaderTemplate& header,
                   const ProgressShower& show_progress) {
  const int last_pass = LastPass(area_count);
  TwoDigitCounter counter;
  std::string path;  // of the current header file, its room kept
  for (int pass = 1;; ++pass) {
    const PassLabels& labels = kPassLabels[static_cast<std::size_t>(pass - 1)];

    run.SetLineLabel(labels.counting);
    run.PollBreak();
    const std::string area_path =
        ComposeText({base_path, kAreaPrefix, AreaNumber(pass), kSeparator});
    const std::string pattern = ComposeText({area_path, kFileAreaPattern});
    // A header file that an earlier run left half replaced is put right
    // before this pass writes anything, in the same reading of the
    // directory as the count; the run holds the board's lock, so what it
    // finds was left by a run that has ended.
    std::optional<LookupFailure> failure;
    const short count = FinishAndCountFiles(run.files(), area_path, kHeaderFileExtension,
                                            pattern, kOrdinaryFiles, &failure);
    if (failure) run.NoteFailure(DescribeLookupFailure(*failure));

    // The names of the pass found replaced in this run, by NameSlot: a name
    // once replaced stays so to the end of the pass, so it is asked for
    // only until it is.
    std::array<bool, kNameSlots> known_replaced{};
    // Every header file name is eleven bytes of letters, digits and a dot,
    // after the pass's directory: the checks that the first path passed
    // would pass the others.
    bool name_checked = false;

    // A pass without file areas ends as after its last one.
    for (int index = 1; index <= count; ++index) {
      run.SetLineLabel(labels.header.opening);
      run.PollBreak();
      if (show_progress)
        show_progress(pass, area_path, count, static_cast<short>(index));
      run.PollBreak();
      // The name is made only when it is not known to be replaced.
      counter.PrepareFor(index);
      const std::size_t slot = NameSlot(index, counter);
      bool replaced = known_replaced[slot];
      if (!replaced) {
        ComposeTextInto(&path, {area_path, HeaderFileName(pass, index, counter)});
        replaced = known_replaced[slot] = run.files().Replaced(path);
      }
      if (replaced) {
        // Written earlier in the run, waiting for its install or in place
        // already, it holds these very bytes: every header file of a run
        // holds the same. It ends as a write would, in the writing
        // stretch; the poll just made stands for the opening's, as nothing
        // came between.
        run.SetLineLabel(labels.header.writing);
      } else {
        WriteHeaderFile(run, path, header, labels.header, name_checked);
        name_checked = true;
      }

      run.PollBreak();
      if (index == count) break;
      run.PollBreak();
      counter.Advance();
    }

    // The names of this pass's directory are not looked up again.
    run.files().ForgetListings();
    run.PollBreak();
    if (pass >= last_pass) break;
  }
  InstallHeaderFiles(run);
}

}  // namespace morvelti

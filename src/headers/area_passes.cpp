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
    std::optional<LookupFailure> failure;
    short count;
    for (;;) {
      failure.reset();
      count = CountFiles(run.files().seam(), pattern, kOrdinaryFiles, &failure);
      // The finished header files hold handles until their install: a
      // search the host had none left for is made again once they are in
      // place.
      if (!failure || failure->error != host::kDosNoHandles || !run.files().BoundBatchToWaiting())
        break;
      InstallHeaderFiles(run, /*durable_names=*/false);
    }
    if (failure) run.NoteFailure(DescribeLookupFailure(*failure));

    // The names this pass has written, by NameSlot: every header file of a
    // run holds the same bytes, so a name that repeats is written once.
    std::array<bool, kNameSlots> written{};

    // A pass without file areas ends as after its last one.
    for (int index = 1; index <= count; ++index) {
      run.SetLineLabel(labels.header.opening);
      run.PollBreak();
      if (show_progress)
        show_progress(pass, area_path, count, static_cast<short>(index));
      run.PollBreak();
      counter.PrepareFor(index);
      const std::size_t slot = NameSlot(index, counter);
      if (written[slot]) {
        // Written earlier in this pass, waiting for its install or in
        // place already, it holds these very bytes. It ends as a write
        // would, in the writing stretch; the poll just made stands for the
        // opening's, as nothing came between.
        run.SetLineLabel(labels.header.writing);
      } else {
        ComposeTextInto(&path, {area_path, HeaderFileName(pass, index, counter)});
        WriteHeaderFile(run, path, header, labels.header);
        written[slot] = true;
      }

      run.PollBreak();
      if (index == count) break;
      run.PollBreak();
      counter.Advance();
    }

    run.PollBreak();
    if (pass >= last_pass) break;
  }
  InstallHeaderFiles(run);
}

}  // namespace morvelti

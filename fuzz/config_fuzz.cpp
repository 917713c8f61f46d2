// libFuzzer target: arbitrary bytes as MORVELTI.CFG, read into the
// configuration and composed into the header lines. A run may stop with a
// report; it must never crash, leak, or hand on a value the reader should
// not produce.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/config_reader.h"
#include "headers/header_template.h"
#include "host/fake/files.h"
#include "host/posix_win32/dos_files.h"
#include "stop/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvelti;
  host::FakeHostFiles fake;
  fake.AddFile("MORVELTI.CFG", std::string(reinterpret_cast<const char*>(data), size));
  host::DosFiles files(fake, {});
  RunControl run(files);
  std::optional<Stop> stop = StopOf([&] {
    ConfigRecord config = ReadConfiguration(run);
    for (const HeldText& held : config.values) {
      const std::string value = held.Copy();
      if (value.size() > kMaxTextLength) std::abort();
      if (value.find('\0') != std::string::npos) std::abort();
      if (value.find('\x1A') != std::string::npos) std::abort();
    }
    const std::string header = ComposeHeaderTemplate(config).file_bytes.Copy();
    if (header.size() < 36 || header.compare(header.size() - 2, 2, "\r\n") != 0)
      std::abort();
  });
  if (stop) {
    if (stop->code != kInputPastEndOfFile && stop->code != kIllegalFunctionCall) std::abort();
    run.CloseOpenFiles();
  }
  if (fake.OpenHandles() != 0) std::abort();
  return 0;
}

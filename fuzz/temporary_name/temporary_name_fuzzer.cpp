// A folder name as the command's sweep of dead private folders reads it: a mark that parses
// gives back the same mark from its own text, and asking whether its process is gone only reads.
//
// Input: the bytes of a folder name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/run_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::optional<cli::RunMark> mark = cli::RunMark::FromName(name, ".vximgio-");
  if (!mark) return 0;
  const std::optional<cli::RunMark> again =
      cli::RunMark::FromName(".vximgio-" + mark->Text() + "-XXXXXX", ".vximgio-");
  if (!again || again->Text() != mark->Text()) std::abort();
  (void)mark->ProcessGone();
  return 0;
}

// One worker's conversions: open the input (by content when its extension misleads), check the
// limits, import into the worker's pixel buffer, export into a private temporary file and move
// it into place, with the metadata the input holds (unless stripped), the pixels turned upright
// when asked. Whatever goes wrong, out of memory or a name the system refuses included,
// ends as that file's outcome; nothing escapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/batch_plan.h"
#include "tools/dropped_content.h"
#include "tools/file_metadata.h"
#include "tools/host_session.h"
#include "tools/memory_budget.h"
#include "tools/report.h"

namespace cli {

// What every worker shares.
struct ConvertContext {
  const Session& session;
  const Format& format;                // the output format
  const std::vector<uint8_t>& record;  // its settings
  MemoryBudget& budget;
  uint64_t maxPixels;  // 0: no limit
  bool overwrite;
  bool strip;       // write no metadata
  bool autoOrient;  // turn the pixels as the EXIF orientation says
};

struct Outcome {
  Result result = Result::Failed;
  Step step = Step::Open;
  std::string cause;
  LONG width = 0;
  LONG height = 0;
  std::string howRead;     // said when it was read by its content
  DroppedContent dropped;  // what the output does not hold
};

// What the exporter keeps, as IZUZavezExportLimits says; known is false when it does not say.
struct ExportLimits {
  bool known = false;
  bool alphaKept = true;
  LONG maxWidth = 0;
  LONG maxHeight = 0;
};

class Converter {
 public:
  explicit Converter(const ConvertContext& context) : context_(context), pixels_(context.budget) {}
  // Makes the worker's exporter with the settings; false with the reason.
  bool Prepare(std::string& message);
  Outcome Convert(const Job& job);

 private:
  void Run(const Job& job, Outcome& out);
  bool CheckOutput(const Job& job, Outcome& out);
  bool Overwrites(const Job& job) const;
  uint8_t* ReadPixels(const Job& job, Outcome& out);
  bool CheckSize(Outcome& out);
  bool CheckFits(Outcome& out);
  void NoteWhatTheInputHolds(IZUZavezImport* image, Outcome& out);
  const uint8_t* Orient(uint8_t* pixels, Outcome& out);
  bool WriteFile(const Job& job, const uint8_t* pixels, Outcome& out);
  bool WriteStandardOutput(const uint8_t* pixels, Outcome& out);
  HRESULT Export(const std::string& name, const uint8_t* pixels, Outcome& out);

  const ConvertContext& context_;
  PixelBuffer pixels_;  // with --auto-orient, room for the turned pixels after the read ones
  FileMetadata read_;   // what the input holds beside its pixels
  bool oriented_ = false;
  LONG alphaDeep_ = 0;
  comrt::ComPtr<IZUZavezExport> exporter_;
  ExportLimits limits_;
};

}  // namespace cli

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
#include "tools/fit_box.h"
#include "tools/host_session.h"
#include "tools/memory_budget.h"
#include "tools/report.h"
#include "tools/resampler.h"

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
  bool plainCmyk;   // CMYK by plain inversion, not through the file's profile
  bool toSrgb;      // pixels converted to sRGB through the file's profile, written untagged
  bool strict;      // a damaged input fails, with nothing written
  FitBox fit{};     // --fit: the box the upright picture is shrunk into (none given: as read)
};

struct Outcome {
  Result result = Result::Failed;
  Step step = Step::Open;
  std::string cause;
  LONG width = 0;
  LONG height = 0;
  std::string howRead;     // said when it was read by its content
  DroppedContent dropped;  // what the output does not hold
  std::string damaged;     // what was lost, when the input is damaged (and written all the same)
  std::string recovered;   // a fault the decoder went past with nothing lost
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
  void ConvertColours(uint8_t* pixels, const Outcome& out);
  bool CheckSize(Outcome& out);
  // --fit: the size to write, and the size asked of the importer for it.
  bool PlanFit(IZUZavezImport* image, Outcome& out);
  uint64_t BufferBytes() const;
  // The read pixels scaled to the planned size after them in the buffer.
  const uint8_t* Fit(uint8_t* pixels, Outcome& out);
  bool CheckDamage(IUnknown* image, HRESULT imported, Outcome& out);
  bool CheckFits(Outcome& out);
  void NoteWhatTheInputHolds(IZUZavezImport* image, Outcome& out);
  const uint8_t* Orient(uint8_t* pixels, Outcome& out);
  bool WriteFile(const Job& job, const uint8_t* pixels, Outcome& out);
  bool WriteStandardOutput(const uint8_t* pixels, Outcome& out);
  HRESULT Export(const std::string& name, const uint8_t* pixels, Outcome& out);

  const ConvertContext& context_;
  // The read pixels, then with --fit the scaled ones and the resampler's scratch, then with
  // --auto-orient room for the turned pixels.
  PixelBuffer pixels_;
  FileMetadata read_;  // what the input holds beside its pixels
  bool oriented_ = false;
  PictureSize stored_;     // the picture's size in the file
  PictureSize delivered_;  // what the importer fills
  PictureSize fitted_;     // what is written, before any turn
  Resampler resampler_;
  bool inSrgb_ = false;  // the pixels were converted from the file's profile to sRGB
  LONG alphaDeep_ = 0;
  comrt::ComPtr<IZUZavezExport> exporter_;
  ExportLimits limits_;
};

}  // namespace cli

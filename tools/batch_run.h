// Running a planned batch: the workers, the memory budget, the signals, the result lines and
// the closing summary.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/batch_plan.h"
#include "tools/host_session.h"

namespace cli {

// kExitOk when every file converted or was skipped, kExitFailed when any failed, else
// kExitDamaged when some output came from a damaged input; a signal ends the process from
// within with 128 + its number.
int RunBatch(const Session& session, const ConvertOptions& o, Plan& plan,
             const std::vector<uint8_t>& record);

}  // namespace cli

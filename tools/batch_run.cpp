/*
 * Carries out a planned batch on a pool of threads and turns a job's outcome into a result line, a
 * count and finally the exit code. RunBatch sets up the reporter, memory budget, pool and signal
 * handler, then hands the pool a factory made by Workers. A worker takes an index into plan.jobs,
 * converts that job or settles it without converting, and passes the outcome to Report. Workers
 * share the plan, options and context by reference, so these must outlive the run. A signal takes
 * another way out: Interrupted ends the process itself.
 */
#include "tools/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tools/converter.h"
#include "tools/damage_report.h"
#include "tools/pipe_spool.h"
#include "tools/private_folder.h"
#include "tools/signal_guard.h"
#include "tools/text_escape.h"
#include "tools/worker_pool.h"

namespace cli {

namespace {

// Converted from a damaged input: "damaged" says what was lost; "recovered" a fault that
// cost nothing.
std::string DamageJson(const Outcome& r) {
  if (!r.damaged.empty()) return ",\"damaged\":" + JsonString(r.damaged);
  if (!r.recovered.empty()) return ",\"recovered\":" + JsonString(r.recovered);
  return {};
}

// The common prefix is left without its closing brace, and each way out adds its own fields and
// closes it. A skipped job counts as ok: a.png to b.jxl gives "ok":true,"skipped":true and no
// size.
std::string ResultJson(const Job& job, const Outcome& r, const std::string& format) {
  std::string line = "{\"input\":" + JsonString(job.name) + ",\"output\":" +
                     (job.output.empty() ? "null" : JsonString(job.output.string())) +
                     ",\"format\":" + JsonString(format) +
                     ",\"ok\":" + (r.result != Result::Failed ? "true" : "false");
  if (r.result == Result::Skipped) return line + ",\"skipped\":true}";
  if (r.result == Result::Converted) {
    line += ",\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height);
    if (!r.howRead.empty()) line += ",\"read_as\":" + JsonString(r.howRead);
    line += DamageJson(r);
    if (!r.dropped.Empty()) line += ",\"dropped\":" + r.dropped.Json();
  } else {
    const char* step = r.step == Step::Open ? "open" : r.step == Step::Read ? "read" : "write";
    line += ",\"step\":\"" + std::string(step) + "\",\"error\":" + JsonString(r.cause);
  }
  return line + "}";
}

void Report(Reporter& reporter, const ConvertOptions& o, const Plan& plan, bool progress,
            const Job& job, const Outcome& r) {
  // The escaped name is for the message lines; the JSON line starts from job.name and escapes it
  // by its own rules.
  const std::string name = ShownText(job.name);
  if (o.json) {
    reporter.Line(ResultJson(job, r, plan.format->key()));
  } else if (r.result == Result::Failed) {
    reporter.Error(name + ": " + StepText(r.step) + ": " + r.cause);
  } else if (r.result == Result::Skipped) {
    if (!progress) reporter.Line(name + " -> " + ShownOutput(job) + " (exists: skipped)");
  } else if (!progress) {
    reporter.Line(name + " -> " + ShownOutput(job) + " (" + std::to_string(r.width) + "x" +
                  std::to_string(r.height) + (r.howRead.empty() ? "" : "; " + r.howRead) + ")" +
                  (r.damaged.empty() ? "" : "; damaged: " + r.damaged));
  } else {
    // With the progress display on, ordinary result lines are left out, so these remarks need
    // lines of their own; otherwise they are part of the result line.
    if (!r.howRead.empty()) reporter.Error(name + ": " + r.howRead);
    if (!r.damaged.empty()) reporter.Error(name + ": damaged: " + r.damaged);
  }
  if (r.result == Result::Converted && !r.damaged.empty()) reporter.CountDamaged();
  // One line of what the output could not hold, after the file's own line.
  if (!o.json && !o.quiet && r.result == Result::Converted && !r.dropped.Empty())
    reporter.Error(name + ": dropped " + r.dropped.Text());
  // Counting comes last: if building a line above throws, the job has not been counted yet, and
  // the worker's catch counts it once as failed.
  reporter.Count(r.result);
}

// The outcome of a job that needs no conversion, or of a worker that could not start.
Outcome Settled(const Job& job, const std::string& workerError) {
  Outcome out;
  // A planned failure is blamed on opening the input unless the plan marked it as an output
  // failure. The other jobs that come here, skipped ones and those whose worker is not ready, get
  // the write step.
  out.step = job.action == Action::Fail && !job.outputFailure ? Step::Open : Step::Write;
  out.result = job.action == Action::Skip ? Result::Skipped : Result::Failed;
  out.cause = job.action == Action::Fail ? job.failure : workerError;
  return out;
}

// A signal: no new work, no temporary left, the summary, and the conventional status.
[[noreturn]] void Interrupted(WorkerPool& pool, Reporter& reporter, int signal) {
  // The pool is stopped before the temporaries are removed, so that no newly started job leaves
  // another behind. The removal must be explicit because _exit runs no destructors. Signal 2 gives
  // status 130.
  pool.Stop();
  RemoveAllTemporaries();
  reporter.Summary(SignalGuard::Name(signal));
  ::_exit(128 + signal);
}

WorkerPool::MakeWorker Workers(const ConvertContext& context, const ConvertOptions& o,
                               const Plan& plan, Reporter& reporter, bool progress) {
  // The factory returned here builds a converter of its own for each worker it makes. The shared
  // pointers keep that converter and its error text alive as long as the worker function or a copy
  // of it.
  Reporter* const out = &reporter;
  return [&context, &o, &plan, out, progress]() -> WorkerPool::Worker {
    try {
      auto converter = std::make_shared<Converter>(context);
      auto error = std::make_shared<std::string>();
      const bool ready = converter->Prepare(*error);
      return [&o, &plan, out, progress, converter, error, ready](size_t i) {
        const Job& job = plan.jobs[i];
        // A converter that could not be prepared does not stop the worker: its Convert jobs are
        // reported as failed with the preparation error, while Skip and Fail jobs keep their
        // planned outcome.
        const bool work = ready && job.action == Action::Convert;
        try {
          Report(*out, o, plan, progress, job,
                 work ? converter->Convert(job) : Settled(job, *error));
        } catch (...) {
          out->Count(Result::Failed);  // even the report ran out of memory; the count stays true
        }
      };
    } catch (...) {
      // Without a converter there is nothing to report with, but the indexes this worker takes are
      // still counted, so the totals match the number of jobs.
      return [out](size_t) { out->Count(Result::Failed); };
    }
  };
}

}  // namespace

int RunBatch(const Session& session, const ConvertOptions& o, Plan& plan,
             const std::vector<uint8_t>& record) {
  const bool progress = !o.json && ::isatty(STDERR_FILENO) && plan.jobs.size() > 1;
  Reporter reporter(plan.jobs.size(), progress, plan.toStdout);
  // The flag, not the value, decides: an explicit --max-memory 0 means no limit and must not be
  // replaced by the default.
  MemoryBudget budget(o.maxMemoryGiven ? o.maxMemory : DefaultMemoryBudget());
  WorkerPool pool;
  // Declared after the pool and reporter its handler uses, so it is destroyed before them, and
  // before standard input is read, so a signal during that read is handled too.
  SignalGuard guard([&](int signal) { Interrupted(pool, reporter, signal); });
  PrivateFolder stdinSpool;
  std::string message;
  if (plan.fromStdin && !SpoolStandardInput(stdinSpool, message)) {
    plan.jobs.front().action = Action::Fail;
    plan.jobs.front().failure = message;
  }
  if (plan.fromStdin) plan.jobs.front().path = stdinSpool.FileName();
  const ConvertContext context{session,     *plan.format, record,   budget,
                               o.maxPixels, o.overwrite,  o.strip,  o.autoOrient,
                               o.plainCmyk, o.toSrgb,     o.strict, o.fit};
  // hardware_concurrency may answer 0 when the number is unknown; one thread is used then.
  const unsigned jobs = o.jobs != 0 ? static_cast<unsigned>(o.jobs)
                                    : std::max(1u, std::thread::hardware_concurrency());
  pool.Run(plan.jobs.size(), jobs, Workers(context, o, plan, reporter, progress));
  // A signal's handler is ending the process with its own status; the batch must not end it
  // first with another.
  while (pool.Stopped()) std::this_thread::sleep_for(std::chrono::seconds(1));
  reporter.Summary();
  // A failure outranks damage: a batch with both ends with kExitFailed.
  if (reporter.AnyFailed()) return kExitFailed;
  return reporter.AnyDamaged() ? kExitDamaged : kExitOk;
}

}  // namespace cli

/*
 * Parses K/N and thins a plan to the jobs whose name hashes to shard K. The choice depends on the
 * name and N alone, so machines with the same plan and N get disjoint parts that together cover
 * it.
 */
#include "tools/batch_shard.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tools/batch_plan.h"

namespace cli {

namespace {

constexpr uint32_t kMaxShards = 65536;

bool ParsePart(const std::string& text, uint32_t& value) {
  // strtoul would accept spaces and signs, so the digits are checked first. Six digits at most
  // cannot overflow, and the caller checks the range.
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

bool ParseShard(const std::string& text, Shard& shard, std::string& message) {
  const size_t slash = text.find('/');
  uint32_t k = 0, n = 0;
  if (slash == std::string::npos || !ParsePart(text.substr(0, slash), k) ||
      !ParsePart(text.substr(slash + 1), n) || n == 0 || n > kMaxShards || k == 0 || k > n) {
    message = "bad value for --shard: '" + text + "' (K/N, 1 <= K <= N <= 65536)";
    return false;
  }
  shard = Shard{k, n};
  return true;
}

uint64_t ShardHash(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be sign-extended on
    // some machines and hash differently there.
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

uint32_t ShardOf(const Job& job, const std::string& directory, uint32_t count) {
  // The name below -d is the same on every machine, wherever the tree is mounted.
  const std::string name =
      job.output.empty()
          ? job.name
          : job.output.lexically_relative(std::filesystem::path(directory)).generic_string();
  return static_cast<uint32_t>(ShardHash(name) % count) + 1;
}

void KeepShard(Plan& plan, const Shard& shard, const std::string& directory) {
  // This also keeps a count of 0 away from the modulo in ShardOf.
  if (shard.count == 0) return;
  std::erase_if(plan.jobs, [&](const Job& job) {
    return ShardOf(job, directory, shard.count) != shard.index;
  });
}

}  // namespace cli

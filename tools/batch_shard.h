// --shard K/N: the part of a batch's plan that one of N machines converts. Each job goes to
// the shard a stable hash of its output's name below -d gives, so that N machines planning the
// same inputs share them out without talking to each other and no two write one output; a
// shard that was lost is run again with --skip-existing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

struct Job;
struct Plan;

struct Shard {
  uint32_t index = 0;  // 1 to count
  uint32_t count = 0;  // 0: no sharding
};

// Reads "K/N" with 1 <= K <= N <= 65536; false with a message otherwise.
bool ParseShard(const std::string& text, Shard& shard, std::string& message);

// FNV-1a, 64 bits: the same on every machine, compiler and run.
uint64_t ShardHash(std::string_view name);

// The shard (1 to count) a job belongs to: by its output's name relative to directory, or by
// its input's name when it has no output.
uint32_t ShardOf(const Job& job, const std::string& directory, uint32_t count);

// Keeps the jobs of the shard, in their order.
void KeepShard(Plan& plan, const Shard& shard, const std::string& directory);

}  // namespace cli

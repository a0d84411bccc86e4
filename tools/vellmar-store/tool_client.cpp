/*
 * Builds the HTTP client settings that commands share and registers the option whose megabyte
 * count ends up there as a byte limit.
 */
#include "tool_client.h"

#include <CLI/CLI.hpp>

#include "ca_file.h"

namespace vellmar::store {

std::string ToolUserAgent() { return "vellmar-store/" + std::string(kToolVersion); }

HttpClientOptions ToolClientOptions(const std::string& caFile, std::int32_t maxManifestMB) {
  HttpClientOptions options;
  if (!caFile.empty()) options.CaPem = ReadCaFile(caFile);
  options.UserAgent = ToolUserAgent();
  // Widened to 64 bits before the shift: 4096 MiB becomes 4294967296 bytes, more than 32 bits can
  // hold.
  options.MaxManifestBytes = std::int64_t{maxManifestMB} << 20;
  return options;
}

void AddMaxManifestOption(CLI::App& command, std::int32_t& megabytes) {
  command
      .add_option("--max-manifest-mb", megabytes,
                  "Refuse a manifest larger than this once decoded, in MiB (default " +
                      std::to_string(kDefaultMaxManifestMB) + ")")
      ->check(CLI::Range(1, 1 << 20));
}

}  // namespace vellmar::store

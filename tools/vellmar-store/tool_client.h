#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace CLI {
class App;
}

namespace vellmar::store {

/// The tool's version, as --version prints it and its User-Agent names it.
inline constexpr std::string_view kToolVersion = "0.1.0";
/// The tool's User-Agent: "vellmar-store/" + kToolVersion.
std::string ToolUserAgent();

/// The largest manifest the tool takes from a store unless --max-manifest-mb says otherwise.
inline constexpr std::int32_t kDefaultMaxManifestMB =
    static_cast<std::int32_t>(HttpClientOptions::kDefaultMaxManifestBytes >> 20);

/// The options of every HTTP client of the tool: its User-Agent, the authorities of `caFile` when it
/// is not empty (an Argument error when it cannot be read), and the largest manifest in MB.
HttpClientOptions ToolClientOptions(const std::string& caFile, std::int32_t maxManifestMB = kDefaultMaxManifestMB);

/// Adds --max-manifest-mb, the largest manifest a command takes from a store, into `megabytes`.
void AddMaxManifestOption(CLI::App& command, std::int32_t& megabytes);

}  // namespace vellmar::store

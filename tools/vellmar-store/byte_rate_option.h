#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string_view>

namespace vellmar::store {

/// Bytes per second written as a number with an optional K, M or G suffix (either case; powers of
/// 1024), e.g. "500K", "10M", "1.5G"; "0" means no limit. None for anything else: empty text,
/// signs, other suffixes, NaN, infinities, more than 1 PiB/s.
std::optional<double> ParseByteRate(std::string_view text);

/// The option check that accepts what ParseByteRate reads.
CLI::Validator ByteRateValidator();

}  // namespace vellmar::store

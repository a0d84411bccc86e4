/*
 * Describes the pack subcommand to CLI11, which writes the parsed values into the members, and
 * later hands those members to AssetPackBuilder as one set of options. Run relies on a successful
 * parse, as that is what guarantees the required values and the range of the part size. The
 * summary goes to standard output and errors to standard error.
 */
#include "pack_command.h"

#include <fmt/format.h>

#include <iostream>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "games/asset_pack_builder.h"
#include "interrupt.h"
#include "symlinks_option.h"
#include "unsafe_names.h"

namespace vellmar::store {

CLI::App* PackCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("pack", "Build an install pack (zip parts and index) of a folder");
  command->add_option("source", m_source, "Folder whose files are packed")->required();
  command->add_option("out", m_out, "Folder that receives the index and parts/ (served beside the store)")->required();
  command->add_option("--version", m_version, "Content version the folder holds (the manifest's version)")->required();
  // The upper bound of 2^20 MiB keeps the conversion to bytes in Run at 2^40 or less, far from
  // overflowing 64 bits; the lower bound rules out zero and negative sizes.
  command->add_option("--part-size", m_partSizeMiB, "Approximate size of one part in MiB")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 20))
      ->capture_default_str();
  command->add_option("--index", m_index, "File name of the index")->capture_default_str();
  AddSymlinksOption(*command, m_symlinks);
  AddUnsafeNamesOption(*command, m_unsafeNames);
  return command;
}

int PackCommand::Run() {
  PackBuildOptions options;
  options.Source = PathFromUtf8(m_source);
  options.Out = PathFromUtf8(m_out);
  options.Version = m_version;
  // MiB to bytes: the default 256 becomes 256 * 1048576 = 268435456.
  options.PartSize = m_partSizeMiB << 20;
  options.IndexName = m_index;
  options.Symlinks = m_symlinks;
  options.UnsafeNames = m_unsafeNames;
  options.Cancel = StopOnInterrupt();
  try {
    PackBuildResult result = AssetPackBuilder::Build(options);
    std::cout << fmt::format("pack {} ({}): {} parts, {} files, {} in {} of zip, {:.1f} s\n", m_version,
                             result.IndexName, result.Parts, result.Files, Mb(result.Bytes), Mb(result.PackBytes),
                             result.Seconds);
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << UnsafeNamesReport(error).value_or(error.what()) << "\n";
    // Refusals are tested before the general mapping, so that refused input exits as a usage
    // error.
    if (AssetPackBuilder::IsRefusal(error)) return kExitUsage;
    return ExitStatusAfter(error, options.Cancel);
  }
}

}  // namespace vellmar::store

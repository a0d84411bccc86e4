/*
 * Publishes a folder into a store and, when key files were given, signs the result in a second
 * step. Parsing fills the members; Run turns them into PublishOptions, checks and loads the keys,
 * calls StorePublisher, prints its summary and then calls StoreSigner. The two try blocks separate
 * the exit statuses: whatever throws while the keys are prepared is a usage error, while later
 * failures are sorted by what went wrong.
 */
#include "publish_command.h"

#include <fmt/format.h>

#include <iostream>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "byte_rate_option.h"
#include "content/store_publisher.h"
#include "content/store_signer.h"
#include "interrupt.h"
#include "symlinks_option.h"
#include "unsafe_names.h"

namespace vellmar::store {

namespace {

/// A size in bytes with an optional K, M or G suffix (powers of 1024); the grammar of byte rates.
CLI::Validator SizeValidator() {
  // Only the grammar is checked here; the text stays as typed and is parsed again in Run.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseByteRate(text)) return {};
        return "must be a size in bytes with an optional K, M or G suffix, e.g. 512K, 8M, 1G (0 = none)";
      },
      "SIZE");
}

}  // namespace

CLI::App* PublishCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("publish", "Publish a folder's files as one version of a store channel");
  command->add_option("source", m_source, "Folder whose files are published")->required();
  command->add_option("store", m_store, "Store folder to write (served as is over HTTPS)")->required();
  command->add_option("--version", m_version, "Version to publish")->required();
  command->add_option("--channel", m_channel, "Channel name; without it the store's current.json is written");
  command->add_flag("--force", m_force, "Replace a version that was published with other content");
  command->add_flag("--flat", m_flat, "Write the flat-folder layout (files under their own paths)");
  command
      ->add_option("--delta-min", m_deltaMin,
                   "Write a block signature beside every object of at least this size, with K, M or G (powers of "
                   "1024), so that clients update it from an older version (0 = none)")
      ->check(SizeValidator())
      ->capture_default_str();
  m_signing.Register(*command, false);
  AddSymlinksOption(*command, m_symlinks);
  AddUnsafeNamesOption(*command, m_unsafeNames);
  return command;
}

int PublishCommand::Run() {
  PublishOptions options;
  options.Source = PathFromUtf8(m_source);
  options.Store = PathFromUtf8(m_store);
  options.Version = m_version;
  options.Channel = m_channel;
  options.Layout = m_flat ? StoreLayout::Flat : StoreLayout::Channel;
  options.Replace = m_force ? ReplaceVersion::Force : ReplaceVersion::Refuse;
  options.Symlinks = m_symlinks;
  options.UnsafeNames = m_unsafeNames;
  // The default 8M gives 8 * 1024 * 1024 = 8388608 bytes. Text that does not parse would count as
  // 0, which means no block signatures.
  options.DeltaMinBytes = static_cast<std::int64_t>(ParseByteRate(m_deltaMin).value_or(0));
  // Taken before the publisher is called, because StopOnInterrupt has to run before any other
  // thread starts.
  options.Cancel = StopOnInterrupt();
  std::vector<SigningKey> keys;
  std::chrono::seconds validFor{};
  try {
    // Files of the source are published and the store is served as is, so a key in either folder
    // could reach clients. Each path is checked before any key is loaded.
    for (const std::string& file : m_signing.KeyFiles) {
      if (StoreSigner::IsInside(PathFromUtf8(file), options.Source) ||
          StoreSigner::IsInside(PathFromUtf8(file), options.Store)) {
        throw Error(ErrorKind::Argument, "the private key must not be inside the source or the store: " + file);
      }
    }
    // Loading the keys and reading the validity period now means that a bad key file or period
    // stops the command before anything is written to the store.
    keys = m_signing.LoadKeys();
    validFor = m_signing.ValidFor();
    // Tells the publisher whether a signature will follow once it has returned.
    options.Signing = keys.empty() ? PointerSigning::None : PointerSigning::Afterwards;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return kExitUsage;
  }
  try {
    PublishResult result = StorePublisher::Publish(options);
    std::string target = m_flat ? "flat folder" : result.PointerKey;
    std::string signatures =
        result.NewSignatures > 0 ? fmt::format(", {} new block signatures", result.NewSignatures) : "";
    std::string swept = result.SweptTemporaries > 0
                            ? fmt::format(", {} abandoned temporary files removed", result.SweptTemporaries)
                            : "";
    std::cout << fmt::format("published {} ({}): {} files, {}, {} new objects{}{}{}, {:.1f} s\n", m_version, target,
                             result.Files, Mb(result.Bytes), result.NewObjects, signatures, swept,
                             result.AlreadyPublished ? " (version already published)" : "", result.Seconds);
    // Signing needs the pointer or flat manifest that Publish has just written, so it comes last.
    // An error here is therefore reported after the "published" line has been printed, and goes
    // through the same handler as a publishing error.
    if (!keys.empty()) {
      SignedDocument document = m_flat ? StoreSigner::SignFlat(options.Store, keys, validFor)
                                       : StoreSigner::SignPointer(options.Store, m_channel, keys, validFor);
      std::cout << fmt::format("signed {}: serial {}, expires {}\n", document.Key, document.Statement.Serial,
                               document.Statement.Expires);
    }
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << UnsafeNamesReport(error).value_or(error.what()) << "\n";
    if (StorePublisher::IsRefusal(error)) return kExitUsage;
    return ExitStatusAfter(error, options.Cancel);
  }
}

}  // namespace vellmar::store

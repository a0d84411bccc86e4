/*
 * Packs a built launcher into a release feed through ReleaseBuilder and reports the package, its
 * hash and, when there is one, the signature. Unlike publishing to a store, signing is not a
 * separate step here: the keys and their validity period travel in ReleaseOptions, and the builder
 * returns the signed statement with its result. Run first prepares the keys, where any error is a
 * usage error, and then builds, where refusals and other failures get different statuses.
 */
#include "release_command.h"

#include <fmt/format.h>

#include <iostream>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "content/store_publisher.h"
#include "content/store_signer.h"
#include "interrupt.h"
#include "update/release_builder.h"

namespace vellmar::store {

CLI::App* ReleaseCommand::Register(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("release", "Pack a built launcher as a full update release and add it to a release feed");
  command->add_option("built", m_built, "Folder of the built launcher (every file goes into the package)")->required();
  command->add_option("feed", m_feed, "Update folder that holds releases.<channel>.json and the packages")->required();
  command->add_option("--version", m_version, "Version of the release (semantic version)")->required();
  command->add_option("--channel", m_channel, "Release channel")->capture_default_str();
  command->add_option("--id", m_id, "Package id")->capture_default_str();
  command->add_option("--title", m_title, "Program title in the package description")->capture_default_str();
  // Stays empty when the option is not given and is passed on like that; the default program is
  // not chosen in this class.
  command->add_option("--main-exe", m_mainExe,
                      "Program the updater starts (default: vellmar-launcher.exe or vellmar-launcher)");
  command->add_flag("--force", m_force, "Replace a release of the same version already in the feed");
  m_signing.Register(*command, false);
  return command;
}

int ReleaseCommand::Run() {
  ReleaseOptions options;
  options.Built = PathFromUtf8(m_built);
  options.Feed = PathFromUtf8(m_feed);
  options.Version = m_version;
  options.Channel = m_channel;
  options.PackageId = m_id;
  options.Title = m_title;
  options.MainExe = m_mainExe;
  options.Replace = m_force;
  // Comes before the builder runs, as StopOnInterrupt has to be called before any other thread
  // starts.
  options.Cancel = StopOnInterrupt();
  try {
    // Every file of the build goes into the package and the feed folder holds what updaters
    // download, so a key in either could be given away. The check runs before the key files are
    // read.
    for (const std::string& file : m_signing.KeyFiles) {
      if (StoreSigner::IsInside(PathFromUtf8(file), options.Built) ||
          StoreSigner::IsInside(PathFromUtf8(file), options.Feed)) {
        throw Error(ErrorKind::Argument, "a chave privada não pode ficar dentro do build nem do feed: " + file);
      }
    }
    options.Keys = m_signing.LoadKeys();
    options.ValidFor = m_signing.ValidFor();
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return kExitUsage;
  }
  try {
    ReleaseResult result = ReleaseBuilder::Release(options);
    std::cout << fmt::format("released {} ({}): {} files, {} package {}, sha256 {}\n", result.Asset.Version.ToString(),
                             PathToUtf8(result.FeedFile.filename()), result.Files, Mb(result.Asset.Size),
                             result.Asset.FileName, result.Asset.SHA256);
    // The statement is optional, and the second line is printed only when the builder returned
    // one.
    if (result.Statement) {
      std::cout << fmt::format("signed {}: serial {}, expires {}\n", PathToUtf8(result.FeedFile.filename()),
                               result.Statement->Serial, result.Statement->Expires);
    }
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    if (StorePublisher::IsRefusal(error)) return kExitUsage;
    return ExitStatusAfter(error, options.Cancel);
  }
}

}  // namespace vellmar::store

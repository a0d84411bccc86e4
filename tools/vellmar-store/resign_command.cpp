/*
 * Signs all pointers of an existing store again and prints one line for each signed document. A
 * single try block covers the key checks, the loading and the signing, so the exit status depends
 * on the kind of error and not on the step that raised it. No interrupt handler is installed,
 * which is why the final status is computed with an empty stop token.
 */
#include "resign_command.h"

#include <fmt/format.h>

#include <iostream>

#include "base/error.h"
#include "base/paths.h"
#include "content/store_signer.h"

namespace vellmar::store {

CLI::App* ResignCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("resign", "Sign every pointer of a store again (new serial and expiry)");
  command->add_option("store", m_store, "Store folder")->required();
  m_signing.Register(*command, true);
  return command;
}

int ResignCommand::Run() {
  try {
    const std::filesystem::path store = PathFromUtf8(m_store);
    for (const std::string& file : m_signing.KeyFiles) {
      if (StoreSigner::IsInside(PathFromUtf8(file), store)) {
        throw Error(ErrorKind::Argument, "the private key must not be inside the store: " + file);
      }
    }
    std::vector<SigningKey> keys = m_signing.LoadKeys();
    std::chrono::seconds validFor = m_signing.ValidFor();
    // Without this check a store with nothing to sign, or a wrong folder, could end in success
    // with no output. NotFound is neither Argument nor Format, so its status comes from
    // ExitStatusAfter.
    if (StoreSigner::SignableKeys(store).empty()) throw Error(ErrorKind::NotFound, "no pointer in " + m_store);
    for (const SignedDocument& document : StoreSigner::SignAll(store, keys, validFor)) {
      std::cout << fmt::format("signed {}: {}, serial {}, expires {}\n", document.Key, document.Statement.Version,
                               document.Statement.Serial, document.Statement.Expires);
    }
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    if (KindOf(error) == ErrorKind::Argument || KindOf(error) == ErrorKind::Format) return kExitUsage;
    return ExitStatusAfter(error, {});
  }
}

}  // namespace vellmar::store

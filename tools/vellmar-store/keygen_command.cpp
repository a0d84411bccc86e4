/*
 * Generates a signing key, saves it to the named file and only then prints its public half and key
 * id, so a failed save prints neither.
 */
#include "keygen_command.h"

#include <iostream>

#include "base/paths.h"
#include "content/signing_key.h"

namespace vellmar::store {

CLI::App* KeygenCommand::Register(CLI::App& app) {
  CLI::App* command = app.add_subcommand("keygen", "Make a signing key; prints the public key for trustedKeys");
  command->add_option("key-file", m_keyFile, "New file for the private key (never inside a store)")->required();
  return command;
}

int KeygenCommand::Run() {
  try {
    SigningKey key = SigningKey::Generate();
    key.Save(PathFromUtf8(m_keyFile));
    std::cout << "public key " << key.Public().Base64() << "\n";
    std::cout << "key id " << key.Public().KeyId() << "\n";
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    // The empty token stands for "no stop requested", as this command installs no interrupt
    // handler.
    return ExitStatusAfter(error, {});
  }
}

}  // namespace vellmar::store

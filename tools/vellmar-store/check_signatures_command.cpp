/*
 * Checks the signatures of store pointers in a local folder or at a URL and prints a verdict line
 * for each document it can judge. Run chooses a reader, which hides where the bytes come from
 * behind two functions, and collects the keys to check. Each key then goes through Check, which
 * throws at the first rule that does not hold. Invalid data or a format error marks that document
 * as failed and the loop goes on, while an error of another kind ends the run. The exit status
 * thus separates bad content from a check that could not be completed.
 */
#include "check_signatures_command.h"

#include <fmt/format.h>

#include <functional>
#include <iostream>

#include "base/error.h"
#include "base/file_text.h"
#include "base/paths.h"
#include "content/asset_channel.h"
#include "content/asset_manifest.h"
#include "content/asset_sync.h"
#include "content/store_signer.h"
#include "content/store_trust.h"
#include "interrupt.h"
#include "path_checks.h"

namespace vellmar::store {

namespace {

constexpr auto kWarnBefore = std::chrono::hours(24 * 7);
constexpr std::string_view kFlatManifest = ".zd-manifest.json";

/// Reads store keys from a folder or a URL.
struct StoreReader {
  std::function<std::string(const std::string&)> Document;
  /// Refuses sidecars beyond StoreSignature::kMaxSidecarBytes without reading them.
  std::function<std::string(const std::string&)> Sidecar;
};

StoreReader FolderReader(const std::filesystem::path& store) {
  auto read = [store](const std::string& key) {
    std::optional<std::string> bytes = ReadWholeFile(store / PathFromUtf8(key));
    // InvalidData makes Run count a missing document as failed and go on to the next key, instead
    // of ending the run.
    if (!bytes) throw Error(ErrorKind::InvalidData, key + " ausente");
    return *bytes;
  };
  // Captures copies of the path and of `read`, because the returned reader outlives this
  // function's locals.
  auto sidecar = [store, read](const std::string& key) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(store / PathFromUtf8(key), error);
    if (error) throw Error(ErrorKind::InvalidData, "assinatura: " + key + " ausente");
    if (size > StoreSignature::kMaxSidecarBytes) {
      throw Error(ErrorKind::InvalidData, "assinatura: " + key + " passa de 64 KiB");
    }
    return read(key);
  };
  return {read, sidecar};
}

// Capturing by value copies the shared pointer into both functions, which keeps the client alive
// as long as the reader.
StoreReader UrlReader(std::shared_ptr<HttpClient> http, std::string base, std::stop_token cancel) {
  return {[=](const std::string& key) { return AssetSync::FetchTextAsync(*http, base, key, cancel); },
          [=](const std::string& key) { return StoreTrust::FetchSidecar(*http, base + key, cancel); }};
}

// Verifies the sidecar against the keys before reading the document, so the later steps compare
// with a statement that has passed verification. One `now` serves every time check, so they cannot
// disagree about the moment.
SignedStatement Check(const StoreReader& reader, const std::string& key, std::span<const PublicKey> keys) {
  const auto now = std::chrono::system_clock::now();
  SignedStatement statement = StoreSignature::Verify(reader.Sidecar(key + std::string(StoreSignature::kSuffix)), keys);
  if (std::optional<std::string> channel = StoreSigner::ChannelOfKey(key)) {
    // For a channel the statement covers the manifest that the pointer names, not the pointer's
    // own bytes, so two documents are read. The pointer itself is tied in through its channel and
    // version in the claim.
    ChannelPointer pointer = AssetChannel::ParsePointer(reader.Document(key), *channel);
    StoreSignature::RequireClaim(statement, {"channel", *channel, pointer.Version}, now, std::nullopt);
    StoreSignature::RequireDocument(statement, reader.Document(pointer.ManifestKey));
  } else {
    std::string text = reader.Document(key);
    StoreSignature::RequireClaim(statement, {"flat", "", std::nullopt}, now, std::nullopt);
    StoreSignature::RequireDocument(statement, text);
    // The flat claim above carries no version, so the version is compared here, and the manifest
    // is parsed only once its bytes have matched the statement.
    StoreSignature::RequireVersion(statement, AssetManifest::Parse(text).Version());
  }
  // Equality counts as too close: an expiry exactly 168 hours away fails, one a second later
  // passes.
  if (*StoreSignature::ParseTime(statement.Expires) <= now + kWarnBefore) {
    throw Error(ErrorKind::InvalidData, "assinatura: expira em menos de 7 dias (" + statement.Expires + ")");
  }
  return statement;
}

bool IsUrl(const std::string& target) { return target.starts_with("https://") || target.starts_with("http://"); }

}  // namespace

CLI::App* CheckSignaturesCommand::Register(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("check-signatures", "Check that every pointer is validly signed and not near its expiry");
  command->add_option("store", m_target, "Store folder or URL")->required();
  command->add_option("--key", m_keys, "Trusted public key (base64); repeat for several")->required();
  command->add_option("--channel", m_channels, "Channel to check at a URL; repeat for several (default: current.json)");
  command->add_flag("--flat", m_flat, "At a URL: check the flat folder's .zd-manifest.json");
  AddMaxManifestOption(*command, m_maxManifestMB);
  command->add_option("--ca-file", m_caFile, "Trust these PEM certificate authorities instead of the system's")
      ->check(ExistingFile());
  return command;
}

int CheckSignaturesCommand::Run() {
  std::vector<PublicKey> keys;
  // All keys are parsed before the store is touched, so one malformed key ends the command with
  // the usage status and no request made.
  for (const std::string& text : m_keys) {
    std::optional<PublicKey> key = PublicKey::Parse(text);
    if (!key) {
      std::cerr << "invalid public key: " << text << "\n";
      return kExitUsage;
    }
    keys.push_back(*key);
  }
  std::stop_token cancel = StopOnInterrupt();
  StoreReader reader;
  std::vector<std::string> documents;
  try {
    if (IsUrl(m_target)) {
      reader = UrlReader(AssetSync::CreateHttpClient(4, ToolClientOptions(m_caFile, m_maxManifestMB)),
                         AssetSync::BaseUri(m_target), cancel);
      if (m_flat) documents.emplace_back(kFlatManifest);
      for (const std::string& channel : m_channels) documents.push_back(AssetChannel::PointerKey(channel));
      // The default pointer is added only when neither --flat nor --channel named anything; --flat
      // alone checks just the flat manifest.
      if (documents.empty()) documents.push_back(AssetChannel::PointerKey(""));
    } else {
      reader = FolderReader(PathFromUtf8(m_target));
      // A folder can be searched for its signable keys, so --channel and --flat play no part here.
      documents = StoreSigner::SignableKeys(PathFromUtf8(m_target));
      // Without this error an empty list would skip the loop below and end as a success.
      if (documents.empty()) throw Error(ErrorKind::NotFound, "no pointer in " + m_target);
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return ExitStatusAfter(error, cancel);
  }
  int failed = 0;
  for (const std::string& key : documents) {
    try {
      SignedStatement statement = Check(reader, key, keys);
      std::cout << fmt::format("ok {}: {}, serial {}, expires {}\n", key, statement.Version, statement.Serial,
                               statement.Expires);
    } catch (const std::exception& error) {
      // Other kinds, such as a failed request, say nothing about the signature, so the run stops
      // with their own status and the remaining documents stay unchecked.
      if (KindOf(error) != ErrorKind::InvalidData && KindOf(error) != ErrorKind::Format) {
        std::cerr << key << ": " << ErrorText(error) << "\n";
        return ExitStatusAfter(error, cancel);
      }
      ++failed;
      std::cout << fmt::format("FAILED {}: {}\n", key, error.what());
    }
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace vellmar::store

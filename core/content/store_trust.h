#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "content/public_key.h"
#include "content/store_signature.h"
#include "net/http_client.h"

namespace vellmar {

/// The launcher's trust in signed content: the public keys whose statements it accepts and the
/// memory of the highest serial seen per document URL (kept in the launcher's "state.json").
/// Without keys nothing is required and no caller builds one. Safe for concurrent use.
class StoreTrust {
 public:
  /// The trust of the configured keys, or none when `base64Keys` is empty. Entries that are not a
  /// base64 Ed25519 key can never match, so a list of broken keys refuses every statement.
  /// Without `stateFile` serials are neither checked nor remembered.
  static std::shared_ptr<const StoreTrust> From(std::span<const std::string> base64Keys,
                                                std::optional<std::filesystem::path> stateFile);

  StoreTrust(std::vector<PublicKey> keys, std::optional<std::filesystem::path> stateFile)
      : m_keys(std::move(keys)), m_stateFile(std::move(stateFile)) {}

  const std::vector<PublicKey>& Keys() const { return m_keys; }

  /// Fetches the sidecar of `documentUrl` (that URL + ".sig"), and returns its statement once a
  /// trusted key's signature verifies and `claim`, the expiry and the remembered serial hold.
  /// Refusals are InvalidData errors starting "assinatura: "; transport errors pass through.
  SignedStatement Admit(HttpClient& http, const std::string& documentUrl, const StatementClaim& claim,
                        const std::stop_token& cancel) const;
  /// Records the statement's serial for `documentUrl` unless a higher one is recorded. Best effort.
  void Remember(const std::string& documentUrl, const SignedStatement& statement) const;
  /// The highest serial recorded for `documentUrl`.
  std::optional<std::uint64_t> HighestSerial(const std::string& documentUrl) const;

  /// The body of `url`, refused unread beyond StoreSignature::kMaxSidecarBytes (a Format error); a
  /// missing file (404, or 403 from a store without list permission) is an "assinatura: " error
  /// naming it. Up to three tries for errors that StoreTransport::Retriable
  /// accepts, each limited to 45 s.
  static std::string FetchSidecar(HttpClient& http, const std::string& url, const std::stop_token& cancel);

  /// The "state.json" key of a document's serial.
  static std::string SerialKey(const std::string& documentUrl) { return "serial " + documentUrl; }

 private:
  std::vector<PublicKey> m_keys;
  std::optional<std::filesystem::path> m_stateFile;
};

}  // namespace vellmar

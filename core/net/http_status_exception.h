#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace vellmar {

/// A response whose status is not a success: "GET " + key + ": HTTP " + status, where key is the
/// caller's label (a store key or a relative path), never the full URL. A 407 adds that the proxy
/// asks for an authentication the launcher does not support.
class HttpStatusException : public Error {
 public:
  HttpStatusException(const std::string& key, std::int32_t status,
                      std::optional<std::chrono::milliseconds> retryAfter = std::nullopt)
      : Error(ErrorKind::HttpStatus, "GET " + key + ": HTTP " + std::to_string(status) + Explained(status)),
        m_status(status),
        m_retryAfter(retryAfter) {}

  /// An answer of `status` refused for a reason that `message` states in full.
  static HttpStatusException Refused(std::int32_t status, const std::string& message) {
    return HttpStatusException(FullMessage{}, message, status);
  }

  std::int32_t Status() const { return m_status; }
  /// The wait the server asked for (429 and 503 only), already clamped to 0..60 s.
  std::optional<std::chrono::milliseconds> RetryAfter() const { return m_retryAfter; }

 private:
  /// Nothing on the player's side can answer a proxy's log-in request; the line says so, so that
  /// support does not look for a fault of the store.
  static std::string Explained(std::int32_t status) {
    return status == 407 ? " (o proxy pede autenticação, que o launcher não suporta)" : "";
  }

  struct FullMessage {};
  HttpStatusException(FullMessage, const std::string& message, std::int32_t status)
      : Error(ErrorKind::HttpStatus, message), m_status(status) {}

  std::int32_t m_status;
  std::optional<std::chrono::milliseconds> m_retryAfter;
};

}  // namespace vellmar

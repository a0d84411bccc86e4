/*
 * Keeps the limit being edited apart from the one in force: loading, picking and resetting change
 * only the local value, and Save compares it with the limiter's rate before storing and applying
 * it.
 */
#include "ui/download_limit_choice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "config/download_limit.h"

namespace vellmar {

void DownloadLimitChoice::LoadInForce() {
  // Without a limiter the rate reads as 0, which is shown as no limit.
  double rate = m_target.Limiter ? m_target.Limiter->Rate() : 0;
  m_mbps = ShownMBps(rate / DownloadLimit::BytesPerSecond(1));
  m_isDefault = false;
}

void DownloadLimitChoice::Pick(std::int32_t mbps) {
  m_mbps = std::max(0, mbps);
  m_isDefault = false;
}

void DownloadLimitChoice::Reset() {
  m_mbps = ShownMBps(m_target.ConfiguredMBps);
  m_isDefault = true;
}

void DownloadLimitChoice::Save(const std::function<void(const std::string&)>& log) {
  if (!m_target.Limiter) return;
  // After a reset the exact configured value is applied, not the rounded one on show: 2.5 stays
  // 2.5 although the overlay says 3.
  double mbps = m_isDefault ? m_target.ConfiguredMBps : m_mbps;
  double rate = DownloadLimit::BytesPerSecond(mbps);
  bool changed = m_target.Limiter->Rate() != rate;
  if (!m_target.StateFile.empty()) {
    if (m_isDefault) {
      DownloadLimit::Clear(m_target.StateFile);
    } else if (changed || DownloadLimit::Read(m_target.StateFile)) {
      // An untouched limit stays unstored, so that a later change of the configured one still counts.
      DownloadLimit::Write(m_target.StateFile, m_mbps);
    }
  }
  if (!changed) return;
  m_target.Limiter->SetRate(rate);
  log("[launcher] opções: limite de download " +
      (mbps > 0 ? fmt::format("{:g} MB/s", mbps) : std::string("desligado")));
}

std::int32_t DownloadLimitChoice::ShownMBps(double mbps) {
  // Written as a negation so that NaN also ends up as 0.
  if (!(mbps > 0)) return 0;
  // 0.3 rounds to 0 and is raised to 1, since 0 would mean no limit; 2.5 becomes 3. The cap keeps
  // the result within 32 bits.
  return std::max(1, static_cast<std::int32_t>(std::lround(std::min(mbps, 1e9))));
}

}  // namespace vellmar

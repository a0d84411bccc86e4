#include "ui/content_reports.h"

namespace vellmar {

void ContentReports::Choose(ChosenGame game) {
  std::lock_guard lock(m_lock);
  m_chosen = game;
}

void ContentReports::Reset() {
  std::lock_guard lock(m_lock);
  m_latest = {};
}

void ContentReports::Put(ChosenGame from, ContentStep step, std::optional<SyncProgress> progress) {
  std::lock_guard lock(m_lock);
  if (from != m_chosen) return;
  m_latest = {step, std::move(progress)};
}

ContentReports::Report ContentReports::Latest() const {
  std::lock_guard lock(m_lock);
  return m_latest;
}

}  // namespace vellmar

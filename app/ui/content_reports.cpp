/*
 * Holds the latest report of the chosen game behind one lock, so that a reader gets step, progress
 * and pacing that belong together.
 */
#include "ui/content_reports.h"

#include <algorithm>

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
  // Pacing survives only a progress record of the same step. A step's start clears it, so Pace has
  // to come after the start and before the records.
  double pacing = progress && step == m_latest.Step ? m_latest.RequestsPerSecond : 0;
  m_latest = {step, std::move(progress), pacing};
}

void ContentReports::Pace(ChosenGame from, ContentStep step, double requestsPerSecond) {
  std::lock_guard lock(m_lock);
  if (from != m_chosen) return;
  // Pacing for a new step also switches to that step, dropping the old step's progress.
  if (step != m_latest.Step) m_latest = {step, std::nullopt, 0};
  m_latest.RequestsPerSecond = std::max(0.0, requestsPerSecond);
}

ContentReports::Report ContentReports::Latest() const {
  std::lock_guard lock(m_lock);
  return m_latest;
}

}  // namespace vellmar

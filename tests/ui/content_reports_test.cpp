/*
 * Checks that the latest progress record of the shown game carries the request rate set for its
 * own game and step.
 */
#include "ui/content_reports.h"

#include <gtest/gtest.h>

namespace vellmar {
namespace {

// Differs only by `fetched`, so records made with different numbers compare unequal.
SyncProgress Downloading(std::int32_t fetched) { return {"download", "1.0", 10, fetched, 0, 1000, fetched * 100}; }

TEST(ContentReportsTest, RecordsComeUnderThePacingTheirStepsRunStarted) {
  ContentReports reports;
  reports.Put(ChosenGame::Modern, ContentStep::Game, std::nullopt);
  reports.Put(ChosenGame::Modern, ContentStep::Game, Downloading(1));
  EXPECT_EQ(reports.Latest().RequestsPerSecond, 0) << "a pack seed before the sync run is unpaced";

  reports.Pace(ChosenGame::Modern, ContentStep::Game, 150);
  reports.Put(ChosenGame::Modern, ContentStep::Game, Downloading(2));
  EXPECT_EQ(reports.Latest(), (ContentReports::Report{ContentStep::Game, Downloading(2), 150}));

  // Classic's rate arrives while Modern's record is the latest and must not replace its 150.
  reports.Pace(ChosenGame::Classic, ContentStep::Game, 5);
  EXPECT_EQ(reports.Latest().RequestsPerSecond, 150) << "the other game's run is not shown";

  reports.Put(ChosenGame::Modern, ContentStep::Assets, std::nullopt);
  // A new step starts at rate 0 and does not inherit 150; its own Pace call then brings 40.
  EXPECT_EQ(reports.Latest(), (ContentReports::Report{ContentStep::Assets, std::nullopt, 0}));
  reports.Pace(ChosenGame::Modern, ContentStep::Assets, 40);
  reports.Put(ChosenGame::Modern, ContentStep::Assets, Downloading(3));
  EXPECT_EQ(reports.Latest(), (ContentReports::Report{ContentStep::Assets, Downloading(3), 40}));
}

}  // namespace
}  // namespace vellmar

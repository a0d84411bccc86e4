/*
 * Checks that the process list omits a child that has ended but still waits to be collected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/system_info.h"

namespace vellmar {
namespace {

using testing::Contains;
using testing::Not;

TEST(ProcessList, LeavesOutAnEndedChildNobodyCollected) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  siginfo_t info{};
  // WNOWAIT leaves the child's entry in the process table, so the list is taken while it is still
  // there.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, not collected
  std::optional<std::vector<int>> listed = platform::ListProcesses();
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(listed);
  EXPECT_THAT(*listed, Not(Contains(child)));
  EXPECT_THAT(*listed, Contains(platform::ProcessId()));
}

}  // namespace
}  // namespace vellmar

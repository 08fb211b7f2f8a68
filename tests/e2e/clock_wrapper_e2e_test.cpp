// The faked clock's shared-memory folder: one of its own, so that what another run's killed
// faketime left there cannot keep this one from starting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/pty_harness.hpp"

namespace rug::e2e {
namespace {

TEST(ClockWrapper, RunsWithAnEmptySharedMemoryFolderOfItsOwn) {
  if (!clockShmIsPrivate()) GTEST_SKIP() << "no mount namespace for this user (unshare -rm)";
  // A leftover of another run, named as faketime names its objects.
  const std::filesystem::path leftover =
      "/dev/shm/sem.faketime_sem_" + std::to_string(999000000 + ::getpid() % 1000000);
  { std::ofstream(leftover) << "left"; }
  ASSERT_TRUE(std::filesystem::exists(leftover));
  for (FakeClock clock : {FakeClock::Frozen, FakeClock::Running}) {
    LaunchOptions options;
    options.clock = clock;
    options.program = "/bin/sh";
    options.args = {"-c", "ls -a /dev/shm; date +%Y-%m-%d"};
    const PipeRun run = runPiped("", options);
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << run.errors;
    EXPECT_EQ(run.output.find(leftover.filename().string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2024-03-07"), std::string::npos) << "the clock is not faked: " << run.output;
  }
  std::filesystem::remove(leftover);
}

}  // namespace
}  // namespace rug::e2e

// SPDX-License-Identifier: Apache-2.0
// A confined child's own exit status, whatever its value, and the signal
// that ends it are reported as its, never as the simulated device failing to
// confine it; a device that cannot be made leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "device_run.h"
#include "simulated_device.h"

namespace {

TEST(DeviceRun, TheChildsExitStatusAndSignalAreItsOwn) {
  const kesp_simulated_device::SimulatedDevice device(45000, 55000);
  for (const int code : {0, 1, 2, 97, 98, 125, 126, 127}) {
    const kesp_simulated_device::DeviceRun run = kesp_simulated_device::run_on_device(
        device.path(), [code]() -> std::string { ::_exit(code); });
    EXPECT_TRUE(run.confined) << "exit " << code << ": " << run.problem;
    EXPECT_EQ(run.exit_code, code);
    EXPECT_FALSE(run.body_threw) << "exit " << code;
  }
  const kesp_simulated_device::DeviceRun killed =
      kesp_simulated_device::run_on_device(device.path(), [] {
        (void)std::raise(SIGTERM);
        return std::string("not killed");
      });
  EXPECT_TRUE(killed.confined) << killed.problem;
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(killed.output, "");
}

TEST(DeviceRun, WhatTheBodyReturnsOrThrowsIsTold) {
  const kesp_simulated_device::SimulatedDevice device(45000, 55000);
  const kesp_simulated_device::DeviceRun returned =
      kesp_simulated_device::run_on_device(device.path(), [] { return std::string("98"); });
  EXPECT_TRUE(returned.confined) << returned.problem;
  EXPECT_EQ(returned.exit_code, 0);
  EXPECT_EQ(returned.output, "98");
  const kesp_simulated_device::DeviceRun threw = kesp_simulated_device::run_on_device(
      device.path(), []() -> std::string { throw std::runtime_error("no readings"); });
  EXPECT_TRUE(threw.confined) << threw.problem;
  EXPECT_TRUE(threw.body_threw);
  EXPECT_EQ(threw.output, "the body threw: no readings");
}

// Its entry cannot be written whole under a file size limit of 16 KiB:
// the constructor throws, and the directory it was made in is left empty.
TEST(SimulatedDevice, OneThatCannotBeMadeLeavesNothingBehind) {
  std::string base = (std::filesystem::temp_directory_path() / "kesp-base-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    (void)::setenv("KESP_DEVICE_DIR", base.c_str(), 1);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    (void)::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      const kesp_simulated_device::SimulatedDevice device(
          kesp_simulated_device::file(std::string(100000, '7')),
          kesp_simulated_device::file("1\n"));
    } catch (const std::system_error&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no failure to make the device";
  EXPECT_TRUE(std::filesystem::is_empty(base));
  std::filesystem::remove_all(base);
}

}  // namespace

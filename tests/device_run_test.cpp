// A confined child's own exit status, whatever its value, and the signal
// that ends it are reported as its, never as the simulated device failing to
// confine it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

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

}  // namespace

#pragma once
// A program bundle for the acquisition tests: the state, a console on a manual clock with
// scripted keys, and a scripted driver with the mainframe selected.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program/program_state.h"
#include "support/fake_driver.h"
#include "support/scripted_console.h"

namespace dq::testing {

struct ProgramFixture : ::testing::Test {
  ScriptedConsole screen;
  FakeDriver driver;
  ProgramState state;
  Program program{state, screen.console, driver};

  ProgramFixture() {
    driver.selected = 96;
    state.groundReference = -1;
  }

  using Commands = std::vector<std::pair<int, std::string>>;
};

}  // namespace dq::testing

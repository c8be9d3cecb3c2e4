#pragma once
// A program bundle for the acquisition tests: the state, a console on a manual clock with
// scripted keys, and a scripted driver with the mainframe selected.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "acquire/fake_driver.h"
#include "acquire/scripted_presenter.h"
#include "console/program_state.h"

namespace dq::test {

struct ProgramFixture : ::testing::Test {
  TestConsole screen;
  FakeDriver driver;
  ProgramState state;
  Program program{state, screen.console, driver};

  ProgramFixture() {
    driver.selected = 96;
    state.groundReference = -1;
  }

  using Commands = std::vector<std::pair<int, std::string>>;
};

}  // namespace dq::test

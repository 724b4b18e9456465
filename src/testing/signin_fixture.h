// Sign-in over the scripted console: a fresh directory for the registry, the fake console reset
// and a blank screen.
#pragma once

#include <string>

#include "console/screen.h"
#include "driver/signin.h"
#include "records/registry.h"
#include "testing/fake_terminal.h"
#include "testing/records_fixture.h"

class SignInFixture : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    resetFakeConsole();
    resetScreen(screen_);
  }

  // Signs registry in on the records of the test, with the name of the command line; the
  // player line.
  std::string signInAs(Registry& registry, const std::string& commandName) {
    registry.records = &records_;
    std::string playerLine, err;
    EXPECT_TRUE(signIn(screen_, registry, commandName, &playerLine, &err)) << err;
    return playerLine;
  }

  Screen screen_;
};

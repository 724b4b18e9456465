// Sign-in over the scripted console: a fresh directory for the registry, the fake console reset
// and a blank screen.
#pragma once

#include "console/screen.h"
#include "testing/fake_terminal.h"
#include "testing/records_fixture.h"

class SignInFixture : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    resetFakeConsole();
    resetScreen(screen_);
  }

  Screen screen_;
};

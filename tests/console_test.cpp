// The console acts on a quit that its back-end reports: at the next poll and after a wait that
// the quit cut short, it silences the sound, hands the display back and ends with exit code 0.
#include "console/console.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/virtual_tone_driver.h"
#include "trainer/trainer.h"

namespace console {
namespace {

// A back-end whose quit the test sets, and whose tone driver reports that set quit as the end
// of a wait after `ticksBeforeQuit` ticks of a tune.
class QuittingBackend : public Backend {
 public:
  class Driver final : public ToneDriver {
   public:
    explicit Driver(QuittingBackend& backend) : backend_(backend) {}
    bool queue(const SoundEntry& entry, ToneWaiter&) override { return inner_.queue(entry); }
    void start() override { inner_.start(); }
    bool waitNearlyIdle(ToneWaiter&) override {
      inner_.advance(backend_.ticksBeforeQuit);
      if (backend_.quitAtWait) backend_.quit = true;
      return !backend_.quit && inner_.waitNearlyIdle();
    }
    bool waitStopped(ToneWaiter&) override { return !backend_.quit && inner_.waitStopped(); }
    void stopAndDrop() override {
      ++silenced;
      inner_.stopAndDrop();
    }
    void ringBell() override { inner_.ringBell(); }
    std::uint64_t now() const override { return inner_.now(); }
    int silenced = 0;

   private:
    QuittingBackend& backend_;
    VirtualToneDriver inner_;
  };

  void openDisplay() override {}
  void show(const Screen&) override {}
  KeyText takeKey() override { return keys.pop(); }
  bool inputEnded() const override { return false; }
  bool quitRequested() const override { return quit; }
  void idle() override {}
  bool idleUntil(std::uint64_t) override { return !quit; }
  ToneDriver& toneDriver() override { return driver; }
  void restore() override { ++restored; }

  TypeAhead keys;
  bool quit = false;
  bool quitAtWait = false;
  std::uint64_t ticksBeforeQuit = 0;
  int restored = 0;
  Driver driver{*this};
};

// Runs `action` and returns the exit code of the end it caused, or -1 when it returned.
template <typename Action>
int endOf(Action action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

TEST(ConsoleQuit, APollEndsTheProgramOnceAQuitIsReported) {
  QuittingBackend backend;
  Console console(backend);
  backend.keys.push("1");
  EXPECT_EQ(console.pollKey(), "1");
  EXPECT_EQ(console.pollKey(), "");
  backend.keys.push(" ");
  backend.quit = true;
  EXPECT_EQ(endOf([&] { console.pollKey(); }), 0) << "the waiting key does not matter";
  EXPECT_EQ(backend.restored, 1);
  EXPECT_EQ(backend.driver.silenced, 1);
}

TEST(ConsoleQuit, AWaitCutShortEndsTheProgramAfterTheSoundCall) {
  struct Case {
    const char* name;
    void (*call)(Console&);
  };
  const Case cases[] = {
      {"playTune", [](Console& c) { c.playTune("O4L13EFGA.GA."); }},
      {"playTone",
       [](Console& c) {
         c.playTone(440, 2);
         c.playTone(550, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuittingBackend backend;
    Console console(backend);
    backend.quitAtWait = true;
    backend.ticksBeforeQuit = 5;
    EXPECT_EQ(endOf([&] { c.call(console); }), 0);
    EXPECT_EQ(backend.restored, 1);
  }
}

TEST(ConsoleQuit, WithoutAQuitTheSoundCallsReturn) {
  QuittingBackend backend;
  Console console(backend);
  EXPECT_EQ(endOf([&] {
              console.playTune("L64A");
              console.beep();
            }),
            -1);
  EXPECT_EQ(backend.restored, 0);
}

// Any other failure that leaves the program (a full memory, a broken platform call) still hands
// the display back and silences the sound before it goes on to the program entry.
TEST(ConsoleQuit, AnyOtherExceptionStillRestoresTheDisplay) {
  struct FailingBackend final : QuittingBackend {
    void show(const Screen&) override { throw std::runtime_error("the display failed"); }
  };
  FailingBackend backend;
  Console console(backend);
  EXPECT_THROW(trainer::RunProgram(console), std::runtime_error);
  EXPECT_EQ(backend.restored, 1);
  EXPECT_EQ(backend.driver.silenced, 1);
}

}  // namespace
}  // namespace console

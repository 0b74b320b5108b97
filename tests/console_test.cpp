// The console acts on a quit that its back-end reports: at the next poll and after a wait that
// the quit cut short, it silences the sound, hands the display back and ends with exit code 0, or
// with the back-end's own end (exit code 1 and a line, when the display was lost).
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
  ProgramEnd quitEnding() const override { return ending; }
  void idle() override {}
  bool idleUntil(std::uint64_t) override { return !quit; }
  ToneDriver& toneDriver() override { return driver; }
  void restore() override {
    if (restored++ == 0) silencedWhenRestored = driver.silenced;
  }

  TypeAhead keys;
  bool quit = false;
  ProgramEnd ending;  // what quitEnding() gives
  bool quitAtWait = false;
  std::uint64_t ticksBeforeQuit = 0;
  int restored = 0;
  int silencedWhenRestored = -1;  // the silences made before the first restore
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

// A quit that comes with an end of its own (the display lost) ends the program with that exit
// code and line, through the same end as any quit: the sound silenced first, then the display
// handed back, once. The program entry gets both from RunProgram.
TEST(ConsoleQuit, AQuitWithAnEndOfItsOwnEndsWithItsCodeAndLine) {
  const std::string line = "the connection to the display :7 was lost";
  struct Case {
    const char* name;
    bool atWait;  // the quit comes during a wait, not before a poll
    void (*call)(Console&);
  };
  const Case cases[] = {
      {"a poll", false, [](Console& c) { c.pollKey(); }},
      {"a tune's wait", true, [](Console& c) { c.playTune("O4L13EFGA.GA."); }},
      {"a tone's wait", true,
       [](Console& c) {
         c.playTone(440, 2);
         c.playTone(550, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuittingBackend backend;
    Console console(backend);
    backend.ending = {1, line};
    backend.quit = !c.atWait;
    backend.quitAtWait = c.atWait;
    backend.ticksBeforeQuit = 5;
    ProgramEnd end{-1, {}};
    try {
      c.call(console);
    } catch (const ProgramEnd& thrown) {
      end = thrown;
    }
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.message, line);
    EXPECT_EQ(backend.restored, 1);
    EXPECT_EQ(backend.silencedWhenRestored, 1) << "the sound is silenced before the display goes";
  }

  QuittingBackend backend;
  Console console(backend);
  backend.ending = {1, line};
  backend.quit = true;
  std::string message;
  EXPECT_EQ(trainer::RunProgram(console, &message), 1);
  EXPECT_EQ(message, line);
  EXPECT_EQ(backend.silencedWhenRestored, 1);

  // A quit without an end of its own still ends with exit code 0 and no line.
  QuittingBackend asked;
  Console askedConsole(asked);
  asked.quit = true;
  message = "not cleared";
  EXPECT_EQ(trainer::RunProgram(askedConsole, &message), 0);
  EXPECT_EQ(message, "");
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

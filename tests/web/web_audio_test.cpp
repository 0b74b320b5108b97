// The web tone driver against a stand-in for the page and its worklet: the worklet begins a run
// some frames after the frame chosen for it (or on it) and its word on that reaches the page some
// frames later still. However late the word, the program hears the same waits return on the same
// ticks and the worklet is sent the same entries in one run as when the word comes at once.
#include "backends/web/web_audio.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/sound.h"
#include "trainer/texts.h"

namespace {

// The page's side of the driver: its view of the rendering is `frame`, moved on by the test's
// waiter; a start posted for frame F begins in the worklet on F + `late` (or on F), and the page
// hears of it once its view has reached that frame and `wordDelay` frames more (never, with a
// negative delay). Every message to the worklet and every wait's return is kept.
// clang-format off
EM_JS(void, installAudioPage, (double late, double wordDelay), {
    globalThis.LogicTrainerPage = {
      frame : 96000,
      rate : 48000,
      started : {},
      posts : [],
      returns : [],
      audioRate() { return this.rate; },
      audioFrame() { return this.frame; },
      audioStalled() { return false; },
      startFrame() { return this.frame + 1024; },
      firstFrame(run) {
        const begun = this.started[run];
        if (begun === undefined || wordDelay < 0 || this.frame < begun + wordDelay) return -1;
        return begun;
      },
      postVoice(kind, run, tick, frequency, ticks) {
        if (kind === 1) this.started[run] = tick + late;
        this.posts.push([kind, tick - (kind === 1 ? this.frame : 0), frequency, ticks]);
      },
      noteReturn(run, tick) { this.returns.push(tick); },
    };
});
// clang-format on

// A sleep of the page: the view moves on by the time slept, and a little even for a sleep of
// nothing (the browser's turn).
// clang-format off
EM_JS(void, pageSleeps, (double milliseconds), {
    const page = LogicTrainerPage;
    page.frame += Math.round(Math.max(milliseconds, 0.05) * page.rate / 1000);
});
// clang-format on

// The messages to the worklet: kind, tick (a start: its frame less the view's then), frequency,
// ticks; and the ticks of the waits' returns.
// clang-format off
EM_JS(int, postCount, (), { return LogicTrainerPage.posts.length; });
EM_JS(double, postField, (int i, int field), { return LogicTrainerPage.posts[i][field]; });
EM_JS(int, returnCount, (), { return LogicTrainerPage.returns.length; });
EM_JS(double, returnTick, (int i), { return LogicTrainerPage.returns[i]; });
// clang-format on

class PageWaiter : public console::ToneWaiter {
 public:
  explicit PageWaiter(web::WebToneDriver& driver) : driver_(driver) {}
  bool idleUntil(std::uint64_t tick) override {
    pageSleeps(driver_.sleepBefore(tick));
    return true;
  }

 private:
  web::WebToneDriver& driver_;
};

struct Heard {
  std::vector<std::vector<double>> posts;
  std::vector<double> returns;
};

// The praise of a right answer (ten rising tones, each queued once the one before is nearly
// over), then the error tune with its pauses, and the bell once the player has stopped.
Heard playTunes(double late, double wordDelay) {
  installAudioPage(late, wordDelay);
  web::WebToneDriver driver;
  PageWaiter waiter(driver);
  console::Sound sound(driver, waiter);
  for (int frequency = 440; frequency <= 1500; frequency += 110) {
    EXPECT_TRUE(sound.playTone(static_cast<std::int16_t>(frequency), frequency / 1500.0f));
  }
  for (int blink = 0; blink < 3; ++blink) {
    EXPECT_TRUE(sound.playTune(trainer::texts::kErrorTune));
    EXPECT_TRUE(sound.playTune(trainer::texts::kErrorPause));
  }
  EXPECT_TRUE(sound.beep());
  Heard heard;
  for (int i = 0; i < postCount(); ++i) {
    heard.posts.push_back({postField(i, 0), postField(i, 1), postField(i, 2), postField(i, 3)});
  }
  for (int i = 0; i < returnCount(); ++i) heard.returns.push_back(returnTick(i));
  return heard;
}

int starts(const Heard& heard) {
  return static_cast<int>(
      std::count_if(heard.posts.begin(), heard.posts.end(),
                    [](const std::vector<double>& post) { return post[0] == 1; }));
}

TEST(WebToneDriverTest, ALateWordOnAStartChangesNeitherTheWaitsNorTheEntriesOfTheRun) {
  const Heard onTime = playTunes(0, 0);
  ASSERT_EQ(starts(onTime), 1) << "the tunes are played as one run";
  ASSERT_GE(onTime.returns.size(), 8u);

  struct Case {
    const char* what;
    double late;       // frames the start came after its chosen frame
    double wordDelay;  // frames from the worklet's start until the page hears of it
  };
  const Case cases[] = {
      {"the start on time, its word a tick late", 0, 100},
      {"the start and its word late (Chromium through a sound server)", 1267, 2323},
      {"the word later than the first two tones", 0, 3000},
      {"no word at all", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Heard late = playTunes(c.late, c.wordDelay);
    EXPECT_EQ(starts(late), 1) << "the player ran out of entries and stopped";
    EXPECT_EQ(late.returns, onTime.returns);
    EXPECT_EQ(late.posts, onTime.posts);
  }
}

}  // namespace

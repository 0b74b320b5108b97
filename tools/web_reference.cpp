// Writes what the browser tests of the web page compare against, made natively: the right
// answers of the 24 exercises (worked out by hand from the circuits, as the tests type them), and
// the title tune, the
// praise sweep and the error tune as the native voice (the console's audio stream) renders them at
// 48000 Hz, with the ticks at which their waits return on the virtual clock.
//
// Also writes, beside it, the results screens of runs with one and with two wrong answers
// (results-1.png, results-2.png) and the goodbye screen after Esc there (goodbye.png).
//
// Usage: web-reference OUTPUT.json
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/headless/png_writer.h"
#include "console/audio_stream.h"
#include "console/console.h"
#include "console/sound.h"
#include "console/virtual_tone_driver.h"
#include "right_answers.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBufferFrames = 128;  // one render quantum of the page's audio

// The keys that answer exercise `exercise` (1..24) right: its digits, with Tab between the cells.
std::string rightAnswer(int exercise) {
  std::string keys = drill::rightAnswerKeys(exercise);
  keys.pop_back();  // its Enter
  return keys;
}

// A scripted run of the drill on the headless back-end: Space at the title; at each exercise's
// answer entry the keys `answerFor` gives for it, then Enter and Space; on the results screen the
// keys `atResults` gives. Returns how many exercises it answered.
int scriptedRun(headless::HeadlessBackend& backend, trainer::Trainer& trainer,
                const std::function<std::string(int exercise)>& answerFor,
                const std::function<std::string()>& atResults) {
  int answered = 0;
  bool titleDone = false;
  bool resultsDone = false;
  backend.onPoll = [&] {
    if (backend.keysLeft() > 0) return;
    if (!titleDone) {
      titleDone = true;
      backend.type(" ");
    } else if (answered < 24 &&
               trainer.stream().cursor() == trainer::ExerciseStream::recordEnd(answered + 1)) {
      ++answered;
      backend.typeEach(answerFor(answered));
      backend.typeEach("\r ");
    } else if (answered == 24 && !resultsDone) {
      resultsDone = true;
      backend.typeEach(atResults());
    }
  };
  try {
    trainer.Run();
  } catch (const console::ProgramEnd&) {
  }
  return answered;
}

// A run that answers the first `wrong` exercises wrong and the others right, then presses Esc on
// the results screen: writes that screen and the goodbye's. False when the run counted other
// than `wrong` errors (the right answers are not the trainer's) or a picture cannot be written.
bool resultsAndGoodbye(int wrong, const std::string& directory) {
  headless::HeadlessBackend backend;
  console::Console console(backend);
  trainer::Trainer trainer(console);
  console::Screen goodbye;
  backend.onShow = [&](const console::Screen& screen, std::uint64_t) { goodbye = screen; };
  bool ok = true;
  const int answered = scriptedRun(
      backend, trainer,
      [&](int exercise) {
        std::string keys = rightAnswer(exercise);
        if (exercise <= wrong) keys[0] = keys[0] == '1' ? '0' : '1';
        return keys;
      },
      [&] {
        ok = trainer.state().errorCount == static_cast<float>(wrong) &&
             headless::writePng(console.screen(),
                                directory + "/results-" + std::to_string(wrong) + ".png");
        return std::string("\x1b");
      });
  return ok && answered == 24 && headless::writePng(goodbye, directory + "/goodbye.png");
}

struct Reference {
  std::vector<float> samples;          // from the frame of the run's tick 1
  std::vector<std::uint64_t> returns;  // ticks of the run at which its waits returned
  bool contiguous = true;              // every entry began where the one before it ended
};

using Timed = std::function<void(const std::function<void()>&)>;

// Plays the calls on a virtual clock from silence, as one run of the player (which starts at
// tick 0), noting each call that waited, and renders the entries it sounded through the native
// voice.
Reference play(const std::function<void(console::Sound&, const Timed&)>& calls) {
  console::VirtualToneDriver driver;
  console::Sound sound(driver, driver);
  Reference result;
  calls(sound, [&](const std::function<void()>& call) {
    const std::uint64_t before = driver.now();
    call();
    if (driver.now() != before) result.returns.push_back(driver.now());
  });
  driver.waitStopped();
  // The virtual clock's ticks as moments of a steady clock, and a device whose calls keep exact
  // pace with it from the first entry's start on: the stream renders every entry a lead-in after
  // its tick, with nothing to take up.
  const auto tickNs = [](std::uint64_t tick) {
    return static_cast<std::int64_t>(tick * console::kTimerPeriodsPerTick * 1'000'000'000ull /
                                     console::kTimerClockHz);
  };
  console::AudioStream stream(kSampleRate, kBufferFrames);
  std::uint64_t ticks = 0, next = 1;
  std::int64_t firstStartNs = -1;
  for (const console::SoundEvent& event : driver.events()) {
    if (event.kind != console::SoundEvent::Kind::entryStarted) continue;
    if (event.tick != next) result.contiguous = false;
    next = event.tick + std::max<std::uint32_t>(event.entry.duration, 1);
    if (firstStartNs < 0) firstStartNs = tickNs(event.tick);
    stream.segment(event.entry.frequency, event.entry.duration, tickNs(event.tick));
    ticks += event.entry.duration;
  }
  const int leadIn = 2 * kBufferFrames;
  const int length = static_cast<int>(console::SquareWave::samplesForTicks(
                         static_cast<std::int64_t>(ticks), kSampleRate)) +
                     kSampleRate / 100;  // and the fade after the last entry
  std::vector<float> rendered(static_cast<std::size_t>(leadIn + length));
  for (int done = 0; done < static_cast<int>(rendered.size()); done += kBufferFrames) {
    stream.render(rendered.data() + done,
                  std::min<int>(kBufferFrames, static_cast<int>(rendered.size()) - done),
                  firstStartNs + static_cast<std::int64_t>(done) * 1'000'000'000 / kSampleRate);
  }
  result.samples.assign(rendered.begin() + leadIn, rendered.end());
  return result;
}

std::string base64(const std::vector<float>& samples) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
  const std::size_t size = samples.size() * sizeof(float);
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned value = (bytes[i] << 16) | ((i + 1 < size ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < size ? bytes[i + 2] : 0);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    out += i + 1 < size ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web-reference OUTPUT.json\n");
    return 2;
  }
  std::vector<std::string> answers;
  for (int exercise = 1; exercise <= 24; ++exercise) answers.push_back(rightAnswer(exercise));
  std::string directory = argv[1];
  directory =
      directory.find('/') == std::string::npos ? "." : directory.substr(0, directory.rfind('/'));
  if (!resultsAndGoodbye(1, directory) || !resultsAndGoodbye(2, directory)) {
    std::fprintf(stderr,
                 "web-reference: a run's errors were not its wrong answers, or the results "
                 "screens cannot be written to %s\n",
                 directory.c_str());
    return 1;
  }
  const Reference title = play([](console::Sound& sound, const Timed& timed) {
    timed([&] { sound.playTune(trainer::texts::kTitleTune); });
  });
  // The praise sweep as the trainer plays it.
  const Reference praise = play([](console::Sound& sound, const Timed& timed) {
    for (std::int16_t f = 440; f <= 1500; f += 110) {
      timed([&] { sound.playTone(f, static_cast<float>(f) / 1500.0f); });
    }
  });
  // The error tune and its pause, three times, as the blinking error word plays them.
  const Reference error = play([](console::Sound& sound, const Timed& timed) {
    for (int blink = 1; blink <= 3; ++blink) {
      timed([&] { sound.playTune(trainer::texts::kErrorTune); });
      timed([&] { sound.playTune(trainer::texts::kErrorPause); });
    }
  });
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "web-reference: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "{\n  \"sampleRate\": %d,\n  \"answers\": [", kSampleRate);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    std::string keys;
    for (char c : answers[i]) {
      if (c == '\t') {
        keys += "\\t";
      } else {
        keys.push_back(c);
      }
    }
    std::fprintf(out, "%s\"%s\"", i == 0 ? "" : ", ", keys.c_str());
  }
  std::fprintf(out, "],\n  \"sounds\": {");
  const std::pair<const char*, const Reference*> sounds[] = {
      {"title", &title}, {"praise", &praise}, {"error", &error}};
  bool firstSound = true;
  for (const auto& [name, sound] : sounds) {
    if (!sound->contiguous) {
      std::fprintf(stderr, "web-reference: the %s is not one run of back-to-back entries\n", name);
      return 1;
    }
    std::fprintf(out, "%s\n    \"%s\": {\"returns\": [", firstSound ? "" : ",", name);
    firstSound = false;
    for (std::size_t i = 0; i < sound->returns.size(); ++i) {
      std::fprintf(out, "%s%llu", i == 0 ? "" : ", ",
                   static_cast<unsigned long long>(sound->returns[i]));
    }
    std::fprintf(out, "], \"samples\": \"%s\"}", base64(sound->samples).c_str());
  }
  std::fprintf(out, "\n  }\n}\n");
  std::fclose(out);
  return 0;
}

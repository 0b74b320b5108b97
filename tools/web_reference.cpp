// Writes what the browser tests of the web page compare its sound against, made natively: the
// right answers of the 24 exercises (worked out by hand from the circuits, as the tests type
// them), and the title tune, the praise sweep and the error tune as the native voice (the
// console's audio stream) renders them at 48000 Hz, with the ticks at which their waits return on
// the virtual clock. The page's screens are checked against the reviewed pictures in tests/golden/.
//
// Usage: web-reference OUTPUT.json
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/audio_stream.h"
#include "console/sound.h"
#include "console/virtual_tone_driver.h"
#include "right_answers.h"
#include "trainer/texts.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBufferFrames = 128;  // one render quantum of the page's audio

// The keys that answer exercise `exercise` (1..24) right: its digits, with Tab between the cells.
std::string rightAnswer(int exercise) {
  std::string keys = drill::rightAnswerKeys(exercise);
  keys.pop_back();  // its Enter
  return keys;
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

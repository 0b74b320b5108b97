// playTune, playTone and beep: the tune notation and tone lengths turned into the tone player's
// entries, and the waits that pace the trainer.
#include "console/sound.h"

#include <cmath>

#include "console/program_end.h"

namespace console {

namespace {

constexpr float kLongestTone = 65536.0f;  // clock ticks; a duration rounding to this is refused
constexpr float kTicksPerDurationUnit = 22.0f;
constexpr int kLowestFrequency = 37;

}  // namespace

bool Sound::playTune(std::string_view tune) {
  const std::vector<SoundEntry> entries = parseTune(tune, settings_);
  bool countedQueued = false;
  for (const SoundEntry& entry : entries) {
    if (!driver_.queue(entry, waiter_)) return false;
    countedQueued = countedQueued || entry.counted;
  }
  if (countedQueued) driver_.start();
  return driver_.waitNearlyIdle(waiter_);
}

bool Sound::playTone(std::int16_t frequency, float duration) {
  // The arguments are checked first: a frequency the voice cannot sound, a negative length or one
  // of 65536 clock ticks or more (after rounding) stops the program.
  if (frequency < 0 || (frequency > 0 && frequency < kLowestFrequency)) illegalFunctionCall();
  if (!(duration >= 0.0f) || std::nearbyint(duration) >= kLongestTone) illegalFunctionCall();
  if (duration == 0.0f) {
    driver_.stopAndDrop();
    return true;
  }
  // The length in duration units, in single precision, rounded to the nearest with ties to even.
  const float product = kTicksPerDurationUnit * duration;
  const float rounded = std::nearbyint(product);
  if (rounded == 0.0f) return true;
  const long units = rounded > 65535.0f ? 65535 : static_cast<long>(rounded);
  if (!driver_.waitNearlyIdle(waiter_)) return false;
  if (!driver_.queue(
          {true, static_cast<std::uint16_t>(frequency), unitsToTicks(static_cast<int>(units))},
          waiter_))
    return false;
  driver_.start();
  return true;
}

bool Sound::beep() {
  if (!driver_.waitStopped(waiter_)) return false;
  driver_.ringBell();
  return true;
}

}  // namespace console

// The sound device of the SDL back-end: SDL's audio callback pulls the samples of an AudioStream.
// Without a device the program runs silent and keeps its timing.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "console/audio_stream.h"

namespace console {

class SdlAudio {
 public:
  static constexpr int kSampleRate = 48000;
  // 5 ms at 48 kHz: a whole number of milliseconds, so that devices timed in milliseconds keep
  // pace.
  static constexpr int kBufferFrames = 240;

  SdlAudio() = default;
  ~SdlAudio() { close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the device and starts its callback; the reason when there is none.
  std::string open();
  // Where the tone player sends its segments; null when there is no device.
  AudioOutput* output() { return stream_.get(); }
  // Lets the device play what the player had sounded before it was silenced (bounded, in case
  // the device has stalled), then closes it. Idempotent.
  void close();

 private:
  std::unique_ptr<AudioStream> stream_;  // outlives the device, whose callback reads it
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace console

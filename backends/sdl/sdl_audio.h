// The sound device of the SDL back-end: SDL's audio callback pulls the samples of an AudioStream.
//
// The device runs only while there is something to hear. A thread of its own, the device thread,
// does every call into SDL's audio, since a sound server that has stopped answering can block any
// of them for good: it starts the audio subsystem, opens the device when the player sends a sound,
// and closes it again after a short silence, so that neither the program nor the sound server
// spends anything while the drill is silent. The program's thread never waits for it, except for a
// bounded time at the end. Without a device the program runs silent and keeps its timing; a sound
// system that does not answer in time is left behind, with one line on standard error each time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "backends/sdl/sdl_audio_format.h"
#include "console/audio_stream.h"

namespace sdl {

using console::AudioOutput;

class SdlAudio final : public AudioOutput {
 public:
  static constexpr int kSampleRate = kDeviceSampleRate;
  static constexpr int kBufferFrames = kDeviceBufferFrames;
  // The device closes after this long without a sound.
  static constexpr std::chrono::milliseconds kCloseAfterSilence{500};
  // How long the start of the sound system may take before the program says it runs silent.
  static constexpr std::chrono::milliseconds kSetUpDeadline{1000};
  // At the end: how long the device may play out what the player had sounded, and how long its
  // thread may take to close the device and the subsystem before the program leaves without it.
  static constexpr std::chrono::milliseconds kPlayOutLimit{42};
  static constexpr std::chrono::milliseconds kTeardownDeadline{300};

  // Starts the device thread (std::system_error when it cannot be started). SDL_AUDIODRIVER in
  // the environment chooses SDL's audio driver, as SDL always allows.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // From the tone driver, into the stream; the first sound after a silence opens the device.
  void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) override;
  void cut(std::uint32_t unsoundedTicks) override;
  void bell() override;

  // The program's thread, at its polls: writes the device thread's messages (no device, a sound
  // system that does not answer) to standard error, once each.
  void report();

  // Asks the device thread to let the device play out what the player had sounded before it was
  // silenced, then to close it and the audio subsystem; returns at once, so that the rest of the
  // program's end runs meanwhile.
  void beginClose();
  // Waits for that, from beginClose() on at most kTeardownDeadline. False when the device thread is
  // left behind: it did not finish in time, or it has played out and is still closing (a sound
  // server's round trips, which the process need not wait for); then nothing else in SDL may be
  // shut down (SDL_Quit would wait for it). Idempotent.
  bool close();

  class DeviceThread;

 private:
  std::shared_ptr<DeviceThread> deviceThread_;  // shared with its thread, which may outlive this
  std::thread thread_;
  bool closing_ = false;
  bool closed_ = false;
  bool closedInTime_ = true;
  std::chrono::steady_clock::time_point closeAsked_{};
};

}  // namespace sdl

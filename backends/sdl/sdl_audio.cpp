// The SDL sound device: opened and closed on a thread of its own so that a slow or frozen sound
// server never holds the program up, and its callback, which pulls the audio stream's samples.
#include "backends/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "backends/sdl/sdl_errors.h"

namespace sdl {

using console::AudioStream;
using native::printMessage;
using native::QuietStandardError;

namespace {

using Clock = std::chrono::steady_clock;

// The device's own buffers, still to be heard when the stream has rendered its last sample.
constexpr std::chrono::milliseconds kDeviceTail{2 * SdlAudio::kBufferFrames * 1000 /
                                                SdlAudio::kSampleRate};
// At the end, how long the device's close and the subsystem's end may take once what was sounded
// has been played out; longer (a sound server's round trips) and the process ends without them.
constexpr std::chrono::milliseconds kCloseGrace{2};
// While the device is open the device thread looks this often whether the drill has fallen silent.
constexpr std::chrono::milliseconds kSilenceCheck{100};

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Whether `driver` talks to a sound server rather than to a sound card.
bool isServerDriver(std::string_view driver) {
  return driver == "pulseaudio" || driver == "pipewire";
}

// Where SDL was left to choose (no SDL_AUDIODRIVER) and a sound server's driver is built into it,
// a driver of another kind means no sound server could be reached: SDL went on to the card.
bool soundServerMissing() {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  if (chosen != nullptr && *chosen != '\0') return false;
  const char* current = SDL_GetCurrentAudioDriver();
  if (current != nullptr && isServerDriver(current)) return false;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const char* driver = SDL_GetAudioDriver(i);
    if (driver != nullptr && isServerDriver(driver)) return true;
  }
  return false;
}

// The line for a sound device that could not be opened, naming what is missing.
std::string noSoundLine(const std::string& failure, bool openedBefore) {
  const char* current = SDL_GetCurrentAudioDriver();
  const bool throughServer = current != nullptr && isServerDriver(current);
  if (openedBefore) {
    return throughServer ? "the sound server was lost; going on silently"
                         : "the sound device was lost; going on silently";
  }
  if (soundServerMissing()) {
    return "no sound server, and the sound card cannot be opened (" + failure + "); running silent";
  }
  return "no sound device: " + failure + "; running silent";
}

extern "C" void audioCallback(void* userData, Uint8* stream, int length) {
  static_cast<AudioStream*>(userData)->render(reinterpret_cast<float*>(stream),
                                              length / static_cast<int>(sizeof(float)), nowNs());
}

}  // namespace

// Everything the device thread and the program share. It lives as long as either of them: a
// device thread blocked in a sound server that never answers keeps it to the end of the process.
class SdlAudio::DeviceThread {
 public:
  DeviceThread() : setUpStarted_(Clock::now()) {}

  AudioStream& stream() { return stream_; }

  // A sound arrived: wake the device thread if the device is closed. Brief: the mutex is never held
  // across a call into SDL.
  void soundWanted() {
    if (deviceOpen_.load(std::memory_order_acquire)) return;
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

  void run();

  void report() {
    if (!setUpDone_.load(std::memory_order_acquire) && !slowReported_ &&
        Clock::now() - setUpStarted_ > kSetUpDeadline) {
      slowReported_ = true;
      printMessage("the sound system does not answer; running silent");
    }
    if (!messagePending_.load(std::memory_order_acquire)) return;
    std::string message;
    {
      std::lock_guard lock(mutex_);
      message.swap(pendingMessage_);
      messagePending_.store(false, std::memory_order_release);
    }
    if (!message.empty()) printMessage(message);
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }

  // True when the device thread has handed everything back by the deadline.
  bool finishedBy(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return finished_; });
  }

  // True when the device has played out what was sounded (or the device thread has finished) by the
  // deadline.
  bool playedOutBy(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return finished_ || playedOut_; });
  }

 private:
  std::string openDevice();
  void closeDevice(bool playOut);
  // With the mutex held.
  void postMessageLocked(std::string message) {
    pendingMessage_ = std::move(message);
    messagePending_.store(true, std::memory_order_release);
  }

  AudioStream stream_{kSampleRate, kBufferFrames};
  SDL_AudioDeviceID device_ = 0;  // the device thread's own
  std::atomic<bool> deviceOpen_{false};
  std::atomic<bool> setUpDone_{false};
  std::atomic<bool> messagePending_{false};
  const Clock::time_point setUpStarted_;
  bool slowReported_ = false;  // the program's thread's own

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;       // the program is ending
  bool finished_ = false;       // the device thread has closed the device and the subsystem
  bool playedOut_ = false;      // at the end: what was sounded has been played out
  std::string pendingMessage_;  // a line for standard error
};

void SdlAudio::DeviceThread::run() {
  std::string failure;
  {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) failure = sdlError();
  }
  setUpDone_.store(true, std::memory_order_release);
  const bool started = failure.empty();
  std::unique_lock lock(mutex_);
  if (!started) {
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    postMessageLocked((chosen != nullptr && *chosen != '\0'
                           ? "no sound device: "
                           : "no sound server and no sound card: ") +
                      failure + "; running silent");
  }
  bool openedBefore = false;
  while (started) {
    changed_.wait(lock, [this] { return stopping_ || stream_.wanted(); });
    if (stopping_) break;
    lock.unlock();
    failure = openDevice();
    const std::string line = failure.empty() ? std::string() : noSoundLine(failure, openedBefore);
    lock.lock();
    if (!failure.empty()) {
      postMessageLocked(line);
      break;
    }
    openedBefore = true;
    // Open until the drill falls silent for a while, or the program ends, or the device is lost
    // (its sound server gone: SDL then stops it, and goes on calling for samples on its own).
    bool lost = false;
    while (!stopping_ &&
           !stream_.silentFor(nowNs(), std::chrono::nanoseconds(kCloseAfterSilence).count())) {
      changed_.wait_for(lock, kSilenceCheck);
      lock.unlock();
      lost = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
      lock.lock();
      if (lost) break;
    }
    const bool ending = stopping_;
    lock.unlock();
    closeDevice(ending && !lost);
    const std::string lostLine = lost ? noSoundLine({}, true) : std::string();
    lock.lock();
    if (lost) {
      postMessageLocked(lostLine);
      break;
    }
    if (ending) break;
  }
  changed_.wait(lock, [this] { return stopping_; });
  playedOut_ = true;  // nothing (more) to play out
  changed_.notify_all();
  lock.unlock();
  if (started) {
    QuietStandardError quiet;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  lock.lock();
  finished_ = true;
  changed_.notify_all();
}

std::string SdlAudio::DeviceThread::openDevice() {
  QuietStandardError quiet;
  SDL_AudioSpec wanted = wantedFormat(audioCallback, &stream_);
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) return sdlError();
  deviceOpen_.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
  return {};
}

void SdlAudio::DeviceThread::closeDevice(bool playOut) {
  if (playOut) {
    // The device runs a little behind the player: let it render what the player had sounded,
    // then play its own buffers, all within the limit.
    const Clock::time_point deadline = Clock::now() + kPlayOutLimit;
    while (!stream_.drained() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_until(std::min(Clock::now() + kDeviceTail, deadline));
    std::lock_guard lock(mutex_);
    playedOut_ = true;
    changed_.notify_all();
  }
  deviceOpen_.store(false, std::memory_order_release);
  QuietStandardError quiet;
  SDL_CloseAudioDevice(device_);  // silent at once; the callback runs no more
  device_ = 0;
}

SdlAudio::SdlAudio()
    : deviceThread_(std::make_shared<DeviceThread>()),
      thread_([device = deviceThread_] { device->run(); }) {}

SdlAudio::~SdlAudio() {
  close();
}

void SdlAudio::segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) {
  deviceThread_->stream().segment(frequency, ticks, startNs);
  deviceThread_->soundWanted();
}

void SdlAudio::cut(std::uint32_t unsoundedTicks) {
  deviceThread_->stream().cut(unsoundedTicks);
}

void SdlAudio::bell() {
  deviceThread_->stream().bell();
  deviceThread_->soundWanted();
}

void SdlAudio::report() {
  deviceThread_->report();
}

void SdlAudio::beginClose() {
  if (closing_) return;
  closing_ = true;
  closeAsked_ = Clock::now();
  deviceThread_->stop();
}

bool SdlAudio::close() {
  if (closed_) return closedInTime_;
  beginClose();
  closed_ = true;
  const Clock::time_point deadline = closeAsked_ + kTeardownDeadline;
  const bool playedOut = deviceThread_->playedOutBy(deadline);
  closedInTime_ = deviceThread_->finishedBy(std::min(deadline, Clock::now() + kCloseGrace));
  report();
  if (closedInTime_) {
    thread_.join();
  } else {
    // Still in the sound system: the thread keeps its share of the device thread to the process's
    // end.
    thread_.detach();
    if (!playedOut) printMessage("the sound system does not answer; leaving without it");
  }
  return closedInTime_;
}

}  // namespace sdl

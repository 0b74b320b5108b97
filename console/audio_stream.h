// The sound that a device pulls: the tone player's segments turned into samples of the
// band-limited square wave, with the system's bell mixed in. Platform-free; every back-end with a
// sound device that asks for samples (SDL's audio callback, a browser's audio worklet) uses it.
//
// Threads. The tone driver calls segment(), cut() and bell() with its own lock held, so those
// three never overlap one another; segment() comes from the player's thread, cut() and bell()
// from the program's. render() runs on the device's thread. The two sides share only atomics and
// a ring of segments, whose one producer fills a slot before publishing the write index and whose
// one consumer reads a slot before publishing the read index. Nothing here blocks or allocates
// after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "console/square_wave.h"

namespace console {

// What the tone player sends to the sound device (the thread contract is the one above).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // The player took an entry: sound `frequency` (0: silence) for `ticks` player ticks, right after
  // the previous segment. Must not block.
  virtual void segment(std::uint16_t frequency, std::uint32_t ticks) = 0;
  // Silence at once, as the player hears it: nothing after the segment now sounding sounds, and of
  // that segment the last `unsoundedTicks` ticks (the ones the player had not reached) are dropped.
  // The output renders what the player had already sounded, so the sound ends exactly where the
  // player stopped, however far behind the device runs.
  virtual void cut(std::uint32_t unsoundedTicks) = 0;
  // Rings the bell now; a bell rung while one sounds starts it afresh, bells never queue up.
  virtual void bell() = 0;
};

class AudioStream final : public AudioOutput {
 public:
  static constexpr std::uint16_t kBellFrequency = 800;
  static constexpr std::uint32_t kBellTicks = 58;  // about 100 ms
  static constexpr std::uint64_t kRingCapacity = 1024;
  // A cut names the unsounded ticks in 24 bits (the longest tone, 65535 clock ticks, is 2097120
  // player ticks) and the segments sounded so far in the other 40.
  static constexpr int kCutTickBits = 24;

  // `bufferFrames`: the device's buffer; a start from silence is preceded by two buffers of
  // silence (the lead-in), so that every later segment arrives from the player in time.
  AudioStream(int sampleRate, int bufferFrames);

  void segment(std::uint16_t frequency, std::uint32_t ticks) override;
  void cut(std::uint32_t unsoundedTicks) override;
  void bell() override;

  // Fills `out` with `count` samples: the voice with the bell mixed in. The device's thread.
  void render(float* out, int count);
  // True once everything the player sounded before the last cut has been rendered: the device
  // may close after playing out its own buffers. Any thread.
  bool drained() const;

 private:
  struct Segment {
    std::uint16_t frequency = 0;
    std::uint32_t ticks = 0;
  };
  // A cut as one value: the write index when it came (the segments the player had sounded) and
  // the ticks of the last of them that the player had not reached. Two equal cuts in a row have
  // the same effect as one.
  static std::uint64_t packCut(std::uint64_t upTo, std::uint32_t unsounded);

  bool pop(Segment& segment);
  void takeCut();
  void renderVoice(float* out, int count);
  void mixBell(float* out, int count);

  // Shared between the threads.
  std::array<Segment, kRingCapacity> ring_{};
  std::atomic<std::uint64_t> write_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> cut_{0};       // the last cut, packed; 0 before any
  std::atomic<std::uint64_t> cutTaken_{0};  // the last cut the device's thread has applied
  std::atomic<bool> drained_{true};         // the device's thread ran out of segments
  std::atomic<std::uint32_t> bells_{0};

  // The device thread's own.
  SquareWave voice_;
  SquareWave bellVoice_;
  const int leadInSamples_;
  const std::int64_t idleSamplesBeforeReset_;  // after this long without a segment the voice's
                                               // timeline restarts
  std::uint32_t bellsSeen_ = 0;
  Segment staged_;  // the segment that waits behind a lead-in
  std::uint64_t stagedIndex_ = 0;
  bool hasStaged_ = false;
  bool cutPending_ = false;  // segment cutEnd_ - 1, still in the ring, loses cutShortening_ ticks
  std::uint64_t cutEnd_ = 0;
  std::uint32_t cutShortening_ = 0;
  int leadInLeft_ = 0;
  bool starved_ = true;
  std::int64_t idleSamples_ = 0;
  bool timelineReset_ = true;
};

}  // namespace console

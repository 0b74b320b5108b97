// The sound that a device pulls: the tone player's segments, as the voice renders them, kept in
// step with the tick clock. Platform-free; the timing of the voice (see Voice) for a sound device
// that asks for samples on a clock of its own while the player keeps the steady clock (SDL's audio
// callback). A device on whose frames the player keeps its time (the page's worklet) needs none of
// the stepping in: RunVoice drives the voice for it.
//
// Time. Every segment carries the moment the player started it on the tick clock, and every
// render() the moment the device asked for samples, both in nanoseconds of one steady clock. The
// stream renders each sound `leadIn` behind the tick clock: a start from silence waits exactly as
// long as it takes to get there, and while the player runs on, the device's own clock (which never
// runs at quite the tick rate) is brought back in step by shortening or lengthening silent
// segments a little at a time. Tones always keep their exact lengths.
//
// Threads. The tone driver calls segment(), cut() and bell() with its own lock held, so those
// three never overlap one another; segment() comes from whichever thread runs the player's ticks
// (its own, or the program's as it catches them up), cut() and bell() from the program's. render()
// runs on the device's thread. The two sides share only atomics and a ring of segments, whose one
// producer fills a slot before publishing the write index and whose one consumer reads a slot
// before publishing the read index. Nothing here blocks or allocates after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "console/bell.h"
#include "console/voice.h"

namespace console {

// What the tone player sends to the sound device (the thread contract is the one above).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // The player took an entry at `startNs` on the tick clock: sound `frequency` (0: silence) for
  // `ticks` player ticks, right after the previous segment. Must not block.
  virtual void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) = 0;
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
  static constexpr std::uint64_t kRingCapacity = 1024;
  // A cut names the unsounded ticks in 24 bits (an entry lasts at most 65535 player ticks, so
  // they always fit) and the segments sounded so far in the other 40.
  static constexpr int kCutTickBits = 24;
  // How far the device may run off the lead-in before silences are stretched or shrunk, and how
  // much one silent segment gives at most (never more than an eighth of itself).
  static constexpr std::int64_t kDriftToleranceNs = 2'000'000;
  static constexpr std::int64_t kMostTakenUpPerSilenceNs = 250'000;
  // A segment that should have ended this long before the device got to it (a device that opened
  // late) is dropped, not played late.
  static constexpr std::int64_t kStaleNs = 200'000'000;

  // `bufferFrames`: the device's buffer. The lead-in is two of them: every segment arrives from
  // the player before the device needs it.
  AudioStream(int sampleRate, int bufferFrames);

  void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) override;
  void cut(std::uint32_t unsoundedTicks) override;
  void bell() override;

  // Fills `out` with `count` samples, the first of them due at `nowNs`: the voice with the bell
  // mixed in. The device's thread.
  void render(float* out, int count, std::int64_t nowNs);

  // Any thread:
  // True once everything the player sounded before the last cut has been rendered: the device
  // may close after playing out its own buffers.
  bool drained() const;
  // True when there is nothing to render: no segment waits, none sounds, no bell rings, and the
  // last sound ended at least `spanNs` before `nowNs` (the device may be closed).
  bool silentFor(std::int64_t nowNs, std::int64_t spanNs) const;
  // True while segments or a bell wait for the device.
  bool wanted() const;
  std::int64_t leadInNs() const { return leadInNs_; }

 private:
  struct Segment {
    std::uint16_t frequency = 0;
    std::uint32_t ticks = 0;
    std::int64_t startNs = 0;
  };
  // A cut as one value: the write index when it came (the segments the player had sounded) and
  // the ticks of the last of them that the player had not reached. Two equal cuts in a row have
  // the same effect as one.
  static std::uint64_t packCut(std::uint64_t upTo, std::uint32_t unsounded);

  bool pop(Segment& segment);
  void takeCut();
  void followClock(std::int64_t nowNs);
  // The voice's timing (see Voice::render).
  friend class Voice;
  int next(Voice& voice, int room);
  std::int64_t nsFor(std::int64_t samples) const;
  std::int64_t renderedAtNs(std::int64_t sample) const { return clockZeroNs_ + nsFor(sample); }
  std::int64_t samplesFor(std::int64_t ns) const;
  void begin(const Segment& segment, bool inStep);
  void takeBell();

  // Shared between the threads.
  std::array<Segment, kRingCapacity> ring_{};
  std::atomic<std::uint64_t> write_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> cut_{0};       // the last cut, packed; 0 before any
  std::atomic<std::uint64_t> cutTaken_{0};  // the last cut the device's thread has applied
  std::atomic<bool> drained_{true};         // the device's thread ran out of segments
  std::atomic<std::uint32_t> bells_{0};
  std::atomic<std::uint32_t> bellsTaken_{0};  // the last bell the device's thread has begun
  std::atomic<bool> sounding_{false};         // a segment, a lead-in or the bell is rendered
  std::atomic<std::int64_t> lastSoundNs_{0};  // when the device last rendered one

  // The device thread's own.
  Voice voice_;
  const int sampleRate_;
  const std::int64_t leadInNs_;
  const std::int64_t idleSamplesBeforeReset_;  // after this long without a segment the voice's
                                               // timeline restarts
  std::uint32_t bellsSeen_ = 0;
  Segment staged_;  // the segment that waits behind a lead-in
  std::uint64_t stagedIndex_ = 0;
  bool hasStaged_ = false;
  bool cutPending_ = false;  // segment cutEnd_ - 1, still in the ring, loses cutShortening_ ticks
  std::uint64_t cutEnd_ = 0;
  std::uint32_t cutShortening_ = 0;
  std::int64_t leadInLeft_ = 0;
  bool starved_ = true;
  std::int64_t idleSamples_ = 0;
  bool timelineReset_ = true;
  // The device's clock: the moment the voice's sample 0 would have been due by the calls so far
  // (smoothed, since devices ask for samples in uneven bursts).
  std::int64_t clockZeroNs_ = 0;
  bool clockKnown_ = false;
};

}  // namespace console

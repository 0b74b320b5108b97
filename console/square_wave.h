// The one-voice square wave: turns a stream of sound segments into samples.
//
// Each segment lasts exactly its number of player ticks, converted to samples with a carried
// remainder, so segments follow one another with no gap or overlap and nothing drifts. Edges are
// band-limited (PolyBLEP), the level is well below full scale, and the voice fades in and out
// over a few samples so that starting and stopping never clicks. No allocation after creation.
#pragma once

#include <cstdint>

namespace console {

class SquareWave {
 public:
  explicit SquareWave(int sampleRate);

  // Starts a segment of `ticks` player ticks at `frequency` Hz (0: silence), right where the
  // previous one ends. Call when segmentDone().
  void beginSegment(std::uint16_t frequency, std::uint32_t ticks);
  // True when the current segment has been rendered to its end.
  bool segmentDone() const { return samplesLeft_ == 0; }
  // Ends the current segment now (silencing); the voice fades out.
  void cut();
  // Drops the last `ticks` ticks of the segment begun last; what is already rendered stays.
  void shorten(std::uint32_t ticks);
  // Renders `samples` fewer (or, when negative, more) of the current segment than its ticks give,
  // without moving the timeline: the segments after it keep their exact lengths. For silences that
  // take up the sound device's drift.
  void trim(std::int64_t samples);
  // Renders up to `count` samples of the current segment (or silence when none) into `out`,
  // adding nothing beyond its end; returns how many were written.
  int render(float* out, int count);
  // Renders `count` samples of silence (the voice fading out if it was sounding).
  void renderSilence(float* out, int count);
  // Restarts the tick-to-sample timeline (after the voice has been idle).
  void resetTimeline();

  // Samples of `ticks` player ticks at the start of the timeline, rounded down.
  static std::int64_t samplesForTicks(std::int64_t ticks, int sampleRate);

  static constexpr float kLevel = 0.18f;  // peak amplitude of the voice

 private:
  float nextSample();

  int sampleRate_;
  std::int64_t timelineTicks_ = 0;    // ticks of the segments begun since the timeline started
  std::int64_t timelineSamples_ = 0;  // samples of those segments
  std::int64_t samplesLeft_ = 0;
  double phase_ = 0;      // 0..1
  double increment_ = 0;  // frequency / sample rate
  float gain_ = 0;        // current envelope, 0..1
  float targetGain_ = 0;  // 1 while a tone sounds
};

}  // namespace console

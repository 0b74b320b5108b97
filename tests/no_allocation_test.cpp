// The sound's hot paths allocate nothing: the tone player's tick, the square-wave voice's
// rendering, the audio stream's rendering for the device and the real-time driver's player thread;
// nor does the window's present: the changed parts of the picture and their writing.
// The global allocation and release functions are replaced in this binary by ones that count every
// call and forward to malloc and free, so the sanitizer builds still see every block; each case
// watches the counter over its hot part only.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "backends/native/realtime_tone_driver.h"
#include "backends/windowing/picture_writer.h"
#include "console/audio_stream.h"
#include "console/run_voice.h"
#include "console/square_wave.h"
#include "console/tone_player.h"
#include "console/tunes.h"

namespace {

// Every call of a replaced allocation or release function, from any thread.
std::atomic<std::uint64_t> heapCalls{0};

void* allocateCounted(std::size_t size) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateCountedAligned(std::size_t size, std::align_val_t alignment) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  void* block = nullptr;
  const std::size_t bytes = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  return posix_memalign(&block, bytes, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void releaseCounted(void* block) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

void* allocateOrThrow(std::size_t size) {
  if (void* block = allocateCounted(size)) return block;
  throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  if (void* block = allocateCountedAligned(size, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateCounted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateCounted(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateCountedAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateCountedAligned(size, alignment);
}

void operator delete(void* block) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block) noexcept {
  releaseCounted(block);
}
void operator delete(void* block, std::size_t) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  releaseCounted(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  releaseCounted(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  releaseCounted(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  releaseCounted(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  releaseCounted(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  releaseCounted(block);
}

namespace console {

using native::RealtimeToneDriver;
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t heapCallsNow() {
  return heapCalls.load(std::memory_order_seq_cst);
}

// --- The hot paths ---------------------------------------------------------------------------

// Adds up the heap calls made while it is open; a case opens it around its hot part only.
class HeapWatch {
 public:
  void open() { openedAt_ = heapCallsNow(); }
  void close() {
    calls_ += heapCallsNow() - openedAt_;
    ++spans_;
  }
  std::uint64_t calls() const { return calls_; }
  int spans() const { return spans_; }

 private:
  std::uint64_t openedAt_ = 0;
  std::uint64_t calls_ = 0;
  int spans_ = 0;
};

// Tunes in the notation; each round queues one of them over and over until the queue is full.
const char* const kLongTunes[] = {
    "O4L13EFGA.GA.P3",
    "o4l11agagaagfega",
    "L15N6N3.p5",
    "O2L64CDEFGABO3CDEFGABO4CDEFGABO5CDEFGABO6CDEFGAB",
    "L1O0AP64O6B...P1N84N1N0",
};

// The player ticks through a full queue of each tune: the queue is filled before the watch opens,
// and the watch covers the ticks alone, from the start to the tick that stops the player.
void tickLongTunes(HeapWatch& watch) {
  TonePlayer player;
  MusicSettings settings;
  std::uint64_t ticksRun = 0;
  std::uint64_t ticksQueued = 0;
  int entriesQueued = 0;
  int entriesStarted = 0;
  int stops = 0;
  for (const char* tune : kLongTunes) {
    const std::vector<SoundEntry> entries = parseTune(tune, settings);
    ASSERT_FALSE(entries.empty()) << tune;
    for (std::size_t i = 0; player.queue(entries[i % entries.size()]); ++i) {
      ticksQueued += entries[i % entries.size()].duration;
      ++entriesQueued;
    }
    watch.open();
    player.start();
    while (player.running()) {
      const TonePlayer::Change change = player.tick();
      ++ticksRun;
      if (change.kind == TonePlayer::Change::Kind::entryStarted) ++entriesStarted;
      if (change.kind == TonePlayer::Change::Kind::stopped) ++stops;
    }
    watch.close();
  }
  // Every queued entry sounded for its length, and each round ended with one stopping tick.
  const int rounds = static_cast<int>(std::size(kLongTunes));
  EXPECT_EQ(entriesQueued, rounds * TonePlayer::kQueueCapacity);
  EXPECT_EQ(entriesStarted, entriesQueued);
  EXPECT_EQ(stops, rounds);
  EXPECT_EQ(ticksRun, ticksQueued + rounds);
  EXPECT_GT(ticksRun, 30'000u);  // close to a minute of sound
}

// The voice renders a long run of segments into a buffer made beforehand: tones, silences, a pitch
// above what the rate carries, cuts in the middle, shortened segments and renders of silence.
void renderSegments(HeapWatch& watch, int sampleRate) {
  constexpr int kBlock = 256;
  std::vector<float> buffer(kBlock);
  SquareWave voice(sampleRate);
  std::int64_t samplesWritten = 0;
  float loudest = 0;
  constexpr std::uint16_t kFrequencies[] = {440, 0, 1319, 87, 32767, 1760, 0, 73, 5274};
  watch.open();
  for (int segment = 0; segment < 3000; ++segment) {
    const std::uint16_t frequency = kFrequencies[segment % std::size(kFrequencies)];
    const std::uint32_t ticks = 1 + static_cast<std::uint32_t>(segment * 37 % 300);
    voice.beginSegment(frequency, ticks);
    if (segment % 7 == 3) voice.shorten(ticks / 2);
    int blocks = 0;
    while (!voice.segmentDone()) {
      if (segment % 11 == 5 && blocks == 2) {
        voice.cut();
        voice.renderSilence(buffer.data(), kBlock);
        samplesWritten += kBlock;
        break;
      }
      const int written = voice.render(buffer.data(), kBlock);
      samplesWritten += written;
      for (int i = 0; i < written; ++i) loudest = std::max(loudest, std::fabs(buffer[i]));
      ++blocks;
    }
    if (segment % 13 == 0) {
      // The device ran ahead of the player: it fills with silence until the next segment.
      voice.renderSilence(buffer.data(), kBlock / 2);
      samplesWritten += kBlock / 2;
    }
  }
  watch.close();
  EXPECT_GT(samplesWritten, 3000 * 20);
  EXPECT_GT(loudest, 0.9f * SquareWave::kLevel);
  EXPECT_LE(loudest, SquareWave::kLevel);
}

// The device's side of the audio stream over a long run: tunes back to back and apart, starts
// from silence, bells over tones, cuts, a device clock that drifts, and buffers of several sizes.
// The stream and the buffer are made, and the player's side is fed, outside the watch; the watch
// covers the device's calls alone.
// The entries of all the long tunes, one after the other.
std::vector<SoundEntry> longTuneEntries() {
  MusicSettings settings;
  std::vector<SoundEntry> entries;
  for (const char* tune : kLongTunes) {
    const std::vector<SoundEntry> parsed = parseTune(tune, settings);
    entries.insert(entries.end(), parsed.begin(), parsed.end());
  }
  return entries;
}

void renderStream(HeapWatch& watch) {
  constexpr int kRate = 48000;
  AudioStream stream(kRate, 240);
  std::vector<float> buffer(1024);
  const std::vector<SoundEntry> entries = longTuneEntries();
  const double tickNs = 2048e9 / 1193180;
  std::int64_t now = 1'000'000'000;
  std::int64_t tickClock = now;
  std::size_t next = 0;
  std::int64_t calls = 0;
  float loudest = 0;
  for (int round = 0; round < 40; ++round) {
    // The player's side: one tune's worth of segments from a start, and now and then a cut.
    for (int i = 0; i < 30; ++i, ++next) {
      const SoundEntry& entry = entries[next % entries.size()];
      stream.segment(entry.frequency, entry.duration, tickClock);
      tickClock += static_cast<std::int64_t>(entry.duration * tickNs);
    }
    if (round % 5 == 4) stream.cut(3);
    if (round % 3 == 1) stream.bell();
    // The device's side, 0.3 % slow, until it has caught up with the tick clock and a little
    // silence after it.
    const int count = round % 2 == 0 ? 240 : 1024;
    watch.open();
    while (now < tickClock + 200'000'000) {
      stream.render(buffer.data(), count, now);
      for (int i = 0; i < count; ++i) loudest = std::max(loudest, std::fabs(buffer[i]));
      now += static_cast<std::int64_t>(count * 1e9 / kRate * 1.003);
      ++calls;
    }
    watch.close();
    tickClock = now + 50'000'000;  // the next start, from silence
  }
  EXPECT_GT(calls, 10'000);
  EXPECT_GT(loudest, 0.9f * SquareWave::kLevel);
  EXPECT_TRUE(stream.drained());
}

// An audio output that only counts, in atomics, so that it adds no allocation of its own.
class CountingAudio final : public AudioOutput {
 public:
  void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t) override {
    segments_.fetch_add(1);
    if (frequency != 0) soundedTicks_.fetch_add(ticks);
  }
  void cut(std::uint32_t) override { cuts_.fetch_add(1); }
  void bell() override { bells_.fetch_add(1); }
  int segments() const { return segments_.load(); }
  std::uint64_t soundedTicks() const { return soundedTicks_.load(); }
  int cuts() const { return cuts_.load(); }

 private:
  std::atomic<int> segments_{0};
  std::atomic<std::uint64_t> soundedTicks_{0};
  std::atomic<int> cuts_{0};
  std::atomic<int> bells_{0};
};

// The player thread sounds a whole queue on its own. The program thread queues every entry and
// starts the player before the watch opens; while the watch is open it only sleeps and reads the
// atomic tick count, which allocate nothing, so every heap call in the span is the player thread's.
// The span ends some time after the stopping tick, when the thread is back asleep, and a slow or
// loaded machine only makes it last longer (up to a generous deadline), never gives a false count.
void runPlayerThread(HeapWatch& watch) {
  CountingAudio audio;
  RealtimeToneDriver driver(&audio);
  // Counts the waits of the program thread: a queue that fills would wait here.
  struct CountingWaiter final : ToneWaiter {
    explicit CountingWaiter(RealtimeToneDriver& driver) : driver(driver) {}
    bool idleUntil(std::uint64_t tick) override {
      serviced.fetch_add(1);
      driver.sleepUntil(tick);
      return true;
    }
    RealtimeToneDriver& driver;
    std::atomic<int> serviced{0};
  } waiter(driver);
  constexpr int kEntries = TonePlayer::kQueueCapacity;
  std::uint64_t ticksQueued = 0;
  std::uint64_t soundedQueued = 0;
  for (int i = 0; i < kEntries; ++i) {
    const SoundEntry entry{i % 3 != 2, static_cast<std::uint16_t>(i % 4 == 3 ? 0 : 440 + 55 * i),
                           static_cast<std::uint16_t>(3 + i % 5)};
    driver.queue(entry, waiter);
    ticksQueued += entry.duration;
    if (entry.frequency != 0) soundedQueued += entry.duration;
  }
  const std::uint64_t ticksBefore = driver.ticksRun();
  const std::uint64_t stoppingTick = ticksBefore + ticksQueued + 1;
  driver.start();
  watch.open();
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (driver.ticksRun() < stoppingTick && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Let the thread finish its stopping tick and go back to sleep inside the span.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t ticksAfter = driver.ticksRun();
  watch.close();
  EXPECT_EQ(ticksAfter, stoppingTick) << "the player did not run its queue out in time";
  EXPECT_EQ(audio.segments(), kEntries);
  EXPECT_EQ(audio.soundedTicks(), soundedQueued);
  EXPECT_EQ(audio.cuts(), 0);
  EXPECT_EQ(waiter.serviced.load(), 0);  // the program thread never waited in the driver
}

// The worklet's voice: runs of long tunes scheduled entry by entry, cut now and then, with bells,
// rendered in the worklet's quanta while the watch is open.
void renderRunVoice(HeapWatch& watch) {
  RunVoice voice(48000);
  std::vector<float> buffer(128);
  const std::vector<SoundEntry> entries = longTuneEntries();
  float loudest = 0;
  std::size_t next = 0;
  for (std::uint32_t run = 1; run <= 20; ++run) {
    voice.start(run);
    std::uint64_t tick = 1;
    for (int i = 0; i < 30; ++i, ++next) {
      const SoundEntry& entry = entries[next % entries.size()];
      voice.segment(run, tick, entry.frequency, entry.duration);
      tick += std::max<std::uint32_t>(entry.duration, 1);
    }
    if (run % 3 == 1) voice.bell();
    watch.open();
    for (int quantum = 0; quantum < 400; ++quantum) {
      voice.render(buffer.data(), static_cast<int>(buffer.size()));
      for (const float sample : buffer) loudest = std::max(loudest, std::fabs(sample));
    }
    if (run % 5 == 4) voice.cut(run, tick / 2);
    watch.close();
  }
  EXPECT_GT(loudest, 0.1f);
}

// A window of the given size presents a flickering frame and a word that comes and goes, as
// the answer loop does, several times over: the picture placed and the window's pixels made
// before the watch opens, the watch around each present's parts and their writing.
void presentAnswerLoop(HeapWatch& watch, int width, int height, windowing::Scaling scaling) {
  using windowing::PixelTarget;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  PixelTarget target{pixels.data(), width * 4, 4, width, height};
  windowing::PictureLayout layout(scaling);
  ASSERT_TRUE(layout.follow(target));
  windowing::MappedPalette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x111111);
  const auto pixelOf = [](Rgb c) { return 0xFF000000u | (std::uint32_t{c.red} << 16) | c.blue; };
  Image image{};
  windowing::ShownPicture shown;
  shown.showWhole(image);
  writePicture(image, Area::whole(), palette, layout, target, pixelOf);
  std::size_t partsWritten = 0;
  for (int present = 0; present < 12; ++present) {
    const std::uint8_t colour = present % 2 == 0 ? 12 : 1;
    for (int x = 200; x < 260; ++x) image[200 * kScreenWidth + x] = colour;  // the frame
    for (int y = 200; y < 240; ++y) image[y * kScreenWidth + 200] = colour;
    for (int x = 300; x < 340; ++x) image[400 * kScreenWidth + x] = present % 3 == 0 ? 15 : 0;
    watch.open();
    const windowing::ShownPicture::Parts parts = shown.changedWithin(image, Area::whole());
    for (const Area& part : parts) writePicture(image, part, palette, layout, target, pixelOf);
    watch.close();
    partsWritten += parts.size();
  }
  EXPECT_GE(partsWritten, 12u);
  // The window shows what drawing the last picture whole shows.
  std::vector<std::uint8_t> whole(pixels.size());
  PixelTarget wholeTarget{whole.data(), width * 4, 4, width, height};
  windowing::PictureLayout wholeLayout(scaling);
  wholeLayout.follow(wholeTarget);
  writePicture(image, Area::whole(), palette, wholeLayout, wholeTarget, pixelOf);
  EXPECT_TRUE(pixels == whole);
}

struct HotPath {
  const char* name;
  std::function<void(HeapWatch&)> run;
};

const HotPath kHotPaths[] = {
    {"TonePlayerTicks", tickLongTunes},
    {"SquareWaveAt48000", [](HeapWatch& watch) { renderSegments(watch, 48000); }},
    {"SquareWaveAt44100", [](HeapWatch& watch) { renderSegments(watch, 44100); }},
    {"SquareWaveAt8000", [](HeapWatch& watch) { renderSegments(watch, 8000); }},
    {"AudioStreamForTheDevice", renderStream},
    {"RunVoiceForTheWorklet", renderRunVoice},
    {"RealtimePlayerThread", runPlayerThread},
};

void PrintTo(const HotPath& path, std::ostream* out) {
  *out << path.name;
}

class NoAllocationTest : public ::testing::TestWithParam<HotPath> {};

TEST_P(NoAllocationTest, HotPathMakesNoHeapCall) {
  HeapWatch watch;
  GetParam().run(watch);
  ASSERT_GT(watch.spans(), 0);
  EXPECT_EQ(watch.calls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sound, NoAllocationTest, ::testing::ValuesIn(kHotPaths),
                         [](const auto& info) { return std::string(info.param.name); });

const HotPath kPresents[] = {
    {"FillingAt1920x1080",
     [](HeapWatch& watch) { presentAnswerLoop(watch, 1920, 1080, windowing::Scaling::fill); }},
    {"FillingAt3840x2160",
     [](HeapWatch& watch) { presentAnswerLoop(watch, 3840, 2160, windowing::Scaling::fill); }},
    {"WholeFactorAt1920x1080",
     [](HeapWatch& watch) {
       presentAnswerLoop(watch, 1920, 1080, windowing::Scaling::wholeFactor);
     }},
    {"ShrunkInto320x240",
     [](HeapWatch& watch) { presentAnswerLoop(watch, 320, 240, windowing::Scaling::fill); }},
};

INSTANTIATE_TEST_SUITE_P(Window, NoAllocationTest, ::testing::ValuesIn(kPresents),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console

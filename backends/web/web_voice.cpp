// The voice in the page's audio worklet, built as a WebAssembly module of its own that the
// worklet instantiates: the console's voice, the one every sound device renders with, driven by
// RunVoice, which sounds the runs of the tone player that the page schedules on the worklet's own
// frames, behind the calls voice_worklet.js makes.
#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "console/run_voice.h"

namespace {

constexpr int kLongestRender = 1024;

std::optional<console::RunVoice> voice;
std::array<float, kLongestRender> out{};

// A page that renders ahead copies the voice's bytes out and back to render a stretch again.
static_assert(std::is_trivially_copyable_v<decltype(voice)>);

}  // namespace

// The worklet's calls (voice_worklet.js).
extern "C" {

__attribute__((export_name("voice_init"))) void voice_init(int sampleRate) {
  voice.emplace(sampleRate);
}
__attribute__((export_name("voice_start"))) void voice_start(std::uint32_t run) {
  voice->start(run);
}
// Returns 1 for an entry that came late (see RunVoice::segment).
__attribute__((export_name("voice_segment"))) int voice_segment(std::uint32_t run, double tick,
                                                                int frequency, double ticks) {
  return voice->segment(run, static_cast<std::uint64_t>(tick),
                        static_cast<std::uint16_t>(frequency), static_cast<std::uint32_t>(ticks))
             ? 1
             : 0;
}
__attribute__((export_name("voice_cut"))) void voice_cut(std::uint32_t run, double tick) {
  voice->cut(run, static_cast<std::uint64_t>(tick));
}
__attribute__((export_name("voice_bell"))) void voice_bell() {
  voice->bell();
}
// Where the voice's whole state lies, and its size in bytes.
__attribute__((export_name("voice_state"))) void* voice_state() {
  return &voice;
}
__attribute__((export_name("voice_state_size"))) int voice_state_size() {
  return sizeof voice;
}
// Renders up to 1024 frames and returns where they are.
__attribute__((export_name("voice_render"))) float* voice_render(int count) {
  if (count > kLongestRender) count = kLongestRender;
  voice->render(out.data(), count);
  return out.data();
}
}

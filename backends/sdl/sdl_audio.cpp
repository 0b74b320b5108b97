#include "backends/sdl/sdl_audio.h"

#include "backends/sdl/sdl_errors.h"

namespace console {

namespace {

// At the program's end: how long to wait at most for the device to render what the player had
// sounded, and then for its last buffers to be played.
constexpr int kDrainMilliseconds = 250;
constexpr int kDeviceTailMilliseconds = 3 * SdlAudio::kBufferFrames * 1000 / SdlAudio::kSampleRate;

extern "C" void audioCallback(void* userData, Uint8* stream, int length) {
  static_cast<AudioStream*>(userData)->render(reinterpret_cast<float*>(stream),
                                              length / static_cast<int>(sizeof(float)));
}

}  // namespace

std::string SdlAudio::open() {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdlError();
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBufferFrames;
  wanted.callback = audioCallback;
  // The callback gets exactly this format: SDL converts if the device wants another.
  stream_ = std::make_unique<AudioStream>(kSampleRate, kBufferFrames);
  wanted.userdata = stream_.get();
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    std::string reason = sdlError();
    stream_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return reason;
  }
  SDL_PauseAudioDevice(device_, 0);
  return {};
}

void SdlAudio::close() {
  if (device_ == 0) return;
  // The device runs a few milliseconds behind the player.
  for (int waited = 0; waited < kDrainMilliseconds && !stream_->drained(); ++waited) SDL_Delay(1);
  SDL_Delay(kDeviceTailMilliseconds);
  SDL_CloseAudioDevice(device_);  // silent at once; the callback runs no more
  device_ = 0;
}

}  // namespace console

// The sound device's format: 48 kHz, one float channel, 5 ms buffers. The program's device and
// its benchmark floor's ask for the same.
#pragma once

#include <SDL.h>

namespace sdl {

inline constexpr int kDeviceSampleRate = 48000;
// 5 ms at 48 kHz: a whole number of milliseconds, so that devices timed in milliseconds keep
// pace.
inline constexpr int kDeviceBufferFrames = 240;

// The format to ask SDL_OpenAudioDevice for, with the callback that fills the device's buffers.
// The callback gets exactly this format: SDL converts if the device wants another.
inline SDL_AudioSpec wantedFormat(SDL_AudioCallback callback, void* userdata) {
  SDL_AudioSpec wanted{};
  wanted.freq = kDeviceSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kDeviceBufferFrames;
  wanted.callback = callback;
  wanted.userdata = userdata;
  return wanted;
}

}  // namespace sdl

// The floor the benchmark measures the program against: the least an SDL2 program of the same
// shape costs on the same display and sound device.
//
// It opens a borderless window of the desktop's size, fills it with colour 5 of the palette through
// the window surface (as the program draws) and waits in SDL_WaitEvent. Each key press flips a
// 64x64 square in the middle between two colours and, with a sound device, sounds 100 ms of an
// 800 Hz square wave. The sound device has the program's format (48 kHz, one float channel,
// 240-frame buffers).
//
// Usage: sdl-floor                  the window alone, no audio subsystem
//        sdl-floor --silence        the device opened at start, playing silence until a key
//        sdl-floor --open-on-key    the device opened at the first key press
// It ends on SIGTERM or SIGINT (SDL turns them into a quit event) or when the window is closed.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "backends/sdl/sdl_audio_format.h"

namespace {

constexpr int kSampleRate = sdl::kDeviceSampleRate;
constexpr int kToneFrames = kSampleRate / 10;               // 100 ms
constexpr int kHalfPeriodFrames = kSampleRate / (2 * 800);  // 800 Hz
constexpr float kAmplitude = 0.25f;
constexpr int kSquare = 64;

enum class Sound { None, Silence, OpenOnKey };

std::atomic<int> toneFramesLeft{0};

// The device's thread: the tone while frames of it are left, silence otherwise.
extern "C" void fillBuffer(void*, Uint8* stream, int length) {
  static int phase = 0;  // the device thread's own
  auto* out = reinterpret_cast<float*>(stream);
  const int count = length / static_cast<int>(sizeof(float));
  int left = toneFramesLeft.load(std::memory_order_acquire);
  const int tone = std::min(left, count);
  for (int i = 0; i < tone; ++i) {
    out[i] = (phase / kHalfPeriodFrames) % 2 == 0 ? kAmplitude : -kAmplitude;
    phase = (phase + 1) % (2 * kHalfPeriodFrames);
  }
  std::fill(out + tone, out + count, 0.0f);
  // A key that started a new tone meanwhile keeps its full length.
  toneFramesLeft.compare_exchange_strong(left, left - tone, std::memory_order_acq_rel);
}

SDL_AudioDeviceID openDevice() {
  SDL_AudioSpec wanted = sdl::wantedFormat(fillBuffer, nullptr);
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    std::fprintf(stderr, "sdl-floor: no sound device: %s\n", SDL_GetError());
  } else {
    SDL_PauseAudioDevice(device, 0);
  }
  return device;
}

void fillSquare(SDL_Window* window, bool flipped) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  SDL_Rect square{(surface->w - kSquare) / 2, (surface->h - kSquare) / 2, kSquare, kSquare};
  SDL_FillRect(
      surface, &square,
      flipped ? SDL_MapRGB(surface->format, 0, 0, 170) : SDL_MapRGB(surface->format, 170, 0, 170));
  SDL_UpdateWindowSurfaceRects(window, &square, 1);
}

}  // namespace

int main(int argc, char** argv) {
  Sound sound = Sound::None;
  if (argc == 2 && std::strcmp(argv[1], "--silence") == 0) {
    sound = Sound::Silence;
  } else if (argc == 2 && std::strcmp(argv[1], "--open-on-key") == 0) {
    sound = Sound::OpenOnKey;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: sdl-floor [--silence | --open-on-key]\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const Uint32 subsystems = SDL_INIT_VIDEO | (sound == Sound::None ? 0 : SDL_INIT_AUDIO);
  if (SDL_Init(subsystems) != 0) {
    std::fprintf(stderr, "sdl-floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    desktop.w = 640;
    desktop.h = 480;
  }
  SDL_Window* window =
      SDL_CreateWindow("sdl-floor", 0, 0, desktop.w, desktop.h, SDL_WINDOW_BORDERLESS);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "sdl-floor: no window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 170, 0, 170));
  SDL_UpdateWindowSurface(window);

  SDL_AudioDeviceID device = sound == Sound::Silence ? openDevice() : 0;
  bool flipped = false;
  SDL_Event event;
  bool running = true;
  while (running && SDL_WaitEvent(&event) == 1) {
    switch (event.type) {
      case SDL_QUIT:
        running = false;
        break;
      case SDL_KEYDOWN:
        if (event.key.repeat != 0) break;
        toneFramesLeft.store(kToneFrames, std::memory_order_release);
        if (sound == Sound::OpenOnKey && device == 0) device = openDevice();
        flipped = !flipped;
        fillSquare(window, flipped);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          fillSquare(window, flipped);
          SDL_UpdateWindowSurface(window);
        }
        break;
      default:
        break;
    }
  }
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

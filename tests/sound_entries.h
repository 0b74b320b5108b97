// Sound entries as the tests write them: a sounding note, the uncounted gap after it, and a
// counted silence (a rest or a pause).
#pragma once

#include <cstdint>

#include "console/tunes.h"

namespace console::entries {

inline SoundEntry note(std::uint16_t frequency, std::uint16_t ticks) {
  return {true, frequency, ticks};
}
inline SoundEntry gap(std::uint16_t ticks) {
  return {false, 0, ticks};
}
inline SoundEntry pause(std::uint16_t ticks) {
  return {true, 0, ticks};
}

}  // namespace console::entries

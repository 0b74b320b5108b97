// The headless back-end's scripted pupil: keys typed when the buffer is empty or at their tick.
#include "backends/headless/headless_backend.h"

namespace headless {

// Scripted keys wait in one queue, and takeKey moves those that are due to the keyboard before it
// takes one. Only the front of the queue is looked at, so a key that must wait holds back those
// behind it, even timed ones whose tick has passed.
void HeadlessBackend::type(const KeyText& key) {
  script_.push_back({key, false, 0});
}

void HeadlessBackend::typeEach(std::string_view keys) {
  for (char byte : keys) type(KeyText(1, byte));
}

void HeadlessBackend::typeAt(std::uint64_t tick, const KeyText& key) {
  script_.push_back({key, true, tick});
}

void HeadlessBackend::show(const Screen& screen) {
  if (onShow) onShow(screen, tones_.now());
}

KeyText HeadlessBackend::takeKey() {
  if (onPoll) onPoll();
  typeDueKeys();
  return keyboard_.take();
}

void HeadlessBackend::typeDueKeys() {
  while (!script_.empty()) {
    const ScriptedKey& next = script_.front();
    if (next.timed) {
      if (next.tick > tones_.now()) return;
      if (!keyboard_.press(next.key)) tones_.ringBell();
    } else {
      if (!keyboard_.typeAhead().empty()) return;
      keyboard_.press(next.key);
    }
    // Reached after a refused press as well: that key is lost, not tried again.
    script_.pop_front();
  }
}

}  // namespace headless

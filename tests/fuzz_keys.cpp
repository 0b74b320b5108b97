// Fuzz target: an arbitrary key stream drives the whole trainer on the headless back-end. The
// first byte picks the pace (every key at once, or spread over the virtual clock); each later byte
// is a key, and a byte 0 joins the byte after it into a two-byte extended key. Every stream must
// end with exit code 0, at the end of input at the latest, and the invariants of
// drill_invariants.h must hold throughout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/headless/headless_backend.h"
#include "console/console.h"
#include "tests/drill_invariants.h"
#include "trainer/trainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  headless::HeadlessBackend backend;
  const unsigned pace = data[0] % 4;  // 0: at once; else a key every pace * 97 ticks
  std::uint64_t tick = 0;
  for (std::size_t i = 1; i < size; ++i) {
    std::string key(1, static_cast<char>(data[i]));
    if (data[i] == 0 && i + 1 < size) key.push_back(static_cast<char>(data[++i]));
    if (pace == 0) {
      backend.type(key);
    } else {
      tick += pace * 97;
      backend.typeAt(tick, key);
    }
  }
  console::Console console(backend);
  trainer::Trainer trainer(console);
  drill::InvariantWatch watch(backend, console, trainer, 128);
  int exitCode = -1;
  try {
    trainer.Run();
  } catch (const console::ProgramEnd& end) {
    console.shutDown();
    exitCode = end.exitCode;
  }
  watch.finish();
  if (exitCode != 0 || !watch.violation().empty()) {
    std::fprintf(stderr, "exit code %d; %s\n", exitCode, watch.violation().c_str());
    std::abort();
  }
  return 0;
}

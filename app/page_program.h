// The page's program on a back-end: the back-end and the console on the heap, since they hold
// whole images, far too big for the page's stack, and the trainer run on them. The page's entry
// runs it on the web back-end; the web unit tests run it on the headless one, on a stack of the
// page's size.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "trainer/trainer.h"

namespace app {

// Makes the back-end, lets `prepare` set it up, runs the program on it and returns the exit code;
// the drill's records go to `records` (by default to nobody).
template <typename PageBackend, typename Prepare>
int RunPageProgram(std::string* stopMessage, Prepare&& prepare,
                   trainer::DrillRecords& records = trainer::DrillRecords::none()) {
  auto backend = std::make_unique<PageBackend>();
  prepare(*backend);
  auto console = std::make_unique<console::Console>(*backend);
  return trainer::RunProgram(*console, stopMessage, records);
}

}  // namespace app

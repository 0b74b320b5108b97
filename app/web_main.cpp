// The entry of the web page: page.js calls web_run_program once the pupil has started the drill,
// and again for every new start after the program has ended.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "app/page_program.h"
#include "backends/web/web_backend.h"

extern "C" EMSCRIPTEN_KEEPALIVE int web_run_program() {
  std::string stopMessage;
  const int exitCode = app::RunPageProgram<web::WebBackend>(&stopMessage, [](web::WebBackend&) {});
  if (!stopMessage.empty()) std::fputs(("logic-trainer: " + stopMessage + "\n").c_str(), stderr);
  return exitCode;
}

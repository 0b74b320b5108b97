// The entry of the web page: page.js calls web_run_program once the pupil has started the drill,
// and again for every new start after the program has ended. The drill's records go to the page
// (page.js), which passes them on only when a class server served it (class_pupil.js, which
// writes them in the server's form) and drops them otherwise.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/page_program.h"
#include "backends/web/web_backend.h"

namespace {

// The page's side: one record, its kind 0 (an answer), 1 (the results) or 2 (the leaving), with
// the fields of its kind (trainer/drill_records.h); the answer and the expected outputs as ASCII.
// clang-format off
EM_JS(void, web_drill_record, (int kind, int run, int exercise, int stage, const char* answer,
                               const char* expected, int right, double milliseconds, int early,
                               int percent, int mark), {
  const text = (at) => {
    let out = "";
    for (; HEAPU8[at]; ++at) out += String.fromCharCode(HEAPU8[at]);
    return out;
  };
  LogicTrainerPage.drillRecord({ kind: ["answer", "results", "leaving"][kind], run, exercise,
                                 stage, answer: text(answer), expected: text(expected),
                                 right: !!right, milliseconds, early, percent, mark });
});
// clang-format on

// The records of every start of the program since the page opened, their runs counted on from
// the runs of the starts before (each start of the program counts its runs from 1), so that a
// run's number names one run of the page.
class PageRecords final : public trainer::DrillRecords {
 public:
  void record(const trainer::DrillRecord& record) override {
    if (const auto* answer = std::get_if<trainer::AnswerRecord>(&record)) {
      web_drill_record(0, counted(answer->run), answer->exercise, answer->stage,
                       answer->answer.c_str(), answer->expected.c_str(), answer->right,
                       static_cast<double>(answer->milliseconds), answer->earlyEnters, 0, 0);
    } else if (const auto* results = std::get_if<trainer::ResultsRecord>(&record)) {
      web_drill_record(1, counted(results->run), 0, 0, "", "", 0, 0, 0, results->percent,
                       results->mark);
    } else if (const auto* leaving = std::get_if<trainer::LeavingRecord>(&record)) {
      web_drill_record(2, counted(leaving->run), 0, 0, "", "", 0, 0, 0, 0, 0);
    }
  }
  // At the end of a start of the program: the next one's runs come after this one's.
  void programEnded() { runsBefore_ = lastRun_; }

 private:
  int counted(int run) {
    lastRun_ = std::max(lastRun_, runsBefore_ + run);
    return runsBefore_ + run;
  }
  int runsBefore_ = 0, lastRun_ = 0;
};

PageRecords pageRecords;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int web_run_program() {
  std::string stopMessage;
  const int exitCode = app::RunPageProgram<web::WebBackend>(
      &stopMessage, [](web::WebBackend&) {}, pageRecords);
  pageRecords.programEnded();
  if (!stopMessage.empty()) std::fputs(("logic-trainer: " + stopMessage + "\n").c_str(), stderr);
  return exitCode;
}

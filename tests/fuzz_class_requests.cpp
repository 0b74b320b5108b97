// Fuzz target: arbitrary bytes at the class server's door. The first byte picks the check (a
// join, a record, a bare form, a name, a JSON string); the rest is the body. Nothing may crash or
// leak, and whatever the door lets through must hold the promises its callers rely on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "class/lesson_view.h"
#include "class/request_checks.h"
#include "trainer/exercise_stream.h"
#include "trainer/trainer.h"

namespace {

// Feeds each input to one check of the class server and tests every accepted value again from
// outside. A broken promise ends in abort(), which the fuzzer reports as a crash and which, unlike
// assert, still works with NDEBUG defined. Rejected input is normal and simply ends the round with
// 0.
void require(bool condition) {
  if (!condition) std::abort();
}

bool onlySignals(const std::string& text) {
  return text.find_first_not_of("01") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace class_server;
  // Without a first byte there is no check to pick, and size - 1 would wrap round to a huge
  // length.
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      const Checked<JoinRequest> join = checkJoin(body);
      // Exactly one of value and error may be set: both together, or neither, makes the two sides
      // equal and aborts.
      require(join.value.has_value() != !join.error.empty());
      if (join.value) {
        require(isValidName(join.value->name));
        require(join.value->name.find_first_of("<>&\"'\\/;=") == std::string::npos);
      }
      break;
    }
    case 1: {
      const Checked<RecordRequest> record = checkRecord(body);
      require(record.value.has_value() != !record.error.empty());
      if (!record.value) break;
      const RecordRequest& r = *record.value;
      require(isToken(r.session) && r.sequence >= 1 && r.sequence <= kMaxSequence);
      require(r.run >= 1 && r.run <= kMaxRun);
      if (r.kind == RecordKind::answer) {
        require(r.exercise >= 1 && r.exercise <= 24);
        require(r.stage == trainer::ExerciseStream::stageOf(r.exercise));
        require(r.expected == trainer::ExerciseStream::expectedOutputs(r.exercise));
        require(r.answer.size() == r.expected.size() && onlySignals(r.answer));
        // The verdict must follow from the answer: "10" against an expected "11" has the right
        // length but must be marked wrong.
        require(r.right == (r.answer == r.expected));
        require(r.seconds >= 0 && r.seconds <= kMaxSeconds);
        require(r.earlyEnters >= 0 && r.earlyEnters <= kMaxEarlyEnters);
      } else if (r.kind == RecordKind::results) {
        require(r.percent >= 0 && r.percent <= 100);
        require(r.mark == trainer::markForPercent(static_cast<float>(r.percent)));
      }
      break;
    }
    case 2: {
      const Checked<Form> form = decodeForm(body);
      if (!form.value) break;
      require(form.value->size() <= kMaxFields);
      for (const auto& [name, value] : *form.value) {
        require(!name.empty() && value.size() <= kMaxFieldBytes);
        // Where char is signed, a byte such as 0xD0 is negative and would fail the comparison
        // without the cast.
        for (char c : name + value) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
      }
      break;
    }
    case 3:
      // The limit counts characters, and one character takes up to four bytes in UTF-8.
      if (isValidName(body)) require(!body.empty() && body.size() <= 4 * kMaxNameCharacters);
      break;
    default: {
      const std::string json = jsonString(body);
      // The length matters: a lone quote would pass as both front and back.
      require(json.size() >= 2 && json.front() == '"' && json.back() == '"');
      require(json.find_first_of("<>&") == std::string::npos);
      for (char c : json) require(static_cast<unsigned char>(c) >= 0x20);
      break;
    }
  }
  return 0;
}

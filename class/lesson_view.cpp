// The teacher's view of a lesson and the export.
//
// Sections: text helpers, the lesson's state, the export.
#include "class/lesson_view.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "trainer/trainer.h"

namespace class_server {

// --- Text helpers --------------------------------------------------------------------------------

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Compared as unsigned: where char is signed, the bytes of a non-ASCII UTF-8 letter are
    // negative and would fall below 0x20. As it is, they go out unchanged.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::int64_t epochMilliseconds(const std::string& utc) {
  std::tm time{};
  int milliseconds = 0;
  // All seven numbers must convert. A text cut off before its milliseconds gives 0, which the
  // maximum in PupilRun::add then passes over.
  if (std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &time.tm_year, &time.tm_mon,
                  &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec, &milliseconds) != 7) {
    return 0;
  }
  // std::tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2. timegm
  // reads the fields as UTC, where mktime would apply the machine's time zone.
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&time)) * 1000 + milliseconds;
}

namespace {

// At most three decimals, with the trailing zeros cut and then a bare point: 2.500 gives 2.5 and
// 10.000 gives 10. The point stops the loop, so the zeros of the whole part stay.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the mean of the
// middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The answers, right ones and times of one exercise or stage.
struct Tally {
  int answers = 0, right = 0;
  std::vector<double> seconds;
  void add(const StoredRecord& record) {
    ++answers;
    right += record.right;
    seconds.push_back(record.seconds);
  }
  // The name goes out unescaped, so callers pass a plain literal. Without answers the median is 0
  // and the object still has all its fields.
  std::string json(const char* name, int value) const {
    return std::string("{\"") + name + "\":" + std::to_string(value) +
           ",\"answers\":" + std::to_string(answers) + ",\"right\":" + std::to_string(right) +
           ",\"medianSeconds\":" + number(median(seconds)) + "}";
  }
};

// A pupil's latest run as its records tell it.
struct PupilRun {
  int run = 0;
  // The cell of an exercise is at index exercise - 1; a dash also tells add() that the cell may
  // still be filled.
  std::string cells = std::string(24, '-');
  int answered = 0, right = 0, lastExercise = 0, wrongInARow = 0;
  bool finished = false, left = false;
  // A mark of -1 stands for none yet, since 0 is a mark that a results record may carry.
  int percent = 0, mark = -1;
  std::int64_t lastMilliseconds = 0;

  // The streak in wrongInARow follows the order of the calls: wrong, wrong, right, wrong ends at
  // 1.
  void add(const StoredRecord& record) {
    // A higher run number starts afresh: cells, counts, finished and left all go back to their
    // defaults, so nothing of the earlier run shows.
    if (record.run > run) *this = PupilRun{record.run};
    if (record.run < run) return;  // a late repeat of an earlier run's record
    lastMilliseconds = std::max(lastMilliseconds, epochMilliseconds(record.received));
    if (record.kind == RecordKind::leaving) {
      left = true;
    } else if (record.kind == RecordKind::results) {
      finished = true;
      percent = record.percent;
      mark = record.mark;
    } else if (cells[static_cast<std::size_t>(record.exercise - 1)] == '-') {
      // Only the first answer to an exercise within a run counts; a repeat changes neither the
      // counts nor the streak. The exercise must be 1 to 24, as checkRecord demands, or the index
      // leaves the string.
      cells[static_cast<std::size_t>(record.exercise - 1)] = record.right ? 'r' : 'w';
      ++answered;
      right += record.right;
      lastExercise = std::max(lastExercise, record.exercise);
      wrongInARow = record.right ? 0 : wrongInARow + 1;
    }
  }
};

}  // namespace

// --- The lesson's state --------------------------------------------------------------------------

std::string lessonJson(Storage& storage, std::int64_t lesson, std::int64_t currentLesson,
                       std::int64_t nowMilliseconds) {
  const std::vector<Lesson> lessons = storage.lessons();
  const std::vector<Pupil> pupils = storage.pupils(lesson);
  const std::vector<StoredRecord> records = storage.records(lesson);

  // A PupilRun keeps only the latest run, while the tallies below take the answers of every run,
  // so the class's counts can be higher than the pupils' added up.
  std::map<std::int64_t, PupilRun> runs;
  Tally exercises[24], stages[4];
  for (const StoredRecord& record : records) {
    runs[record.pupil].add(record);
    if (record.kind == RecordKind::answer) {
      exercises[record.exercise - 1].add(record);
      stages[record.stage - 1].add(record);
    }
  }

  std::string json = "{\"lesson\":" + std::to_string(lesson) +
                     ",\"current\":" + std::to_string(currentLesson) + ",\"started\":";
  // Stays an empty JSON string when the id is not among the stored lessons.
  std::string started = "\"\"", list;
  for (const Lesson& each : lessons) {
    if (each.id == lesson) started = jsonString(each.started);
    list += std::string(list.empty() ? "" : ",") + "{\"id\":" + std::to_string(each.id) +
            ",\"started\":" + jsonString(each.started) + "}";
  }
  json += started + ",\"lessons\":[" + list + "],\"pupils\":[";
  for (std::size_t i = 0; i < pupils.size(); ++i) {
    const Pupil& pupil = pupils[i];
    // For a pupil without records the lookup makes a default run: run 0, all dashes, no mark.
    const PupilRun& run = runs[pupil.id];
    // Until the results record arrives, the percent comes from the answers so far, rounded down: 2
    // right of 3 gives 66. Testing answered first also keeps zero out of the division.
    const int percent = run.finished   ? run.percent
                        : run.answered ? run.right * 100 / run.answered
                                       : 0;
    const int mark = run.finished   ? run.mark
                     : run.answered ? trainer::markForPercent(static_cast<float>(percent))
                                    : -1;
    const std::int64_t since =
        run.lastMilliseconds ? run.lastMilliseconds : epochMilliseconds(pupil.joined);
    // The exercise shown is the one after the highest answered, held at 24 once the last is done.
    json += std::string(i ? "," : "") + "{\"name\":" + jsonString(pupil.name) +
            ",\"device\":" + jsonString(pupil.device) + ",\"run\":" + std::to_string(run.run) +
            ",\"exercise\":" + std::to_string(std::min(run.lastExercise + 1, 24)) +
            ",\"finished\":" + (run.finished ? "true" : "false") +
            ",\"left\":" + (run.left ? "true" : "false") + ",\"cells\":\"" + run.cells +
            "\",\"answered\":" + std::to_string(run.answered) +
            ",\"right\":" + std::to_string(run.right) + ",\"percent\":" + std::to_string(percent) +
            ",\"mark\":" + std::to_string(mark) +
            ",\"seconds\":" + number(static_cast<double>(nowMilliseconds - since) / 1000) +
            ",\"wrongInARow\":" + std::to_string(run.wrongInARow) + "}";
  }
  // The separators appended apart: GCC 12 with Debian's flags for arm64 and armhf warns of an
  // overlap that is not there in `"," + std::string` once it is inlined.
  json += "],\"exercises\":[";
  for (int exercise = 1; exercise <= 24; ++exercise) {
    if (exercise > 1) json += ',';
    json += exercises[exercise - 1].json("exercise", exercise);
  }
  json += "],\"stages\":[";
  for (int stage = 1; stage <= 4; ++stage) {
    if (stage > 1) json += ',';
    json += stages[stage - 1].json("stage", stage);
  }
  return json + "]}";
}

// --- The export ----------------------------------------------------------------------------------

namespace {

// A text cell: quoted, its quotes doubled; a leading character that a spreadsheet would take for
// the start of a formula is kept as text by an apostrophe before it.
std::string csvText(std::string_view text) {
  std::string out = "\"";
  // The apostrophe goes inside the quotes, so =A1 becomes "'=A1". An empty text has no front() to
  // look at, hence the first test.
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
    out += '\'';
  }
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string exportCsv(Storage& storage, std::optional<std::int64_t> lesson) {
  // The first three bytes are the UTF-8 byte-order mark, by which spreadsheets recognise the
  // encoding. A hex escape takes in every hex digit that follows, and this one ends only because p
  // is not one; a first column starting with a to f would need the literal split.
  std::string csv =
      "\xef\xbb\xbfpupil,run,exercise,stage,answer,expected,right,seconds,early,lesson,time\r\n";
  for (const StoredRecord& record : storage.records(lesson)) {
    if (record.kind != RecordKind::answer) continue;
    // The name is the only free text here, so it alone goes through csvText. In records that
    // passed checkRecord, answer and expected hold just 0 and 1.
    csv += csvText(record.pupilName) + "," + std::to_string(record.run) + "," +
           std::to_string(record.exercise) + "," + std::to_string(record.stage) + "," +
           record.answer + "," + record.expected + "," + (record.right ? "1" : "0") + "," +
           number(record.seconds) + "," + std::to_string(record.earlyEnters) + "," +
           std::to_string(record.lesson) + "," + record.received + "\r\n";
  }
  return csv;
}

}  // namespace class_server

// The teacher's view of a lesson and the export, from records in a real database.
#include "class/lesson_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "right_answers.h"

namespace class_server {
namespace {

namespace fs = std::filesystem;

class LessonView : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "class-view-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    storage_ = std::make_unique<Storage>(folder_);
    lesson_ = storage_->startLesson();
  }
  void TearDown() override {
    storage_.reset();
    fs::remove_all(folder_);
  }
  // Adds the pupil's answer to an exercise, right or wrong.
  void answer(const std::string& session, std::int64_t sequence, int run, int exercise, bool right,
              double seconds) {
    RecordRequest record;
    record.session = session;
    record.sequence = sequence;
    record.run = run;
    record.exercise = exercise;
    record.stage = (exercise - 1) / 6 + 1;
    record.expected = drill::kRightDigits[exercise - 1];
    record.answer = record.expected;
    if (!right) record.answer.back() = record.answer.back() == '0' ? '1' : '0';
    record.right = right;
    record.seconds = seconds;
    ASSERT_EQ(storage_->add(record), AddResult::added);
  }
  std::string json() { return lessonJson(*storage_, lesson_.id, lesson_.id, 0); }

  std::string folder_;
  std::unique_ptr<Storage> storage_;
  Lesson lesson_;
};

TEST_F(LessonView, APupilsRowShowsTheLatestRun) {
  const std::string masha = storage_->join(lesson_.id, "Маша", "tablet");
  // Run 1: exercise 1 wrong, then run 2: exercises 1 and 2 right, 3 and 4 wrong.
  answer(masha, 1, 1, 1, false, 9);
  answer(masha, 2, 2, 1, true, 4);
  answer(masha, 3, 2, 2, true, 5);
  answer(masha, 4, 2, 3, false, 6);
  answer(masha, 5, 2, 4, false, 7);
  const std::string state = json();
  EXPECT_NE(state.find("\"name\":\"Маша\",\"device\":\"tablet\",\"run\":2,\"exercise\":5"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("\"cells\":\"rrww" + std::string(20, '-') + "\""), std::string::npos);
  // Two of four right: 50 percent, which earns a three; the last two wrong in a row.
  EXPECT_NE(state.find("\"answered\":4,\"right\":2,\"percent\":50,\"mark\":3"), std::string::npos)
      << state;
  EXPECT_NE(state.find("\"wrongInARow\":2"), std::string::npos);
  // The class's picture counts every answer of the lesson: exercise 1 twice, one right.
  EXPECT_NE(state.find("{\"exercise\":1,\"answers\":2,\"right\":1,\"medianSeconds\":6.5}"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("{\"stage\":1,\"answers\":5,\"right\":2,\"medianSeconds\":6}"),
            std::string::npos)
      << state;
}

TEST_F(LessonView, NamesAreInertInTheJson) {
  // The server refuses such names at the door; the view does not rely on it.
  storage_->join(lesson_.id, "<b>x</b> \"q\" \\", "computer");
  const std::string state = json();
  EXPECT_EQ(state.find("<b>"), std::string::npos);
  EXPECT_NE(state.find("\"\\u003cb\\u003ex\\u003c/b\\u003e \\\"q\\\" \\\\\""), std::string::npos)
      << state;
}

TEST_F(LessonView, TheExportHasEveryAnswerWithItsColumns) {
  const std::string masha = storage_->join(lesson_.id, "Маша", "tablet");
  const std::string minus = storage_->join(lesson_.id, "-Петя", "computer");
  answer(masha, 1, 1, 13, true, 3.25);
  answer(minus, 1, 1, 20, false, 10);
  RecordRequest results;
  results.session = masha;
  results.sequence = 2;
  results.run = 1;
  results.kind = RecordKind::results;
  results.percent = 95;
  results.mark = 5;
  ASSERT_EQ(storage_->add(results), AddResult::added);
  // Another lesson's answers are left out of this one's export.
  const Lesson other = storage_->startLesson();
  answer(storage_->join(other.id, "Вася", "phone"), 1, 1, 1, true, 1);

  const std::string csv = exportCsv(*storage_, lesson_.id);
  ASSERT_EQ(csv.substr(0, 3), "\xef\xbb\xbf");
  std::vector<std::string> lines;
  for (std::size_t at = 3; at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 3u) << csv;
  EXPECT_EQ(lines[0], "pupil,run,exercise,stage,answer,expected,right,seconds,early,lesson,time");
  EXPECT_EQ(lines[1].substr(0, lines[1].rfind(',')), "\"Маша\",1,13,3,11,11,1,3.25,0,1");
  // A name that a spreadsheet would start a formula with stays text.
  EXPECT_EQ(lines[2].substr(0, lines[2].rfind(',')), "\"'-Петя\",1,20,4,100,101,0,10,0,1");
  EXPECT_EQ(lines[1].size() - lines[1].rfind(',') - 1,
            std::string("2027-01-03T09:10:57.123Z").size());
  EXPECT_EQ(exportCsv(*storage_, std::nullopt).find("Вася") != std::string::npos, true);
}

}  // namespace
}  // namespace class_server

// The exercise stream: reading order, the restore point, and the content number by number.
#include "trainer/exercise_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "right_answers.h"

namespace {

using trainer::ExerciseStream;

// Each call moves the stream's cursor on, so successive calls read adjoining runs. The result has
// `count` entries even past the end, where ReadNumber gives 0.
std::vector<float> read(ExerciseStream& stream, int count) {
  std::vector<float> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(stream.ReadNumber());
  return numbers;
}

TEST(ExerciseStream, CreditsAreReadOnceFromTheStart) {
  ExerciseStream stream;
  const std::vector<float> credits = read(stream, 46);
  EXPECT_EQ(credits[0], 160);  // "автор" in CP866: 160, 162, 226, 174, 224
  // The parentheses around the braced list keep its commas from splitting the macro's arguments.
  EXPECT_EQ(std::vector<float>(credits.begin(), credits.begin() + 5),
            (std::vector<float>{160, 162, 226, 174, 224}));
  for (float code : credits) {
    EXPECT_GE(code, 32);
    EXPECT_LE(code, 255);
  }
  EXPECT_EQ(stream.cursor(), 46u) << "the restore point: the first number of stage 1";
}

TEST(ExerciseStream, RewindGoesToTheFirstStageOneNumber) {
  ExerciseStream stream;
  // Stops inside the credits, at cursor 10, so the rewind has to land on 46 rather than go back to
  // 0 or stay put.
  read(stream, 10);
  stream.RewindToExercises();
  const std::vector<float> run = read(stream, 180);
  EXPECT_EQ(run[0], 2);    // the kind of the first stage 1 exercise
  EXPECT_EQ(run[23], 1);   // the 1 that ends stage 1
  EXPECT_EQ(run[24], 1);   // the first number of stage 2
  EXPECT_EQ(run[179], 0);  // the last number of stage 4
  EXPECT_EQ(stream.cursor(), 226u);

  // This time the rewind starts from the end of the stream, cursor 226.
  stream.RewindToExercises();
  EXPECT_EQ(read(stream, 180), run) << "a second run reads the same numbers";
}

TEST(ExerciseStream, ReadingPastTheEndIsHarmless) {
  ExerciseStream stream;
  read(stream, 226);
  // The last real number is 0 too, so the cursor check below is what shows that this read took no
  // step.
  EXPECT_EQ(stream.ReadNumber(), 0);
  EXPECT_EQ(stream.cursor(), 226u);
}

// The typed records make exactly the four comma lists of the stage blocks, in reading order.
TEST(ExerciseStream, StageBlocksReadAsTheirNumberLines) {
  // A record holds kinds (each with an inversion flag in stages 3 and 4), inputs, then outputs:
  // 2,0,1,0 is AND of 0 and 1, giving 0.
  const char* const kLines[] = {
      "2,0,1,0,2,1,0,0,1,1,0,1,1,1,1,1,3,1,1,0,3,1,0,1",
      "1,1,1,0,3,1,1,1,2,1,1,0,1,1,0,0,2,1,0,1,3,0,0,1",
      "1,0,2,1,1,0,0,1,1,2,0,1,1,1,0,0,0,1,3,0,1,1,1,1,0,0,1,1,1,3,0,1,1,1,0,1,2,0,3,1,1,1,0,1,0,2,"
      "1,2,1,0,1,1,1,0",
      "1,0,2,0,3,1,0,1,0,1,1,0,0,2,0,3,0,2,1,1,1,1,1,1,0,1,3,1,1,1,2,1,0,0,1,1,1,0,1,2,0,2,0,1,1,0,"
      "0,1,0,0,0,1,3,0,1,1,2,1,1,1,1,0,0,0,1,2,1,3,0,1,1,1,0,1,0,1,1,0",
  };
  ExerciseStream stream;
  stream.RewindToExercises();
  for (const char* line : kLines) {
    std::vector<float> expected;
    for (const char* c = line; *c != '\0'; ++c) {
      // Works only while every number is a single digit; 12 would be read as 1 and 2.
      if (*c != ',') expected.push_back(static_cast<float>(*c - '0'));
    }
    // There is no rewind between lines, so each must start where the last ended: 24 + 24 + 54 + 78
    // = 180 numbers after the 46 credits.
    EXPECT_EQ(read(stream, static_cast<int>(expected.size())), expected) << line;
  }
  EXPECT_EQ(stream.cursor(), 226u);
}

}  // namespace

TEST(ExerciseStream, ExpectedOutputsOfEveryExerciseInCellOrder) {
  for (int exercise = 1; exercise <= 24; ++exercise) {
    EXPECT_EQ(trainer::ExerciseStream::expectedOutputs(exercise), drill::kRightDigits[exercise - 1])
        << "exercise " << exercise;
    // Integer division puts six exercises in a stage: 6 gives 11 / 6 = 1, and 7 gives 12 / 6 = 2.
    EXPECT_EQ(trainer::ExerciseStream::stageOf(exercise), (exercise + 5) / 6) << exercise;
  }
  // Numbers just outside 1..24 give an empty string.
  EXPECT_EQ(trainer::ExerciseStream::expectedOutputs(0), "");
  EXPECT_EQ(trainer::ExerciseStream::expectedOutputs(25), "");
}

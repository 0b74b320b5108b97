// The exercise stream: reading order, the restore point, and the content against its circuits.
#include "trainer/exercise_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using trainer::ExerciseStream;

std::vector<float> read(ExerciseStream& stream, int count) {
  std::vector<float> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(stream.ReadNumber());
  return numbers;
}

TEST(ExerciseStream, CreditsAreReadOnceFromTheStart) {
  ExerciseStream stream;
  const std::vector<float> credits = read(stream, 46);
  EXPECT_EQ(credits[0], 160);  // "автор" in CP866: 160, 162, 226, 174, 224
  EXPECT_EQ(std::vector<float>(credits.begin(), credits.begin() + 5),
            (std::vector<float>{160, 162, 226, 174, 224}));
  for (float code : credits) {
    EXPECT_GE(code, 32);
    EXPECT_LE(code, 255);
  }
  EXPECT_EQ(stream.cursor(), ExerciseStream::kRestorePoint);
}

TEST(ExerciseStream, RewindGoesToTheFirstStageOneNumber) {
  ExerciseStream stream;
  read(stream, 10);
  stream.RewindToExercises();
  const std::vector<float> run = read(stream, 180);
  EXPECT_EQ(run[0], 2);    // the kind of the first stage 1 exercise
  EXPECT_EQ(run[23], 1);   // the 1 that ends stage 1
  EXPECT_EQ(run[24], 1);   // the first number of stage 2
  EXPECT_EQ(run[179], 0);  // the last number of stage 4
  EXPECT_EQ(stream.cursor(), ExerciseStream::kSize);

  stream.RewindToExercises();
  EXPECT_EQ(read(stream, 180), run) << "a second run reads the same numbers";
}

TEST(ExerciseStream, ReadingPastTheEndIsHarmless) {
  ExerciseStream stream;
  read(stream, ExerciseStream::kSize);
  EXPECT_EQ(stream.ReadNumber(), 0);
  EXPECT_EQ(stream.cursor(), ExerciseStream::kSize);
}

// The typed records make exactly the four comma lists of the stage blocks, in reading order.
TEST(ExerciseStream, StageBlocksReadAsTheirNumberLines) {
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
      if (*c != ',') expected.push_back(static_cast<float>(*c - '0'));
    }
    EXPECT_EQ(read(stream, static_cast<int>(expected.size())), expected) << line;
  }
  EXPECT_EQ(stream.cursor(), ExerciseStream::kSize);
}

// Every stored expected output agrees with the wiring of its layout.
int gate(float kind, float inverted, int a, int b) {
  int out = kind == 1 ? (a | b) : kind == 2 ? (a & b) : (a ^ b);
  return inverted == 1 ? 1 - out : out;
}

TEST(ExerciseStream, ExpectedOutputsMatchTheCircuits) {
  ExerciseStream stream;
  stream.RewindToExercises();
  for (int stage = 1; stage <= 2; ++stage) {
    for (int exercise = 1; exercise <= 6; ++exercise) {
      auto r = read(stream, 4);
      EXPECT_EQ(r[3], gate(r[0], stage == 2, r[1], r[2])) << "stage " << stage << " #" << exercise;
    }
  }
  for (int exercise = 1; exercise <= 6; ++exercise) {
    auto r = read(stream, 9);
    const int first = gate(r[0], r[1], r[4], r[5]);
    EXPECT_EQ(r[7], first) << "chain #" << exercise;
    EXPECT_EQ(r[8], gate(r[2], r[3], first, r[6])) << "chain #" << exercise;
  }
  for (int exercise = 1; exercise <= 6; ++exercise) {
    auto r = read(stream, 13);
    const int first = gate(r[0], r[1], r[6], r[7]);
    const int second = gate(r[2], r[3], r[8], r[9]);
    EXPECT_EQ(r[10], first) << "tree #" << exercise;
    EXPECT_EQ(r[11], second) << "tree #" << exercise;
    EXPECT_EQ(r[12], gate(r[4], r[5], first, second)) << "tree #" << exercise;
  }
}

}  // namespace

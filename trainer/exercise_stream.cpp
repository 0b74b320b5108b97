#include "trainer/exercise_stream.h"

#include <array>
#include <string_view>

#include "console/cp866.h"

namespace trainer {
namespace {

using console::operator""_cp866;

// The credit records: the label, the author's name and the author's school, as CP866 codes.
constexpr std::string_view kCreditLabel = "автор"_cp866;
constexpr std::string_view kCreditName = "команда курса"_cp866;
constexpr std::string_view kCreditSchool = "кафедра информатики и логики"_cp866;
static_assert(kCreditLabel.size() == 5 && kCreditName.size() == 13 && kCreditSchool.size() == 28);

// The four stage blocks: kinds, inversion flags, inputs and expected outputs, in reading order.
constexpr std::string_view kStage1 = "2,0,1,0,2,1,0,0,1,1,0,1,1,1,1,1,3,1,1,0,3,1,0,1";
constexpr std::string_view kStage2 = "1,1,1,0,3,1,1,1,2,1,1,0,1,1,0,0,2,1,0,1,3,0,0,1";
constexpr std::string_view kStage3 =
    "1,0,2,1,1,0,0,1,1,2,0,1,1,1,0,0,0,1,3,0,1,1,1,1,0,0,1,1,1,3,0,1,1,1,0,1,2,0,3,1,1,1,0,1,0,2,1,"
    "2,1,0,1,1,1,0";
constexpr std::string_view kStage4 =
    "1,0,2,0,3,1,0,1,0,1,1,0,0,2,0,3,0,2,1,1,1,1,1,1,0,1,3,1,1,1,2,1,0,0,1,1,1,0,1,2,0,2,0,1,1,0,0,"
    "1,0,0,0,1,3,0,1,1,2,1,1,1,1,0,0,0,1,2,1,3,0,1,1,1,0,1,0,1,1,0";

// Appends the comma-separated decimal numbers of a line; returns how many there were.
constexpr std::size_t appendNumbers(std::string_view line,
                                    std::array<float, ExerciseStream::kSize>& out, std::size_t at) {
  std::size_t count = 0;
  int value = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ',') {
      out[at + count++] = static_cast<float>(value);
      value = 0;
    } else {
      value = value * 10 + (line[i] - '0');
    }
  }
  return count;
}

constexpr std::size_t appendCodes(std::string_view codes,
                                  std::array<float, ExerciseStream::kSize>& out, std::size_t at) {
  for (std::size_t i = 0; i < codes.size(); ++i) out[at + i] = static_cast<unsigned char>(codes[i]);
  return codes.size();
}

constexpr std::array<float, ExerciseStream::kSize> kNumbers = [] {
  std::array<float, ExerciseStream::kSize> numbers{};
  std::size_t at = 0;
  at += appendCodes(kCreditLabel, numbers, at);
  at += appendCodes(kCreditName, numbers, at);
  at += appendCodes(kCreditSchool, numbers, at);
  if (at != ExerciseStream::kRestorePoint) throw "the credits must end at the restore point";
  const std::size_t stageSizes[] = {24, 24, 54, 78};
  const std::string_view stages[] = {kStage1, kStage2, kStage3, kStage4};
  for (int i = 0; i < 4; ++i) {
    if (appendNumbers(stages[i], numbers, at) != stageSizes[i])
      throw "a stage block has the wrong size";
    at += stageSizes[i];
  }
  if (at != ExerciseStream::kSize) throw "the stream has the wrong size";
  return numbers;
}();

}  // namespace

float ExerciseStream::ReadNumber() {
  if (cursor_ >= kSize) return 0;
  return kNumbers[cursor_++];
}

}  // namespace trainer

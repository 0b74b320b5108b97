// The exercise stream: the drill's built-in content, read strictly in order.
//
// Seven lines: the three credit records of the title screen (5, 13 and 28 CP866 codes) and the four
// stage blocks (24, 24, 54 and 78 numbers). The restore point is the first number of stage 1.
#pragma once

#include <cstddef>

namespace trainer {

class ExerciseStream {
 public:
  static constexpr std::size_t kSize = 226;
  static constexpr std::size_t kRestorePoint = 46;

  // The number at the read cursor; the cursor moves on by one. A read past the end gives 0 and
  // leaves the cursor at the end (the trainer never makes one).
  float ReadNumber();
  // Moves the read cursor to the first number of stage 1.
  void RewindToExercises() { cursor_ = kRestorePoint; }
  std::size_t cursor() const { return cursor_; }

  // Where the read cursor stands once exercise 1..24 of a run has read its record: records have
  // 4 numbers in stages 1 and 2, 9 in stage 3 and 13 in stage 4.
  static constexpr std::size_t recordEnd(int exercise) {
    std::size_t at = kRestorePoint;
    for (int i = 1; i <= exercise; ++i) at += i <= 12 ? 4 : i <= 18 ? 9 : 13;
    return at;
  }

 private:
  std::size_t cursor_ = 0;
};

}  // namespace trainer

// The exercise stream: the drill's built-in content, read strictly in order.
//
// Seven lines: the three credit records of the title screen (5, 13 and 28 CP866 codes) and the four
// stage blocks of six records each. The records are typed below, each expected output is checked
// against its circuit by the compiler, and the stream of numbers is made from them at compile
// time. The restore point is the first number of stage 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trainer {

// The kind of an element; also the symbol code of its kind label.
enum class GateKind : std::uint8_t { orGate = 1, andGate = 2, xorGate = 3 };

// An element of a chain or a tree: its kind and its inversion flag (0 or 1).
struct Element {
  GateKind kind;
  std::uint8_t inverted;
};

// The fields of each record in reading order. Signals are 0 or 1.
struct SingleGateRecord {  // stages 1 and 2: the stage gives the inversion flag
  static constexpr std::size_t kNumbers = 4;
  GateKind kind;
  std::array<std::uint8_t, 2> inputs;
  std::uint8_t expected;
};

struct ChainRecord {  // stage 3: element 1 takes inputs 1, 2; element 2 takes its output, input 3
  static constexpr std::size_t kNumbers = 9;
  std::array<Element, 2> elements;
  std::array<std::uint8_t, 3> inputs;
  std::array<std::uint8_t, 2> expected;
};

struct TreeRecord {  // stage 4: elements 1, 2 take inputs 1, 2 and 3, 4; element 3 their outputs
  static constexpr std::size_t kNumbers = 13;
  std::array<Element, 3> elements;
  std::array<std::uint8_t, 4> inputs;
  std::array<std::uint8_t, 3> expected;
};

class ExerciseStream {
 public:
  static constexpr std::size_t kExercisesPerStage = 6;
  static constexpr std::size_t kRestorePoint = 5 + 13 + 28;
  static constexpr std::size_t kSize =
      kRestorePoint + kExercisesPerStage * (2 * SingleGateRecord::kNumbers + ChainRecord::kNumbers +
                                            TreeRecord::kNumbers);

  // The number at the read cursor; the cursor moves on by one. A read past the end gives 0 and
  // leaves the cursor at the end (the trainer never makes one).
  float ReadNumber();
  // Moves the read cursor to the first number of stage 1.
  void RewindToExercises() { cursor_ = kRestorePoint; }
  std::size_t cursor() const { return cursor_; }
  // Reads made at the end of the stream (none ever, in a correct program).
  std::size_t readsPastEnd() const { return readsPastEnd_; }

  // The numbers of one record, in reading order.
  static constexpr std::size_t recordSize(int exercise) {
    return exercise <= 12   ? SingleGateRecord::kNumbers
           : exercise <= 18 ? ChainRecord::kNumbers
                            : TreeRecord::kNumbers;
  }
  // The stage (1..4) of exercise 1..24 of a run.
  static constexpr int stageOf(int exercise) { return (exercise - 1) / 6 + 1; }
  // The expected outputs of exercise 1..24 in the order of its answer cells, as '0' and '1'
  // ("1" for a single element, "10" for a chain whose first element gives 1). Fails if the
  // exercise is out of range (gives an empty text).
  static std::string expectedOutputs(int exercise);
  // Where the read cursor stands once exercise 1..24 of a run has read its record.
  static constexpr std::size_t recordEnd(int exercise) {
    std::size_t at = kRestorePoint;
    for (int i = 1; i <= exercise; ++i) at += recordSize(i);
    return at;
  }

 private:
  std::size_t cursor_ = 0;
  std::size_t readsPastEnd_ = 0;
};

}  // namespace trainer

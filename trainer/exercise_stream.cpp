// The drill's content: the credit records and the 24 typed exercise records, made into the one
// stream of numbers at compile time.
#include "trainer/exercise_stream.h"

#include <string_view>

#include "console/cp866.h"

namespace trainer {
namespace {

using console::operator""_cp866;
constexpr GateKind OR = GateKind::orGate, AND = GateKind::andGate, XOR = GateKind::xorGate;

// --- The content ---------------------------------------------------------------------------------

// The credit records: the label, the author's name and the author's school, as CP866 codes.
constexpr std::string_view kCreditLabel = "автор"_cp866;
constexpr std::string_view kCreditName = "команда курса"_cp866;
constexpr std::string_view kCreditSchool = "кафедра информатики и логики"_cp866;
// CP866 holds one byte per character, so these sizes count letters and spaces.
// ExerciseStream::kRestorePoint adds the same three numbers, so a credit whose length changes
// needs both places changed together.
static_assert(kCreditLabel.size() == 5 && kCreditName.size() == 13 && kCreditSchool.size() == 28);

// Stage 1: single elements, not inverted. Kind, inputs 1 and 2, expected output.
constexpr std::array<SingleGateRecord, 6> kStage1 = {{
    {AND, {0, 1}, 0},
    {AND, {1, 0}, 0},
    {OR, {1, 0}, 1},
    {OR, {1, 1}, 1},
    {XOR, {1, 1}, 0},
    {XOR, {1, 0}, 1},
}};

// Stage 2: single elements, inverted.
constexpr std::array<SingleGateRecord, 6> kStage2 = {{
    {OR, {1, 1}, 0},
    {XOR, {1, 1}, 1},
    {AND, {1, 1}, 0},
    {OR, {1, 0}, 0},
    {AND, {1, 0}, 1},
    {XOR, {0, 0}, 1},
}};

// Stage 3: chains. Elements 1 and 2 (kind, flag), inputs 1..3, expected outputs 1 and 2.
constexpr std::array<ChainRecord, 6> kStage3 = {{
    {{{{OR, 0}, {AND, 1}}}, {1, 0, 0}, {1, 1}},
    {{{{AND, 0}, {OR, 1}}}, {1, 0, 0}, {0, 1}},
    {{{{XOR, 0}, {OR, 1}}}, {1, 1, 0}, {0, 1}},
    {{{{OR, 1}, {XOR, 0}}}, {1, 1, 1}, {0, 1}},
    {{{{AND, 0}, {XOR, 1}}}, {1, 1, 0}, {1, 0}},
    {{{{AND, 1}, {AND, 1}}}, {0, 1, 1}, {1, 0}},
}};

// Stage 4: trees. Elements 1..3 (kind, flag), inputs 1..4, expected outputs 1..3.
constexpr std::array<TreeRecord, 6> kStage4 = {{
    {{{{OR, 0}, {AND, 0}, {XOR, 1}}}, {0, 1, 0, 1}, {1, 0, 0}},
    {{{{AND, 0}, {XOR, 0}, {AND, 1}}}, {1, 1, 1, 1}, {1, 0, 1}},
    {{{{XOR, 1}, {OR, 1}, {AND, 1}}}, {0, 0, 1, 1}, {1, 0, 1}},
    {{{{AND, 0}, {AND, 0}, {OR, 1}}}, {0, 0, 1, 0}, {0, 0, 1}},
    {{{{XOR, 0}, {OR, 1}, {AND, 1}}}, {1, 1, 1, 0}, {0, 0, 1}},
    {{{{AND, 1}, {XOR, 0}, {OR, 1}}}, {1, 0, 1, 0}, {1, 1, 0}},
}};

// --- Every expected output against its circuit ---------------------------------------------------

constexpr int output(GateKind kind, int inverted, int a, int b) {
  // Bitwise operators give a proper signal only while a and b are 0 or 1. A kind that is neither
  // OR nor AND is computed as XOR.
  const int plain = kind == OR ? (a | b) : kind == AND ? (a & b) : (a ^ b);
  return inverted == 1 ? 1 - plain : plain;
}

// The record carries no inversion flag, so the caller passes the one its stage implies.
constexpr bool agrees(const SingleGateRecord& r, int inverted) {
  return r.expected == output(r.kind, inverted, r.inputs[0], r.inputs[1]);
}

// Element 2 is fed the computed output of element 1, not the typed one. First record of stage 3:
// OR of 1, 0 gives 1, then inverted AND of 1, 0 gives 1, matching {1, 1}.
constexpr bool agrees(const ChainRecord& r) {
  const int first = output(r.elements[0].kind, r.elements[0].inverted, r.inputs[0], r.inputs[1]);
  return r.expected[0] == first &&
         r.expected[1] == output(r.elements[1].kind, r.elements[1].inverted, first, r.inputs[2]);
}

// First record of stage 4: OR of 0, 1 gives 1, AND of 0, 1 gives 0, and inverted XOR of those two
// gives 0, matching {1, 0, 0}.
constexpr bool agrees(const TreeRecord& r) {
  const int first = output(r.elements[0].kind, r.elements[0].inverted, r.inputs[0], r.inputs[1]);
  const int second = output(r.elements[1].kind, r.elements[1].inverted, r.inputs[2], r.inputs[3]);
  return r.expected[0] == first && r.expected[1] == second &&
         r.expected[2] == output(r.elements[2].kind, r.elements[2].inverted, first, second);
}

template <typename Records, typename Check>
constexpr bool allAgree(const Records& records, Check check) {
  for (const auto& record : records) {
    if (!check(record)) return false;
  }
  return true;
}

// The lambda supplies the flag, and also picks one agrees overload, which the bare name could not
// do as a template argument.
static_assert(allAgree(kStage1, [](const SingleGateRecord& r) { return agrees(r, 0); }),
              "a stage 1 output disagrees with its element");
static_assert(allAgree(kStage2, [](const SingleGateRecord& r) { return agrees(r, 1); }),
              "a stage 2 output disagrees with its inverted element");
static_assert(allAgree(kStage3, [](const ChainRecord& r) { return agrees(r); }),
              "a stage 3 output disagrees with its chain");
static_assert(allAgree(kStage4, [](const TreeRecord& r) { return agrees(r); }),
              "a stage 4 output disagrees with its tree");

// --- The stream, in reading order ----------------------------------------------------------------

class StreamBuilder {
 public:
  // The other overloads all end here, so size_ counts every number written. During constant
  // evaluation a write beyond kSize stops the build.
  constexpr void add(int number) { numbers_[size_++] = static_cast<float>(number); }
  constexpr void add(GateKind kind) { add(static_cast<int>(kind)); }
  constexpr void add(std::string_view codes) {
    // The cast keeps codes above 127 positive where char is signed: the first letter of the label
    // is 160, not -96.
    for (char code : codes) add(static_cast<unsigned char>(code));
  }
  template <std::size_t N>
  constexpr void add(const std::array<std::uint8_t, N>& signals) {
    for (std::uint8_t signal : signals) add(signal);
  }
  template <std::size_t N>
  constexpr void add(const std::array<Element, N>& elements) {
    // Kind goes before flag for each element, and all elements go before the inputs; whoever reads
    // the stream depends on this order.
    for (const Element& element : elements) {
      add(element.kind);
      add(element.inverted);
    }
  }
  // Four numbers with no flag among them: the first record of stage 1 becomes 2, 0, 1, 0.
  constexpr void add(const SingleGateRecord& r) {
    add(r.kind);
    add(r.inputs);
    add(r.expected);
  }
  constexpr void add(const ChainRecord& r) {
    add(r.elements);
    add(r.inputs);
    add(r.expected);
  }
  constexpr void add(const TreeRecord& r) {
    add(r.elements);
    add(r.inputs);
    add(r.expected);
  }
  template <typename Record>
  constexpr void add(const std::array<Record, ExerciseStream::kExercisesPerStage>& stage) {
    for (const Record& record : stage) add(record);
  }
  constexpr std::size_t size() const { return size_; }
  constexpr const std::array<float, ExerciseStream::kSize>& numbers() const { return numbers_; }

 private:
  std::array<float, ExerciseStream::kSize> numbers_{};
  std::size_t size_ = 0;
};

// Built wholly at compile time, so a throw reached here is a build error, never a runtime
// exception.
constexpr std::array<float, ExerciseStream::kSize> kNumbers = [] {
  StreamBuilder stream;
  stream.add(kCreditLabel);
  stream.add(kCreditName);
  stream.add(kCreditSchool);
  // RewindToExercises jumps to this fixed position, 46, so the first kind of stage 1 must land
  // exactly there.
  if (stream.size() != ExerciseStream::kRestorePoint) throw "the credits must end there";
  stream.add(kStage1);
  stream.add(kStage2);
  stream.add(kStage3);
  stream.add(kStage4);
  // 46 credit codes plus 6 * (4 + 4 + 9 + 13) = 180 exercise numbers make 226. A shortfall would
  // otherwise leave trailing zeros that read as data.
  if (stream.size() != ExerciseStream::kSize) throw "the stream has the wrong size";
  return stream.numbers();
}();

template <std::size_t N>
std::string signalText(const std::array<std::uint8_t, N>& signals) {
  std::string text;
  for (std::uint8_t signal : signals) text += static_cast<char>('0' + signal);
  return text;
}

}  // namespace

// Looks in the typed records, not the stream, so no read cursor moves. Exercise 14 has index 13 %
// 6 = 1 and stage 13 / 6 + 1 = 3, which gives "01".
std::string ExerciseStream::expectedOutputs(int exercise) {
  if (exercise < 1 || exercise > 24) return {};
  const std::size_t index = static_cast<std::size_t>(exercise - 1) % kExercisesPerStage;
  switch (stageOf(exercise)) {
    case 1:
      return std::string(1, static_cast<char>('0' + kStage1[index].expected));
    case 2:
      return std::string(1, static_cast<char>('0' + kStage2[index].expected));
    case 3:
      return signalText(kStage3[index].expected);
    default:
      return signalText(kStage4[index].expected);
  }
}

// At the end the cursor stays put and only the counter grows. Rewinding makes reads valid again
// but does not reset that counter.
float ExerciseStream::ReadNumber() {
  if (cursor_ >= kSize) {
    ++readsPastEnd_;
    return 0;
  }
  return kNumbers[cursor_++];
}

}  // namespace trainer

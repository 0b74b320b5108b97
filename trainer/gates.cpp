// Gate drawing and the stage layouts: one set-up over a stage's layout reads its exercise's
// record from the stream in order, draws the elements, wires and input digits, and leaves the
// expected outputs and unset answers for the answer entry.
#include "trainer/layouts.h"
#include "trainer/trainer.h"

namespace trainer {

using namespace layouts;

namespace {

// A line of the symbol, offset by the element origin.
void drawOffsetLine(console::Console& console, float x, float y, const Line& line) {
  console.drawLine(x + line.from.x, y + line.from.y, x + line.to.x, y + line.to.y, 14);
}

// A wire between elements, in the current text colour (DrawGate has just set it to 14).
void drawWire(console::Console& console, const Line& wire) {
  console.drawLine(wire.from.x, wire.from.y, wire.to.x, wire.to.y);
}

}  // namespace

void Trainer::DrawGate() {
  const float x = state_.elementOriginX;
  const float y = state_.elementOriginY;
  console_.setTextColor(14);
  console_.drawBox(x + kBody.corner.x, y + kBody.corner.y, x + kBody.oppositeCorner.x,
                   y + kBody.oppositeCorner.y, 14);
  drawOffsetLine(console_, x, y, kInputLead1);
  drawOffsetLine(console_, x, y, kInputLead2);
  drawOffsetLine(console_, x, y, kOutputLead);
  if (state_.inversionFlag == 1) {
    console_.drawCircle(x + kBubbleCentre.x, y + kBubbleCentre.y, kBubbleRadius, 14);
  }
  state_.drawingOriginX = x + kKindLabel.x;
  state_.drawingOriginY = y + kKindLabel.y;
  DrawGlyph();
}

void Trainer::DrawSymbolAt(int x, int y) {
  state_.drawingOriginX = static_cast<float>(x);
  state_.drawingOriginY = static_cast<float>(y);
  DrawGlyph();
}

float& Trainer::ExpectedOutput(const StageLayout& layout, int cell) {
  return layout.severalOutputs ? state_.expectedOutputs[cell] : state_.expectedOutput;
}

float& Trainer::Answer(const StageLayout& layout, int cell) {
  return layout.severalOutputs ? state_.answers[cell] : state_.answer;
}

void Trainer::SetUpExercise(const StageLayout& layout) {
  for (const PlacedElement& element : layout.elements) {
    state_.symbolCodeToDraw = stream_.ReadNumber();
    if (layout.flagsInRecord) state_.inversionFlag = stream_.ReadNumber();
    state_.elementOriginX = static_cast<float>(element.origin.x);
    state_.elementOriginY = static_cast<float>(element.origin.y);
    DrawGate();
    if (element.wireAfter) drawWire(console_, *element.wireAfter);
  }
  for (const Point& input : layout.inputs) {
    state_.symbolCodeToDraw = stream_.ReadNumber();
    DrawSymbolAt(input.x, input.y);
  }
  const int cellCount = static_cast<int>(layout.cells.size());
  for (int cell = 0; cell < cellCount; ++cell) ExpectedOutput(layout, cell) = stream_.ReadNumber();
  for (int cell = 0; cell < cellCount; ++cell) {
    Answer(layout, cell) = kUnsetAnswer;
    state_.symbolCodeToDraw = kUnsetAnswer;
    DrawSymbolAt(layout.cells[cell].glyphOrigin.x, layout.cells[cell].glyphOrigin.y);
  }
}

void Trainer::SetUpSingleExercise() {
  // Stage 1 keeps the flag 0 that the training run set; stage 2's elements are all inverted.
  if (stage_ == 2) state_.inversionFlag = 1;
  SetUpExercise(kSingleLayout);
}

void Trainer::SetUpChainExercise() {
  SetUpExercise(kChainLayout);
}

void Trainer::SetUpTreeExercise() {
  SetUpExercise(kTreeLayout);
}

}  // namespace trainer

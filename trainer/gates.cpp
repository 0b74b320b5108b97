// Gate drawing and the stage layouts: each set-up reads its exercise's record from the stream in
// order, draws the elements, wires and input digits, and leaves the expected outputs and unset
// answers for the answer entry.
#include "trainer/layouts.h"
#include "trainer/trainer.h"

namespace trainer {

using namespace layouts;

namespace {

// A line of the symbol, offset by the element origin.
void drawOffsetLine(console::Console& console, float x, float y, const Segment& line) {
  console.drawLine(x + line.from.x, y + line.from.y, x + line.to.x, y + line.to.y, 14);
}

// A wire between elements, in the current text colour (DrawGate has just set it to 14).
void drawWire(console::Console& console, const Segment& wire) {
  console.drawLine(wire.from.x, wire.from.y, wire.to.x, wire.to.y);
}

}  // namespace

void Trainer::DrawGate() {
  const float x = state_.elementOriginX;
  const float y = state_.elementOriginY;
  console_.setTextColor(14);
  console_.drawBox(x + kBody.from.x, y + kBody.from.y, x + kBody.to.x, y + kBody.to.y, 14);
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

void Trainer::ReadElement(int x, int y) {
  state_.symbolCodeToDraw = stream_.ReadNumber();
  state_.inversionFlag = stream_.ReadNumber();
  state_.elementOriginX = static_cast<float>(x);
  state_.elementOriginY = static_cast<float>(y);
  DrawGate();
}

void Trainer::DrawSymbolAt(int x, int y) {
  state_.drawingOriginX = static_cast<float>(x);
  state_.drawingOriginY = static_cast<float>(y);
  DrawGlyph();
}

void Trainer::SetUpSingleExercise() {
  if (stage_ == 2) state_.inversionFlag = 1;
  state_.symbolCodeToDraw = stream_.ReadNumber();
  state_.elementOriginX = kSingleElement.x;
  state_.elementOriginY = kSingleElement.y;
  DrawGate();
  for (const Point& input : kSingleInputs) {
    state_.symbolCodeToDraw = stream_.ReadNumber();
    DrawSymbolAt(input.x, input.y);
  }
  state_.expectedOutput = stream_.ReadNumber();
  state_.answer = kUnsetAnswer;
  state_.symbolCodeToDraw = kUnsetAnswer;
  DrawSymbolAt(kSingleCell.glyphOrigin.x, kSingleCell.glyphOrigin.y);
}

void Trainer::SetUpChainExercise() {
  ReadElement(kChainElements[0].x, kChainElements[0].y);
  drawWire(console_, kChainLink);
  ReadElement(kChainElements[1].x, kChainElements[1].y);
  drawWire(console_, kChainInput3);
  for (const Point& input : kChainInputs) {
    state_.symbolCodeToDraw = stream_.ReadNumber();
    DrawSymbolAt(input.x, input.y);
  }
  for (int cell = 0; cell < 2; ++cell) state_.expectedOutputs[cell] = stream_.ReadNumber();
  for (int cell = 0; cell < 2; ++cell) {
    state_.answers[cell] = kUnsetAnswer;
    state_.symbolCodeToDraw = kUnsetAnswer;
    DrawSymbolAt(kChainCells[cell].glyphOrigin.x, kChainCells[cell].glyphOrigin.y);
  }
}

void Trainer::SetUpTreeExercise() {
  ReadElement(kTreeElements[0].x, kTreeElements[0].y);
  drawWire(console_, kTreeLinkUpper);
  ReadElement(kTreeElements[1].x, kTreeElements[1].y);
  ReadElement(kTreeElements[2].x, kTreeElements[2].y);
  drawWire(console_, kTreeLinkLower);
  for (const Point& input : kTreeInputs) {
    state_.symbolCodeToDraw = stream_.ReadNumber();
    DrawSymbolAt(input.x, input.y);
  }
  for (int cell = 0; cell < 3; ++cell) state_.expectedOutputs[cell] = stream_.ReadNumber();
  for (int cell = 0; cell < 3; ++cell) {
    state_.answers[cell] = kUnsetAnswer;
    state_.symbolCodeToDraw = kUnsetAnswer;
    DrawSymbolAt(kTreeCells[cell].glyphOrigin.x, kTreeCells[cell].glyphOrigin.y);
  }
}

}  // namespace trainer

// Symbol glyphs: the trainer's own copy of five console characters, captured from the screen at
// start and plotted pixel by pixel wherever the exercise pictures need them.
#include "console/text.h"
#include "trainer/trainer.h"

namespace trainer {

void Trainer::CaptureGlyphs() {
  state_.symbolCharacters = "01&=?";
  for (int code = 0; code < kSymbolCount; ++code) {
    console_.setTextColor(8);
    console_.moveCursor(1, 1);
    console_.printLine(console::partOfText(state_.symbolCharacters, code + 1, 1));
    for (state_.pixelColumnCounter = 0; state_.pixelColumnCounter <= 7;
         state_.pixelColumnCounter += 1) {
      for (state_.pixelRowCounter = 0; state_.pixelRowCounter <= 15; state_.pixelRowCounter += 1) {
        if (console_.readPixel(state_.pixelColumnCounter, state_.pixelRowCounter) != 0) {
          const int x = static_cast<int>(state_.pixelColumnCounter);
          const int y = static_cast<int>(state_.pixelRowCounter);
          state_.glyphBank[code][x][y] = 1;
        }
      }
    }
  }
}

void Trainer::DrawGlyph() {
  const int code = console::roundToInteger(state_.symbolCodeToDraw);
  if (code < 0 || code >= kSymbolCount) return;  // only codes 0..4 have a glyph
  const float originX = state_.drawingOriginX;
  const float originY = state_.drawingOriginY;
  for (state_.pixelColumnCounter = 0; state_.pixelColumnCounter <= 7;
       state_.pixelColumnCounter += 1) {
    for (state_.pixelRowCounter = 0; state_.pixelRowCounter <= 15; state_.pixelRowCounter += 1) {
      const float x = state_.pixelColumnCounter;
      const float y = state_.pixelRowCounter;
      const int column = static_cast<int>(x);
      const int row = static_cast<int>(y);
      // The XOR label is "=" with the "1" of OR eight pixels to its right.
      if (code == 3 && state_.glyphBank[1][column][row] == 1) {
        console_.setPixel(originX + x + 8, originY + y, 14);
      }
      if (state_.glyphBank[code][column][row] == 1) console_.setPixel(originX + x, originY + y, 14);
    }
  }
}

}  // namespace trainer

// TrainingState: the one record of trainer variables, alive from program start to end.
//
// Every numeric field is single precision, also where it only ever holds whole numbers, except the
// tone frequency of the praise sweep, a 16-bit integer. At program start numbers are 0, texts are
// empty and the glyph bank is all 0; only a training run's start resets its own three fields.
#pragma once

#include <array>
#include <cstdint>

#include "console/text.h"

namespace trainer {

// The symbol code of a glyph: 0 "0", 1 "1", 2 "&", 3 "=" (drawn as "=1"), 4 "?".
inline constexpr int kSymbolCount = 5;
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
// Cells addressed [symbol code][x][y]; 1 lit, 0 background.
using GlyphBank =
    std::array<std::array<std::array<float, kGlyphHeight>, kGlyphWidth>, kSymbolCount>;

// The answer that no digit has been typed into yet; also the symbol code of "?".
inline constexpr float kUnsetAnswer = 4;

struct TrainingState {
  float errorCount = 0;       // exercises answered wrongly in this run, 0..24
  float multiOutputFlag = 0;  // 0 in stages 1 and 2, 1 in stages 3 and 4
  float inversionFlag = 0;    // whether the element DrawGate draws next is inverted
  float exerciseNumber = 0;   // 1..6 within the current stage
  float elementOriginX = 0;   // pixel origin of the element DrawGate draws next
  float elementOriginY = 0;
  float drawingOriginX = 0;  // top-left pixel of the symbol DrawGlyph draws next
  float drawingOriginY = 0;
  float symbolCodeToDraw = 0;      // symbol code for DrawGlyph, or GateKind for DrawGate
  float pixelColumnCounter = 0;    // x counter of the glyph loops; character counter of PrintCodes
  float pixelRowCounter = 0;       // y counter of the glyph loops
  console::Text symbolCharacters;  // "01&=?"
  GlyphBank glyphBank{};
  float codeCount = 0;   // PrintCodes: how many codes to read and print
  float codeRow = 0;     // PrintCodes: text row of the codes
  float codeColumn = 0;  // PrintCodes: the column just left of the first code
  float characterCode = 0;
  float expectedOutput = 0;                // stages 1 and 2
  float answer = 0;                        // stages 1 and 2: 0, 1 or the unset answer 4
  std::array<float, 3> expectedOutputs{};  // stages 3 and 4, per element
  std::array<float, 3> answers{};          // stages 3 and 4, per element
  float activeCell = 0;                    // 0, 1 or 2: the cell that takes the next digit
  console::Text keyText;                   // the last result of pollKey
  std::int16_t toneFrequency = 0;          // counter of the praise sweep
  float blinkCounter = 0;                  // 1..3 in Wrong
  float percent = 0;                       // whole-number score of the run, 0..100
  console::Text markText;                  // the mark shown on the results screen
};

}  // namespace trainer

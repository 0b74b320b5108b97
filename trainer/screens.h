// Every fixed text of every screen with its place and colour, as data held against the pictures
// they draw. A text is printed by moving the cursor to its row and column (unless it continues at
// the cursor), setting its colour (unless it keeps the colour the screen before left), and
// printing it with or without a line break.
//
// Sections: title, prompts and farewell, instruction header, answer entry and verdict, results.
#pragma once

#include <array>
#include <string_view>

#include "trainer/texts.h"

namespace trainer::screens {

inline constexpr int kCurrentColour = -1;  // the text keeps the colour that was set before it
inline constexpr int kAtCursor = 0;        // row and column: the text continues at the cursor

enum class Ending { lineBreak, none };  // printLine or printText

struct PlacedText {
  int row, column, colour;
  std::string_view text;
  Ending ending = Ending::lineBreak;
};

// Blank texts that erase what was printed before them.
inline constexpr std::array<char, 77> kBlankCharacters = [] {
  std::array<char, 77> blanks{};
  blanks.fill(' ');
  return blanks;
}();
constexpr std::string_view blanks(std::size_t count) {
  return {kBlankCharacters.data(), count};
}

// --- Title ---------------------------------------------------------------------------------------
inline constexpr PlacedText kTitleIntro = {9, 10, 14, texts::kTitleIntro};
inline constexpr PlacedText kTitleTopic = {11, 20, 11, texts::kTitleTopic};
// The credit records: each is printed a code at a time from the column after `column` on.
struct CreditPlace {
  int colour, count, row, column;
};
inline constexpr std::array<CreditPlace, 3> kCredits = {
    {{2, 5, 17, 54}, {10, 13, 17, 60}, {5, 28, 18, 50}}};
inline constexpr PlacedText kTitlePressSpace = {22, 25, 6, texts::kPressSpace};

// --- Prompts and farewell: the continue prompt and the goodbye keep the colour left before -------
inline constexpr PlacedText kExercisePressSpace = {26, 25, 6, texts::kPressSpace};
inline constexpr std::array<PlacedText, 4> kContinuePrompt = {{
    {10, 27, kCurrentColour, texts::kContinueQuestion},
    {12, 33, kCurrentColour, texts::kContinueYes},
    {13, 33, kCurrentColour, texts::kContinueNo},
    {15, 24, kCurrentColour, texts::kContinueHint},
}};
inline constexpr PlacedText kGoodbye = {12, 30, kCurrentColour, texts::kGoodbye};

// --- Instruction header of an exercise screen ----------------------------------------------------
// Only the stages with several outputs show the Tab hint.
inline constexpr std::array<PlacedText, 2> kTabHint = {{
    {28, 51, 4, texts::kTabKey},
    {28, 55, 7, texts::kTabHint},
}};
// The key hint and the two-row sentence with "каждого" in red; the last row keeps colour 2.
inline constexpr std::array<PlacedText, 6> kHeader = {{
    {28, 1, 4, texts::kEscKey},
    {28, 5, 7, texts::kEscHint},
    {2, 13, 2, texts::kHeaderStart},
    {2, 38, 12, texts::kHeaderEach},
    {2, 46, 2, texts::kHeaderElement},
    {3, 26, kCurrentColour, texts::kHeaderInputs},
}};

// --- Answer entry and verdict --------------------------------------------------------------------
// The Enter word is drawn in colour 1 and then 12; the error word in 12, 13, 14 and then 10.
inline constexpr PlacedText kEnterWord = {26, 28, kCurrentColour, texts::kEnterWord};
// Its characters in columns 28..32 lie under the Enter word; the eraser covers columns 19..63.
inline constexpr PlacedText kSubmitHint = {26, 20, 7, texts::kSubmitHint};
inline constexpr PlacedText kSubmitHintEraser = {26, 19, kCurrentColour, blanks(45)};
// The praise word is placed before the tone sweep and printed after it.
inline constexpr PlacedText kPraiseWord = {24, 34, 9, texts::kPraiseWord};
inline constexpr PlacedText kErrorWord = {19, 34, kCurrentColour, texts::kErrorWord};
inline constexpr PlacedText kErrorWordEraser = {19, 34, kCurrentColour, blanks(12)};
inline constexpr PlacedText kWarning = {27, 2, 15, texts::kWarning};
inline constexpr PlacedText kWarningEraser = {27, 2, kCurrentColour, blanks(77)};

// --- Results: "Процент ... = " then the percent and "%", the mark label then the mark ------------
inline constexpr PlacedText kPercentLabel = {10, 16, kCurrentColour, texts::kPercentLabel,
                                             Ending::none};
inline constexpr PlacedText kPercentSign = {kAtCursor, kAtCursor, kCurrentColour,
                                            texts::kPercentSign};
inline constexpr PlacedText kMarkLabel = {12, 13, kCurrentColour, texts::kMarkLabel, Ending::none};
inline constexpr int kMarkColour = 12;
inline constexpr PlacedText kResultsPressSpace = {22, 25, 6, texts::kPressSpace};

}  // namespace trainer::screens

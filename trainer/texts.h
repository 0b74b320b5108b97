// The trainer's screen texts, as CP866 bytes converted at compile time from readable UTF-8.
#pragma once

#include <string_view>

#include "console/cp866.h"

namespace trainer::texts {

using console::operator""_cp866;

// Title screen.
inline constexpr std::string_view kTitleIntro =
    "Эта программа предназначена для тренировки учащихся по теме :"_cp866;
inline constexpr std::string_view kTitleTopic = "Л О Г И Ч Е С К И Е  Э Л Е М Е Н Т Ы"_cp866;
// Shared by the title, exercise and results prompts, each at column 25, so a change of length
// shows on all three screens.
inline constexpr std::string_view kPressSpace = "Для продолжения нажмите ПРОБЕЛ"_cp866;

// Continue prompt and farewell.
inline constexpr std::string_view kContinueQuestion = "Продолжим тренировку ?"_cp866;
// The leading digits are the keys ContinuePrompt tests, so renumbering the choices needs the same
// change there.
inline constexpr std::string_view kContinueYes = "1. Да"_cp866;
inline constexpr std::string_view kContinueNo = "2. Нет"_cp866;
inline constexpr std::string_view kContinueHint = "нажмите соответствующую ЦИФРУ"_cp866;
inline constexpr std::string_view kGoodbye = "До свидания."_cp866;

// Instruction header of an exercise screen.
inline constexpr std::string_view kTabKey = "Tab";
inline constexpr std::string_view kTabHint = "- переход между выходами"_cp866;
inline constexpr std::string_view kEscKey = "Esc";
inline constexpr std::string_view kEscHint = "- выход из программы"_cp866;
// Printed at column 13, its 24 characters end at column 36; kHeaderEach takes 38 to 44 and
// kHeaderElement starts at 46, with one blank column between them. A changed length needs new
// columns in screens.h.
inline constexpr std::string_view kHeaderStart = "Введите выходные сигналы"_cp866;
inline constexpr std::string_view kHeaderEach = "каждого"_cp866;
inline constexpr std::string_view kHeaderElement = "логического элемента"_cp866;
inline constexpr std::string_view kHeaderInputs = "при данных входных сигналах"_cp866;

// Answer entry and verdict. "cдачи" begins with the Latin letter c.
inline constexpr std::string_view kEnterWord = "Enter";
// Eight characters precede the five-letter second word, so from column 20 it starts at 28, where
// kEnterWord is printed; the two words must keep the same length and place.
inline constexpr std::string_view kSubmitHint = "Нажмите Утеук для cдачи примера на проверку"_cp866;
inline constexpr std::string_view kPraiseWord = "Х О Р О Ш О"_cp866;
// This takes 11 columns and kErrorWordEraser blanks 12, so a word longer than that would leave its
// end on the screen.
inline constexpr std::string_view kErrorWord = "О Ш И Б К А"_cp866;
inline constexpr std::string_view kWarning =
    "Тру - тру - тру - у.. Не так быстро,залётные. Ещё не все результаты введены."_cp866;

// Results screen and the mark texts.
inline constexpr std::string_view kPercentLabel = "Процент усвоенности материала = "_cp866;
inline constexpr std::string_view kPercentSign = "%";
// The trailing space separates the label from the mark, which ResultsScreen prints on the same
// line; the mark texts are worded to complete this sentence.
inline constexpr std::string_view kMarkLabel = "На зачёте Вы заработали бы "_cp866;
inline constexpr std::string_view kMarkFive = "\" П Я Т Ё Р К У \""_cp866;
inline constexpr std::string_view kMarkFour = "\" Ч Е Т В Ё Р К У \""_cp866;
inline constexpr std::string_view kMarkThree = "\" Т Р О Й К У \""_cp866;
inline constexpr std::string_view kMarkTwo = "\" Д В О Й К У \""_cp866;
inline constexpr std::string_view kMarkOne = "\" Е Д И Н И Ц У \""_cp866;
// Chosen only at 0 percent: one exercise right out of 24 gives 4, which already earns kMarkOne.
inline constexpr std::string_view kMarkDunce = "звание \" Т У П И Ц А \""_cp866;

// The tunes.
inline constexpr std::string_view kTitleTune = "O4L13EFGA.GA.";
inline constexpr std::string_view kGoodbyeTune = "o4l11agagaagfega";
inline constexpr std::string_view kWarningTune = "O4L13EFGA.GA.P3";
inline constexpr std::string_view kErrorTune = "L15N6N3.";
inline constexpr std::string_view kErrorPause = "p5";

// CP866 stores one byte per character, so size() equals the columns a text takes on the screen,
// and the places in screens.h depend on these lengths.
static_assert(kTitleIntro.size() == 61 && kTitleTopic.size() == 36 && kPressSpace.size() == 30);
static_assert(kContinueQuestion.size() == 22 && kContinueHint.size() == 29 &&
              kGoodbye.size() == 12);
static_assert(kTabHint.size() == 24 && kEscHint.size() == 20 && kHeaderStart.size() == 24);
static_assert(kHeaderEach.size() == 7 && kHeaderElement.size() == 20 && kHeaderInputs.size() == 27);
// kWarningEraser blanks 77 columns from the warning's first one, so a longer warning could not be
// fully erased.
static_assert(kSubmitHint.size() == 43 && kWarning.size() <= 77);
static_assert(kPercentLabel.size() == 32 && kMarkLabel.size() == 27);
static_assert(kMarkFive.size() == 17 && kMarkFour.size() == 19 && kMarkThree.size() == 15);
static_assert(kMarkTwo.size() == 15 && kMarkOne.size() == 17 && kMarkDunce.size() == 22);

}  // namespace trainer::texts

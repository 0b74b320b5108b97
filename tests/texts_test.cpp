// The trainer's texts, byte for byte in CP866 as typed in expected.h.
#include "trainer/texts.h"

#include <gtest/gtest.h>

#include "expected.h"

namespace {

// Each row pairs a text the program shows with its counterpart typed by hand, so a slip in either
// copy shows up as a mismatch. A text without a row goes unchecked: whoever adds one to the
// trainer must add its row here as well.
TEST(Texts, AreTheirCp866BytesExactly) {
  namespace texts = trainer::texts;
  struct Case {
    std::string_view program;
    const std::string& typed;
  };
  const Case cases[] = {
      {texts::kTitleIntro, expected::kTitleIntro},
      {texts::kTitleTopic, expected::kTitleTopic},
      {texts::kPressSpace, expected::kPressSpace},
      {texts::kContinueQuestion, expected::kContinueQuestion},
      {texts::kContinueYes, expected::kContinueYes},
      {texts::kContinueNo, expected::kContinueNo},
      {texts::kContinueHint, expected::kContinueHint},
      {texts::kGoodbye, expected::kGoodbye},
      {texts::kTabKey, expected::kTabKey},
      {texts::kTabHint, expected::kTabHint},
      {texts::kEscKey, expected::kEscKey},
      {texts::kEscHint, expected::kEscHint},
      {texts::kHeaderStart, expected::kHeaderStart},
      {texts::kHeaderEach, expected::kHeaderEach},
      {texts::kHeaderElement, expected::kHeaderElement},
      {texts::kHeaderInputs, expected::kHeaderInputs},
      {texts::kEnterWord, expected::kEnterWord},
      {texts::kSubmitHint, expected::kSubmitHint},
      {texts::kPraiseWord, expected::kPraiseWord},
      {texts::kErrorWord, expected::kErrorWord},
      {texts::kWarning, expected::kWarning},
      {texts::kPercentLabel, expected::kPercentLabel},
      {texts::kMarkLabel, expected::kMarkLabel},
      {texts::kMarkFive, expected::kMarkFive},
      {texts::kMarkFour, expected::kMarkFour},
      {texts::kMarkThree, expected::kMarkThree},
      {texts::kMarkTwo, expected::kMarkTwo},
      {texts::kMarkOne, expected::kMarkOne},
      {texts::kMarkDunce, expected::kMarkDunce},
  };
  // The checks in this loop are non-fatal, so one run reports every text that differs.
  for (const Case& c : cases) {
    // Copying the view into a std::string gives both sides the same type, and the comparison
    // covers length as well as bytes. The failure message adds the size and first code because
    // CP866 letters may be unreadable on a terminal; the cast to unsigned char keeps codes above
    // 127 from printing as negative.
    EXPECT_EQ(std::string(c.program), c.typed)
        << "expected the text of " << c.typed.size() << " bytes beginning with code "
        << int(static_cast<unsigned char>(c.typed[0]));
  }
}

}  // namespace

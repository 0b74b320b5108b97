// Exercise pictures: every colour-14 pixel of a set-up's screen, against a picture built from the
// layout tables (boxes, leads, bubbles, wires, labels, input digits and "?" cells) and the
// exercise's record as typed in expected.h.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "drill_fixture.h"
#include "expected.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

void line(Pixels& p, int x1, int y1, int x2, int y2) {
  if (y1 == y2) {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) p.insert({x, y1});
  } else {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) p.insert({x1, y});
  }
}

void box(Pixels& p, int x1, int y1, int x2, int y2) {
  line(p, x1, y1, x2, y1);
  line(p, x1, y2, x2, y2);
  line(p, x1, y1, x1, y2);
  line(p, x2, y1, x2, y2);
}

// The 28 pixels of a circle of radius 5.
void bubble(Pixels& p, int cx, int cy) {
  for (const auto& [dx, dy] : console::testing::radiusFiveOffsets()) p.insert({cx + dx, cy + dy});
}

// A drawn symbol with its top-left pixel at (x, y).
void character(Pixels& p, char c, int x, int y) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (expected::symbolLit(c, column, row)) p.insert({x + column, y + row});
    }
  }
}

// One element, from the worked-out element table: body, leads, bubble, label.
struct Element {
  int bodyX1, bodyY1, bodyX2, bodyY2;
  int lead1X1, lead1Y, lead1X2, lead2Y;
  int outX1, outY, outX2;
  int labelX, labelY;
};
constexpr Element kSingle = {290, 160, 329, 219, 260, 180, 290, 199, 329, 189, 359, 295, 162};
constexpr Element kChain1 = {230, 120, 269, 179, 200, 140, 230, 159, 269, 149, 299, 235, 122};
constexpr Element kChain2 = {329, 170, 368, 229, 299, 190, 329, 209, 368, 199, 398, 334, 172};
constexpr Element kTree2 = {230, 221, 269, 280, 200, 241, 230, 260, 269, 250, 299, 235, 223};

void element(Pixels& p, const Element& e, int kind, bool inverted) {
  box(p, e.bodyX1, e.bodyY1, e.bodyX2, e.bodyY2);
  line(p, e.lead1X1, e.lead1Y, e.lead1X2, e.lead1Y);
  line(p, e.lead1X1, e.lead2Y, e.lead1X2, e.lead2Y);
  line(p, e.outX1, e.outY, e.outX2, e.outY);
  if (inverted) bubble(p, e.outX1, e.outY);
  if (kind == 1) character(p, '1', e.labelX, e.labelY);
  if (kind == 2) character(p, '&', e.labelX, e.labelY);
  if (kind == 3) {
    character(p, '=', e.labelX, e.labelY);
    character(p, '1', e.labelX + 8, e.labelY);
  }
}

// The screen of exercise 1..24 as its set-up leaves it, at the first poll of the answer entry.
console::Screen screenOfExercise(int exercise) {
  drill::Drill d;
  d.backend.type(" ");
  for (int i = 1; i < exercise; ++i) {
    for (char key : drill::rightAnswerKeys(i)) d.backend.type(std::string(1, key));
    d.backend.type(" ");
  }
  std::optional<console::Screen> shot;
  d.backend.onPoll = [&] {
    if (!shot && d.trainer.stream().cursor() == drill::recordEnd(exercise)) {
      shot = d.screen();
      d.backend.type("\x1b");
    }
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_TRUE(shot.has_value()) << "exercise " << exercise << " was never shown";
  return shot.value_or(console::Screen{});
}

Pixels colour14(const console::Screen& screen) {
  Pixels p;
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      if (drill::pixelAt(screen, x, y) == 14) p.insert({x, y});
    }
  }
  return p;
}

void expectSamePixels(const Pixels& actual, const Pixels& expected, int exercise) {
  std::vector<std::pair<int, int>> missing, extra;
  for (const auto& xy : expected) {
    if (!actual.count(xy)) missing.push_back(xy);
  }
  for (const auto& xy : actual) {
    if (!expected.count(xy)) extra.push_back(xy);
  }
  EXPECT_TRUE(missing.empty()) << "exercise " << exercise << ": " << missing.size()
                               << " pixels missing, first at " << missing[0].first << ","
                               << missing[0].second;
  EXPECT_TRUE(extra.empty()) << "exercise " << exercise << ": " << extra.size()
                             << " pixels too many, first at " << extra[0].first << ","
                             << extra[0].second;
}

// Where each layout puts its elements, input digits and "?" cells, from the worked-out tables.
struct Layout {
  std::vector<const Element*> elements;
  std::vector<std::pair<int, int>> inputs;
  std::vector<std::pair<int, int>> cells;
  std::vector<std::array<int, 4>> wireLines;
};

const Layout& layoutOf(int exercise) {
  static const Layout single = {{&kSingle}, {{243, 172}, {243, 192}}, {{344, 168}}, {}};
  static const Layout chain = {{&kChain1, &kChain2},
                               {{189, 132}, {189, 152}, {189, 202}},
                               {{283, 129}, {384, 179}},
                               {{299, 190, 299, 149}, {200, 209, 299, 209}}};
  static const Layout tree = {{&kChain1, &kTree2, &kChain2},
                              {{189, 133}, {189, 152}, {189, 234}, {189, 254}},  // not 132 first
                              {{283, 129}, {283, 230}, {384, 179}},
                              {{299, 190, 299, 149}, {299, 250, 299, 209}}};
  return exercise <= 12 ? single : exercise <= 18 ? chain : tree;
}

// The colour-14 picture of exercise 1..24, built from its typed record and the layout
// tables above.
Pixels expectedPicture(int exercise) {
  const expected::Exercise& record = expected::kExercises[exercise - 1];
  const Layout& layout = layoutOf(exercise);
  Pixels p;
  for (int i = 0; i < record.elements; ++i) {
    element(p, *layout.elements[i], record.kind[i], record.inverted[i] == 1);
  }
  for (const auto& w : layout.wireLines) line(p, w[0], w[1], w[2], w[3]);
  for (int i = 0; i < record.inputs; ++i) {
    const auto [x, y] = layout.inputs[i];
    character(p, record.input[i] == 1 ? '1' : '0', x, y);
  }
  for (const auto& [x, y] : layout.cells) character(p, '?', x, y);
  return p;
}

TEST(ExercisePictures, EveryExerciseShowsItsElementsWiresInputsAndCells) {
  SKIP_UNLESS_BUILT_IN_FONT();
  for (int exercise = 1; exercise <= 24; ++exercise) {
    expectSamePixels(colour14(screenOfExercise(exercise)), expectedPicture(exercise), exercise);
  }
}

TEST(ExercisePictures, EveryScreenHasItsHeaderAndNoFrameYet) {
  for (int exercise = 1; exercise <= 24; ++exercise) {
    const console::Screen screen = screenOfExercise(exercise);
    EXPECT_TRUE(drill::textShows(screen, 28, 1, "Esc", 4)) << exercise;
    EXPECT_EQ(drill::textShows(screen, 28, 51, "Tab", 4), exercise > 12) << exercise;
    EXPECT_EQ(screen.textColor(), 14) << "the set-up leaves colour 14, exercise " << exercise;
    // No answer frame is drawn before the answer entry: nothing in colours 1 or 12 but the header.
    for (int y = 64; y < 400; ++y) {
      for (int x = 0; x < console::kScreenWidth; ++x) {
        const int colour = drill::pixelAt(screen, x, y);
        ASSERT_TRUE(colour == 0 || colour == 14) << exercise << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace

// The geometry of the exercise pictures, as data: the parts of an element symbol relative to its
// origin, and for each stage layout its elements (each with the wire drawn right after it), input
// digits and answer cells. All coordinates are screen pixels; boxes and lines include both end
// points; everything is drawn in colour 14.
//
// Sections: element symbol, single layout, chain layout, tree layout, the layouts.
#pragma once

#include <array>
#include <optional>
#include <span>

namespace trainer::layouts {

struct Point {
  int x, y;
};

// A straight line between two end points (drawLine).
struct Line {
  Point from, to;
};

// A rectangle given by two opposite corners (drawBox, fillBox).
struct Box {
  Point corner, oppositeCorner;
};

// An answer place: where its symbol goes, the frame that marks it, and the box that is filled with
// colour 0 before a new answer is drawn.
struct AnswerCell {
  Point glyphOrigin;
  Box frame;
  Box clear;
};

// The frame of a cell is always (gx-3, gy-1)..(gx+9, gy+15) around its glyph origin (gx, gy).
constexpr Box frameAround(Point glyph) {
  return {{glyph.x - 3, glyph.y - 1}, {glyph.x + 9, glyph.y + 15}};
}

// An element of a layout and the wire drawn right after it, if any.
struct PlacedElement {
  Point origin;
  std::optional<Line> wireAfter;
};

// One stage layout: what its set-up draws and reads, and how its answer loop behaves.
struct StageLayout {
  // Chain and tree records hold each element's inversion flag after its kind; the single layout
  // takes the flag from its stage.
  bool flagsInRecord;
  std::span<const PlacedElement> elements;
  std::span<const Point> inputs;      // input digits in reading order
  std::span<const AnswerCell> cells;  // cell 1, 2, 3: the outputs of element 1, 2, 3
  // In the chain and tree loops a pass that took a digit ends there: the colour-12 drawing waits
  // for the next pass. Only those loops know Tab.
  bool severalOutputs;
};

// --- Element symbol, relative to its origin (X, Y) -----------------------------------------------
inline constexpr Box kBody = {{30, 0}, {69, 59}};         // 40 x 60
inline constexpr Line kInputLead1 = {{0, 20}, {30, 20}};  // ends on the body's left edge
inline constexpr Line kInputLead2 = {{0, 39}, {30, 39}};
inline constexpr Line kOutputLead = {{69, 29}, {99, 29}};  // starts on its right edge
inline constexpr Point kBubbleCentre = {69, 29};           // inverted elements only
inline constexpr int kBubbleRadius = 5;
inline constexpr Point kKindLabel = {35, 2};  // DrawGlyph of the GateKind

// --- Single layout (stages 1 and 2) --------------------------------------------------------------
inline constexpr std::array<PlacedElement, 1> kSingleElements = {{{{260, 160}, std::nullopt}}};
inline constexpr std::array<Point, 2> kSingleInputs = {{{243, 172}, {243, 192}}};
// The clear box lies one pixel inside the frame, so clearing leaves the frame standing.
inline constexpr std::array<AnswerCell, 1> kSingleCells = {
    {{{344, 168}, frameAround({344, 168}), {{342, 168}, {352, 182}}}}};

// --- Chain layout (stage 3): element 1 feeds input 1 of element 2 --------------------------------
inline constexpr std::array<PlacedElement, 2> kChainElements = {{
    {{200, 120}, Line{{299, 190}, {299, 149}}},  // element 1's output down to element 2's input 1
    {{299, 170}, Line{{200, 209}, {299, 209}}},  // element 2's lead 2 from x 200: input 3
}};
inline constexpr std::array<Point, 3> kChainInputs = {{{189, 132}, {189, 152}, {189, 202}}};

// --- Tree layout (stage 4): elements 1 and 2 feed element 3 --------------------------------------
inline constexpr std::array<PlacedElement, 3> kTreeElements = {{
    {{200, 120}, Line{{299, 190}, {299, 149}}},  // element 1's output down to element 3's input 1
    {{200, 221}, std::nullopt},
    {{299, 170}, Line{{299, 250}, {299, 209}}},  // element 2's output up to element 3's input 2
}};
inline constexpr std::array<Point, 4> kTreeInputs = {
    {{189, 133}, {189, 152}, {189, 234}, {189, 254}}};

// Answer cells of the chain and tree layouts; there the clear box is the frame itself.
constexpr AnswerCell cellAt(Point glyph) {
  return {glyph, frameAround(glyph), frameAround(glyph)};
}
inline constexpr AnswerCell kUpperCell = cellAt({283, 129});
inline constexpr AnswerCell kLowerCell = cellAt({283, 230});
inline constexpr AnswerCell kRightCell = cellAt({384, 179});
inline constexpr std::array<AnswerCell, 2> kChainCells = {kUpperCell, kRightCell};
inline constexpr std::array<AnswerCell, 3> kTreeCells = {kUpperCell, kLowerCell, kRightCell};

// --- The layouts ---------------------------------------------------------------------------------
inline constexpr StageLayout kSingleLayout = {false, kSingleElements, kSingleInputs, kSingleCells,
                                              false};
inline constexpr StageLayout kChainLayout = {true, kChainElements, kChainInputs, kChainCells, true};
inline constexpr StageLayout kTreeLayout = {true, kTreeElements, kTreeInputs, kTreeCells, true};

}  // namespace trainer::layouts

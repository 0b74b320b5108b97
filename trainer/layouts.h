// The geometry of the exercise pictures, as data: the parts of an element symbol relative to its
// origin, and for each layout its element origins, wires, input digits and answer cells. All
// coordinates are screen pixels; boxes and lines include both end points; everything is drawn in
// colour 14.
#pragma once

#include <array>

namespace trainer::layouts {

struct Point {
  int x, y;
};

struct Segment {
  Point from, to;
};

// An answer place: where its symbol goes, the frame that marks it, and the box that is filled with
// colour 0 before a new answer is drawn.
struct AnswerCell {
  Point glyphOrigin;
  Segment frameBox;  // corners
  Segment clearBox;  // corners
};

// --- One element symbol, relative to its origin (X, Y) ---
inline constexpr Segment kBody = {{30, 0}, {69, 59}};         // drawBox, 40 x 60
inline constexpr Segment kInputLead1 = {{0, 20}, {30, 20}};   // drawLine
inline constexpr Segment kInputLead2 = {{0, 39}, {30, 39}};   // drawLine
inline constexpr Segment kOutputLead = {{69, 29}, {99, 29}};  // drawLine
inline constexpr Point kBubbleCentre = {69, 29};              // drawCircle, inverted only
inline constexpr int kBubbleRadius = 5;
inline constexpr Point kKindLabel = {35, 2};  // DrawGlyph of the GateKind

// --- Single layout (stages 1 and 2) ---
inline constexpr Point kSingleElement = {260, 160};
inline constexpr std::array<Point, 2> kSingleInputs = {{{243, 172}, {243, 192}}};
inline constexpr AnswerCell kSingleCell = {
    {344, 168}, {{341, 167}, {353, 183}}, {{342, 168}, {352, 182}}};

// --- Chain layout (stage 3): element 1 feeds input 1 of element 2 ---
inline constexpr std::array<Point, 2> kChainElements = {{{200, 120}, {299, 170}}};
inline constexpr Segment kChainLink = {{299, 190}, {299, 149}};  // element 1 out to element 2 in 1
inline constexpr Segment kChainInput3 = {{200, 209}, {299, 209}};  // element 2's lead 2 from x 200
inline constexpr std::array<Point, 3> kChainInputs = {{{189, 132}, {189, 152}, {189, 202}}};

// --- Tree layout (stage 4): elements 1 and 2 feed element 3 ---
inline constexpr std::array<Point, 3> kTreeElements = {{{200, 120}, {200, 221}, {299, 170}}};
inline constexpr Segment kTreeLinkUpper = {{299, 190}, {299, 149}};  // element 1 out to 3 in 1
inline constexpr Segment kTreeLinkLower = {{299, 250}, {299, 209}};  // element 2 out to 3 in 2
inline constexpr std::array<Point, 4> kTreeInputs = {
    {{189, 133}, {189, 152}, {189, 234}, {189, 254}}};

// --- Answer cells of the chain and tree layouts; there the clear box is the frame itself ---
inline constexpr AnswerCell kUpperCell = {
    {283, 129}, {{280, 128}, {292, 144}}, {{280, 128}, {292, 144}}};
inline constexpr AnswerCell kLowerCell = {
    {283, 230}, {{280, 229}, {292, 245}}, {{280, 229}, {292, 245}}};
inline constexpr AnswerCell kRightCell = {
    {384, 179}, {{381, 178}, {393, 194}}, {{381, 178}, {393, 194}}};
inline constexpr std::array<AnswerCell, 2> kChainCells = {kUpperCell, kRightCell};
inline constexpr std::array<AnswerCell, 3> kTreeCells = {kUpperCell, kLowerCell, kRightCell};

}  // namespace trainer::layouts

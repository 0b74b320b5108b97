// Every screen of the drill against its reviewed picture in tests/golden/, pixel for pixel: the
// title, the 24 exercise screens as their set-up leaves them, the results, the continue prompt,
// the first exercise of a second run, the results of runs with one and two wrong answers, and
// the goodbye in each colour it can be printed in. The
// pictures hold the colour numbers through the standard 16-colour palette, so a changed text,
// glyph, colour, place or exercise fails here at once. A failure writes the screen as it is and an
// image of the differing pixels.
//
// Rewriting the pictures is a deliberate step: tools/update-goldens.sh (which sets
// TRAINER_UPDATE_GOLDENS=1 for this test), then look at every changed picture before committing.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drill_fixture.h"
#include "expected.h"

namespace {

using console::kScreenHeight;
using console::kScreenWidth;

// The 16 colours as 8-bit red, green and blue (the 6-bit 21, 42 and 63 are 85, 170 and 255).
constexpr std::array<std::array<std::uint8_t, 3>, 16> kColours = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

const std::filesystem::path kGoldenDirectory = TRAINER_GOLDEN_DIRECTORY;
const std::filesystem::path kFailureDirectory = TRAINER_GOLDEN_FAILURE_DIRECTORY;

using Shots = std::map<std::string, console::Screen>;

// The screens of one whole run, in the order they are shown.
std::vector<std::string> shotsOfTheRun() {
  std::vector<std::string> names = {"title"};
  for (int exercise = 1; exercise <= 24; ++exercise) {
    names.push_back((exercise < 10 ? "exercise-0" : "exercise-") + std::to_string(exercise));
  }
  names.insert(names.end(), {"results", "continue", "second-run-exercise-01"});
  return names;
}

// A pupil who answers every exercise right, photographing each screen where it waits for a key;
// "1" at the continue prompt, then Esc at the second run's first exercise.
void photographTheRun(Shots& shots) {
  drill::Drill d;
  const std::vector<std::string> names = shotsOfTheRun();
  std::size_t next = 0;
  d.backend.onPoll = [&] {
    // The script is used up only where the program waits for the next step of the pupil.
    if (d.backend.keysLeft() > 0 || next == names.size()) return;
    const std::string& name = names[next++];
    shots.insert_or_assign(name, d.screen());
    if (name == "title" || name == "results") {
      d.type(" ");
    } else if (name == "continue") {
      d.type("1");
    } else if (name == "second-run-exercise-01") {
      d.type("\x1b");
    } else {
      d.type(drill::rightAnswerKeys(std::stoi(name.substr(9))));
      d.type(" ");
    }
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(next, names.size()) << "the run ended before " << names[next];
  // Esc in a fresh answer entry: the goodbye in the set-up's colour.
  shots.insert_or_assign("goodbye-colour-14", d.screen());
}

// The goodbye after the keys, typed from the start of the program.
console::Screen goodbyeAfter(std::string_view keys) {
  drill::Drill d;
  d.type(keys);
  EXPECT_EQ(d.run(), 0);
  return d.screen();
}

// The results of a run whose first `wrong` exercises are answered wrong (the first cell the other
// digit), the others right; Esc there.
console::Screen resultsWithWrong(int wrong) {
  drill::Drill d;
  console::Screen results;
  int step = 0;  // 0: the title; 1..24: the exercises; 25: the results
  d.backend.onPoll = [&] {
    if (d.backend.keysLeft() > 0 || step > 25) return;
    if (step == 0) {
      d.type(" ");
    } else if (step <= 24) {
      std::string keys = drill::rightAnswerKeys(step);
      if (step <= wrong) keys[0] = keys[0] == '1' ? '0' : '1';
      d.type(keys);
      d.type(" ");
    } else {
      results = d.screen();
      d.type("\x1b");
    }
    ++step;
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(step, 26) << "the run ended before its results";
  return results;
}

const Shots& shots() {
  static const Shots all = [] {
    Shots s;
    photographTheRun(s);
    s.insert_or_assign("results-one-wrong", resultsWithWrong(1));
    s.insert_or_assign("results-two-wrong", resultsWithWrong(2));
    s.insert_or_assign("goodbye-colour-06", goodbyeAfter("\x1b"));     // on the title
    s.insert_or_assign("goodbye-colour-12", goodbyeAfter(" 1\x1b"));   // answer complete
    s.insert_or_assign("goodbye-colour-15", goodbyeAfter(" \r\x1b"));  // warned
    return s;
  }();
  return all;
}

bool writePicture(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::vector<std::uint8_t> rgbOf(const console::Screen& screen) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(kScreenWidth * kScreenHeight * 3);
  for (const std::uint8_t colour : screen.image()) {
    rgb.insert(rgb.end(), kColours[colour & 15].begin(), kColours[colour & 15].end());
  }
  return rgb;
}

// The golden picture's pixels as colour numbers; empty when it cannot be read, -1 for a pixel
// of no colour of the 16.
std::vector<int> readGolden(const std::filesystem::path& path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return {};
  }
  if (image.width != kScreenWidth || image.height != kScreenHeight) {
    png_image_free(&image);
    error = "not 640x480";
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = image.message;
    return {};
  }
  std::vector<int> colours(kScreenWidth * kScreenHeight, -1);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (int c = 0; c < 16; ++c) {
      if (rgb[i * 3] == kColours[c][0] && rgb[i * 3 + 1] == kColours[c][1] &&
          rgb[i * 3 + 2] == kColours[c][2]) {
        colours[i] = c;
      }
    }
  }
  return colours;
}

class GoldenScreens : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenScreens, MatchTheReviewedPicture) {
#if !TRAINER_FONT_IS_BUILT_IN
  GTEST_SKIP() << "the pictures are drawn in the built-in font";
#endif
  const std::string& name = GetParam();
  const auto shot = shots().find(name);
  ASSERT_NE(shot, shots().end()) << "no screen photographed as " << name;
  const console::Screen& screen = shot->second;
  const std::filesystem::path golden = kGoldenDirectory / (name + ".png");
  if (std::getenv("TRAINER_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(writePicture(golden, rgbOf(screen))) << "cannot write " << golden;
    std::printf("rewrote %s\n", golden.c_str());
    return;
  }
  // Pictures left by an earlier failure would tell of a difference that may be gone.
  const std::filesystem::path actualPath = kFailureDirectory / (name + ".png");
  const std::filesystem::path diffPath = kFailureDirectory / (name + "-diff.png");
  std::filesystem::remove(actualPath);
  std::filesystem::remove(diffPath);
  std::string error;
  const std::vector<int> expected = readGolden(golden, error);
  ASSERT_FALSE(expected.empty()) << "cannot read " << golden << ": " << error;

  // The differing pixels in white over a dimmed picture of the screen as it is.
  std::vector<std::uint8_t> diff = rgbOf(screen);
  int differing = 0;
  std::optional<std::pair<int, int>> first;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
      const int actual = screen.image()[i];
      if (actual == expected[i]) {
        for (int k = 0; k < 3; ++k) diff[i * 3 + k] /= 4;
        continue;
      }
      ++differing;
      if (!first) first = {x, y};
      for (int k = 0; k < 3; ++k) diff[i * 3 + k] = 255;
    }
  }
  if (differing == 0) return;
  std::filesystem::create_directories(kFailureDirectory);
  const bool written = writePicture(actualPath, rgbOf(screen)) && writePicture(diffPath, diff);
  const auto [x, y] = *first;
  const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
  ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden
                << "; the first at (" << x << "," << y << "), colour " << int{screen.image()[i]}
                << " instead of " << expected[i] << ".\n  The screen: " << actualPath
                << "\n  The differing pixels (white): " << diffPath
                << (written ? "" : "\n  (these pictures could not be written)");
}

std::vector<std::string> shotNames() {
  std::vector<std::string> names = shotsOfTheRun();
  names.insert(names.end(), {"results-one-wrong", "results-two-wrong", "goodbye-colour-06",
                             "goodbye-colour-12", "goodbye-colour-14", "goodbye-colour-15"});
  return names;
}

INSTANTIATE_TEST_SUITE_P(Drill, GoldenScreens, ::testing::ValuesIn(shotNames()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param) name += c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace

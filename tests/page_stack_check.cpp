// The page's stack: the page's program, run on the headless back-end through a whole drill, uses
// less than a quarter of the stack the page is linked with. A stack set too small for the
// program, or a program that keeps the console or the back-end on its stack, fails here, where the
// page would overflow without a word.
#include <emscripten/stack.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/page_program.h"
#include "backends/headless/headless_backend.h"
#include "right_answers.h"

namespace {

TEST(PageStack, AWholeDrillUsesLessThanAQuarterOfThePagesStack) {
  // The deepest the stack went, looked at where the program draws, polls and waits.
  std::uintptr_t deepest = emscripten_stack_get_current();
  const auto look = [&deepest] { deepest = std::min(deepest, emscripten_stack_get_current()); };
  std::size_t keysLeft = 1;
  std::string stopMessage;
  const int exitCode =
      app::RunPageProgram<headless::HeadlessBackend>(&stopMessage, [&](auto& backend) {
        // The goodbye, drawn last, comes after the last key was taken.
        backend.onShow = [&](const console::Screen&, std::uint64_t) {
          look();
          keysLeft = backend.keysLeft();
        };
        backend.onPoll = look;
        backend.tones().onTick = [&](std::uint64_t) { look(); };
        // The title, all 24 exercises answered, the results, and "2" at the continue prompt.
        backend.type(" ");
        for (int exercise = 1; exercise <= 24; ++exercise) {
          backend.typeEach(drill::rightAnswerKeys(exercise));
          backend.type(" ");
        }
        backend.typeEach(" 2");
      });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(stopMessage, "");
  EXPECT_EQ(keysLeft, 0u);

  constexpr std::uintptr_t stack = TRAINER_PAGE_STACK_SIZE;
  const std::uintptr_t used = emscripten_stack_get_base() - deepest;
  EXPECT_GT(used, 0u);
  EXPECT_LT(used * 4, stack) << used << " bytes of the stack used";
  std::printf("the page's program: its deepest use of the page's stack %zu of %zu bytes\n",
              static_cast<std::size_t>(used), static_cast<std::size_t>(stack));
}

}  // namespace

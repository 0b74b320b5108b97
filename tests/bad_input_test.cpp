// Any key stream leaves the trainer running as designed and ends it with exit code 0 at the end of
// input at the latest: random bytes, extended keys, and adversarial runs of Enter, Tab and digits.
// Throughout, the invariants of drill_invariants.h hold.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drill_fixture.h"
#include "drill_invariants.h"

namespace {

int runKeys(const std::string& keys, bool extendedPairs, int pictureEvery = 16) {
  drill::Drill d;
  drill::InvariantWatch watch(d.backend, d.console, d.trainer, pictureEvery);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (extendedPairs && keys[i] == '\0' && i + 1 < keys.size()) {
      d.backend.type(keys.substr(i, 2));
      ++i;
    } else {
      d.backend.type(keys.substr(i, 1));
    }
  }
  const int code = d.run();
  watch.finish();
  EXPECT_TRUE(d.stopMessage.empty()) << d.stopMessage;
  EXPECT_EQ(watch.violation(), "");
  return code;
}

TEST(BadInput, RandomByteStreamsEndCleanly) {
  std::mt19937 random(20261231);
  for (int stream = 0; stream < 60; ++stream) {
    std::string keys(1 + random() % 3000, '\0');
    for (char& key : keys) key = static_cast<char>(random() % 256);
    ASSERT_EQ(runKeys(keys, stream % 2 == 1), 0) << "stream " << stream;
  }
}

TEST(BadInput, StreamsBiasedTowardsTheKeysTheTrainerKnows) {
  // Mostly the keys that move the drill on, so that streams reach every screen; Esc is rare.
  const std::string alphabet = std::string(" \r\t012") + '\0' + "H;";
  std::mt19937 random(7);
  for (int stream = 0; stream < 60; ++stream) {
    std::string keys(200 + random() % 4000, ' ');
    for (char& key : keys)
      key = random() % 1000 == 0 ? '\x1b' : alphabet[random() % alphabet.size()];
    ASSERT_EQ(runKeys(keys, true), 0) << "stream " << stream;
  }
}

TEST(BadInput, AdversarialRuns) {
  const std::string cases[] = {
      std::string(2000, '\r'),                   // Enter forever: warnings, never an answer
      " " + std::string(500, '\t') + "1\r",      // Tab in the single layout does nothing
      " " + std::string(300, '1'),               // digits over and over into one cell
      std::string(" ") + std::string(64, '\0'),  // code 0 keys
      std::string(256, '\xff') + " 9\x1b",       // high codes
  };
  for (const std::string& keys : cases) EXPECT_EQ(runKeys(keys, false, 1), 0);
}

}  // namespace

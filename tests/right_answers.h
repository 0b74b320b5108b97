// The right outputs of every exercise, worked out from its circuit by hand, cell by cell, and
// the keys a pupil types for them: the digits with Tab between the cells, then Enter.
#pragma once

#include <string>

namespace drill {

inline constexpr const char* kRightDigits[24] = {
    "0",   "0",   "1",   "1",   "0",   "1",    // stage 1
    "0",   "1",   "0",   "0",   "1",   "1",    // stage 2
    "11",  "01",  "01",  "01",  "10",  "10",   // stage 3
    "100", "101", "101", "001", "001", "110",  // stage 4
};

inline std::string rightAnswerKeys(int exercise) {
  std::string keys;
  for (const char* digit = kRightDigits[exercise - 1]; *digit != '\0'; ++digit) {
    if (!keys.empty()) keys += '\t';
    keys += *digit;
  }
  return keys + '\r';
}

}  // namespace drill

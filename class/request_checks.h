// The door of the class server: every pupil's request is sized, decoded and validated here into a
// typed request, and nothing behind the door sees the raw body. The limits are named once, here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace class_server {

// --- Limits --------------------------------------------------------------------------------------
inline constexpr std::size_t kMaxBodyBytes = 4096;        // a pupil's request body
inline constexpr std::size_t kMaxFieldBytes = 256;        // one decoded form value
inline constexpr std::size_t kMaxFields = 16;             // fields in one form
inline constexpr int kMaxNameCharacters = 40;             // a pupil's name, in characters
inline constexpr std::int64_t kMaxSequence = 1000000000;  // a session's record numbers
inline constexpr int kMaxRun = 10000;                     // training runs of one session
inline constexpr double kMaxSeconds = 86400;              // seconds on one exercise
inline constexpr int kMaxEarlyEnters = 100000;            // Enters before the answer was complete
inline constexpr std::size_t kTokenHexDigits = 32;        // a session token: 128 random bits

// --- Forms ---------------------------------------------------------------------------------------

using Form = std::map<std::string, std::string, std::less<>>;

// A checked value or the reason it was refused, in words a developer of the page can act on.
template <typename Value>
struct Checked {
  std::optional<Value> value;
  std::string error;
  static Checked refuse(std::string why) { return {std::nullopt, std::move(why)}; }
};

// Decodes an application/x-www-form-urlencoded body: name=value pairs joined by '&', '+' for a
// space, %XX escapes. Refuses a malformed escape, a repeated or empty name, too many fields, a
// value longer than kMaxFieldBytes and any decoded control character.
Checked<Form> decodeForm(std::string_view body);

// --- Fields --------------------------------------------------------------------------------------

// Whether a text is a pupil's name: valid UTF-8 of 1..kMaxNameCharacters characters, each a letter
// of any script, a digit 0-9, a space, a hyphen or a dot, with at least one letter or digit and no
// space at either end.
bool isValidName(std::string_view text);

// Whether a text is a session token as the server makes them (kTokenHexDigits lower-case hex).
bool isToken(std::string_view text);

// Whether a key given matches the teacher's key, compared in time that depends only on the
// teacher's key's length, not on where they differ.
bool keysMatch(std::string_view given, std::string_view key);

// The kind of device a User-Agent names: "phone", "tablet" or "computer".
std::string deviceKind(std::string_view userAgent);

// --- Requests ------------------------------------------------------------------------------------

struct JoinRequest {
  std::string name;
};

enum class RecordKind { answer, results, leaving };

// One record of a pupil's drill. Which fields carry meaning depends on the kind: an answer has
// exercise..earlyEnters, the results have percent and mark, leaving has only the run.
struct RecordRequest {
  std::string session;
  std::int64_t sequence = 0;  // 1.. per session; with the session, the record's identity
  RecordKind kind = RecordKind::answer;
  int run = 0;           // the training run since the page opened, 1..
  int exercise = 0;      // 1..24
  int stage = 0;         // 1..4, the exercise's own
  std::string answer;    // the typed outputs in cell order, '0' and '1'
  std::string expected;  // the exercise's outputs in the same order
  bool right = false;    // answer == expected
  double seconds = 0;    // from the exercise's screen to the Enter
  int earlyEnters = 0;   // Enters before every cell was filled
  int percent = 0;       // results: 0..100
  int mark = 0;          // results: 5..1, 0 for the dunce's title
};

Checked<JoinRequest> checkJoin(std::string_view body);
Checked<RecordRequest> checkRecord(std::string_view body);

}  // namespace class_server

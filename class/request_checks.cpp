// The door of the class server: forms decoded, fields and ranges validated.
//
// Sections: forms, fields, requests.
#include "class/request_checks.h"

#include <locale.h>

#include <charconv>
#include <cwctype>

#include "trainer/exercise_stream.h"
#include "trainer/trainer.h"

namespace class_server {

// --- Forms ---------------------------------------------------------------------------------------

namespace {

// Returns -1 for anything but a hex digit; decodeComponent relies on that to detect a bad escape.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Decodes one name or value; false on a malformed escape or a control character.
bool decodeComponent(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: for %41 at index 0 the size has to be at least 3.
      if (i + 2 >= text.size()) return false;
      const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // The result is not looked at again as a special character, so %2B gives a plus sign and %26
      // an ampersand inside the value.
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so an escaped line break such as %0A is refused like a raw one. Bytes
    // from 0x80 up pass here; isValidName checks the UTF-8 of names.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    out += c;
    // The limit is on the decoded bytes, so an escape counts as one, not three.
    if (out.size() > kMaxFieldBytes) return false;
  }
  return true;
}

}  // namespace

Checked<Form> decodeForm(std::string_view body) {
  if (body.size() > kMaxBodyBytes) return Checked<Form>::refuse("the body is too long");
  Form form;
  // Without this the loop would see a single pair with no name and refuse an empty body.
  if (body.empty()) return {form, {}};
  std::size_t start = 0;
  // The bound includes body.size() so that a trailing & is seen as one more, empty pair and
  // refused for its missing name. Without one, the last end is body.size() and start moves past
  // it.
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    std::string name, value;
    // A pair without = is taken whole as the name, with an empty value. Only the first = splits,
    // so later ones stay in the value.
    if (!decodeComponent(pair.substr(0, equals), name) ||
        (equals != std::string_view::npos && !decodeComponent(pair.substr(equals + 1), value))) {
      return Checked<Form>::refuse(
          "a field is badly encoded, too long or holds a control character");
    }
    if (name.empty()) return Checked<Form>::refuse("a field has no name");
    if (form.size() == kMaxFields) return Checked<Form>::refuse("too many fields");
    // emplace leaves the first value in place and reports the repeat, so no later field can
    // silently replace an earlier one.
    if (!form.emplace(std::move(name), std::move(value)).second) {
      return Checked<Form>::refuse("a field is given twice");
    }
    start = end + 1;
  }
  return {std::move(form), {}};
}

// --- Fields --------------------------------------------------------------------------------------

namespace {

// Decodes one UTF-8 character at `at`, moving it on; -1 for an invalid, overlong or surrogate one.
long nextCharacter(std::string_view text, std::size_t& at) {
  // The caller must make sure that at is inside the text. It moves past each byte read, also on
  // failure.
  const unsigned char first = static_cast<unsigned char>(text[at++]);
  if (first < 0x80) return first;
  int length;
  long value;
  // The leading bits tell how many bytes follow, and the mask keeps the character's own bits. For
  // C3 A9 one byte follows: 3 shifted by 6 is C0, and with 29 from the second byte it makes E9.
  if ((first & 0xe0) == 0xc0) {
    length = 1, value = first & 0x1f;
  } else if ((first & 0xf0) == 0xe0) {
    length = 2, value = first & 0x0f;
  } else if ((first & 0xf8) == 0xf0) {
    length = 3, value = first & 0x07;
  } else {
    return -1;
  }
  for (int i = 0; i < length; ++i) {
    if (at >= text.size()) return -1;
    const unsigned char next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xc0) != 0x80) return -1;
    value = value << 6 | (next & 0x3f);
  }
  // The smallest value that needs each length, indexed by the number of following bytes. C0 80
  // decodes to 0, which is below 0x80, so it is refused as overlong.
  constexpr long kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
    return -1;
  }
  return value;
}

// Letters of every script, by the C library's Unicode tables (independent of the user's locale).
bool isLetter(long character) {
  // Made once, at the first call, and kept for the life of the process. Where the C library has no
  // such locale, only the ASCII letters count.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (unicode == locale_t{}) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  }
  return iswalpha_l(static_cast<wint_t>(character), unicode) != 0;
}

// The whole text must be the number: from_chars takes no leading space or plus, and the end test
// refuses anything after the digits. Leading zeros pass. A number out of range has already been
// written to out, so callers must go by the result.
bool parseInteger(std::string_view text, std::int64_t lowest, std::int64_t highest,
                  std::int64_t& out) {
  if (text.empty() || text.size() > 12) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size() && out >= lowest &&
         out <= highest;
}

// Seconds as digits with up to three decimals, as the page writes them.
bool parseSeconds(std::string_view text, double& out) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // A point must be followed by one to three digits, so 12. is refused; .5 fails below for its
  // empty whole part.
  if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 3)) return false;
  std::int64_t wholeValue = 0, fractionValue = 0;
  if (!parseInteger(whole, 0, static_cast<std::int64_t>(kMaxSeconds), wholeValue)) return false;
  if (!fraction.empty()) {
    // Checked by hand because parseInteger would accept a minus sign. After this, up to three
    // digits always fit 0 to 999, so its result needs no test.
    for (char c : fraction) {
      if (c < '0' || c > '9') return false;
    }
    parseInteger(fraction, 0, 999, fractionValue);
    // Scales the digits to thousandths: the 5 of 12.5 becomes 500, and the 07 of 3.07 becomes 70.
    fractionValue *= fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1;
  }
  out = static_cast<double>(wholeValue) + static_cast<double>(fractionValue) / 1000;
  // The whole part may equal the limit, so a fraction can still carry the sum over it.
  return out <= kMaxSeconds;
}

}  // namespace

// Counts characters, not bytes, so an accented letter is one. Spaces are allowed inside but not at
// the ends, and a name of only hyphens and dots is refused for want of a letter or digit.
bool isValidName(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  int characters = 0;
  bool letterOrDigit = false;
  // There is no step in the loop's head because nextCharacter moves at on.
  for (std::size_t at = 0; at < text.size();) {
    const long character = nextCharacter(text, at);
    if (character < 0 || ++characters > kMaxNameCharacters) return false;
    const bool digit = character >= '0' && character <= '9';
    if (digit || isLetter(character)) {
      letterOrDigit = true;
    } else if (character != ' ' && character != '-' && character != '.') {
      return false;
    }
  }
  return letterOrDigit;
}

// Upper-case hex digits are refused, so a token has just one spelling.
bool isToken(std::string_view text) {
  if (text.size() != kTokenHexDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Goes through the whole key without stopping at the first difference, so the time taken does not
// tell how much of the given text matched. A different length sets a bit from the start, and an
// empty key matches nothing.
bool keysMatch(std::string_view given, std::string_view key) {
  unsigned difference = given.size() == key.size() ? 0 : 1;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char other = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(other ^ key[i]);
  }
  return difference == 0 && !key.empty();
}

std::string deviceKind(std::string_view userAgent) {
  const auto has = [&](std::string_view word) { return userAgent.find(word) != userAgent.npos; };
  // Tablets come first because an iPad's user agent can also contain Mobile. For Android the word
  // decides: phones carry it and tablets usually do not.
  if (has("iPad") || has("Tablet") || (has("Android") && !has("Mobile"))) return "tablet";
  if (has("iPhone") || has("Mobile") || has("Android")) return "phone";
  return "computer";
}

// --- Requests ------------------------------------------------------------------------------------

namespace {

// Takes the fields of a form one by one; whatever is left at the end was not asked for.
class FieldReader {
 public:
  explicit FieldReader(Form form) : form_(std::move(form)) {}
  // Removes the field as it hands it over, which is what lets leftOver() find the fields nobody
  // asked for.
  std::optional<std::string> take(std::string_view name) {
    const auto found = form_.find(name);
    if (found == form_.end()) return std::nullopt;
    std::string value = std::move(found->second);
    form_.erase(found);
    return value;
  }
  // A missing field and a malformed or out-of-range one both give false, so the callers answer
  // them with the same message.
  bool integer(std::string_view name, std::int64_t lowest, std::int64_t highest,
               std::int64_t& out) {
    const std::optional<std::string> text = take(name);
    return text && parseInteger(*text, lowest, highest, out);
  }
  // Reads into 64 bits and narrows only once the value lies between two int bounds, so the cast
  // loses nothing.
  bool integer(std::string_view name, int lowest, int highest, int& out) {
    std::int64_t wide = 0;
    if (!integer(name, std::int64_t{lowest}, std::int64_t{highest}, wide)) return false;
    out = static_cast<int>(wide);
    return true;
  }
  // An empty result means that nothing is left: decodeForm refuses nameless fields, so no field's
  // name can be mistaken for it.
  std::string leftOver() const { return form_.empty() ? std::string() : form_.begin()->first; }

 private:
  Form form_;
};

// True for an empty text as well; checkRecord compares the length with the expected outputs first.
bool isSignals(std::string_view text) {
  for (char c : text) {
    if (c != '0' && c != '1') return false;
  }
  return true;
}

}  // namespace

Checked<JoinRequest> checkJoin(std::string_view body) {
  Checked<Form> form = decodeForm(body);
  if (!form.value) return Checked<JoinRequest>::refuse(form.error);
  FieldReader fields(std::move(*form.value));
  std::optional<std::string> name = fields.take("name");
  if (!name) return Checked<JoinRequest>::refuse("the name is missing");
  if (!isValidName(*name)) {
    return Checked<JoinRequest>::refuse(
        "a name is 1 to 40 letters, digits, spaces, hyphens and dots");
  }
  // Asked only after every known field has been taken, or a valid one would be reported as
  // unknown.
  if (const std::string extra = fields.leftOver(); !extra.empty()) {
    return Checked<JoinRequest>::refuse("unknown field: " + extra);
  }
  return {JoinRequest{std::move(*name)}, {}};
}

// Checks the common fields first, then those of the kind. A field belonging to another kind, such
// as an exercise in a results record, is never taken and is refused at the end as unknown.
Checked<RecordRequest> checkRecord(std::string_view body) {
  using Refuse = Checked<RecordRequest>;
  Checked<Form> form = decodeForm(body);
  if (!form.value) return Refuse::refuse(form.error);
  FieldReader fields(std::move(*form.value));
  RecordRequest record;
  std::optional<std::string> session = fields.take("session");
  if (!session || !isToken(*session)) return Refuse::refuse("the session is missing or not one");
  record.session = std::move(*session);
  // The first bound is written as 64-bit to pick the overload that fills a 64-bit sequence.
  if (!fields.integer("sequence", std::int64_t{1}, kMaxSequence, record.sequence)) {
    return Refuse::refuse("sequence: a whole number from 1");
  }
  if (!fields.integer("run", 1, kMaxRun, record.run)) {
    return Refuse::refuse("run: a whole number from 1");
  }
  const std::optional<std::string> kind = fields.take("kind");
  // A missing kind compares unequal to all three words and so ends in the last refusal.
  if (kind == "answer") {
    record.kind = RecordKind::answer;
    // The range is settled before the exercise is passed to stageOf and expectedOutputs.
    // lessonJson also depends on it, as it uses exercise - 1 and stage - 1 as indexes into its
    // tallies.
    if (!fields.integer("exercise", 1, 24, record.exercise)) {
      return Refuse::refuse("exercise: 1 to 24");
    }
    if (!fields.integer("stage", 1, 4, record.stage) ||
        record.stage != trainer::ExerciseStream::stageOf(record.exercise)) {
      return Refuse::refuse("stage: the exercise's own, 1 to 4");
    }
    const std::string expected = trainer::ExerciseStream::expectedOutputs(record.exercise);
    std::optional<std::string> answer = fields.take("answer");
    if (!answer || answer->size() != expected.size() || !isSignals(*answer)) {
      return Refuse::refuse("answer: one 0 or 1 per answer cell of the exercise");
    }
    // The sender's copy must equal the trainer's own outputs; a missing field compares unequal and
    // is refused too.
    if (fields.take("expected") != expected) {
      return Refuse::refuse("expected: not the exercise's outputs");
    }
    int right = 0;
    // The verdict is worked out again here: with 0110 expected, an answer of 0111 is accepted only
    // with right given as 0.
    if (!fields.integer("right", 0, 1, right) || (right == 1) != (*answer == expected)) {
      return Refuse::refuse("right: 1 when the answer is the expected one, else 0");
    }
    const std::optional<std::string> seconds = fields.take("seconds");
    if (!seconds || !parseSeconds(*seconds, record.seconds)) {
      return Refuse::refuse("seconds: 0 to 86400, up to three decimals");
    }
    if (!fields.integer("early", 0, kMaxEarlyEnters, record.earlyEnters)) {
      return Refuse::refuse("early: a whole number from 0");
    }
    // Moved out only now, since the comparison with expected above still needed the answer.
    record.answer = std::move(*answer);
    record.expected = expected;
    record.right = right == 1;
  } else if (kind == "results") {
    record.kind = RecordKind::results;
    if (!fields.integer("percent", 0, 100, record.percent)) {
      return Refuse::refuse("percent: 0 to 100");
    }
    // The mark is recomputed from the percent with the function that lessonJson uses for
    // unfinished runs, so both follow one scale.
    if (!fields.integer("mark", 0, 5, record.mark) ||
        record.mark != trainer::markForPercent(static_cast<float>(record.percent))) {
      return Refuse::refuse("mark: the one the percent earns");
    }
  } else if (kind == "leaving") {
    record.kind = RecordKind::leaving;
  } else {
    return Refuse::refuse("kind: answer, results or leaving");
  }
  if (const std::string extra = fields.leftOver(); !extra.empty()) {
    return Refuse::refuse("unknown field: " + extra);
  }
  return {std::move(record), {}};
}

}  // namespace class_server

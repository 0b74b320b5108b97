// The class server's door: forms, names, records, the teacher's key, device kinds and the rate.
#include "class/request_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "class/rate_limiter.h"
#include "right_answers.h"

namespace class_server {
namespace {

// --- Names ---------------------------------------------------------------------------------------

struct NameCase {
  // Points to text owned elsewhere. The strings built in the test must therefore be declared
  // before the table and outlive it.
  const char* name;
  bool valid;
};

// Besides the permitted characters, a name needs at least one letter or digit, so "---" and ". ."
// fail, and it may not begin or end with a space. Invalid UTF-8 is refused rather than repaired.
TEST(ClassNames, LettersOfAnyScriptDigitsSpacesHyphensAndDots) {
  const std::string forty(40, 'a');
  // The limit of 40 counts characters, not bytes: forty of these letters take 80 bytes and pass,
  // and one more is refused.
  std::string fortyCyrillic, fortyOneCyrillic;
  for (int i = 0; i < 40; ++i) fortyCyrillic += "ж";
  fortyOneCyrillic = fortyCyrillic + "ж";
  const NameCase cases[] = {
      {"Маша", true},
      {"Иванова Мария", true},
      {"Анна-Мария", true},
      {"А. С. Пушкин", true},
      {"Ёжик 2", true},
      {"Ali 7b", true},
      {"李伟", true},
      {"Ελένη", true},
      {"x", true},
      {"7", true},
      {forty.c_str(), true},
      {fortyCyrillic.c_str(), true},
      {fortyOneCyrillic.c_str(), false},
      {"", false},
      {" Маша", false},
      {"Маша ", false},
      {"---", false},
      {". .", false},
      {"<b>x</b>", false},
      {"<img src=x onerror=alert(1)>", false},
      {"Маша!", false},
      {"a_b", false},
      {"a\tb", false},
      {"a\nb", false},
      {"😀", false},
      {"\xff", false},          // not UTF-8
      {"\xc0\xaf", false},      // an overlong '/'
      {"\xed\xa0\x80", false},  // a surrogate
      {"\xd0", false},          // cut in the middle of a character
  };
  for (const NameCase& each : cases) {
    EXPECT_EQ(isValidName(each.name), each.valid) << '"' << each.name << '"';
  }
}

// --- Forms ---------------------------------------------------------------------------------------

TEST(ClassForms, DecodesEscapesAndRefusesWhatIsMalformed) {
  // Escapes stand for bytes, which together form the UTF-8 text, and "+" becomes a space. A field
  // with nothing after "=" and a field without "=" both get an empty value.
  const Checked<Form> form = decodeForm("name=%D0%9C%D0%B0%D1%88%D0%B0+2&x=&y");
  ASSERT_TRUE(form.value) << form.error;
  EXPECT_EQ(form.value->at("name"), "Маша 2");
  EXPECT_EQ(form.value->at("x"), "");
  EXPECT_EQ(form.value->at("y"), "");

  // These are escapes that are cut short or not hexadecimal, repeated names, empty names, empty
  // fields, and control characters, whether raw or escaped.
  const char* refused[] = {
      "a=%",      "a=%4",  "a=%zz", "a=1&a=2", "=1",      "&",
      "a=1&&b=2", "a=%00", "a=%0a", "a=\x01",  "%3d=1&=", "a=%7f",
  };
  for (const char* body : refused) {
    EXPECT_FALSE(decodeForm(body).value) << body;
  }
  std::string many;
  // The loop runs once more than the limit allows. The names all differ and the last "&" is
  // removed, so that neither a repeated name nor an empty field can be the cause of the refusal.
  for (std::size_t i = 0; i <= kMaxFields; ++i) many += "f" + std::to_string(i) + "=1&";
  many.pop_back();
  EXPECT_FALSE(decodeForm(many).value);
  // The limit is inclusive: a value of exactly kMaxFieldBytes is taken and one byte more is
  // refused.
  EXPECT_FALSE(decodeForm("a=" + std::string(kMaxFieldBytes + 1, 'b')).value);
  EXPECT_TRUE(decodeForm("a=" + std::string(kMaxFieldBytes, 'b')).value);
  EXPECT_FALSE(decodeForm(std::string(kMaxBodyBytes + 1, 'a')).value);
}

// The name is checked after decoding, so markup hidden in escapes is refused like plain markup. An
// extra field makes the whole request fail instead of being ignored.
TEST(ClassJoin, TakesANameAndNothingElse) {
  EXPECT_EQ(checkJoin("name=%D0%9C%D0%B0%D1%88%D0%B0").value->name, "Маша");
  EXPECT_FALSE(checkJoin("").value);
  EXPECT_FALSE(checkJoin("name=").value);
  EXPECT_FALSE(checkJoin("name=%3Cb%3Ex%3C%2Fb%3E").value);
  EXPECT_FALSE(checkJoin("name=Masha&admin=1").value);
}

// --- Records -------------------------------------------------------------------------------------

const std::string kSession = "0123456789abcdef0123456789abcdef";

// A right answer to an exercise, as the page sends it.
std::string answerBody(int exercise, const std::string& answer, const std::string& extra = "") {
  // Exercises count from 1 and the table from 0.
  const std::string expected = drill::kRightDigits[exercise - 1];
  // Six exercises make a stage: exercise 6 gives 5 / 6 + 1 = 1, exercise 7 gives 2 and exercise 24
  // gives 4. The right flag comes from comparing the answers, so a wrong answer also makes a
  // consistent record.
  return "session=" + kSession +
         "&sequence=7&run=2&kind=answer&exercise=" + std::to_string(exercise) +
         "&stage=" + std::to_string((exercise - 1) / 6 + 1) + "&answer=" + answer +
         "&expected=" + expected + "&right=" + (answer == expected ? "1" : "0") +
         "&seconds=12.25&early=1" + extra;
}

TEST(ClassRecords, EveryExercisesRightAndWrongAnswersAreTaken) {
  for (int exercise = 1; exercise <= 24; ++exercise) {
    const std::string right = drill::kRightDigits[exercise - 1];
    std::string wrong = right;
    // Flipping only the last digit keeps the answer's length and its digits 0 and 1, so that the
    // record stays well formed and differs in rightness alone.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    for (const std::string& answer : {right, wrong}) {
      const Checked<RecordRequest> checked = checkRecord(answerBody(exercise, answer));
      // This has to stop the test on failure, because the next line dereferences the value.
      ASSERT_TRUE(checked.value) << exercise << ": " << checked.error;
      const RecordRequest& record = *checked.value;
      EXPECT_EQ(record.kind, RecordKind::answer);
      EXPECT_EQ(record.session, kSession);
      EXPECT_EQ(record.sequence, 7);
      EXPECT_EQ(record.run, 2);
      EXPECT_EQ(record.exercise, exercise);
      EXPECT_EQ(record.answer, answer);
      EXPECT_EQ(record.expected, right);
      EXPECT_EQ(record.right, answer == right);
      EXPECT_DOUBLE_EQ(record.seconds, 12.25);
      EXPECT_EQ(record.earlyEnters, 1);
    }
  }
}

// The text in what names the case in a failure message, where the long body would be hard to tell
// apart.
struct RefusedRecord {
  const char* what;
  std::string body;
};

// Beyond the form of each field, the fields must agree with one another: the stage with the
// exercise, the answer's length and the expected digits with the exercise, the right flag with the
// two answers, and the mark with the percent. A client's own claim about any of these is not
// enough.
TEST(ClassRecords, BadFieldsAndRangesAreRefused) {
  // A valid beginning that most cases share, so that the refusal comes from what follows it.
  const std::string head = "session=" + kSession + "&sequence=1&run=1";
  const RefusedRecord cases[] = {
      {"no session", "sequence=1&run=1&kind=leaving"},
      {"a short session", "session=0123&sequence=1&run=1&kind=leaving"},
      {"an upper-case session",
       "session=0123456789ABCDEF0123456789abcdef&sequence=1&run=1&kind=leaving"},
      {"sequence 0", "session=" + kSession + "&sequence=0&run=1&kind=leaving"},
      {"a negative sequence", "session=" + kSession + "&sequence=-1&run=1&kind=leaving"},
      {"a huge sequence", "session=" + kSession + "&sequence=99999999999&run=1&kind=leaving"},
      {"run 0", "session=" + kSession + "&sequence=1&run=0&kind=leaving"},
      {"an unknown kind", head + "&kind=delete"},
      {"exercise 0",
       answerBody(1, "0").replace(answerBody(1, "0").find("exercise=1"), 10, "exercise=0")},
      {"exercise 25",
       head + "&kind=answer&exercise=25&stage=4&answer=000&expected=000&right=1&seconds=1&early=0"},
      {"the wrong stage",
       head + "&kind=answer&exercise=7&stage=1&answer=0&expected=0&right=1&seconds=1&early=0"},
      {"a short answer",
       head + "&kind=answer&exercise=13&stage=3&answer=1&expected=11&right=0&seconds=1&early=0"},
      {"a long answer",
       head + "&kind=answer&exercise=1&stage=1&answer=00&expected=0&right=0&seconds=1&early=0"},
      {"an answer of 2",
       head + "&kind=answer&exercise=1&stage=1&answer=2&expected=0&right=0&seconds=1&early=0"},
      {"expected not the exercise's",
       head + "&kind=answer&exercise=1&stage=1&answer=1&expected=1&right=1&seconds=1&early=0"},
      {"right for a wrong answer",
       head + "&kind=answer&exercise=1&stage=1&answer=1&expected=0&right=1&seconds=1&early=0"},
      {"wrong for a right answer",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=0&seconds=1&early=0"},
      {"negative seconds",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1&seconds=-1&early=0"},
      {"seconds of a day and more",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1&seconds=86401&early=0"},
      {"seconds not a number",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1&seconds=NaN&early=0"},
      {"seconds with four decimals",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1&seconds=1.2345&early=0"},
      {"no early count",
       head + "&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1&seconds=1"},
      {"percent 101", head + "&kind=results&percent=101&mark=5"},
      {"a mark the percent does not earn", head + "&kind=results&percent=50&mark=5"},
      {"an unknown field", head + "&kind=leaving&admin=1"},
      {"a field twice", head + "&kind=leaving&kind=leaving"},
  };
  for (const RefusedRecord& each : cases) {
    const Checked<RecordRequest> checked = checkRecord(each.body);
    EXPECT_FALSE(checked.value) << each.what;
    // A refusal must also give a reason.
    EXPECT_FALSE(checked.error.empty()) << each.what;
  }
}

TEST(ClassRecords, ResultsCarryTheMarkTheirPercentEarns) {
  // The mark bands: 95-100 five, 86-94 four, 50-85 three, 20-49 two, 1-19 one, 0 the dunce's.
  const std::pair<int, int> cases[] = {{100, 5}, {95, 5}, {94, 4}, {86, 4}, {85, 3}, {50, 3},
                                       {49, 2},  {20, 2}, {19, 1}, {4, 1},  {0, 0}};
  // The pairs sit on both sides of each band's border, such as 95 and 94 or 50 and 49, where a
  // comparison that is off by one would show.
  for (const auto& [percent, mark] : cases) {
    const std::string head = "session=" + kSession + "&sequence=3&run=1&kind=results";
    const Checked<RecordRequest> checked =
        checkRecord(head + "&percent=" + std::to_string(percent) + "&mark=" + std::to_string(mark));
    ASSERT_TRUE(checked.value) << percent << ": " << checked.error;
    EXPECT_EQ(checked.value->percent, percent);
    EXPECT_EQ(checked.value->mark, mark);
    // Picks a neighbouring mark that still lies within 0 to 5: 5 becomes 4, and any other mark
    // goes up by one. The second request therefore fails only because the mark does not fit the
    // percent.
    const int otherMark = mark == 5 ? 4 : mark + 1;
    EXPECT_FALSE(checkRecord(head + "&percent=" + std::to_string(percent) +
                             "&mark=" + std::to_string(otherMark))
                     .value)
        << percent;
  }
}

// --- The key, devices, the rate ------------------------------------------------------------------

TEST(ClassKeys, OnlyTheWholeKeyMatches) {
  const std::string key = "c335c16fcf77eab2f5567f15bd054e6f";
  EXPECT_TRUE(keysMatch(key, key));
  EXPECT_FALSE(keysMatch("", key));
  // A correct beginning is not enough, and neither is the whole key with something after it.
  EXPECT_FALSE(keysMatch(key.substr(0, 31), key));
  EXPECT_FALSE(keysMatch(key + "0", key));
  std::string last = key;
  // Only the final character differs, which a comparison that stops early would miss.
  last.back() = '0';
  EXPECT_FALSE(keysMatch(last, key));
  EXPECT_FALSE(keysMatch(std::string(key.size(), '\0'), key));
  EXPECT_FALSE(keysMatch("", ""));
}

// Among the Android agents the word "Mobile" makes the difference: with it the device is a phone,
// without it a tablet. An empty agent counts as a computer.
TEST(ClassDevices, KindFromTheUserAgent) {
  const std::pair<const char*, const char*> cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0", "computer"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0 Safari/537.36",
       "computer"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
       "Gecko) Version/17.1 Mobile/15E148 Safari/604.1",
       "phone"},
      {"Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0 Mobile Safari/537.36",
       "phone"},
      {"Mozilla/5.0 (Linux; Android 13; SM-X200) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0 Safari/537.36",
       "tablet"},
      {"Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15", "tablet"},
      {"", "computer"},
  };
  for (const auto& [agent, kind] : cases) EXPECT_EQ(deviceKind(agent), kind) << agent;
}

TEST(ClassRate, ABurstThenTheSteadyPace) {
  RateLimiter limiter(10, 2);  // 10 at once, then 2 a second
  // The test passes in its own times, so it never has to wait and does not depend on the machine's
  // speed.
  const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.allow("10.0.0.5", start)) << i;
  EXPECT_FALSE(limiter.allow("10.0.0.5", start));
  EXPECT_TRUE(limiter.allow("10.0.0.6", start)) << "another client has a bucket of its own";
  // At 2 a second, 400 ms bring 0.8 of a request, which is not enough; 500 ms bring exactly one,
  // and the next call at the same moment finds nothing left. The refusal at 400 ms must not use up
  // what has gathered, or the call at 500 ms would fail.
  EXPECT_FALSE(limiter.allow("10.0.0.5", start + std::chrono::milliseconds(400)));
  EXPECT_TRUE(limiter.allow("10.0.0.5", start + std::chrono::milliseconds(500)));
  EXPECT_FALSE(limiter.allow("10.0.0.5", start + std::chrono::milliseconds(500)));
  // A long pause refills the bucket to the burst, no further.
  const auto later = start + std::chrono::hours(1);
  // An hour at 2 a second would bring 7200 requests, but only the burst of 10 is available and the
  // eleventh is refused.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.allow("10.0.0.5", later)) << i;
  EXPECT_FALSE(limiter.allow("10.0.0.5", later));
}

}  // namespace
}  // namespace class_server

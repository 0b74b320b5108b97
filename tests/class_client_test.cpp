// The lab computer's class client against a scripted server, on a clock the test moves: records
// sent in order with their (session, sequence) key, kept until confirmed, sent again after
// failures with a growing pause, a lost confirmation that counts once, a 429's wait, a 403's new
// join, a refused record dropped; the forms as the class server's own door reads them; the
// sender's thread that never holds up the drill and its bounded end; the address and the name.
#include "app/class_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/class_address.h"
#include "app/class_sender.h"
#include "app/pupil_name.h"
#include "class/request_checks.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = ClassClient::Clock;
using Outcome = ClassReply::Outcome;

const std::string kSessionA = "0123456789abcdef0123456789abcdef";
const std::string kSessionB = "fedcba9876543210fedcba9876543210";

// A class server as the client sees it: what it stores, keyed by (session, sequence) as the real
// one does, and what it answers, scripted request by request.
class ScriptedServer final : public ClassTransport {
 public:
  enum class Behaviour { answer, down, storeButLoseReply, busy, forgetSessions, refuse };

  ClassReply join(std::string_view body) override {
    requests.push_back(std::string(body));
    const Behaviour behaviour = next();
    if (behaviour == Behaviour::down) return {Outcome::failed, {}, 0s, "no answer"};
    if (behaviour == Behaviour::busy) return {Outcome::wait, {}, 3s, "HTTP 429"};
    if (behaviour == Behaviour::refuse) return {Outcome::refused, {}, 0s, "HTTP 400: a name"};
    const std::string session = joins++ == 0 ? kSessionA : kSessionB;
    sessions.push_back(session);
    return {Outcome::confirmed, session, 0s, {}};
  }

  ClassReply record(std::string_view body, std::int64_t sequence) override {
    requests.push_back(std::string(body));
    const Behaviour behaviour = next();
    if (behaviour == Behaviour::down) return {Outcome::failed, {}, 0s, "no answer"};
    if (behaviour == Behaviour::busy) return {Outcome::wait, {}, 3s, "HTTP 429"};
    if (behaviour == Behaviour::refuse) return {Outcome::refused, {}, 0s, "HTTP 400: exercise"};
    if (behaviour == Behaviour::forgetSessions) {
      sessions.clear();
      return {Outcome::joinAgain, {}, 0s, "HTTP 403"};
    }
    const class_server::Checked<class_server::RecordRequest> checked =
        class_server::checkRecord(body);
    EXPECT_TRUE(checked.value) << body << ": " << checked.error;
    if (!checked.value) return {Outcome::refused, {}, 0s, checked.error};
    EXPECT_EQ(checked.value->sequence, sequence);
    bool known = false;
    for (const std::string& session : sessions) known |= session == checked.value->session;
    if (!known) return {Outcome::joinAgain, {}, 0s, "HTTP 403"};
    stored.emplace(std::make_pair(checked.value->session, sequence), std::string(body));
    if (behaviour == Behaviour::storeButLoseReply) return {Outcome::failed, {}, 0s, "cut"};
    return {Outcome::confirmed, {}, 0s, {}};
  }

  void cancel() override {}

  // The behaviours of the coming requests, then answers.
  std::vector<Behaviour> script;
  std::vector<std::string> requests;
  std::vector<std::string> sessions;  // the ones the server knows
  int joins = 0;
  std::map<std::pair<std::string, std::int64_t>, std::string> stored;

 private:
  Behaviour next() {
    if (script.empty()) return Behaviour::answer;
    const Behaviour behaviour = script.front();
    script.erase(script.begin());
    return behaviour;
  }
};

trainer::AnswerRecord answer(int exercise, std::string typed, std::string expected,
                             std::int64_t milliseconds = 4500, int early = 0) {
  const bool right = typed == expected;
  return {1,
          exercise,
          (exercise - 1) / 6 + 1,
          std::move(typed),
          std::move(expected),
          right,
          milliseconds,
          early};
}

// Steps the client until nothing is due before `until`; the moments of its requests.
std::vector<Clock::time_point> runUntil(ClassClient& client, ScriptedServer& server,
                                        Clock::time_point& now, Clock::time_point until) {
  std::vector<Clock::time_point> moments;
  while (now <= until) {
    const std::size_t before = server.requests.size();
    const Clock::time_point next = client.step(now);
    if (server.requests.size() > before) moments.push_back(now);
    if (next == Clock::time_point::max()) break;
    if (next > now) now = next;
  }
  return moments;
}

TEST(ClassClient, JoinsOnceAndSendsEveryRecordInOrderWithItsSequence) {
  ScriptedServer server;
  ClassClient client(server, "Маша Иванова");
  client.add(answer(1, "0", "0", 1001));
  client.add(answer(17, "11", "10", 12345, 2));
  client.add(trainer::ResultsRecord{1, 91, 4});
  client.add(trainer::LeavingRecord{2});
  Clock::time_point now{};
  runUntil(client, server, now, now + 1h);
  const std::vector<std::string> expected = {
      "name=%D0%9C%D0%B0%D1%88%D0%B0%20%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2%D0%B0",
      "session=" + kSessionA +
          "&sequence=1&run=1&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1"
          "&seconds=1.001&early=0",
      "session=" + kSessionA +
          "&sequence=2&run=1&kind=answer&exercise=17&stage=3&answer=11&expected=10&right=0"
          "&seconds=12.345&early=2",
      "session=" + kSessionA + "&sequence=3&run=1&kind=results&percent=91&mark=4",
      "session=" + kSessionA + "&sequence=4&run=2&kind=leaving",
  };
  EXPECT_EQ(server.requests, expected);
  EXPECT_EQ(server.stored.size(), 4u);
  EXPECT_EQ(client.unconfirmed(), 0u);
  // The join's name is the one the server's door reads back.
  const auto join = class_server::checkJoin(expected[0]);
  ASSERT_TRUE(join.value);
  EXPECT_EQ(join.value->name, "Маша Иванова");
}

TEST(ClassClient, NothingWaitingMeansNoRequestAndNoWake) {
  ScriptedServer server;
  ClassClient client(server, "Петя");
  EXPECT_EQ(client.step(Clock::time_point{}), Clock::time_point::max());
  EXPECT_TRUE(server.requests.empty()) << "no join before there is something to send";
}

// A spread that keeps every pause whole.
double wholePauses() {
  return 1.0;
}

TEST(ClassClient, FailuresAreRetriedAfterPausesThatDoubleUpToFourSeconds) {
  using B = ScriptedServer::Behaviour;
  ScriptedServer server;
  server.script = {B::answer, B::down, B::down, B::down, B::down, B::down, B::down, B::down};
  ClassClient client(server, "Петя", wholePauses);
  client.add(answer(1, "0", "0"));
  client.add(answer(2, "0", "0"));
  const Clock::time_point start{};
  Clock::time_point now = start;
  const std::vector<Clock::time_point> moments = runUntil(client, server, now, start + 1h);
  // The join and the first try at once, then after 0.25, 0.5, 1, 2, 4, 4 and 4 s; the record
  // then confirmed, and the next one sent at once.
  const std::vector<Clock::duration> expected = {0ms,    0ms,    250ms,   750ms,   1750ms,
                                                 3750ms, 7750ms, 11750ms, 15750ms, 15750ms};
  ASSERT_EQ(moments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(moments[i] - start, expected[i]) << "request " << i;
  }
  EXPECT_EQ(server.stored.size(), 2u);
  // After a success the pause starts from its first length again.
  server.script = {B::down, B::down};
  client.add(answer(3, "1", "1"));
  const Clock::time_point later = now + 1min;
  now = later;
  const std::vector<Clock::time_point> again = runUntil(client, server, now, later + 1h);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1] - later, 250ms);
  EXPECT_EQ(again[2] - later, 750ms);
}

// A lab's computers that lost the server together come back spread over the pause's second half,
// each on its own draw, rather than all at one moment.
TEST(ClassClient, PausesAreSpreadOverTheirSecondHalfSoThatALabDoesNotRetryInStep) {
  using B = ScriptedServer::Behaviour;
  const auto firstRetry = [](ClassClient::Spread spread) {
    ScriptedServer server;
    server.script = {B::answer, B::down, B::down};
    ClassClient client(server, "Петя", std::move(spread));
    client.add(answer(1, "0", "0"));
    const Clock::time_point start{};
    Clock::time_point now = start;
    const std::vector<Clock::time_point> moments = runUntil(client, server, now, start + 1h);
    EXPECT_EQ(moments.size(), 4u);  // the join, the try that failed, two retries
    return std::make_pair(moments.at(2) - start, moments.at(3) - moments.at(2));
  };
  // The drawn part decides how much of the pause is kept: none of the half, half of it, all.
  const struct {
    double drawn;
    Clock::duration first, second;
  } cases[] = {{0.0, 125ms, 250ms},
               {0.5, 187500us, 375ms},
               {1.0, 250ms, 500ms},
               {-3.0, 125ms, 250ms},
               {7.0, 250ms, 500ms}};
  for (const auto& c : cases) {
    const auto [first, second] = firstRetry([&c] { return c.drawn; });
    EXPECT_EQ(first, c.first) << "drawn " << c.drawn;
    EXPECT_EQ(second, c.second) << "drawn " << c.drawn;
  }
  // Thirty computers with the random spread: every retry within its bounds, and not in step.
  std::set<Clock::duration::rep> moments;
  for (int computer = 0; computer < 30; ++computer) {
    const auto [first, second] = firstRetry(ClassClient::randomSpread());
    EXPECT_GE(first, 125ms);
    EXPECT_LE(first, 250ms);
    EXPECT_GE(second, 250ms);
    EXPECT_LE(second, 500ms);
    moments.insert(first.count());
  }
  EXPECT_GE(moments.size(), 20u) << "thirty computers came back at only a few moments";
}

TEST(ClassClient, AConfirmationLostAfterTheRecordWasStoredCountsOnce) {
  using B = ScriptedServer::Behaviour;
  ScriptedServer server;
  server.script = {B::answer, B::storeButLoseReply, B::down};
  ClassClient client(server, "Петя");
  client.add(answer(5, "0", "0"));
  client.add(answer(6, "1", "1"));
  Clock::time_point now{};
  runUntil(client, server, now, now + 1h);
  // Record 1 was sent three times (stored, then lost on the way back, then the server gone).
  EXPECT_EQ(server.requests.size(), 5u);
  EXPECT_EQ(server.stored.size(), 2u) << "one row per (session, sequence)";
  EXPECT_EQ(server.requests[1], server.requests[2]);
  EXPECT_EQ(server.requests[2], server.requests[3]);
  EXPECT_EQ(client.unconfirmed(), 0u);
}

TEST(ClassClient, A429WaitsAsAskedAndA403JoinsAgainWithTheSameRecords) {
  using B = ScriptedServer::Behaviour;
  ScriptedServer server;
  server.script = {B::answer, B::busy, B::answer, B::forgetSessions};
  ClassClient client(server, "Петя");
  client.add(answer(1, "0", "0"));
  client.add(answer(2, "0", "0"));
  const Clock::time_point start{};
  Clock::time_point now = start;
  const std::vector<Clock::time_point> moments = runUntil(client, server, now, start + 1h);
  // join, record 1 (429), record 1 after 3 s, record 2 (403), join, record 2 again.
  ASSERT_EQ(moments.size(), 6u);
  EXPECT_EQ(moments[2] - start, 3s);
  EXPECT_EQ(server.requests[4].substr(0, 5), "name=");
  EXPECT_EQ(server.requests[5], "session=" + kSessionB + server.requests[3].substr(8 + 32));
  EXPECT_EQ(client.session(), kSessionB);
  EXPECT_EQ(server.stored.count({kSessionB, 2}), 1u);
  EXPECT_EQ(client.unconfirmed(), 0u);
}

TEST(ClassClient, ARefusedRecordIsDroppedAndARefusedNameEndsTheSending) {
  using B = ScriptedServer::Behaviour;
  {
    ScriptedServer server;
    server.script = {B::answer, B::refuse};
    ClassClient client(server, "Петя");
    std::vector<std::string> problems;
    client.onProblem = [&](const std::string& line) { problems.push_back(line); };
    client.add(answer(1, "0", "0"));
    client.add(answer(2, "0", "0"));
    Clock::time_point now{};
    runUntil(client, server, now, now + 1h);
    EXPECT_EQ(server.requests.size(), 3u) << "the refused one is not sent again";
    EXPECT_EQ(server.stored.count({kSessionA, 2}), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("refused a record"), std::string::npos) << problems[0];
  }
  {
    ScriptedServer server;
    server.script = {B::refuse};
    ClassClient client(server, "Петя");
    client.onProblem = [](const std::string&) {};
    client.add(answer(1, "0", "0"));
    Clock::time_point now{};
    runUntil(client, server, now, now + 1h);
    client.add(answer(2, "0", "0"));
    EXPECT_EQ(client.step(now + 1h), Clock::time_point::max());
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(client.unconfirmed(), 0u);
  }
}

TEST(ClassClient, FormsCarrySecondsWithThreeDecimalsAndEncodeEveryOtherByte) {
  struct Case {
    std::int64_t milliseconds;
    const char* seconds;
  };
  for (const Case c : {Case{0, "0.000"}, Case{59, "0.059"}, Case{1001, "1.001"},
                       Case{60000, "60.000"}, Case{86400000, "86400.000"}}) {
    const std::string fields = recordFields(answer(1, "0", "0", c.milliseconds));
    EXPECT_NE(fields.find(std::string("&seconds=") + c.seconds + "&"), std::string::npos) << fields;
    const auto checked =
        class_server::checkRecord("session=" + kSessionA + "&sequence=1&" + fields);
    ASSERT_TRUE(checked.value) << checked.error;
    EXPECT_EQ(checked.value->seconds, static_cast<double>(c.milliseconds) / 1000);
  }
  EXPECT_EQ(formValue("a-b.c_d~e"), "a-b.c_d~e");
  EXPECT_EQ(formValue("a b&c=d+e%"), "a%20b%26c%3Dd%2Be%25");
  EXPECT_EQ(formValue("Ё"), "%D0%81");
}

// Every kind of record as its fields, each one taken by the server's door.
TEST(ClassClient, FormsOfEveryKind) {
  struct Case {
    trainer::DrillRecord record;
    const char* fields;
  };
  const Case cases[] = {
      {trainer::AnswerRecord{7, 13, 3, "10", "11", false, 3500, 2},
       "run=7&kind=answer&exercise=13&stage=3&answer=10&expected=11&right=0&seconds=3.500&early=2"},
      {trainer::AnswerRecord{1, 24, 4, "110", "110", true, 12034, 0},
       "run=1&kind=answer&exercise=24&stage=4&answer=110&expected=110&right=1&seconds=12.034&"
       "early=0"},
      // Two wrong answers: 91 percent, the mark 4.
      {trainer::ResultsRecord{4, 91, 4}, "run=4&kind=results&percent=91&mark=4"},
      {trainer::ResultsRecord{10, 0, 0}, "run=10&kind=results&percent=0&mark=0"},
      {trainer::LeavingRecord{13}, "run=13&kind=leaving"},
  };
  for (const Case& c : cases) {
    const std::string fields = recordFields(c.record);
    EXPECT_EQ(fields, c.fields);
    const auto checked =
        class_server::checkRecord("session=" + kSessionA + "&sequence=1&" + fields);
    EXPECT_TRUE(checked.value) << fields << ": " << checked.error;
  }
}

// --- The sender's thread -------------------------------------------------------------------------

// A transport whose requests the test holds and lets go, and that confirms them then.
class HeldServer final : public ClassTransport {
 public:
  ClassReply join(std::string_view) override { return {Outcome::confirmed, kSessionA, 0s, {}}; }
  ClassReply record(std::string_view body, std::int64_t) override {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return !held || cancelled; });
    --inside;
    if (cancelled || down) return {Outcome::failed, {}, 0s, "cut"};
    bodies.push_back(std::string(body));
    return {Outcome::confirmed, {}, 0s, {}};
  }
  void cancel() override {
    std::lock_guard lock(mutex);
    cancelled = true;
    changed.notify_all();
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  void waitInside() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return inside > 0; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool held = true;
  bool cancelled = false;
  bool down = false;
  int inside = 0;
  std::vector<std::string> bodies;
};

TEST(ClassSender, TheDrillNeverWaitsForARequestAndTheEndSendsWhatIsLeft) {
  auto owned = std::make_unique<HeldServer>();
  HeldServer& server = *owned;
  ClassSender sender(std::move(owned), "Петя");
  sender.record(answer(1, "0", "0"));
  server.waitInside();
  // The first request hangs in the network: the drill's records still go into the queue at once
  // (a record() that waited for it would never return, since nothing lets it go before).
  for (int exercise = 2; exercise <= 24; ++exercise) sender.record(answer(exercise, "0", "0"));
  sender.record(trainer::LeavingRecord{1});
  server.release();
  EXPECT_EQ(sender.finish(5000ms), 0u);
  std::lock_guard lock(server.mutex);
  ASSERT_EQ(server.bodies.size(), 25u);
  for (std::size_t i = 0; i < server.bodies.size(); ++i) {
    EXPECT_NE(server.bodies[i].find("&sequence=" + std::to_string(i + 1) + "&"), std::string::npos)
        << server.bodies[i];
  }
}

TEST(ClassSender, TheEndWaitsNoLongerThanItIsGivenWhenTheServerIsGone) {
  auto owned = std::make_unique<HeldServer>();
  HeldServer& server = *owned;
  ClassSender sender(std::move(owned), "Петя");
  sender.record(answer(1, "0", "0"));
  sender.record(answer(2, "0", "0"));
  server.waitInside();  // held until the end cuts it short
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.finish(300ms), 2u) << "both are left unconfirmed";
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, 270ms) << "it waits for the server most of the time it has";
  EXPECT_LT(waited, 1000ms);
  std::lock_guard lock(server.mutex);
  EXPECT_TRUE(server.cancelled);
  EXPECT_TRUE(server.bodies.empty());
}

// --- The address and the name --------------------------------------------------------------------

TEST(ClassAddress, OnlyHttpHostAndPortAreTaken) {
  struct Case {
    const char* text;
    std::optional<ClassAddress> address;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/", ClassAddress{"127.0.0.1", 8080}},
      {"http://127.0.0.1:8080", ClassAddress{"127.0.0.1", 8080}},
      {"http://teacher-pc/", ClassAddress{"teacher-pc", 80}},
      {"http://class.school.example:65535", ClassAddress{"class.school.example", 65535}},
      {"https://127.0.0.1/", std::nullopt},
      {"127.0.0.1:8080", std::nullopt},
      {"http://", std::nullopt},
      {"http:///", std::nullopt},
      {"http://host:0/", std::nullopt},
      {"http://host:65536/", std::nullopt},
      {"http://host:80a/", std::nullopt},
      {"http://host:/", std::nullopt},
      {"http://host/class", std::nullopt},
      {"http://host//", std::nullopt},
      {"http://host/?x=1", std::nullopt},
      {"http://user@host/", std::nullopt},
      {"http://[::1]:8080/", std::nullopt},
      {"http://-host/", std::nullopt},
      {"HTTP://host/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseClassAddress(c.text), c.address) << c.text;
}

TEST(PupilName, TheChosenNameElseTheFullNameElseTheLogin) {
  struct Case {
    std::optional<std::string> chosen;
    const char* gecos;
    const char* login;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Маша", "Ivan Petrov,,,", "ivan", "Маша"},
      {"<b>x</b>", "Ivan Petrov", "ivan", std::nullopt},  // a wrong --pupil is no fallback
      {std::nullopt, "Иван Петров,Room 5,,", "ivan", "Иван Петров"},
      {std::nullopt, "", "ivan", "ivan"},
      {std::nullopt, ",,,", "ivan", "ivan"},
      {std::nullopt, "Ivan <Petrov>", "ivan", "ivan"},
      {std::nullopt, "", "pupil_07", std::nullopt},  // '_' is no character of a name
      {std::nullopt, "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choosePupilName(c.chosen, c.gecos, c.login), c.name)
        << c.chosen.value_or("-") << " / " << c.gecos << " / " << c.login;
  }
}

}  // namespace
}  // namespace app

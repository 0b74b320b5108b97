// The class server's storage: idempotent records, lessons and the key kept, a database that cannot
// be opened, and the real server killed with SIGKILL while it confirms records.
#include "class/storage.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "class/request_checks.h"

namespace class_server {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "class-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

RecordRequest answer(const std::string& session, std::int64_t sequence, int exercise) {
  RecordRequest record;
  record.session = session;
  record.sequence = sequence;
  record.kind = RecordKind::answer;
  record.run = 1;
  record.exercise = exercise;
  record.stage = (exercise - 1) / 6 + 1;
  record.answer = "0";
  record.expected = "0";
  record.right = true;
  record.seconds = 2.5;
  return record;
}

TEST(ClassStorage, ARepeatedRecordIsStoredOnce) {
  TemporaryFolder folder;
  Storage storage(folder.path());
  const Lesson lesson = storage.startLesson();
  const std::string session = storage.join(lesson.id, "Маша", "tablet");
  EXPECT_TRUE(isToken(session));
  EXPECT_EQ(storage.add(answer(session, 1, 1)), AddResult::added);
  EXPECT_EQ(storage.add(answer(session, 1, 1)), AddResult::repeat);
  // The same sequence with other content is still the same record: the first one stays.
  EXPECT_EQ(storage.add(answer(session, 1, 2)), AddResult::repeat);
  EXPECT_EQ(storage.add(answer(session, 2, 2)), AddResult::added);
  const std::string other = storage.join(lesson.id, "Петя", "computer");
  EXPECT_NE(other, session);
  EXPECT_EQ(storage.add(answer(other, 1, 1)), AddResult::added) << "sequences are per session";
  EXPECT_EQ(storage.add(answer("ffffffffffffffffffffffffffffffff", 1, 1)),
            AddResult::unknownSession);

  const std::vector<StoredRecord> records = storage.records(lesson.id);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].pupilName, "Маша");
  EXPECT_EQ(records[0].exercise, 1);
  EXPECT_EQ(records[1].exercise, 2);
  EXPECT_EQ(records[2].pupilName, "Петя");
  EXPECT_DOUBLE_EQ(records[0].seconds, 2.5);
  const std::vector<Pupil> pupils = storage.pupils(lesson.id);
  ASSERT_EQ(pupils.size(), 2u);
  EXPECT_EQ(pupils[0].device, "tablet");
}

TEST(ClassStorage, TheKeyIsMadeOnceAndLessonsStay) {
  TemporaryFolder folder;
  std::string key;
  {
    Storage storage(folder.path());
    key = storage.teacherKey();
    EXPECT_TRUE(isToken(key));
    EXPECT_EQ(storage.teacherKey(), key);
    EXPECT_EQ(storage.startLesson().id, 1);
  }
  Storage reopened(folder.path());
  EXPECT_EQ(reopened.teacherKey(), key);
  const Lesson second = reopened.startLesson();
  EXPECT_EQ(second.id, 2);
  const std::vector<Lesson> lessons = reopened.lessons();
  ASSERT_EQ(lessons.size(), 2u);
  EXPECT_EQ(lessons[1].started, second.started);
  EXPECT_EQ(lessons[0].started.size(), std::string("2027-01-03T09:10:57.123Z").size());
  EXPECT_NE(randomToken(), randomToken());
}

TEST(ClassStorage, ADatabaseThatCannotBeOpenedIsOneClearError) {
  TemporaryFolder folder;
  // Not a database at all.
  const std::string garbage = folder.path() + "/garbage";
  fs::create_directory(garbage);
  std::ofstream(garbage + "/class.sqlite") << std::string(4096, 'x');
  // A data folder below a plain file.
  const std::string file = folder.path() + "/file";
  std::ofstream(file) << "x";
  // A database whose schema is from a later version.
  const std::string newer = folder.path() + "/newer";
  { Storage storage(newer); }
  {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((newer + "/class.sqlite").c_str(), &database), SQLITE_OK);
    sqlite3_exec(database, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(database);
  }
  for (const std::string& path : {garbage, file + "/data", newer}) {
    try {
      Storage storage(path);
      ADD_FAILURE() << path << " opened";
    } catch (const StorageError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
  }
}

// --- A killed server -----------------------------------------------------------------------------

// The real server on the loopback with a page of one file; its port from its first lines.
struct ChildServer {
  pid_t pid = -1;
  int port = 0;

  ChildServer(const std::string& data, const std::string& page) {
    int output[2];
    if (pipe(output) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      close(output[1]);
      execl(CLASS_SERVER_PROGRAM, CLASS_SERVER_PROGRAM, "--port", "0", "--listen", "127.0.0.1",
            "--data", data.c_str(), "--page", page.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(output[1]);
    std::FILE* lines = fdopen(output[0], "r");
    char line[512];
    while (lines && std::fgets(line, sizeof line, lines)) {
      if (std::sscanf(line, "pupils: http://127.0.0.1:%d/", &port) == 1) break;
    }
    if (lines) std::fclose(lines);
  }
  void kill() {
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  ~ChildServer() {
    if (pid > 0) kill();
  }
};

TEST(ClassStorage, AServerKilledWithSigkillLosesNoConfirmedRecord) {
  TemporaryFolder folder;
  const std::string page = folder.path() + "/page";
  fs::create_directory(page);
  std::ofstream(page + "/index.html") << "<!DOCTYPE html><title>page</title>";
  const std::string data = folder.path() + "/data";

  ChildServer server(data, page);
  ASSERT_GT(server.port, 0);
  // Several pupils, each sending records as fast as they are confirmed, until the kill.
  constexpr int kPupils = 4;
  std::vector<std::set<std::int64_t>> confirmed(kPupils);
  std::vector<std::string> sessions(kPupils);
  std::atomic<bool> killed{false};
  std::vector<std::thread> pupils;
  for (int p = 0; p < kPupils; ++p) {
    pupils.emplace_back([&, p] {
      httplib::Client client("127.0.0.1", server.port);
      client.set_connection_timeout(2);
      client.set_read_timeout(2);
      // From an address of its own in the loopback range, as pupils come from devices of their own.
      client.set_interface("127.0.0." + std::to_string(10 + p));
      const auto joined = client.Post("/class/join", "name=Pupil+" + std::to_string(p),
                                      "application/x-www-form-urlencoded");
      if (!joined || joined->status != 200) return;
      const std::size_t at = joined->body.find("\"session\":\"");
      if (at == std::string::npos) return;
      sessions[p] = joined->body.substr(at + 11, kTokenHexDigits);
      for (std::int64_t sequence = 1; !killed && sequence < 100000; ++sequence) {
        const std::string body = "session=" + sessions[p] +
                                 "&sequence=" + std::to_string(sequence) +
                                 "&run=1&kind=answer&exercise=1&stage=1&answer=0&expected=0"
                                 "&right=1&seconds=1.5&early=0";
        const auto sent = client.Post("/class/record", body, "application/x-www-form-urlencoded");
        if (!sent) break;  // the server is gone
        if (sent->status == 429) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          --sequence;
          continue;
        }
        if (sent->status == 200 &&
            sent->body.find("\"confirmed\":" + std::to_string(sequence)) != std::string::npos) {
          confirmed[p].insert(sequence);
        }
      }
    });
  }
  // Killed in the middle of the confirmations: each pupil's address has its own burst of requests,
  // so that the records come as fast as the server commits them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.kill();
  killed = true;
  for (std::thread& pupil : pupils) pupil.join();

  Storage reopened(data);
  const std::vector<Lesson> lessons = reopened.lessons();
  ASSERT_EQ(lessons.size(), 1u);
  const std::vector<StoredRecord> stored = reopened.records(lessons[0].id);
  std::size_t total = 0;
  for (int p = 0; p < kPupils; ++p) {
    ASSERT_FALSE(sessions[p].empty()) << "pupil " << p << " could not join";
    std::set<std::int64_t> kept;
    for (const StoredRecord& record : stored) {
      if (record.pupilName == "Pupil " + std::to_string(p)) kept.insert(record.sequence);
    }
    for (std::int64_t sequence : confirmed[p]) {
      EXPECT_TRUE(kept.count(sequence)) << "pupil " << p << " lost confirmed record " << sequence;
    }
    // At most the one record in flight at the kill is kept without its confirmation.
    EXPECT_LE(kept.size(), confirmed[p].size() + 1) << "pupil " << p;
    total += confirmed[p].size();
  }
  EXPECT_GT(total, 20u) << "too few confirmations before the kill to tell anything";
  std::printf("confirmed before the kill: %zu records\n", total);
}

}  // namespace
}  // namespace class_server

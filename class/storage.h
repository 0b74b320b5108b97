// The class server's records: one SQLite database in the data folder, opened in one place.
//
// Every write is committed (WAL, synchronous=FULL) before the call returns, so a record that the
// server has confirmed survives a killed process and a power cut. One connection, used by one
// thread at a time (the calls lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "class/request_checks.h"

struct sqlite3;

namespace class_server {

// A database that cannot be opened, migrated or written; what() is one line for the user.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Lesson {
  std::int64_t id = 0;
  std::string started;  // UTC, ISO 8601
};

struct Pupil {
  std::int64_t id = 0;
  std::int64_t lesson = 0;
  std::string name;
  std::string device;
  std::string joined;
};

// One stored record with its pupil's lesson and name, for the teacher's view and the export.
struct StoredRecord {
  std::int64_t pupil = 0;
  std::string pupilName;
  std::int64_t lesson = 0;
  std::int64_t sequence = 0;
  RecordKind kind = RecordKind::answer;
  int run = 0;
  int exercise = 0;
  int stage = 0;
  std::string answer, expected;
  bool right = false;
  double seconds = 0;
  int earlyEnters = 0;
  int percent = 0;
  int mark = 0;
  std::string received;  // UTC, ISO 8601 with milliseconds
};

enum class AddResult { added, repeat, unknownSession };

class Storage {
 public:
  // Opens (making it and the folder when missing) `folder`/class.sqlite and brings its schema up
  // to date. Throws StorageError.
  explicit Storage(const std::string& folder);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const std::string& path() const { return path_; }

  // The teacher's key: made once from 128 random bits and kept.
  std::string teacherKey();
  // Starts a lesson now; its id.
  Lesson startLesson();
  std::vector<Lesson> lessons();

  // A new pupil of the lesson; its session token (128 random bits).
  std::string join(std::int64_t lesson, const std::string& name, const std::string& device);
  // Adds a record of the session's pupil, unless that (pupil, sequence) is there already.
  // Returns after the commit. Throws StorageError when it cannot write.
  AddResult add(const RecordRequest& record);

  std::vector<Pupil> pupils(std::int64_t lesson);
  // The lesson's records (all lessons' when `lesson` is empty), in the order they came.
  std::vector<StoredRecord> records(std::optional<std::int64_t> lesson);

 private:
  void execute(const char* sql);
  void migrate();

  std::string path_;
  sqlite3* database_ = nullptr;
  std::mutex mutex_;
};

// 128 bits from the kernel's random source, as 32 lower-case hex digits. Throws StorageError.
std::string randomToken();

// The current time as UTC ISO 8601 with milliseconds ("2027-01-03T09:10:57.123Z").
std::string utcNow();

}  // namespace class_server

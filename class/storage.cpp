// The class server's records in SQLite.
//
// Sections: helpers, opening and migrations, the key and lessons, pupils and records.
#include "class/storage.h"

#include <sqlite3.h>
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "class/schema.h"

namespace class_server {

// --- Helpers -------------------------------------------------------------------------------------

std::string randomToken() {
  unsigned char bytes[16];
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop counts
  // what has arrived and asks only for the rest. EINTR retries; other errors throw, so no partly
  // filled token leaves here.
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw StorageError(std::string("no random numbers: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // The high half of the byte goes first: 0x3f becomes "3f", and 0x05 keeps its leading zero as
    // "05", so 16 bytes always give 32 digits.
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

std::string utcNow() {
  // A single clock reading feeds both the seconds and the milliseconds; two readings could
  // straddle a second and pair parts of different instants.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 127 and 0 print as 2027-01. The zero-padded
  // fields make text order match time order.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(milliseconds));
  return text;
}

namespace {

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* database, const char* sql) : database_(database) {
    // On failure SQLite leaves statement_ null, so nothing leaks although the destructor does not
    // run for a constructor that throws.
    if (sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw StorageError(std::string("the records database: ") + sqlite3_errmsg(database));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Each bind returns the statement so that calls chain up to step(). Parameter indexes count from
  // 1, while the column indexes of the readers below count from 0.
  Statement& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Statement& bind(int index, double value) {
    sqlite3_bind_double(statement_, index, value);
    return *this;
  }
  Statement& bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite take its own copy at once, which lets callers pass temporaries
    // such as utcNow() that are gone before step() runs.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
  }
  // One step: true while there is a row. Throws on an error.
  bool step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw StorageError(std::string("cannot write the records database: ") +
                       sqlite3_errmsg(database_));
  }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  double real(int column) { return sqlite3_column_double(statement_, column); }
  std::string text(int column) {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    // SQLite's pointer is good only until the next step or the finalize, so the text is copied
    // out. A NULL column reads as an empty string.
    return text ? reinterpret_cast<const char*>(text) : "";
  }

 private:
  sqlite3* database_;
  sqlite3_stmt* statement_ = nullptr;
};

// These words are stored in records.kind and must stay equal to the list in that column's CHECK
// and to those kindFromName reads back.
const char* kindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::answer:
      return "answer";
    case RecordKind::results:
      return "results";
    case RecordKind::leaving:
      return "leaving";
  }
  return "answer";
}

RecordKind kindFromName(const std::string& name) {
  return name == "results"   ? RecordKind::results
         : name == "leaving" ? RecordKind::leaving
                             : RecordKind::answer;
}

}  // namespace

// --- Opening and migrations ----------------------------------------------------------------------

Storage::Storage(const std::string& folder) : path_(folder + "/class.sqlite") {
  std::error_code error;
  // The error_code overload reports failure without throwing a filesystem_error, so callers see
  // only StorageError. A folder that exists already is no error.
  std::filesystem::create_directories(folder, error);
  if (error) throw StorageError("cannot make the data folder " + folder + ": " + error.message());
  if (sqlite3_open_v2(path_.c_str(), &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must still be closed. The
    // message belongs to that handle, so it is copied before the close.
    const std::string why = database_ ? sqlite3_errmsg(database_) : "out of memory";
    sqlite3_close(database_);
    database_ = nullptr;
    throw StorageError("cannot open the records database " + path_ + ": " + why);
  }
  try {
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once. It is
    // set first because the statements below may already need locks.
    sqlite3_busy_timeout(database_, 5000);
    // WAL with synchronous=FULL: every commit is on the disk (the log synced) before it returns,
    // so a confirmed record survives a power cut as well as a killed process.
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = FULL");
    execute("PRAGMA foreign_keys = ON");
    migrate();
  } catch (const StorageError& error) {
    // The destructor does not run when the constructor throws, so the connection is closed here
    // before the error goes on with the path added.
    sqlite3_close(database_);
    database_ = nullptr;
    throw StorageError(std::string(error.what()) + " (" + path_ + ")");
  }
}

Storage::~Storage() {
  sqlite3_close(database_);
}

void Storage::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is allocated by SQLite, so it is copied into a string and then released with
    // sqlite3_free, before the throw.
    const std::string why = message ? message : sqlite3_errmsg(database_);
    sqlite3_free(message);
    throw StorageError("cannot use the records database: " + why);
  }
}

void Storage::migrate() {
  // IMMEDIATE takes the write lock before the version is read, so two processes starting together
  // cannot both apply the same migration.
  execute("BEGIN IMMEDIATE");
  try {
    Statement version(database_, "PRAGMA user_version");
    version.step();
    const std::int64_t applied = version.integer(0);
    if (applied > static_cast<std::int64_t>(schema::kMigrations.size())) {
      throw StorageError("the records database is from a newer version of this program");
    }
    // Migration numbers start at 1 and array indexes at 0. A new database reports version 0, so
    // the loop applies kMigrations[0] and records 1; at the next opening it starts at 2 and does
    // nothing.
    for (std::size_t number = static_cast<std::size_t>(applied) + 1;
         number <= schema::kMigrations.size(); ++number) {
      execute(std::string(schema::kMigrations[number - 1]).c_str());
      execute(("PRAGMA user_version = " + std::to_string(number)).c_str());
    }
    execute("COMMIT");
  } catch (...) {
    // Calls SQLite directly because execute() could throw here and replace the error that is being
    // passed on.
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// --- The key and lessons -------------------------------------------------------------------------

std::string Storage::teacherKey() {
  // The mutex is not recursive: a public method that locks must not call another one that does, or
  // it would deadlock.
  std::lock_guard lock(mutex_);
  Statement insert(database_, "INSERT OR IGNORE INTO settings (name, value) VALUES ('key', ?)");
  // A new token is generated on every call, but the primary key on name makes the insert a no-op
  // once a key is stored. The select below therefore returns the first one made.
  insert.bind(1, randomToken()).step();
  Statement select(database_, "SELECT value FROM settings WHERE name = 'key'");
  select.step();
  return select.text(0);
}

Lesson Storage::startLesson() {
  std::lock_guard lock(mutex_);
  Lesson lesson{0, utcNow()};
  Statement insert(database_, "INSERT INTO lessons (started) VALUES (?)");
  insert.bind(1, lesson.started).step();
  // The last rowid belongs to the connection, not the statement, so it must be read under the same
  // lock as the insert. The lesson's id column is an alias of that rowid.
  lesson.id = sqlite3_last_insert_rowid(database_);
  return lesson;
}

std::vector<Lesson> Storage::lessons() {
  std::lock_guard lock(mutex_);
  std::vector<Lesson> lessons;
  Statement select(database_, "SELECT id, started FROM lessons ORDER BY id");
  while (select.step()) lessons.push_back({select.integer(0), select.text(1)});
  return lessons;
}

// --- Pupils and records --------------------------------------------------------------------------

std::string Storage::join(std::int64_t lesson, const std::string& name, const std::string& device) {
  std::lock_guard lock(mutex_);
  const std::string token = randomToken();
  Statement insert(database_,
                   "INSERT INTO pupils (lesson, name, device, token, joined) "
                   "VALUES (?, ?, ?, ?, ?)");
  insert.bind(1, lesson).bind(2, name).bind(3, device).bind(4, token).bind(5, utcNow()).step();
  return token;
}

AddResult Storage::add(const RecordRequest& record) {
  std::lock_guard lock(mutex_);
  Statement pupil(database_, "SELECT id FROM pupils WHERE token = ?");
  pupil.bind(1, record.session);
  // An unknown token ends here with nothing written.
  if (!pupil.step()) return AddResult::unknownSession;
  const std::int64_t pupilId = pupil.integer(0);
  // OR IGNORE makes resending harmless: a second record with the same pupil and sequence is
  // dropped and the first stays as stored, even if their contents differ.
  Statement insert(database_,
                   "INSERT OR IGNORE INTO records (pupil, sequence, kind, run, exercise, stage, "
                   "answer, expected, is_right, seconds, early, percent, mark, received) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, pupilId).bind(2, record.sequence).bind(3, std::string(kindName(record.kind)));
  // The braces widen int to the exact overload type; a plain int would be ambiguous between the
  // int64 and double versions of bind.
  insert.bind(4, std::int64_t{record.run});
  // Columns 5 to 13 depend on the kind. They start as NULL and the branches below overwrite their
  // own: 5 to 11 for an answer, 12 and 13 for results, none for leaving.
  for (int column = 5; column <= 13; ++column) insert.bindNull(column);
  if (record.kind == RecordKind::answer) {
    insert.bind(5, std::int64_t{record.exercise}).bind(6, std::int64_t{record.stage});
    insert.bind(7, record.answer).bind(8, record.expected);
    insert.bind(9, std::int64_t{record.right}).bind(10, record.seconds);
    insert.bind(11, std::int64_t{record.earlyEnters});
  } else if (record.kind == RecordKind::results) {
    insert.bind(12, std::int64_t{record.percent}).bind(13, std::int64_t{record.mark});
  }
  insert.bind(14, utcNow());
  insert.step();
  // Counts the rows changed by the insert just run: 1 when stored, 0 when ignored as a repeat. The
  // lock keeps another thread's write from altering the count first.
  return sqlite3_changes(database_) == 1 ? AddResult::added : AddResult::repeat;
}

std::vector<Pupil> Storage::pupils(std::int64_t lesson) {
  std::lock_guard lock(mutex_);
  std::vector<Pupil> pupils;
  // The session token is left out of the columns, so it does not travel with the pupil list. A
  // lesson without pupils gives an empty vector.
  Statement select(database_,
                   "SELECT id, lesson, name, device, joined FROM pupils WHERE lesson = ? "
                   "ORDER BY id");
  select.bind(1, lesson);
  while (select.step()) {
    pupils.push_back(
        {select.integer(0), select.integer(1), select.text(2), select.text(3), select.text(4)});
  }
  return pupils;
}

std::vector<StoredRecord> Storage::records(std::optional<std::int64_t> lesson) {
  std::lock_guard lock(mutex_);
  std::vector<StoredRecord> records;
  // Both uses of ?1 share one binding, and NULL there lets every lesson through. The rowid grows
  // with each insert, which gives arrival order. IFNULL turns absent fields into 0 or '', so check
  // kind before reading them: mark 0 in an answer means no mark, but in results it is a real
  // value.
  Statement select(database_,
                   "SELECT r.pupil, p.name, p.lesson, r.sequence, r.kind, r.run, "
                   "IFNULL(r.exercise, 0), IFNULL(r.stage, 0), IFNULL(r.answer, ''), "
                   "IFNULL(r.expected, ''), IFNULL(r.is_right, 0), IFNULL(r.seconds, 0), "
                   "IFNULL(r.early, 0), IFNULL(r.percent, 0), IFNULL(r.mark, 0), r.received "
                   "FROM records r JOIN pupils p ON p.id = r.pupil "
                   "WHERE ?1 IS NULL OR p.lesson = ?1 ORDER BY r.rowid");
  if (lesson) {
    select.bind(1, *lesson);
  } else {
    select.bindNull(1);
  }
  while (select.step()) {
    StoredRecord record;
    // The column numbers follow the SELECT list above by position, so a column inserted there
    // shifts all the later ones here.
    record.pupil = select.integer(0);
    record.pupilName = select.text(1);
    record.lesson = select.integer(2);
    record.sequence = select.integer(3);
    record.kind = kindFromName(select.text(4));
    record.run = static_cast<int>(select.integer(5));
    record.exercise = static_cast<int>(select.integer(6));
    record.stage = static_cast<int>(select.integer(7));
    record.answer = select.text(8);
    record.expected = select.text(9);
    record.right = select.integer(10) != 0;
    record.seconds = select.real(11);
    record.earlyEnters = static_cast<int>(select.integer(12));
    record.percent = static_cast<int>(select.integer(13));
    record.mark = static_cast<int>(select.integer(14));
    record.received = select.text(15);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace class_server

// The records database's schema: numbered migrations, applied in order, each once. The number of
// the last one applied is the database's user_version. A migration is never changed once
// released; a change of the schema is a new migration at the end.
#pragma once

#include <array>
#include <string_view>

namespace class_server::schema {

inline constexpr std::array<std::string_view, 1> kMigrations = {
    // 1: the teacher's key, lessons, pupils and their records.
    R"sql(
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
) STRICT;
CREATE TABLE lessons (
  id INTEGER PRIMARY KEY,
  started TEXT NOT NULL                -- UTC, ISO 8601
) STRICT;
CREATE TABLE pupils (
  id INTEGER PRIMARY KEY,
  lesson INTEGER NOT NULL REFERENCES lessons (id),
  name TEXT NOT NULL,
  device TEXT NOT NULL,                -- phone, tablet or computer
  token TEXT NOT NULL UNIQUE,          -- the session's token, 128 random bits in hex
  joined TEXT NOT NULL
) STRICT;
CREATE TABLE records (
  pupil INTEGER NOT NULL REFERENCES pupils (id),
  sequence INTEGER NOT NULL,           -- with the pupil, the record's identity
  kind TEXT NOT NULL CHECK (kind IN ('answer', 'results', 'leaving')),
  run INTEGER NOT NULL,
  exercise INTEGER,
  stage INTEGER,
  answer TEXT,
  expected TEXT,
  is_right INTEGER,
  seconds REAL,
  early INTEGER,
  percent INTEGER,
  mark INTEGER,
  received TEXT NOT NULL,
  PRIMARY KEY (pupil, sequence)
) STRICT;
CREATE INDEX pupils_by_lesson ON pupils (lesson);
)sql",
};

}  // namespace class_server::schema

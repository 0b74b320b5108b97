// What the teacher sees of a lesson, made from its records: the state of every pupil and the
// class's picture per exercise and per stage (as JSON for the teacher's page), and the export of
// every answer (as CSV).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "class/storage.h"

namespace class_server {

// A text as a JSON string, quotes included; <, > and & escaped too, so that it is inert in HTML.
std::string jsonString(std::string_view text);

// Milliseconds since the epoch of an ISO 8601 UTC time as utcNow writes it; 0 if it is not one.
std::int64_t epochMilliseconds(const std::string& utc);

// The lesson as the teacher's page draws it:
// {"lesson":ID,"current":ID,"started":UTC,"lessons":[{"id","started"}...],
//  "pupils":[{"name","device","run","exercise","finished","left","cells":"rw-...",
//             "answered","right","percent","mark","seconds","wrongInARow"}...],
//  "exercises":[{"exercise","answers","right","medianSeconds"}...],
//  "stages":[{"stage","answers","right","medianSeconds"}...]}
// where "cells" holds one letter per exercise of the pupil's latest run (r right, w wrong, - not
// yet) and "seconds" the time since the pupil's last record (or joining), at `nowMilliseconds`.
std::string lessonJson(Storage& storage, std::int64_t lesson, std::int64_t currentLesson,
                       std::int64_t nowMilliseconds);

// Every answer of the lesson (or of every lesson) as CSV: UTF-8 with a byte-order mark, a header
// row, one row per answer.
std::string exportCsv(Storage& storage, std::optional<std::int64_t> lesson);

}  // namespace class_server

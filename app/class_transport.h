// How the lab computer's sender talks to the class server: two requests, join and record, and
// what their answers mean to a sender. The real one is cpp-httplib's client over plain http
// (http_class_transport); the tests put a scripted one in its place.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace app {

struct ClassReply {
  enum class Outcome {
    confirmed,  // 200: joined (with a session), or the record is stored
    refused,    // 400, 413 or another 4xx: the request is wrong; sending it again cannot help
    joinAgain,  // 403: the server does not know the session
    wait,       // 429: too many requests; wait `retryAfter`
    failed,     // 503, no connection, no answer, an answer that makes no sense: send again later
  };
  Outcome outcome = Outcome::failed;
  std::string session;                 // of a confirmed join
  std::chrono::seconds retryAfter{0};  // of a wait
  std::string why;                     // in words, for a refusal or a failure
};

class ClassTransport {
 public:
  virtual ~ClassTransport() = default;
  // POST /class/join with the form body `body` ("name=...").
  virtual ClassReply join(std::string_view body) = 0;
  // POST /class/record with the form body `body`; a confirmed reply confirmed `sequence`.
  virtual ClassReply record(std::string_view body, std::int64_t sequence) = 0;
  // Cuts a request in progress short, from another thread (the program's end); the request
  // fails.
  virtual void cancel() = 0;
};

}  // namespace app

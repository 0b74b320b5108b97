// The class transport over cpp-httplib's client: the statuses the class server answers with, as
// a sender reads them.
#include "app/http_class_transport.h"

#include <httplib.h>

#include <charconv>

#include "class/request_checks.h"

namespace app {

namespace {

// Posts forms through one httplib client and turns each result into a ClassReply. join() and
// record() both go through post(), which sorts the answer by its status; each then looks in the
// body of a 200 for its proof, a session or the confirmed number, and without it changes the
// outcome to failed. The bodies are searched as plain text, not parsed as JSON, so a field must be
// written with nothing between the colon and its value.
constexpr time_t kConnectSeconds = 2;
constexpr time_t kAnswerSeconds = 5;

// `"name":` followed by `after`, as the field opens in a reply. Appended piece by piece:
// GCC 12 warns of an overlap that is not there in `"\"" + std::string(name)` once it is inlined.
std::string fieldKey(std::string_view name, std::string_view after) {
  std::string key;
  key.reserve(name.size() + 3 + after.size());
  key += '"';
  key += name;
  key += "\":";
  key += after;
  return key;
}

// The text of a JSON field `"name":"text"` in a small reply, or empty.
std::string textField(const std::string& body, std::string_view name) {
  // The key includes the opening quote, so the value starts right after it and runs to the next
  // quote: {"session":"ab12"} gives ab12. Escapes are not decoded.
  const std::string key = fieldKey(name, "\"");
  const std::size_t start = body.find(key);
  if (start == std::string::npos) return {};
  const std::size_t end = body.find('"', start + key.size());
  if (end == std::string::npos) return {};
  return body.substr(start + key.size(), end - start - key.size());
}

// The whole number of a JSON field `"name":N`, or -1.
std::int64_t numberField(const std::string& body, std::string_view name) {
  const std::string key = fieldKey(name, "");
  const std::size_t start = body.find(key);
  if (start == std::string::npos) return -1;
  // from_chars leaves the value alone when no number follows, so that case gives -1 as well.
  // ClassClient numbers its records from 1, so -1 matches none of them.
  std::int64_t value = -1;
  const char* first = body.data() + start + key.size();
  std::from_chars(first, body.data() + body.size(), value);
  return value;
}

}  // namespace

struct HttpClassTransport::Client {
  explicit Client(const ClassAddress& address) : http(address.host, address.port) {}
  httplib::Client http;
};

HttpClassTransport::HttpClassTransport(const ClassAddress& address)
    : client_(std::make_unique<Client>(address)) {
  client_->http.set_connection_timeout(kConnectSeconds, 0);
  client_->http.set_read_timeout(kAnswerSeconds, 0);
  client_->http.set_write_timeout(kAnswerSeconds, 0);
  client_->http.set_keep_alive(true);
  client_->http.set_default_headers({{"User-Agent", "logic-trainer/" TRAINER_VERSION}});
}

// Defined here because destroying the unique_ptr needs the whole Client type, which the header
// only declares.
HttpClassTransport::~HttpClassTransport() = default;

void HttpClassTransport::cancel() {
  // Runs on the thread that calls ClassSender::finish() while the sender's thread may be inside
  // post() on this same client.
  client_->http.stop();
}

ClassReply HttpClassTransport::post(const char* path, std::string_view body,
                                    std::string& replyBody) {
  ClassReply reply;
  const httplib::Result result =
      client_->http.Post(path, body.data(), body.size(), "application/x-www-form-urlencoded");
  if (!result) {
    reply.why = "no answer (" + httplib::to_string(result.error()) + ")";
    // The outcome is still the default, failed, so the sender keeps the record and tries again
    // later.
    return reply;
  }
  replyBody = result->body;
  const int status = result->status;
  using Outcome = ClassReply::Outcome;
  if (status == 200) {
    reply.outcome = Outcome::confirmed;
  } else if (status == 403) {
    reply.outcome = Outcome::joinAgain;
  } else if (status == 429) {
    reply.outcome = Outcome::wait;
    // Stays 1 when the header is missing or holds a date instead of a number. The clamp turns 0
    // into 1 and 3600 into 60.
    std::int64_t seconds = 1;
    const std::string after = result->get_header_value("Retry-After");
    std::from_chars(after.data(), after.data() + after.size(), seconds);
    reply.retryAfter = std::chrono::seconds(std::clamp<std::int64_t>(seconds, 1, 60));
  } else if (status >= 400 && status < 500) {
    reply.outcome = Outcome::refused;
  } else {
    // Other statuses, such as a redirect or a 5xx, count as passing trouble and are tried again.
    reply.outcome = Outcome::failed;
  }
  if (reply.outcome != Outcome::confirmed) {
    const std::string error = textField(replyBody, "error");
    reply.why = "HTTP " + std::to_string(status) + (error.empty() ? "" : ": " + error);
  }
  return reply;
}

ClassReply HttpClassTransport::join(std::string_view body) {
  std::string replyBody;
  ClassReply reply = post("/class/join", body, replyBody);
  if (reply.outcome == ClassReply::Outcome::confirmed) {
    reply.session = textField(replyBody, "session");
    // The client puts the session into later form bodies without encoding it, so the text must
    // pass as a token first.
    if (!class_server::isToken(reply.session)) {
      reply.outcome = ClassReply::Outcome::failed;
      reply.why = "a join answered without a session";
    }
  }
  return reply;
}

ClassReply HttpClassTransport::record(std::string_view body, std::int64_t sequence) {
  std::string replyBody;
  ClassReply reply = post("/class/record", body, replyBody);
  // A 200 that names another number, or none, leaves the record queued, to be sent again under the
  // same number.
  if (reply.outcome == ClassReply::Outcome::confirmed &&
      numberField(replyBody, "confirmed") != sequence) {
    reply.outcome = ClassReply::Outcome::failed;
    reply.why = "a record answered without its confirmation";
  }
  return reply;
}

}  // namespace app

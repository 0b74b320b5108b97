// The class server's routes on cpp-httplib.
//
// Sections: live updates, the door, the pupils' side, the teacher's side, serving.
#include "class/http_server.h"

#include <httplib.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "class/lesson_view.h"
#include "class/qr_code.h"
#include "class/rate_limiter.h"
#include "class/request_checks.h"
#include "class/teacher_page.h"

namespace class_server {

namespace {

// Each open connection (and each teacher's live page) holds a worker thread while it is open:
// enough for a year group of 300 pupils' devices keeping their connections alive, each thread
// mostly idle. A 32-bit system (armhf: a Raspberry Pi's 32-bit system) has room in its address
// space for fewer stacks of the size below: there the pool holds 160 connections at once, and
// more wait for a free worker.
constexpr int kWorkerThreads = sizeof(void*) >= 8 ? 512 : 160;
// Each worker's stack, set rather than left to the stack limit: the library parses a Range header
// (up to its 8 KiB) with std::regex, whose matching recurses once per character and takes some
// megabytes of stack on the longest.
constexpr std::size_t kWorkerStackBytes = 8 * 1024 * 1024;

// The library makes the pool's threads with std::thread, which takes the process's default
// thread attributes: the stack size is set there, before the pool is made.
void setWorkerStackSize() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kWorkerStackBytes) == 0) {
    pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
}
constexpr auto kUpdatePause = std::chrono::milliseconds(250);  // the fastest pace of live updates
constexpr auto kUpdateHeartbeat = std::chrono::seconds(5);     // an update at least this often

std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void sendError(httplib::Response& response, int status, const std::string& why) {
  response.status = status;
  response.set_content("{\"error\":" + jsonString(why) + "}\n", "application/json");
}

// The library refuses a longer Content-Length before reading; a chunked body it reads in pieces and
// can let a little more through, which is refused here.
bool bodyTooLong(const httplib::Request& request, httplib::Response& response) {
  if (request.body.size() <= kMaxBodyBytes) return false;
  sendError(response, 413, "the body is too long");
  return true;
}

}  // namespace

// --- Live updates --------------------------------------------------------------------------------

// A counter of changes that the teachers' live pages wait on.
class Changes {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++version_;
    }
    changed_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  // Waits until the version differs from `seen`, the heartbeat is due, or the server stops;
  // false when it stops.
  bool wait(std::uint64_t& seen) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kUpdateHeartbeat, [&] { return stopped_ || version_ != seen; });
    seen = version_;
    return !stopped_;
  }
  std::uint64_t version() {
    std::lock_guard lock(mutex_);
    return version_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t version_ = 0;
  bool stopped_ = false;
};

struct HttpServer::Parts {
  Storage& storage;
  const PageFiles& page;
  Lesson lesson;
  std::string teacherKey;
  std::string pupilsAddress;
  httplib::Server server;
  RateLimiter limiter;
  Changes changes;

  Parts(Storage& storage, const PageFiles& page, std::string teacherKey)
      : storage(storage), page(page), teacherKey(std::move(teacherKey)) {}

  void setUp();
  void join(const httplib::Request& request, httplib::Response& response);
  void record(const httplib::Request& request, httplib::Response& response);
  bool teacherAllowed(const httplib::Request& request, httplib::Response& response);
  std::optional<std::int64_t> lessonParameter(const httplib::Request& request,
                                              httplib::Response& response);
};

// --- The door ------------------------------------------------------------------------------------

void HttpServer::Parts::setUp() {
  server.new_task_queue = [] {
    setWorkerStackSize();
    return new httplib::ThreadPool(kWorkerThreads);
  };
  // A larger body is refused with 413 before it is read.
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  // An idle kept-alive connection holds its thread, and the end of the lesson waits for it.
  server.set_keep_alive_timeout(2);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-cache"}});
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (!limiter.allow(request.remote_addr)) {
          response.set_header("Retry-After", std::to_string(limiter.retryAfterSeconds()));
          sendError(response, 429, "too many requests: wait a moment");
          return httplib::Server::HandlerResponse::Handled;
        }
        // The page's own files, found by their exact path. Not a catch-all route: the library
        // matches a route's pattern with std::regex, whose matching of ".*" recurses once per
        // character of the path and would overrun a worker's stack on a long one.
        if (request.method == "GET" || request.method == "HEAD") {
          if (const PageFile* file = page.find(request.path)) {
            response.set_content(file->content, file->contentType);
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string why = "the server failed";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& exception) {
          why = exception.what();
        } catch (...) {
        }
        std::fprintf(stderr, "logic-trainer-class: %s\n", why.c_str());
        sendError(response, 503, why);
      });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      // No route and no page file: a path that names nothing the server has.
      sendError(response, response.status,
                response.status == 404 ? std::string("no such file")
                                       : "HTTP " + std::to_string(response.status));
    }
  });

  server.Get("/class/hello", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"class\":true,\"lesson\":" + std::to_string(lesson.id) + "}\n",
                         "application/json");
  });
  server.Post("/class/join", [this](const httplib::Request& request, httplib::Response& response) {
    join(request, response);
  });
  server.Post("/class/record", [this](const httplib::Request& request,
                                      httplib::Response& response) { record(request, response); });

  server.Get("/teacher", [this](const httplib::Request& request, httplib::Response& response) {
    if (!teacherAllowed(request, response)) return;
    response.set_header("Content-Security-Policy", kTeacherPagePolicy);
    response.set_content(std::string(kTeacherHtml), "text/html; charset=utf-8");
  });
  server.Get("/teacher/teacher.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kTeacherScript), "text/javascript; charset=utf-8");
  });
  server.Get("/teacher/teacher.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kTeacherStyle), "text/css; charset=utf-8");
  });
  server.Get("/teacher/qr.svg",
             [this](const httplib::Request& request, httplib::Response& response) {
               if (!teacherAllowed(request, response)) return;
               response.set_content(qrSvg(pupilsAddress), "image/svg+xml");
             });
  server.Get("/teacher/state",
             [this](const httplib::Request& request, httplib::Response& response) {
               if (!teacherAllowed(request, response)) return;
               const std::optional<std::int64_t> chosen = lessonParameter(request, response);
               if (response.status >= 400) return;
               response.set_content(
                   lessonJson(storage, chosen.value_or(lesson.id), lesson.id, nowMilliseconds()),
                   "application/json");
             });
  server.Get(
      "/teacher/events", [this](const httplib::Request& request, httplib::Response& response) {
        if (!teacherAllowed(request, response)) return;
        const std::int64_t chosen = lessonParameter(request, response).value_or(lesson.id);
        if (response.status >= 400) return;
        response.set_chunked_content_provider(
            "text/event-stream", [this, chosen, first = true, seen = std::uint64_t{0}](
                                     std::size_t, httplib::DataSink& sink) mutable {
              // The first update at once; then one per change (or heartbeat), at most every pause.
              if (first) {
                first = false;
                seen = changes.version();
              } else {
                std::this_thread::sleep_for(kUpdatePause);
                if (!changes.wait(seen)) return false;
              }
              const std::string event =
                  "data: " + lessonJson(storage, chosen, lesson.id, nowMilliseconds()) + "\n\n";
              return sink.is_writable() && sink.write(event.data(), event.size());
            });
      });
  server.Get(
      "/teacher/export.csv", [this](const httplib::Request& request, httplib::Response& response) {
        if (!teacherAllowed(request, response)) return;
        const std::optional<std::int64_t> chosen = lessonParameter(request, response);
        if (response.status >= 400) return;
        const std::string name =
            chosen ? "lesson-" + std::to_string(*chosen) + ".csv" : std::string("lessons.csv");
        response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        response.set_content(exportCsv(storage, chosen), "text/csv; charset=utf-8");
      });
}

// --- The pupils' side ----------------------------------------------------------------------------

void HttpServer::Parts::join(const httplib::Request& request, httplib::Response& response) {
  if (bodyTooLong(request, response)) return;
  const Checked<JoinRequest> checked = checkJoin(request.body);
  if (!checked.value) return sendError(response, 400, checked.error);
  const std::string device = deviceKind(request.get_header_value("User-Agent"));
  const std::string token = storage.join(lesson.id, checked.value->name, device);
  changes.notify();
  response.set_content(
      "{\"session\":\"" + token + "\",\"lesson\":" + std::to_string(lesson.id) + "}\n",
      "application/json");
}

void HttpServer::Parts::record(const httplib::Request& request, httplib::Response& response) {
  if (bodyTooLong(request, response)) return;
  const Checked<RecordRequest> checked = checkRecord(request.body);
  if (!checked.value) return sendError(response, 400, checked.error);
  // Confirmed only once committed: add() returns after the commit, and throws when it cannot.
  const AddResult result = storage.add(*checked.value);
  if (result == AddResult::unknownSession) {
    return sendError(response, 403, "unknown session: join first");
  }
  if (result == AddResult::added) changes.notify();
  response.set_content("{\"confirmed\":" + std::to_string(checked.value->sequence) +
                           ",\"repeat\":" + (result == AddResult::repeat ? "true" : "false") +
                           "}\n",
                       "application/json");
}

// --- The teacher's side --------------------------------------------------------------------------

bool HttpServer::Parts::teacherAllowed(const httplib::Request& request,
                                       httplib::Response& response) {
  if (!request.has_param("key")) {
    sendError(response, 401, "the teacher's page needs its key (key=...)");
    return false;
  }
  if (!keysMatch(request.get_param_value("key"), teacherKey)) {
    sendError(response, 403, "wrong key");
    return false;
  }
  return true;
}

std::optional<std::int64_t> HttpServer::Parts::lessonParameter(const httplib::Request& request,
                                                               httplib::Response& response) {
  if (!request.has_param("lesson")) return std::nullopt;
  const std::string text = request.get_param_value("lesson");
  for (const Lesson& each : storage.lessons()) {
    if (std::to_string(each.id) == text) return each.id;
  }
  sendError(response, 404, "no such lesson");
  return std::nullopt;
}

// --- Serving -------------------------------------------------------------------------------------

HttpServer::HttpServer(Storage& storage, const PageFiles& page, std::string teacherKey)
    : parts_(std::make_unique<Parts>(storage, page, std::move(teacherKey))) {
  parts_->setUp();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& address, int port) {
  if (port == 0) return std::max(0, parts_->server.bind_to_any_port(address));
  return parts_->server.bind_to_port(address, port) ? port : 0;
}

void HttpServer::startLesson(Lesson lesson, std::string pupilsAddress) {
  parts_->lesson = std::move(lesson);
  parts_->pupilsAddress = std::move(pupilsAddress);
}

bool HttpServer::serve() {
  return parts_->server.listen_after_bind();
}

void HttpServer::stop() {
  parts_->changes.stop();
  parts_->server.stop();
}

}  // namespace class_server

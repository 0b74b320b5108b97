// Too many requests from one client are slowed: each client address has a bucket of requests that
// refills at a steady rate; a request that finds it empty is refused (429) until it refills.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace class_server {

inline constexpr double kBurstRequests = 120;      // a page load and a burst of records
inline constexpr double kRequestsPerSecond = 20;   // the steady pace allowed
inline constexpr std::size_t kMaxClients = 10000;  // buckets kept before the full ones are dropped

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double burst = kBurstRequests, double perSecond = kRequestsPerSecond)
      : burst_(burst), perSecond_(perSecond) {}

  // Takes one request from the client's bucket at `now`; false when it is empty.
  bool allow(const std::string& client, Clock::time_point now = Clock::now());
  // Seconds until the client's bucket has a request again (at least 1).
  int retryAfterSeconds() const { return static_cast<int>(1 / perSecond_) + 1; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  double burst_, perSecond_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace class_server

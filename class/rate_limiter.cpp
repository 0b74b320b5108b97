// Token buckets per client address.
#include "class/rate_limiter.h"

#include <algorithm>

namespace class_server {

bool RateLimiter::allow(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= kMaxClients && !buckets_.count(client)) {
    // Forget the clients whose buckets have refilled: they lose nothing by it.
    std::erase_if(buckets_, [&](const auto& entry) {
      const std::chrono::duration<double> idle = now - entry.second.updated;
      return entry.second.tokens + idle.count() * perSecond_ >= burst_;
    });
  }
  auto [found, added] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& bucket = found->second;
  const std::chrono::duration<double> elapsed = now - bucket.updated;
  bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed.count()) * perSecond_);
  bucket.updated = now;
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

}  // namespace class_server

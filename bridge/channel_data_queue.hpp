// Large channel bodies waiting to be fetched by the page, each under an id
// from a process-wide counter; each body can be fetched once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "bridge/command.hpp"

namespace trellune {

class ChannelDataQueue {
 public:
  std::uint32_t push(CommandReply body) {
    auto id = next_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    bodies_.emplace(id, std::move(body));
    return id;
  }

  std::optional<CommandReply> take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto node = bodies_.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, CommandReply> bodies_;
  std::atomic<std::uint32_t> next_{0};
};

}  // namespace trellune

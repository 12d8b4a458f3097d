// Large channel bodies waiting to be fetched by the page, each under an id
// from a process-wide counter and bound to the document it was sent to:
// only that document can fetch it, once, and it goes with that document.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.hpp"

namespace trellune {

// The document of a web view that a body was sent to: the shell's number
// for it and the token it drew.
struct PageDocument {
  std::string webviewLabel;
  std::uint64_t document = 0;
  std::string token;
  bool operator==(const PageDocument&) const = default;
};

class ChannelDataQueue {
 public:
  std::uint32_t push(CommandReply body, PageDocument owner) {
    auto id = next_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    bodies_.emplace(id, Entry{std::move(owner), std::move(body)});
    return id;
  }

  // The body `id`, removed, when `requester` is the document it was sent
  // to (the same number and the same token); nothing otherwise (another
  // document's body stays where it is).
  std::optional<CommandReply> take(std::uint32_t id, const PageDocument& requester) {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(id);
    if (it == bodies_.end() || !(it->second.owner == requester)) return std::nullopt;
    CommandReply body = std::move(it->second.body);
    bodies_.erase(it);
    return body;
  }

  // Drops the bodies of the web view's other documents, or all of its
  // bodies when `current` is empty.
  void keepOnly(std::string_view webviewLabel, std::optional<std::uint64_t> current) {
    std::lock_guard lock(mutex_);
    std::erase_if(bodies_, [&](const auto& entry) {
      const PageDocument& owner = entry.second.owner;
      return owner.webviewLabel == webviewLabel && (!current || owner.document != *current);
    });
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return bodies_.size();
  }

 private:
  struct Entry {
    PageDocument owner;
    CommandReply body;
  };
  std::mutex mutex_;
  std::map<std::uint32_t, Entry> bodies_;
  std::atomic<std::uint32_t> next_{0};
};

}  // namespace trellune

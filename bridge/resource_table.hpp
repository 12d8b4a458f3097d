// Tables of shell-side objects created for pages (images, menus), addressed
// by resource id: one for the application, one per window, one per web view.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace trellune {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  void insert(std::uint32_t rid, std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  bool close(std::uint32_t rid);  // false when the id is not held
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

class ResourceTables {
 public:
  ResourceTable& app() { return app_; }
  ResourceTable& window(std::string_view label);
  ResourceTable& webview(std::string_view label);

  // A fresh id, unique in the process.
  std::uint32_t nextId() { return next_.fetch_add(1, std::memory_order_relaxed); }

  // Looks the id up in the web view's table, then the window's, then the
  // application's.
  std::shared_ptr<Resource> find(std::uint32_t rid, std::string_view window, std::string_view webview);
  bool close(std::uint32_t rid, std::string_view window, std::string_view webview);

  // Application's table first, then every window's and web view's.
  void clearAll();

 private:
  std::mutex mutex_;  // guards the maps, not the tables
  ResourceTable app_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> webviews_;
  std::atomic<std::uint32_t> next_{1};
};

}  // namespace trellune

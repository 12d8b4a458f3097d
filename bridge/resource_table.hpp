// Tables of shell-side objects created for pages (images, menus), addressed
// by resource id: one for the application, one per window, one per web view.
// Used on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
  std::size_t size() const { return items_.size(); }

 private:
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

class ResourceTables {
 public:
  ResourceTable& app() { return app_; }
  ResourceTable& window(std::string_view label);
  ResourceTable& webview(std::string_view label);

  // A fresh id, unique in the process.
  std::uint32_t nextId() { return next_++; }

  // Looks the id up in the web view's table, then the window's, then the
  // application's.
  std::shared_ptr<Resource> find(std::uint32_t rid, std::string_view window, std::string_view webview);
  bool close(std::uint32_t rid, std::string_view window, std::string_view webview);

  // Drops the table of a web view or window that is gone, with its objects.
  void forgetWebview(std::string_view label);
  void forgetWindow(std::string_view label);

  // Application's table first, then every window's and web view's.
  void clearAll();

 private:
  using Tables = std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>>;
  static void forget(Tables& tables, std::string_view label);

  ResourceTable app_;
  Tables windows_;
  Tables webviews_;
  std::uint32_t next_ = 1;
};

}  // namespace trellune

/*
 * Holds shared references to objects under numeric ids, in one application table plus tables per
 * window and per web view label. Lookup and closing try the web view's table first, then the
 * window's, then the application's, and stop at the first hit. Removal detaches an entry from its
 * map before the last reference can go, so destructors run against a consistent table.
 */
#include "bridge/resource_table.hpp"

namespace trellune {

// An id already held is overwritten, and the table's reference to the earlier object is released.
void ResourceTable::insert(std::uint32_t rid, std::shared_ptr<Resource> resource) { items_[rid] = std::move(resource); }

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  auto it = items_.find(rid);
  if (it == items_.end()) return false;
  // Taken out of the table before it is released: a resource whose end
  // touches the table again finds it consistent.
  std::shared_ptr<Resource> dropped = std::move(it->second);
  items_.erase(it);
  return true;
}

void ResourceTable::clear() {
  // The swap empties the table first; the objects are released when the local map leaves scope.
  std::map<std::uint32_t, std::shared_ptr<Resource>> dropped;
  dropped.swap(items_);
}

static ResourceTable& tableFor(std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>>& tables,
                               std::string_view label) {
  auto it = tables.find(label);
  // The first use of a label creates its empty table, even when the caller is only searching.
  if (it == tables.end()) it = tables.emplace(std::string(label), std::make_unique<ResourceTable>()).first;
  return *it->second;
}

ResourceTable& ResourceTables::window(std::string_view label) { return tableFor(windows_, label); }

ResourceTable& ResourceTables::webview(std::string_view label) { return tableFor(webviews_, label); }

std::shared_ptr<Resource> ResourceTables::find(std::uint32_t rid, std::string_view window, std::string_view webview) {
  for (ResourceTable* table : {&this->webview(webview), &this->window(window), &app_})
    if (auto found = table->get(rid)) return found;
  return nullptr;
}

bool ResourceTables::close(std::uint32_t rid, std::string_view window, std::string_view webview) {
  for (ResourceTable* table : {&this->webview(webview), &this->window(window), &app_})
    if (table->close(rid)) return true;
  return false;
}

void ResourceTables::forget(Tables& tables, std::string_view label) {
  auto it = tables.find(label);
  if (it == tables.end()) return;
  std::unique_ptr<ResourceTable> dropped = std::move(it->second);
  tables.erase(it);
  dropped->clear();
}

void ResourceTables::forgetWebview(std::string_view label) { forget(webviews_, label); }
void ResourceTables::forgetWindow(std::string_view label) { forget(windows_, label); }

// Labels keep their emptied tables, so references returned by window() and webview() stay valid.
void ResourceTables::clearAll() {
  app_.clear();
  for (auto& [label, table] : windows_) table->clear();
  for (auto& [label, table] : webviews_) table->clear();
}

}  // namespace trellune

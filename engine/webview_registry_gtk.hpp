// The one record of each web view of the shell: its label, its window's
// label, the origin its first address gives it, and its engine objects.
// The web engine adds a record when it creates a web view; the record ends
// with the web view. It is the one way to find a web view. The bridge, the
// local asset scheme, the resource tables and the event listeners follow the
// end of each of its documents and its own end through the registry. Main
// thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/webview_host.hpp"

namespace trellune {

struct WebviewRecord {
  std::string label;
  std::string windowLabel;
  std::string originText;         // fixed from the web view's first address
  WebKitWebView* view = nullptr;  // the record ends when the view is finalized
  std::uint64_t document = 0;     // counts the documents that went (commits, process ends)
};

class WebviewRegistry final : public WebviewHost {
 public:
  WebviewRegistry();
  ~WebviewRegistry() override;
  WebviewRegistry(const WebviewRegistry&) = delete;
  WebviewRegistry& operator=(const WebviewRegistry&) = delete;

  // Watches `record.view` from now on; a record of the same label ends first.
  void add(WebviewRecord record);

  const WebviewRecord* find(std::string_view label) const;
  const WebviewRecord* find(const WebKitWebView* view) const;
  // The web view in `window` that has the focus, else the first one in it.
  const WebviewRecord* findIn(const GtkWindow* window) const;

  // Called when a web view's document goes, once the record counts it: its
  // main frame commits a new one, or its web process ended (crashed,
  // killed, out of memory).
  void onDocumentGone(std::function<void(const WebviewRecord&)> observer) { gone_.push_back(std::move(observer)); }
  // Called with the label when a web view is destroyed, before its record goes.
  void onEnded(std::function<void(const std::string& label)> observer) { ended_.push_back(std::move(observer)); }

  // WebviewHost.
  std::vector<WebviewInfo> webviews() const override;
  std::optional<WebviewBounds> webviewBounds(std::string_view label) const override;
  void evaluateScript(std::string_view webviewLabel, const std::string& script) override;
  std::optional<std::uint64_t> currentDocument(std::string_view webviewLabel) const override;

 private:
  struct Watch;
  void end(const std::string& label);

  std::map<std::string, WebviewRecord, std::less<>> records_;
  std::vector<std::unique_ptr<Watch>> watches_;
  std::vector<std::function<void(const WebviewRecord&)>> gone_;
  std::vector<std::function<void(const std::string&)>> ended_;
};

}  // namespace trellune

// What command modules and the bridge's page-side machinery (channels,
// events) may learn about and do to the shell's web views, addressed by
// label. The window layer implements it on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.hpp"

namespace trellune {

struct WebviewInfo {
  std::string windowLabel;
  std::string label;
};

struct WebviewBounds {
  PhysicalPosition position;  // inside its window
  PhysicalSize size;
};

class WebviewHost {
 public:
  virtual ~WebviewHost() = default;

  virtual std::vector<WebviewInfo> webviews() const = 0;
  virtual std::optional<WebviewBounds> webviewBounds(std::string_view label) const = 0;

  // Runs `script` in the top frame of the web view's current document;
  // nothing happens when the web view is gone.
  virtual void evaluateScript(std::string_view webviewLabel, const std::string& script) = 0;

  // The number of the web view's current document: each document that its
  // main frame commits takes the next number. Nothing when the web view is
  // gone. A host that does not follow documents keeps every web view on
  // document 0.
  virtual std::optional<std::uint64_t> currentDocument(std::string_view /*webviewLabel*/) const { return 0; }

  // Runs `script` only while `document` is the web view's current document,
  // so that nothing meant for one document reaches the next; answers
  // whether it ran.
  bool evaluateInDocument(std::string_view webviewLabel, std::uint64_t document, const std::string& script) {
    if (currentDocument(webviewLabel) != document) return false;
    evaluateScript(webviewLabel, script);
    return true;
  }
};

}  // namespace trellune

// Fake window and web view hosts for module tests: tables of windows and
// web views, and a record of what the modules asked of them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/webview_host.hpp"
#include "host/window_host.hpp"

namespace trellune::testing {

class FakeHosts final : public WindowHost, public WebviewHost {
 public:
  std::map<std::string, WindowState> windows;
  std::vector<WebviewInfo> views;
  std::map<std::string, WebviewBounds> bounds;
  std::vector<Monitor> monitors;
  std::optional<std::size_t> primary;
  CursorPosition cursor;
  std::vector<std::pair<std::string, bool>> maximizeCalls;
  std::vector<std::pair<std::string, std::string>> evaluated;  // web view label, script
  std::uint64_t document = 0;                                  // every web view's current document

  std::vector<std::string> windowLabels() const override {
    std::vector<std::string> out;
    for (const auto& [label, state] : windows) out.push_back(label);
    return out;
  }
  std::optional<WindowState> windowState(std::string_view label) const override {
    auto it = windows.find(std::string(label));
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  std::optional<Monitor> currentMonitor(std::string_view label) const override {
    if (monitors.empty() || windows.count(std::string(label)) == 0) return std::nullopt;
    return monitors.front();
  }
  std::optional<Monitor> primaryMonitor() const override {
    if (!primary) return std::nullopt;
    return monitors.at(*primary);
  }
  std::optional<Monitor> monitorFromPoint(double x, double y) const override {
    for (const auto& m : monitors)
      if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width && y < m.position.y + m.size.height)
        return m;
    return std::nullopt;
  }
  std::vector<Monitor> availableMonitors() const override { return monitors; }
  CursorPosition cursorPosition() const override { return cursor; }
  void setMaximized(std::string_view label, bool maximized) override {
    maximizeCalls.emplace_back(std::string(label), maximized);
    windows[std::string(label)].maximized = maximized;
  }

  std::vector<WebviewInfo> webviews() const override { return views; }
  std::optional<WebviewBounds> webviewBounds(std::string_view label) const override {
    auto it = bounds.find(std::string(label));
    if (it == bounds.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::uint64_t> currentDocument(std::string_view) const override { return document; }
  void evaluateScript(std::string_view webviewLabel, const std::string& script) override {
    evaluated.emplace_back(std::string(webviewLabel), script);
  }
};

}  // namespace trellune::testing

/*
 * Keeps the pointers through which the rest of the shell reaches windows, web views and menus, and
 * starts them on do-nothing hosts so that they are never null. Attaching swaps in the real hosts
 * and detaching restores the idle ones, with the event bus switched in step. It also collects
 * file-access entries and clears up page state when a document or web view goes.
 */
#include "bridge/runtime.hpp"

#include <algorithm>
#include <filesystem>

namespace trellune {
namespace {

// The hosts of a shell without windows: nothing to find, nothing to reach.
class NoWindows final : public WindowHost, public WebviewHost {
 public:
  std::vector<std::string> windowLabels() const override { return {}; }
  std::optional<WindowState> windowState(std::string_view) const override { return std::nullopt; }
  std::optional<Monitor> currentMonitor(std::string_view) const override { return std::nullopt; }
  std::optional<Monitor> primaryMonitor() const override { return std::nullopt; }
  std::optional<Monitor> monitorFromPoint(double, double) const override { return std::nullopt; }
  std::vector<Monitor> availableMonitors() const override { return {}; }
  CursorPosition cursorPosition() const override { return {}; }
  void setMaximized(std::string_view, bool) override {}

  std::vector<WebviewInfo> webviews() const override { return {}; }
  std::optional<WebviewBounds> webviewBounds(std::string_view) const override { return std::nullopt; }
  void evaluateScript(std::string_view, const std::string&) override {}
  // With no document to report, forgetPage passes an empty optional to the channel queue here,
  // even for a page that has not ended.
  std::optional<std::uint64_t> currentDocument(std::string_view) const override { return std::nullopt; }
};

// Native menus of a shell without windows: nodes exist, nothing shows them.
class NoMenus final : public MenuHost {
 public:
  // Handles count up from 1, so nodes made without a real menu host still get distinct, non-zero
  // handles.
  MenuHandle create(MenuNodeKind, MenuRole, MenuActivated) override { return ++last_; }
  void destroy(MenuHandle) override {}
  void setText(MenuHandle, const MenuText&) override {}
  void setEnabled(MenuHandle, bool) override {}
  void setChecked(MenuHandle, bool) override {}
  void setAccelerator(MenuHandle, const std::optional<Accelerator>&) override {}
  void setIcon(MenuHandle, const std::optional<MenuIcon>&) override {}
  void setAbout(MenuHandle, const AboutInfo&) override {}
  void insertChild(MenuHandle, std::size_t, MenuHandle) override {}
  void removeChild(MenuHandle, std::size_t) override {}
  bool popup(MenuHandle, std::string_view, std::optional<MenuPoint>) override { return false; }
  bool setWindowMenu(std::string_view, std::optional<MenuHandle>) override { return false; }

 private:
  MenuHandle last_ = 0;
};

}  // namespace

struct ShellRuntime::Detached {
  NoWindows windows;
  NoMenus menus;
};

// Members are initialised in declaration order: detached_ comes before the host pointers and
// events_, which take addresses inside it. The identity is kept by reference and must outlive the
// runtime.
ShellRuntime::ShellRuntime(const AppIdentity& identity)
    : identity_(identity),
      detached_(std::make_unique<Detached>()),
      windows_(&detached_->windows),
      webviews_(&detached_->windows),
      menus_(&detached_->menus),
      events_(&detached_->windows) {}

// Defined here because destroying the unique_ptr needs the complete Detached type.
ShellRuntime::~ShellRuntime() = default;

void ShellRuntime::attachHosts(WindowHost& windows, WebviewHost& webviews) {
  windows_ = &windows;
  webviews_ = &webviews;
  events_.setPages(&webviews);
}

// Menus return to the idle host too, although attachHosts does not set them; a later attachHosts
// needs attachMenus again.
void ShellRuntime::detachHosts() {
  windows_ = &detached_->windows;
  webviews_ = &detached_->windows;
  menus_ = &detached_->menus;
  events_.setPages(&detached_->windows);
}

void ShellRuntime::allowFileAccess(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code error;
    std::string entry = std::filesystem::is_directory(path, error) ? path + "/*" : path;
    if (std::find(fileScope_.begin(), fileScope_.end(), entry) == fileScope_.end())
      fileScope_.push_back(std::move(entry));
  }
}

void ShellRuntime::forgetPage(std::string_view webviewLabel, bool ended) {
  events_.forgetWebview(webviewLabel, ended);
  // Bodies queued for a document that has gone can never be fetched by it.
  channelData_.keepOnly(webviewLabel, ended ? std::nullopt : webviews_->currentDocument(webviewLabel));
  // After a mere change of document the table stays, so ids created by the earlier page still
  // resolve.
  if (ended) resources_.forgetWebview(webviewLabel);
}

}  // namespace trellune

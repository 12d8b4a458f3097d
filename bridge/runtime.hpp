// What command modules reach at run time: the product identity, the resource
// tables, the channel-data queue, the event system, and the windows and web
// views through the host interfaces that the window layer implements. Used
// on the main thread, except the channel-data queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/channel_data_queue.hpp"
#include "bridge/event_bus.hpp"
#include "bridge/resource_table.hpp"
#include "config/settings.hpp"
#include "host/menu_host.hpp"
#include "host/webview_host.hpp"
#include "host/window_host.hpp"

namespace trellune {

class ShellRuntime {
 public:
  // Until hosts are attached, the runtime knows of no window or web view.
  explicit ShellRuntime(const AppIdentity& identity);
  ~ShellRuntime();
  ShellRuntime(const ShellRuntime&) = delete;
  ShellRuntime& operator=(const ShellRuntime&) = delete;

  const AppIdentity& identity() const { return identity_; }
  ResourceTables& resources() { return resources_; }
  ChannelDataQueue& channelData() { return channelData_; }
  EventBus& events() { return events_; }
  WindowHost& windows() { return *windows_; }
  WebviewHost& webviews() { return *webviews_; }
  MenuHost& menus() { return *menus_; }

  // The window layer's hosts; they must stay valid until detachHosts().
  void attachHosts(WindowHost& windows, WebviewHost& webviews);
  // The native menus; until attached, menus are kept nowhere on screen.
  void attachMenus(MenuHost& menus) { menus_ = &menus; }
  void detachHosts();

  // Adds dragged paths to the file-access scope: a file as itself, a folder
  // without its subfolders. Only the file-asset scheme reads the scope, and
  // this shell does not serve it, so the scope has no visible effect.
  void allowFileAccess(const std::vector<std::string>& paths);
  const std::vector<std::string>& fileAccessScope() const { return fileScope_; }

  // A web view's document was replaced, or the web view is gone: what its
  // page registered and the channel bodies queued for it go (its event
  // listeners are kept aside for the page cache, see EventBus). With
  // `ended`, its resource table goes too.
  void forgetPage(std::string_view webviewLabel, bool ended);

 private:
  // This runtime's hosts while none is attached: nothing to find or show.
  struct Detached;

  const AppIdentity& identity_;
  std::unique_ptr<Detached> detached_;
  ResourceTables resources_;
  ChannelDataQueue channelData_;
  WindowHost* windows_;
  WebviewHost* webviews_;
  MenuHost* menus_;
  EventBus events_;
  std::vector<std::string> fileScope_;
};

}  // namespace trellune

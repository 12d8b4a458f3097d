// What command modules reach at run time: the product identity, the resource
// tables, the channel-data queue and the window layer's queries.
#pragma once

#include "bridge/channel_data_queue.hpp"
#include "bridge/resource_table.hpp"
#include "config/settings.hpp"

namespace trellune {

class WindowHost;  // implemented by the window layer

class ShellRuntime {
 public:
  explicit ShellRuntime(const AppIdentity& identity) : identity_(identity) {}

  const AppIdentity& identity() const { return identity_; }
  ResourceTables& resources() { return resources_; }
  ChannelDataQueue& channelData() { return channelData_; }

  WindowHost* windows() const { return windows_; }
  void setWindows(WindowHost* host) { windows_ = host; }

 private:
  const AppIdentity& identity_;
  ResourceTables resources_;
  ChannelDataQueue channelData_;
  WindowHost* windows_ = nullptr;
};

}  // namespace trellune

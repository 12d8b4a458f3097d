// What command modules reach at run time: the product identity, the resource
// tables and the channel-data queue.
#pragma once

#include "bridge/channel_data_queue.hpp"
#include "bridge/resource_table.hpp"
#include "config/settings.hpp"

namespace trellune {

class ShellRuntime {
 public:
  explicit ShellRuntime(const AppIdentity& identity) : identity_(identity) {}

  const AppIdentity& identity() const { return identity_; }
  ResourceTables& resources() { return resources_; }
  ChannelDataQueue& channelData() { return channelData_; }

 private:
  const AppIdentity& identity_;
  ResourceTables resources_;
  ChannelDataQueue channelData_;
};

}  // namespace trellune

// The ordered list of the shell's modules, used on the main thread only: names are unique (adding a known
// name replaces the earlier module in place), modules registered by the shell
// are initialised at registration, the rest when the list is finished.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"

namespace trellune {

class ModuleList {
 public:
  ModuleList() = default;
  ModuleList(ModuleList&&) noexcept = default;
  ModuleList& operator=(ModuleList&&) noexcept = default;

  // Appends without initialising; a module of the same name is replaced.
  void add(Module module);

  // Initialises the module, then adds it; a failed set-up is reported with
  // the module's name and nothing is added.
  Status registerModule(Module module);

  // Initialises, in list order, every module not yet initialised.
  Status initialiseRemaining();

  const Module* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::vector<const Module*> modules() const;
  std::vector<std::string> initialisationOrder() const { return initOrder_; }

  // The modules' page initialisation scripts, in list order, skipping
  // modules without one.
  std::vector<std::string> scripts() const;

 private:
  struct Entry {
    Module module;
    bool initialised = false;
  };
  Status initialise(Entry& entry);
  void insert(Entry entry);

  std::vector<Entry> entries_;
  std::vector<std::string> initOrder_;
};

}  // namespace trellune

#include "bridge/module_list.hpp"

#include <algorithm>
#include <set>

namespace trellune {

bool Module::names(std::string_view command) const {
  return find(command) != nullptr ||
         std::find(notImplementedHere.begin(), notImplementedHere.end(), command) != notImplementedHere.end();
}

Status Module::checkTable() const {
  std::set<std::string_view> seen;
  // One set serves both loops, so a name that is both implemented and listed as not implemented
  // fails too. The views point into the module's own strings, which outlive the set.
  for (const auto& entry : commands)
    if (!seen.insert(entry.name).second) return fail("duplicate command `" + entry.name + "`");
  for (const auto& name : notImplementedHere)
    if (!seen.insert(name).second) return fail("duplicate command `" + name + "`");
  return okStatus();
}

void ModuleList::insert(Entry entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.module.name == entry.module.name; });
  // A replacement keeps the old position but brings its own flag: a module replaced through add is
  // set up by the next initialiseRemaining, even if its predecessor already was.
  if (it != entries_.end())
    *it = std::move(entry);
  else
    entries_.push_back(std::move(entry));
}

void ModuleList::add(Module module) { insert(Entry{std::move(module), false}); }

Status ModuleList::initialise(Entry& entry) {
  auto status = entry.module.checkTable();
  if (status && entry.module.setup) status = entry.module.setup(nlohmann::json());
  if (!status)
    return prefixed("PluginInitialization(\"" + entry.module.name + "\", \"", std::move(status).failure(), "\")");
  entry.initialised = true;
  initOrder_.push_back(entry.module.name);
  return okStatus();
}

Status ModuleList::registerModule(Module module) {
  Entry entry{std::move(module), false};
  if (auto status = initialise(entry); !status) return status;
  insert(std::move(entry));
  return okStatus();
}

Status ModuleList::initialiseRemaining() {
  // Stops at the first failure. Modules before it stay marked, so another call resumes at the one
  // that failed.
  for (auto& entry : entries_)
    if (!entry.initialised)
      if (auto status = initialise(entry); !status) return status;
  return okStatus();
}

// The pointer leads into entries_, so a later add or registerModule can leave it dangling.
const Module* ModuleList::find(std::string_view name) const {
  for (const auto& entry : entries_)
    if (entry.module.name == name) return &entry.module;
  return nullptr;
}

std::vector<std::string> ModuleList::names() const {
  std::vector<std::string> out;
  for (const auto& entry : entries_) out.push_back(entry.module.name);
  return out;
}

std::vector<const Module*> ModuleList::modules() const {
  std::vector<const Module*> out;
  for (const auto& entry : entries_) out.push_back(&entry.module);
  return out;
}

std::vector<std::string> ModuleList::scripts() const {
  std::vector<std::string> out;
  for (const auto& entry : entries_)
    if (!entry.module.script.empty()) out.push_back(entry.module.script);
  return out;
}

}  // namespace trellune

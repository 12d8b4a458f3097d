#include "modules/window.hpp"

#include <functional>

#include "bridge/runtime.hpp"
#include "modules/geometry_json.hpp"

namespace trellune {
namespace {

using Json = nlohmann::ordered_json;

// The label a command addresses: absent or empty means the invoking window.
Result<std::string> targetLabel(const CommandCall& call) {
  TRELLUNE_TRY(auto label, call.optionalArg<std::string>("label"));
  if (!label || label->empty()) return std::string(call.windowLabel);
  return std::move(*label);
}

// The state of the addressed window, or the reply that says why there is none.
Result<WindowState> addressedWindow(const CommandCall& call) {
  // Each call fetches the state anew, so a query answers from the window as it is then and nothing
  // is cached between commands.
  TRELLUNE_TRY(auto label, targetLabel(call));
  auto state = call.runtime.windows().windowState(label);
  if (!state) return fail(std::string(kWindowNotFound));
  return std::move(*state);
}

// One query of the addressed window's state.
struct WindowQuery {
  std::string_view command;
  // Gets a state that is known to exist, so it needs no error path; a missing window is answered
  // before it runs.
  std::function<Json(const WindowState&)> answer;
};

// The vector is static because the handlers made in windowModule keep references to its elements.
// It must never be a temporary or be changed after it is built, or those references would dangle.
const std::vector<WindowQuery>& windowQueries() {
  static const std::vector<WindowQuery> queries = {
      {"scale_factor", [](const WindowState& w) { return Json(w.scaleFactor); }},
      {"inner_position", [](const WindowState& w) { return toJson(w.innerPosition); }},
      {"outer_position", [](const WindowState& w) { return toJson(w.outerPosition); }},
      {"inner_size", [](const WindowState& w) { return toJson(w.innerSize); }},
      {"outer_size", [](const WindowState& w) { return toJson(w.outerSize); }},
      {"is_fullscreen", [](const WindowState& w) { return Json(w.fullscreen); }},
      {"is_minimized", [](const WindowState& w) { return Json(w.minimized); }},
      {"is_maximized", [](const WindowState& w) { return Json(w.maximized); }},
      {"is_focused", [](const WindowState& w) { return Json(w.focused); }},
      {"is_decorated", [](const WindowState& w) { return Json(w.decorated); }},
      {"is_resizable", [](const WindowState& w) { return Json(w.resizable); }},
      {"is_maximizable", [](const WindowState& w) { return Json(w.maximizable); }},
      {"is_minimizable", [](const WindowState& w) { return Json(w.minimizable); }},
      {"is_closable", [](const WindowState& w) { return Json(w.closable); }},
      {"is_visible", [](const WindowState& w) { return Json(w.visible); }},
      {"is_enabled", [](const WindowState& w) { return Json(w.enabled); }},
      {"is_always_on_top", [](const WindowState& w) { return Json(w.alwaysOnTop); }},
      {"title", [](const WindowState& w) { return Json(w.title); }},
      {"theme", [](const WindowState& w) { return Json(w.theme == Theme::Dark ? "dark" : "light"); }},
  };
  return queries;
}

Json monitorOrNull(const std::optional<Monitor>& monitor) { return monitor ? toJson(*monitor) : Json(nullptr); }

// Keeps the label as well as the state, because setMaximized needs it; addressedWindow would
// return the state alone.
CommandReply toggleMaximize(const CommandCall& call) {
  TRELLUNE_TRY(auto label, targetLabel(call));
  auto state = call.runtime.windows().windowState(label);
  if (!state) return CommandReply::error(kWindowNotFound);
  // A window that cannot be resized keeps its state; a maximized one is
  // restored; a normal one is maximized only when it may be.
  if (state->resizable) {
    // `maximized` is tested before `maximizable`, so a maximized window can be restored even when
    // it may not be maximized again. The reply is null whether or not anything changed.
    if (state->maximized)
      call.runtime.windows().setMaximized(label, false);
    else if (state->maximizable)
      call.runtime.windows().setMaximized(label, true);
  }
  return CommandReply::ok(nullptr);
}

CommandReply allWindows(const CommandCall& call) {
  return CommandReply::ok(nlohmann::json(call.runtime.windows().windowLabels()));
}

// Uses the invoking window and reads no `label` argument, unlike the state queries.
CommandReply currentMonitor(const CommandCall& call) {
  return CommandReply::ok(monitorOrNull(call.runtime.windows().currentMonitor(call.windowLabel)));
}

CommandReply primaryMonitor(const CommandCall& call) {
  return CommandReply::ok(monitorOrNull(call.runtime.windows().primaryMonitor()));
}

CommandReply monitorFromPoint(const CommandCall& call) {
  // Both coordinates are required and passed on as doubles, without rounding or scaling.
  TRELLUNE_TRY(auto x, call.arg<double>("x"));
  TRELLUNE_TRY(auto y, call.arg<double>("y"));
  return CommandReply::ok(monitorOrNull(call.runtime.windows().monitorFromPoint(x, y)));
}

CommandReply availableMonitors(const CommandCall& call) {
  Json out = Json::array();
  for (const auto& monitor : call.runtime.windows().availableMonitors()) out.push_back(toJson(monitor));
  return CommandReply::ok(out);
}

CommandReply cursorPosition(const CommandCall& call) {
  return CommandReply::ok(toJson(call.runtime.windows().cursorPosition()));
}

}  // namespace

Module windowModule() {
  Module module;
  module.name = "window";
  for (const auto& query : windowQueries()) {
    // Capturing `query` by reference binds to the element of the static vector, not to the loop
    // variable, so it stays valid after the loop ends. To add a query, add a row to the table;
    // nothing changes here.
    module.commands.push_back(
        {std::string(query.command), syncHandler([&query](const CommandCall& call) -> CommandReply {
           TRELLUNE_TRY(auto state, addressedWindow(call));
           return CommandReply::ok(query.answer(state));
         })});
  }
  // These handlers need more than one window's state, or none of it, so they are plain functions
  // that take the call itself.
  const std::pair<const char*, CommandReply (*)(const CommandCall&)> others[] = {
      {"get_all_windows", allWindows},
      {"current_monitor", currentMonitor},
      {"primary_monitor", primaryMonitor},
      {"monitor_from_point", monitorFromPoint},
      {"available_monitors", availableMonitors},
      {"cursor_position", cursorPosition},
      {"internal_toggle_maximize", toggleMaximize},
  };
  for (const auto& [name, handler] : others) module.commands.push_back({name, syncHandler(handler)});
  // These names get no handler; they are only declared to the module as not implemented.
  module.notImplementedHere = {"activity_name", "scene_identifier"};
  return module;
}

}  // namespace trellune

// Files dragged over a web view are the shell's to report, never the
// engine's to open: the drag becomes the window events "drag-enter",
// "drag-over", "drag-drop" and "drag-leave".
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace trellune {

class EventSink;

// Paths dragged onto the window, handed over before the page hears of them.
using DraggedPaths = std::function<void(const std::vector<std::string>& paths)>;

// Takes over file drags on `view`, reporting them as events of the window
// `windowLabel`. Lives as long as the view.
void reportFileDrops(WebKitWebView* view, std::string windowLabel, EventSink& events, DraggedPaths onPaths);

}  // namespace trellune

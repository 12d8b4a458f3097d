/*
 * Two paths lead to raise(): the engine's flush callback and the timer, and the first to find no
 * window open ends the shell.
 */
#include "window/shell_exit_gtk.hpp"

#include <utility>

#include "base/signal.hpp"
#include "engine/web_engine_gtk.hpp"

namespace trellune {

ShellExit::ShellExit(WebEngine& engine, std::function<bool()> windowsLeft, std::function<void()> exitRequested)
    : engine_(engine), windowsLeft_(std::move(windowsLeft)), exitRequested_(std::move(exitRequested)) {}

void ShellExit::lastWindowGone() {
  // A cookie store that does not answer does not keep the process alive.
  if (!timeout_.pending())
    timeout_ = addTimeoutSeconds(kExitFlushSeconds, this, [](ShellExit& exit) -> gboolean {
      exit.timeout_.remove();
      exit.raise();
      return G_SOURCE_REMOVE;
    });
  engine_.flushCookies([this] { raise(); });
}

void ShellExit::raise() {
  // raised_ is set only past this check, so if a window is open now, a later lastWindowGone() can
  // still end the shell.
  if (raised_ || windowsLeft_()) return;
  raised_ = true;
  timeout_.remove();
  if (exitRequested_) exitRequested_();
}

}  // namespace trellune

// The end of the shell once its last window has gone: the cookie copies are
// brought up to date, then the exit request is raised, once, and only if no
// window has opened since; a cookie store that does not answer within
// kExitFlushSeconds does not keep the process alive. Main thread only.
#pragma once

#include <glib.h>

#include <functional>

#include "base/signal.hpp"

namespace trellune {

class WebEngine;

class ShellExit {
 public:
  // At most this long, the exit waits for the cookie copies to be written.
  static constexpr guint kExitFlushSeconds = 3;

  // `windowsLeft` says whether a window is open; `exitRequested` ends the
  // shell. The engine must outlive this.
  ShellExit(WebEngine& engine, std::function<bool()> windowsLeft, std::function<void()> exitRequested);
  ShellExit(const ShellExit&) = delete;
  ShellExit& operator=(const ShellExit&) = delete;

  // The last window has gone: flushes the cookie copies, then raises the
  // exit request.
  void lastWindowGone();

 private:
  // Raises the exit request once, if no window has opened since.
  void raise();

  WebEngine& engine_;
  std::function<bool()> windowsLeft_;
  std::function<void()> exitRequested_;
  SourceHandle timeout_;
  bool raised_ = false;
};

}  // namespace trellune

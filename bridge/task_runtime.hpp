// The shell's shared asynchronous task runtime: a small pool of worker
// threads for background work, and the way back to the main thread.
#pragma once

#include <functional>

namespace trellune::tasks {

// Runs `work` on a worker thread.
void spawn(std::function<void()> work);

// Runs `work` on the main thread's GLib context (at once when called there).
void onMain(std::function<void()> work);

}  // namespace trellune::tasks

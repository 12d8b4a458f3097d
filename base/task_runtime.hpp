// The shell's shared asynchronous task runtime: a small pool of worker
// threads for blocking work. Results go back to the main thread with
// main_thread::post.
#pragma once

#include "base/unique_function.hpp"

namespace trellune::tasks {

// Runs `work` on a worker thread.
void spawn(UniqueFunction<void()> work);

}  // namespace trellune::tasks

// The shell's asynchronous task runtime: a small pool of worker threads for
// blocking work, owned by the running shell and handed to whoever needs it.
// Results go back to the main thread with main_thread::post.
#pragma once

#include <glib.h>

#include "base/unique_function.hpp"

namespace trellune {

class TaskRuntime {
 public:
  // At least two workers, else one per processor.
  TaskRuntime();
  // Runs the work already handed over to completion, then stops the workers.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `work` on a worker thread; callable from any thread.
  void spawn(UniqueFunction<void()> work);

 private:
  GThreadPool* pool_;
};

}  // namespace trellune

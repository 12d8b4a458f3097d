#include "base/task_runtime.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace trellune::tasks {
namespace {

using Work = UniqueFunction<void()>;

void runWork(gpointer data, gpointer /*pool data*/) {
  std::unique_ptr<Work> work(static_cast<Work*>(data));
  (*work)();
}

GThreadPool* pool() {
  static GThreadPool* shared = [] {
    const unsigned workers = std::max(2U, std::thread::hardware_concurrency());
    // The pool lives as long as the process.
    return g_thread_pool_new(runWork, nullptr, static_cast<gint>(workers), FALSE, nullptr);
  }();
  return shared;
}

}  // namespace

void spawn(Work work) {
  g_thread_pool_push(pool(), new Work(std::move(work)), nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace trellune::tasks

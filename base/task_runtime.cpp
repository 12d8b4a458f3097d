/*
 * Hands closures to a GLib thread pool: spawn moves each one to the heap, and the worker that
 * takes it runs it and deletes it.
 */
#include "base/task_runtime.hpp"

#include <algorithm>
#include <memory>
#include <thread>

namespace trellune {
namespace {

using Work = UniqueFunction<void()>;

void runWork(gpointer data, gpointer /*pool data*/) {
  std::unique_ptr<Work> work(static_cast<Work*>(data));
  (*work)();
}

}  // namespace

TaskRuntime::TaskRuntime() {
  // hardware_concurrency may return 0 when the count is unknown; the maximum still gives two.
  const unsigned workers = std::max(2U, std::thread::hardware_concurrency());
  pool_ = g_thread_pool_new(runWork, nullptr, static_cast<gint>(workers), FALSE, nullptr);
}

TaskRuntime::~TaskRuntime() { g_thread_pool_free(pool_, FALSE, TRUE); }

void TaskRuntime::spawn(Work work) {
  g_thread_pool_push(pool_, new Work(std::move(work)), nullptr);  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace trellune

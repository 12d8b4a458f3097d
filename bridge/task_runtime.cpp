/*
 * Moves heap-allocated closures through GLib's C callbacks, either to a shared thread pool built
 * on first use or to the default main context.
 */
#include "bridge/task_runtime.hpp"

#include <glib.h>

#include <memory>
#include <mutex>
#include <thread>

namespace trellune::tasks {
namespace {

using Work = std::function<void()>;

void runWork(gpointer data, gpointer /*pool data*/) {
  // Takes ownership back, so the closure is freed once it has run.
  std::unique_ptr<Work> work(static_cast<Work*>(data));
  (*work)();
}

GThreadPool* pool() {
  static GThreadPool* shared = [] {
    // `hardware_concurrency()` may return 0 when the count is unknown; the pool still gets two
    // threads.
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

void onMain(Work work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)),  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace trellune::tasks

/*
 * Remembers one thread and one GLib context in two atomics, so that other threads can test where
 * they run and queue work there. post wraps the work in an idle source that runs once and is then
 * removed.
 */
#include "base/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/signal.hpp"

namespace trellune::main_thread {
namespace {

std::atomic<GThread*> mainThread{nullptr};
std::atomic<GMainContext*> mainContext{nullptr};

using Work = UniqueFunction<void()>;

}  // namespace

void capture() {
  mainThread.store(g_thread_self());
  mainContext.store(g_main_context_ref(g_main_context_default()));
}

bool isCurrent() {
  GThread* main = mainThread.load();
  return main == nullptr || main == g_thread_self();
}

void post(Work work) {
  GMainContext* context = mainContext.load();
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority; this puts posted work level with ordinary events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  setSourceCallbackOwning(source, std::make_unique<Work>(std::move(work)), [](Work& owned) -> gboolean {
    owned();
    return G_SOURCE_REMOVE;
  });
  g_source_attach(source, context != nullptr ? context : g_main_context_default());
  // The context holds its own reference once the source is attached.
  g_source_unref(source);
}

void require(const char* where) {
  if (isCurrent()) return;
  std::fprintf(stderr, "trellune: %s called off the main thread\n", where);
  std::abort();
}

}  // namespace trellune::main_thread

// The main thread and its GLib main context, captured once at start-up.
// GTK, WebKit and script evaluation belong to this thread; other threads hand
// work to it with post().
#pragma once

#include "base/unique_function.hpp"

namespace trellune::main_thread {

// Records the calling thread and the default main context as the main ones.
// Called once, on the main thread, before any other thread starts.
void capture();

// Whether the caller runs on the captured main thread (true before capture,
// so that single-threaded tests need no set-up).
bool isCurrent();

// Runs `work` on the main thread: an idle source attached to the captured
// context, so the work never runs on the calling thread, even when nobody
// iterates the context any more (then it is simply never run).
void post(UniqueFunction<void()> work);

// Ends the process with a report when the caller is not the main thread.
void require(const char* where);

}  // namespace trellune::main_thread

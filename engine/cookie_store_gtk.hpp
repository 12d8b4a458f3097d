// The cookie storage of one web-engine context: the engine's cookie database
// in the data folder, and the text file "cookies" beside it kept current as
// a mirror of the database, replaced whole (written aside, flushed, renamed)
// so that it is never half written. At start the file's cookies that the
// database lacks are added to it (cookie_import.hpp).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "storage/cookie_file.hpp"

namespace trellune {

class TaskRuntime;

class CookieStore {
 public:
  // Gives `manager` its persistent storage in `folder`. Call before any web
  // view of the context loads a page. The mirror is written on `tasks`,
  // which must outlive the store.
  CookieStore(WebKitCookieManager* manager, const std::string& folder, TaskRuntime& tasks);
  ~CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Runs `then` once the text file's cookies are in the store (at once when
  // there was nothing to import), so that the first page finds its logins.
  void whenReady(std::function<void()> then);
  // Brings the mirror up to date with the store, then runs `then`.
  void flush(std::function<void()> then);

  // How long changes gather before the mirror is rewritten.
  static constexpr unsigned kMirrorDelayMs = 300;

 private:
  struct Pending;

  void importCookies(std::vector<CookieRecord> candidates);
  void importDone();
  void changed();
  void armTimer();
  void startMirror();
  void mirrorFetched(GList* cookies);
  void mirrorDone();

  TaskRuntime& tasks_;
  GObjectPtr<WebKitCookieManager> manager_;
  GObjectPtr<GCancellable> cancellable_;
  std::string textPath_;
  std::string written_;  // the mirror's text as last written
  bool ready_ = false;
  bool dirty_ = false;
  bool busy_ = false;
  SourceHandle timer_;
  std::size_t importsLeft_ = 0;
  std::vector<std::function<void()>> readyWaiters_;
  std::vector<std::function<void()>> flushWaiters_;
  SignalConnection changed_;  // last, so it goes first
};

}  // namespace trellune

/*
 * Restores cookies that the engine's database lacks from a text file, then keeps that file in step
 * with the database. The constructor compares the two, opens the storage and either imports or
 * goes straight to mirroring. From then on a change sets dirty_ and arms a timer, a round fetches
 * the cookies and writes them on the task runtime, and mirrorDone goes again if dirty_ was set
 * meanwhile. busy_ keeps rounds from overlapping. These flags belong to the main thread; the write
 * task leaves them alone.
 */
#include "engine/cookie_store_gtk.hpp"

#include <libsoup/soup.h>

#include <ctime>
#include <memory>
#include <utility>

#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "base/task_runtime.hpp"
#include "storage/atomic_file.hpp"
#include "storage/cookie_import.hpp"
#include "storage/store_check.hpp"

namespace trellune {

// What an asynchronous call carries back: the store, and the cancellable
// that says whether the store still exists.
struct CookieStore::Pending {
  // Not owned, and possibly dangling: use it only after storeGone() has returned false.
  CookieStore* store;
  // A reference of its own, so that the flag can still be read after the store is destroyed.
  GObjectPtr<GCancellable> cancellable;

  static std::unique_ptr<Pending> make(CookieStore* store) {
    return std::make_unique<Pending>(Pending{store, GObjectPtr<GCancellable>::retain(store->cancellable_.get())});
  }
  bool storeGone() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

namespace {

constexpr const char* kDatabaseName = "cookies.sqlite";
constexpr const char* kTextName = "cookies";

struct SameSitePolicy {
  SameSite value;
  SoupSameSitePolicy policy;
};
// Searched in both directions by the two functions below; a value that is not in the table becomes
// None.
constexpr SameSitePolicy kSameSitePolicies[] = {
    {SameSite::None, SOUP_SAME_SITE_POLICY_NONE},
    {SameSite::Lax, SOUP_SAME_SITE_POLICY_LAX},
    {SameSite::Strict, SOUP_SAME_SITE_POLICY_STRICT},
};

SameSite sameSiteOf(SoupSameSitePolicy policy) {
  for (const auto& entry : kSameSitePolicies)
    if (entry.policy == policy) return entry.value;
  return SameSite::None;
}

SoupSameSitePolicy policyOf(SameSite value) {
  for (const auto& entry : kSameSitePolicies)
    if (entry.value == value) return entry.policy;
  return SOUP_SAME_SITE_POLICY_NONE;
}

enum class Lifetimes { All, PersistentOnly };

// The cookies of the list; with PersistentOnly, without the session cookies
// (they end with the process, and the text file never held them). A session
// cookie's expiry reads 0.
std::vector<CookieRecord> records(GList* cookies, Lifetimes lifetimes) {
  std::vector<CookieRecord> out;
  for (GList* item = cookies; item != nullptr; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    GDateTime* expires = soup_cookie_get_expires(cookie);
    if (expires == nullptr && lifetimes == Lifetimes::PersistentOnly) continue;
    out.push_back(CookieRecord{
        .domain = soup_cookie_get_domain(cookie),
        .path = soup_cookie_get_path(cookie),
        .name = soup_cookie_get_name(cookie),
        .value = soup_cookie_get_value(cookie),
        .expires = expires != nullptr ? g_date_time_to_unix(expires) : 0,
        .secure = soup_cookie_get_secure(cookie) != FALSE,
        .httpOnly = soup_cookie_get_http_only(cookie) != FALSE,
        .sameSite = sameSiteOf(soup_cookie_get_same_site_policy(cookie)),
    });
  }
  return out;
}

struct CookieListDeleter {
  // The engine's list comes with ownership of its cookies, so both the list and each cookie are
  // freed.
  void operator()(GList* list) const { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free)); }
};
using CookieList = std::unique_ptr<GList, CookieListDeleter>;

struct SoupCookieDeleter {
  void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
};

std::unique_ptr<SoupCookie, SoupCookieDeleter> soupCookie(const CookieRecord& record) {
  // The age of -1 makes a session cookie. The expiry set next makes it persistent; if the time is
  // outside GDateTime's range, expires is null and it stays a session cookie.
  std::unique_ptr<SoupCookie, SoupCookieDeleter> cookie(
      soup_cookie_new(record.name.c_str(), record.value.c_str(), record.domain.c_str(), record.path.c_str(), -1));
  g_autoptr(GDateTime) expires = g_date_time_new_from_unix_utc(record.expires);
  if (expires != nullptr) soup_cookie_set_expires(cookie.get(), expires);
  soup_cookie_set_secure(cookie.get(), record.secure);
  soup_cookie_set_http_only(cookie.get(), record.httpOnly);
  soup_cookie_set_same_site_policy(cookie.get(), policyOf(record.sameSite));
  return cookie;
}

std::string readText(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  // A missing or unreadable file counts as an empty one, which leaves nothing to import.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  GCharPtr owned(contents);
  return std::string(contents, length);
}

}  // namespace

CookieStore::CookieStore(WebKitCookieManager* manager, const std::string& folder, TaskRuntime& tasks)
    : tasks_(tasks),
      manager_(GObjectPtr<WebKitCookieManager>::retain(manager)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
      textPath_(folder + "/" + kTextName) {
  const std::string database = folder + "/" + kDatabaseName;
  // Must come before the engine is given the database below, so that a damaged file is replaced
  // before it is opened.
  if (checkCookieDatabase(database) == StoreState::Damaged) {
    g_printerr("The cookie database %s is damaged; it is replaced, and the cookies come back from %s\n",
               database.c_str(), textPath_.c_str());
    if (!removeCookieDatabase(database)) g_printerr("Cannot remove the damaged cookie database %s\n", database.c_str());
  }
  const CookieFile text = parseCookieFile(readText(textPath_));
  // Read before the engine opens the database. When it already holds every
  // cookie of the file (the usual start), nothing is imported and the first
  // page need not wait for the engine's reply.
  bool importNeeded = !text.cookies.empty();
  if (importNeeded) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const auto stored = readCookieDatabase(database, now);
    // If the database cannot be read here, the import goes ahead, and importCookies asks the
    // engine itself what it holds.
    importNeeded = !stored || !cookiesToImport(text.cookies, *stored, now).empty();
  }

  webkit_cookie_manager_set_persistent_storage(manager, database.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  changed_ = connectSignal(manager, "changed", this, [](CookieStore& store, WebKitCookieManager*) { store.changed(); });

  if (importNeeded) {
    importCookies(text.cookies);
  } else {
    // The mirror is refreshed once at every start: the last run may have
    // ended before its latest changes were written.
    ready_ = true;
    changed();
  }
}

// Outstanding callbacks may still run after this; the cancelled flag is what tells them not to
// touch the store.
CookieStore::~CookieStore() { g_cancellable_cancel(cancellable_.get()); }

void CookieStore::whenReady(std::function<void()> then) {
  if (ready_)
    then();
  else
    readyWaiters_.push_back(std::move(then));
}

void CookieStore::flush(std::function<void()> then) {
  // The mirror is current only when the import is over, no change is waiting and no round is
  // running.
  if (ready_ && !dirty_ && !busy_) {
    then();
    return;
  }
  flushWaiters_.push_back(std::move(then));
  // A pending timer means that no round is running, so one starts now instead of after the delay.
  // Without a timer an import or a round is under way, and its end leads to mirrorDone, which runs
  // the waiters.
  if (timer_.pending()) {
    timer_.remove();
    startMirror();
  }
}

void CookieStore::importCookies(std::vector<CookieRecord> candidates) {
  // Only what the store lacks is added, so a cookie the store already holds
  // is never replaced by an older copy.
  struct Import {
    Pending pending;
    std::vector<CookieRecord> candidates;
  };
  auto import = std::make_unique<Import>(
      Import{Pending{this, GObjectPtr<GCancellable>::retain(cancellable_.get())}, std::move(candidates)});
  const AsyncReady ready =
      asyncReady(std::move(import), [](std::unique_ptr<Import> import, GObject* source, GAsyncResult* result) {
        GError* rawError = nullptr;
        CookieList held(webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &rawError));
        GErrorPtr error(rawError);
        // This test comes before the error is looked at, because cancelling also ends the call
        // with an error and the store may be freed by then.
        if (import->pending.storeGone()) return;
        CookieStore* self = import->pending.store;
        if (error) {
          // Without the store's list, an import could overwrite newer cookies.
          g_printerr("Cannot read the cookie store: %s\n", error->message);
          self->importDone();
          return;
        }
        // A session cookie of the same name is newer than the file's.
        const auto store = records(held.get(), Lifetimes::All);
        const auto missing = cookiesToImport(import->candidates, store, static_cast<std::int64_t>(std::time(nullptr)));
        if (missing.empty()) {
          self->importDone();
          return;
        }
        // The full count is set before the first add. Each reply lowers it, failed or not, and the
        // last one ends the import: with three missing cookies it goes 3, 2, 1, 0.
        self->importsLeft_ = missing.size();
        for (const auto& record : missing) {
          auto cookie = soupCookie(record);
          const AsyncReady added = asyncReady(
              Pending::make(self), [](std::unique_ptr<Pending> pending, GObject* source, GAsyncResult* result) {
                GError* rawError = nullptr;
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &rawError);
                GErrorPtr error(rawError);
                if (pending->storeGone()) return;
                if (error) g_printerr("Cannot import a cookie: %s\n", error->message);
                if (--pending->store->importsLeft_ == 0) pending->store->importDone();
              });
          webkit_cookie_manager_add_cookie(self->manager_.get(), cookie.get(), self->cancellable_.get(), added.ready,
                                           added.data);
        }
      });
  webkit_cookie_manager_get_all_cookies(manager_.get(), cancellable_.get(), ready.ready, ready.data);
}

void CookieStore::importDone() {
  // Set before the waiters run, so that a whenReady call made by one of them runs at once.
  ready_ = true;
  dirty_ = true;
  // The store's copy replaces the file at once.
  startMirror();
  for (auto& waiter : std::exchange(readyWaiters_, {})) waiter();
}

void CookieStore::changed() {
  dirty_ = true;
  // During an import or a round dirty_ alone is enough, as the mirror that follows picks the
  // change up. A pending timer is not restarted: changes at 0 and 200 ms are both fetched at 300
  // ms, so steady changes cannot put the mirror off.
  if (ready_ && !busy_ && !timer_.pending()) armTimer();
}

void CookieStore::armTimer() {
  timer_ = addTimeout(kMirrorDelayMs, this, [](CookieStore& store) -> gboolean {
    // Cleared before the round starts, so that pending() is false during it and flush does not
    // start a second one.
    store.timer_.remove();
    store.startMirror();
    return G_SOURCE_REMOVE;
  });
}

void CookieStore::startMirror() {
  busy_ = true;
  // Cleared before the fetch, not after the write: a change that arrives in between sets it again
  // and gets a round of its own.
  dirty_ = false;
  const AsyncReady ready = asyncReady(Pending::make(this), [](std::unique_ptr<Pending> pending, GObject* source,
                                                              GAsyncResult* result) {
    GError* rawError = nullptr;
    CookieList cookies(webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &rawError));
    GErrorPtr error(rawError);
    if (pending->storeGone()) return;
    if (error) {
      g_printerr("Cannot read the cookie store: %s\n", error->message);
      pending->store->mirrorDone();
      return;
    }
    pending->store->mirrorFetched(cookies.get());
  });
  webkit_cookie_manager_get_all_cookies(manager_.get(), cancellable_.get(), ready.ready, ready.data);
}

void CookieStore::mirrorFetched(GList* cookies) {
  std::string contents = formatCookieMirror(records(cookies, Lifetimes::PersistentOnly));
  // Changes to session cookies alone leave the file as it is.
  if (contents == written_) {
    mirrorDone();
    return;
  }
  // Noted before the write is known to have succeeded. A failure clears it again, so that the next
  // round does not take this text as already on disk.
  written_ = contents;
  // The flush to disk must not hold up the window: the file is written on
  // the task runtime, and the answer comes back to the main thread.
  tasks_.spawn([path = textPath_, contents = std::move(contents), pending = Pending::make(this)]() mutable {
    auto status = writeFileAtomically(path, contents);
    main_thread::post([status = std::move(status), pending = std::move(pending)] {
      if (pending->storeGone()) return;
      if (!status) {
        g_printerr("Cannot write the cookie file: %s\n", status.error().c_str());
        pending->store->written_.clear();
      }
      pending->store->mirrorDone();
    });
  });
}

void CookieStore::mirrorDone() {
  busy_ = false;
  // A change came in during the round. A waiting flush gets the next round at once; otherwise the
  // changes gather for the usual delay.
  if (dirty_) {
    if (flushWaiters_.empty())
      armTimer();
    else
      startMirror();
    return;
  }
  // The list is taken out of the member first, since a waiter may call flush and add to it during
  // the loop. A round that failed ends here too, so a flush does not hang on it.
  for (auto& waiter : std::exchange(flushWaiters_, {})) waiter();
}

}  // namespace trellune

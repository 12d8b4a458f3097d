#include "engine/spelling_gtk.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/locale_names.hpp"
#include "base/signal.hpp"

namespace trellune {
namespace {

// English dictionaries, for a locale whose languages have none.
const std::vector<std::string> kEnglish{"en_US", "en_GB", "en"};

// Marks a context whose spelling is set up.
constexpr const char* kSpellingKey = "trellune-spelling";
// The watch of a web view, owned by the view.
constexpr const char* kWatchKey = "trellune-spelling-watch";

// Sets `languages` and reads back those the engine found a dictionary for.
std::vector<std::string> useLanguages(WebKitWebContext* context, const std::vector<std::string>& languages) {
  if (languages.empty()) return {};
  std::vector<const gchar*> names;
  names.reserve(languages.size() + 1);
  for (const auto& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
  std::vector<std::string> loaded;
  if (const gchar* const* read = webkit_web_context_get_spell_checking_languages(context))
    for (; *read != nullptr; ++read) loaded.emplace_back(*read);
  return loaded;
}

// Waits for the first sign that the user is about to edit text in a web
// view. The engine tells the view's input method context the purpose and
// hints of each editable element that takes the focus (a text field that
// checks its spelling has a spelling hint, which the context did not have
// before), and a key press reaches the view before its page. Loading the
// dictionaries then, before the engine passes the key on, means the first
// word typed is checked.
class SpellingWatch {
 public:
  explicit SpellingWatch(WebKitWebView* view) : view_(view) {
    if (WebKitInputMethodContext* input = webkit_web_view_get_input_method_context(view))
      for (const char* signal : {"notify::input-hints", "notify::input-purpose"})
        handlers_ +=
            connectSignal(input, signal, this, [](SpellingWatch& watch, GObject*, GParamSpec*) { watch.firstEdit(); });
    handlers_ +=
        connectSignal(view, "key-press-event", this, [](SpellingWatch& watch, GtkWidget*, GdkEvent*) -> gboolean {
          watch.firstEdit();
          return FALSE;
        });
  }

 private:
  void firstEdit() {
    handlers_.disconnect();
    WebKitWebContext* context = webkit_web_view_get_context(view_);
    if (g_object_get_data(G_OBJECT(context), kSpellingKey) != nullptr) return;
    g_object_set_data(G_OBJECT(context), kSpellingKey, GINT_TO_POINTER(1));
    checkSpelling(context);
  }

  WebKitWebView* view_;  // owns the watch
  SignalConnections handlers_;
};

}  // namespace

void checkSpelling(WebKitWebContext* context) {
  if (useLanguages(context, desktopLanguages()).empty() && useLanguages(context, kEnglish).empty()) {
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    return;
  }
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void checkSpellingOnFirstEdit(WebKitWebView* view) {
  setOwnedData(view, kWatchKey, std::make_unique<SpellingWatch>(view));
}

}  // namespace trellune

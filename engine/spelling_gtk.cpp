#include "engine/spelling_gtk.hpp"

#include <string>
#include <vector>

#include "base/locale_names.hpp"

namespace trellune {
namespace {

// English dictionaries, for a locale whose languages have none.
const std::vector<std::string> kEnglish{"en_US", "en_GB", "en"};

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

}  // namespace

void checkSpelling(WebKitWebContext* context) {
  if (useLanguages(context, desktopLanguages()).empty() && useLanguages(context, kEnglish).empty()) {
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    return;
  }
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace trellune

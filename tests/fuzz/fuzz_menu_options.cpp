// What a page sends to describe menus. The whole input is read three ways:
// as an accelerator, as an item's text with its access key, and as JSON
// options or items. A refusal has a kind; a decoded menu keeps within the
// bounds of nesting and size the menu module enforces, and what decodes
// reads back the same when written again.
#include <glib.h>

#include <algorithm>
#include <string>

#include "bridge/invocation.hpp"
#include "modules/menu_options.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

namespace {

using Json = nlohmann::json;

template <class T>
void checkRefusal(const Result<T>& result) {
  if (!result) fuzz::check(result.errorKind() != ErrorKind::Other, "a refusal says what kind of fault it is");
}

// An accelerator written the way a page writes one.
std::string written(const Accelerator& accelerator) {
  std::string out;
  for (auto [on, name] : {std::pair{accelerator.primary, "CmdOrCtrl+"}, std::pair{accelerator.control, "Ctrl+"},
                          std::pair{accelerator.alt, "Alt+"}, std::pair{accelerator.shift, "Shift+"},
                          std::pair{accelerator.super, "Super+"}})
    if (on) out += name;
  // '+' separates the parts, so the plus key is spelled out: shift with the key "+" gives
  // "Shift+Plus".
  return out + (accelerator.key == "+" ? "Plus" : accelerator.key);
}

// An item's text written back with its access key marked.
std::string written(const MenuText& text) {
  std::string out;
  for (std::size_t i = 0; i < text.text.size(); ++i) {
    // An empty access key equals no index, so such a text gets no mark. With access key 0, "Cut &
    // Paste" is written "&Cut && Paste"; the doubling keeps a literal '&' from being read as a
    // mark.
    if (text.accessKey == i) out += '&';
    out += text.text[i] == '&' ? "&&" : std::string(1, text.text[i]);
  }
  return out;
}

void checkAccelerator(std::string_view text) {
  auto parsed = parseAccelerator(text);
  checkRefusal(parsed);
  if (!parsed) {
    fuzz::check(parsed.error().startsWith("invalid accelerator `"), "a refusal quotes the accelerator");
    return;
  }
  fuzz::check(!parsed->key.empty(), "an accelerator has a key");
  // The spelling may differ from the input, so the parsed values are compared, not the texts.
  auto again = parseAccelerator(written(*parsed));
  fuzz::check(again && *again == *parsed, "an accelerator reads back as written");
}

void checkText(std::string_view text) {
  const MenuText parsed = parseMenuText(text);
  fuzz::check(parsed.text.size() <= text.size(), "marks only ever drop characters");
  if (parsed.accessKey) {
    fuzz::check(*parsed.accessKey < parsed.text.size(), "the access key is a character of the text");
    fuzz::check(parsed.text[*parsed.accessKey] != '&', "the access key is not the mark");
    // UTF-8 continuation bytes have the form 10xxxxxx. In "é", bytes C3 A9, the key must sit on
    // C3, since A9 & C0 is 80. Input that is not UTF-8 is exempt because a stray continuation byte
    // may follow the mark there.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
      fuzz::check((static_cast<unsigned char>(parsed.text[*parsed.accessKey]) & 0xC0) != 0x80,
                  "the access key starts a character");
  }
  fuzz::check(parseMenuText(written(parsed)) == parsed, "an item's text reads back as written");
}

// What a walk over a decoded menu adds up: the number of items met, nested ones included, and the
// deepest level reached. Both only grow, so one extent can gather several walks.
struct Extent {
  std::size_t places = 0;
  std::size_t levels = 0;
};

// The two overloads call each other, so this one is declared first.
void walk(const ItemOptions& options, std::size_t level, Extent& extent);

void walk(const NestedItem& item, std::size_t level, Extent& extent) {
  fuzz::check(item.existing.has_value() != (item.created != nullptr), "an item is either existing or new");
  if (item.created) {
    // The level is passed on unchanged and nothing is counted here, because the overload for
    // options counts the new item itself.
    walk(*item.created, level, extent);
  } else {
    // A reference to an existing item takes one place; what that item holds is not followed.
    ++extent.places;
    extent.levels = std::max(extent.levels, level);
  }
}

void walk(const ItemOptions& options, std::size_t level, Extent& extent) {
  ++extent.places;
  extent.levels = std::max(extent.levels, level);
  fuzz::check(!options.accelerator || !options.accelerator->key.empty(), "an accelerator has a key");
  fuzz::check((options.predefined != nullptr) == (options.kind == MenuKind::Predefined),
              "a predefined item, and only one, names what it does");
  fuzz::check(options.items.empty() || options.kind == MenuKind::Menu || options.kind == MenuKind::Submenu,
              "only menus and submenus hold items");
  // Children lie one level below their parent: a submenu at level 1 with two plain items gives 3
  // places and 2 levels.
  for (const auto& item : options.items) walk(item, level + 1, extent);
}

void checkBounds(const Extent& extent) {
  fuzz::check(extent.levels <= kMaxMenuDepth, "a decoded menu nests no deeper than a menu may");
  fuzz::check(extent.places <= kMaxMenuPlaces, "a decoded menu fills no more places than a menu may");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  checkAccelerator(text);
  checkText(text);

  auto read = readJson(text);
  // Text that is not JSON is an ordinary input, and by now the two text parsers have already run
  // on it.
  if (!read) return 0;
  const Json value = *read;
  checkRefusal(parseMenuKind(value));
  checkRefusal(decodeItemRef(value));
  checkRefusal(decodeImageArg(value));
  checkRefusal(decodeMenuPoint(value));
  if (auto item = decodeNestedItem(value); item) {
    Extent extent;
    // Levels count from 1, so a single item without children has depth 1 when it is held against
    // the limit.
    walk(*item, 1, extent);
    checkBounds(extent);
  } else {
    checkRefusal(item);
  }
  if (auto items = decodeNestedItems(value); items) {
    // One extent covers the whole list, so the limit on places applies to all siblings together,
    // not to each item alone.
    Extent extent;
    for (const auto& item : *items) walk(item, 1, extent);
    checkBounds(extent);
  } else {
    checkRefusal(items);
  }
  // The same value is decoded as each kind in turn. A refusal by one kind must still say its kind
  // of fault, but does not stop the others from being tried.
  for (const MenuKind kind :
       {MenuKind::Menu, MenuKind::MenuItem, MenuKind::Submenu, MenuKind::Predefined, MenuKind::Check, MenuKind::Icon}) {
    auto options = decodeItemOptions(kind, value);
    checkRefusal(options);
    if (!options) continue;
    // Each kind starts from zero; a shared extent would add up separate decodings of one value and
    // could exceed the limit wrongly.
    Extent extent;
    walk(*options, 1, extent);
    checkBounds(extent);
  }
  return 0;
}

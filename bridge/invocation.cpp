#include "bridge/invocation.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "config/identifiers.hpp"

namespace trellune {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Builds the value of a JSON text with the members of each object in text
// order. The library's own ordered map looks every key up on insertion,
// which makes an object of n keys cost n^2; here members are appended and
// repeated keys are found once per object, by sorting.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit constructor makes a null Json, which cannot throw
class OrderedBuilder {
 public:
  using Json = nlohmann::ordered_json;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) { return add(Json(value)); }
  bool string(Json::string_t& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
  bool key(Json::string_t& name) {
    if (tooDeep()) return false;
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    keepFirstPlaceLastValue(stack_.back()->get_ref<Json::object_t&>());
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Result<Json> result() && {
    // The depth flag is needed beside error_: a callback that returns false ends the parse without
    // a parse_error call, so without the flag a half-built root would be returned as a success.
    if (tooDeep_)
      return fail("recursion limit exceeded: JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                  ErrorKind::TooLarge);
    if (error_) return fail(*error_, ErrorKind::Parse);
    return std::move(root_);
  }

 private:
  // Depth as the library's parser counts it: the number of open containers.
  bool tooDeep() {
    if (stack_.size() > static_cast<std::size_t>(kMaxJsonDepth)) tooDeep_ = true;
    return tooDeep_;
  }

  // Puts the value into the innermost open container, or makes it the root, and returns its
  // address there. The addresses in stack_ stay valid although the vectors reallocate: only the
  // top container grows, and a child is popped before its parent takes another member.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      auto& array = top.get_ref<Json::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    // Appending to the underlying vector skips the map's key lookup. key_ is used up before a
    // nested object opens, so one field serves every depth.
    auto& members = static_cast<Json::object_t::Container&>(top.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }

  bool add(Json value) {
    if (tooDeep()) return false;
    place(std::move(value));
    return true;
  }

  bool open(Json::value_t type) {
    if (tooDeep()) return false;
    stack_.push_back(place(Json(type)));
    return true;
  }

  // What parsing into a map does with a repeated key: its first place, its
  // last value.
  static void keepFirstPlaceLastValue(Json::object_t& object) {
    auto& members = static_cast<Json::object_t::Container&>(object);
    if (members.size() < 2) return;
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort must be stable: equal keys then stay in text order, and the end of each run is the
    // last value given.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    // For each place, the place whose value it takes; places that a
    // repeated key leaves are marked with members.size().
    std::vector<std::size_t> source(members.size());
    bool repeated = false;
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      while (j < order.size() && members[order[j]].first == members[order[i]].first) ++j;
      // For {"a":1,"b":2,"a":3} the sorted order is 0, 2, 1. The run of "a" gives source[0] = 2
      // and source[2] = 3, the mark; "b" gives source[1] = 1. The object becomes {"a":3,"b":2}.
      source[order[i]] = order[j - 1];
      for (std::size_t k = i + 1; k < j; ++k) source[order[k]] = members.size();
      repeated = repeated || j - i > 1;
      i = j;
    }
    if (!repeated) return;
    Json::object_t::Container kept;
    // Each value is the source of at most one place, so none is moved from twice.
    for (std::size_t i = 0; i < members.size(); ++i)
      if (source[i] != members.size()) kept.emplace_back(members[i].first, std::move(members[source[i]].second));
    members = std::move(kept);
  }

  Json root_;
  std::vector<Json*> stack_;
  Json::string_t key_;
  std::optional<std::string> error_;
  bool tooDeep_ = false;
};

}  // namespace

const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return &value;
  return nullptr;
}

// The view points into `headers` and must not outlive it.
std::string_view documentTokenOf(const HeaderList& headers) {
  const std::string* token = findHeader(headers, ids::kDocumentTokenHeader);
  return token != nullptr ? std::string_view(*token) : std::string_view();
}

bool isVisibleAscii(std::string_view value) {
  // Bytes from 0x80 up fail whether char is signed or not; an empty text passes.
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

std::optional<std::uint32_t> parseDecimalU32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow: it is at most 4294967295 * 10
    // + 9 here.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<nlohmann::ordered_json> readJson(std::string_view text) {
  OrderedBuilder builder;
  nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
  return std::move(builder).result();
}

}  // namespace trellune

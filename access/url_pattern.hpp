// A URL pattern with the eight components protocol, username, password,
// hostname, port, pathname, search and hash, parsed from a constructor
// string and compiled once into whole-component matchers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/url.hpp"
#include "base/result.hpp"

namespace trellune {

enum class UrlComponent { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
inline constexpr std::size_t kUrlComponentCount = 8;

// Component pattern texts as a constructor string gives them; absent
// components are nullopt.
struct UrlPatternInit {
  std::array<std::optional<std::string>, kUrlComponentCount> components;

  std::optional<std::string>& operator[](UrlComponent c) { return components[static_cast<std::size_t>(c)]; }
  const std::optional<std::string>& operator[](UrlComponent c) const { return components[static_cast<std::size_t>(c)]; }
};

// Splits a constructor string such as "https://*.example.org" into its
// component pattern texts, with no base URL. A hostname given without a
// port makes the port the empty string (default port only).
Result<UrlPatternInit> parseUrlPatternConstructorString(std::string_view text);

// A compiled URL pattern. Supported pattern syntax: fixed text, `\` escapes
// and the full wildcard `*`; named groups, regular-expression groups, `{}`
// groups and modifiers are refused when compiling, with an error of kind
// Parse (as is a constructor string that cannot be split). Matching is
// case-sensitive and covers each whole component.
class UrlPattern {
 public:
  // Absent components become full wildcards.
  static Result<UrlPattern> compile(const UrlPatternInit& init);

  bool test(const Url& url) const;
  // An input that is not a URL matches nothing.
  bool test(std::string_view url) const;

  // The canonical pattern text of a component, for diagnostics and tests.
  const std::string& pattern(UrlComponent c) const { return components_[static_cast<std::size_t>(c)].text; }

 private:
  // A component as a sequence of fixed characters and wildcards.
  struct Matcher {
    struct Element {
      bool wildcard = false;
      char ch = 0;  // the fixed character, when not a wildcard
    };
    std::string text;
    std::vector<Element> elements;

    bool matches(std::string_view input) const;
  };

  static Result<Matcher> compileComponent(UrlComponent component, std::string_view pattern,
                                          std::string_view protocolPattern);

  std::array<Matcher, kUrlComponentCount> components_;
};

// The remote-origin form: parses the constructor string, turns an absent or
// empty search and hash into "*" and an absent, empty or "/" pathname into
// "*", then compiles.
Result<UrlPattern> compileRemoteOriginPattern(std::string_view text);

}  // namespace trellune

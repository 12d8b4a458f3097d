// The URL parser, the URL pattern matcher and the origin classification.
// Input: a pattern on the first line, the URL after it.
#include <string>

#include "access/access_check.hpp"
#include "access/url.hpp"
#include "access/url_pattern.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::asText(data, size);
  const std::string_view patternText = fuzz::takeLine(rest);
  const std::string_view urlText = rest;

  for (std::string_view text : {urlText, patternText}) {
    auto url = parseUrl(text);
    if (!url) {
      fuzz::check(url.errorKind() == ErrorKind::Parse, "a URL refusal is a parse error");
      continue;
    }
    const std::string href = url->href();
    (void)url->origin();
    // A serialised URL parses again to the same serialisation.
    auto again = parseUrl(href);
    fuzz::check(again.ok(), "a serialised URL parses again");
    fuzz::check(again->href() == href, "serialising is stable");
    fuzz::check(again->origin() == url->origin(), "the origin is stable");
  }

  const InvocationOrigin origin = classifyOrigin(urlText);
  if (!origin.isLocal()) fuzz::check(origin.url() == urlText, "a remote origin keeps its URL");

  (void)parseUrlPatternConstructorString(patternText);
  if (auto init = parseUrlPatternConstructorString(patternText)) {
    if (auto pattern = UrlPattern::compile(*init)) (void)pattern->test(urlText);
  }
  if (auto remote = RemoteOriginPattern::compile(patternText)) {
    (void)remote->matches(origin);
    (void)remote->pattern().test(urlText);
  } else {
    fuzz::check(remote.errorKind() == ErrorKind::Parse, "a pattern refusal is a parse error");
  }
  return 0;
}

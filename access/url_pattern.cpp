/*
 * Compiles URL patterns into one matcher per component and tests URLs against them. A constructor
 * string is cut into tokens, which a state machine walks to split the text into components; each
 * component text is then tokenized again and becomes fixed characters and wildcards, any other
 * syntax being refused. The splitter itself compiles a protocol-only pattern to learn whether the
 * scheme is special. A component left absent matches anything, while an empty one matches only an
 * empty value, so much of the splitting is about keeping the two apart.
 */
#include "access/url_pattern.hpp"

#include <algorithm>

#include "access/url_text.hpp"
#include "access/wildcard_match.hpp"

namespace trellune {
namespace {

// ---- Tokenizer (lenient, as used for constructor strings) ----

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

// The value leaves out the syntax around it: ":id" has the value "id" and "(a)" the value "a",
// while index stays at the ":" or "(". It views the tokenized text, which must outlive the token.
struct Token {
  TokenType type;
  std::size_t index;  // start in the input
  std::string_view value;
};

bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Never fails: what cannot be read as syntax becomes InvalidChar. The closing End token lets a
// reader standing on any other token look one ahead.
std::vector<Token> tokenize(std::string_view in) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const auto add = [&](TokenType type, std::size_t start, std::size_t next, std::string_view value) {
    tokens.push_back({type, start, value});
    i = next;
  };
  while (i < in.size()) {
    const char c = in[i];
    if (c == '*') {
      add(TokenType::Asterisk, i, i + 1, in.substr(i, 1));
    } else if (c == '+' || c == '?') {
      add(TokenType::OtherModifier, i, i + 1, in.substr(i, 1));
    } else if (c == '\\') {
      if (i + 1 >= in.size())
        add(TokenType::InvalidChar, i, i + 1, in.substr(i, 1));
      else
        add(TokenType::EscapedChar, i, i + 2, in.substr(i + 1, 1));
    } else if (c == '{') {
      add(TokenType::Open, i, i + 1, in.substr(i, 1));
    } else if (c == '}') {
      add(TokenType::Close, i, i + 1, in.substr(i, 1));
    } else if (c == ':') {
      std::size_t end = i + 1;
      if (end < in.size() && isNameStart(in[end])) {
        while (end < in.size() && isNamePart(in[end])) ++end;
        add(TokenType::Name, i, end, in.substr(i + 1, end - i - 1));
      } else {
        add(TokenType::InvalidChar, i, i + 1, in.substr(i, 1));
      }
    } else if (c == '(') {
      // A group up to its balancing ")"; escapes hide parentheses.
      std::size_t end = i + 1;
      int depth = 1;
      while (end < in.size() && depth > 0) {
        if (in[end] == '\\')
          ++end;
        else if (in[end] == '(')
          ++depth;
        else if (in[end] == ')')
          --depth;
        ++end;
      }
      // An unbalanced "(" is consumed alone, and scanning resumes right behind it. That includes a
      // final backslash, which moves end past the input but leaves depth above zero.
      if (depth == 0)
        add(TokenType::Regexp, i, end, in.substr(i + 1, end - i - 2));
      else
        add(TokenType::InvalidChar, i, i + 1, in.substr(i, 1));
    } else {
      add(TokenType::Char, i, i + 1, in.substr(i, 1));
    }
  }
  tokens.push_back({TokenType::End, in.size(), {}});
  return tokens;
}

// ---- Constructor string parser ----

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

std::optional<UrlComponent> componentOf(State s) {
  switch (s) {
    case State::Protocol:
      return UrlComponent::Protocol;
    case State::Username:
      return UrlComponent::Username;
    case State::Password:
      return UrlComponent::Password;
    case State::Hostname:
      return UrlComponent::Hostname;
    case State::Port:
      return UrlComponent::Port;
    case State::Pathname:
      return UrlComponent::Pathname;
    case State::Search:
      return UrlComponent::Search;
    case State::Hash:
      return UrlComponent::Hash;
    default:
      return std::nullopt;
  }
}

// Init and Authority only look ahead for the delimiter that tells what the text is, then rewind so
// that the same tokens are read again under the right state. The text of a component is cut from
// the input when its state is left, so escapes and wildcards reach compileComponent as written.
// The input is held as a view and must outlive the parser.
class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input) : input_(input), tokens_(tokenize(input)) {}

  Result<UrlPatternInit> parse() {
    while (index_ < tokens_.size()) {
      // Set anew on each turn, because changeState and rewind zero it so that the token they move
      // to is examined and not stepped over.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        if (state_ == State::Init) {
          rewind();
          if (isHashPrefix())
            changeState(State::Hash, 1);
          else if (isSearchPrefix())
            changeState(State::Search, 1);
          else
            changeState(State::Pathname, 0);
          index_ += increment_;
          continue;
        }
        if (state_ == State::Authority) {
          rewindAndSetState(State::Hostname);
          index_ += increment_;
          continue;
        }
        changeState(State::Done, 0);
        break;
      }
      if (groupDepth_ > 0) {
        if (tokens_[index_].type == TokenType::Close) {
          --groupDepth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      if (tokens_[index_].type == TokenType::Open) {
        ++groupDepth_;
        index_ += increment_;
        continue;
      }
      TRELLUNE_CHECK(step());
      index_ += increment_;
    }
    if (result_[UrlComponent::Hostname] && !result_[UrlComponent::Port]) result_[UrlComponent::Port] = "";
    return result_;
  }

 private:
  Status step() {
    switch (state_) {
      case State::Init:
        if (isChar(index_, ':')) rewindAndSetState(State::Protocol);
        break;
      case State::Protocol:
        if (isChar(index_, ':')) {
          TRELLUNE_TRY(protocolIsSpecial_, protocolMatchesSpecialScheme());
          State next = State::Pathname;
          std::size_t skip = 1;
          // With "//" an authority follows for any scheme. A special scheme has one without it
          // too, as in "https:*.example.org"; otherwise the rest is a pathname.
          if (isChar(index_ + 1, '/') && isChar(index_ + 2, '/')) {
            next = State::Authority;
            skip = 3;
          } else if (protocolIsSpecial_) {
            next = State::Authority;
          }
          changeState(next, skip);
        }
        break;
      case State::Authority:
        if (isChar(index_, '@'))
          rewindAndSetState(State::Username);
        else if (isChar(index_, '/') || isSearchPrefix() || isHashPrefix())
          rewindAndSetState(State::Hostname);
        break;
      case State::Username:
        if (isChar(index_, ':'))
          changeState(State::Password, 1);
        else if (isChar(index_, '@'))
          changeState(State::Hostname, 1);
        break;
      case State::Password:
        if (isChar(index_, '@')) changeState(State::Hostname, 1);
        break;
      case State::Hostname:
        // In "[::1]:8080" the inner colons belong to the address. The depth is back at 0 for the
        // last one, which starts the port.
        if (isChar(index_, '['))
          ++bracketDepth_;
        else if (isChar(index_, ']'))
          --bracketDepth_;
        else if (isChar(index_, ':') && bracketDepth_ == 0)
          changeState(State::Port, 1);
        else if (isChar(index_, '/'))
          changeState(State::Pathname, 0);
        else if (isSearchPrefix())
          changeState(State::Search, 1);
        else if (isHashPrefix())
          changeState(State::Hash, 1);
        break;
      case State::Port:
        if (isChar(index_, '/'))
          changeState(State::Pathname, 0);
        else if (isSearchPrefix())
          changeState(State::Search, 1);
        else if (isHashPrefix())
          changeState(State::Hash, 1);
        break;
      case State::Pathname:
        if (isSearchPrefix())
          changeState(State::Search, 1);
        else if (isHashPrefix())
          changeState(State::Hash, 1);
        break;
      case State::Search:
        if (isHashPrefix()) changeState(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return okStatus();
  }

  const Token& safeToken(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

  // A pattern character with no special meaning in pattern syntax.
  bool isChar(std::size_t i, char value) const {
    const Token& t = safeToken(i);
    if (t.value.size() != 1 || t.value[0] != value) return false;
    // An escaped delimiter still delimits: "data\:x" splits into a protocol and a pathname, where
    // "data:x" holds a name and is all pathname.
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar || t.type == TokenType::InvalidChar;
  }

  // A plain "?" is a modifier when it follows something it could modify, so "/a*?x" stays one
  // pathname while "/a?x" starts a search. Escaping forces the search, as in "/a*\?x".
  bool isSearchPrefix() const {
    if (isChar(index_, '?')) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const auto previous = tokens_[index_ - 1].type;
    return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
           previous != TokenType::Asterisk;
  }

  bool isHashPrefix() const { return isChar(index_, '#'); }

  // The text ends before the current token, so index_ must still stand on the delimiter. For an
  // escaped one that is the backslash, which thus stays out of the text.
  std::string componentString() const {
    const std::size_t start = safeToken(componentStart_).index;
    const std::size_t end = tokens_[index_].index;
    return std::string(input_.substr(start, end - start));
  }

  Result<bool> protocolMatchesSpecialScheme() const {
    auto protocol = UrlPatternInit{};
    protocol[UrlComponent::Protocol] = componentString();
    TRELLUNE_TRY(auto compiled, UrlPattern::compile(protocol));
    for (const auto& scheme : kSpecialSchemes)
      if (compiled.test(std::string(scheme.name) + "://h/")) return true;
    return false;
  }

  // Stores the component being left and starts the next one `skip` tokens on: 1 drops the
  // delimiter, 0 keeps it, as for the "/" of a pathname. The text must be cut before index_ moves.
  void changeState(State next, std::size_t skip) {
    if (auto component = componentOf(state_)) result_[*component] = componentString();
    const auto before = [this](std::initializer_list<State> states) {
      return std::find(states.begin(), states.end(), state_) != states.end();
    };
    if (state_ != State::Init && next != State::Done) {
      if (before({State::Protocol, State::Authority, State::Username, State::Password}) &&
          (next == State::Port || next == State::Pathname || next == State::Search || next == State::Hash) &&
          !result_[UrlComponent::Hostname])
        result_[UrlComponent::Hostname] = "";
      if (before({State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port}) &&
          (next == State::Search || next == State::Hash) && !result_[UrlComponent::Pathname])
        result_[UrlComponent::Pathname] = protocolIsSpecial_ ? "/" : "";
      if (before({State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port,
                  State::Pathname}) &&
          next == State::Hash && !result_[UrlComponent::Search])
        result_[UrlComponent::Search] = "";
    }
    state_ = next;
    index_ += skip;
    componentStart_ = index_;
    increment_ = 0;
  }

  void rewind() {
    index_ = componentStart_;
    increment_ = 0;
  }

  // Bypasses changeState, because the tokens scanned so far are to be read again and not stored.
  void rewindAndSetState(State next) {
    rewind();
    state_ = next;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t componentStart_ = 0;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  int groupDepth_ = 0;
  int bracketDepth_ = 0;
  bool protocolIsSpecial_ = false;
  State state_ = State::Init;
};

// ---- Component compilation ----

const char* componentName(UrlComponent c) {
  static constexpr std::array<const char*, kUrlComponentCount> kNames = {"protocol", "username", "password", "hostname",
                                                                         "port",     "pathname", "search",   "hash"};
  return kNames[static_cast<std::size_t>(c)];
}

// The percent-encode set of a component's fixed characters.
EncodeSet encodeSetOf(UrlComponent component) {
  switch (component) {
    case UrlComponent::Username:
    case UrlComponent::Password:
      return EncodeSet::Userinfo;
    case UrlComponent::Pathname:
      return EncodeSet::Path;
    case UrlComponent::Search:
      return EncodeSet::SpecialQuery;
    case UrlComponent::Hash:
      return EncodeSet::Fragment;
    default:
      return EncodeSet::C0Control;
  }
}

// Canonicalises one fixed character of a component the way the URL parser
// would, or refuses it.
Result<std::string> canonicalChar(UrlComponent component, char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (component) {
    case UrlComponent::Protocol:
      if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '+' || c == '-' ||
          c == '.')
        return std::string(1, asciiLower(c));
      return fail("invalid character in protocol pattern", ErrorKind::Parse);
    case UrlComponent::Hostname:
      if (u >= 0x80 || isForbiddenDomainCodePoint(u))
        return fail("invalid character in hostname pattern", ErrorKind::Parse);
      return std::string(1, asciiLower(c));
    case UrlComponent::Port:
      if (u >= '0' && u <= '9') return std::string(1, c);
      return fail("invalid character in port pattern", ErrorKind::Parse);
    default:
      break;
  }
  // One byte can become three: a space in a pathname gives "%20". "%" itself is in none of the
  // sets, so an escape written in the pattern is kept.
  return percentEncode(std::string_view(&c, 1), encodeSetOf(component));
}

}  // namespace

Result<UrlPatternInit> parseUrlPatternConstructorString(std::string_view text) {
  return ConstructorStringParser(text).parse();
}

// A wildcard runs across dots: "*.example.org" matches "a.b.example.org", but not "example.org",
// which lacks the first dot. With no elements only empty input matches.
bool UrlPattern::Matcher::matches(std::string_view input) const {
  return matchWithRuns(
      elements.size(), input, [this](std::size_t e) { return elements[e].wildcard; },
      [this](std::size_t e, char c) { return elements[e].ch == c; });
}

// `protocolPattern` is the canonical protocol text; it is read for the port alone and is still
// empty while the protocol is being compiled.
Result<UrlPattern::Matcher> UrlPattern::compileComponent(UrlComponent component, std::string_view pattern,
                                                         std::string_view protocolPattern) {
  // Read when refusing: a default port has been taken out by then.
  const auto context = [&] {
    return std::string("URL pattern ") + componentName(component) + " '" + std::string(pattern) + "': ";
  };
  const auto refuse = [&](std::string_view why) { return fail(context() + std::string(why), ErrorKind::Parse); };
  static constexpr std::string_view kNoModifiers = "modifiers are not supported";
  // A special scheme's default port is the same as no port.
  if (component == UrlComponent::Port) {
    // Url::port() is absent for the default port, so the pattern must be empty to match it: under
    // "https", "443" becomes "".
    if (const auto port = defaultPort(protocolPattern); port && pattern == std::to_string(*port)) pattern = "";
  }

  Matcher matcher;
  const auto tokens = tokenize(pattern);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    switch (token.type) {
      case TokenType::End:
        break;
      case TokenType::Asterisk:
        if (tokens[i + 1].type == TokenType::OtherModifier) return refuse(kNoModifiers);
        if (matcher.elements.empty() || !matcher.elements.back().wildcard) matcher.elements.push_back({true, 0});
        matcher.text += '*';
        break;
      case TokenType::Char:
      case TokenType::EscapedChar: {
        if (tokens[i + 1].type == TokenType::OtherModifier) return refuse(kNoModifiers);
        auto canonical = canonicalChar(component, token.value[0]);
        if (!canonical) return prefixed(context(), std::move(canonical).failure());
        for (char c : *canonical) matcher.elements.push_back({false, c});
        // The text keeps the backslash so that a literal "*" is not read there as a wildcard; in
        // the elements the flag tells them apart.
        if (token.type == TokenType::EscapedChar &&
            (token.value == "*" || token.value == "\\" || token.value == ":" || token.value == "(" ||
             token.value == "{" || token.value == "}" || token.value == "?" || token.value == "+"))
          matcher.text += '\\';
        matcher.text += *canonical;
        break;
      }
      case TokenType::Name:
        return refuse("named groups are not supported");
      case TokenType::Regexp:
        return refuse("regular-expression groups are not supported");
      case TokenType::Open:
      case TokenType::Close:
        return refuse("groups are not supported");
      case TokenType::OtherModifier:
        return refuse("a modifier must follow a part");
      case TokenType::InvalidChar:
        return refuse("invalid pattern syntax");
    }
  }
  return matcher;
}

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init) {
  UrlPattern pattern;
  std::string protocolCanonical;
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    const auto component = static_cast<UrlComponent>(i);
    const std::string text = init.components[i].value_or("*");
    TRELLUNE_TRY(auto matcher, compileComponent(component, text, protocolCanonical));
    // Canonical, so that "HTTPS" finds its default port too. The protocol is compiled before the
    // port because the loop follows the order of UrlComponent.
    if (component == UrlComponent::Protocol) protocolCanonical = matcher.text;
    pattern.components_[i] = std::move(matcher);
  }
  return pattern;
}

bool UrlPattern::test(const Url& url) const {
  const std::array<std::string, kUrlComponentCount> inputs = {
      url.scheme(),   url.username(), url.password(),           url.host(),
      url.portText(), url.path(),     url.query().value_or(""), url.fragment().value_or(""),
  };
  for (std::size_t i = 0; i < kUrlComponentCount; ++i)
    if (!components_[i].matches(inputs[i])) return false;
  return true;
}

bool UrlPattern::test(std::string_view url) const {
  const auto parsed = parseUrl(url);
  return parsed.ok() && test(*parsed);
}

Result<UrlPattern> compileRemoteOriginPattern(std::string_view text) {
  TRELLUNE_TRY(auto init, parseUrlPatternConstructorString(text));
  auto& search = init[UrlComponent::Search];
  if (!search || search->empty()) search = "*";
  auto& hash = init[UrlComponent::Hash];
  if (!hash || hash->empty()) hash = "*";
  auto& pathname = init[UrlComponent::Pathname];
  if (!pathname || pathname->empty() || *pathname == "/") pathname = "*";
  auto compiled = UrlPattern::compile(init);
  if (!compiled) return prefixed("remote-origin pattern '" + std::string(text) + "': ", std::move(compiled).failure());
  return compiled;
}

}  // namespace trellune

// Links of web views to addresses of other programs (mail, phone, a
// program's own scheme) go to the desktop instead of the view: the view
// keeps its page, and the scheme's handler opens the address, through the
// desktop portal where there is one, else through the desktop's default
// program for the scheme. browsing/external_links decides which navigation
// goes and when; this layer hears the user's presses and the engine's
// navigations, asks its question in a dialog of the window, and hands the
// address over. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "browsing/external_links.hpp"

namespace trellune {

class DesktopLinks {
 public:
  DesktopLinks();
  ~DesktopLinks();
  DesktopLinks(const DesktopLinks&) = delete;
  DesktopLinks& operator=(const DesktopLinks&) = delete;

  // Hands the links of `view`, labelled `label`, to the desktop from now on,
  // until the view goes.
  void watch(WebKitWebView* view, const std::string& label);

  struct Watched;
  struct Question;

 private:
  gboolean decide(const std::string& label, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void ask(const std::string& label, const LinkDecision& decision, const std::string& uri, GAppInfo* app);
  void answered(std::string label, int response);
  // Labels are taken by value: the handler that hands one over may be
  // disconnected on the way.
  // The dialog went without the shell's doing: with its window, say.
  void dialogGone(std::string label);
  void viewGone(std::string label);
  // Takes the question of `label` away, leaving nothing that refers to its dialog.
  std::unique_ptr<Question> takeQuestion(const std::string& label);

  ExternalLinks links_;
  std::map<std::string, std::unique_ptr<Watched>> watched_;     // by web view label
  std::map<std::string, std::unique_ptr<Question>> questions_;  // by web view label; one at a time
};

}  // namespace trellune

// When a page may open the save dialog, and what the dialog's title says.
// A page that offers file after file cannot keep the user in save dialogs:
// once the user has cancelled three of one document's dialogs in a row, that
// document opens no more until the user next acts in the page (a click or a
// key press in its web view). Plain decisions; no GLib.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace trellune {

// The document a download came from: its web view's label (empty: none)
// and that web view's document count when it came.
struct OfferingDocument {
  std::string webview;
  std::uint64_t document = 0;
};

class SaveDialogGate {
 public:
  static constexpr int kCancelsInRow = 3;

  enum class Verdict {
    Ask,          // the dialog opens
    RefuseFirst,  // cancelled without a dialog, the first since the gate closed: say so once
    Refuse,       // cancelled without a dialog, silently
  };

  // A download of `from` is about to ask where it goes. A download without a
  // web view always asks.
  Verdict ask(const OfferingDocument& from);
  // The user answered the dialog of a download of `from`: cancelled it, or
  // chose where it goes (which ends the row of cancels).
  void cancelled(const OfferingDocument& from);
  void saved(const OfferingDocument& from);
  // The user clicked or pressed a key in the web view: its current document
  // may ask again; the row of cancels goes on, so one more cancel closes the
  // gate again.
  void acted(std::string_view webview);
  // The web view went.
  void forget(std::string_view webview);

 private:
  struct Row {
    std::uint64_t document = 0;
    int cancels = 0;      // in a row, since the last save
    bool closed = false;  // no dialog until the user acts
    bool told = false;    // a refusal since the gate closed was said
  };
  // The row of `from`'s document: a new one for a later document; none for
  // a document older than the one counted, or for no web view.
  Row* rowOf(const OfferingDocument& from);

  std::map<std::string, Row, std::less<>> rows_;  // by web view label
};

// The save dialog's title: "Save File", or "Save File from" and the origin
// the file comes from when that is known and not the origin of the page's
// web view (a frame of another site offers it, or another server sends it).
std::string saveDialogTitle(std::string_view fileOrigin, std::string_view pageOrigin);

}  // namespace trellune

// What a window's browser view does with a key or a mouse button: the few
// keys every browser tab has (reload, find, print, full screen, back and
// forward) and the find bar's own keys. Keys are X keysym values, which the
// toolkit's key values are; nothing else of the toolkit is needed here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trellune {

namespace keysym {
inline constexpr std::uint32_t kF3 = 0xffc0;
inline constexpr std::uint32_t kF5 = 0xffc2;
inline constexpr std::uint32_t kF11 = 0xffc8;
inline constexpr std::uint32_t kLeft = 0xff51;
inline constexpr std::uint32_t kRight = 0xff53;
inline constexpr std::uint32_t kReturn = 0xff0d;
inline constexpr std::uint32_t kKeypadEnter = 0xff8d;
inline constexpr std::uint32_t kEscape = 0xff1b;
inline constexpr std::uint32_t kLowerF = 'f';
inline constexpr std::uint32_t kLowerG = 'g';
inline constexpr std::uint32_t kLowerP = 'p';
inline constexpr std::uint32_t kLowerR = 'r';
}  // namespace keysym

struct KeyPress {
  std::uint32_t keysym = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // the logo key, or any other modifier that makes a key mean something else
};

enum class ViewAction {
  None,
  Reload,
  ReloadBypassingCache,
  OpenFind,
  Print,
  ToggleFullscreen,
  Back,
  Forward,
  FindNext,
  FindPrevious,
  CloseFind,
};

// Before the page sees the key: Alt+Left and Alt+Right go back and forward,
// as browsers reserve them.
ViewAction keyBeforePage(const KeyPress& key);

// After the page let the key go (it did not prevent its default): F5 and
// Ctrl+R reload, Ctrl+Shift+R reloads bypassing the cache, Ctrl+F opens the
// find bar, Ctrl+P the print dialog, F11 enters or leaves full screen; while
// the find bar is open, F3 and Ctrl+G find the next match and Shift with them
// the previous one.
ViewAction keyAfterPage(const KeyPress& key, bool findBarOpen);

// In the find bar's entry, before the entry itself: Enter, F3 and Ctrl+G find
// the next match, Shift with them the previous one, Escape closes the bar.
ViewAction keyInFindBar(const KeyPress& key);

// A mouse button pressed over the page, before the page: the back button (8)
// and the forward button (9).
ViewAction mouseButton(unsigned button);

// The key's keysym as the browser keys read it. A letter of a non-Latin
// layout (Cyrillic, Greek, …) stands for the Latin letter that the same key
// gives in another of the user's layouts, as browsers do, so that Ctrl+R
// still reloads; `sameKeyElsewhere` lists what the key gives in the user's
// other layouts, in their order. Every other keysym is itself.
std::uint32_t latinKeysym(std::uint32_t keysym, const std::uint32_t* sameKeyElsewhere, std::size_t count);

}  // namespace trellune

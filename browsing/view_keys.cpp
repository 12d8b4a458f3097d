/*
 * Maps a key press or mouse button to a ViewAction by comparing the keysym and the held modifiers,
 * with no state kept between calls. The key functions differ in when they apply: before the page,
 * after it, or inside the find bar, and the last two share findStep for stepping through matches.
 * ViewAction::None means that no shortcut here claims the input. None of them calls latinKeysym,
 * so a key from a non-Latin layout matches a letter shortcut only if its keysym went through that
 * function first.
 */
#include "browsing/view_keys.hpp"

namespace trellune {
namespace {

// Latin letters compare without their case: Ctrl+Shift+R gives "R", and so
// does Ctrl+R with Caps Lock on.
std::uint32_t folded(std::uint32_t keysym) { return keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym; }

struct Modifiers {
  bool control;
  bool shift;
  bool alt;
};

// Exactly these modifiers are held (the logo key never is).
bool held(const KeyPress& key, Modifiers modifiers) {
  // Modifiers that must be up are compared too, so Ctrl+Alt+R is no reload, and Ctrl+Shift+R fails
  // the plain Ctrl+R test whichever of the two is tried first.
  return !key.super && key.control == modifiers.control && key.shift == modifiers.shift && key.alt == modifiers.alt;
}

// F3 and Ctrl+G: next, and previous with Shift.
ViewAction findStep(const KeyPress& key) {
  const std::uint32_t k = folded(key.keysym);
  // Shift is left out of the condition because it picks the direction; held() would demand one
  // fixed Shift state.
  if (k == keysym::kF3 && !key.control && !key.alt && !key.super)
    return key.shift ? ViewAction::FindPrevious : ViewAction::FindNext;
  if (k == keysym::kLowerG && key.control && !key.alt && !key.super)
    return key.shift ? ViewAction::FindPrevious : ViewAction::FindNext;
  return ViewAction::None;
}

}  // namespace

ViewAction keyBeforePage(const KeyPress& key) {
  if (!held(key, {.control = false, .shift = false, .alt = true})) return ViewAction::None;
  if (key.keysym == keysym::kLeft) return ViewAction::Back;
  if (key.keysym == keysym::kRight) return ViewAction::Forward;
  return ViewAction::None;
}

ViewAction keyAfterPage(const KeyPress& key, bool findBarOpen) {
  const std::uint32_t k = folded(key.keysym);
  if (k == keysym::kF5 && held(key, {.control = false, .shift = false, .alt = false})) return ViewAction::Reload;
  if (k == keysym::kLowerR && held(key, {.control = true, .shift = false, .alt = false})) return ViewAction::Reload;
  if (k == keysym::kLowerR && held(key, {.control = true, .shift = true, .alt = false}))
    return ViewAction::ReloadBypassingCache;
  if (k == keysym::kLowerF && held(key, {.control = true, .shift = false, .alt = false})) return ViewAction::OpenFind;
  if (k == keysym::kLowerP && held(key, {.control = true, .shift = false, .alt = false})) return ViewAction::Print;
  if (k == keysym::kF11 && held(key, {.control = false, .shift = false, .alt = false}))
    return ViewAction::ToggleFullscreen;
  // With the bar closed, F3 and Ctrl+G fall through to None.
  if (findBarOpen) return findStep(key);
  return ViewAction::None;
}

ViewAction keyInFindBar(const KeyPress& key) {
  if ((key.keysym == keysym::kReturn || key.keysym == keysym::kKeypadEnter) && !key.control && !key.alt && !key.super)
    return key.shift ? ViewAction::FindPrevious : ViewAction::FindNext;
  if (key.keysym == keysym::kEscape && held(key, {.control = false, .shift = false, .alt = false}))
    return ViewAction::CloseFind;
  return findStep(key);
}

ViewAction mouseButton(unsigned button) {
  if (button == 8) return ViewAction::Back;
  if (button == 9) return ViewAction::Forward;
  return ViewAction::None;
}

namespace {
bool isLatinLetter(std::uint32_t keysym) {
  return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z');
}
}  // namespace

std::uint32_t latinKeysym(std::uint32_t keysym, const std::uint32_t* sameKeyElsewhere, std::size_t count) {
  // Latin-1 and the function keys (0xff00 and up) are read as they are.
  if (keysym < 0x100 || keysym >= 0xff00) return keysym;
  // The first Latin letter wins, so the order of the layouts matters: 0x6cb with the list 0x6cb,
  // 'r', 'f' gives 'r'. With no Latin letter, or a count of 0, the keysym comes back unchanged.
  for (std::size_t i = 0; i < count; ++i) {
    if (isLatinLetter(sameKeyElsewhere[i])) return sameKeyElsewhere[i];
  }
  return keysym;
}

}  // namespace trellune

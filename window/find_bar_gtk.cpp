#include "window/find_bar_gtk.hpp"

#include <string>

#include "base/signal.hpp"
#include "base/texts.hpp"
#include "browsing/view_keys.hpp"
#include "window/key_press_gtk.hpp"

namespace trellune {
namespace {

// The engine counts at most this many matches; past it the bar says "more than".
constexpr guint kMaxMatches = 1000;

// Combining the flags gives a plain integer in C++, and the controller takes them as guint32.
constexpr auto kFindOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

void setAccessibleName(GtkWidget* widget, std::string_view name) {
  const std::string text(name);
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, text.c_str());
}

GtkWidget* iconButton(const char* icon, std::string_view name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  const std::string text(name);
  gtk_widget_set_tooltip_text(button, text.c_str());
  setAccessibleName(button, name);
  // A click on a button leaves the keyboard in the entry, so typing can go on.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)), state_(kMaxMatches) {
  frame_ = gtk_frame_new(nullptr);
  gtk_widget_set_halign(frame_, GTK_ALIGN_END);
  gtk_widget_set_valign(frame_, GTK_ALIGN_START);
  gtk_widget_set_margin_end(frame_, 16);
  gtk_widget_set_no_show_all(frame_, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  // The theme's window background, so the page does not show through.
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "background");

  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 22);
  const std::string findName(tr("Find in page"));
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), findName.c_str());
  setAccessibleName(entry_, findName);

  status_ = gtk_label_new(nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(status_), "dim-label");

  GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(steps), "linked");
  GtkWidget* previous = iconButton("go-up-symbolic", tr("Previous match"));
  GtkWidget* next = iconButton("go-down-symbolic", tr("Next match"));
  gtk_container_add(GTK_CONTAINER(steps), previous);
  gtk_container_add(GTK_CONTAINER(steps), next);
  GtkWidget* close = iconButton("window-close-symbolic", tr("Close the find bar"));
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);

  gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), steps, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame_), box);
  gtk_widget_show_all(box);

  connections_ += connectSignal(entry_, "changed", this, [](FindBar& bar, GtkEditable*) { bar.textChanged(); });
  // Before the entry's own keys.
  connections_ +=
      connectSignal(entry_, "key-press-event", this, [](FindBar& bar, GtkWidget*, GdkEventKey* event) -> gboolean {
        switch (keyInFindBar(keyPressOf(event))) {
          case ViewAction::FindNext:
            bar.next();
            return TRUE;
          case ViewAction::FindPrevious:
            bar.previous();
            return TRUE;
          case ViewAction::CloseFind:
            bar.close();
            return TRUE;
          default:
            return FALSE;
        }
      });
  connections_ += connectSignal(previous, "clicked", this, [](FindBar& bar, GtkButton*) { bar.previous(); });
  connections_ += connectSignal(next, "clicked", this, [](FindBar& bar, GtkButton*) { bar.next(); });
  connections_ += connectSignal(close, "clicked", this, [](FindBar& bar, GtkButton*) { bar.close(); });
  connections_ += connectSignal(finder_, "found-text", this, [](FindBar& bar, WebKitFindController*, guint) {
    bar.state_.found();
    bar.refresh();
  });
  connections_ += connectSignal(finder_, "failed-to-find-text", this, [](FindBar& bar, WebKitFindController*) {
    bar.state_.notFound();
    bar.refresh();
  });
  connections_ += connectSignal(finder_, "counted-matches", this, [](FindBar& bar, WebKitFindController*, guint total) {
    bar.state_.counted(total);
    bar.refresh();
  });
}

// Reads the frame's own flag, which stays set even while a parent is hidden.
bool FindBar::isOpen() const { return gtk_widget_get_visible(frame_) != FALSE; }

void FindBar::open() {
  gtk_widget_show(frame_);
  gtk_widget_grab_focus(entry_);  // selects the whole text
  // close() ended the last search, so text left in the entry has to be searched again to bring
  // back its highlights and count.
  search();
}

void FindBar::close() {
  state_.ended();
  // Removes the highlights from the page.
  webkit_find_controller_search_finish(finder_);
  refresh();
  gtk_widget_hide(frame_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::documentChanged() {
  if (!isOpen()) return;
  // Read before the frame is hidden, because hiding it takes the focus away from the entry.
  const bool hadFocus = gtk_widget_has_focus(entry_) != FALSE;
  state_.ended();
  webkit_find_controller_search_finish(finder_);
  refresh();
  gtk_widget_hide(frame_);
  if (hadFocus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() {
  if (!isOpen()) return;
  // With no search under way there is no match to step from; a new search selects one itself, so
  // no extra step follows. previous() does the same.
  if (!state_.searching()) return search();
  webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  if (!isOpen()) return;
  if (!state_.searching()) return search();
  webkit_find_controller_search_previous(finder_);
}

void FindBar::textChanged() { search(); }

// Searches the entry's text from the start: highlights every match, selects
// the first, and asks for the total.
void FindBar::search() {
  // Copied, because the returned text is the entry's own buffer.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(entry_));
  state_.typed(text);
  if (text.empty()) {
    // Emptying the entry clears the highlights left by the text before it.
    webkit_find_controller_search_finish(finder_);
  } else {
    webkit_find_controller_search(finder_, text.c_str(), kFindOptions, kMaxMatches);
    // The total needs a request of its own. It takes the same options as the search, so that both
    // treat case alike.
    webkit_find_controller_count_matches(finder_, text.c_str(), kFindOptions, kMaxMatches);
  }
  refresh();
}

// Sets the error style and also removes it, so one failed search does not mark the next text.
// Adding or removing the class twice does no harm.
void FindBar::refresh() {
  const std::string status = state_.statusText(desktopTextLanguage());
  gtk_label_set_text(GTK_LABEL(status_), status.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(entry_);
  if (state_.noMatch())
    gtk_style_context_add_class(style, "error");
  else
    gtk_style_context_remove_class(style, "error");
}

}  // namespace trellune

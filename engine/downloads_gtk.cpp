#include "engine/downloads_gtk.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/local_asset.hpp"
#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "base/texts.hpp"
#include "base/xdg_dirs.hpp"
#include "engine/webview_registry_gtk.hpp"
#include "storage/download_target.hpp"

namespace trellune {
namespace {

// Data key on a download: its `Download`.
constexpr const char* kDownloadKey = "trellune-download";

// Where the dialog opens: the user's download folder, else the home folder.
std::optional<std::string> startFolder() {
  const auto sources = PathSources::process();
  for (auto dir : {BaseDirectory::Download, BaseDirectory::Home})
    if (auto path = resolveBaseDirectory(dir, "", sources); path && g_file_test(path->c_str(), G_FILE_TEST_IS_DIR))
      return *path;
  return std::nullopt;
}

std::string folderOf(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  return folder.get();
}

// The origin of the address the file comes from (a file a page made, a
// "blob:" address, has the origin of the page that made it); "null" when it
// has none.
std::string fileOrigin(WebKitDownload* download) {
  const char* uri = nullptr;
  if (WebKitURIResponse* response = webkit_download_get_response(download)) uri = webkit_uri_response_get_uri(response);
  if (uri == nullptr || *uri == '\0')
    if (WebKitURIRequest* request = webkit_download_get_request(download)) uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr) return "null";
  std::string_view address(uri);
  if (address.starts_with("blob:")) address.remove_prefix(5);
  return webviewOriginText(address);
}

}  // namespace

// One download, from the engine's question about its destination to its end.
// The engine's download owns it.
class Downloads::Download {
 public:
  Download(WebKitDownload* download, Downloads& desk, std::uint64_t id) : download_(download), desk_(&desk), id_(id) {
    desk.live_[id] = this;
    connections_ += connectSignal(download, "decide-destination", this,
                                  [](Download& d, WebKitDownload*, const gchar* suggested) -> gboolean {
                                    d.decide(suggested);
                                    return TRUE;  // the destination comes later, or the download ends
                                  });
    connections_ +=
        connectSignal(download, "failed", this, [](Download& d, WebKitDownload*, GError* error) { d.failed(error); });
    connections_ += connectSignal(download, "finished", this, [](Download& d, WebKitDownload*) { d.finished(); });
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download() {
    closeDialog();
    if (desk_ != nullptr) {
      desk_->live_.erase(id_);
      desk_->line_.remove(id_);
    }
  }

  WebKitDownload* download() const { return download_; }
  const AskingDocument& from() const { return from_; }

  // The engine asks where the file goes; it waits until a destination is set
  // or the download is cancelled.
  void decide(const char* suggested) {
    suggested_ = suggested ? suggested : "";
    if (desk_ == nullptr) return cancel();
    if (WebKitWebView* view = webkit_download_get_web_view(download_))
      if (const WebviewRecord* record = desk_->webviews_.find(view)) {
        from_ = {record->label, record->document};
        pageOrigin_ = record->originText;
      }
    if (!desk_->mayAsk(from_)) return cancel();
    if (desk_->asking_ == nullptr) return openDialog();
    if (!desk_->line_.push({id_, from_.webview, from_.document})) {
      g_printerr("A download was refused: %zu downloads already wait for a save dialog\n", kMaxWaiting);
      cancel();
    }
  }

  void openDialog() {
    GtkWindow* parent = nullptr;
    if (WebKitWebView* view = webkit_download_get_web_view(download_)) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      if (gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
    }
    const std::string title = saveDialogTitle(fileOrigin(download_), pageOrigin_);
    const std::string save(tr("_Save"));
    const std::string cancelLabel(tr("_Cancel"));
    dialog_ = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, save.c_str(), cancelLabel.c_str()));
    auto* chooser = GTK_FILE_CHOOSER(dialog_.get());
    // Not modal: a modal dialog holds the toolkit's grab, under which the
    // window never hears a close request.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_.get()), FALSE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (auto folder = startFolder()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    gtk_file_chooser_set_current_name(chooser, proposedDownloadName(suggested_).c_str());
    response_ = connectSignal(dialog_.get(), "response", this,
                              [](Download& download, GtkNativeDialog*, gint response) { download.answered(response); });
    desk_->asking_ = this;
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
  }

  void failed(const GError* error) {
    failed_ = true;
    if (desk_ != nullptr) desk_->line_.remove(id_);
    if (closeDialog() && desk_ != nullptr) desk_->nextDialog();
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    g_printerr("A download failed: %s\n", error->message);
    if (!target_) return;
    tellFailure(g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK)
                    ? DownloadProblem::Network
                    : diagnoseDownloadFolder(folderOf(target_->finalPath())));
  }

  // After success or failure alike.
  void finished() {
    if (!target_) return;
    if (failed_) {
      target_->discard();
    } else if (auto status = target_->commit(); !status) {
      g_printerr("A download could not be saved: %s\n", status.error().c_str());
      tellFailure(diagnoseDownloadFolder(folderOf(target_->finalPath())));
    } else if (desk_ != nullptr && desk_->tell_) {
      desk_->tell_(downloadSavedNotice(target_->finalPath()));
    }
    target_.reset();
  }

  // Its question ends without an answer (its window closes, its page went):
  // the dialog goes and nothing is written. This may end the download, and
  // this with it.
  void dismiss() {
    closeDialog();
    cancel();
  }

  // The shell is going: what was written goes with it, and nobody is told.
  void abandon() {
    desk_ = nullptr;
    closeDialog();
    connections_.disconnect();
    target_.reset();  // removes the partial file and its folder
    webkit_download_cancel(download_);
  }

 private:
  void answered(gint response) {
    GCharPtr chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog_.get()))
                                                    : nullptr);
    closeDialog();
    if (desk_ != nullptr) {
      if (chosen)
        desk_->gate_.accepted(from_);
      else
        desk_->gate_.cancelled(from_);
    }
    if (!failed_) settle(chosen.get());
    if (desk_ != nullptr) desk_->nextDialog();
  }

  void settle(const char* chosen) {
    if (chosen == nullptr) return cancel();
    auto target = DownloadTarget::create(chosen);
    if (!target) {
      g_printerr("A download could not be saved: %s\n", target.error().c_str());
      told_ = true;  // before the cancel, whose failure is not the user's to hear
      if (desk_ != nullptr && desk_->tell_)
        desk_->tell_(downloadFailedNotice(chosen, diagnoseDownloadFolder(folderOf(chosen))));
      return cancel();
    }
    target_.emplace(std::move(target).value());
    webkit_download_set_allow_overwrite(download_, FALSE);
    webkit_download_set_destination(download_, target_->writePath().c_str());
  }

  void tellFailure(DownloadProblem problem) {
    if (std::exchange(told_, true) || desk_ == nullptr || !desk_->tell_ || !target_) return;
    desk_->tell_(downloadFailedNotice(target_->finalPath(), problem));
  }

  void cancel() { webkit_download_cancel(download_); }

  // Hides the dialog, if one is open; it is let go once the main loop is
  // back, not from inside its own response signal, where this is often
  // called. True when a dialog was open.
  bool closeDialog() {
    if (!dialog_) return false;
    response_.disconnect();
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog_.get()));
    using Dialog = GObjectPtr<GtkFileChooserNative>;
    runOnceWhenIdle(std::make_unique<Dialog>(std::move(dialog_)),
                    [](Dialog& dialog) { gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get())); });
    if (desk_ != nullptr && desk_->asking_ == this) desk_->asking_ = nullptr;
    return true;
  }

  WebKitDownload* download_;  // owns this
  Downloads* desk_;           // none once the shell is going
  std::uint64_t id_;
  std::string suggested_;
  AskingDocument from_;                      // the document that offered the file, if a web view did
  std::string pageOrigin_;                   // that web view's origin
  GObjectPtr<GtkFileChooserNative> dialog_;  // while the user is asked
  SignalConnection response_;                // of the dialog
  std::optional<DownloadTarget> target_;     // once the user has chosen
  bool failed_ = false;
  bool told_ = false;              // the user heard how it ended
  SignalConnections connections_;  // on the download; last, so they go first
};

Downloads::Downloads(WebKitWebContext* context, const WebviewRegistry& webviews, Tell tell)
    : webviews_(webviews), tell_(std::move(tell)) {
  started_ = connectSignal(
      context, "download-started", this, [](Downloads& desk, WebKitWebContext*, WebKitDownload* download) {
        // The engine's download owns its state, and the state its handlers.
        setOwnedData(download, kDownloadKey, std::make_unique<Download>(download, desk, ++desk.lastId_));
      });
}

Downloads::~Downloads() {
  started_.disconnect();
  watched_.clear();
  asking_ = nullptr;
  // Each abandoned download leaves the map itself when its engine download goes.
  std::vector<Download*> live;
  for (auto& [id, download] : live_) live.push_back(download);
  live_.clear();
  for (Download* download : live) download->abandon();
}

void Downloads::watch(WebKitWebView* view, const std::string& label) {
  SignalConnections& connections = (watched_[view] = Watched{label, {}}).connections;
  // The user's own input: the page may open the save dialog again.
  connections +=
      connectSignal(view, "button-press-event", this, [](Downloads& desk, GtkWidget* widget, GdkEvent*) -> gboolean {
        desk.userActed(WEBKIT_WEB_VIEW(widget));
        return FALSE;
      });
  connections +=
      connectSignal(view, "key-press-event", this, [](Downloads& desk, GtkWidget* widget, GdkEvent*) -> gboolean {
        desk.userActed(WEBKIT_WEB_VIEW(widget));
        return FALSE;
      });
  connections +=
      connectSignal(view, "load-changed", this, [](Downloads& desk, WebKitWebView* v, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED) desk.documentWent(v);
      });
  connections +=
      connectSignal(view, "web-process-terminated", this,
                    [](Downloads& desk, WebKitWebView* v, WebKitWebProcessTerminationReason) { desk.documentWent(v); });
  connections += connectSignal(view, "destroy", this,
                               [](Downloads& desk, GtkWidget* widget) { desk.viewGone(WEBKIT_WEB_VIEW(widget)); });
}

void Downloads::userActed(WebKitWebView* view) {
  if (auto it = watched_.find(view); it != watched_.end()) gate_.acted(it->second.label);
}

void Downloads::cancelQuestions(std::string_view windowLabel) {
  endQuestions([&](const AskingDocument& from) {
    const WebviewRecord* record = webviews_.find(from.webview);
    return record != nullptr && record->windowLabel == windowLabel;
  });
}

void Downloads::documentWent(WebKitWebView* view) {
  const WebviewRecord* record = webviews_.find(view);
  if (record == nullptr) return;
  const std::string label = record->label;
  const std::uint64_t current = record->document;
  endQuestions([&](const AskingDocument& from) { return from.webview == label && from.document != current; });
}

void Downloads::viewGone(WebKitWebView* view) {
  auto it = watched_.find(view);
  if (it == watched_.end()) return;
  const std::string label = it->second.label;
  watched_.erase(it);
  gate_.forget(label);
  endQuestions([&](const AskingDocument& from) { return from.webview == label; });
}

bool Downloads::mayAsk(const AskingDocument& from) {
  switch (gate_.ask(from)) {
    case DialogGate::Verdict::Ask:
      return true;
    case DialogGate::Verdict::RefuseFirst:
      g_printerr(
          "Downloads of this page are cancelled until the user clicks or types in it: %d of its save dialogs "
          "in a row were cancelled\n",
          DialogGate::kCancelsInRow);
      return false;
    case DialogGate::Verdict::Refuse:
      break;
  }
  return false;
}

void Downloads::endQuestions(const std::function<bool(const AskingDocument&)>& whose) {
  const auto waiting = line_.take([&](const DownloadLine::Waiting& w) {
    return whose(AskingDocument{w.webview, w.document});
  });
  for (auto id : waiting)
    if (auto it = live_.find(id); it != live_.end()) webkit_download_cancel(it->second->download());
  if (asking_ != nullptr && whose(asking_->from())) asking_->dismiss();
  nextDialog();
}

void Downloads::nextDialog() {
  while (asking_ == nullptr) {
    std::vector<std::uint64_t> dropped;
    auto next = line_.next(
        [this](const std::string& label) -> std::optional<std::uint64_t> {
          const WebviewRecord* record = webviews_.find(label);
          return record ? std::optional(record->document) : std::nullopt;
        },
        dropped);
    for (auto id : dropped)
      if (auto it = live_.find(id); it != live_.end()) {
        g_printerr("A download was dropped: the page that started it has gone\n");
        webkit_download_cancel(it->second->download());
      }
    if (!next) return;
    auto it = live_.find(next->id);
    if (it == live_.end()) continue;
    if (mayAsk({next->webview, next->document}))
      it->second->openDialog();
    else
      webkit_download_cancel(it->second->download());
  }
}

}  // namespace trellune

#include "engine/downloads_gtk.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace

// One download, from the engine's question about its destination to its end.
// The engine's download owns it.
class Downloads::Download {
 public:
  Download(WebKitDownload* download, Downloads& desk, std::uint64_t id) : download_(download), desk_(&desk), id_(id) {
    desk.live_[id] = this;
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

  // The engine asks where the file goes; it waits until a destination is set
  // or the download is cancelled.
  void decide(const char* suggested) {
    suggested_ = suggested ? suggested : "";
    if (desk_ == nullptr) return cancel();
    if (desk_->asking_ == nullptr) return openDialog();
    std::string webview;
    std::uint64_t document = 0;
    if (WebKitWebView* view = webkit_download_get_web_view(download_))
      if (const WebviewRecord* record = desk_->webviews_.find(view)) {
        webview = record->label;
        document = record->document;
      }
    if (!desk_->line_.push({id_, webview, document})) {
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
    const std::string title(tr("Save File"));
    const std::string save(tr("_Save"));
    const std::string cancelLabel(tr("_Cancel"));
    dialog_ = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, save.c_str(), cancelLabel.c_str()));
    auto* chooser = GTK_FILE_CHOOSER(dialog_.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_.get()), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (auto folder = startFolder()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    gtk_file_chooser_set_current_name(chooser, proposedDownloadName(suggested_).c_str());
    connectSignal(dialog_.get(), "response", this,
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

  // The shell is going: what was written goes with it, and nobody is told.
  void abandon() {
    desk_ = nullptr;
    closeDialog();
    g_signal_handlers_disconnect_by_data(download_, this);
    target_.reset();  // removes the partial file and its folder
    webkit_download_cancel(download_);
  }

 private:
  void answered(gint response) {
    GCharPtr chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog_.get()))
                                                    : nullptr);
    closeDialog();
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
    g_signal_handlers_disconnect_by_data(dialog_.get(), this);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog_.get()));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer dialog) -> gboolean {
          gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(dialog_.get()), g_object_unref);
    dialog_.reset();
    if (desk_ != nullptr && desk_->asking_ == this) desk_->asking_ = nullptr;
    return true;
  }

  WebKitDownload* download_;  // owns this
  Downloads* desk_;           // none once the shell is going
  std::uint64_t id_;
  std::string suggested_;
  GObjectPtr<GtkFileChooserNative> dialog_;  // while the user is asked
  std::optional<DownloadTarget> target_;     // once the user has chosen
  bool failed_ = false;
  bool told_ = false;  // the user heard how it ended
};

Downloads::Downloads(WebKitWebContext* context, const WebviewRegistry& webviews, Tell tell)
    : context_(context), webviews_(webviews), tell_(std::move(tell)) {
  handler_ = connectSignal(context, "download-started", this,
                           [](Downloads& desk, WebKitWebContext*, WebKitDownload* download) {
                             auto owned = std::make_unique<Download>(download, desk, ++desk.lastId_);
                             Download* state = owned.get();
                             setOwnedData(download, kDownloadKey, std::move(owned));
                             connectSignal(download, "decide-destination", state,
                                           [](Download& d, WebKitDownload*, const gchar* suggested) -> gboolean {
                                             d.decide(suggested);
                                             return TRUE;  // the destination comes later, or the download ends
                                           });
                             connectSignal(download, "failed", state,
                                           [](Download& d, WebKitDownload*, GError* error) { d.failed(error); });
                             connectSignal(download, "finished", state, [](Download& d, WebKitDownload*) { d.finished(); });
                           });
}

Downloads::~Downloads() {
  g_signal_handler_disconnect(context_, handler_);
  asking_ = nullptr;
  // Each abandoned download leaves the map itself when its engine download goes.
  std::vector<Download*> live;
  for (auto& [id, download] : live_) live.push_back(download);
  live_.clear();
  for (Download* download : live) download->abandon();
}

void Downloads::nextDialog() {
  if (asking_ != nullptr) return;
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
  if (next)
    if (auto it = live_.find(next->id); it != live_.end()) it->second->openDialog();
}

}  // namespace trellune

#include "engine/downloads_gtk.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "base/gobject_ptr.hpp"
#include "base/texts.hpp"
#include "base/xdg_dirs.hpp"
#include "storage/download_target.hpp"

namespace trellune {
namespace {

// Data keys: on a context, set while its save dialog is open; on a
// download, its `Download`.
constexpr const char* kAskingKey = "trellune-download-asking";
constexpr const char* kDownloadKey = "trellune-download";

// Where the dialog opens: the user's download folder, else the home folder.
std::optional<std::string> startFolder() {
  const auto sources = PathSources::process();
  for (auto dir : {BaseDirectory::Download, BaseDirectory::Home})
    if (auto path = resolveBaseDirectory(dir, "", sources); path && g_file_test(path->c_str(), G_FILE_TEST_IS_DIR))
      return *path;
  return std::nullopt;
}

// One download, from the engine's question about its destination to its end.
// The download owns it.
class Download {
 public:
  Download(WebKitDownload* download, WebKitWebContext* context)
      : download_(download), context_(GObjectPtr<WebKitWebContext>::retain(context)) {}
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download() { closeDialog(); }

  // The engine asks where the file goes; it waits until a destination is set
  // or the download is cancelled.
  void decide(const char* suggested) {
    if (g_object_get_data(G_OBJECT(context_.get()), kAskingKey) != nullptr) {
      g_printerr("A download was refused: a save dialog is already open\n");
      webkit_download_cancel(download_);
      return;
    }
    GtkWindow* parent = nullptr;
    if (WebKitWebView* view = webkit_download_get_web_view(download_)) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      if (gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
    }
    dialog_ = GObjectPtr<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(std::string(tr("Save File")).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                    std::string(tr("_Save")).c_str(), std::string(tr("_Cancel")).c_str()));
    auto* chooser = GTK_FILE_CHOOSER(dialog_.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_.get()), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (auto folder = startFolder()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    gtk_file_chooser_set_current_name(chooser, proposedDownloadName(suggested ? suggested : "").c_str());
    g_signal_connect(dialog_.get(), "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer self) {
                       static_cast<Download*>(self)->answered(response);
                     }),
                     this);
    g_object_set_data(G_OBJECT(context_.get()), kAskingKey, GINT_TO_POINTER(1));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
  }

  void failed(const GError* error) {
    failed_ = true;
    closeDialog();
    if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
      g_printerr("A download failed: %s\n", error->message);
  }

  // After success or failure alike.
  void finished() {
    if (!target_) return;
    if (failed_) {
      target_->discard();
    } else if (auto status = target_->commit(); !status) {
      g_printerr("A download could not be saved: %s\n", status.error().c_str());
    }
    target_.reset();
  }

 private:
  void answered(gint response) {
    GCharPtr chosen(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog_.get()))
                                                    : nullptr);
    closeDialog();
    if (failed_) return;
    if (chosen) {
      auto target = DownloadTarget::create(chosen.get());
      if (target) {
        target_.emplace(std::move(target).value());
        webkit_download_set_allow_overwrite(download_, FALSE);
        webkit_download_set_destination(download_, target_->writePath().c_str());
        return;
      }
      g_printerr("A download could not be saved: %s\n", target.error().c_str());
    }
    webkit_download_cancel(download_);
  }

  // Hides the dialog; it is let go once the main loop is back, not from
  // inside its own response signal, where this is often called.
  void closeDialog() {
    if (!dialog_) return;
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
    g_object_set_data(G_OBJECT(context_.get()), kAskingKey, nullptr);
  }

  WebKitDownload* download_;  // owns this
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GtkFileChooserNative> dialog_;  // while the user is asked
  std::optional<DownloadTarget> target_;     // once the user has chosen
  bool failed_ = false;
};

void downloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer) {
  auto owned = std::make_unique<Download>(download, context);
  Download* state = owned.get();
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, owned.release(),
                         [](gpointer data) { std::unique_ptr<Download>(static_cast<Download*>(data)); });
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload*, const gchar* suggested, gpointer self) -> gboolean {
                     static_cast<Download*>(self)->decide(suggested);
                     return TRUE;  // the destination comes later, or the download ends
                   }),
                   state);
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer self) {
                     static_cast<Download*>(self)->failed(error);
                   }),
                   state);
  g_signal_connect(download, "finished",
                   G_CALLBACK(+[](WebKitDownload*, gpointer self) { static_cast<Download*>(self)->finished(); }),
                   state);
}

}  // namespace

void askWhereDownloadsGo(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(downloadStarted), nullptr);
}

}  // namespace trellune

// Downloads go only where the user says: each one waits for the desktop's
// own save dialog, and a cancelled one writes nothing.
#pragma once

#include <webkit2/webkit2.h>

namespace trellune {

// Makes every download of `context` ask where it goes in the desktop's save
// dialog (GTK's native file chooser, which goes through the desktop portal
// where GTK uses it), proposing the suggested name made safe. Until the user
// chooses, nothing is written; a cancelled or failed download leaves nothing
// behind; a finished one takes the chosen name, not executable. One dialog
// is open at a time per context: a download that comes meanwhile is
// cancelled.
void askWhereDownloadsGo(WebKitWebContext* context);

}  // namespace trellune

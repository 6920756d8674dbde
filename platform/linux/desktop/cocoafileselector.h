// The desktop's file selector: the runner of the file system's dialog seam
// (storage/filedialog.h), installed when the desktop platform is chosen. A
// GtkFileChooserDialog runs modally (the desktop's native modal depth is
// raised meanwhile) for the request's mode: 0 open one file, 1 open several,
// 2 save (asks before replacing a file), 3 choose a folder.
//
// File types become filters in list order (each by its extensions, both
// cases, and its MIME type); an open dialog with more than one type gets an
// "All File Types" filter first. The chosen filter is the chosen type index
// (the first type's for "All File Types"); a saved path gets the first
// listed type its own extension matches. A start folder, or a start path
// naming a file (its name then proposed, its folder opened), places the
// dialog (a folder that is gone: the nearest one above it that is there);
// a save request's initial name is proposed, a "/" in it as "-". A framework view given
// as the request's accessory view is shown in the dialog's extra area, in a
// child window of its own, with the focus and the mouse while the dialog
// runs; it goes back to its owner afterwards. Answers the number of paths
// it added, 0 when cancelled.
//
// Main thread only.
#pragma once

#include "core/ftypes.h"

#include <functional>

class CmContainer;
struct FileDialogRequest;
typedef struct _GtkWidget GtkWidget;

namespace CocoaFileSelector {

int32 run (const FileDialogRequest& request, CmContainer& chosen, int32& chosenTypeIndex);

/** Called with the dialog once it shows (tests answer it); empty: none. */
void setShowHook (std::function<void (GtkWidget* dialog)> hook);

} // namespace CocoaFileSelector

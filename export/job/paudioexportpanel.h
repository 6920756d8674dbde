// The export dialog: the process-wide panel the command "File"/"Export
// Audio Mixdown" opens. At most one panel exists; it holds the dialog's
// export controller (which owns the export job) and the dialog window, and
// goes when the window closes or cannot be opened. A second command while
// the dialog is open brings the same dialog to the front.
//
// The dialog is the skin template "AudioExportDialog" bound to the
// controller, in a panel window (window type 2, style 0x20D1) titled
// "Export Audio Mixdown". Its size is remembered as "window width" and
// "window height" in the settings group "PAudioExport" and never comes back
// smaller than the template's.
//
// Threads: main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/desktop/iwindow.h"

class PAudioExportController;
class UWindow;

class PAudioExportPanel : public CmObject, public ICloseWindowNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioExportPanel, CmObject)

	PAudioExportPanel ();
	PAudioExportPanel (const PAudioExportPanel&) = delete;
	PAudioExportPanel& operator= (const PAudioExportPanel&) = delete;
	/** Clears the process-wide pointer. */
	~PAudioExportPanel () override;

	/** The panel, or null while none exists. */
	static PAudioExportPanel* instance ();

	/** Activates the dialog when it is open; else makes a controller and
	 * opens the dialog. Without a dialog the panel releases what it made
	 * and itself (false). */
	bool open ();
	PAudioExportController* getController () const { return controller; }
	UWindow* getWindow () const { return window; }

	/** The dialog window of a controller (its values made first), or null:
	 * without a mixer, without the template or when no window opens. */
	static UWindow* openExportDialog (PAudioExportController& controller);

	/** The dialog's window closes: the controller and the panel go. */
	void windowClosing (IWindow* closing) override;

private:
	PAudioExportController* controller = nullptr;
	UWindow* window = nullptr; ///< borrowed: it holds itself while open
};

/** The command "File"/"Export Audio Mixdown": gets or makes the panel and
 * opens it; true when the dialog is open. */
bool openAudioExportPanel ();
/** Asks the dialog window to close when the panel exists (refused while an export runs, which it cancels). */
void closeExportDialog ();

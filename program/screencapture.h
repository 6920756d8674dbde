// The display's side of the program's screen test: what the X server says
// of a window of ours, and its picture saved as PNG. Kept apart from the
// framework's headers (GLib and Xlib name types the framework names too).
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace screencapture {

/** The X server's answer for a toplevel window. */
struct ServerWindow
{
	int width = 0;
	int height = 0;
	bool viewable = false;
	std::string title; ///< _NET_WM_NAME, else WM_NAME
};

/** Whether the toplevel is mapped. */
bool isMapped (GtkWidget* toplevel);
/** The height a shown widget takes (a window's menu bar); 0 when hidden. */
int shownHeight (GtkWidget* widget);
/** Raises the window and waits for the server to have handled everything
 * sent so far. */
void raise (GtkWidget* toplevel);
/** Asks the server about the window; false without an X window. */
bool askServer (GtkWidget* toplevel, ServerWindow& out);
/** The titles of the managed windows the window manager stacks above the
 * toplevel that overlap it: its picture would show them, or black, where
 * they cover it (a dialog opened under a floating panel). */
std::vector<std::string> coveringWindows (GtkWidget* toplevel);
/** Saves what the window shows (width x height from its origin) as PNG;
 * false with the reason. */
bool savePicture (GtkWidget* toplevel, int width, int height, const std::string& file, std::string& error);

/** Calls tick every ms from the main context while it answers true; the
 * source's id for stopTicks. */
unsigned startTicks (int ms, std::function<bool ()> tick);
/** Stops the ticks of a source not ended yet (0: nothing). */
void stopTicks (unsigned id);
/** Runs the work once from the main context, later (inside modal loops
 * too). */
void later (std::function<void ()> work);
/** Handles what the main context has to do now, waiting for the next of it
 * when there is nothing (a tick source never lets that wait be long). For
 * work that runs its own loop and must wait for the script inside it. */
void runOnce ();

/** Selects the file in a file chooser dialog (its folder shown). */
void chooseFile (GtkWidget* dialog, const std::string& file);
/** Whether the chooser has selected the file. */
bool isChosen (GtkWidget* dialog, const std::string& file);
/** Ends a dialog as its Cancel button would. */
void cancelDialog (GtkWidget* dialog);

} // namespace screencapture

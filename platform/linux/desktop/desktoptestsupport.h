// Test support of the desktop platform: a scope with a UI controller and
// private folders on the real display (tests skip without one), the main
// context pumped for a while or until something happened, outside tools
// (xdotool, xclip, xwd) run as children while the loop goes on, and pixels
// of the screen read from an xwd dump.
#pragma once

#include "platform/linux/desktop/cocoaeventhandler.h"
#include "objects/cmobject.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DesktopWindow;
class FMessage;
class UWindow;

namespace desktoptest {

/** Runs the main context until done answers true or ms passed; answers done. */
bool pumpUntil (const std::function<bool ()>& done, int32 ms = 5000);
/** Runs the main context for ms. */
void pumpFor (int32 ms);
/** Runs a program with its arguments (no shell) while the main context goes
 * on, until it ends; its standard output into out when given. The exit
 * status, or -1 when it could not start or did not end within 20 s. */
int runTool (const std::vector<std::string>& argv, std::string* out = nullptr, const std::string& input = "");
/** Starts a program in the background (its output discarded): its process
 * id, 0 when it could not start. */
int startTool (const std::vector<std::string>& argv, const std::string& input = "");
/** Ends a program started with startTool. */
void stopTool (int pid);
/** Runs the main context until a program started with startTool ended on
 * its own (its last step done: an xdotool's key ups); stops it after ms.
 * False when it had to be stopped. */
bool awaitTool (int pid, int32 ms = 20000);
/** Runs xdotool's gesture (its words after "xdotool") to its end: busy, the
 * main context does not run meanwhile (the program busy while the user
 * made it: the whole gesture waits in the window system's queue), else it
 * runs. False when the tool could not start. */
bool makeGesture (const std::vector<std::string>& words, bool busy);
/** 0x00RRGGBB of a point of the root window, from an xwd dump; -1 when the
 * dump could not be read. */
int64 screenPixel (int32 rootX, int32 rootY);
/** The point's pixel once it reads expected, the main context running
 * meanwhile (a loaded X server shows a drawing late); after ms the last
 * pixel read. */
int64 screenPixelBecomes (int32 rootX, int32 rootY, int64 expected, int32 ms = 5000);
/** The point's pixel once ready answers true for it, the main context
 * running meanwhile (a drawing that must show some change, not one colour);
 * after ms the last pixel read. */
int64 screenPixelWhen (int32 rootX, int32 rootY, const std::function<bool (int64)>& ready, int32 ms = 5000);
/** 0x00RRGGBB of every point of a rectangle of the root window (left, top,
 * width, height), row by row, from one xwd dump; empty when the dump could
 * not be read or the rectangle leaves the screen. */
std::vector<uint32> screenPixels (int32 left, int32 top, int32 width, int32 height);
/** The rectangle's pixels (as screenPixels) once ready answers true for
 * them, the main context running meanwhile: a test reads what it waits
 * for, never one dump after a fixed pause (a loaded X server shows a
 * drawing late); after ms the last pixels read. */
std::vector<uint32> screenPixelsWhen (int32 left, int32 top, int32 width, int32 height,
                                      const std::function<bool (const std::vector<uint32>&)>& ready, int32 ms = 5000);
/** What the X server holds down now: the names of the keys ("a",
 * "Shift_L") and "button N" for the pointer's buttons; empty without an X
 * display. */
std::vector<std::string> heldInput ();
/** Lets go of everything heldInput names. */
void releaseHeldInput ();
/** The X window id of a GTK window. */
unsigned long windowId (void* gtkWindow);

/** The desktop window behind a framework window; null without one. */
DesktopWindow* platformWindowOf (UWindow* window);
/** Opens a framework window and waits until its desktop window is mapped
 * and drawn once; with activate it also waits until it is the active
 * window. False when that did not happen within 5 seconds. */
bool openOnScreen (UWindow* window, bool activate);

/** An idle client of the UI controller that runs onIdle at every "Idle". */
struct IdleClient : CmObject
{
	std::function<void ()> onIdle;
	int32 handleMessage (FMessage* message) override;
};

/** A UI controller on the display with private folders; restores the UI
 * services and the folders when it ends. A key or button the test left
 * held down on the display fails the test and is let go. */
class DesktopScope
{
public:
	DesktopScope ();
	~DesktopScope ();
	UController& controller () { return *controllerObject; }
	CocoaEventHandler& platform () { return CocoaEventHandler::instance (); }
	const std::filesystem::path& root () const { return temp.path (); }

private:
	vdtest::TempFolder temp;
	UIServices savedServices;
	std::unique_ptr<UController> controllerObject;
};

} // namespace desktoptest

/** Skips a test when no display opens. */
#define DESKTOP_TEST_NEEDS_DISPLAY()                                                                                   \
	if (!DesktopPlatform::isDesktop ())                                                                                  \
	GTEST_SKIP () << "no display"

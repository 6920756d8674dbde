#include "platform/linux/desktop/desktopplatform.h"
#include "ui/base/ukeycode.h"

#include "core/systhread.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessplatform.h"
#include "platform/graphics/iplatformiconfactory.h"
#include "platform/graphics/ithemedrawing.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/cocoaopenglcontext.h"
#include "platform/linux/desktop/cocoafileselector.h"
#include "platform/linux/desktop/cocoaplatformcontrol.h"
#include "platform/linux/desktop/cocoaplugviewwrapper.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/cocoatexteditor.h"
#include "platform/linux/desktop/desktopmenu.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/glibrunloop.h"
#include "platform/linux/desktop/nativecolors.h"
#include "platform/linux/desktop/platforminfo.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iopenglcontext.h"
#include "ui/platform/platformcolorpanel.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformcontrol.h"
#include "ui/platform/iplatformtextedit.h"
#include "ui/platform/iplatformmenu.h"
#include "ui/platform/iplatformservices.h"
#include "ui/platform/iplatformwindow.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <langinfo.h>

namespace
{

enum Choice
{
	kUnchosen,
	kDesktop,
	kHeadless
};
Choice choice = kUnchosen;

// Stands in for the main run loop until the platform is chosen: the first
// timer chooses it, and every timer then goes to the chosen platform's loop.
class ChoosingRunLoop : public IRunLoop
{
public:
	bool addTimer (IRunLoopTimer* timer, uint32 periodMs) override
	{
		DesktopPlatform::isDesktop ();
		IRunLoop* target = RunLoop::main ();
		return target != this && target->addTimer (timer, periodMs);
	}
	void removeTimer (IRunLoopTimer* timer) override
	{
		IRunLoop* target = RunLoop::main ();
		if (target != this)
			target->removeTimer (timer);
	}
};

ChoosingRunLoop choosingLoop;

struct InstallAtStart
{
	InstallAtStart () { RunLoop::setMain (&choosingLoop); }
} installAtStart;

} // namespace

namespace DesktopPlatform {

void followThemeAppearance ()
{
	// Only what we asked for is undone: a light appearance leaves the
	// desktop's own choice alone.
	static bool darkAsked = false;
	const bool dark = Graphics::getThemeAppearance () == Graphics::ThemeAppearance::kDark;
	if (dark == darkAsked || !isDesktop ())
		return;
	if (GtkSettings* settings = gtk_settings_get_default ())
	{
		g_object_set (settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
		darkAsked = dark;
	}
}

bool isDesktop ()
{
	if (choice != kUnchosen)
		return choice == kDesktop;
	// GTK must not switch the process to the user's locale: numbers are
	// written and read in the C locale everywhere.
	gtk_disable_setlocale ();
	if (gtk_init_check (nullptr, nullptr) && gdk_display_get_default ())
	{
		choice = kDesktop;
		RunLoop::setMain (&GlibRunLoop::instance ());
		CocoaEventHandler::instance ();
		// A window of ours another program destroys ends nothing.
		DesktopWindow::filterOutsideDestroyErrors ();
		// Keys are shown by the names on a PC keyboard, as GTK's menus show
		// them: the command modifier is Ctrl, the option modifier Alt and the
		// control modifier the Super key (HeadlessKeys::translateModifierFlags).
		UKeyCode::setModifierDisplayNames ("Ctrl", "Super", "Alt", "Shift");
		// The file system's dialogs run as GTK file choosers.
		if (!getFileDialogRunner ())
			setFileDialogRunner (&CocoaFileSelector::run);
	}
	else
	{
		choice = kHeadless;
		HeadlessEventHandler::instance (); // installs its loop
	}
	return choice == kDesktop;
}

void addScreenStyle (const char* css)
{
	GdkScreen* screen = gdk_screen_get_default ();
	if (!screen || !css)
		return;
	GtkCssProvider* provider = gtk_css_provider_new ();
	gtk_css_provider_load_from_data (provider, css, -1, nullptr);
	gtk_style_context_add_provider_for_screen (screen, GTK_STYLE_PROVIDER (provider),
	                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
	g_object_unref (provider);
}

namespace {
std::vector<std::string>& pendingFiles ()
{
	static std::vector<std::string> files;
	return files;
}
} // namespace

void addPendingOpenFile (const char8* path)
{
	if (!path || !*path)
		return;
	// A path relative to the folder the program was started in (the
	// shell's "velora-dozu Gig/Gig.vxpr") is made whole now: the files are
	// opened later, by code that reads every path from the root.
	std::error_code error;
	const std::filesystem::path whole = std::filesystem::absolute (path, error);
	pendingFiles ().emplace_back (error ? std::string (path) : whole.lexically_normal ().string ());
}

int32 countPendingOpenFiles ()
{
	return static_cast<int32> (pendingFiles ().size ());
}

std::vector<std::string> takePendingOpenFiles ()
{
	return std::exchange (pendingFiles (), {});
}

void pathOfOpenFile (const std::string& file, FNPath& path)
{
	// The file system's bytes as they are: a text conversion read bytes that
	// are no UTF-8 in another encoding ("Caf\xE9" as "Caf\xC3\x88"), and a
	// file named so did not open.
	path = FNPath (FPath::kFile);
	path.setNativePath (file.c_str ());
}

GdkDisplay* getDisplay ()
{
	return isDesktop () ? gdk_display_get_default () : nullptr;
}

Point getScreenOrigin ()
{
	GdkDisplay* display = getDisplay ();
	if (!display)
		return Point ();
	GdkMonitor* primary = gdk_display_get_primary_monitor (display);
	if (!primary && gdk_display_get_n_monitors (display) > 0)
		primary = gdk_display_get_monitor (display, 0);
	if (!primary)
		return Point ();
	GdkRectangle area;
	gdk_monitor_get_geometry (primary, &area);
	return Point (area.x, area.y);
}

Point rootToScreen (const Point& root)
{
	Point origin = getScreenOrigin ();
	return Point (root.x - origin.x, root.y - origin.y);
}

Point screenToRoot (const Point& screen)
{
	Point origin = getScreenOrigin ();
	return Point (screen.x + origin.x, screen.y + origin.y);
}

} // namespace DesktopPlatform

//------------------------------------------------------------------------
// The seams of the user interface
//------------------------------------------------------------------------
using DesktopPlatform::isDesktop;

IPlatformEventHandler* getPlatformEventHandler ()
{
	if (isDesktop ())
		return &CocoaEventHandler::instance ();
	return HeadlessPlatform::getPlatformEventHandler ();
}

IPlatformInfo* getPlatformInfo ()
{
	if (isDesktop ())
		return &PlatformInfo::instance ();
	return HeadlessPlatform::getPlatformInfo ();
}

IPlatformWindow* createPlatformWindow (UWindow* window, void* parent)
{
	if (isDesktop ())
	{
		// A child window's parent handle may come from outside (a plug-in):
		// one that is neither a widget of ours nor an X window on our
		// display gets no window.
		if (window && window->getWindowType () == UWindow::kChildWindow && !DesktopWindow::acceptsChildParent (parent))
			return nullptr;
		return static_cast<IPlatformWindow*> (new DesktopWindow (window, parent));
	}
	return HeadlessPlatform::createPlatformWindow (window, parent);
}

// Menus are native on the display (GtkMenu, GtkMenuBar), and so are
// controls (GTK widgets) and text fields (GtkEntry).
IPlatformMenu* createPlatformMenu (CmObject* menuOrBar)
{
	if (!isDesktop ())
		return HeadlessPlatform::createPlatformMenu (menuOrBar, true);
	if (FCast<UMenu> (menuOrBar))
		return new DesktopMenu (menuOrBar, false);
	if (FCast<UMenuBar> (menuOrBar))
		return new DesktopMenu (menuOrBar, true);
	return nullptr;
}

IPlatformControl* createPlatformControl (UControl* control, const Rect& windowRect)
{
	if (!isDesktop ())
		return HeadlessPlatform::createPlatformControl (control, windowRect);
	if (!control)
		return nullptr;
	if (CocoaPlatformControl::kindOf (control) == CocoaPlatformControl::kTextEditor)
		return static_cast<IPlatformControl*> (new CocoaTextEditor (control, windowRect));
	return new CocoaPlatformControl (control, windowRect);
}

IPlatformTextEdit* createPlatformTextEdit (UTextEdit* control, const Rect& windowRect)
{
	if (!isDesktop ())
		return HeadlessPlatform::createPlatformTextEdit (control, windowRect);
	if (!control)
		return nullptr;
	return new CocoaTextEdit (control, windowRect);
}

IPlugViewWrapperView* createPlugViewWrapper (UView* plugView)
{
	return isDesktop () ? CocoaPlugViewWrapper::create (plugView) : HeadlessPlatform::createPlugViewWrapper (plugView);
}

bool hasPlatformColorPanel ()
{
	return isDesktop ();
}

bool runPlatformColorPanel (UColor& color)
{
	return isDesktop () && DesktopColors::runColorPanel (color);
}

namespace OpenGL {

IOpenGLPlatformContext* createOpenGLPlatformContext (int32 kind)
{
	return isDesktop () ? static_cast<IOpenGLPlatformContext*> (new CocoaOpenGLContext (kind)) : nullptr;
}

double getDisplayRefreshRate (int32 n)
{
	return isDesktop () ? PlatformInfo::instance ().getRefreshRate (n) : 0.0;
}

} // namespace OpenGL

namespace PlatformClock {

uint32 milliseconds ()
{
	// Any thread: the choice is read, never made, off the main thread.
	if (choice == kHeadless)
		return HeadlessPlatform::milliseconds ();
	return (uint32)(SysThread::monotonicNanoseconds () / 1000000);
}

void sleep (int32 ms)
{
	if (!isDesktop ())
		return HeadlessPlatform::sleep (ms);
	if (ms > 0)
		g_usleep ((gulong)ms * 1000);
}

} // namespace PlatformClock

namespace PlatformLocale {

const char16* const* preferredLocalizations (int32& count)
{
	if (!isDesktop ())
		return HeadlessPlatform::preferredLocalizations (count);
	// No application bundle with localizations: the language is English.
	count = 0;
	return nullptr;
}

const char16* measurementSystemName ()
{
	if (!isDesktop ())
		return HeadlessPlatform::measurementSystemName ();
	// The user's measurement system (1 metric, 2 US customary).
	const char* value = nl_langinfo (_NL_MEASUREMENT_MEASUREMENT);
	return value && value[0] == 2 ? u"U.S." : u"Metric";
}

} // namespace PlatformLocale

namespace PlatformServices {

IPlatformClipboard* getClipboard ()
{
	return isDesktop () ? DesktopServices::getClipboard () : HeadlessPlatform::getClipboard ();
}

IPlatformCursor* createStandardCursor (int32 kind)
{
	return isDesktop () ? DesktopServices::createStandardCursor (kind) : HeadlessPlatform::createStandardCursor (kind);
}

IPlatformCursor* createMaskCursor (int32 size, const uint8* transparencyMask, const uint8* colourMask,
                                   const Point& hotSpot)
{
	if (isDesktop ())
		return DesktopServices::createMaskCursor (size, transparencyMask, colourMask, hotSpot);
	return HeadlessPlatform::createMaskCursor (size, transparencyMask, colourMask, hotSpot);
}

IPlatformCursor* createBitmapCursor (UBitmap* bitmap, const Point& hotSpot)
{
	if (isDesktop ())
		return DesktopServices::createBitmapCursor (bitmap, hotSpot);
	return HeadlessPlatform::createBitmapCursor (bitmap, hotSpot);
}

void showCursor (bool show)
{
	isDesktop () ? DesktopServices::showCursor (show) : HeadlessPlatform::showCursor (show);
}

int32 startDrag (UView* source, IDataSource* data, UBitmap* image, const Point* offset)
{
	if (isDesktop ())
		return DesktopServices::startDrag (source, data, image, offset);
	return HeadlessPlatform::startDrag (source, data, image, offset);
}

bool openLink (const char* link, const char16* notOpenedText)
{
	return isDesktop () ? DesktopServices::openLink (link, notOpenedText) : HeadlessPlatform::openLink (link, notOpenedText);
}

UBitmap* createIcon (const char* name)
{
	return isDesktop () ? DesktopServices::createIcon (name) : HeadlessPlatform::createIcon (name);
}

IPlatformIconFactory* getIconFactory ()
{
	return isDesktop () ? getPlatformIconFactory () : HeadlessPlatform::getIconFactory ();
}

UBitmap* grabScreen (const Rect& area)
{
	return isDesktop () ? DesktopServices::grabScreen (area) : HeadlessPlatform::grabScreen (area);
}

void sortByStacking (std::vector<UWindow*>& windows)
{
	if (isDesktop ())
		DesktopServices::sortByStacking (windows);
}

} // namespace PlatformServices

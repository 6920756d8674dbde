// The desktop platform's services on a real display (the tests skip without
// one): the clipboard against xclip in both directions, drags from one
// window to another, cursors and the displays.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "platform/graphics/igraphics.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/common/clipboardformats.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/nativecolors.h"
#include "platform/linux/desktop/platforminfo.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/platform/iplatformservices.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

struct ServicesTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
	}
	void TearDown () override
	{
		if (scope)
			PlatformServices::getClipboard ()->put (nullptr);
		scope.reset ();
	}

	std::string xclipOut (const char* target)
	{
		std::string out;
		EXPECT_EQ (runTool ({"xclip", "-selection", "clipboard", "-o", "-t", target}, &out), 0) << target;
		return out;
	}
	// xclip serves the bytes on the clipboard until it is stopped.
	int xclipIn (const char* target, const std::string& bytes)
	{
		int pid = startTool ({"xclip", "-quiet", "-selection", "clipboard", "-i", "-t", target}, bytes);
		// On a loaded machine the tool can take seconds to own the
		// clipboard: wait for it long enough, and say so when it never does
		// (reading before it owns the board would read the last owner's data).
		EXPECT_TRUE (pumpUntil ([&] {
			std::string targets;
			runTool ({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}, &targets);
			return targets.find (target) != std::string::npos;
		}, 30000)) << "xclip never offered " << target;
		return pid;
	}
	IPtr<IDataPackage> read ()
	{
		return IPtr<IDataPackage>::adopt (PlatformServices::getClipboard ()->get ());
	}
	/** The native paths the clipboard holds, one a line; "none" when it
	 * holds nothing we read. */
	std::string readPaths ()
	{
		IPtr<IDataPackage> paths = read ();
		if (!paths)
			return "none";
		std::string lines;
		for (int32 i = 0; i < paths->countPaths (); i++)
		{
			FNPath native;
			native.assign (*paths->getPath (i));
			char8 buffer[FNPath::kNativePathSize];
			lines += (lines.empty () ? "" : "\n") + std::string (native.getNativePath (buffer) ? buffer : "?");
		}
		return lines;
	}
};

std::string pngOf (uint32 argb, int32 size)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, size, size);
	cairo_t* cr = cairo_create (surface);
	cairo_set_source_rgba (cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0, 1);
	cairo_paint (cr);
	cairo_destroy (cr);
	std::string png;
	cairo_surface_write_to_png_stream (surface, [] (void* closure, const unsigned char* data, unsigned int length) {
		static_cast<std::string*> (closure)->append ((const char*)data, length);
		return CAIRO_STATUS_SUCCESS;
	}, &png);
	cairo_surface_destroy (surface);
	return png;
}

TEST_F (ServicesTest, WhatWePutOtherProgramsRead)
{
	IPlatformClipboard* clipboard = PlatformServices::getClipboard ();
	auto package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
	package->setText (String (u"Take 12 \u00e9"));
	package->setRichText (String ("{\\rtf1 bold}"));
	clipboard->put (package.get ());
	EXPECT_EQ (xclipOut ("UTF8_STRING"), "Take 12 \xC3\xA9");
	EXPECT_EQ (xclipOut ("text/rtf"), "{\\rtf1 bold}");

	// Paths only: the URI list, and the paths as text.
	auto files = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
	for (const char* name : {"/tmp/take 1.wav", "/tmp/b"})
	{
		auto* path = new FNPath (FPath::kFile);
		path->setNativePath (name);
		files->addPath (path);
	}
	clipboard->put (files.get ());
	EXPECT_EQ (xclipOut ("text/uri-list"), "file:///tmp/take%201.wav\r\nfile:///tmp/b\r\n");
	EXPECT_EQ (xclipOut ("UTF8_STRING"), "/tmp/take 1.wav\n/tmp/b");

	// A bitmap as PNG, read back by the image codecs.
	auto image = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
	auto* bitmap = new UBitmap (UPoint (7, 5), 0);
	image->setBitmap (bitmap);
	clipboard->put (image.get ());
	std::string png = xclipOut ("image/png");
	ASSERT_GT (png.size (), 8u);
	EXPECT_EQ (png.substr (1, 3), "PNG");
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeBytes (png.data (), (int64)png.size ());
	stream->rewind ();
	UBitmap decoded (stream.get ());
	EXPECT_EQ (decoded.getWidth (), 7);
	EXPECT_EQ (decoded.getHeight (), 5);
}

TEST_F (ServicesTest, WhatOtherProgramsPutWeRead)
{
	int pid = xclipIn ("UTF8_STRING", "from outside \xC3\xA9");
	auto text = read ();
	ASSERT_TRUE (text);
	String got;
	EXPECT_TRUE (text->getText (got));
	EXPECT_TRUE (got == String (u"from outside \u00e9"));
	stopTool (pid);

	pid = xclipIn ("text/uri-list", "file:///tmp/a%20b\r\nhttp://elsewhere.invalid/x\r\n");
	EXPECT_EQ (readPaths (), "/tmp/a b");
	stopTool (pid);

	pid = xclipIn ("image/png", pngOf (0xFF2080C0, 4));
	auto picture = read ();
	ASSERT_TRUE (picture && picture->getBitmap ());
	EXPECT_EQ (picture->getBitmap ()->getWidth (), 4);
	stopTool (pid);

	// Object data of another process names nothing.
	std::string foreign = ClipboardFormats::formatObjectToken (1);
	foreign[0] ^= 0x55;
	pid = xclipIn (ClipboardFormats::privateTarget ().c_str (), foreign);
	auto none = read ();
	EXPECT_TRUE (!none || !none->hasObjects ());
	stopTool (pid);
}

TEST_F (ServicesTest, WhatAnotherProgramPutAMomentAgoWeReadBeforeHearingOfTheChange)
{
	// The text read once (the toolkit may keep that owner's formats), then
	// another program takes the clipboard while this process runs no event:
	// the read asks the new owner, not the list of the last one's formats.
	int pid = xclipIn ("UTF8_STRING", "first");
	ASSERT_TRUE (read ());
	stopTool (pid);
	pid = startTool ({"xclip", "-quiet", "-selection", "clipboard", "-i", "-t", "text/uri-list"}, "file:///tmp/later\r\n");
	bool owned = false;
	for (int32 attempt = 0; attempt < 3000 && !owned; attempt++)
	{
		// Looked at by another process, this one's main context left still.
		int probe = startTool ({"sh", "-c", "xclip -selection clipboard -o -t TARGETS | grep -qx text/uri-list"});
		int status = 0;
		owned = probe > 0 && waitpid (probe, &status, 0) == probe && WIFEXITED (status) && WEXITSTATUS (status) == 0;
		if (!owned)
			usleep (10000);
	}
	ASSERT_TRUE (owned) << "xclip never offered text/uri-list";
	EXPECT_EQ (readPaths (), "/tmp/later");
	stopTool (pid);
}

TEST_F (ServicesTest, ObjectsComeBackAsTheVeryObjectsInThisProcess)
{
	auto object = IPtr<CmString>::adopt (new CmString);
	auto package = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
	package->addObject (object.get ());
	PlatformServices::getClipboard ()->put (package.get ());
	auto back = read ();
	ASSERT_TRUE (back);
	ASSERT_EQ (back->countObjects (), 1);
	EXPECT_EQ (back->getObject (0), object.get ());
	// Another program reads the token, never an address.
	EXPECT_EQ (xclipOut (ClipboardFormats::privateTarget ().c_str ()).size (), 16u);
}

struct DragSource : UView
{
	explicit DragSource (const URect& frame) : UView (frame) {}
	bool onMouseDown (const UPoint& where) override
	{
		auto data = IPtr<UStdDataPackage>::adopt (new UStdDataPackage);
		data->setText (String ("dragged"));
		const Point offset (4, 4);
		result = PlatformServices::startDrag (this, data.get (), image.get (), image ? &offset : nullptr);
		started = true;
		return true;
	}
	IPtr<UBitmap> image; ///< the drag's picture, when given
	bool started = false;
	int32 result = -1;
};

/** The toolkit's drag icon windows on screen (mapped, not shaped to
 * nothing). */
int32 shownDragIcons ()
{
	int32 shown = 0;
	GList* windows = gtk_window_list_toplevels ();
	for (GList* item = windows; item; item = item->next)
	{
		GtkWidget* widget = GTK_WIDGET (item->data);
		if (gtk_window_get_type_hint (GTK_WINDOW (widget)) != GDK_WINDOW_TYPE_HINT_DND || !gtk_widget_get_mapped (widget))
			continue;
		GdkWindow* window = gtk_widget_get_window (widget);
		if (!window || !gdk_window_is_visible (window))
			continue;
		shown++;
	}
	g_list_free (windows);
	return shown;
}

struct DropTarget : UView
{
	explicit DropTarget (const URect& frame) : UView (frame) {}
	bool onDragEnter (const UPoint& where, UDragPack* pack) override
	{
		log.push_back ("enter");
		return true;
	}
	bool onDragOver (const UPoint& where, UDragPack* pack) override
	{
		icons = std::max (icons, shownDragIcons ());
		return true;
	}
	bool onDrop (const UPoint& where, UDragPack* pack) override
	{
		String text;
		if (pack->getData () && pack->getData ()->getText (text))
			dropped = text;
		log.push_back ("drop");
		return true;
	}
	std::vector<std::string> log;
	String dropped;
	int32 icons = 0; ///< the most drag icon windows shown at once
};

// Between document windows: GTK finds no drop target in a pop-up window
// (override-redirect), so a drag onto one ends without an action.
void dragBetweenWindows (UBitmap* image, int32& icons);

TEST_F (ServicesTest, ADragFromOneWindowDropsOnAnother)
{
	int32 icons = 0;
	dragBetweenWindows (nullptr, icons);
}

// A drag with a picture shows that picture once: one icon window of the
// toolkit under the pointer, never its default icon beside it.
TEST_F (ServicesTest, ADragWithAPictureShowsOneIcon)
{
	// As the mixer's slot drag draws it: a rounded label on transparency.
	auto image = IPtr<UBitmap>::adopt (new UBitmap (UPoint (60, 20), 1));
	{
		UOffscreen port (image.get ());
		port.setBrush (UBrush (UColor (0xFFE02020u)));
		port.fillRoundRect (URect (0, 0, 60, 20), 5);
	}
	int32 icons = 0;
	dragBetweenWindows (image.get (), icons);
	EXPECT_EQ (icons, 1);
}

void dragBetweenWindows (UBitmap* image, int32& icons)
{
	auto from = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 300, 300), 0, u"from", UWindow::kDocumentWindow));
	auto to = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (500, 100, 700, 300), 0, u"to", UWindow::kDocumentWindow));
	auto* source = new DragSource (URect (0, 0, 200, 200));
	auto* target = new DropTarget (URect (0, 0, 200, 200));
	source->image = IPtr<UBitmap>::share (image);
	from->addView (source);
	to->addView (target);
	// Both windows must be mapped and drawn before the pointer moves: on a
	// loaded machine a fixed wait ended before the source window was there,
	// and the press went to the root window.
	ASSERT_TRUE (desktoptest::openOnScreen (from.get (), false));
	ASSERT_TRUE (desktoptest::openOnScreen (to.get (), false));
	pumpFor (200);
	// On a loaded machine the press can still miss the source (the window
	// manager placing it late): the gesture is made again while no drag
	// began. A drag that began ends inside the press (startDrag returns on
	// the drop), so it is never made twice.
	for (int attempt = 0; attempt < 3 && !source->started; ++attempt)
	{
		int tool = startTool ({"xdotool", "mousemove", "150", "150", "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
		                       "mousemove", "200", "160", "sleep", "0.2", "mousemove", "550", "170", "sleep", "0.3",
		                       "mousemove", "560", "180", "sleep", "0.5", "mouseup", "1"});
		pumpUntil ([&] { return source->started; }, 8000);
		stopTool (tool);
	}
	EXPECT_TRUE (source->started);
	EXPECT_EQ (target->log, (std::vector<std::string>{"enter", "drop"}));
	EXPECT_TRUE (target->dropped == String ("dragged"));
	EXPECT_EQ (source->result, 2); // copied
	icons = target->icons;
	from->doClose ();
	to->doClose ();
}

// A drag and drop made while the program did not run (busy, as on a loaded
// machine): press, motions and release wait in the window system's queue
// and the toolkit's drag begins long after the button went up. The drop
// lands where the release was, as the same gesture made while the loop
// runs: in another window and within the source's own window (the event
// editor's take moved). Before, the release reached the toolkit's drag
// before the target's answer to its first position did, and the drag
// ended with no target; and where answers came, the drop went to the
// first position the target heard, not to the release's.
TEST_F (ServicesTest, ADragAndDropMadeWhileBusyLandsWhereItWasReleased)
{
	struct Source : DragSource
	{
		using DragSource::DragSource;
		// As the views of the program start theirs: once the press moved.
		bool onMouseDown (const UPoint& where) override
		{
			UController* controller = UController::instance ();
			if (controller && controller->isDragStarted ())
				return DragSource::onMouseDown (where);
			return true;
		}
	};
	struct Target : DropTarget
	{
		using DropTarget::DropTarget;
		bool onDrop (const UPoint& where, UDragPack* pack) override
		{
			UPoint screen (where);
			localToScreen (screen);
			at.push_back (std::to_string (screen.x) + "," + std::to_string (screen.y));
			return DropTarget::onDrop (where, pack);
		}
		std::vector<std::string> at; ///< each drop's place on the screen
	};
	auto from = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"from", UWindow::kDocumentWindow));
	auto to = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (600, 100, 800, 300), 0, u"to", UWindow::kDocumentWindow));
	auto* source = new Source (URect (0, 0, 200, 200));
	auto* beside = new Target (URect (200, 0, 400, 200));
	auto* other = new Target (URect (0, 0, 200, 200));
	from->addView (source);
	from->addView (beside);
	to->addView (other);
	ASSERT_TRUE (desktoptest::openOnScreen (from.get (), true));
	ASSERT_TRUE (desktoptest::openOnScreen (to.get (), false));
	pumpFor (200);
	UPoint origin (0, 0);
	source->localToScreen (origin);
	UPoint otherOrigin (0, 0);
	other->localToScreen (otherOrigin);
	struct Case
	{
		const char* what;
		Target* target;
		UPoint through, end; ///< screen points the pointer goes through, ends at
	};
	const Case cases[] = {
	    {"to another window", other, UPoint (otherOrigin.x + 20, otherOrigin.y + 30),
	     UPoint (otherOrigin.x + 120, otherOrigin.y + 90)},
	    {"within its own window", beside, UPoint (origin.x + 230, origin.y + 40), UPoint (origin.x + 330, origin.y + 110)},
	};
	auto word = [] (int32 v) { return std::to_string (v); };
	for (const Case& c : cases)
		for (const bool busy : {true, false})
		{
			const std::string what = std::string (c.what) + (busy ? ", made while busy" : ", made live");
			runTool ({"xdotool", "mousemove", word (origin.x + 50), word (origin.y + 50)});
			pumpFor (200);
			source->started = false;
			source->result = -1;
			c.target->log.clear ();
			c.target->at.clear ();
			ASSERT_TRUE (makeGesture ({"mousedown", "1", "sleep", "0.1", "mousemove", word (origin.x + 90),
			                           word (origin.y + 60), "sleep", "0.1", "mousemove", word (c.through.x),
			                           word (c.through.y), "sleep", "0.2", "mousemove", word (c.end.x), word (c.end.y),
			                           "sleep", "0.2", "mouseup", "1"},
			                          busy));
			EXPECT_TRUE (pumpUntil ([&] { return source->result != -1; }, 20000)) << what << ": the drag ended";
			pumpFor (200);
			EXPECT_TRUE (source->started) << what;
			// Entered (once or more: a live drag within the window leaves
			// and enters its target again as the framework's pack goes),
			// then dropped once.
			ASSERT_FALSE (c.target->log.empty ()) << what;
			EXPECT_EQ (c.target->log.front (), "enter") << what;
			EXPECT_EQ (c.target->log.back (), "drop") << what;
			EXPECT_EQ (c.target->at, (std::vector<std::string>{word (c.end.x) + "," + word (c.end.y)})) << what;
			EXPECT_EQ (source->result, 2) << what << ": copied";
		}
	from->doClose ();
	to->doClose ();
}

// A gesture a wait took off and handed back (as the double-click wait
// does when a key follows the press) starts a drag with its press: its
// motions and release go to the drag, which drops where the release was.
// Dispatched by our handler, they never reached the drag GDK runs, which
// hung until the next real click.
TEST_F (ServicesTest, ADragStartedByAHandedBackPressHearsTheRestOfTheGesture)
{
	auto from = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 300, 300), 0, u"from", UWindow::kDocumentWindow));
	auto to = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (600, 100, 800, 300), 0, u"to", UWindow::kDocumentWindow));
	auto* source = new DragSource (URect (0, 0, 200, 200));
	auto* target = new DropTarget (URect (0, 0, 200, 200));
	from->addView (source);
	to->addView (target);
	ASSERT_TRUE (desktoptest::openOnScreen (from.get (), true));
	ASSERT_TRUE (desktoptest::openOnScreen (to.get (), false));
	pumpFor (200);
	UPoint origin (0, 0);
	source->localToScreen (origin);
	UPoint end (0, 0);
	target->localToScreen (end);
	end.x += 100;
	end.y += 90;
	auto word = [] (int32 v) { return std::to_string (v); };
	runTool ({"xdotool", "mousemove", word (origin.x + 50), word (origin.y + 50)});
	pumpFor (200);

	// The whole gesture taken off as it comes.
	CocoaEventHandler& platform = CocoaEventHandler::instance ();
	std::vector<GdkEvent*> taken;
	bool released = false;
	platform.setEventTaker ([&] (GdkEvent* event) {
		if (event->type != GDK_BUTTON_PRESS && event->type != GDK_MOTION_NOTIFY && event->type != GDK_BUTTON_RELEASE)
			return false;
		taken.push_back (gdk_event_copy (event));
		released = released || event->type == GDK_BUTTON_RELEASE;
		return true;
	});
	runTool ({"xdotool", "mousedown", "1", "sleep", "0.1", "mousemove", word (origin.x + 90), word (origin.y + 60), "sleep",
	          "0.1", "mousemove", word (end.x - 40), word (end.y - 30), "sleep", "0.2", "mousemove", word (end.x),
	          word (end.y), "sleep", "0.2", "mouseup", "1"});
	const bool whole = pumpUntil ([&] { return released; });
	platform.setEventTaker (nullptr);
	ASSERT_TRUE (whole);

	// A drag that hears none of it ends at a real click, made away from
	// the target (the pointer back over the source).
	const guint rescue = g_timeout_add (8000, [] (gpointer point) -> gboolean {
		const UPoint& at = *static_cast<UPoint*> (point);
		startTool ({"xdotool", "mousemove", std::to_string (at.x + 20), std::to_string (at.y + 20), "click", "1"});
		return G_SOURCE_REMOVE;
	}, &origin);
	bool rescued = true;
	platform.handBack (std::move (taken));
	EXPECT_TRUE (pumpUntil ([&] { return source->result != -1; }, 20000)) << "the drag ended";
	if (source->result != -1 && g_main_context_find_source_by_id (nullptr, rescue))
	{
		g_source_remove (rescue);
		rescued = false;
	}
	pumpFor (200);
	EXPECT_FALSE (rescued) << "the drag heard the gesture's release";
	EXPECT_TRUE (source->started);
	ASSERT_FALSE (target->log.empty ());
	EXPECT_EQ (target->log.back (), "drop");
	EXPECT_EQ (source->result, 2) << "copied";
	from->doClose ();
	to->doClose ();
}

TEST_F (ServicesTest, CursorsShowOverOurWindowsByTheirNames)
{
	auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 300, 300), 0, u"c", UWindow::kPopupWindow));
	window->open ();
	pumpFor (200);
	DesktopWindow* platform = DesktopWindow::fromNative (static_cast<GtkWidget*> (window->getPlatformWindow ()->getNativeWindow ()));
	ASSERT_TRUE (platform);
	GdkWindow* content = gtk_widget_get_window (platform->getContentView ());
	auto beam = IPtr<IPlatformCursor>::adopt (PlatformServices::createStandardCursor (4));
	ASSERT_TRUE (beam);
	beam->set ();
	EXPECT_EQ (gdk_window_get_cursor (content), DesktopServices::getCurrentCursor ());
	EXPECT_NE (DesktopServices::getCurrentCursor (), nullptr);
	EXPECT_EQ (PlatformServices::createStandardCursor (14), nullptr);

	const uint8 andMask[32 * 4] = {};
	uint8 xorMask[32 * 4] = {};
	xorMask[0] = 0x80;
	auto masked = IPtr<IPlatformCursor>::adopt (PlatformServices::createMaskCursor (32, andMask, xorMask, Point (3, 4)));
	ASSERT_TRUE (masked);
	masked->set ();
	EXPECT_EQ (gdk_window_get_cursor (content), DesktopServices::getCurrentCursor ());
	PlatformServices::showCursor (false);
	EXPECT_NE (gdk_window_get_cursor (content), DesktopServices::getCurrentCursor ());
	PlatformServices::showCursor (true);
	EXPECT_EQ (gdk_window_get_cursor (content), DesktopServices::getCurrentCursor ());
	window->doClose ();
}

TEST_F (ServicesTest, SystemColoursComeFromTheTheme)
{
	UColor text;
	DesktopColors::getSystemColor (text, 29);
	EXPECT_EQ (text.alpha, 0xFF00);
	UColor fallback;
	DesktopColors::getSystemColor (fallback, 40);
	EXPECT_TRUE (fallback == text);
	UColor selected;
	DesktopColors::getSystemColor (selected, 20);
	EXPECT_FALSE (selected == text);
}

TEST_F (ServicesTest, DisplaysAreReportedFromThePrimaryMonitorsOrigin)
{
	PlatformInfo& info = PlatformInfo::instance ();
	ASSERT_GE (info.countDisplays (), 1);
	Rect whole;
	ASSERT_TRUE (info.getDisplayRect (0, false, whole));
	EXPECT_EQ (whole.left, 0);
	EXPECT_EQ (whole.top, 0);
	// The primary monitor's size as the X server has it (the virtual display may be any size).
	GdkMonitor* primary = gdk_display_get_primary_monitor (gdk_display_get_default ());
	if (!primary)
		primary = gdk_display_get_monitor (gdk_display_get_default (), 0);
	ASSERT_TRUE (primary);
	GdkRectangle geometry;
	gdk_monitor_get_geometry (primary, &geometry);
	EXPECT_EQ (whole.getWidth (), geometry.width);
	EXPECT_EQ (whole.getHeight (), geometry.height);
	EXPECT_GT (whole.getWidth (), 0);
	Rect work;
	ASSERT_TRUE (info.getDisplayRect (0, true, work));
	EXPECT_TRUE (whole.containsRect (work));
	Rect bounds;
	EXPECT_TRUE (info.getDisplaysBounds (bounds));
	EXPECT_TRUE (bounds.containsRect (whole));
	Rect none;
	EXPECT_FALSE (info.getDisplayRect (info.countDisplays (), false, none));
	EXPECT_EQ (info.getRefreshRate (info.countDisplays ()), 0.0);
	String name;
	EXPECT_TRUE (info.getOSName (name));
	EXPECT_TRUE (info.getMachineName (name));
	Point mouse;
	scope->platform ().setMousePosition (Point (321, 123));
	pumpFor (50);
	ASSERT_TRUE (scope->platform ().getMousePosition (mouse));
	EXPECT_EQ (mouse.x, 321);
	EXPECT_EQ (mouse.y, 123);
}

} // namespace

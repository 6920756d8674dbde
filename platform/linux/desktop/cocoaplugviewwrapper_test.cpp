// The plug-in view wrapper on a real display (skips without one): a child X
// window at the rectangle, into which an editor's own window goes, gone at
// once with the last reference.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/iptr.h"
#include "platform/linux/desktop/cocoaplugviewwrapper.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/views/uviewtestsupport.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace
{

using namespace desktoptest;

Display* wrapperTestDisplay ()
{
	return GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
}

bool wrapperTestWindowExists (unsigned long id)
{
	gdk_x11_display_error_trap_push (gdk_display_get_default ());
	XWindowAttributes attributes;
	Status status = XGetWindowAttributes (wrapperTestDisplay (), id, &attributes);
	return gdk_x11_display_error_trap_pop (gdk_display_get_default ()) == 0 && status != 0;
}

} // namespace

TEST (PlugViewWrapper, AChildXWindowAtTheRectangleHoldsTheEditorsWindow)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	DesktopScope scope;
	auto window = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"plug-in"));
	auto* plugView = new UView (URect (10, 20, 110, 70));
	window->addView (plugView);
	auto* loose = new UView (URect (0, 0, 10, 10));
	EXPECT_EQ (createPlugViewWrapper (loose), nullptr) << "in no window";
	loose->release ();
	window->open ();
	DesktopWindow* platform = platformWindowOf (window.get ());
	ASSERT_TRUE (pumpUntil ([&] { return platform && gtk_widget_get_mapped (platform->getWidget ()); }));

	IPlugViewWrapperView* wrapper = createPlugViewWrapper (plugView);
	ASSERT_NE (wrapper, nullptr);
	EXPECT_STREQ (wrapper->getPlatformType (), kPlugViewX11Window);
	EXPECT_EQ (wrapper->attachedView (nullptr), kNotImplemented);
	void* face = &face;
	EXPECT_EQ (wrapper->queryInterface (IPlugViewWrapperView::iid, &face), kNoInterface);
	EXPECT_EQ (face, nullptr) << "only FUnknown is answered";
	ASSERT_EQ (wrapper->queryInterface (FUnknown::iid, &face), kResultOk);
	static_cast<FUnknown*> (face)->release ();

	const unsigned long id = (unsigned long)reinterpret_cast<uintptr_t> (wrapper->getNativeView ());
	ASSERT_NE (id, 0u);
	wrapper->setRect (Rect (10, 20, 110, 70));
	// At (10, 20), 100 x 50, in the content's coordinates: read until the X
	// server shows it there (a loaded one takes the move late).
	Display* x = wrapperTestDisplay ();
	Window content = GDK_WINDOW_XID (gtk_widget_get_window (platform->getContentView ()));
	int cx = 0, cy = 0;
	Window child = 0;
	Window root = 0;
	int gx = 0, gy = 0;
	unsigned width = 0, height = 0, border = 0, depth = 0;
	pumpUntil ([&] {
		XTranslateCoordinates (x, id, content, 0, 0, &cx, &cy, &child);
		XGetGeometry (x, id, &root, &gx, &gy, &width, &height, &border, &depth);
		return cx == 10 && cy == 20 && width == 100u && height == 50u;
	});
	EXPECT_EQ (cx, 10);
	EXPECT_EQ (cy, 20);
	EXPECT_EQ (width, 100u);
	EXPECT_EQ (height, 50u);

	// An editor's window made inside it, as a plug-in does.
	Window editor = XCreateSimpleWindow (x, id, 0, 0, 100, 50, 0, 0, 0x00FF00);
	XMapWindow (x, editor);
	XSync (x, False);
	Window parent = 0;
	Window* children = nullptr;
	unsigned count = 0;
	XQueryTree (x, editor, &root, &parent, &children, &count);
	if (children)
		XFree (children);
	EXPECT_EQ (parent, id);

	wrapper->release ();
	XSync (x, False);
	EXPECT_FALSE (wrapperTestWindowExists (id)) << "gone with the last reference";
	EXPECT_FALSE (wrapperTestWindowExists (editor)) << "and the editor's window with it";
	window->doClose ();
}

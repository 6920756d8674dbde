/*
 * Checks how the desktop keeps its window list, finds and closes windows, lays out monitors,
 * answers drops, routes wheels and places tool windows, all on a headless platform. Each test
 * builds its own DesktopScope, whose controller supplies the desktop and whose open () puts probe
 * windows into the list. The probes record what reaches them, so the tests read the desktop's
 * decisions from counters and message logs. Displays, mouse and clock are set through
 * scope.platform () before the desktop call that depends on them.
 */
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/fpath.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/** A window that counts what the desktop asks of it and answers
 * "ModelCompare" for its own model. */
class ProbeWindow : public uitest::TestWindowView
{
public:
	// The type is written after the base constructor has run but before open () hands the window
	// to the desktop, so the list sees the final type.
	explicit ProbeWindow (int32 type, const char16* title = nullptr) : TestWindowView (URect (0, 0, 100, 100))
	{
		windowType = type;
		setName (title);
	}
	// Borrowed, not counted. The probe compares the address and never follows it, so a model that
	// dies before the window does no harm here.
	CmObject* model = nullptr;
	bool refusesToClose = false;
	int32 closeCalls = 0;
	int32 activations = 0;
	int32 wheels = 0;
	int32 focusLosses = 0;

	void onFocusLost () override { focusLosses++; }
	int32 handleMessage (FMessage* message) override
	{
		// A probe without a model answers 0 even when the message carries no model, so null never
		// matches null.
		if (std::string (message->getId ()) == "ModelCompare")
			return model && asCmObject (message->getObject ("Model")) == model ? 1 : 0;
		return TestWindowView::handleMessage (message);
	}
	void doClose () override
	{
		// Counted before the refusal is looked at, so refused attempts show up in closeCalls too.
		closeCalls++;
		if (!refusesToClose)
			TestWindowView::doClose ();
	}
	// Does not call the base, so counting is the sole effect and no real activation disturbs the
	// test.
	void activateWindow () override { activations++; }
};

/** A view that takes the wheel and counts the messages by axis. */
class WheelView : public UView
{
public:
	using UView::UView;
	std::vector<int64> axes;
	// Logs whatever message arrives and answers 1, so the exact lists compared in the wheel test
	// also prove that nothing else was sent to the view.
	int32 handleMessage (FMessage* message) override
	{
		int64 axis = 0;
		message->getInt ("Axis", axis);
		axes.push_back (axis);
		return 1;
	}
};

// The headless base is built before the controller and destroyed after it, so the platform
// outlasts the desktop and the windows.
struct DesktopScope : uitest::HeadlessScope
{
	UController controller {1};
	// Must stay declared after controller, since members are initialised in declaration order. The
	// pointer is borrowed.
	UDesktop* desktop = controller.getDesktop ();
	std::vector<IPtr<ProbeWindow>> opened;

	// The adopted reference is local; the copy in opened is what keeps the window alive. The
	// returned raw pointer is therefore good until the scope ends.
	ProbeWindow* open (int32 type, const char16* title = nullptr)
	{
		auto window = IPtr<ProbeWindow>::adopt (new ProbeWindow (type, title));
		window->attached (nullptr);
		desktop->windowOpened (window.get ());
		opened.push_back (window);
		return window.get ();
	}
	// The body runs before the members are destroyed, so the desktop is told of each window while
	// the window and the controller still exist.
	~DesktopScope ()
	{
		for (auto& window : opened)
			desktop->windowDestroyed (window.get ());
	}
};

} // namespace

TEST (DesktopWindows, ListOrderAndLookups)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	ProbeWindow* doc1 = scope.open (UWindow::kDocumentWindow, u"Mixer");
	ProbeWindow* panel = scope.open (UWindow::kFloatingWindow, u"Tools");
	ProbeWindow* doc2 = scope.open (UWindow::kDocumentWindow, u"Editor");
	// The list now reads doc2, panel, doc1, because each opened window goes to the front.
	EXPECT_EQ (desktop->getWindowAt (0), doc2) << "newest first";
	EXPECT_EQ (desktop->findWindowByType (UWindow::kDocumentWindow), doc2);
	EXPECT_TRUE (desktop->isFrontmostOfType (doc2));
	EXPECT_FALSE (desktop->isFrontmostOfType (doc1));
	EXPECT_FALSE (desktop->isFrontmostOfType (nullptr));
	desktop->bringToFront (doc1);
	EXPECT_EQ (desktop->findWindowByType (UWindow::kDocumentWindow), doc1);
	// The panel is found although doc1 stands in front of it: document windows are passed over.
	EXPECT_EQ (desktop->getFrontPanelWindow (), static_cast<IWindow*> (panel));

	EXPECT_EQ (desktop->findWindowByTitle (u"Tools"), panel);
	EXPECT_EQ (desktop->findWindowByTitle (u"tools"), nullptr) << "titles match with case";
	EXPECT_EQ (desktop->findWindowByTitle (nullptr), nullptr);

	auto model = IPtr<CmString>::adopt (new CmString ("song"));
	FUnknown* modelFace = static_cast<FObject*> (model.get ());
	doc2->model = model.get ();
	// A null class name drops the class condition, so the model alone decides, and doc2 is the one
	// probe that answers 1 for it.
	EXPECT_EQ (desktop->findWindowByModel (nullptr, modelFace), doc2);
	EXPECT_EQ (desktop->findWindowByModel ("UDesktop", modelFace), nullptr) << "class and model must both pass";
	// Both documents get the same identifier, so the identifier alone yields doc1, which
	// bringToFront put ahead, and only the model can single out doc2.
	doc1->setDefaultId ("Editor");
	doc2->setDefaultId ("Editor");
	EXPECT_EQ (desktop->findWindowByDefaultIdAndModel ("Editor", nullptr), doc1);
	EXPECT_EQ (desktop->findWindowByDefaultIdAndModel ("Editor", modelFace), doc2);
	EXPECT_EQ (desktop->findWindowByDefaultIdAndModel ("editor", nullptr), nullptr) << "identifiers match with case";
	CmArray found;
	EXPECT_TRUE (desktop->collectWindowsByModel (nullptr, found, modelFace));
	EXPECT_EQ (found.size (), 1);
	// A null model collects nothing here, whereas in findWindowByDefaultIdAndModel above it merely
	// drops the model condition.
	EXPECT_FALSE (desktop->collectWindowsByModel (nullptr, found, nullptr));
	CmArray all;
	EXPECT_TRUE (desktop->collectWindows (UWindowClassFilter (nullptr), all));
	EXPECT_EQ (all.size (), 3);

	// Every window hears a message sent to the desktop.
	auto message = IPtr<FMessage>::adopt (new FMessage ("Hello"));
	EXPECT_EQ (desktop->handleMessage (message.get ()), 1);
	// ProbeWindow passes every message but "ModelCompare" on to TestWindowView, whose log is read
	// here.
	EXPECT_EQ (panel->messages.back (), "Hello");

	// A window that will not close is tried 1000 times.
	doc1->refusesToClose = true;
	// The answer is true although the window refused each time, so it does not tell that the
	// matching windows are gone.
	EXPECT_TRUE (desktop->closeWindows (UViewTitleFilter (u"Mixer")));
	EXPECT_EQ (doc1->closeCalls, 1000);
}

TEST (DesktopWindows, ClosedDocumentHandsOverAndRenderWindowsNeverTrack)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	ProbeWindow* back = scope.open (UWindow::kDocumentWindow);
	ProbeWindow* front = scope.open (UWindow::kDocumentWindow);
	// Closing a document only raises kDocumentClosed; the next document is activated later, from
	// notifyListeners, and not while a native modal loop runs.
	desktop->windowClosed (front);
	EXPECT_EQ (front->focusLosses, 1) << "a closed window loses the focus";
	EXPECT_EQ (back->focusLosses, 0);
	EXPECT_TRUE (desktop->hasWindowFlag (UWindow::kDocumentClosed));
	desktop->setNativeModal (true);
	desktop->notifyListeners (1);
	EXPECT_EQ (back->activations, 0) << "not inside a native modal loop";
	// Set again so that the second round starts with a pending close, whatever the first round did
	// to the flag.
	desktop->setWindowFlag (UWindow::kDocumentClosed, true);
	desktop->setNativeModal (false);
	desktop->notifyListeners (2);
	EXPECT_EQ (back->activations, 1);
	EXPECT_FALSE (desktop->hasWindowFlag (UWindow::kDocumentClosed));

	ProbeWindow* render = scope.open (UWindow::kRenderWindow);
	// Both setters end with null for a render window. The same call with a document window below
	// is accepted, which shows that the type decides.
	desktop->setTrackingWindow (render);
	desktop->setMouseWindow (render);
	EXPECT_EQ (desktop->getTrackingWindow (), nullptr);
	EXPECT_EQ (desktop->getMouseWindow (), nullptr);
	desktop->setTrackingWindow (back);
	EXPECT_EQ (desktop->getTrackingWindow (), back);
	desktop->setTrackingWindow (nullptr);

	// The desktop takes only windows that have no owner yet.
	ProbeWindow* panel = scope.open (UWindow::kFloatingWindow);
	back->addChildWindow (panel);
	desktop->addChildWindow (panel);
	EXPECT_EQ (panel->getOwnerWindow (), back) << "an owned window keeps its owner";
	// The owner must let go first; only then does the same addChildWindow call make the desktop
	// the owner.
	back->removeChildWindow (panel);
	desktop->addChildWindow (panel);
	EXPECT_EQ (panel->getOwnerWindow (), desktop);
	desktop->removeChildWindow (panel);
}

TEST (DesktopWindows, MonitorsAndScreenRectangles)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	// The first list holds the full monitor rectangles, the second their work areas; the main
	// monitor loses its top 20 pixels.
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800), Rect (1000, 0, 1080, 800)},
	                               {Rect (0, 20, 1000, 800), Rect (1000, 0, 1080, 800)});
	// The desktop's frame becomes the union of the monitors, 0 to 1000 joined with 1000 to 1080.
	desktop->updateScreenRect ();
	EXPECT_EQ (desktop->getFrame (), URect (0, 0, 1080, 800));
	EXPECT_EQ (desktop->getMonitorAt (Point (1000, 10)), 1) << "a shared edge belongs to the monitor whose left it is";
	EXPECT_EQ (desktop->getMonitorAt (Point (999, 10)), 0);
	// Right edges are exclusive, so 1080 lies on no monitor and gives -1.
	EXPECT_EQ (desktop->getMonitorAt (Point (1080, 10)), -1);

	// The default area is clipped to the main monitor's work area ...
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800), Rect (1000, 0, 2000, 800)},
	                               {Rect (0, 20, 1000, 800), Rect (1000, 0, 2000, 800)});
	EXPECT_EQ (desktop->getDefaultWindowArea (), Rect (0, 20, 1000, 800));
	// ... unless that leaves 99 pixels or less.
	scope.platform ().setDisplays ({Rect (0, 0, 90, 800), Rect (90, 0, 2000, 800)},
	                               {Rect (0, 0, 90, 800), Rect (90, 0, 2000, 800)});
	// The main monitor is 90 pixels wide, so clipping could leave 90 at most and the whole work
	// area is answered instead.
	Rect work = desktop->getMainWorkArea ();
	EXPECT_EQ (desktop->getDefaultWindowArea (), work);

	Rect rect (-50, 10, 150, 110);
	// The point lies on the second monitor, which starts at 90. With the margin of 5 the left edge
	// goes from -50 to 95, a shift of 145 that takes the right edge from 150 to 295; the size is
	// kept.
	EXPECT_TRUE (desktop->moveRectOntoMonitor (Point (100, 10), rect, 5));
	EXPECT_EQ (rect, Rect (95, 10, 295, 110));
	// 2200 pixels wide against a monitor of 1910. The answer is still true, because it tells that
	// the point hit a monitor, not that the rectangle moved.
	Rect huge (-50, 10, 2150, 110);
	EXPECT_TRUE (desktop->moveRectOntoMonitor (Point (100, 10), huge, 0));
	EXPECT_EQ (huge, Rect (-50, 10, 2150, 110)) << "too wide: not moved";
	EXPECT_FALSE (desktop->moveRectOntoMonitor (Point (-5, -5), rect, 0));

	// A screen device of the desktop draws for the desktop window.
	IPtr<UScreen> screen = IPtr<UScreen>::adopt (desktop->createScreen ());
	ASSERT_TRUE (screen);
	EXPECT_EQ (screen->getWindow (), desktop);
}

TEST (DesktopWindows, FacesDropsAndMousePosition)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	for (const FUID* id : {&IDesktop::iid, &IDesktop2::iid, &IDesktop3::iid})
	{
		FUnknown* face = ClassFactory::instance ()->createInstance (id->toTUID ());
		ASSERT_TRUE (face);
		// All three interface IDs must lead to the one existing desktop. The cast goes through
		// IDesktop3 to name which FUnknown base address is compared.
		EXPECT_EQ (face, static_cast<FUnknown*> (static_cast<IDesktop3*> (desktop)));
		// createInstance hands out a counted reference, given back in each round.
		face->release ();
	}
	scope.platform ().setMousePosition (Point (33, 44));
	int32 x = 0, y = 0;
	// 0 means success here, unlike the bool answers elsewhere.
	EXPECT_EQ (desktop->getMousePosition (x, y), 0);
	EXPECT_EQ (Point (x, y), Point (33, 44));
	EXPECT_EQ (desktop->setMousePosition (5, 6), 0);
	EXPECT_EQ (desktop->getMousePosition (x, y), 0);
	EXPECT_EQ (Point (x, y), Point (5, 6));

	// A file the application cannot open: nothing is opened, the drop
	// answers 0.
	IDataPackage* package = createDataPackage ();
	package->addPath (new FPath ("/tmp/unknown.xyz", FPath::kFile));
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (package));
	EXPECT_FALSE (desktop->onDragOver (UPoint (1, 1), pack.get ()));
	EXPECT_FALSE (desktop->onDrop (UPoint (1, 1), pack.get ()));
	EXPECT_EQ (pack->getDropResult (), 0);
}

TEST (DesktopWindows, WheelGesturesStayWithTheirView)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	ProbeWindow* window = scope.open (UWindow::kDocumentWindow);
	// The two views split the window at x = 50, so 48 and 51 lie in different views but only 3
	// pixels apart.
	auto* left = new WheelView (URect (0, 0, 50, 100));
	auto* right = new WheelView (URect (50, 0, 100, 100));
	window->addView (left);
	window->addView (right);

	EXPECT_TRUE (desktop->routeWheel (UPoint (48, 10), window, false, 0.f, 3.f));
	EXPECT_EQ (left->axes, (std::vector<int64> {1})) << "a vertical delta alone sends no horizontal message";
	scope.platform ().advance (900);
	EXPECT_TRUE (desktop->routeWheel (UPoint (51, 10), window, false, 1.f, 1.f));
	// With both deltas set, the horizontal message (axis 2) comes before the vertical one (axis
	// 1). Both go to the left view although x = 51 lies over the right one.
	EXPECT_EQ (left->axes, (std::vector<int64> {1, 2, 1})) << "900 ms and 3 pixels later: the same view";
	EXPECT_TRUE (right->axes.empty ());
	// The pause counts from the last wheel, so 1100 ms is enough to end the gesture.
	scope.platform ().advance (1100);
	EXPECT_TRUE (desktop->routeWheel (UPoint (51, 10), window, false, 0.f, 1.f));
	EXPECT_EQ (right->axes, (std::vector<int64> {1})) << "after a pause: the view under the mouse";

	// While another window tracks the mouse, wheels over this one are ignored.
	ProbeWindow* other = scope.open (UWindow::kDocumentWindow);
	desktop->setTrackingWindow (other);
	EXPECT_FALSE (desktop->routeWheel (UPoint (10, 10), window, false, 0.f, 1.f));
	desktop->setTrackingWindow (nullptr);
	// Tracking was cleared first, so the two zero deltas are the sole reason for the refusal.
	EXPECT_FALSE (desktop->routeWheel (UPoint (10, 10), window, false, 0.f, 0.f));
}

// The marker window, the performance window and the notepad open first at
// 100,100, where they covered the main window's Punch buttons and
// Signature: that first place moves below the main window's transport bar
// and tool rows (the view at whose top they end), its left edge kept; a
// place clear of them, one with no room below them, or rows not shown stay.
TEST (DesktopWindows, AToolWindowsFirstPlaceLeavesTheMainWindowsToolRowsFree)
{
	DesktopScope scope;
	UDesktop* desktop = scope.desktop;
	scope.platform ().setDisplays ({Rect (0, 0, 1600, 1000)}, {Rect (0, 0, 1600, 1000)});
	desktop->updateScreenRect ();
	auto main = adoptPtr (new uitest::TestWindow (URect (0, 0, 1600, 1000), UWindow::kFrame));
	main->addRef (); // the reference closing gives up
	main->open ();
	auto* tracks = new UView (URect (0, 140, 200, 900));
	main->addView (tracks);
	Rect first (100, 100, 822, 541);
	EXPECT_FALSE (desktop->placeBelowToolRows (first)) << "no rows known";
	desktop->setToolRowsEnd (tracks);
	UPoint corner;
	// corner starts at (0, 0), the view's own origin, and comes back as its place on the screen.
	tracks->frameToScreen (corner);
	const int32 end = int32 (corner.y);
	// Were the rows to end at 100 or above, the frames starting at 100 would be clear of them and
	// the first two cases would prove nothing.
	ASSERT_GT (end, 100);
	struct Case
	{
		Rect frame;
		bool moved;
	};
	// With end at 140, the first frame is 441 high and moves to 148..589, the second is 97 high
	// and moves to 148..245. The third starts at 160, below the rows. The fourth is 1000 - end
	// high, so moved it would reach end + 8 + 1000 - end = 1008, past the screen's 1000, for
	// whatever end is.
	for (const Case& c : {Case {Rect (100, 100, 822, 541), true}, Case {Rect (100, 100, 402, 197), true},
	                      Case {Rect (100, end + 20, 400, end + 200), false},
	                      Case {Rect (100, 100, 400, 100 + 1000 - end), false}})
	{
		Rect frame (c.frame);
		EXPECT_EQ (desktop->placeBelowToolRows (frame), c.moved) << c.frame.top << ".." << c.frame.bottom;
		// A moved frame keeps its left edge, width and height; its top lands 8 pixels below the
		// rows.
		const Rect expected = c.moved ? Rect (c.frame.left, end + 8, c.frame.right, end + 8 + c.frame.getHeight ()) : c.frame;
		EXPECT_EQ (frame, expected) << c.frame.top << ".." << c.frame.bottom;
	}
	main->close ();
	Rect hidden (100, 100, 822, 541);
	EXPECT_FALSE (desktop->placeBelowToolRows (hidden)) << "the main window not shown";
	main->doClose ();
}

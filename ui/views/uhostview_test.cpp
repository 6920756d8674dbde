/*
 * Checks the host view against a fake client that writes the calls it gets as text into a log,
 * each entry ended by a semicolon. One string comparison thus covers which calls came, their order
 * and their values; take empties the log, so an expectation covers only what came since the last
 * take. Switches on the client decide which interfaces it offers, what it answers and whether it
 * throws. Views come from the class registry, some placed in headless windows and some called
 * directly without any window.
 */
#include "ui/views/uhostview.h"

#include "core/classfactory.h"
#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/idrawcontext.h"
#include "ui/graphics/udrawcontext.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/iplugviewobsolete.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{

/** A plug-in client of ours: it logs every call, fills its update area with
 * its colour, and offers the optional interfaces it is told to (asked at
 * each use, so a test may switch them); throwing, every call raises. */
class TestClient : public FObject,
                   public IHostViewClient,
                   public IHostViewClientMouse,
                   public IHostViewClient2,
                   public IPlugView
{
public:
	/** The old-style face: an object of its own, as its operations share
	 * signatures with IPlugView's; counted with the client. */
	struct OldFace : IPlugView2Obsolete
	{
		// A plain pointer: this object is a member of its owner, and a counted one would keep the
		// client alive for good.
		TestClient* owner;
		explicit OldFace (TestClient* owner) : owner (owner) {}
		// Queries and counting go to the owner, so a reference to the old face holds the whole
		// client.
		tresult queryInterface (const TUID _iid, void** obj) override { return owner->queryInterface (_iid, obj); }
		uint32 addRef () override { return owner->addRef (); }
		uint32 release () override { return owner->release (); }
		tresult attached (void* parent) override
		{
			// Only null or not null is logged, as the handle's value is of no use in a fixed
			// string.
			return owner->note (std::string ("old attach ") + (parent ? "native" : "none"));
		}
		tresult removed () override { return owner->note ("old removed"); }
		tresult idle () override { return owner->note ("old idle"); }
		// Wheel and keys answer through old, so a test can make them decline; notices such as idle
		// and focus go through note.
		tresult onWheel (float) override { return owner->old ("old wheel"); }
		tresult onKeyDown (char8 character, int32 virtualKey, int32) override
		{
			// Printed as a number so that the sign of the low byte shows in the log.
			return owner->old ("old keydown " + std::to_string (int (character)) + " " + std::to_string (virtualKey));
		}
		tresult onSize (Kpx::ViewRect* newSize) override { return owner->note ("old size " + rect (*newSize)); }
		tresult onFocus (Kpx::TBool state) override { return owner->note (state ? "old focus" : "old unfocus"); }
		tresult getSize (Kpx::ViewRect* out) override
		{
			// Differs from the client's own size below, offset included, so the resulting frame
			// tells which of the two reports was used last.
			owner->note ("old getsize");
			*out = Kpx::ViewRect{5, 6, 85, 46};
			return kResultOk;
		}
		tresult setFrame (IPlugFrameObsolete*) override { return kResultOk; }
		tresult onKeyUp (char8 character, int32, int32) override
		{
			return owner->old ("old keyup " + std::to_string (int (character)));
		}
	};
	OldFace oldFace{this};

	bool offersMouse = true;
	bool offersPlugView = false;
	bool offersOld = false;
	bool offersSecond = false;
	bool throws = false;
	tresult oldAnswer = kResultOk;  ///< of the old-style event operations
	tresult answer = kResultOk;     ///< of the others
	uint32 fill = 0xFF00FF00;
	Kpx::ViewRect size{0, 0, 120, 60};
	std::string log;
	IPtr<IDrawContext> kept; ///< the last context, kept past its call

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// Both old-style IDs get the same face. An interface that is switched off falls through to
		// FObject, just like an unknown ID.
		const FUID id (_iid);
		if (id == IHostViewClientMouse::iid && offersMouse)
			*obj = static_cast<IHostViewClientMouse*> (this);
		else if (id == IHostViewClient2::iid && offersSecond)
			*obj = static_cast<IHostViewClient2*> (this);
		else if (id == IPlugView::iid && offersPlugView)
			*obj = static_cast<IPlugView*> (this);
		else if ((id == IPlugViewObsolete::iid || id == IPlugView2Obsolete::iid) && offersOld)
			*obj = static_cast<IPlugView2Obsolete*> (&oldFace);
		else
			return FObject::queryInterface (_iid, obj);
		// Counts on the client for the old face too, which has no count of its own.
		addRef ();
		return kResultOk;
	}
	// The interface bases each bring their own addRef and release; these overrides lead them all
	// to one count.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IHostViewClient
	tresult draw (IDrawContext* context, const Kpx::ViewRect* update) override
	{
		// Logged first: when the client throws, the call still shows, but no context is kept and
		// nothing is painted.
		note ("draw " + rect (*update));
		// Takes a reference past the call on purpose, to let a test see what the context can do
		// afterwards.
		kept = IPtr<IDrawContext>::share (context);
		context->setBrush (fill, 1.f);
		context->drawRect (update, 1);
		return kResultOk;
	}
	tresult onMouseDown (int32 x, int32 y, int32 modifiers) override { return event ("down", x, y, modifiers); }
	// IHostViewClientMouse
	tresult onMouseEnter (int32 x, int32 y, int32 modifiers) override { return event ("enter", x, y, modifiers); }
	tresult onMouseMove (int32 x, int32 y, int32 modifiers) override { return event ("move", x, y, modifiers); }
	tresult onMouseLeave (int32 x, int32 y, int32 modifiers) override { return event ("leave", x, y, modifiers); }
	// IPlugView
	tresult supportsPlatformType (const char8*) override { return kResultOk; }
	tresult attachToParent (void* parent, const char8* type) override
	{
		// Gives "attach window HIView" when there is a platform window, "attach none HIView"
		// without.
		note (std::string ("attach ") + (parent ? "window " : "none ") + type);
		return kResultOk;
	}
	tresult detachFromParent () override { return note ("detach"); }
	// The fraction is cut off, so 3.0 is logged as 3.
	tresult onWheel (float distance) override { return plain ("wheel " + std::to_string (int (distance))); }
	tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) override
	{
		// The character goes in as a number, 233 for U+00E9, to be compared with the old face's
		// -23.
		return plain ("keydown " + std::to_string (key) + " " + std::to_string (keyCode) + " " + std::to_string (modifiers));
	}
	tresult onKeyUp (char16 key, int16, int16) override { return plain ("keyup " + std::to_string (key)); }
	tresult getSize (Kpx::ViewRect* out) override
	{
		note ("getsize");
		*out = size;
		return kResultOk;
	}
	tresult onSize (Kpx::ViewRect* newSize) override { return note ("size " + rect (*newSize)); }
	tresult onFocus (Kpx::TBool state) override { return note (state ? "focus" : "unfocus"); }
	tresult setFrame (IPlugFrame*) override { return kResultOk; }
	tresult canResize () override { return kResultFalse; }
	tresult constrainSize (Kpx::ViewRect*) override { return kResultFalse; }
	// Returns the log and leaves it empty in one step.
	std::string take () { return std::exchange (log, {}); }

	static std::string rect (const Kpx::ViewRect& r)
	{
		return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
		       std::to_string (r.bottom);
	}
	tresult note (const std::string& line)
	{
		// The line is added before the throw, so a call that fails is still on record.
		log += line + ";";
		if (throws)
			throw std::runtime_error ("test client fault");
		return kResultOk;
	}
	tresult plain (const std::string& line)
	{
		note (line);
		// Reached only if note did not throw; otherwise the host view keeps its own initial
		// kResultFalse.
		return answer;
	}
	tresult old (const std::string& line)
	{
		note (line);
		return oldAnswer;
	}
	tresult event (const char* name, int32 x, int32 y, int32 modifiers)
	{
		note (std::string (name) + " " + std::to_string (x) + "," + std::to_string (y) + " " + std::to_string (modifiers));
		return answer;
	}
};

struct HostViewTest : ::testing::Test
{
	// Declared first, so it is set up before the controller and the client and torn down after
	// them.
	uitest::HeadlessScope scope;
	UController controller{1};
	IPtr<TestClient> client = IPtr<TestClient>::adopt (new TestClient);

	/** A host view made through the class registry, as a client makes it. */
	static IPtr<UHostView> makeHostView ()
	{
		FUnknown* made = ClassFactory::instance ()->createInstance (IHostView::iid.toTUID ());
		// The registry answers the IHostView face typed as FUnknown. Going through IHostView first
		// corrects the address for the cast to the class; adopt then takes over the creation
		// reference.
		auto* face = static_cast<IHostView*> (made);
		return IPtr<UHostView>::adopt (static_cast<UHostView*> (face));
	}
};

} // namespace

TEST_F (HostViewTest, TheRegistrysHostViewDrawsThroughItsClient)
{
	// Opaque black as background, so any other colour in the surface must come from the client.
	auto host = uitest::openFilledWindow (URect (100, 100, 400, 300), 0xFF000000);
	auto view = makeHostView ();
	ASSERT_NE (view.get (), nullptr);
	EXPECT_TRUE (view->isTypeOf ("UView"));
	EXPECT_TRUE (view->wantsFocus ());
	EXPECT_TRUE (view->hasFlag (0x8));
	for (const FUID& id : {IHostView::iid, IHostView2::iid, IHostView3::iid, IScheme::iid})
	{
		void* face = nullptr;
		EXPECT_EQ (view->queryInterface (id, &face), kResultOk);
		// Each successful query added a reference; giving it back at once keeps the view's count
		// even.
		static_cast<FUnknown*> (face)->release ();
	}
	view->setFrame (URect (20, 10, 120, 70), false);
	// This reference is for the window. The local pointer keeps its own, and the release after
	// removeView gives this one back.
	view->addRef ();
	host->addView (view.get ());
	host->redraw ();
	EXPECT_TRUE (uitest::surfaceIsAll (host.get (), 0xFF000000)) << "no client: a plain view";

	view->setClient (client.get ());
	view->setClient (client.get ()); // the same again: nothing
	host->redraw ();
	// Setting a client does not invalidate the view by itself, so this redraw finds nothing to do.
	EXPECT_EQ (client->take (), "") << "only what is invalid is drawn";
	static_cast<IHostView*> (view.get ())->invalidate (nullptr);
	host->redraw ();
	// The frame 20,10 to 120,70 is 100 wide and 60 high, and the client gets the area in the
	// view's own coordinates.
	EXPECT_EQ (client->take (), "draw 0,0,100,60;");
	CocoaBaseWindow* surface = uitest::headlessWindowOf (host.get ());
	ASSERT_NE (surface, nullptr);
	EXPECT_EQ (surface->getPixel (25, 15), 0xFF00FF00u) << "drawn in the view's place";
	// 15 lies left of the view's left edge at 20, so the background has to be intact here.
	EXPECT_EQ (surface->getPixel (15, 15), 0xFF000000u);
	// In the window this is 30,20 to 40,30. The point 35,25 falls inside and turns red, while
	// 25,15 is outside and keeps the earlier green.
	const Kpx::ViewRect part{10, 10, 20, 20};
	client->fill = 0xFFFF0000;
	static_cast<IHostView*> (view.get ())->invalidate (&part);
	host->redraw ();
	EXPECT_EQ (client->take (), "draw 10,10,20,20;");
	EXPECT_EQ (surface->getPixel (35, 25), 0xFFFF0000u);
	EXPECT_EQ (surface->getPixel (25, 15), 0xFF00FF00u) << "outside the update area";
	EXPECT_EQ (static_cast<IHostView*> (view.get ())->redraw (nullptr), kResultFalse) << "as the view's redraw answers";
	// The direct redraw reaches the client without an invalidation and paints the whole view red,
	// which the last pixel check relies on.
	EXPECT_EQ (client->take (), "draw 0,0,100,60;");

	// The client kept its context: it lost its port when the call returned
	// and draws nothing now.
	ASSERT_NE (client->kept.get (), nullptr);
	void* face = nullptr;
	ASSERT_EQ (client->kept->queryInterface (FObject::iid, &face), kResultOk);
	// Goes from the interface to the FObject and then by checked cast to the concrete class, whose
	// port can be inspected.
	auto* kept = FCast<UDrawContext> (static_cast<FObject*> (face));
	// Only the query's reference is returned; the client's kept one still holds the context for
	// the checks below.
	static_cast<FObject*> (face)->release ();
	ASSERT_NE (kept, nullptr);
	EXPECT_EQ (kept->getPort (), nullptr);
	const Kpx::ViewRect all{0, 0, 100, 60};
	// Blue was used by no earlier draw, so a single blue pixel would show that the kept context
	// still paints.
	client->kept->setBrush (0xFF0000FF, 1.f);
	client->kept->drawRect (&all, 1);
	client->kept = nullptr;
	EXPECT_EQ (surface->getPixel (25, 15), 0xFFFF0000u) << "the last draw's colour, not the kept context's";

	host->removeView (view.get ());
	view->release ();
	host->doClose ();
}

TEST_F (HostViewTest, InputGoesToTheClientsInterfacesInTheirOrder)
{
	auto view = makeHostView ();
	// The view gets no window here: its handlers are called directly, which is enough to see what
	// reaches the client.
	view->setFrame (URect (0, 0, 100, 60), false);
	client->offersPlugView = true;
	client->offersOld = true;
	view->setClient (client.get ());
	EXPECT_EQ (client->take (), "old getsize;getsize;");
	// The old form's 5,6,85,46 was applied first and then replaced by the plug view's 120 by 60.
	EXPECT_EQ (view->getFrame (), URect (0, 0, 120, 60)) << "the last reported size, as it is";
	{
		// A size no view can have is not taken.
		auto other = makeHostView ();
		other->setFrame (URect (0, 0, 100, 60), false);
		auto absurd = IPtr<TestClient>::adopt (new TestClient);
		absurd->offersPlugView = true;
		// The right edge lies left of the left edge and the height is the largest int32; the frame
		// set before must survive this.
		absurd->size = Kpx::ViewRect{0, 0, -5, INT32_MAX};
		other->setClient (absurd.get ());
		EXPECT_EQ (other->getFrame (), URect (0, 0, 100, 60));
		other->setClient (nullptr);
	}

	// Clicks: the client after the subviews; hover through its mouse face.
	EXPECT_TRUE (view->onMouseDown (UPoint (3, 4)));
	// The coordinates arrive as given. The trailing 0 in each log entry is the modifier word.
	EXPECT_TRUE (view->onMouseEnter (UPoint (5, 6)));
	EXPECT_TRUE (view->onMouseMove (UPoint (7, 8)));
	EXPECT_TRUE (view->onMouseLeave (UPoint (9, 9)));
	EXPECT_EQ (client->take (), "down 3,4 0;enter 5,6 0;move 7,8 0;leave 9,9 0;");
	// Switched off while the client stays set: the next hover call must already notice, as nothing
	// is remembered from the last query.
	client->offersMouse = false;
	EXPECT_FALSE (view->onMouseEnter (UPoint (5, 6)));
	EXPECT_FALSE (view->onMouseMove (UPoint (5, 6)));
	EXPECT_FALSE (view->onMouseLeave (UPoint (5, 6)));
	client->answer = kResultFalse;
	// Clicks belong to the client's main interface, so they still arrive without the mouse face;
	// here it is the client's answer that makes the result false.
	EXPECT_FALSE (view->onMouseDown (UPoint (1, 1)));
	client->take ();

	// Wheel and keys: an old-style 0 ends there; else the plug view is asked.
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setFloat ("Distance", 3.0);
	struct Case
	{
		tresult oldAnswer;
		tresult answer;
		bool handled;
		const char* log;
	};
	// In the first row the old form takes everything and the plug view is silent. In the second it
	// declines and the plug view takes over. The third has the same log but nobody accepts, so
	// only the return values differ.
	const Case cases[] = {
	    {kResultOk, kResultOk, true, "old wheel;old keydown -23 9;old keyup -23;"},
	    {kResultFalse, kResultOk, true, "old wheel;wheel 3;old keydown -23 9;keydown 233 9 1;old keyup -23;keyup 233;"},
	    {kResultFalse, kResultFalse, false,
	     "old wheel;wheel 3;old keydown -23 9;keydown 233 9 1;old keyup -23;keyup 233;"},
	};
	for (const Case& c : cases)
	{
		client->oldAnswer = c.oldAnswer;
		client->answer = c.answer;
		EXPECT_EQ (view->handleMessage (wheel.get ()) == 1, c.handled);
		// U+00E9 is above 127, so the two forms must log different numbers for it: -23 from the
		// signed low byte and 233 from the full character.
		EXPECT_EQ (view->onKeyDown (UKeyCode (u'\u00e9', 9, 1)), c.handled);
		EXPECT_EQ (view->onKeyUp (UKeyCode (u'\u00e9', 9, 1)), c.handled);
		// One comparison covers wheel, key down and key up, since the log is taken only here.
		EXPECT_EQ (client->take (), c.log) << c.oldAnswer << c.answer;
	}

	// Focus reaches both forms; idle and sizes too.
	view->onFocusGained ();
	view->onFocusLost ();
	// Called directly instead of waiting for the desktop; only the old face has idle, so a single
	// entry follows.
	view->desktopNotify (0);
	// Going from 120 by 60 to 90 by 40 changes the client rectangle, which both forms hear once.
	view->setFrame (URect (0, 0, 90, 40), false);
	EXPECT_EQ (client->take (), "old focus;focus;old unfocus;unfocus;old idle;old size 0,0,90,40;size 0,0,90,40;");

	// The second client face is handed out on request only when offered.
	auto ask = adoptPtr (new FMessage ("GetIHostViewClient2"));
	// The interface is still switched off, so the request is answered with 0 and no object.
	EXPECT_EQ (view->handleMessage (ask.get ()), 0);
	client->offersSecond = true;
	EXPECT_EQ (view->handleMessage (ask.get ()), 1);
	// The cast matters: the message must carry the address of that interface base, not the start
	// of the client.
	EXPECT_EQ (ask->getObject ("Client"), static_cast<IHostViewClient2*> (client.get ()));

	// A client that throws: neutral answers, nothing shown.
	client->throws = true;
	// Was switched off above; without it onMouseEnter would find no interface and no fault would
	// occur.
	client->offersMouse = true;
	EXPECT_FALSE (view->onMouseDown (UPoint (1, 1)));
	EXPECT_FALSE (view->onMouseEnter (UPoint (1, 1)));
	// Both forms are tried: the old face throws, the result stays kResultFalse, and the plug view
	// is asked and throws as well.
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (view->handleMessage (wheel.get ()), 0);
	view->onFocusGained ();
	// The click and the enter give one fault each; key, wheel and focus give two each through both
	// forms. That makes eight, and six is only the lower bound asked for.
	EXPECT_GE (view->getGuard ().countFaults (), 6);
	client->throws = false;

	view->setClient (nullptr);
	// Drops the entries written by the failing calls, so the next check sees only what comes after
	// the client was removed.
	client->take ();
	EXPECT_FALSE (view->onKeyDown (UKeyCode (u'a')));
	EXPECT_EQ (client->take (), "") << "no client: a plain view";
}

TEST_F (HostViewTest, AttachingDetachingAndActivatingTheWindow)
{
	auto host = uitest::openFilledWindow (URect (100, 100, 400, 300), 0xFF000000);
	auto other = uitest::openFilledWindow (URect (500, 100, 700, 300), 0xFF000000, u"Other");
	// The window without the view is made active, so that the view's window has something to take
	// the activation from.
	other->activateWindow ();
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_EQ (desktop->getActiveWindow (), other.get ());

	auto view = makeHostView ();
	client->offersPlugView = true;
	client->offersOld = true;
	view->setClient (client.get ());
	// Discards the size queries from setClient, leaving only the attach calls for the next check.
	client->take ();
	view->addRef ();
	host->addView (view.get ());
	// Both forms are told, the old one first, and both get a non-null parent because the window is
	// open.
	EXPECT_EQ (client->take (), "old attach native;attach window HIView;");

	IHostView3* third = view.get ();
	EXPECT_EQ (third->activateWindow (false), kResultRefused) << "nothing remembered";
	EXPECT_EQ (third->activateWindow (true), kResultOk);
	EXPECT_EQ (desktop->getActiveWindow (), host.get ());
	EXPECT_EQ (view->getPreviousActiveWindow (), other.get ());
	EXPECT_EQ (third->activateWindow (true), kResultRefused) << "already on";
	// Moves the activation behind the view's back. Switching off must now refuse and leave the
	// remembered window alone.
	other->activateWindow ();
	EXPECT_EQ (third->activateWindow (false), kResultRefused) << "another window is active";
	EXPECT_EQ (view->getPreviousActiveWindow (), other.get ()) << "still remembered";
	// With the view's own window active again, the same switch-off succeeds and hands the
	// activation back.
	host->activateWindow ();
	EXPECT_EQ (third->activateWindow (false), kResultOk);
	EXPECT_EQ (desktop->getActiveWindow (), other.get ());
	EXPECT_EQ (view->getPreviousActiveWindow (), nullptr);

	// Detaching with a remembered window gives the activation back first.
	EXPECT_EQ (third->activateWindow (true), kResultOk);
	// The view is taken out while activation is on, so detached has to switch it off while it can
	// still reach its window.
	host->removeView (view.get ());
	EXPECT_EQ (desktop->getActiveWindow (), other.get ());
	EXPECT_EQ (view->getPreviousActiveWindow (), nullptr);
	// The client hears of the removal once in each form, and hears nothing of the change of active
	// window.
	EXPECT_EQ (client->take (), "old removed;detach;");
	view->release ();
	other->doClose ();
	host->doClose ();
}

TEST_F (HostViewTest, TheClientAsksTheHostForMouseCoordinatesAndItsScheme)
{
	auto window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 300, 200)));
	auto view = makeHostView ();
	view->setFrame (URect (30, 20, 130, 80), false);
	view->addRef ();
	window->addView (view.get ());
	IHostView* face = view.get ();

	// Buttons: ours 1 left, 2 middle, 4 right; the client's bit 1 is right.
	const int32 buttons[][2] = {{0, 0}, {1, 1}, {2, 4}, {4, 2}, {7, 7}};
	// Each row is our button word followed by the client's; 7 to 7 shows that no bit gets lost
	// when all are down.
	for (const auto& row : buttons)
	{
		window->buttons = row[0];
		// Starts at a value no row expects, so an output left unwritten fails even in the row for
		// no buttons.
		int32 out = -1;
		face->getMouseButtons (&out);
		EXPECT_EQ (out, row[1]) << row[0];
	}
	int32 x = -1, y = -1;
	face->getMousePosition (&x, &y);
	EXPECT_EQ (x, -1) << "the window knows no mouse: untouched";
	window->knowsMouse = true;
	// In window coordinates: less the view's corner at 30,20 this gives 20,25.
	window->mouse = UPoint (50, 45);
	face->getMousePosition (&x, &y);
	EXPECT_EQ (x, 20);
	EXPECT_EQ (y, 25);
	Kpx::ViewPoint point{1, 2};
	EXPECT_EQ (static_cast<IHostView2*> (view.get ())->localToWindow (&point), kResultOk);
	// The other direction adds the corner: 1 + 30 and 2 + 20.
	EXPECT_EQ (point.x, 31);
	EXPECT_EQ (point.y, 22);

	// Invalidation reaches the window in its coordinates.
	window->invalid.clear ();
	// Moved by 30,20 this becomes 31,21 to 35,25; the null rectangle after it stands for the
	// view's whole frame.
	const Kpx::ViewRect part{1, 1, 5, 5};
	face->invalidate (&part);
	face->invalidate (nullptr);
	ASSERT_EQ (window->invalid.size (), 2u);
	EXPECT_EQ (window->invalid[0], URect (31, 21, 35, 25));
	EXPECT_EQ (window->invalid[1], URect (30, 20, 130, 80));

	IScheme* scheme = nullptr;
	face->getScheme (&scheme);
	ASSERT_EQ (scheme, static_cast<IScheme*> (view.get ()));
	int32 size = -1;
	EXPECT_EQ (scheme->getSize ("buttonheight", &size), kResultOk);
	// Compared with the scheme's own value and not a fixed number, so a change of the default
	// height does not break the test.
	EXPECT_EQ (size, view->UView::getScheme ()->getSize (UScheme::findSizeIndex ("buttonheight")));
	size = -1;
	EXPECT_EQ (scheme->getSize ("nosuchsize", &size), kResultFalse);
	EXPECT_EQ (size, -1) << "untouched";
	// A non-null pointer that is never followed. Finding null afterwards proves that getFont
	// cleared it on failure.
	FUnknown* font = reinterpret_cast<FUnknown*> (&size);
	EXPECT_EQ (scheme->getFont ("nosuchfont", &font), kResultFalse);
	EXPECT_EQ (font, nullptr);
	EXPECT_EQ (scheme->getFont ("label", &font), kResultOk);
	// The font comes as the FUnknown of an FObject, which makes the cast back valid. No release
	// follows, since getFont adds no reference for the caller.
	EXPECT_NE (FCast<UFont> (static_cast<FObject*> (font)), nullptr);
	uint32 argb = 0;
	EXPECT_EQ (scheme->getColor ("nosuchcolour", &argb), kResultFalse);
	EXPECT_EQ (scheme->getColor ("buttonface", &argb), kResultFalse) << "table colours are not searched";
	window->removeView (view.get ());
	view->release ();
}

// A font handed to the client is a counted object of its own: a client that
// keeps it (with a reference) past the scheme it came from still has it.
TEST_F (HostViewTest, AFontTheClientKeepsOutlivesTheScheme)
{
	struct SchemedParent : UView
	{
		// The parent owns its scheme, so destroying the parent also ends the scheme the font was
		// copied from.
		IPtr<UScheme> scheme = IPtr<UScheme>::adopt (new UScheme);
		UScheme* getScheme () const override { return scheme.get (); }
	};
	auto parent = IPtr<SchemedParent>::adopt (new SchemedParent);
	// A size set only here: finding 17 at the end shows that the kept font carries this scheme's
	// values.
	parent->scheme->getFont (UScheme::findFontIndex ("label")).setSize (17);
	auto view = makeHostView ();
	view->addRef (); // the parent's
	parent->addView (view.get ());
	IScheme* scheme = nullptr;
	view->getScheme (&scheme);
	FUnknown* font = nullptr;
	ASSERT_EQ (scheme->getFont ("label", &font), kResultOk);
	ASSERT_NE (font, nullptr);
	// The view's font list holds the other reference and goes with the view, so without this one
	// the font would be destroyed below.
	font->addRef (); // the client keeps it
	parent->removeView (view.get ());
	view->release ();
	parent = nullptr; // the scheme goes
	// The last step of the teardown: with parent, scheme and view gone, only the client's
	// reference keeps the font.
	view = nullptr;
	auto* kept = FCast<UFont> (static_cast<FObject*> (font));
	ASSERT_NE (kept, nullptr);
	EXPECT_EQ (kept->getSize (), 17);
	// Gives back the client's own reference, the last one left.
	font->release ();
}

/*
 * Drives mouse, keyboard and focus handling of views through a headless controller and a test
 * window. Probe views write each mouse event to a log shared by the fixture, so the order of its
 * entries shows the path an event took through the view tree; keys and focus changes are kept in
 * the probe itself. A click stores the buttons in the controller first and then enters at the
 * window view, which hands it down. The answers set in the probes decide whether an event stops
 * there or goes on to the next candidate.
 */
#include "ui/views/uview.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/iscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the input that reaches it and answers as told.
class InputProbe : public UView
{
public:
	InputProbe (const URect& frame, const char16* name) : UView (frame, name) {}

	// Borrowed from the fixture. With null, a probe still keeps lastPoint but writes no entries.
	std::vector<std::string>* log = nullptr;
	bool takeDown = true;
	bool takeUp = true;
	bool takeFrame = true;
	bool takeKeys = true;
	std::vector<int32> keys; // characters down, negated up
	UPoint lastPoint;
	int32 gained = 0;
	int32 lost = 0;

	bool onMouseDown (const UPoint& where) override
	{
		// Like a control: routes to the subviews first, then acts.
		note ("down", where);
		// The base call stands on the left, so the subviews are asked even when takeDown is true;
		// takeDown counts only when none of them took the click.
		return UView::onMouseDown (where) || takeDown;
	}
	bool onMouseUp (const UPoint& where) override
	{
		note ("up", where);
		// The order is the reverse of onMouseDown: with takeUp set, the subviews are never asked.
		return takeUp || UView::onMouseUp (where);
	}
	bool onFrameMouseDown (const UPoint& where) override
	{
		note ("frame", where);
		return takeFrame;
	}
	bool onKeyDown (const UKeyCode& key) override
	{
		keys.push_back (key.character);
		return takeKeys;
	}
	bool onKeyUp (const UKeyCode& key) override
	{
		// The sign tells the two events apart in one list: pressing and releasing 'x' gives 'x',
		// -'x'.
		keys.push_back (-key.character);
		return takeKeys;
	}
	void onFocusGained () override { gained++; }
	void onFocusLost () override { lost++; }

private:
	void note (const char* what, const UPoint& where)
	{
		// Overwritten by each mouse event, in the coordinates in which the event arrived, so tests
		// can check the conversion from the parent.
		lastPoint = where;
		if (log)
			log->push_back (std::string (getName ().text8 ()) + " " + what);
	}
};

// Plays a scroll view: of the class "UScrollView" and answering IScrollView.
class PageScroller : public UView, public IScrollView
{
public:
	using UView::UView;
	std::vector<int32> pages;

	bool isTypeOf (const char* name, bool recursive) const override
	{
		// Answering to the class name lets a search by name take this view for a scroll view,
		// while the base still answers for its own classes.
		return FObject::classNameEquals (name, "UScrollView") || UView::isTypeOf (name, recursive);
	}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IScrollView::iid.equals (_iid))
		{
			// The reference is counted before the pointer goes out, and the caller has to release
			// it. The cast matters because the IScrollView part lies at another address than the
			// UView part, and a void pointer cannot adjust for that later.
			addRef ();
			*obj = static_cast<IScrollView*> (this);
			return kResultOk;
		}
		return UView::queryInterface (_iid, obj);
	}
	// Calls through either base end in the view's one reference count.
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }
	bool makeVisible (const URect&, int32) override { return false; }
	bool scrollByPage (int32 direction) override
	{
		pages.push_back (direction);
		return true;
	}
};

class ViewInputTest : public ::testing::Test
{
protected:
	// Members are built in this order and destroyed in reverse, so the headless scope and the
	// controller exist before the window is created and still exist when its reference is dropped.
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindowView> window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 400, 300)));
	std::vector<std::string> log;

	ViewInputTest () { window->attached (nullptr); }

	InputProbe* add (const IPtr<uitest::TestWindowView>& parent, const URect& frame, const char16* name)
	{
		return add (parent.get (), frame, name);
	}
	InputProbe* add (UView* parent, const URect& frame, const char16* name)
	{
		// The parent takes over the reference from new, and the returned pointer is only borrowed.
		// A test that removes a view again therefore has to release it itself.
		auto* view = new InputProbe (frame, name);
		view->log = &log;
		parent->addView (view);
		return view;
	}
	bool click (const UPoint& where, int16 buttons)
	{
		// onMouseDown carries only a point, so the buttons have to be in the controller before the
		// window is called.
		controller.setMouseDown (Point (where.x, where.y), buttons);
		return window->onMouseDown (where);
	}
	UDesktop* desktop () { return controller.getDesktop (); }
};

TEST_F (ViewInputTest, ClickGoesToTheTopmostCandidateThenFallsThroughToLowerOnes)
{
	InputProbe* lower = add (window, URect (10, 10, 110, 110), u"lower");
	InputProbe* upper = add (window, URect (50, 50, 150, 150), u"upper");
	// Added last and covering the whole window, this view would get the clicks below if closed
	// views were candidates.
	InputProbe* hidden = add (window, URect (0, 0, 400, 300), u"hidden");
	hidden->close ();

	EXPECT_TRUE (click (UPoint (60, 70), kLeftButton));
	EXPECT_EQ (log, (std::vector<std::string>{"upper down"}));
	EXPECT_EQ (upper->lastPoint, UPoint (10, 20)); // local to the upper view

	log.clear ();
	upper->takeDown = false;
	EXPECT_TRUE (click (UPoint (60, 70), kLeftButton));
	EXPECT_EQ (log, (std::vector<std::string>{"upper down", "lower down"}));
	// The same click at (60, 70) is (10, 20) for the upper view at (50, 50) and (50, 60) for the
	// lower one at (10, 10).
	EXPECT_EQ (lower->lastPoint, UPoint (50, 60));

	log.clear ();
	lower->takeDown = false;
	EXPECT_FALSE (click (UPoint (60, 70), kLeftButton)) << "nobody took it: back to the caller";

	// A disabled view ignores clicks, and so do its subviews.
	log.clear ();
	add (lower, URect (0, 0, 100, 100), u"inner");
	lower->setEnabled (false);
	// Calls the base directly, past the probe's own logging, so an entry could come only from the
	// inner view.
	EXPECT_FALSE (lower->UView::onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (log.empty ());
	EXPECT_FALSE (click (UPoint (20, 20), kLeftButton));
	EXPECT_TRUE (log.empty ()) << "disabled view and its subviews are skipped";
}

TEST_F (ViewInputTest, ClickPointsCountTheClientOriginAndFrameClicksGoToTheFrame)
{
	InputProbe* framed = add (window, URect (100, 100, 200, 200), u"framed");
	// A view whose client area lies inside a border of 10.
	struct Inset : InputProbe
	{
		using InputProbe::InputProbe;
		// For the 60 by 60 frame the client area becomes (10, 10, 50, 50).
		void updateClientRect () override { client = URect (10, 10, getFrame ().getWidth () - 10, getFrame ().getHeight () - 10); }
	};
	auto* inset = new Inset (URect (0, 0, 60, 60), u"inset");
	inset->log = &log;
	// A base constructor cannot reach this override, so the border is set up by an explicit call.
	inset->updateClientRect ();
	framed->addView (inset);

	// In x, 125 less the framed view's 100 and the border's 10 gives 15; in y, 135 gives 25.
	EXPECT_TRUE (click (UPoint (125, 135), kLeftButton));
	EXPECT_EQ (log, (std::vector<std::string>{"framed down", "inset down"}));
	EXPECT_EQ (inset->lastPoint, UPoint (15, 25));

	log.clear ();
	// Inside the framed view this is (3, 4), which lies in the inset's frame but outside its
	// client area. It becomes a frame click, and the border is not subtracted.
	EXPECT_TRUE (click (UPoint (103, 104), kLeftButton));
	EXPECT_EQ (log, (std::vector<std::string>{"framed down", "inset frame"}));
	EXPECT_EQ (inset->lastPoint, UPoint (3, 4)) << "frame-local point";

	// A right click skips the frame of a view that does not take right
	// clicks; one that takes them gets it there.
	framed->setFlag (UView::kOwnContextClicks, true);
	// The framed view hears the right click but declines it, so the result depends on the inset
	// alone.
	framed->takeDown = false;
	log.clear ();
	EXPECT_FALSE (click (UPoint (103, 104), kRightButton));
	EXPECT_EQ (log, (std::vector<std::string>{"framed down"}));
	inset->setFlag (UView::kOwnContextClicks, true);
	log.clear ();
	EXPECT_TRUE (click (UPoint (103, 104), kRightButton));
	EXPECT_EQ (log, (std::vector<std::string>{"framed down", "inset frame"}));
}

TEST_F (ViewInputTest, RightClickSkipsViewsWithoutOwnContextClicksButReachesTheirSubviews)
{
	InputProbe* control = add (window, URect (0, 0, 200, 200), u"control");
	InputProbe* part = add (control, URect (10, 10, 50, 50), u"part");
	InputProbe* plainPart = add (control, URect (100, 100, 150, 150), u"plain");

	// The point lies in both the control and its plain part, and neither has the flag yet.
	EXPECT_FALSE (click (UPoint (120, 120), kRightButton));
	EXPECT_TRUE (log.empty ()) << "neither the control nor its plain part hear it";

	part->setFlag (UView::kOwnContextClicks, true);
	EXPECT_TRUE (click (UPoint (20, 20), kRightButton));
	EXPECT_EQ (log, (std::vector<std::string>{"part down"}));

	log.clear ();
	control->setFlag (UView::kOwnContextClicks, true);
	// The plain part under the point still lacks the flag, so the control hears the click alone
	// and its own takeDown answers.
	EXPECT_TRUE (click (UPoint (120, 120), kRightButton));
	EXPECT_EQ (log, (std::vector<std::string>{"control down"}));
	(void)plainPart;
}

TEST_F (ViewInputTest, LeftClicksMoveTheFocusOtherButtonsDoNot)
{
	InputProbe* group = add (window, URect (0, 0, 200, 200), u"group");
	InputProbe* field = add (group, URect (20, 20, 120, 40), u"field");
	InputProbe* other = add (window, URect (250, 0, 350, 100), u"other");
	group->setWantsFocus (true);
	field->setWantsFocus (true);
	other->setWantsFocus (true);
	// The group declines clicks, which lets the test tell taking the focus from taking the click.
	group->takeDown = false;

	// Middle and right clicks are delivered but leave the focus alone.
	EXPECT_TRUE (click (UPoint (300, 50), kMiddleButton));
	EXPECT_EQ (desktop ()->getFocusView (), nullptr);
	EXPECT_EQ (log, (std::vector<std::string>{"other down"}));

	EXPECT_TRUE (click (UPoint (300, 50), kLeftButton));
	EXPECT_EQ (desktop ()->getFocusView (), other);
	EXPECT_TRUE (other->hasFocus ());
	EXPECT_EQ (window->initialFocus, other);

	// The click passes through the group (which takes the focus first), and
	// the field takes it in turn.
	EXPECT_TRUE (click (UPoint (50, 30), kLeftButton));
	EXPECT_EQ (desktop ()->getFocusView (), field);
	// One click gives the chain other, group, field: the group gains the focus in passing and
	// loses it again to its subview.
	EXPECT_EQ (other->lost, 1);
	EXPECT_EQ (field->gained, 1);
	EXPECT_EQ (group->gained, 1);
	EXPECT_EQ (group->lost, 1);

	// A click into the focused field inside the group keeps the focus there.
	EXPECT_TRUE (click (UPoint (60, 35), kLeftButton));
	EXPECT_EQ (desktop ()->getFocusView (), field);
	// The count stays at 1 because the group does not take the focus in passing when it already
	// lies inside the group.
	EXPECT_EQ (group->gained, 1);

	// A click into the group outside the field moves the focus to the group.
	EXPECT_FALSE (click (UPoint (150, 150), kLeftButton));
	// The click itself came back unhandled, yet the focus has moved.
	EXPECT_EQ (desktop ()->getFocusView (), group);

	// A disabled view that wants the focus gets neither click nor focus.
	other->setEnabled (false);
	EXPECT_FALSE (other->acceptsFocus ());
	log.clear ();
	click (UPoint (300, 50), kLeftButton);
	EXPECT_EQ (desktop ()->getFocusView (), group);
	EXPECT_TRUE (log.empty ());
}

TEST_F (ViewInputTest, FocusChangesTellTheViewsAndTheirWindows)
{
	InputProbe* a = add (window, URect (0, 0, 10, 10), u"a");
	InputProbe* b = add (window, URect (10, 0, 20, 10), u"b");

	a->takeFocus ();
	EXPECT_EQ (window->messages, (std::vector<std::string>{"OnViewTakeFocus"}));
	a->takeFocus ();
	EXPECT_EQ (window->messages.size (), 1u) << "the same view again: no message";

	b->takeFocus ();
	// The old view's loss is reported before the new view's gain.
	EXPECT_EQ (window->messages, (std::vector<std::string>{"OnViewTakeFocus", "OnViewLooseFocus", "OnViewTakeFocus"}));
	EXPECT_EQ (a->lost, 1);

	// A view whose window has no platform window any more loses the focus
	// silently.
	window->platformWindow = false;
	window->messages.clear ();
	a->takeFocus ();
	EXPECT_EQ (window->messages, (std::vector<std::string>{"OnViewTakeFocus"}));
	// Silent for the view as well: onFocusLost was not called, although the focus has moved on.
	EXPECT_EQ (b->lost, 0);

	// A view that goes is forgotten as focus view.
	window->removeView (a);
	// Removing the view leaves its reference with the test, and this release gives it up. Neither
	// the desktop nor the window may keep the pointer after that.
	a->release ();
	EXPECT_EQ (desktop ()->getFocusView (), nullptr);
	EXPECT_EQ (window->initialFocus, nullptr);
}

TEST_F (ViewInputTest, KeysReachTheFocusView)
{
	InputProbe* a = add (window, URect (0, 0, 10, 10), u"a");
	InputProbe* b = add (window, URect (10, 0, 20, 10), u"b");
	EXPECT_FALSE (controller.dispatchKeyDown (UKeyCode ('x'))) << "no focus view";
	b->takeFocus ();
	EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode ('x')));
	EXPECT_TRUE (controller.dispatchKeyUp (UKeyCode ('x')));
	EXPECT_EQ (b->keys, (std::vector<int32>{'x', -'x'}));
	EXPECT_TRUE (a->keys.empty ());
	// The focus view's answer becomes the result of the dispatch.
	b->takeKeys = false;
	EXPECT_FALSE (controller.dispatchKeyDown (UKeyCode ('y')));
}

TEST_F (ViewInputTest, AWindowOfType8KeepsItsFocusToItself)
{
	InputProbe* inside = add (window, URect (0, 0, 10, 10), u"inside");
	auto other = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 100, 100)));
	InputProbe* elsewhere = add (other, URect (0, 0, 10, 10), u"elsewhere");
	elsewhere->takeFocus ();

	// Set only after the other window's view has the focus, so the test can see that the desktop's
	// focus view is not replaced. Both views then report having the focus, one through its window
	// and one through the desktop.
	window->windowType = 8;
	inside->takeFocus ();
	EXPECT_EQ (window->initialFocus, inside);
	EXPECT_EQ (desktop ()->getFocusView (), elsewhere);
	EXPECT_TRUE (inside->hasFocus ());
	EXPECT_TRUE (elsewhere->hasFocus ());
	EXPECT_TRUE (window->messages.empty ());
}

TEST_F (ViewInputTest, MouseUpGoesToTheTopmostViewUnderThePointThatTakesIt)
{
	InputProbe* lower = add (window, URect (0, 0, 100, 100), u"lower");
	InputProbe* upper = add (window, URect (50, 50, 150, 150), u"upper");
	// The upper view declines and has no subviews to ask, so the release goes on to the lower one.
	upper->takeUp = false;
	EXPECT_TRUE (window->onMouseUp (UPoint (60, 60)));
	EXPECT_EQ (log, (std::vector<std::string>{"upper up", "lower up"}));
	EXPECT_EQ (lower->lastPoint, UPoint (60, 60));

	log.clear ();
	lower->setEnabled (false);
	EXPECT_FALSE (window->onMouseUp (UPoint (60, 60)));
	EXPECT_EQ (log, (std::vector<std::string>{"upper up"}));
}

TEST_F (ViewInputTest, PageKeysScrollTheEnclosingScrollView)
{
	auto* scroller = new PageScroller (URect (0, 0, 100, 100));
	window->addView (scroller);
	InputProbe* content = add (scroller, URect (0, 0, 100, 500), u"content");
	InputProbe* loose = add (window, URect (200, 0, 300, 100), u"loose");

	const struct
	{
		UKeyCode key;
		bool handled;
		// Compared only for handled keys; for the others the list of pages has to stay empty.
		int32 direction;
	} cases[] = {
	    {UKeyCode (0, kVKeyPageDown), true, 2},
	    {UKeyCode (0, kVKeyPageUp), true, -2},
	    {UKeyCode (0, kVKeyPageDown, kShiftModifier), false, 0},
	    {UKeyCode (0, kVKeyDown), false, 0},
	};
	for (const auto& c : cases)
	{
		scroller->pages.clear ();
		// Calls the base handler directly, because the probe's override would only record the key.
		EXPECT_EQ (content->UView::onKeyDown (c.key), c.handled);
		EXPECT_EQ (scroller->pages, c.handled ? std::vector<int32>{c.direction} : std::vector<int32>{});
	}
	EXPECT_FALSE (loose->UView::onKeyDown (UKeyCode (0, kVKeyPageDown))) << "no scroll view around it";
}

TEST_F (ViewInputTest, MousePositionAndButtonsComeFromTheWindow)
{
	InputProbe* view = add (window, URect (100, 50, 200, 150), u"view");
	UPoint p (-1, -1);
	EXPECT_FALSE (view->getMousePosition (p));
	// A failed query leaves the caller's point untouched.
	EXPECT_EQ (p, UPoint (-1, -1));

	window->knowsMouse = true;
	window->mouse = UPoint (130, 60);
	window->buttons = kLeftButton | kRightButton;
	EXPECT_TRUE (view->getMousePosition (p));
	// The window's (130, 60) less the view's origin (100, 50).
	EXPECT_EQ (p, UPoint (30, 10));
	EXPECT_EQ (view->getMouseButtons (), kLeftButton | kRightButton);

	window->removeView (view);
	EXPECT_FALSE (view->getMousePosition (p)) << "no window";
	EXPECT_EQ (view->getMouseButtons (), 0);
	view->release ();

	InputProbe* hover = add (window, URect (0, 0, 10, 10), u"hover");
	hover->becomeMouseView ();
	EXPECT_EQ (window->mouseView, hover);
}

} // namespace

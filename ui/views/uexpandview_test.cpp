/*
 * Drives sections in a headless window through opening, closing, grouping, focus, extent values,
 * scrolling and the curtain. ExpScope supplies the controller, the window and a skin with a header
 * 20 high and a body 80 high, and its section method puts a section of these templates into a
 * view. The tests count on animations being off until they switch them on. Time then moves only
 * through advance on the platform's virtual clock, so sizes in the middle of an animation can be
 * checked without waiting.
 */
#include "ui/views/uexpandview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/skins/uiwizard.h"
#include "ui/graphics/ubitmap.h"
#include "values/uintvalue.h"
#include "ui/views/ucurtain.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Hears "Reset State". */
class ExpResetCounter : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (ExpResetCounter, FController)
	int32 resets = 0;
	int32 handleControllerMessage (FMessage* message) override
	{
		// The test adds 0 or 1, and the answer 0 leaves the message unhandled.
		resets += message->hasId ("Reset State");
		return 0;
	}
};
DEFINE_ABSTRACT_FCLASS (ExpResetCounter, &FController::metaClass, 1);

/** A group container. */
struct ExpGroup : UView
{
	explicit ExpGroup (const URect& r) : UView (r) {}
	// Answers 1 to just the question findGroup asks; expandStateChanged from the sections gets 0.
	int32 handleMessage (FMessage* message) override { return message->hasId ("UExpandViewAware") ? 1 : 0; }
};

struct ExpScope : uitest::HeadlessScope
{
	// Members are built in this order and destroyed in reverse, so the window and the owner go
	// before the wizard and the controller.
	UController controller {1};
	UIWizard wizard;
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (0, 0, 400, 600)));
	IPtr<ExpResetCounter> owner = adoptPtr (new ExpResetCounter);
	ExpScope ()
	{
		const std::string text = R"(<skin><templates>
		  <template name="Head"><view size="0,0,200,20"/></template>
		  <template name="Body"><view size="0,0,200,80"><view size="10,10,50,30" name="first"/><view size="10,40,50,60" name="second"/></view></template>
		</templates></skin>)";
		String error, context;
		wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
		previous = UIWizard::setCurrent (&wizard);
	}
	UIWizard* previous = nullptr;
	~ExpScope ()
	{
		UIWizard::setCurrent (previous);
		// Ends animations a test has left running before the window with their views is closed.
		UAnimator::terminate ();
		if (window->isOpen ())
			window->doClose ();
	}
	// The tree gets the section's only reference, so a test that calls removeView must release the
	// section itself.
	UExpandView* section (UView* into, int32 top, int32 flags, UValue* value = nullptr)
	{
		auto* s = new UExpandView (URect (0, top, 200, top + 20), flags | UExpandView::kVertical, nullptr, "Head", "Body",
		                           owner.get (), value, "s");
		into->addView (s);
		return s;
	}
};

} // namespace

TEST (UExpandView, OpensFromItsTemplateAndDropsTheContentOnClosing)
{
	ExpScope scope;
	auto value = adoptPtr (new UIntValue (0, 1));
	// The checks directly after setValue need the change to reach the section within that call.
	value->setImmediateChanges (true);
	UExpandView* s = scope.section (scope.window.get (), 0, 0, value.get ());
	scope.window->open ();
	ASSERT_NE (s->getHeaderView (), nullptr) << "the header is built when attached";
	EXPECT_EQ (s->getHeaderExtent (), 20);

	EXPECT_TRUE (s->expand (true));
	ASSERT_NE (s->getContentView (), nullptr);
	// The content starts below the header at 20, and 20 + 80 gives the height of 100.
	EXPECT_EQ (s->getContentView ()->getFrame ().top, 20);
	EXPECT_EQ (s->getFrame ().getHeight (), 100);
	EXPECT_EQ (value->getValue (), 1) << "the value follows";
	EXPECT_TRUE (s->collapse (true));
	EXPECT_EQ (s->getContentView (), nullptr);
	EXPECT_EQ (s->getFrame ().getHeight (), 20);
	// Without kKeepContent and with a controller, closing drops the content and tells the
	// controller once.
	EXPECT_EQ (scope.owner->resets, 1);
	EXPECT_EQ (value->getValue (), 0);

	// The value opens and closes it; always open never closes.
	value->setValue (1);
	// The change comes through updateFrom and expand (false), which finishes at once with
	// animations off.
	EXPECT_TRUE (s->isExpanded ());
	value->setValue (0);
	EXPECT_FALSE (s->isExpanded ());
	// The window is already open, so adding the section attaches and opens it.
	UExpandView* fixed = scope.section (scope.window.get (), 300, UExpandView::kAlwaysOpen);
	EXPECT_TRUE (fixed->isExpanded ()) << "opened when attached";
	// Three ways to close are refused: collapse, the direct setExpanded, and the group form, which
	// ends in collapse when group is false.
	EXPECT_FALSE (fixed->collapse (true));
	EXPECT_FALSE (fixed->setExpanded (false));
	EXPECT_FALSE (fixed->setExpanded (false, false, false));
	EXPECT_TRUE (fixed->isExpanded ());
}

TEST (UExpandView, AnimatesOverItsTimeOnTheVirtualClock)
{
	ExpScope scope;
	UExpandView* s = scope.section (scope.window.get (), 0, 0);
	scope.window->open ();
	scope.controller.setAnimationsOn (true);
	ASSERT_TRUE (s->setExpanded (true, false, false));
	EXPECT_TRUE (UAnimator::isAnimating (s));
	EXPECT_FALSE (s->expand (false)) << "not while it animates";
	// 120 of 250 ms, so the height must lie strictly between the closed 20 and the opened 100.
	scope.platform ().advance (120);
	const int32 halfway = s->getFrame ().getHeight ();
	EXPECT_GT (halfway, 20);
	EXPECT_LT (halfway, 100);
	// 320 ms in all, past the end of the animation.
	scope.platform ().advance (200);
	EXPECT_FALSE (UAnimator::isAnimating (s));
	EXPECT_EQ (s->getFrame ().getHeight (), 100);

	ASSERT_TRUE (s->collapse (false));
	EXPECT_TRUE (s->isCollapsing ());
	EXPECT_TRUE (s->isExpanded ()) << "until the closing ends";
	scope.platform ().advance (300);
	EXPECT_FALSE (s->isExpanded ());
	EXPECT_FALSE (s->isCollapsing ());
	EXPECT_EQ (s->getFrame ().getHeight (), 20);

	// A section that goes while it animates is never stepped again.
	ASSERT_TRUE (s->setExpanded (true, false, false));
	// Leaving the tree removes the animation through detached; the release after it gives up the
	// last reference.
	scope.window->removeView (s);
	s->release ();
	scope.platform ().advance (300);
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
}

TEST (UExpandView, HeaderClicksActOnTheGroupByModifier)
{
	ExpScope scope;
	auto* group = new ExpGroup (URect (0, 0, 300, 500));
	scope.window->addView (group);
	std::vector<UExpandView*> s;
	// Placed 150 apart, so opened sections of 100 do not overlap.
	for (int32 i = 0; i < 3; i++)
		s.push_back (scope.section (group, i * 150, UExpandView::kHeaderClicks));
	scope.window->open ();
	auto states = [&] {
		std::string out;
		for (UExpandView* v : s)
			out += v->isExpanded () ? '1' : '0';
		return out;
	};
	// expand works on one section and leaves the group alone, so two can be open here.
	s[1]->expand (true);
	s[2]->expand (true);
	EXPECT_EQ (states (), "011");
	std::vector<UExpandView*> found;
	EXPECT_TRUE (s[0]->hasSiblings (found));
	// The asking section is among the three.
	EXPECT_EQ (found.size (), 3u);

	EXPECT_TRUE (s[0]->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (states (), "100") << "a plain click opens one and closes the others";
	scope.controller.setModifiers (0x2);
	// This section is closed, so the click asks for open, and option passes the same wish to the
	// others.
	s[1]->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (states (), "111") << "option opens all";
	scope.controller.setModifiers (0x4);
	// This one is open, so the click closes it and leaves the other two.
	s[2]->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (states (), "110") << "command changes only this one";
	scope.controller.setModifiers (0);
	EXPECT_FALSE (s[0]->onMouseDown (UPoint (5, 30))) << "below the header";

	// Outside a group container a plain click changes nothing; command does.
	UExpandView* alone = scope.section (scope.window.get (), 520, UExpandView::kHeaderClicks);
	// toggle asks for the group form, finds no container and leaves the section closed.
	alone->onMouseDown (UPoint (5, 5));
	EXPECT_FALSE (alone->isExpanded ());
	scope.controller.setModifiers (0x4);
	alone->onMouseDown (UPoint (5, 5));
	EXPECT_TRUE (alone->isExpanded ());
	scope.controller.setModifiers (0);
}

TEST (UExpandView, FocusComesBackOnTheSameIndexPath)
{
	ExpScope scope;
	UExpandView* s = scope.section (scope.window.get (), 0, 0);
	scope.window->open ();
	scope.window->activateWindow ();
	ASSERT_TRUE (s->expand (true));
	UView* content = s->getContentView ()->getFirstChild (); // the template's view inside its base view
	ASSERT_NE (content, nullptr);
	UView* second = content->getChildAt (1);
	ASSERT_NE (second, nullptr);
	second->setWantsFocus (true);
	second->takeFocus ();
	ASSERT_EQ (UDesktop::instance ()->getFocusView (), second);
	// Separate from the restorers inside collapse and expand. The header is child 0 and the
	// content child 1, so the path is {1, 0, 1}.
	FocusIndexPathRestorer path (s);
	// The content is rebuilt: the same path leads to its new second view.
	ASSERT_TRUE (s->collapse (true));
	ASSERT_TRUE (s->expand (true));
	UView* rebuilt = s->getContentView ()->getFirstChild ()->getChildAt (1);
	ASSERT_NE (rebuilt, second);
	// The view comes fresh from the template, so it has to be told to want the focus just as the
	// old one was.
	rebuilt->setWantsFocus (true);
	path.restore ();
	EXPECT_EQ (UDesktop::instance ()->getFocusView (), rebuilt);
}

TEST (UExpandView, TheExtentValueSizesTheContentAndReopensIt)
{
	ExpScope scope;
	auto extent = adoptPtr (new UIntValue (0, 500));
	extent->setImmediateChanges (true);
	extent->setValue (50);
	UExpandView* s = scope.section (scope.window.get (), 0, 0);
	s->setExtentValue (extent.get ());
	scope.window->open ();
	ASSERT_TRUE (s->expand (true));
	// The header's 20 plus the value's 50, not the template's 80.
	EXPECT_EQ (s->getFrame ().getHeight (), 70);
	extent->setValue (30);
	// 20 + 30, through updateFrom and a second expand.
	EXPECT_EQ (s->getFrame ().getHeight (), 50) << "reopened at once without animations";
	// Animated: from the content's current extent to the new one.
	scope.controller.setAnimationsOn (true);
	extent->setValue (130);
	ASSERT_TRUE (UAnimator::isAnimating (s));
	scope.platform ().advance (30);
	// The content grows from 30 to 130, so the section stays between 50 and 150 on the way.
	EXPECT_GE (s->getFrame ().getHeight (), 50);
	EXPECT_LT (s->getFrame ().getHeight (), 150);
	scope.platform ().advance (300);
	EXPECT_EQ (s->getFrame ().getHeight (), 150);
}

TEST (UExpandView, AnOpeningSectionIsScrolledIntoView)
{
	// The scroll view is 100 high. A section at 60 opens to 160 and sticks out, while one at 0
	// ends exactly at 100 and still counts as inside.
	struct Case
	{
		const char* what;
		int32 top, flags;
		bool scrolls;
	} cases[] = {
	    {"opened below the visible part", 60, 0, true},
	    {"opened inside the visible part", 0, 0, false},
	    {"told not to scroll", 60, UExpandView::kNoScrollIntoView, false},
	};
	for (const Case& c : cases)
	{
		ExpScope scope;
		// At 600 high the target is taller than the scroll view, so there is room to scroll.
		auto* target = new UView (URect (0, 0, 200, 600));
		auto* scroller = new UScrollView (URect (0, 0, 200, 100), 0, target, 0);
		scope.window->addView (scroller);
		UExpandView* s = scope.section (target, c.top, c.flags);
		scope.window->open ();
		ASSERT_TRUE (s->expand (true)) << c.what;
		EXPECT_EQ (s->getFrame ().getHeight (), 100) << c.what;
		EXPECT_EQ (scroller->getVerticalPosition () > 0, c.scrolls) << c.what;
		if (c.scrolls)
		{
			// The section's lower edge, turned into window coordinates to compare it with the
			// scroll view's lower edge at 100.
			UPoint bottom (0, s->getHeight ());
			s->localToWindow (bottom);
			EXPECT_LE (bottom.y, 100) << "the whole section shows";
		}
	}
}

// An opening shows a picture of the content at its opened size over the
// growing content: it follows the content's frame, goes when the opening
// ends, and a closing or the section going drops it too.
TEST (UExpandView, OpeningShowsTheContentsCurtainUntilItEnds)
{
	ExpScope scope;
	UExpandView* s = scope.section (scope.window.get (), 0, 0);
	scope.window->open ();
	scope.controller.setAnimationsOn (true);
	EXPECT_EQ (s->getCurtain (), nullptr);
	ASSERT_TRUE (s->expand (false));
	UCurtainView* curtain = s->getCurtain ();
	ASSERT_NE (curtain, nullptr);
	ASSERT_NE (curtain->getSnapshot (), nullptr);
	// The picture has the full 200 by 80 of the body although the content has only begun to grow.
	EXPECT_EQ (curtain->getSnapshot ()->getWidth (), 200) << "the content at its opened size";
	EXPECT_EQ (curtain->getSnapshot ()->getHeight (), 80);
	scope.platform ().advance (120);
	ASSERT_EQ (s->getCurtain (), curtain);
	EXPECT_EQ (curtain->getFrame (), s->getContentView ()->getFrame ()) << "it follows the content";
	EXPECT_GT (curtain->getFrame ().getHeight (), 0);
	EXPECT_LT (curtain->getFrame ().getHeight (), 80);
	// Runs draw while the curtain is present; there is no check on the pixels.
	scope.window->redraw ();
	scope.platform ().advance (300);
	EXPECT_EQ (s->getCurtain (), nullptr) << "gone at the end";
	EXPECT_EQ (s->getFrame ().getHeight (), 100);

	// A closing in the middle of an opening drops the picture.
	ASSERT_TRUE (s->collapse (true));
	ASSERT_TRUE (s->expand (false));
	scope.platform ().advance (60);
	ASSERT_NE (s->getCurtain (), nullptr);
	// collapse accepts a section that is still opening, where expand would refuse.
	ASSERT_TRUE (s->collapse (false));
	EXPECT_EQ (s->getCurtain (), nullptr);
	// Lets the closing finish, since the next expand is refused while the section animates.
	scope.platform ().advance (300);

	// The section going while it opens takes the curtain with it.
	ASSERT_TRUE (s->expand (false));
	ASSERT_NE (s->getCurtain (), nullptr);
	// Removed with the opening still running, so both the animation and the curtain have to go
	// with the section.
	scope.window->removeView (s);
	s->release ();
	scope.platform ().advance (300);
	EXPECT_FALSE (UAnimator::isAnyAnimationRunning ());
}

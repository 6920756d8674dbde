/*
 * The tests drive the switching views mostly through their values and then look at which child is
 * shown, which frame it has and where the focus is. Values are set to report changes at once, so a
 * check can follow directly on setValue. Some tests build the views by hand, others from skin
 * text, which also covers the registrations and the reading of names and styles. Fades run on the
 * headless platform's clock, which the test moves forward itself.
 */
#include "ui/views/uswitchviews.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/ualignview.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucrossfade.h"
#include "ui/views/uexpandview.h"
#include "ui/controllers/fcontroller.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Counts the messages it is handed. */
struct SwMessageChild : UView
{
	explicit SwMessageChild (const URect& r) : UView (r) {}
	int32 messages = 0;
	int32 handleMessage (FMessage*) override
	{
		// Answering 1 sets a message that reached the child apart from the 0 that the view returns
		// for "Wheel".
		messages++;
		return 1;
	}
};

// Returns -1 when no child is shown, and fails the running test if more than one is.
int32 swShownIndex (UView* view)
{
	int32 shown = -1;
	for (int32 i = 0; i < view->countChildren (); i++)
		if (view->getChildAt (i)->isShown ())
		{
			EXPECT_EQ (shown, -1) << "one child at most";
			shown = i;
		}
	return shown;
}

} // namespace

// Each row gives a range, a value, a style and a number of children, and then the index that must
// be shown, with -1 for none. Under kUseNormalized, 49 of 100 with 4 children is 1.96 and gives
// index 1, while 100 gives 4 and is held at 3. The value 7 with 3 children shows the last child
// only under kLimitLast.
TEST (UAlternateView, ShowsTheChildOfItsValue)
{
	struct Case
	{
		int32 min, max, value;
		uint32 style;
		int32 children, shown;
	} cases[] = {
	    {0, 2, 1, 0, 3, 1},
	    {1, 3, 1, 0, 3, 0}, // children count from the minimum
	    {1, 3, 3, 0, 3, 2},
	    {0, 100, 100, UAlternateView::kUseNormalized, 4, 3},
	    {0, 100, 49, UAlternateView::kUseNormalized, 4, 1},
	    {0, 10, 7, UAlternateView::kLimitLast, 3, 2},
	    {0, 10, 7, 0, 3, -1},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (c.min, c.max));
		// Set before the view exists, so the right child appears through the switch that each
		// addView runs, not through a change of the value.
		value->setValue (c.value);
		auto view = adoptPtr (new UAlternateView (URect (0, 0, 100, 100), value.get (), c.style));
		for (int32 i = 0; i < c.children; i++)
			view->addView (new SwMessageChild (URect (0, 0, 50, 50)));
		// The view was never attached here, which shows that adding the children is enough to pick
		// one.
		EXPECT_EQ (swShownIndex (view.get ()), c.shown) << c.min << ".." << c.max << " = " << c.value;
		if (c.shown >= 0)
		{
			EXPECT_TRUE (view->getChildAt (c.shown)->isEnabled ());
			// Messages go to the shown child, also for a minimum other than 0.
			auto message = adoptPtr (new FMessage ("Something"));
			view->handleMessage (message.get ());
			EXPECT_EQ (static_cast<SwMessageChild*> (view->getChildAt (c.shown))->messages, 1);
		}
		// The view must answer 0 by itself, since SwMessageChild would have answered 1.
		auto wheel = adoptPtr (new FMessage ("Wheel"));
		EXPECT_EQ (view->handleMessage (wheel.get ()), 0);
	}

	// The value's changes switch; selectChild sets the value's position.
	auto value = adoptPtr (new UIntValue (0, 2));
	// Makes setValue tell the view before it returns; the checks below rely on that.
	value->setImmediateChanges (true);
	auto view = adoptPtr (new UAlternateView (URect (0, 0, 100, 100), value.get (), 0));
	for (int32 i = 0; i < 3; i++)
		view->addView (new UView (URect (0, 0, 50, 50)));
	// The value starts at its minimum, 0, which is the first child.
	EXPECT_EQ (swShownIndex (view.get ()), 0);
	value->setValue (2);
	EXPECT_EQ (swShownIndex (view.get ()), 2);
	// 1 / (3 - 1) is 0.5, the middle of 0 to 2, so the value becomes 1. The view follows although
	// notify is false.
	EXPECT_TRUE (view->selectChild (1, false));
	EXPECT_EQ (value->getValue (), 1);
	EXPECT_EQ (swShownIndex (view.get ()), 1);
}

// The recorded sizes are 50x20, 100x40 and 200x80, so their sums of width and height are 70, 140
// and 280. These sums decide both the best fit and the smallest child.
TEST (UAlternateView, ResizingChoosesTheChildThatFits)
{
	auto value = adoptPtr (new UIntValue (0, 2));
	value->setImmediateChanges (true);
	auto view = adoptPtr (new UAlternateView (URect (0, 0, 50, 20), value.get (), UAlternateView::kResizeSetsValue));
	UView* small = new UView (URect (0, 0, 50, 20));
	UView* medium = new UView (URect (0, 0, 100, 40));
	view->addView (small);
	view->addView (medium);
	view->addView (new UView (URect (0, 0, 200, 80)));
	// At 120x50 the first two fit and 140 beats 70. At 250x100 all fit and 280 wins. At 30x10 none
	// fits, so the smallest is taken. The last step equals the record of the child already shown,
	// so the view makes no choice and the child, having no size mode, keeps its 30x10 from the
	// step before.
	struct Step
	{
		const char* what;
		int32 width, height, value;
		URect chosenFrame;
	} steps[] = {
	    {"the largest overlap among the children that fit", 120, 50, 1, URect (0, 0, 120, 50)},
	    {"all fit: the largest", 250, 100, 2, URect (0, 0, 250, 100)},
	    {"none fits: the smallest", 30, 10, 0, URect (0, 0, 30, 10)},
	    {"the current child's own size: a plain resize", 50, 20, 0, URect (0, 0, 30, 10)},
	};
	for (const Step& step : steps)
	{
		// The size alone changes; the value, the shown child and its frame must all follow from
		// it.
		view->setFrame (URect (0, 0, step.width, step.height), false);
		EXPECT_EQ (value->getValue (), step.value) << step.what;
		EXPECT_EQ (swShownIndex (view.get ()), step.value) << step.what;
		EXPECT_EQ (view->getChildAt (step.value)->getFrame (), step.chosenFrame) << step.what;
	}
	// A removed child's record goes: the smallest is found again.
	view->removeView (small);
	// After removeView the reference is the test's again, so it is given back here.
	small->release ();
	// Of the two children left, index 1 is the large one. At 30x10 neither fits, and the view has
	// to go back to the medium one, now at index 0, whose sum of 140 is the smaller.
	value->setValue (1);
	view->setFrame (URect (0, 0, 30, 10), false);
	EXPECT_EQ (view->getCurrentChild (), medium) << "now the smallest";
	// The copy has neither children nor records, so its resize must get by with no current child.
	auto copy = IPtr<UAlternateView>::adopt (static_cast<UAlternateView*> (view->clone ()));
	EXPECT_EQ (copy->countChildren (), 0);
	copy->setFrame (URect (0, 0, 300, 300), false); // no records: a plain resize
}

// The steps jump between widths in both directions, so a choice that depended on the form shown
// before would fail in at least one of them.
TEST (UAlternateView, ThreeFormsFollowTheWidthAsItGrowsAndShrinks)
{
	// A strip of three forms (16, 60 and 120 pixels wide, each drawn at its
	// least height and growing with the strip) in a view taller than any:
	// the widest form that fits whole is shown at every width, whichever
	// form was shown before (the form shown last has the view's frame, and
	// its overlap must not keep it).
	auto value = adoptPtr (new UIntValue (0, 2));
	value->setImmediateChanges (true);
	auto view = adoptPtr (new UAlternateView (URect (0, 0, 16, 120), value.get (), UAlternateView::kResizeSetsValue));
	// The forms are added from narrow to wide, so the value 0, 1 or 2 stands for 16, 60 or 120
	// pixels.
	for (const int32 width : {16, 60, 120})
	{
		auto* form = new UView (URect (0, 0, width, 120));
		form->setSizeMode (UView::kSizeModeMask);
		view->addView (form);
	}
	// The edges are covered on both sides: at 59 the form of 60 does not fit yet, at 60 it does,
	// and likewise at 119 and 120. At 15 and 10 no form fits and the smallest, form 0, stays.
	const struct
	{
		int32 width;
		int32 form;
	} steps[] = {
	    // Growing from the narrowest form through the others,
	    {40, 0}, {59, 0}, {100, 1}, {119, 1}, {200, 2}, {300, 2},
	    // shrinking back through them,
	    {120, 2}, {80, 1}, {60, 1}, {16, 0}, {10, 0},
	    // and to and fro.
	    {70, 1}, {150, 2}, {30, 0}, {130, 2}, {60, 1}, {15, 0}, {119, 1},
	};
	for (const auto& step : steps)
	{
		// The height of 236 is more than the recorded 120 of every form, so the width alone
		// decides which one fits. It also keeps the view's size from equalling a record, so each
		// step goes through the choice.
		view->setFrame (URect (0, 0, step.width, 236), false);
		EXPECT_EQ (value->getValue (), step.form) << step.width << " pixels wide";
		EXPECT_EQ (swShownIndex (view.get ()), step.form) << step.width << " pixels wide";
		EXPECT_EQ (view->getChildAt (step.form)->getFrame (), URect (0, 0, step.width, 236))
		    << step.width << ": the shown form fills the view";
	}
}

// Covers the order inside switchChildren: the picture is taken from the old child, and the focus
// ends up in the new one.
TEST (UAlternateView, FocusFollowsIntoTheShownChildAndTheSwitchCrossFades)
{
	// Supplies the platform whose clock the test moves on by hand, so the fade needs no real time.
	uitest::HeadlessScope scope;
	// A fade needs a UController instance; without one the view switches at once.
	UController controller {1};
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 200)));
	auto value = adoptPtr (new UIntValue (0, 1));
	value->setImmediateChanges (true);
	// Held by a plain pointer, because addView below hands it over to the window.
	auto* view = new UAlternateView (URect (10, 10, 110, 110), value.get (), UAlternateView::kAnimated);
	UView* focusable[2];
	// Each child has one view that can take the focus, so it is clear where the focus must go
	// after the switch.
	for (int32 i = 0; i < 2; i++)
	{
		auto* child = new UView (URect (0, 0, 100, 100));
		focusable[i] = new UView (URect (0, 0, 20, 20));
		focusable[i]->setWantsFocus (true);
		child->addView (focusable[i]);
		view->addView (child);
	}
	window->addView (view);
	// The window has to be open, as a view in a closed one does not fade.
	window->open ();
	window->activateWindow ();
	// Puts the focus into the child that is about to be hidden; the view moves the focus only in
	// that case.
	focusable[0]->takeFocus ();
	ASSERT_EQ (UDesktop::instance ()->getFocusView (), focusable[0]);

	// The last condition for a fade, besides the view being attached and its window open.
	controller.setAnimationsOn (true);
	value->setValue (1);
	EXPECT_EQ (swShownIndex (view), 1);
	EXPECT_EQ (UDesktop::instance ()->getFocusView (), focusable[1]) << "the focus went along";
	// The old picture lies over the window and fades out within 400 ms.
	ASSERT_TRUE (UAnimator::isAnimating (view));
	// The overlay is a child of the window, not of the view, and the last one, so it lies above
	// the view.
	auto* overlay = window->getLastChild ();
	ASSERT_TRUE (overlay->isTypeOf ("BlendView", true));
	// It covers exactly the frame of the view in the window.
	EXPECT_EQ (overlay->getFrame (), URect (10, 10, 110, 110));
	// 200 of the 400 ms of kFadeMs are half the way, hence the position of about 0.5; the
	// tolerance leaves room for the steps of the animation.
	scope.platform ().advance (200);
	EXPECT_NEAR (static_cast<UFadeAnimation::BlendView*> (overlay)->position, 0.5, 0.05);
	// Together that makes 450 ms, past the end of the fade.
	scope.platform ().advance (250);
	EXPECT_FALSE (UAnimator::isAnimating (view));
	EXPECT_EQ (window->getLastChild (), view) << "the overlay went with the fade";

	// A click on the overlay takes it away at once; the fade ends at its next step.
	value->setValue (0);
	ASSERT_TRUE (window->getLastChild ()->isTypeOf ("BlendView", true));
	window->getLastChild ()->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (window->getLastChild (), view);
	// Long enough for one more step, at which the animation notices that its overlay has gone.
	scope.platform ().advance (30);
	EXPECT_FALSE (UAnimator::isAnimating (view));

	// A view partly out of sight does not fade.
	view->setFrame (URect (250, 10, 350, 110), false);
	// The view now reaches to 350 in a window 300 wide. The value still switches the child, only
	// without the fade.
	value->setValue (1);
	EXPECT_FALSE (UAnimator::isAnimating (view));
	controller.setAnimationsOn (false);
	window->doClose ();
}

// The view is never attached, so its first child comes from calling exchange directly and the
// later ones from changes of the value.
TEST (UExchangeableView, BuildsTheTemplateOfItsValue)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	// The two templates differ in width, 40 and 60, so the width of the view tells which one was
	// built.
	const std::string text = R"(<skin><templates>
	  <template name="First"><view size="0,0,40,20" tooltip="first"/></template>
	  <template name="Second"><view size="0,0,60,30" tooltip="second"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto list = adoptPtr (new UStringListValue);
	list->setImmediateChanges (true);
	// The wizard is handed over as the factory, so the test need not make it the current one. The
	// list starts empty while there are three names, so the view fills it.
	auto view = adoptPtr (new UExchangeableView ({"First", "Second", ""}, "First", URect (0, 0, 100, 50), list.get (),
	                                             UExchangeableView::kResizeToChild, nullptr, &wizard));
	EXPECT_EQ (list->count (), 3) << "the value takes the list's entries";
	view->exchange ();
	ASSERT_EQ (view->countChildren (), 1);
	EXPECT_EQ (view->getFrame ().getWidth (), 40) << "fits its child";
	// The count must stay at 1, as the old child is removed before the new one is added.
	list->setValue (1);
	ASSERT_EQ (view->countChildren (), 1);
	EXPECT_EQ (view->getFrame ().getWidth (), 60);
	// Index 2 lies inside the list, so its empty name counts and the default "First" is not used.
	list->setValue (2); // an empty name: nothing shown
	EXPECT_EQ (view->countChildren (), 0);
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	EXPECT_EQ (view->handleMessage (wheel.get ()), 0);
}

// Each row gives the value at the start, after the control is shown and after it is hidden. With
// kShowOff and kHideOn a value of 1 goes to 0 and back to 1. With kShowOn and kShowOff together a
// value already at 1 stays there, because the second bit is not tried.
TEST (UVisibiltySwitchControl, SetsItsValueWhenShownOrHidden)
{
	struct Case
	{
		uint32 style;
		int32 start, afterShow, afterHide;
	} cases[] = {
	    {UVisibiltySwitchControl::kShowOn, 0, 1, 1},
	    {UVisibiltySwitchControl::kShowOff | UVisibiltySwitchControl::kHideOn, 1, 0, 1},
	    {UVisibiltySwitchControl::kShowOn | UVisibiltySwitchControl::kShowOff, 1, 1, 1}, // only the first acts
	    {UVisibiltySwitchControl::kHideOff, 1, 1, 0},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setValue (c.start);
		auto control = adoptPtr (new UVisibiltySwitchControl (URect (0, 0, 1, 1), value.get (), c.style));
		// Closing first gives open a real change to react to. It may set the value through a hide
		// bit, which is why the start value is set again afterwards.
		control->close ();
		value->setValue (c.start);
		control->open ();
		EXPECT_EQ (value->getValue (), c.afterShow) << c.style;
		control->open (); // already shown: nothing
		EXPECT_EQ (value->getValue (), c.afterShow) << c.style;
		control->close ();
		EXPECT_EQ (value->getValue (), c.afterHide) << c.style;
	}
}

// The name is entered by a static initializer, so it must be found without any setup in the test.
TEST (UVisibiltySwitchControl, IsTheSkinControlClassVisibleSwitch)
{
	EXPECT_NE (findControlClass ("visible-switch"), nullptr);
}

namespace
{

/** Offers one value by name. */
class SwValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (SwValueOwner, FController)
	IPtr<UIntValue> page = adoptPtr (new UIntValue (0, 2));
	// Knows the one name "page" and returns null for others. The pointer is not counted for the
	// caller; the member keeps the value alive.
	UValue* findValue (const char8* name) override { return std::string (name) == "page" ? page.get () : nullptr; }
};
DEFINE_ABSTRACT_FCLASS (SwValueOwner, &FController::metaClass, 1);

} // namespace

// Both elements name the value "page", which the wizard asks the owner for while it builds the
// template.
TEST (UAlternateView, SkinElementsMakeAlternativesAndExpandableSections)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	const std::string text = R"(<skin><templates>
	  <template name="Page"><alternative name="page" size="0,0,100,50">
	    <view size="0,0,100,50"/><view size="0,0,100,50"/><view size="0,0,100,50"/>
	  </alternative>
	  <expandable name="page" base="Head" expandtemplate="Body" style="vertical title-expand" id="sends" size="0,60,100,80"/>
	  </template>
	  <template name="Head"><view size="0,0,100,20"/></template>
	  <template name="Body"><view size="0,0,100,40"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto owner = adoptPtr (new SwValueOwner);
	// Set before the build, so the alternative has to show its third child without seeing any
	// change.
	owner->page->setValue (2);
	auto page = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Page", owner.get ()));
	ASSERT_TRUE (page);
	ASSERT_EQ (page->countChildren (), 2);
	UView* alternative = page->getChildAt (0);
	ASSERT_TRUE (alternative->isTypeOf ("UAlternateView", true));
	EXPECT_EQ (alternative->countChildren (), 3);
	// The value 2 from a minimum of 0 is index 2, the last of the three views.
	EXPECT_EQ (swShownIndex (alternative), 2);
	UView* expandable = page->getChildAt (1);
	ASSERT_TRUE (expandable->isTypeOf ("UExpandView", true));
	// The storage name comes from the element's id, not from its name "page".
	EXPECT_EQ (static_cast<UExpandView*> (expandable)->getStorageName (), String ("sends"));
}

// Nothing supplies a value called "choice", so the view must make its own list and fill it with
// the names of its items.
TEST (UExchangeableView, TheSkinElementSwitchesBetweenItsItems)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	// Views made from a skin keep no factory and ask for the current wizard at each exchange, so
	// this one has to be current for the whole test.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="Host"><exchangeable name="choice" size="0,0,100,50">
	    <item name="One"/><item name="Two"/>
	  </exchangeable></template>
	  <template name="One"><view size="0,0,30,30" tooltip="one"/></template>
	  <template name="Two"><view size="0,0,40,40" tooltip="two"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto host = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Host", nullptr));
	ASSERT_TRUE (host);
	ASSERT_EQ (host->countChildren (), 1);
	auto* view = static_cast<UExchangeableView*> (host->getChildAt (0));
	ASSERT_TRUE (view->isTypeOf ("UExchangeableView", true));
	auto* list = static_cast<UStringListValue*> (view->getValue ());
	// The two entries are the item names "One" and "Two", in the order of the skin text.
	EXPECT_EQ (list->count (), 2);
	// Whether or not a child is already there, one exchange must leave exactly one.
	view->exchange ();
	ASSERT_EQ (view->countChildren (), 1);
	list->setImmediateChanges (true);
	list->setValue (1);
	ASSERT_EQ (view->countChildren (), 1);
	// The second template's view (40 wide) is shown.
	ASSERT_EQ (view->getFirstChild ()->countChildren (), 1);
	// The built child wraps the template's content, so the view of the skin text is one level
	// further down.
	EXPECT_EQ (view->getFirstChild ()->getFirstChild ()->getFrame ().getWidth (), 40);
	// The wizard is local to the test and must not stay current after it is gone.
	UIWizard::setCurrent (previous);
}

// The child is 40 wide in a frame of 100, so centring it leaves (100 - 40) / 2 = 30 on its left.
TEST (UAlignView, TheSkinElementCentresItsChildAndKnowsItsName)
{
	UIWizard wizard;
	const std::string text = R"(<skin><templates>
	  <template name="Centred"><align name="buttons" style="hcenter" size="0,0,100,50"><view size="0,0,40,20"/></align></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto host = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Centred", nullptr));
	ASSERT_TRUE (host);
	ASSERT_EQ (host->countChildren (), 1);
	auto* align = FCast<UAlignView> (static_cast<FObject*> (host->getChildAt (0)));
	ASSERT_NE (align, nullptr);
	// The name comes from the element's name attribute; a different one must not match.
	EXPECT_TRUE (align->matchesName ("buttons"));
	EXPECT_FALSE (align->matchesName ("meters"));
	ASSERT_EQ (align->countChildren (), 1);
	EXPECT_EQ (align->getFirstChild ()->getFrame ().left, 30);
}

// Both templates contain themselves. Without a bound on the nesting, adding the view to the window
// would recurse until the stack ran out.
TEST (UExchangeableView, ATemplateThatHoldsItselfEnds)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	// The exchangeable views build through the current wizard, so the inner "Loop" is found only
	// if this one is current.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	auto owner = adoptPtr (new SwValueOwner);
	// Each exchange and each opened section attaches the next one.
	const std::string text = R"(<skin><templates>
	  <template name="Loop"><exchangeable size="0,0,100,50"><item name="Loop"/></exchangeable></template>
	  <template name="Open"><expandable base="" expandtemplate="Open" style="vertical start-expand" size="0,0,100,20"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context));
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 300)));
	// Opened first, so the views are added to a live window.
	window->open ();
	for (const char8* name : {"Loop", "Open"})
	{
		UBaseView* view = wizard.createTemplateView (name, owner.get ());
		ASSERT_NE (view, nullptr) << name;
		window->addView (view); // attaching must end
		int32 depth = 0;
		// Follows the first child at each level and counts only the nesting types, since there are
		// plain views in between.
		for (UView* v = view; v; v = v->getFirstChild ())
			depth += v->isTypeOf ("UExchangeableView", true) || v->isTypeOf ("UExpandView", true);
		// The lower bound shows that the templates really nest, the upper one that they stop; the
		// exact depth is left open.
		EXPECT_GT (depth, 2) << name << ": it nests, then stops";
		EXPECT_LT (depth, 40) << name;
	}
	window->doClose ();
	UIWizard::setCurrent (previous);
}

/*
 * Runs UExtensibleView without a display against a one-template skin and compares the resulting
 * frames as exact edges. ExtScope sets up the wizard and a listening controller, and its make()
 * gives a view with a plain base view, limits of 20 and a separator size of 4. The tests drive
 * that view through its on/off value, its size value, separator moves, the "Reset Position"
 * message or attributes, then look at the extension, base and separator. Expected numbers follow
 * from the 150 by 60 extension template and the frame passed to make(). A scope has to exist
 * before a view is made and outlive it, since extending builds from the current wizard.
 */
#include "ui/views/uextensibleview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/useparatorview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Keeps the ids of the two messages in order of arrival, so a test can check both their number and
// their sequence. Other messages are not recorded.
class ExtHearer : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (ExtHearer, FController)
	std::vector<std::string> heard;
	int32 handleControllerMessage (FMessage* message) override
	{
		if (message->hasId ("View Added") || message->hasId ("Reset State"))
			heard.push_back (message->getId ());
		// 0 is returned for the recorded messages too, so hearing them does not claim them as
		// handled.
		return 0;
	}
};
DEFINE_ABSTRACT_FCLASS (ExtHearer, &FController::metaClass, 1);

// Makes its own wizard the current one for its lifetime. The destructor body runs before the
// members are destroyed, so the previous wizard is current again before this one goes.
struct ExtScope : uitest::HeadlessScope
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = nullptr;
	IPtr<ExtHearer> hearer = adoptPtr (new ExtHearer);
	ExtScope ()
	{
		// The extension's natural extent is 150 beside the base (left, right) and 60 above or
		// below it; the expected rectangles below are built from these two numbers.
		const std::string text = R"(<skin><templates>
		  <template name="Ext"><view size="0,0,150,60"/></template>
		</templates></skin>)";
		String error, context;
		wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
		previous = UIWizard::setCurrent (&wizard);
	}
	~ExtScope () { UIWizard::setCurrent (previous); }
	IPtr<UExtensibleView> make (int32 flags, UValue* value, const URect& frame = URect (0, 0, 100, 200))
	{
		// The new base view is taken over by the extensible view, so it is not held here. Its
		// empty frame leaves the size to the frame argument.
		return adoptPtr (new UExtensibleView (frame, value, flags, new UView (URect ()), hearer.get (), "Ext", 20, 20, 4));
	}
};

// Edges as "left,top,right,bottom", so a failed comparison prints the whole rectangle at once.
std::string extRect (const URect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

} // namespace

TEST (UExtensibleView, ExtendsOnceAndRetractsByItsValue)
{
	ExtScope scope;
	auto value = adoptPtr (new UIntValue (0, 1));
	// With immediate changes the view reacts inside setValue, so each check can follow the call
	// directly.
	value->setImmediateChanges (true);
	auto view = scope.make (UExtensibleView::kLeft, value.get ());
	EXPECT_FALSE (view->isExtended ());
	// On, off and on again: the second extend has to build a new extension after the first was
	// taken away.
	value->setValue (1);
	value->setValue (0);
	value->setValue (1);
	view->extend (); // a second extension is refused
	// Two children are the base and one extension; there is no separator without its flag.
	EXPECT_EQ (view->countChildren (), 2);
	// Not growing and narrower than the extension: 10 pixels stay for the base.
	EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), "0,0,90,200");
	EXPECT_EQ (extRect (view->getBaseView ()->getFrame ()), "90,0,100,200");
	value->setValue (0);
	EXPECT_FALSE (view->isExtended ());
	// Retracting hands the whole client area back to the base, not just the 10 pixels it was left
	// with.
	EXPECT_EQ (extRect (view->getBaseView ()->getFrame ()), "0,0,100,200");
	// Two extends and two retracts give four entries. The refused extend () above sends nothing,
	// or a fifth would show.
	EXPECT_EQ (scope.hearer->heard,
	           (std::vector<std::string> {"View Added", "Reset State", "View Added", "Reset State"}));
}

// Covers growing on each side. The view has no window here, which counts as free to grow.
TEST (UExtensibleView, GrowsToMakeRoomAndShrinksBack)
{
	ExtScope scope;
	struct Case
	{
		// Along the axis the extents add up: 100 + 150 = 250 wide, or 200 + 60 = 260 high. Across
		// it the larger one wins, so above and below the 100 wide view becomes 150 wide and the
		// base is widened with it.
		int32 flags;
		std::string frame, ext, base;
	} cases[] = {
	    {UExtensibleView::kRight, "0,0,250,200", "100,0,250,200", "0,0,100,200"},
	    {UExtensibleView::kLeft, "0,0,250,200", "0,0,150,200", "150,0,250,200"},
	    {UExtensibleView::kBelow, "0,0,150,260", "0,200,150,260", "0,0,150,200"},
	    {UExtensibleView::kAbove, "0,0,150,260", "0,0,150,60", "0,60,150,260"},
	};
	for (const Case& c : cases)
	{
		// A null value extends the view during construction, so no switch is needed.
		auto view = scope.make (c.flags | UExtensibleView::kGrow, nullptr);
		ASSERT_TRUE (view->isExtended ()) << c.flags;
		EXPECT_EQ (extRect (view->getFrame ()), c.frame) << c.flags;
		EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), c.ext) << c.flags;
		EXPECT_EQ (extRect (view->getBaseView ()->getFrame ()), c.base) << c.flags;
		view->retract ();
		// Both axes have to come back: above and below, the width returns from 150 to 100 as well
		// as the height from 260 to 200.
		EXPECT_EQ (extRect (view->getFrame ()), "0,0,100,200") << c.flags;
	}
}

TEST (UExtensibleView, ResetPositionBringsTheSeparatorBack)
{
	ExtScope scope;
	for (int32 side : {UExtensibleView::kLeft, UExtensibleView::kRight, UExtensibleView::kAbove, UExtensibleView::kBelow})
	{
		auto view = scope.make (side | UExtensibleView::kWithSeparator, nullptr, URect (0, 0, 300, 300));
		auto* separator = static_cast<USeparatorView*> (view->getSeparator ());
		ASSERT_NE (separator, nullptr) << side;
		UView* extension = view->getExtension ();
		const bool vertical = side == UExtensibleView::kAbove || side == UExtensibleView::kBelow;
		auto extent = [&] { return vertical ? extension->getFrame ().getHeight () : extension->getFrame ().getWidth (); };
		// Measured instead of written down, because the extent depends on the side and on the room
		// the separator takes.
		const int32 added = extent ();
		// The same move of 30 enlarges an extension at the left or above and shrinks one at the
		// right or below, so the next check asks just for a difference.
		separator->moveWithinLimits (30);
		EXPECT_NE (extent (), added) << side;
		auto reset = adoptPtr (new FMessage ("Reset Position"));
		// The message names the separator to reset; the view has to recognise it as its own and
		// answer 1.
		reset->setObject ("Separator", separator, false);
		EXPECT_EQ (view->handleMessage (reset.get ()), 1);
		EXPECT_EQ (extent (), added) << side;
	}
}

TEST (UExtensibleView, HandsItsOptionsToTheSeparator)
{
	ExtScope scope;
	using E = UExtensibleView;
	using S = USeparatorView;
	// Masks the separator's style down to the options under test, so that other bits, which may
	// vary with the side, do not disturb the comparison.
	const uint32 optionBits = S::kSimple | S::kAttachTopLeft | S::kResetDoubleClick | S::kTopLeftMax |
	                          S::kBottomRightMax | S::kBeneath | S::kNotRemembered;
	struct Case
	{
		const char* what;
		int32 flags;
		uint32 style; ///< of the option bits
		// Thickness is the separator's own; gap is the free space between the two parts. 3 is the
		// thin line and 4 the size passed by make(). They differ for an extension on top, where
		// the separator lies beneath it and the parts touch: 4 against 0.
		int32 thickness, gap;
	} cases[] = {
	    {"a thin undrawn line by default", 0, S::kSimple, 3, 3},
	    {"full-sep: drawn, its own thickness", E::kFullSeparator, 0, 4, 4},
	    {"remember-ext: the split is the view's to store", E::kKeepState, S::kSimple | S::kNotRemembered, 3, 3},
	    {"inv: keeps to the bottom/right edge", E::kBaseKeepsSize, S::kSimple | S::kAttachTopLeft, 3, 3},
	    {"reset-sep: a double click resets", E::kResetSeparator, S::kSimple | S::kResetDoubleClick, 3, 3},
	    {"no-topleft-enlarge", E::kNoTopLeftEnlarge, S::kSimple | S::kTopLeftMax, 3, 3},
	    {"no-bottomright-enlarge", E::kNoBottomRightEnlarge, S::kSimple | S::kBottomRightMax, 3, 3},
	    {"sep-beneath-ext: no gap, beneath the extension", E::kExtensionOnTop, S::kBeneath, 4, 0},
	};
	for (int32 side : {E::kLeft, E::kRight, E::kAbove, E::kBelow})
		for (const Case& c : cases)
		{
			auto view = scope.make (side | E::kWithSeparator | c.flags, nullptr, URect (0, 0, 300, 300));
			auto* separator = static_cast<USeparatorView*> (view->getSeparator ());
			ASSERT_NE (separator, nullptr) << c.what;
			const std::string where = std::string (c.what) + ", side " + std::to_string (side);
			EXPECT_EQ (separator->getStyle () & optionBits, c.style) << where;
			// A split stored by the view must not also be remembered as part of the window's view
			// state, or two owners would restore it.
			EXPECT_EQ (separator->hasFlag (UView::kRemembered), !(c.flags & E::kKeepState)) << where;
			EXPECT_EQ (separator->getThickness (), c.thickness) << where;
			const bool vertical = side == E::kAbove || side == E::kBelow;
			const bool leftOrAbove = side == E::kLeft || side == E::kAbove;
			// Sorted by position, not by role: first is the left or upper part, second the right
			// or lower one. The gap is then the second's near edge less the first's far edge on
			// all four sides.
			const URect& first = (leftOrAbove ? view->getExtension () : view->getBaseView ())->getFrame ();
			const URect& second = (leftOrAbove ? view->getBaseView () : view->getExtension ())->getFrame ();
			EXPECT_EQ (vertical ? second.top - first.bottom : second.left - first.right, c.gap) << where;
			if (c.flags & E::kNoTopLeftEnlarge)
			{
				EXPECT_EQ (separator->getMinBottomRight (), first.getWidth ()) << where;
			}
			else if (c.flags & E::kNoBottomRightEnlarge)
			{
				EXPECT_EQ (separator->getMinTopLeft (), second.getWidth ()) << where;
			}
			else
			{
				// Without a range option the limit of 20 passed to make() reaches the separator
				// unchanged.
				EXPECT_EQ (separator->getMinTopLeft (), 20) << where;
			}
			if (c.flags & E::kExtensionOnTop)
			{
				// The last child is drawn above its siblings, so the extension has to come after
				// the separator in the list.
				EXPECT_EQ (view->getChildAt (view->countChildren () - 1), view->getExtension ()) << where;
			}
		}
}

TEST (UExtensibleView, AnExtensionOnTopKeepsItsStoredSplitOverLoads)
{
	// Each load leaves the separator's room free once: storing and loading
	// again never shrinks the extension further.
	ExtScope scope;
	for (int32 side : {UExtensibleView::kLeft, UExtensibleView::kRight, UExtensibleView::kAbove, UExtensibleView::kBelow})
	{
		auto view = scope.make (side | UExtensibleView::kWithSeparator | UExtensibleView::kKeepState |
		                            UExtensibleView::kExtensionOnTop,
		                        nullptr, URect (0, 0, 300, 300));
		FAttributes stored;
		ASSERT_TRUE (view->storeAttributes (stored));
		ASSERT_TRUE (view->loadAttributes (stored));
		// The reference is taken after the first load, not from the fresh view. A load that took
		// the separator's 4 pixels again would then be off by 4, 8 and 12 in the three cycles.
		const std::string ext = extRect (view->getExtension ()->getFrame ());
		const std::string separator = extRect (view->getSeparator ()->getFrame ());
		for (int32 cycle = 0; cycle < 3; cycle++)
		{
			FAttributes again;
			ASSERT_TRUE (view->storeAttributes (again));
			ASSERT_TRUE (view->loadAttributes (again));
			EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), ext) << side << " cycle " << cycle;
			EXPECT_EQ (extRect (view->getSeparator ()->getFrame ()), separator) << side << " cycle " << cycle;
		}
	}
}

TEST (UExtensibleView, KeepsItsGeometryAndRecomputesWhatNoLongerFits)
{
	ExtScope scope;
	auto value = adoptPtr (new UIntValue (0, 1));
	value->setImmediateChanges (true);
	// Set before the view exists, so the view is extended from its construction on.
	value->setValue (1);
	auto view = scope.make (UExtensibleView::kRight | UExtensibleView::kKeepState, value.get (), URect (0, 0, 300, 200));
	ASSERT_TRUE (view->isExtended ());
	// A 200/100 split set by hand. The template would give an extension 150 wide, so finding 100
	// again after the next extend proves that the geometry was stored.
	view->getExtension ()->setFrame (URect (200, 0, 300, 200), false);
	view->getBaseView ()->setFrame (URect (0, 0, 200, 200), false);
	FAttributes stored;
	ASSERT_TRUE (view->storeAttributes (stored));
	EXPECT_NE (stored.getSubAttributes ("AddedMembers"), nullptr);
	value->setValue (0);
	value->setValue (1);
	EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), "200,0,300,200") << "the stored split";

	// After the view was resized the stored split no longer adds up.
	value->setValue (0);
	// The stored extents add up to 200 + 100 = 300, which no longer matches a width of 400. The
	// split is computed again at the right edge; the extension is still 100 wide, not 150.
	view->setFrame (URect (0, 0, 400, 200), false);
	value->setValue (1);
	EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), "300,0,400,200") << "computed anew";

	// Outside geometry that does not fit the view is not applied.
	FAttributes* members = stored.getSubAttributes ("AddedMembers");
	ASSERT_NE (members, nullptr);
	// Widths of 95000 and 10 cannot add up to the view's 400. The load still reports success and
	// leaves the current frames as they are.
	URect wild (-5000, 0, 90000, 10), small (0, 0, 10, 10);
	members->removeAttribute ("ExtendedViewRect");
	members->removeAttribute ("ExtBaseViewRect");
	members->storeObject ("ExtendedViewRect", &wild);
	members->storeObject ("ExtBaseViewRect", &small);
	EXPECT_TRUE (view->loadAttributes (stored));
	EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), "300,0,400,200");
}

TEST (UExtensibleView, TheSizeValueFollowsAndMovesTheSplit)
{
	ExtScope scope;
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 300)));
	struct Case
	{
		int32 side;
		// At the right and below, the extension lies behind the separator, so it grows when the
		// separator moves back: hence the negative values.
		int32 dragBy; ///< separator move that grows the extension by 30
	} cases[] = {
	    {UExtensibleView::kLeft, 30},
	    {UExtensibleView::kRight, -30},
	    {UExtensibleView::kAbove, 30},
	    {UExtensibleView::kBelow, -30},
	};
	// Opened before the views are added, because a size value moves the separator just in an open
	// window.
	window->open ();
	for (const Case& c : cases)
	{
		auto view = scope.make (c.side | UExtensibleView::kWithSeparator, nullptr, URect (0, 0, 300, 300));
		window->addView (view.get ());
		view->addRef (); // the window's reference
		const bool vertical = c.side == UExtensibleView::kAbove || c.side == UExtensibleView::kBelow;
		auto extent = [&] {
			const URect& r = view->getExtension ()->getFrame ();
			return vertical ? r.getHeight () : r.getWidth ();
		};
		auto size = adoptPtr (new UIntValue (0, 1000));
		size->setImmediateChanges (true);
		size->setValue (100);
		// Applying brings the extension from its template extent to 100 at once.
		view->setSizeValue (size.get (), true);
		EXPECT_EQ (size->getMin (), 20) << c.side;
		// The view's extent of 300 less the other part's limit of 20; the lower end is the
		// extension's own limit.
		EXPECT_EQ (size->getMax (), 280) << c.side;
		EXPECT_EQ (extent (), 100) << "applied";
		static_cast<USeparatorView*> (view->getSeparator ())->moveWithinLimits (c.dragBy);
		EXPECT_EQ (extent (), 130) << c.side;
		// The other direction: 100 + 30 from the drag arrives in the value, without the value's
		// own change moving the separator a second time.
		EXPECT_EQ (size->getValue (), 130) << "follows a drag";
		size->setValue (60);
		EXPECT_EQ (extent (), 60) << "moves the separator";
		// removeView leaves the window's reference to the caller, so it is released here; the view
		// lives on through its own pointer.
		window->removeView (view.get ());
		view->release ();
		// Detaches the view from the size value before both go out of scope.
		view->setSizeValue (nullptr, false);
	}
	window->doClose ();

	// Out of an open window a change records the split for the next extend.
	auto value = adoptPtr (new UIntValue (0, 1));
	value->setImmediateChanges (true);
	auto view = scope.make (UExtensibleView::kAbove | UExtensibleView::kKeepState, value.get (), URect (0, 0, 300, 300));
	auto size = adoptPtr (new UIntValue (0, 1000));
	size->setImmediateChanges (true);
	view->setSizeValue (size.get (), false);
	// The view is retracted, so there is nothing to move: 120 is recorded. The next extend uses it
	// in place of the template's 60 and leaves 120 to 300 for the base.
	size->setValue (120);
	value->setValue (1);
	EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), "0,0,300,120");
	EXPECT_EQ (extRect (view->getBaseView ()->getFrame ()), "0,120,300,300");
}

TEST (UExtensibleView, ASeparatedSplitSurvivesRetractingAndExtending)
{
	ExtScope scope;
	for (int32 side : {UExtensibleView::kLeft, UExtensibleView::kRight, UExtensibleView::kAbove, UExtensibleView::kBelow})
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setImmediateChanges (true);
		value->setValue (1);
		auto view = scope.make (side | UExtensibleView::kWithSeparator | UExtensibleView::kKeepState, value.get (),
		                        URect (0, 0, 300, 300));
		// Moves the split off its computed place, so that an extend which merely computed it again
		// would be noticed.
		static_cast<USeparatorView*> (view->getSeparator ())->moveWithinLimits (25);
		const std::string ext = extRect (view->getExtension ()->getFrame ());
		const std::string base = extRect (view->getBaseView ()->getFrame ());
		const std::string separator = extRect (view->getSeparator ()->getFrame ());
		// Several cycles make an error add up: losing the thin line's 3 pixels each time would
		// show as 3, 6 and 9.
		for (int32 cycle = 0; cycle < 3; cycle++)
		{
			value->setValue (0);
			value->setValue (1);
			EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), ext) << side << " cycle " << cycle;
			EXPECT_EQ (extRect (view->getBaseView ()->getFrame ()), base) << side << " cycle " << cycle;
			EXPECT_EQ (extRect (view->getSeparator ()->getFrame ()), separator) << side << " cycle " << cycle;
		}
		// Loading a stored split puts the separator into its gap.
		FAttributes stored;
		ASSERT_TRUE (view->storeAttributes (stored));
		// Moved away first, so the load has real work to do: the parts and the separator must both
		// come back.
		static_cast<USeparatorView*> (view->getSeparator ())->moveWithinLimits (-40);
		ASSERT_TRUE (view->loadAttributes (stored));
		EXPECT_EQ (extRect (view->getExtension ()->getFrame ()), ext) << side;
		EXPECT_EQ (extRect (view->getSeparator ()->getFrame ()), separator) << side;
	}
}

TEST (UExtensibleView, StoredGeometryFromOutsideIsBounded)
{
	ExtScope scope;
	struct Case
	{
		const char* what;
		int32 flags;
		// 2147483000 is just 647 below the largest int32. The first case's width, 2147483000 +
		// 2147483000 = 4294966000, does not fit an int32, and neither does the second case's
		// summed height of 4000000000.
		URect base, ext, delta;
	} cases[] = {
	    {"extents that overflow when added", UExtensibleView::kRight, URect (-2147483000, 0, 2147483000, 200),
	     URect (-2147483000, 0, 2147483000, 200), URect ()},
	    {"a giant split while growing", UExtensibleView::kBelow | UExtensibleView::kGrow, URect (0, 0, 300, 2000000000),
	     URect (0, 0, 300, 2000000000), URect ()},
	    {"a separator delta that overflows", UExtensibleView::kLeft | UExtensibleView::kWithSeparator,
	     URect (150, 0, 300, 300), URect (0, 0, 150, 300), URect (0, 0, 2147483000, 0)},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		value->setImmediateChanges (true);
		// The value is 0, so the view is retracted while it loads; the geometry is first used by
		// the extend that follows.
		auto view = scope.make (c.flags | UExtensibleView::kKeepState, value.get (), URect (0, 0, 300, 300));
		FAttributes stored;
		FAttributes* members = new FAttributes;
		URect base (c.base), ext (c.ext), delta (c.delta);
		members->storeObject ("ExtBaseViewRect", &base);
		members->storeObject ("ExtendedViewRect", &ext);
		members->storeObject ("SeparatorExtBaseDelta", &delta);
		// Far below zero as well, and still loaded when the "Reset Position" message is sent
		// below.
		members->setInt ("defSize", -2147483000);
		stored.setObject ("AddedMembers", members, true);
		EXPECT_TRUE (view->loadAttributes (stored)) << c.what;
		value->setValue (1);
		ASSERT_TRUE (view->isExtended ()) << c.what;
		// A loose bound, not an exact frame: well above the view's 300 and far below the stored
		// extents, so it fails if those are taken over.
		EXPECT_LE (view->getFrame ().getHeight (), 1000) << c.what;
		EXPECT_LE (view->getExtension ()->getFrame ().getWidth (), 1000) << c.what;
		auto reset = adoptPtr (new FMessage ("Reset Position"));
		// The first two cases have no separator flag, so the answer to the message is left open;
		// the view just has to get through it.
		reset->setObject ("Separator", view->getSeparator (), false);
		view->handleMessage (reset.get ());
		// Retracting stores the geometry again and extending uses it once more, so what was kept
		// after the load is exercised too.
		value->setValue (0);
		value->setValue (1);
	}
}

TEST (UExtensibleView, TheSkinElementBuildsItsBaseAndExtension)
{
	ExtScope scope;
	// The "Ext" template is not in this text: it comes from the skin ExtScope loaded, so this load
	// has to add to those templates.
	const std::string text = R"(<skin><templates>
	  <template name="Editor"><extensible base="Main" extension="Ext" style="right resize" size="0,0,100,200"/></template>
	  <template name="Main"><view size="0,0,100,200"/></template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (scope.wizard.loadSkinText (text.c_str (), (int32)text.size (), true, error, context));
	auto editor = IPtr<UBaseView>::adopt (scope.wizard.createTemplateView ("Editor", scope.hearer.get ()));
	ASSERT_TRUE (editor);
	ASSERT_EQ (editor->countChildren (), 1);
	auto* view = FCast<UExtensibleView> (static_cast<FObject*> (editor->getChildAt (0)));
	ASSERT_NE (view, nullptr);
	EXPECT_TRUE (view->isExtended ()) << "no value: extended at once";
	// 100 for the base plus 150 for the extension, which shows that the style word "resize" lets
	// the view grow.
	EXPECT_EQ (view->getFrame ().getWidth (), 250) << "grown by the extension";
}

TEST (UExtensibleView, AnExtensionTakenAwayElsewhereIsNoLongerFollowed)
{
	ExtScope scope;
	auto view = scope.make (UExtensibleView::kRight | UExtensibleView::kWithSeparator, nullptr, URect (0, 0, 300, 300));
	auto size = adoptPtr (new UIntValue (0, 1000));
	view->setSizeValue (size.get (), false);
	UView* extension = view->getExtension ();
	ASSERT_NE (extension, nullptr);
	ASSERT_TRUE (view->removeView (extension));
	// removeView gave the reference to the caller, so this release is the last one.
	extension->release (); // gone: the view must not reach it again
	// This value has no immediate changes, so the notification is asked for. It reaches the view
	// while its former extension no longer exists.
	size->setValueAndNotify (50);
	// Detaching the value and destroying the view are the other two moments at which a kept
	// pointer to the extension would be used.
	view->setSizeValue (nullptr, false);
	view = nullptr;
}

/*
 * Checks which objects the view filters accept and how the focus searches walk the siblings inside
 * a group. The first test opens a window holding two focusable controls with a label between them,
 * then changes visibility, enabling and focus step by step, so each expectation depends on the
 * state left by the lines before it. The second runs an accept-everything filter through an array
 * search.
 */
#include "ui/views/uview.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "objects/cmarray.h"
#include "ui/views/upopupoverlaygadget.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

/** Counts the view tests it is asked. */
class CountingViewFilter : public UViewFilter
{
public:
	// Mutable because matches is const and still has to count.
	mutable int32 asked = 0;
	using UViewFilter::matches;
	// The using declaration above keeps the base class overloads visible, which this override
	// would otherwise hide.
	bool matches (UView*) const override
	{
		asked++;
		return true;
	}
};

/** The object test every search calls. */
bool viewFiltersAccept (const CmObjectFilter& filter, CmObject* object)
{
	return filter.matches (object);
}

} // namespace

TEST (ViewFilters, FocusFiltersAndNeighbours)
{
	uitest::HeadlessScope scope;
	UController controller{0};
	CountingViewFilter counting;
	auto plain = IPtr<CmObject>::adopt (new CmObject);
	EXPECT_FALSE (viewFiltersAccept (counting, nullptr));
	EXPECT_FALSE (viewFiltersAccept (counting, plain.get ()));
	EXPECT_EQ (counting.asked, 0) << "non-views never reach the view test";

	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Focus"));
	auto* group = new UView (URect (0, 0, 300, 200));
	auto* first = new UControl (URect (0, 0, 20, 20), u"a", nullptr, 0);
	auto* label = new UView (URect (0, 30, 20, 50));
	auto* second = new UControl (URect (0, 60, 20, 80), u"b", nullptr, 0);
	// The casts give the braced list a single element type. The order of adding is the order the
	// focus searches follow below.
	for (UView* v : {static_cast<UView*> (first), label, static_cast<UView*> (second)})
		group->addView (v);
	first->setWantsFocus (true);
	second->setWantsFocus (true);
	window->addView (group);
	window->open ();

	const UCanFocusFilter canFocus;
	EXPECT_TRUE (viewFiltersAccept (canFocus, first));
	EXPECT_FALSE (viewFiltersAccept (canFocus, label));
	second->close ();
	EXPECT_TRUE (viewFiltersAccept (canFocus, second)) << "visibility is not tested";
	second->open ();

	EXPECT_EQ (findNextFocusable (first), second) << "the label is passed over";
	EXPECT_EQ (findNextFocusable (second), nullptr) << "no wrap-around";
	EXPECT_EQ (findPreviousFocusable (first), nullptr);
	EXPECT_EQ (findFirstFocusableChild (group), first);
	EXPECT_EQ (findLastFocusableChild (group), second);
	EXPECT_EQ (findNextFocusable (group), nullptr) << "no parent's sibling";

	group->setEnabled (false);
	EXPECT_FALSE (viewFiltersAccept (canFocus, first)) << "a disabled ancestor";
	group->setEnabled (true);

	const FindControlFilter controls;
	const FindFocusControlFilter focusedControl;
	EXPECT_TRUE (controls.matches (first));
	EXPECT_FALSE (controls.matches (label));
	first->takeFocus ();
	EXPECT_TRUE (focusedControl.matches (first));
	// The label now wants and takes the focus, so the filter can refuse it only for not being a
	// control.
	label->setWantsFocus (true);
	label->takeFocus ();
	EXPECT_FALSE (focusedControl.matches (label)) << "focused, but no control";
	window->doClose ();
}

// The popup overlays' filter takes everything, null too, so a first-match
// search gives the list's first object.
TEST (ViewFilters, FirstAndEverythingTakesTheFirstObject)
{
	const UPopupOverlayGadget::FirstAndEverythingFilter everything;
	EXPECT_TRUE (everything.matches (nullptr));
	auto first = adoptPtr (new CmObject);
	auto view = adoptPtr (new UView (URect (0, 0, 10, 10)));
	CmArray list; // borrows
	// The plain object stands before the view, so getting it back shows that the search stops at
	// the first entry and not at the first view.
	list.add (first.get ());
	list.add (view.get ());
	EXPECT_EQ (list.findFirstMatching (everything), first.get ());
	EXPECT_TRUE (list.allMatch (everything));
}

#include "ui/views/urowcolumn.h"

#include "core/bitset.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "values/uintvalue.h"
#include "ui/views/uexpandview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string names (const UView* view)
{
	std::string s;
	for (UView* child : view->getChildren ())
		s += (s.empty () ? "" : " ") + std::string (child->getName ().text8 ());
	return s;
}

// Slots by a string: 'x' used, '.' empty.
class Provider : public USlotsViewProvider
{
public:
	std::string slots;
	int32 getSlotCount (int32) override { return (int32)slots.size (); }
	bool isSlotEmpty (int32 slot, int32) override { return slots[(size_t)slot] == '.'; }
	UView* createSlotView (int32 slot, int32) override
	{
		auto* view = new UView (URect (0, 0, 50, 10));
		String name;
		name.format ("%d", slot);
		view->setName (name.text16 ());
		return view;
	}
};

// Row/column children laid out in a column of 10-pixel views.
std::string tops (const UView* view)
{
	std::string s;
	for (UView* child : view->getChildren ())
		s += (s.empty () ? "" : " ") + std::to_string (child->getFrame ().top);
	return s;
}

} // namespace

// Every change of the children lays the container out again; a view that is
// no subview is not removed and nothing is laid out.
TEST (URowColumn, LaysOutOnEveryChange)
{
	auto column = adoptPtr (new URowColumn (URect (), 0));
	auto* a = new UView (URect (0, 0, 10, 10), u"a");
	auto* b = new UView (URect (0, 0, 10, 10), u"b");
	auto* c = new UView (URect (0, 0, 10, 10), u"c");
	column->addView (a);
	column->addView (c);
	column->insertViewAt (b, 1);
	EXPECT_EQ (tops (column.get ()), "0 10 20");
	auto* d = new UView (URect (0, 0, 10, 10), u"d");
	EXPECT_TRUE (column->addViewBefore (d, a));
	EXPECT_EQ (names (column.get ()), "d a b c");
	EXPECT_EQ (tops (column.get ()), "0 10 20 30");

	ASSERT_TRUE (column->removeView (a));
	a->release ();
	EXPECT_EQ (tops (column.get ()), "0 10 20");
	EXPECT_EQ (column->getFrame ().getHeight (), 30);

	UView stranger (URect (0, 0, 10, 10));
	b->setFrame (URect (0, 99, 10, 109), false);
	EXPECT_FALSE (column->removeView (&stranger));
	EXPECT_EQ (tops (column.get ()), "0 99 20");
	column->setChildFrame (b, URect (0, 50, 10, 70), false);
	EXPECT_EQ (tops (column.get ()), "0 10 30");

	column->setMargins (2, 3, 0, 1);
	EXPECT_EQ (tops (column.get ()), "3 14 35");
	b->setFrame (URect (0, 99, 10, 109), false);
	column->attached (nullptr);
	EXPECT_EQ (tops (column.get ()), "3 14 25");
}

// The slots view shows the used slots and one empty slot after them, and
// keeps so as slots change.
TEST (USlotsView, ShowsUsedSlotsAndOneEmpty)
{
	struct Case
	{
		const char* slots;
		const char* shown;
	} cases[] = {
	    {"xx...", "0 1 2"},
	    {".....", "0"},
	    {"", ""},
	    {"x.x.x", "0 1 2 3 4"},
	    {"x.x..", "0 1 2 3"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.slots);
		Provider provider;
		provider.slots = c.slots;
		auto slots = adoptPtr (new USlotsView (URect (), 7, &provider));
		EXPECT_EQ (names (slots.get ()), c.shown);
	}

	auto parent = adoptPtr (new UView (URect (0, 0, 10, 10)));
	Provider provider;
	provider.slots = "xx...";
	auto* slots = new USlotsView (URect (), 7, &provider);
	parent->addView (slots);

	provider.slots = "xxx..";
	auto update = adoptPtr (new FMessage ("Update Slot"));
	update->setInt ("Index", 2);
	EXPECT_EQ (slots->handleMessage (update.get ()), 1);
	EXPECT_EQ (names (slots), "0 1 2 3");
	// The parent takes the slots view's size.
	EXPECT_EQ (parent->getFrame ().getHeight (), 40);
	EXPECT_EQ (parent->getFrame ().getWidth (), 50);

	provider.slots = "x....";
	EXPECT_TRUE (slots->updateSlot (1));
	EXPECT_EQ (names (slots), "0 1");
	EXPECT_EQ (parent->getFrame ().getHeight (), 20);

	EXPECT_FALSE (slots->updateSlot (5));
	EXPECT_FALSE (slots->updateSlot (-1));
	EXPECT_EQ (names (slots), "0 1");
}

class RackTest : public ::testing::Test
{
protected:
	IPtr<URackView> rack = adoptPtr (new URackView (URect (), 0, nullptr));
	std::vector<UExpandView*> views;

	void SetUp () override
	{
		for (const char8* name : {"eq", "dyn", "sends"})
		{
			auto* view = new UExpandView (URect (0, 0, 100, 16), UExpandView::kVertical, nullptr, name);
			view->setContentView (new UView (URect (0, 0, 100, 50)));
			rack->addView (view);
			views.push_back (view);
		}
	}
	std::string states () const
	{
		std::string s;
		for (UExpandView* v : rack->getExpandViews ())
			s += v->isExpanded () ? '1' : '0';
		return s;
	}
};

// The rack as an accordion: exclusive expansion, previous and next with
// wrapping, expansion by name and by bits.
TEST_F (RackTest, ExpandsAsAnAccordion)
{
	EXPECT_TRUE (rack->isAllCollapsed ());
	EXPECT_EQ (rack->getFirstExpandedIndex (), -1);
	rack->expandNext ();
	EXPECT_EQ (states (), "100");
	rack->expandPrevious ();
	EXPECT_EQ (states (), "001");
	rack->expandNext ();
	EXPECT_EQ (states (), "100");
	EXPECT_EQ (rack->getFirstExpanded (), views[0]);
	// The column follows the sections' extents.
	EXPECT_EQ (tops (rack.get ()), "0 66 82");

	EXPECT_TRUE (rack->setExpanded (u"dyn", true, false));
	EXPECT_EQ (states (), "110");
	EXPECT_TRUE (rack->setExpanded (u"sends", true, true));
	EXPECT_EQ (states (), "001");
	EXPECT_FALSE (rack->setExpanded (u"Sends", true, true));
	EXPECT_TRUE (rack->isExpanded (u"sends"));
	EXPECT_FALSE (rack->isExpanded (u"none"));
	EXPECT_EQ (rack->findExpandView (u"dyn"), views[1]);

	BitSet bits (3);
	bits.set (0);
	bits.set (2);
	rack->setExpandedStates (bits);
	EXPECT_EQ (states (), "101");
	rack->setAllExpanded (false);
	EXPECT_TRUE (rack->isAllCollapsed ());
	rack->expandFirstExclusively ();
	EXPECT_EQ (states (), "100");
	rack->expandExclusively (views[0], false);
	EXPECT_EQ (states (), "000");
}

// The expanded states go into the stored view state by storage name and
// come back; an expand view without an entry is collapsed.
TEST_F (RackTest, RestoresFromViewState)
{
	rack->expandExclusively (views[1], true);
	FAttributes stored;
	EXPECT_TRUE (rack->storeAttributes (stored));
	int32 v = -1;
	EXPECT_TRUE (stored.getInt32 ("dyn", v));
	EXPECT_EQ (v, 1);

	FAttributes a;
	a.setInt ("eq", 1);
	a.setInt ("dyn", 0);
	rack->expandExclusively (views[2], true);
	EXPECT_TRUE (rack->loadAttributes (a));
	EXPECT_EQ (states (), "100");

	// Through the window's view state: the rack is remembered.
	auto root = adoptPtr (new UView (URect (0, 0, 200, 200)));
	rack->addRef ();
	root->addView (rack.get ());
	FAttributes state;
	root->storeViewState (state);
	rack->setAllExpanded (true);
	EXPECT_TRUE (root->restoreViewState (state));
	EXPECT_EQ (states (), "100");
}

// A section that leaves the rack leaves its list, so the list never names a
// view the rack does not hold; the value hears a reset when a section tells
// the rack its state changed.
TEST_F (RackTest, ListFollowsTheChildrenAndValueHearsChanges)
{
	UExpandView* dyn = views[1];
	ASSERT_TRUE (rack->removeView (dyn));
	EXPECT_EQ (rack->getExpandViews ().size (), 2u);
	dyn->release ();
	rack->setAllExpanded (true);
	EXPECT_EQ (states (), "11");

	// Inserted views are not tracked; a clone starts without sections.
	rack->insertView (0, new UExpandView (URect (0, 0, 10, 10), UExpandView::kVertical, nullptr, "x"));
	EXPECT_EQ (rack->getExpandViews ().size (), 2u);
	auto copy = IPtr<URackView>::adopt (rack->clone ());
	EXPECT_TRUE (copy->getExpandViews ().empty ());

	auto value = adoptPtr (new UIntValue (0, 5));
	value->setValue (3);
	auto valued = adoptPtr (new URackView (URect (), 0, value.get ()));
	auto* section = new UExpandView (URect (0, 0, 10, 10), UExpandView::kVertical, nullptr, "s");
	valued->addView (section);
	section->setExpanded (true);
	EXPECT_EQ (value->getValue (), 0);
	auto aware = adoptPtr (new FMessage ("UExpandViewAware"));
	EXPECT_EQ (valued->handleMessage (aware.get ()), 1);
	EXPECT_EQ (section->findGroup (), valued.get ());
}

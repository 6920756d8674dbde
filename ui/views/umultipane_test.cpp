#include "ui/views/umultipane.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace
{

// A window of 400 x 300 holding a multi-pane of the style with three named
// panes that follow its size.
class MultiPaneTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	UMultiPane* tabs = nullptr;
	UView* pane[3] = {};

	void open (int32 style, const char16* const names[3] = nullptr, int32 width = 400, UValue* value = nullptr)
	{
		static const char16* const kNames[3] = {u"Inputs", u"Outputs", u"Studio"};
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 100 + width, 400), 0, u"Tabs"));
		window->open ();
		tabs = new UMultiPane (URect (0, 0, width, 300), style);
		if (value)
			tabs->setValue (value);
		for (int32 i = 0; i < 3; i++)
		{
			pane[i] = new UView (URect (0, 0, 100, 100));
			pane[i]->setName ((names ? names : kNames)[i]);
			pane[i]->setSizeMode (UView::kAttachLeft | UView::kAttachRight | UView::kAttachTop | UView::kAttachBottom);
			tabs->addView (pane[i]);
		}
		window->addView (tabs);
		window->redraw ();
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	UView* shown () const { return tabs->getFirstChild (); }
	void clickTab (int32 index)
	{
		URect tab;
		tabs->getTabRect (index, tab);
		tabs->onFrameMouseDown (UPoint (tab.left + 2, tab.top + 2));
	}
};

} // namespace

// Three panes: the first shows; the tab row is centred and three tabs wide;
// tabs, keys and the value switch the pane.
TEST_F (MultiPaneTest, SwitchesByTabKeyAndValue)
{
	auto value = adoptPtr (new UIntValue (0, 1));
	open (UMultiPane::kTabsTop, nullptr, 400, value.get ());
	EXPECT_EQ (tabs->getPaneCount (), 3);
	EXPECT_EQ (shown (), pane[0]);
	EXPECT_EQ (tabs->countChildren (), 1) << "only the active pane is a subview";
	EXPECT_GE (value->getMax (), 2) << "the value's range covers the panes";
	const URect& strip = tabs->getTabStrip ();
	EXPECT_GT (tabs->getTabWidth (), 18);
	EXPECT_EQ (strip.getWidth (), 3 * tabs->getTabWidth ());
	EXPECT_EQ (strip.left, (400 - strip.getWidth ()) / 2) << "centred";

	clickTab (2);
	EXPECT_EQ (shown (), pane[2]);
	EXPECT_EQ (value->getValue (), 2);

	struct Key
	{
		uint8 modifiers;
		int32 expected;
	} keys[] = {{kCommandModifier, 0}, {kCommandModifier, 1}, {kCommandModifier | kShiftModifier, 0},
	            {kCommandModifier | kShiftModifier, 2}};
	for (const Key& k : keys)
	{
		EXPECT_TRUE (tabs->onKeyDown (UKeyCode (0, kVKeyTab, k.modifiers)));
		EXPECT_EQ (tabs->getActivePane (), k.expected);
		EXPECT_EQ (shown (), pane[k.expected]);
	}

	value->setValue (1);
	tabs->updateFrom (value.get (), 1);
	EXPECT_EQ (shown (), pane[1]) << "the model chooses";
	value->setEnabled (false);
	clickTab (0);
	EXPECT_EQ (shown (), pane[1]) << "a disabled value holds the pane";
	window->redraw (); // the theme's tabs and pane frame draw

	// Removing the shown pane shows the first again.
	EXPECT_TRUE (tabs->removeView (pane[1]));
	EXPECT_EQ (shown (), pane[0]);
	EXPECT_EQ (tabs->getPaneCount (), 2);
	pane[1]->release ();
}

// Long names share the width; hidden panes follow size changes.
TEST_F (MultiPaneTest, TabsShareANarrowViewAndHiddenPanesFollowItsSize)
{
	static const char16* const kLong[3] = {u"A very long pane name indeed", u"Another very long pane name",
	                                       u"The third long pane name"};
	open (UMultiPane::kTabsTop, kLong, 150);
	EXPECT_EQ (tabs->getTabWidth (), 150 / 3);
	window->redraw (); // shortened names

	const URect before = pane[2]->getFrame ();
	tabs->setFrame (URect (0, 0, 200, 340), true);
	EXPECT_EQ (pane[2]->getFrame ().getWidth (), before.getWidth () + 50) << "resized while hidden";
	EXPECT_EQ (pane[2]->getFrame ().getHeight (), before.getHeight () + 40);
	tabs->setActivePane (2);
	EXPECT_EQ (shown ()->getFrame (), pane[2]->getFrame ());
}

// With respectValue the bound value picks the pane when the view attaches.
TEST_F (MultiPaneTest, TheValueDecidesOnAttach)
{
	auto value = adoptPtr (new UIntValue (0, 2));
	value->setValue (2);
	open (UMultiPane::kTabsTop | UMultiPane::kRespectValue, nullptr, 400, value.get ());
	EXPECT_EQ (shown (), pane[2]);
	EXPECT_EQ (tabs->getActivePane (), 2);
}

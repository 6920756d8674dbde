#include "editors/timeviews/pstatuslineitem.h"

#include "core/fmessage.h"
#include "ui/values/uintvalue.h"
#include "ui/values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

// The width rules: the raster adds the wanted width's own remainder (no
// rounding), expand-only never shrinks.
TEST (PStatusLineItem, WidthRules)
{
	const struct
	{
		int32 wanted, current;
		uint32 style;
		int32 expected;
	} cases[] = {
	    {37, 0, PStatusLineItem::kRasterWidth, 44},
	    {40, 0, PStatusLineItem::kRasterWidth, 40},
	    {37, 80, 0, 37},
	    {37, 80, PStatusLineItem::kExpandOnly, 80},
	    {90, 80, PStatusLineItem::kExpandOnly, 90},
	    {37, 40, PStatusLineItem::kExpandOnly | PStatusLineItem::kRasterWidth, 44},
	};
	for (const auto& c : cases)
		EXPECT_EQ (PStatusLineItem::widthFor (c.wanted, c.current, c.style, 10), c.expected)
		    << c.wanted << " " << c.current << " " << c.style;
}

// The item widens with a longer value, turns to the worry colour while the
// worry value is on and back, and lets the wheel pass.
TEST (PStatusLineItem, FollowsItsValueAndWorryValue)
{
	uitest::HeadlessScope scope;
	auto text = adoptPtr (new UStringValue (u"12 min"));
	auto worry = adoptPtr (new UIntValue (0, 1));
	auto item = adoptPtr (new PStatusLineItem (URect (0, 0, 10, 22), u"Record Time", text.get (), worry.get (), 0));
	const int32 before = item->getFrame ().getWidth ();
	EXPECT_EQ (before, item->wantedWidth ());
	text->setText (u"1234 min of 2 channels");
	item->updateFrom (text.get (), 1);
	EXPECT_GT (item->getFrame ().getWidth (), before);
	const uint32 quiet = item->getValueFont ().getColor ().getARGB ();
	worry->setValue (1);
	item->updateFrom (worry.get (), 1);
	EXPECT_TRUE (item->isWorrying ());
	EXPECT_EQ (item->getValueFont ().getColor ().getARGB (), 0xFFFFA500u);
	EXPECT_EQ (item->getTitleFont ().getColor ().getARGB (), 0xFFFFA500u);
	worry->setValue (0);
	item->updateFrom (worry.get (), 1);
	EXPECT_EQ (item->getValueFont ().getColor ().getARGB (), quiet);
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	EXPECT_EQ (item->handleMessage (wheel.get ()), 0);
}

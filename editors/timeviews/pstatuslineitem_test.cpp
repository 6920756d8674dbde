#include "editors/timeviews/pstatuslineitem.h"

#include "core/fmessage.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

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

// A field whose value is a view: as wide as its title, three margins and
// the view, which sits at its right edge keeping its size.
TEST (PStatusLineCustomItem, HoldsItsViewAtTheRight)
{
	uitest::HeadlessScope scope;
	auto* view = new UView (URect (0, 0, 40, 18));
	auto item = adoptPtr (new PStatusLineCustomItem (URect (0, 0, 10, 22), u"Input", view, 0));
	const int32 margin = PStatusLineItem::skinSize ("statusview.item.margin.x");
	const int32 title = item->getTitleFont ().getStringWidth (u"Input");
	EXPECT_EQ (item->getCustomView (), view);
	EXPECT_EQ (view->getParent (), item.get ());
	EXPECT_EQ (item->getFrame ().getWidth (), title + 3 * margin + 40);
	EXPECT_EQ (view->getFrame (), URect (title + 2 * margin, 0, title + 2 * margin + 40, 18));
	auto bare = adoptPtr (new PStatusLineCustomItem (URect (0, 0, 10, 22), u"Input", nullptr, 0));
	EXPECT_EQ (bare->getFrame ().getWidth (), title + 3 * margin);
}

// The status line's last field takes the rest of the line: a value longer
// than that is cut in the middle (every space kept) and shown whole as the
// tooltip; the line's other fields keep their widths at every line width.
TEST (PStatusLineItem, LastFieldTakesTheRestAndShortensItsValue)
{
	uitest::HeadlessScope scope;
	const char16* path = u"/home/engineer/Recordings/A Long Project Name/Concert Recording 2026/Audio";
	auto folder = adoptPtr (new UStringValue (path));
	auto format = adoptPtr (new UStringValue (u"48 kHz - 24 Bit"));
	auto outer = adoptPtr (new UView (URect (0, 0, 2000, 22)));
	auto* line = new URowColumn (URect (0, 0, 2000, 22), UViewLayouter::kHorizontal | UViewLayouter::kFitInParentAttached);
	line->setSizeMode (UView::kSizeModeMask);
	outer->addView (line);
	auto* fixed = new PStatusLineItem (URect (0, 0, 10, 22), u"Record Format", format.get (), nullptr, 0);
	fixed->setSizeMode (UView::kAttachLeft | UView::kAttachTop);
	line->addView (fixed);
	auto* last = new PStatusLineItem (URect (0, 0, 10, 22), u"Record Folder", folder.get (), nullptr,
	                                  PStatusLineItem::kShortenMiddle);
	last->setSizeMode (UView::kAttachLeft | UView::kAttachRight | UView::kAttachTop);
	last->setTooltip (u"Open the record folder");
	line->addView (last);
	const int32 fixedWidth = fixed->wantedWidth ();
	for (int32 width : {2000, 700, 400, 200})
	{
		outer->setFrame (URect (0, 0, width, 22), false);
		EXPECT_EQ (fixed->getFrame ().getWidth (), fixedWidth) << width;
		EXPECT_EQ (last->getFrame ().left, fixedWidth) << width;
		EXPECT_EQ (last->getFrame ().right, std::max (width, fixedWidth)) << width;
		const std::string shown (last->shownValue (last->getWidth ()).text8 ());
		String tip;
		last->getTooltip (tip);
		// The tooltip handler asks with the point under the mouse: the same.
		String asked;
		last->getTooltip (asked, UPoint (5, 5));
		EXPECT_EQ (std::string (asked.text8 ()), std::string (tip.text8 ())) << width;
		if (last->wantedWidth () <= last->getWidth ())
		{
			EXPECT_EQ (shown, std::string (String (path).text8 ())) << width;
			EXPECT_EQ (std::string (tip.text8 ()), "Open the record folder") << width;
			continue;
		}
		// No room at all: nothing of the value, the tooltip still whole.
		EXPECT_TRUE (last->getWidth () == 0 ? shown.empty () : shown.find ("...") != std::string::npos) << width;
		if (last->getWidth () > 0)
		{
			EXPECT_LE (last->getValueFont ().getStringWidth (String (shown.c_str ()).text16 ()) +
			               last->getTitleFont ().getStringWidth (u"Record Folder"),
			           last->getWidth ())
			    << width;
		}
		EXPECT_EQ (std::string (tip.text8 ()), std::string (String (path).text8 ())) << width;
	}
}

// A line too narrow for every field and the folder's least drops the
// ranked fields, lowest rank first, and shows them again as it widens; a
// dropped field whose value changes stays out; the unranked field and the
// folder are always there, side by side from the line's start.
TEST (PStatusLineItem, NarrowLineDropsTheLowestRanksFirst)
{
	uitest::HeadlessScope scope;
	auto time = adoptPtr (new UStringValue (u"40 hours 09 mins"));
	auto rate = adoptPtr (new UStringValue (u"30 fps"));
	auto law = adoptPtr (new UStringValue (u"Equal Power"));
	auto folder = adoptPtr (new UStringValue (u"/home/engineer/Recordings/Concert Recording 2026/Audio"));
	auto outer = adoptPtr (new UView (URect (0, 0, 2000, 22)));
	auto* line = new URowColumn (URect (0, 0, 2000, 22), UViewLayouter::kHorizontal | UViewLayouter::kFitInParentAttached);
	line->setSizeMode (UView::kSizeModeMask);
	outer->addView (line);
	auto add = [line] (const char16* title, UValue* value, int32 rank, uint32 style) {
		auto* item = new PStatusLineItem (URect (0, 0, 10, 22), title, value, nullptr, style);
		item->setSizeMode (UView::kAttachLeft | UView::kAttachTop | (style ? uint32 (UView::kAttachRight) : 0u));
		item->setDropRank (rank);
		line->addView (item);
		return item;
	};
	PStatusLineItem* fixed = add (u"Record Time", time.get (), 0, 0);
	PStatusLineItem* frameRate = add (u"Frame Rate", rate.get (), 2, 0);
	PStatusLineItem* panLaw = add (u"Pan Law", law.get (), 1, 0);
	PStatusLineItem* last = add (u"Record Folder", folder.get (), 0, PStatusLineItem::kShortenMiddle);
	const int32 least = last->leastRestWidth ();
	const int32 a = fixed->wantedWidth (), b = frameRate->wantedWidth (), c = panLaw->wantedWidth ();
	EXPECT_LT (least, last->wantedWidth ());
	const struct
	{
		int32 width;
		bool rateShown, lawShown;
	} cases[] = {
	    {a + b + c + least, true, true},
	    {a + b + c + least - 1, true, false},
	    {a + b + least, true, false},
	    {a + b + least - 1, false, false},
	    {a + least / 2, false, false}, // the folder gets what is left
	    {a + b + c + least + 300, true, true},
	};
	for (const auto& k : cases)
	{
		outer->setFrame (URect (0, 0, k.width, 22), false);
		EXPECT_EQ (!frameRate->isDropped (), k.rateShown) << k.width;
		EXPECT_EQ (!panLaw->isDropped (), k.lawShown) << k.width;
		EXPECT_EQ (frameRate->isShown (), k.rateShown) << k.width;
		EXPECT_EQ (panLaw->isShown (), k.lawShown) << k.width;
		EXPECT_EQ (fixed->getFrame (), URect (0, 0, a, 22)) << k.width;
		const int32 others = a + (k.rateShown ? b : 0) + (k.lawShown ? c : 0);
		EXPECT_EQ (last->getFrame ().left, others) << k.width;
		EXPECT_EQ (last->getFrame ().right, std::max (k.width, others)) << k.width;
		if (k.rateShown)
		{
			EXPECT_EQ (frameRate->getFrame ().getWidth (), b) << k.width;
		}
	}
	// The folder's tooltip names the dropped fields, in the line's order.
	const struct
	{
		int32 width;
		const char8* hidden;
	} tips[] = {
	    {a + b + c + least, nullptr},
	    {a + b + least, "Hidden for lack of room: Pan Law"},
	    {a + least, "Hidden for lack of room: Frame Rate, Pan Law"},
	};
	for (const auto& k : tips)
	{
		outer->setFrame (URect (0, 0, k.width, 22), false);
		String tip;
		last->getTooltip (tip, UPoint (5, 5));
		const std::string text (tip.text8 ());
		if (!k.hidden)
		{
			EXPECT_EQ (text.find ("Hidden"), std::string::npos) << k.width;
			continue;
		}
		// The whole path (shortened on the line) comes first, the note after it.
		const std::string whole (String (folder->getText ()).text8 ());
		EXPECT_EQ (text.substr (text.size () - std::strlen (k.hidden)), std::string (k.hidden)) << k.width;
		EXPECT_EQ (text.find (whole), 0u) << k.width;
	}

	// Dropped, a longer value leaves the field out of the line.
	outer->setFrame (URect (0, 0, a + least, 22), false);
	EXPECT_TRUE (panLaw->isDropped ());
	law->setText (u"-3 dB Equal Power");
	panLaw->updateFrom (law.get (), 1);
	EXPECT_EQ (panLaw->getFrame ().getWidth (), 0);
	EXPECT_EQ (last->getFrame ().right, a + least);
}

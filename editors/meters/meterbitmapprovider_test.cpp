#include "editors/meters/meterbitmapprovider.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/metertestsupport.h"
#include "editors/meters/ppmtranslator.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// A digits font of 5 x 7 cells, every cell inked: "8" is 7 rows high.
constexpr const char* kMeterFont = R"(<bitmapfont name="bfMPAlphabetLCD57A50" bitmap="digits" chars="0123456789" columns="10"/>)";
constexpr const char* kDigitalColors = R"(
 <propertycollection name="PreferenceMeterColors">
  <property name="0" value="#FF0000"/><property name="pos 0.25" value="#FFFF00"/>
  <property name="unnamed" value="#123456"/><property name="1" value="#00FF00"/>
 </propertycollection>)";

struct MeterBitmapTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {0};
	vdtest::TempFolder temp;
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;
	IPtr<UpdateHandler> handler;

	void SetUp () override
	{
		if (!UpdateHandler::current ())
			handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		previousWizard = UIWizard::setCurrent (&wizard);
		FDefaultPool::instance ().removeGroup (MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsVersion);
	}
	void TearDown () override
	{
		FDefaultPool::instance ().removeGroup (MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsVersion);
		UIWizard::setCurrent (previousWizard);
	}

	void loadSkin (bool withFont)
	{
		metertest::loadMeterSkin (wizard, temp.path () / "Skin", std::string (withFont ? kMeterFont : "") + kDigitalColors,
		                          {{"digits", 50, 7, 0xFFFFFFFFu}, {"bmBigMeterOverlay", 12, 12, 0x80000000u}});
	}

	static IPtr<CBreakPointSet> plainSet (int32 mode, uint32 argb)
	{
		auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (mode));
		set->append (new CColorBreakPoint (UColor (argb), 0, 0.5f));
		return set;
	}

	static std::set<int32> rowsNot (UBitmap& bitmap, int32 x, uint32 word)
	{
		std::set<int32> rows;
		for (int32 y = 0; y < bitmap.getHeight (); y++)
			if (uitest::pixelAt (bitmap, x, y) != word)
				rows.insert (y);
		return rows;
	}
};

uint32 meterRed (uint32 word)
{
	return (word >> 16) & 0xFF;
}

} // namespace

TEST_F (MeterBitmapTest, GradientFadesBetweenPointsAndHoldsBeyondThem)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (10, 100), 0));
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (0));
	set->append (new CDualColorBreakPoint (UColor (0xFFFF0000), UColor (0xFFFFFF00), 0, 0.2f));
	set->append (new CDualColorBreakPoint (UColor (0xFF00FF00), UColor (0xFF00FF00), 0, 0.6f));
	{
		UOffscreen device (bitmap.get ());
		MeterBitmapProvider::drawGradient (device, URect (0, 0, 10, 100), set.get ());
	}
	const struct
	{
		int32 row;
		uint32 word;
	} rows[] = {{0, 0xFFFF0000}, {19, 0xFFFF0000}, {20, 0xFFFFFF00}, {60, 0xFF00FF00}, {61, 0xFF00FF00}, {99, 0xFF00FF00}};
	for (const auto& r : rows)
		for (int32 x : {0, 9})
			EXPECT_EQ (uitest::pixelAt (*bitmap, x, r.row), r.word) << "row " << r.row;
	// Halfway between the points: half the red gone, green full.
	const uint32 middle = uitest::pixelAt (*bitmap, 5, 40);
	EXPECT_NEAR (double (meterRed (middle)), 127.5, 1.0);
	EXPECT_EQ ((middle >> 8) & 0xFF, 0xFFu);
	// Rows fall monotonically in red through the fade.
	for (int32 y = 21; y <= 60; y++)
		EXPECT_LE (meterRed (uitest::pixelAt (*bitmap, 0, y)), meterRed (uitest::pixelAt (*bitmap, 0, y - 1)));

	// A single point paints its colour over the whole height.
	auto single = IPtr<UBitmap>::adopt (new UBitmap (UPoint (4, 50), 0));
	{
		UOffscreen device (single.get ());
		MeterBitmapProvider::drawGradient (device, URect (0, 0, 4, 50), plainSet (0, 0xFF3366CC).get ());
	}
	EXPECT_TRUE (rowsNot (*single, 2, 0xFF3366CC).empty ());
	// No set, or an empty one: nothing drawn.
	auto empty = IPtr<UBitmap>::adopt (new UBitmap (UPoint (4, 4), 0));
	{
		UOffscreen device (empty.get ());
		CBreakPointSet none;
		MeterBitmapProvider::drawGradient (device, URect (0, 0, 4, 4), &none);
		MeterBitmapProvider::drawGradient (device, URect (0, 0, 4, 4), nullptr);
	}
	EXPECT_EQ (uitest::pixelAt (*empty, 1, 1), 0u);
}

TEST_F (MeterBitmapTest, NarrowMeterShowsTheOneTickOfItsZeroMark)
{
	loadSkin (true);
	MeterBitmapProvider provider;
	provider.getDefinition ().addSet (plainSet (1001, 0xFFFFFFFF).detach ());
	auto bitmap = IPtr<UBitmap>::adopt (provider.createMeterBitmap (URect (0, 0, 10, 200), 1001, 0));
	ASSERT_TRUE (bitmap);
	EXPECT_EQ (bitmap->getWidth (), 10);
	EXPECT_EQ (bitmap->getHeight (), 200);
	const int32 zeroRow = int32 ((1.0 - meterLevelFromDb (1001, 0.0)) * 200 + 0.5);
	EXPECT_EQ (rowsNot (*bitmap, 5, 0xFFFFFFFF), std::set<int32> {zeroRow});
	// The tick is black at a quarter alpha over the colour.
	EXPECT_NEAR (double (meterRed (uitest::pixelAt (*bitmap, 5, zeroRow))), 255.0 * 0.75, 2.0);

	// Wide enough for labels: a tick for every counted mark below the "0"
	// mark, 10 rows apart at least, no labels.
	auto wide = IPtr<UBitmap>::adopt (provider.createMeterBitmap (URect (0, 0, 40, 300), 1001, 0));
	ASSERT_TRUE (wide);
	const std::set<int32> ticks = rowsNot (*wide, 1, 0xFFFFFFFF);
	EXPECT_GT (ticks.size (), size_t (4));
	EXPECT_EQ (*ticks.begin (), int32 ((1.0 - meterLevelFromDb (1001, 0.0)) * 300 + 0.5));
	// No figure in the bitmap, but its ticks leave the figures' gap: the
	// black figures drawn over the lit bar never have a tick through them.
	for (int32 x : {1, 38})
		EXPECT_EQ (rowsNot (*wide, x, 0xFFFFFFFF), ticks) << x;
	auto figuresClear = [&provider] (UBitmap& meter, int32 w) {
		auto labels = IPtr<UBitmap>::adopt (provider.createLabelBitmap (URect (0, 0, w, 300), 1001));
		int32 figureInk = 0;
		for (int32 y = 0; labels && y < 300; y++)
			for (int32 x = 0; x < w; x++)
				if (uitest::pixelAt (*labels, x, y) != 0u)
				{
					figureInk++;
					EXPECT_EQ (uitest::pixelAt (meter, x, y), 0xFFFFFFFFu) << "a tick under a figure at " << x << "," << y;
				}
		return figureInk;
	};
	EXPECT_GT (figuresClear (*wide, 40), 7 * 5 * 3);
	// Room for a two-digit figure and a column either side is room for
	// labels: the ticks give way to the figures, which here take the whole
	// width (as on a narrow scale), so no tick stands off a mark's row.
	auto twelve = IPtr<UBitmap>::adopt (provider.createMeterBitmap (URect (0, 0, 12, 300), 1001, 0));
	ASSERT_TRUE (twelve);
	std::set<int32> twelveTicks;
	for (int32 x = 0; x < 12; x++)
		for (int32 y : rowsNot (*twelve, x, 0xFFFFFFFF))
			twelveTicks.insert (y);
	EXPECT_TRUE (std::includes (ticks.begin (), ticks.end (), twelveTicks.begin (), twelveTicks.end ()));
	EXPECT_GT (figuresClear (*twelve, 12), 7 * 5 * 3);
}

TEST_F (MeterBitmapTest, ScaleBitmapLabelsFromTheZeroMarkDown)
{
	loadSkin (true);
	MeterBitmapProvider provider;
	auto scale = IPtr<UBitmap>::adopt (provider.createScaleBitmap (URect (0, 0, 40, 300), 1001));
	ASSERT_TRUE (scale);
	// The first tick (the top label) is the "0" mark; the "3" above it is
	// not drawn: nothing above that row.
	const int32 zeroRow = int32 ((1.0 - meterLevelFromDb (1001, 0.0)) * 300 + 0.5);
	for (int32 y = 0; y < zeroRow - 4; y++)
		for (int32 x = 0; x < 40; x++)
			ASSERT_EQ (uitest::pixelAt (*scale, x, y), 0u) << x << "," << y;
	// A tick at the left edge of the "0" row, a gap around its label.
	EXPECT_NE (uitest::pixelAt (*scale, 0, zeroRow), 0u);
	EXPECT_EQ (uitest::pixelAt (*scale, 20, zeroRow), 0xFFFFFFFFu) << "the label's ink";
	EXPECT_GT (provider.getLastLabelRow (), zeroRow);
	// Labels keep 10 rows apart: the left-edge ticks.
	std::vector<int32> tickRows;
	for (int32 y = 0; y < 300; y++)
		if (uitest::pixelAt (*scale, 0, y) != 0)
			tickRows.push_back (y);
	ASSERT_GT (tickRows.size (), size_t (2));
	for (size_t i = 1; i < tickRows.size (); i++)
		EXPECT_GE (tickRows[i] - tickRows[i - 1], 10 + 4);
}

TEST_F (MeterBitmapTest, LabelBitmapHoldsTheScaleFiguresInBlackAlone)
{
	// The figures a meter draws over its lit bar: at the scale bitmap's
	// label pixels and nowhere else, black at the glyph's alpha.
	loadSkin (true);
	MeterBitmapProvider provider;
	for (const URect& rect : {URect (0, 0, 40, 300), URect (0, 0, 300, 40)})
	{
		auto scale = IPtr<UBitmap>::adopt (provider.createScaleBitmap (rect, 1001));
		auto labels = IPtr<UBitmap>::adopt (provider.createLabelBitmap (rect, 1001));
		ASSERT_TRUE (scale && labels);
		ASSERT_EQ (labels->getWidth (), rect.getWidth ());
		ASSERT_EQ (labels->getHeight (), rect.getHeight ());
		int32 inked = 0;
		for (int32 y = 0; y < labels->getHeight (); y++)
			for (int32 x = 0; x < labels->getWidth (); x++)
			{
				const uint32 figure = uitest::pixelAt (*labels, x, y);
				const uint32 white = uitest::pixelAt (*scale, x, y);
				if (white == 0xFFFFFFFFu)
				{
					ASSERT_EQ (figure, 0xFF000000u) << x << "," << y;
					inked++;
				}
				else
					ASSERT_EQ (figure, 0u) << "no tick, no other pixel at " << x << "," << y;
			}
		EXPECT_GT (inked, 7 * 5 * 3) << "several figures";
	}
	// Too narrow for labels: a clear bitmap.
	auto narrow = IPtr<UBitmap>::adopt (provider.createLabelBitmap (URect (0, 0, 10, 200), 1001));
	ASSERT_TRUE (narrow);
	for (int32 y = 0; y < 200; y++)
		ASSERT_EQ (uitest::pixelAt (*narrow, 5, y), 0u) << y;
}

// A narrow strip's meter (16 pixels, the cells here 5 wide) keeps its
// figures: every counted mark's label, 10 rows apart, with no room left
// for ticks beside a two-digit one, whose rows then hold the figure alone.
TEST_F (MeterBitmapTest, NarrowScaleKeepsItsFiguresWithoutTheirTicks)
{
	loadSkin (true);
	MeterBitmapProvider provider;
	auto wide = IPtr<UBitmap>::adopt (provider.createScaleBitmap (URect (0, 0, 40, 200), 1001));
	auto narrow = IPtr<UBitmap>::adopt (provider.createScaleBitmap (URect (0, 0, 16, 200), 1001));
	auto labels = IPtr<UBitmap>::adopt (provider.createLabelBitmap (URect (0, 0, 16, 200), 1001));
	ASSERT_TRUE (wide && narrow && labels);
	// The label rows: those whose middle column is ink.
	auto inkRows = [] (UBitmap& bitmap, int32 x) {
		std::set<int32> rows;
		for (int32 y = 0; y < bitmap.getHeight (); y++)
			if (uitest::pixelAt (bitmap, x, y) == 0xFFFFFFFFu)
				rows.insert (y);
		return rows;
	};
	const std::set<int32> figures = inkRows (*narrow, 8);
	EXPECT_EQ (figures, inkRows (*wide, 20)) << "the same figures at the same rows as a wide scale";
	EXPECT_GE (figures.size (), size_t (4 * 7)) << "several figures";
	// Nothing but the figures' ink in the narrow scale's outer columns where
	// a figure of two digits stands (its ticks have no room there).
	const int32 zeroRow = int32 ((1.0 - meterLevelFromDb (1001, 0.0)) * 200 + 0.5);
	int32 inkedOuter = 0;
	for (int32 y = zeroRow + 12; y < 200; y++)
		inkedOuter += uitest::pixelAt (*narrow, 0, y) != 0u ? 1 : 0;
	EXPECT_EQ (inkedOuter, 0) << "no tick through the two-digit figures";
	// The same figures in black for the lit part.
	for (int32 y : figures)
		EXPECT_EQ (uitest::pixelAt (*labels, 8, y), 0xFF000000u) << y;
}

TEST_F (MeterBitmapTest, HorizontalMetersTurnWithTheBottomToTheLeft)
{
	loadSkin (false);
	MeterBitmapProvider provider;
	auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (1001));
	set->append (new CDualColorBreakPoint (UColor (0xFFFF0000), UColor (0xFF0000FF), 0, 0.5f));
	provider.getDefinition ().addSet (set.detach ());
	auto upright = IPtr<UBitmap>::adopt (provider.createMeterBitmap (URect (0, 0, 10, 200), 1001, 0));
	ASSERT_TRUE (upright);
	EXPECT_EQ (upright->getWidth (), 10);
	auto turned = IPtr<UBitmap>::adopt (provider.createMeterBitmap (URect (0, 0, 200, 10), 1001, 0));
	ASSERT_TRUE (turned);
	EXPECT_EQ (turned->getWidth (), 200);
	EXPECT_EQ (turned->getHeight (), 10);
	// The bottom (blue) at the left, the top (red) at the right.
	EXPECT_EQ (uitest::pixelAt (*turned, 0, 5), 0xFF0000FFu);
	EXPECT_EQ (uitest::pixelAt (*turned, 199, 5), 0xFFFF0000u);
	for (int32 x = 0; x < 200; x += 13)
		EXPECT_EQ (uitest::pixelAt (*turned, x, 3), uitest::pixelAt (*upright, 3, 199 - x)) << x;
	// An empty rectangle gives nothing.
	EXPECT_EQ (provider.createMeterBitmap (URect (0, 0, 0, 10), 1001, 0), nullptr);
	// The overlay keeps the skin bitmap's margins; none without the bitmap.
	auto overlay = IPtr<UBitmap>::adopt (provider.createOverlayBitmap (URect (0, 0, 30, 40)));
	ASSERT_TRUE (overlay);
	EXPECT_EQ (overlay->getWidth (), 30);
	EXPECT_NE (uitest::pixelAt (*overlay, 15, 20), 0u);
}

TEST_F (MeterBitmapTest, DefaultPointsFollowZonesAndSkinColours)
{
	loadSkin (false);
	// K-20: critical at the top, critical/critical2 at the 4 mark,
	// optimal/optimal2 at the 0 mark, low at the bottom.
	CBreakPointSet k20 (5);
	fillDefaultBreakPoints (&k20, 5);
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	const struct
	{
		double position;
		uint32 upper;
		uint32 lower;
	} expected[] = {{0.0, 0xFFFF0000, 0xFFFF0000},
	                {1.0 - standard->calcLevelFromDbFor (5, 0, -16.0), 0xFFFF0000, 0xFFFF8000},
	                {1.0 - standard->calcLevelFromDbFor (5, 0, -20.0), 0xFFFFFF00, 0xFF80FF00},
	                {1.0, 0xFF00FF00, 0xFF00FF00}};
	ASSERT_EQ (k20.size (), 4);
	for (int32 i = 0; i < 4; i++)
	{
		auto* point = FCast<CDualColorBreakPoint> (k20.pointAt (i));
		ASSERT_NE (point, nullptr);
		EXPECT_NEAR (point->getPosition (), expected[i].position, 1e-6) << i;
		EXPECT_EQ (point->getFirstColor ().getARGB (), expected[i].upper) << i;
		EXPECT_EQ (point->getSecondColor ().getARGB (), expected[i].lower) << i;
	}
	// The digital scale from "PreferenceMeterColors": names read as
	// numbers; one without a number is left out.
	CBreakPointSet digital (0);
	fillDefaultBreakPoints (&digital, 0);
	ASSERT_EQ (digital.size (), 3);
	EXPECT_EQ (digital.pointAt (1)->getPosition (), 0.25f);
	EXPECT_EQ (digital.pointAt (2)->getPosition (), 1.0f);
	// The DIN zone's kind 1024 is a critical zone with the shading bit: two
	// points (the top one at reading 9, beyond the scale's top), then low.
	CBreakPointSet din (1);
	fillDefaultBreakPoints (&din, 1);
	ASSERT_EQ (din.size (), 3);
	EXPECT_EQ (din.pointAt (0)->getPosition (), 0.0f);
	EXPECT_NEAR (din.pointAt (1)->getPosition (), 1.0 - standard->calcLevelFromDbFor (1, 0, -9.0), 1e-6);
}

TEST_F (MeterBitmapTest, DefaultsWithoutSkinColours)
{
	// No skin: the digital scale gets one green point at the top, the others
	// nothing (no colours to make points of).
	CBreakPointSet digital (0);
	digital.append (new CColorBreakPoint (UColor (1), 0, 0.5f));
	fillDefaultBreakPoints (&digital, 0);
	ASSERT_EQ (digital.size (), 1);
	EXPECT_EQ (digital.pointAt (0)->getPosition (), 0.0f);
	EXPECT_EQ (FCast<CColorBreakPoint> (digital.pointAt (0))->getColor ().getARGB (), 0xFF00FF00u);
	CBreakPointSet k14 (6);
	fillDefaultBreakPoints (&k14, 6);
	EXPECT_EQ (k14.size (), 0);
}

TEST_F (MeterBitmapTest, DefinitionStoresAndReloadsItsSets)
{
	loadSkin (false);
	MeterDefinition definition;
	for (int32 mode : {0, 5, 1001})
		definition.createSet (mode);
	definition.findSet (5, false)->pointAt (0)->setPosition (0.125f);
	EXPECT_EQ (definition.countSets (), 3);
	// Creating again replaces the set of the type.
	definition.createSet (1001);
	EXPECT_EQ (definition.countSets (), 3);
	EXPECT_EQ (definition.findSet (2, false), nullptr);
	ASSERT_TRUE (definition.save ());

	// The settings file's form: the pool's attribute form written as XML
	// and read into a fresh pool holds the same sets.
	{
		FAttributes out;
		ASSERT_TRUE (FDefaultPool::instance ().storeAttributes (out));
		FMemoryStream stream;
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (FDefaultPool::kRootName, out);
		stream.rewind ();
		FAttributes in;
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		ASSERT_TRUE (reader.readSet (FDefaultPool::kRootName, in));
		FDefaultPool fresh;
		fresh.loadAttributes (in);
		auto* array = FCast<CmArray> (static_cast<FObject*> (fresh.getObject (
		    MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsKey, "CmArray", MeterDefinition::kSettingsVersion)));
		ASSERT_NE (array, nullptr);
		ASSERT_EQ (array->size (), 3);
		auto* k20 = FCast<CBreakPointSet> (static_cast<FObject*> (array->at (1)));
		ASSERT_NE (k20, nullptr);
		EXPECT_EQ (k20->getMode (), 5);
		EXPECT_EQ (k20->pointAt (0)->getPosition (), 0.125f);
		EXPECT_EQ (k20->size (), definition.findSet (5, false)->size ());
	}

	MeterDefinition reloaded;
	ASSERT_TRUE (reloaded.load ());
	ASSERT_EQ (reloaded.countSets (), 3);
	EXPECT_EQ (reloaded.findSet (5, false)->pointAt (0)->getPosition (), 0.125f);
	EXPECT_EQ (reloaded.findSet (0, false)->size (), definition.findSet (0, false)->size ());

	// A stored empty array, or something else, is ignored.
	FDefaultPool::instance ().setObject (MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsKey, new CmArray,
	                                     MeterDefinition::kSettingsVersion);
	EXPECT_FALSE (reloaded.load ());
	EXPECT_EQ (reloaded.countSets (), 3);
	FDefaultPool::instance ().setObject (MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsKey,
	                                     new CColorBreakPoint, MeterDefinition::kSettingsVersion);
	EXPECT_FALSE (reloaded.load ());

	// Copies out and in.
	CmArray copies;
	copies.ownership = CmContainer::kOwns;
	reloaded.copyInto (&copies);
	ASSERT_EQ (copies.size (), 3);
	EXPECT_NE (copies.at (0), reloaded.setAt (0));
	FCast<CBreakPointSet> (static_cast<FObject*> (copies.at (1)))->pointAt (0)->setPosition (0.5f);
	definition.assign (copies);
	EXPECT_EQ (definition.findSet (5, false)->pointAt (0)->getPosition (), 0.5f);
	EXPECT_FALSE (definition.addSet (nullptr));
}

TEST_F (MeterBitmapTest, CachedBitmapsAreSharedByNameUntilReleased)
{
	loadSkin (false);
	char8 name[64];
	CachedMeterBitmapPtr::nameOf (name, 12, 300, false);
	EXPECT_STREQ (name, "VUMeter-12-300-0");
	CachedMeterBitmapPtr::nameOf (name, 12, 300, true);
	EXPECT_STREQ (name, "VUMeter-12-300-1");
	CachedMeterBitmapPtr::nameOf (name, 12, 300, MeterBitmapProvider::kLabelsKind);
	EXPECT_STREQ (name, "VUMeter-12-300-2");
	const int32 before = MeterBitmapProvider::countCachedBitmaps ();
	{
		CachedMeterBitmapPtr first (false), second (false), scale (true);
		UBitmap* a = first.get (12, 300);
		ASSERT_NE (a, nullptr);
		EXPECT_EQ (second.get (12, 300), a);
		EXPECT_EQ (MeterBitmapProvider::findCachedBitmap ("VUMeter-12-300-0"), a);
		UBitmap* s = scale.get (12, 300);
		ASSERT_NE (s, nullptr);
		EXPECT_NE (s, a);
		EXPECT_EQ (MeterBitmapProvider::countCachedBitmaps (), before + 2);
		// One user lets go: the bitmap stays for the other.
		first.reset ();
		EXPECT_EQ (MeterBitmapProvider::findCachedBitmap ("VUMeter-12-300-0"), a);
	}
	// Nobody holds them any more: they left the cache.
	EXPECT_EQ (MeterBitmapProvider::countCachedBitmaps (), before);
}

TEST_F (MeterBitmapTest, PreferencesChangedReachesTheDependents)
{
	metertest::ChangeCounter listener;
	MeterBitmapProvider provider;
	provider.addDependent (&listener);
	provider.postPreferencesChanged ();
	EXPECT_EQ (listener.heard, 0) << "announced from the main loop, not at once";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (listener.heard, 1);
	provider.removeDependent (&listener);
}

TEST (MeterBitmapProviderRecord, SharedProviderByInterfaceId)
{
	FUnknown* face = ClassFactory::instance ()->createInstance (IBitmapProvider::iid.toTUID ());
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (static_cast<IBitmapProvider*> (face), static_cast<IBitmapProvider*> (MeterBitmapProvider::instance ()));
	face->release ();
}

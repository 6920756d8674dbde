#include "app/application/plookaudiometerpreference.h"

#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/meterbitmapprovider.h"
#include "editors/meters/metertestsupport.h"
#include "editors/meters/ppmtranslator.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "ui/views/uoffsetview.h"
#include "ui/views/uviewtestsupport.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The digital scale's defaults: red at the top, green from the middle.
constexpr const char* kDigitalColors = R"(
 <propertycollection name="PreferenceMeterColors">
  <property name="0" value="#FF0000"/><property name="0.5" value="#00FF00"/>
 </propertycollection>)";

/** A headless program with a preference manager, the skin above and a
 * provider without sets; restored afterwards. */
struct MeterPrefsTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	UController controller {0};
	vdtest::TempFolder temp;
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;
	GPreferenceManager manager;
	GPreferenceManager* previousManager = nullptr;
	IPtr<UpdateHandler> handler;
	UColor previousForeColor;

	void SetUp () override
	{
		if (!UpdateHandler::current ())
			handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		previousManager = GPreferenceManager::install (&manager);
		previousWizard = UIWizard::setCurrent (&wizard);
		previousForeColor = vuMeterForeColor ();
		clearSettings ();
		emptyProvider ();
		// The page's meter bitmaps: the huge one 20 x 200.
		metertest::loadMeterSkin (wizard, temp.path () / "Skin", kDigitalColors,
		                          {{"bmAudioMeterHuge", 20, 200, 0xFF000000u},
		                           {"bmAudioMeterSmall", 6, 60, 0xFF000000u},
		                           {"bmAudioMeterSmallOverlay", 6, 2, 0xFFFFFFFFu},
		                           {"bmColorCircle", 100, 100, 0xFFFFFFFFu},
		                           {"bmColorHueCursor", 13, 13, 0xFFFFFFFFu},
		                           {"bmColorLumCursor", 24, 9, 0xFFFFFFFFu}});
	}
	void TearDown () override
	{
		FMessenger::instance ()->dispatchPending ();
		emptyProvider ();
		clearSettings ();
		vuMeterForeColor () = previousForeColor;
		UIWizard::setCurrent (previousWizard);
		GPreferenceManager::install (previousManager);
	}
	static void clearSettings ()
	{
		FDefaultPool::instance ().removeGroup (MeterDefinition::kSettingsGroup, MeterDefinition::kSettingsVersion);
		FDefaultPool::instance ().removeGroup ("AudioMeterAppearance", 0);
		FDefaultPool::instance ().removeGroup ("AudioMeterAppearance5", 0);
	}
	static void emptyProvider ()
	{
		CmArray none;
		MeterBitmapProvider::instance ()->getDefinition ().assign (none);
	}
	static void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	static MeterDefinition& definition () { return MeterBitmapProvider::instance ()->getDefinition (); }
	UBitmap* skinBitmap (const char8* name) { return wizard.getDescription ()->getBitmap (name); }

	/** The registered page, loaded, with its view built. */
	IPtr<PLookAudioMeterPreference> openPage (IPtr<UView>& view)
	{
		EXPECT_TRUE (registerMeterPreferences ());
		auto* page = FCast<PLookAudioMeterPreference> (manager.getPreference (manager.countPreferences () - 1));
		EXPECT_NE (page, nullptr);
		auto held = IPtr<PLookAudioMeterPreference>::share (page);
		held->load ();
		view = IPtr<UView>::adopt (held->createView (URect (0, 0, 500, 400)));
		return held;
	}
	static void press (UView* page, CmObject* coordinator, int32 tag)
	{
		// The button's value: its target is the coordinator with the tag.
		for (int32 i = 0; i < page->countChildren (); i++)
			if (auto* control = FCast<UControl> (page->getChildAt (i)))
				if (UValue* value = control->getValue ();
				    value && value->getTargetObject () == coordinator && value->getTag () == tag)
				{
					value->setValueAndNotify (1);
					return;
				}
		ADD_FAILURE () << "no button of tag " << tag;
	}
};

} // namespace

TEST_F (MeterPrefsTest, FirstStartMakesTheNineDefaultSetsAndDropsObsoleteGroups)
{
	FDefaultPool::instance ().findGroup ("AudioMeterAppearance", 0, true)->setInt ("Old", 1);
	FDefaultPool::instance ().findGroup ("AudioMeterAppearance5", 0, true)->setInt ("Old", 1);
	ASSERT_TRUE (registerMeterPreferences ());
	ASSERT_EQ (manager.countPreferences (), 1);
	GPreference* page = manager.getPreference (0);
	EXPECT_EQ (String (page->getName ()), String ("Meters"));
	ASSERT_EQ (manager.getCategoryPath (page).size (), size_t (1));
	EXPECT_EQ (manager.getCategoryPath (page)[0], String ("Appearance"));
	EXPECT_EQ (FDefaultPool::instance ().findGroup ("AudioMeterAppearance", 0, false), nullptr);
	EXPECT_EQ (FDefaultPool::instance ().findGroup ("AudioMeterAppearance5", 0, false), nullptr);
	const int32 types[] = {0, 1, 2, 3, 4, 5, 6, 7, 1001};
	ASSERT_EQ (definition ().countSets (), 9);
	for (int32 i = 0; i < 9; i++)
	{
		EXPECT_EQ (definition ().setAt (i)->getMode (), types[i]);
		EXPECT_GT (definition ().setAt (i)->size (), 0) << types[i];
	}
	// The menu's texts, and the type of each index.
	auto* meters = FCast<PLookAudioMeterPreference> (page);
	ASSERT_NE (meters, nullptr);
	UStringListValue* menu = meters->getMeterTypeValue ();
	ASSERT_EQ (menu->count (), 9);
	EXPECT_EQ (String (menu->getStringAt (0)), String ("Digital Scale"));
	EXPECT_EQ (String (menu->getStringAt (8)), String ("Channel/Plug-in Scale"));
	EXPECT_EQ (PLookAudioMeterPreference::meterTypeOfIndex (8), 1001);
	EXPECT_EQ (PLookAudioMeterPreference::meterTypeOfIndex (7), 7);
	EXPECT_EQ (PLookAudioMeterPreference::meterTypeOfIndex (9), -1);

	// Stored sets are loaded instead of the defaults.
	emptyProvider ();
	auto stored = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (3));
	stored->append (new CDualColorBreakPoint (UColor (12), UColor (12), 0, 0.5f));
	definition ().addSet (stored.detach ());
	definition ().save ();
	emptyProvider ();
	registerMeterPreferences ();
	ASSERT_EQ (definition ().countSets (), 1);
	EXPECT_EQ (definition ().setAt (0)->getMode (), 3);
}

TEST_F (MeterPrefsTest, ThePageEditsCopiesAndSwitchesTypes)
{
	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	// The page list shares the provider's sets; the edit list holds copies.
	ASSERT_EQ (page->getPageList ().size (), 9);
	EXPECT_EQ (page->getPageList ().at (0), definition ().setAt (0));
	ASSERT_EQ (page->getEditList ().size (), 9);
	EXPECT_NE (page->getEditList ().at (0), definition ().setAt (0));
	EXPECT_EQ (page->getCurrentSet (), page->getEditList ().at (0));
	EXPECT_EQ (page->getReferenceSet ()->size (), definition ().setAt (0)->size ());

	// The layout with the dialog spacing 8 and the 20 x 200 huge meter.
	ASSERT_NE (page->getLabelView (), nullptr);
	// The labels fill the box from its inside to the preview's left edge,
	// reaching the label margin above and below the meter.
	EXPECT_EQ (uitest::rectText (page->getLabelView ()->getFrame ()), "10,17,68,231");
	CAudioMeterBreakPointSetCoordinator* coordinator = page->getCoordinator ();
	ASSERT_NE (coordinator, nullptr);
	ASSERT_NE (coordinator->getControl (), nullptr);
	EXPECT_EQ (uitest::rectText (coordinator->getControl ()->getFrame ()), "117,14,187,235");

	// An edit on the digital scale, then the channel scale, then back.
	CBreakPointSet* digital = coordinator->getSet ();
	EXPECT_EQ (digital->getMode (), 0);
	digital->pointAt (0)->setPosition (0.75f);
	page->getMeterTypeValue ()->setValueAndNotify (8);
	flush ();
	EXPECT_EQ (coordinator->getSet ()->getMode (), 1001);
	EXPECT_EQ (page->getLabelView ()->getMeterType (), 1001);
	EXPECT_EQ (page->getCurrentSet (), digital) << "the current set stays";
	page->getMeterTypeValue ()->setValueAndNotify (0);
	flush ();
	EXPECT_EQ (coordinator->getSet (), digital);
	EXPECT_EQ (digital->pointAt (0)->getPosition (), 0.75f);
	// Nothing reached the provider.
	EXPECT_NE (definition ().setAt (0)->pointAt (0)->getPosition (), 0.75f);
	page->releaseView ();
}

TEST_F (MeterPrefsTest, AddThenRemoveAndReset)
{
	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	CBreakPointSet* shown = page->getCoordinator ()->getSet ();
	const int32 before = shown->size ();
	press (view.get (), page->getCoordinator (), CAudioMeterBreakPointSetCoordinator::kAddTag);
	FMessenger::instance ()->dispatchPending ();
	ASSERT_EQ (shown->size (), before + 1);
	auto* added = FCast<CDualColorBreakPoint> (shown->pointAt (0));
	ASSERT_NE (added, nullptr);
	EXPECT_EQ (added->getPosition (), 0.0f);
	EXPECT_EQ (added->getFirstColor ().getARGB (), 0xFFFFFF00u);
	EXPECT_TRUE (added->isSelected ());
	press (view.get (), page->getCoordinator (), CAudioMeterBreakPointSetCoordinator::kRemoveTag);
	FMessenger::instance ()->dispatchPending ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (shown->size (), before);
	for (int32 i = 0; i < shown->size (); i++)
		EXPECT_NE (FCast<CColorBreakPoint> (shown->pointAt (i))->getColor ().getARGB (), 0xFFFFFF00u);

	// Reset: the shown set gets its type's defaults; the provider keeps
	// its sets until Apply.
	page->getMeterTypeValue ()->setValueAndNotify (5);
	flush ();
	CBreakPointSet* k20 = page->getCoordinator ()->getSet ();
	while (k20->size () > 1)
		page->getCoordinator ()->removePoint (k20->pointAt (0));
	ASSERT_EQ (k20->size (), 1);
	page->resetToDefault ();
	EXPECT_EQ (k20->size (), 4);
	EXPECT_EQ (k20->pointAt (0)->getPosition (), 0.0f);
	EXPECT_EQ (definition ().findSet (5, false)->size (), 4);
	page->releaseView ();
}

TEST_F (MeterPrefsTest, ApplyPaintsTheSkinBitmapsAndHandsTheSetsOver)
{
	metertest::ChangeCounter listener;
	MeterBitmapProvider::instance ()->addDependent (&listener);
	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	// The load painted the skin bitmaps from the first stored set: red at
	// the top, green from the middle down (below its overlay's two rows).
	UBitmap* small = skinBitmap ("bmAudioMeterSmall");
	ASSERT_NE (small, nullptr);
	EXPECT_EQ (uitest::pixelAt (*small, 3, 0), 0xFFFFFFFFu) << "the overlay over the top rows";
	EXPECT_EQ (uitest::pixelAt (*small, 3, 55), 0xFF00FF00u);
	UBitmap* huge = skinBitmap ("bmAudioMeterHuge");
	EXPECT_EQ (uitest::pixelAt (*huge, 10, 150), 0xFF00FF00u);

	// Edit the digital scale to one blue point, show another type, apply:
	// the skin follows the current (digital) set whatever the page shows.
	CBreakPointSet* digital = page->getCurrentSet ();
	while (digital->size () > 0)
		digital->removeAt (0);
	digital->append (new CDualColorBreakPoint (UColor (0xFF0000FF), UColor (0xFF0000FF), 0, 0.5f));
	page->getMeterTypeValue ()->setValueAndNotify (8);
	flush ();
	EXPECT_EQ (listener.heard, 0);
	page->apply ();
	EXPECT_EQ (uitest::pixelAt (*small, 3, 30), 0xFF0000FFu);
	EXPECT_EQ (uitest::pixelAt (*huge, 10, 10), 0xFF0000FFu);
	EXPECT_EQ (vuMeterForeColor ().getARGB (), 0xFF0000FFu);
	// The provider has every edited set, and the meters hear it from the
	// main loop.
	ASSERT_EQ (definition ().countSets (), 9);
	EXPECT_EQ (definition ().findSet (0, false)->size (), 1);
	EXPECT_EQ (listener.heard, 0);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (listener.heard, 1);
	// OK saves them.
	page->save ();
	MeterDefinition reloaded;
	ASSERT_TRUE (reloaded.load ());
	EXPECT_EQ (reloaded.findSet (0, false)->size (), 1);
	MeterBitmapProvider::instance ()->removeDependent (&listener);
	page->releaseView ();
}

TEST_F (MeterPrefsTest, ForegroundColourAvoidsDarkPoints)
{
	const struct
	{
		uint32 first;
		uint32 last;
		uint32 fore;
	} cases[] = {{0xFFFF0000, 0xFF00FF00, 0xFF00FF00},
	             {0xFFFF0000, 0xFF000000, 0xFFFF0000},
	             {0xFF000000, 0xFF000000, 0xFF99C1FF},
	             {0xFF101010, 0xFF0A0A0A, 0xFF99C1FF}};
	PLookAudioMeterPreference page;
	for (const auto& c : cases)
	{
		CBreakPointSet* reference = page.getReferenceSet ();
		reference->removeAll ();
		reference->append (new CColorBreakPoint (UColor (c.first), 0, 0.0f));
		reference->append (new CColorBreakPoint (UColor (c.last), 0, 1.0f));
		page.updateMeterForeColor ();
		EXPECT_EQ (vuMeterForeColor ().getARGB (), c.fore) << std::hex << c.first << " " << c.last;
	}
	// A dual point's current colour counts.
	CBreakPointSet* reference = page.getReferenceSet ();
	reference->removeAll ();
	auto* dual = new CDualColorBreakPoint (UColor (0xFF000000), UColor (0xFF00FFFF), 0, 1.0f);
	dual->setSecondColorActive (true);
	reference->append (dual);
	page.updateMeterForeColor ();
	EXPECT_EQ (vuMeterForeColor ().getARGB (), 0xFF00FFFFu);
}

TEST_F (MeterPrefsTest, AttributeFormAndMissingSkinBitmaps)
{
	PLookAudioMeterPreference empty;
	FAttributes none;
	EXPECT_FALSE (empty.storeAttributes (none));
	EXPECT_EQ (none.countList ("Points"), 0);

	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	FAttributes form;
	ASSERT_TRUE (page->storeAttributes (form));
	page->getCurrentSet ()->removeAll ();
	EXPECT_TRUE (page->loadAttributes (form));
	EXPECT_EQ (page->getCurrentSet ()->size (), 2);
	page->releaseView ();

	// Without "bmAudioMeterHuge" there is no page, but the entry stays.
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText ("<skin/>", 7, false, error, context));
	EXPECT_EQ (page->createView (URect (0, 0, 100, 100)), nullptr);
	EXPECT_EQ (manager.countPreferences (), 1);
}

TEST_F (MeterPrefsTest, TheLevelFieldMovesTheEditedCopyOnly)
{
	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	CAudioMeterBreakPointSetCoordinator* coordinator = page->getCoordinator ();
	CBreakPointSet* shown = coordinator->getSet ();
	auto* point = FCast<CDualColorBreakPoint> (shown->pointAt (0));
	ASSERT_NE (point, nullptr);
	coordinator->selectPoint (point);
	// The copy shares its values with the provider's point; the selected
	// copy is the one that hears the typed reading.
	auto* original = FCast<CDualColorBreakPoint> (definition ().setAt (0)->pointAt (0));
	ASSERT_NE (original, nullptr);
	EXPECT_EQ (original->getScaleValue (), point->getScaleValue ());
	const float before = original->getPosition ();
	ASSERT_EQ (coordinator->getLevelProxy ()->getSourceValue (), point->getScaleValue ());
	coordinator->getLevelProxy ()->setFloatValue (-20.0f, true);
	EXPECT_NEAR (point->getPosition (), 1.0 - meterLevelFromDb (0, -20.0), 1e-6);
	EXPECT_EQ (original->getPosition (), before);
	EXPECT_EQ (coordinator->getPositionProxy ()->getSourceValue (), point->getLevelValue ());
	page->releaseView ();
}

TEST_F (MeterPrefsTest, LabelViewShadesTheMarkedZones)
{
	// The DIN scale's zone carries 0x400 and is shaded under the ticks; the
	// digital scale's zone is not.
	auto shaded = [&] (int32 type) {
		auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 180, 300), 0, u"Labels"));
		window->addView (new MeterLabelView (URect (0, 0, 80, 200), 0, type));
		window->open ();
		window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
		int32 rows = 0;
		for (int32 y = 0; platform && y < 200; y++)
			rows += platform->getPixel (80 - MeterLabelView::kTickWidth / 2, y) == 0xFF5A0000u ? 1 : 0;
		window->doClose ();
		return rows;
	};
	const double zoneBottom = meterLevelFromDb (1, -9.0);
	const int32 zoneRows = int32 (std::floor ((1.0 - zoneBottom) * (200 - 2 * MeterLabelView::kEndMargin) + 0.5));
	const int32 dinRows = shaded (1);
	EXPECT_GT (dinRows, zoneRows / 2);
	EXPECT_LE (dinRows, zoneRows);
	EXPECT_EQ (shaded (0), 0);
}

namespace {

template <class Control> Control* meterPrefsChild (UView* page)
{
	for (int32 i = 0; i < page->countChildren (); i++)
		if (auto* control = FCast<Control> (page->getChildAt (i)))
			return control;
	return nullptr;
}

} // namespace

// The page's meter-type menu, colour cell, hue and saturation circle and
// luminance strip: the menu shows the chosen type's set; the three colour
// controls edit the selected point's colour, which the meters take on
// Apply; the level field rides at the selected point and lets go of a point
// that is no longer there.
TEST_F (MeterPrefsTest, TheMenuAndColourControlsEditTheShownSetAndTheMetersFollow)
{
	IPtr<UView> view;
	auto page = openPage (view);
	ASSERT_TRUE (view);
	CAudioMeterBreakPointSetCoordinator* coordinator = page->getCoordinator ();
	auto* menu = meterPrefsChild<UOptionMenu> (view.get ());
	auto* cell = meterPrefsChild<UColorCell> (view.get ());
	auto* wheel = meterPrefsChild<UColorHueSatControl> (view.get ());
	auto* strip = meterPrefsChild<UColorLumControl> (view.get ());
	auto* holder = meterPrefsChild<UOffsetView> (view.get ());
	ASSERT_TRUE (menu && cell && wheel && strip && holder);
	EXPECT_EQ (menu->getValue (), page->getMeterTypeValue ());
	EXPECT_EQ (cell->getValue (), wheel->getValue ());
	EXPECT_EQ (strip->getValue (), wheel->getValue ());

	// The menu's choice shows that type's set.
	for (const auto& [index, type] : {std::pair {8, 1001}, std::pair {2, 2}, std::pair {0, 0}})
	{
		menu->getValue ()->setValueAndNotify (float (index));
		flush ();
		EXPECT_EQ (coordinator->getSet ()->getMode (), type) << index;
	}

	auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 100 + view->getWidth (), 100 + view->getHeight ()),
	                                               UWindow::kWindowStyle, u"Meters"));
	view->addRef (); // the window takes a reference of its own
	window->addView (view.get ());
	ASSERT_TRUE (window->open ());
	auto drag = [this] (UView* control, const std::vector<UPoint>& points) {
		std::vector<Point> screen;
		for (const UPoint& p : points)
			screen.push_back (Point (p.x + 100 + control->getFrame ().left, p.y + 100 + control->getFrame ().top));
		uitest::scriptDrag (headless.platform (), screen);
	};

	// The digital scale's last point (the bottom of the meter), selected:
	// the level field sits at its place, the circle picks a blue of full
	// saturation, the strip a darker luminance.
	CBreakPointSet* digital = coordinator->getSet ();
	auto* bottom = FCast<CDualColorBreakPoint> (digital->pointAt (digital->size () - 1));
	ASSERT_NE (bottom, nullptr);
	coordinator->selectPoint (bottom);
	flush ();
	UView* field = holder->getChildAt (0);
	ASSERT_NE (field, nullptr);
	EXPECT_EQ (field->getFrame ().top, int32 ((holder->getHeight () - 20) * bottom->getPosition ()));
	UPoint blue;
	wheel->pointFromHueSat (170, 255, blue);
	drag (wheel, {blue});
	int h = 0, s = 0, l = 0;
	bottom->getColor ().getHueSatLum (h, s, l);
	EXPECT_NEAR (h, 170, 3);
	EXPECT_GE (s, 250);
	const int32 lightBefore = l;
	drag (strip, {UPoint (strip->getWidth () / 2, strip->getHeight () / 4)});
	bottom->getColor ().getHueSatLum (h, s, l);
	EXPECT_GT (l, lightBefore) << "the upper part of the strip is lighter";
	EXPECT_NEAR (h, 170, 3) << "the hue stays";
	const uint32 edited = bottom->getColor ().getARGB ();
	EXPECT_NE (FCast<CColorBreakPoint> (definition ().setAt (0)->pointAt (definition ().setAt (0)->size () - 1))
	               ->getColor ()
	               .getARGB (),
	           edited)
	    << "nothing is live before Apply";

	// Apply: the meters' colour and the skin's meter take the edited point.
	page->apply ();
	EXPECT_EQ (vuMeterForeColor ().getARGB (), edited);
	// The skin's meter runs from the top point's colour down to the edited
	// upper colour just above the point (its lower colour below it).
	UBitmap* huge = skinBitmap ("bmAudioMeterHuge");
	const uint32 above = uitest::pixelAt (*huge, 10, int32 (huge->getHeight () * bottom->getPosition ()) - 1);
	for (int32 shift : {0, 8, 16})
		EXPECT_NEAR (int32 ((above >> shift) & 0xFF), int32 ((edited >> shift) & 0xFF), 4) << shift;

	// A shown set left without points: the level field edits nothing.
	while (digital->size () > 0)
		digital->removeAt (0);
	coordinator->changed (false);
	EXPECT_EQ (coordinator->getLevelProxy ()->getSourceValue (), nullptr);
	EXPECT_EQ (coordinator->getPositionProxy ()->getSourceValue (), nullptr);
	window->close ();
	page->releaseView ();
}

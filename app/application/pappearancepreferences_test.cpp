#include "app/application/pappearancepreferences.h"
#include "editors/timeedit/ptimescale.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/meters/meterbitmapprovider.h"
#include "editors/meters/metertestsupport.h"
#include "storage/fattributes.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ucolortransform.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "vdtest/tempfolder.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The skin colours the work-area page blends from, each distinct.
const std::vector<std::pair<const char8*, uint32>>& appearanceSkinColors ()
{
	static const std::vector<std::pair<const char8*, uint32>> colors = {
	    {"workareadark", 0xFF101010},        {"cycleShade", 0xFF00FF00},          {"projHGridColor", 0xFFFF0000},
	    {"projVGridColor3", 0xFF0000FF},     {"projVGridColor2", 0xFF00FFFF},     {"projVGridColor1", 0xFFFFFF00},
	    {"editHGridColor", 0xFFFF00FF},      {"editVGridColor3", 0xFF808000},     {"editVGridColor2", 0xFF008080},
	    {"editVGridColor1", 0xFF800080},     {"editBlackNoteColor", 0xFF404040},  {"drumActiveLaneColor", 0xFFC0C0C0},
	    {"drumBGLaneColor", 0xFF202080},
	};
	return colors;
}

uint32 appearanceNamed (const char8* name)
{
	UColor color;
	UScheme::getDefault ()->getNamedColor (name, color);
	return color.getARGB ();
}

// A headless program with an application scheme of known colours, a
// preference manager and empty appearance settings; restored afterwards.
struct AppearanceScope
{
	uitest::HeadlessScope headless;
	GPreferenceManager manager;
	GPreferenceManager* previousManager = GPreferenceManager::install (&manager);
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	IPtr<UScheme> previousScheme = IPtr<UScheme>::share (UScheme::getDefault ());
	std::vector<std::u16string> alerts;
	PPrefAppearanceChassis::Alert previousAlert = PPrefAppearanceChassis::alert ();
	static AppearanceScope*& current ()
	{
		static AppearanceScope* scope = nullptr;
		return scope;
	}

	AppearanceScope ()
	{
		clearGroups ();
		scheme->reset ();
		scheme->setColor (22, UColor (0xFFE0E0E0), 0);
		for (const auto& [name, argb] : appearanceSkinColors ())
			scheme->setNamedColor (name, UColor (argb), 0);
		UScheme::setDefault (scheme.get ());
		current () = this;
		PPrefAppearanceChassis::alert () = [] (const char16* text) { current ()->alerts.push_back (text); };
	}
	~AppearanceScope ()
	{
		PPrefAppearanceChassis::alert () = previousAlert;
		current () = nullptr;
		UScheme::setDefault (previousScheme.get ());
		GPreferenceManager::install (previousManager);
		clearGroups ();
	}
	static void clearGroups ()
	{
		for (const char8* group : {PPrefWorkspaceLook::kSettingsGroup, PPrefAppearanceChassis::kSettingsGroup})
			FDefaultPool::instance ().removeGroup (group, 0);
	}
	FDefaults* group (const char8* name) { return FDefaultPool::instance ().findGroup (name, 0, false); }
};

int32 appearanceStored (FDefaults* group, const char8* key)
{
	int32 value = -1;
	if (group)
		group->getInt (key, value);
	return value;
}

} // namespace

TEST (AppearancePreferences, FirstStartStoresTheDefaultsAndStoredNumbersAreClamped)
{
	AppearanceScope scope;
	auto workArea = adoptPtr (new PPrefWorkspaceLook);
	auto general = adoptPtr (new PPrefAppearanceChassis);
	for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
		EXPECT_EQ (appearanceStored (scope.group (PPrefWorkspaceLook::kSettingsGroup), PPrefWorkspaceLook::rowInfo (row).key),
		           PPrefWorkspaceLook::rowInfo (row).defaultValue)
		    << PPrefWorkspaceLook::rowInfo (row).key;
	EXPECT_EQ (appearanceStored (scope.group (PPrefAppearanceChassis::kSettingsGroup), "Button Opacity"), 50);
	EXPECT_EQ (appearanceStored (scope.group (PPrefAppearanceChassis::kSettingsGroup), "Fader Saturation"), 0);

	scope.group (PPrefWorkspaceLook::kSettingsGroup)->setInt ("Edit Black Note Intensity", 90);
	scope.group (PPrefWorkspaceLook::kSettingsGroup)->setInt ("Cycle Intensity", -5);
	workArea->load ();
	EXPECT_EQ (workArea->getApplied (PPrefWorkspaceLook::kBlackNote), 70);
	EXPECT_EQ (workArea->getApplied (PPrefWorkspaceLook::kCycle), 0);

	// Registration puts both pages under "Appearance".
	ASSERT_TRUE (registerAppearancePreferences ());
	ASSERT_EQ (scope.manager.countPreferences (), 2);
	EXPECT_EQ (scope.manager.getCategoryPath (scope.manager.getPreference (0)), std::vector<String>{String (u"Appearance")});
	EXPECT_EQ (scope.manager.getPreference (1)->getName (), String (u"Work Area"));
}

TEST (AppearancePreferences, WorkAreaEditsReachTheSkinOnlyWhenApplied)
{
	AppearanceScope scope;
	auto page = adoptPtr (new PPrefWorkspaceLook);
	page->load ();
	const uint32 appliedGrid = appearanceNamed ("projHGridColor");

	// Edited values stay apart from the applied numbers and the skin.
	page->getValue (PPrefWorkspaceLook::kProjHGrid)->setValueAndNotify (80);
	EXPECT_EQ (page->getApplied (PPrefWorkspaceLook::kProjHGrid), 15);
	EXPECT_EQ (appearanceNamed ("projHGridColor"), appliedGrid);
	// Building the page again starts the values from the applied numbers.
	IPtr<UView> view = adoptPtr (page->createView (URect (0, 0, 400, 600)));
	ASSERT_TRUE (view);
	EXPECT_EQ (page->getValue (PPrefWorkspaceLook::kProjHGrid)->getValue (), 15);

	// Applied: each row writes its own colour (level 1 the third colour,
	// the drum lane both drum colours), blended from the work area.
	const UColor dark (0xFF101010u), area (0xFFE0E0E0u);
	struct Case
	{
		int32 row;
		int32 value;
		const char8* changes;
		const char8* stays;
	};
	for (const Case& c : {Case{PPrefWorkspaceLook::kProjVGrid1, 100, "projVGridColor3", "projVGridColor1"},
	                      Case{PPrefWorkspaceLook::kDrumLane, 70, "drumBGLaneColor", "editBlackNoteColor"},
	                      Case{PPrefWorkspaceLook::kEditHGrid, 100, "editHGridColor", "projHGridColor"}})
	{
		const uint32 stays = appearanceNamed (c.stays);
		const uint32 before = appearanceNamed (c.changes);
		page->getValue (c.row)->setValueAndNotify (c.value);
		page->apply ();
		EXPECT_EQ (page->getApplied (c.row), c.value);
		EXPECT_NE (appearanceNamed (c.changes), before) << c.changes;
		EXPECT_EQ (appearanceNamed (c.stays), stays) << c.stays;
	}
	// A full intensity is the skin's own colour; every apply blends from
	// the colours read at load, not from what the last one wrote.
	EXPECT_EQ (appearanceNamed ("projVGridColor3"), 0xFF0000FFu);
	page->apply ();
	EXPECT_EQ (appearanceNamed ("projVGridColor3"), 0xFF0000FFu);

	// Brightness 0 gives the dark colour, 100 the skin's work area; with
	// every intensity 0 each grid colour is the work area itself.
	for (int32 brightness : {0, 100})
	{
		for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
			page->getValue (row)->setValue (row == PPrefWorkspaceLook::kBrightness ? brightness : 0);
		page->apply ();
		const uint32 expected = UColor (dark, area, brightness / 100.f).getARGB ();
		EXPECT_EQ (UScheme::getDefault ()->getColor (22).getARGB (), expected) << brightness;
		for (const char8* grid : {"projHGridColor", "projVGridColor1", "editVGridColor2", "drumBGLaneColor"})
			EXPECT_EQ (appearanceNamed (grid), expected) << grid;
	}
	EXPECT_EQ (UColor (dark, area, 0.f).getARGB (), dark.getARGB ());

	// The brightness moves the preview colour and every row's display.
	page->getValue (PPrefWorkspaceLook::kBrightness)->setValueAndNotify (50);
	EXPECT_EQ (page->getPreviewWorkArea ().getARGB (), UColor (dark, area, 0.5f).getARGB ());
}

TEST (AppearancePreferences, WorkAreaAttributeFormWithoutIntensitiesReadsAsTheDefaults)
{
	AppearanceScope scope;
	auto page = adoptPtr (new PPrefWorkspaceLook);
	FAttributes zeros;
	for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
		zeros.setInt (PPrefWorkspaceLook::rowInfo (row).key, row == 0 ? 40 : 0);
	ASSERT_TRUE (page->loadAttributes (zeros));
	for (int32 row = 0; row < PPrefWorkspaceLook::kNumRows; row++)
		EXPECT_EQ (page->getValue (row)->getValue (), PPrefWorkspaceLook::rowInfo (row).defaultValue);

	// Numbers from outside are clamped into each row's range.
	FAttributes wild;
	wild.setInt ("Edit Black Note Intensity", 5000);
	wild.setInt ("Cycle Intensity", -7);
	ASSERT_TRUE (page->loadAttributes (wild));
	EXPECT_EQ (page->getApplied (PPrefWorkspaceLook::kBlackNote), 70);
	EXPECT_EQ (page->getApplied (PPrefWorkspaceLook::kCycle), 0);

	FAttributes some;
	some.setInt ("Cycle Intensity", 33);
	ASSERT_TRUE (page->loadAttributes (some));
	EXPECT_EQ (page->getValue (PPrefWorkspaceLook::kCycle)->getValue (), 33);
	EXPECT_EQ (page->getValue (PPrefWorkspaceLook::kProjHGrid)->getValue (), 15); // absent: the default
	FAttributes written;
	page->storeAttributes (written);
	int32 cycle = 0;
	EXPECT_TRUE (written.getInt32 ("Cycle Intensity", cycle));
	EXPECT_EQ (cycle, 33);
}

TEST (AppearancePreferences, GeneralTellsOnlyOfChangesAndReturnsToTheSnapshotWithoutApply)
{
	AppearanceScope scope;
	UColorGroupHandler handler;
	UColorGroupHandler* previousHandler = UColorGroupHandler::setGlobal (&handler);
	auto* transform = new UColorTransform (int32 (PPrefAppearanceChassis::kChassisGroup));
	handler.addTransform (transform); // the handler takes the reference
	{
		auto page = adoptPtr (new PPrefAppearanceChassis);
		page->load ();
		page->createView (URect (0, 0, 300, 300));

		// Nothing changed: no message.
		page->apply ();
		EXPECT_TRUE (scope.alerts.empty ());
		// Only the fader saturation: told once per apply, and applied.
		page->getSaturationValue ()->setValueAndNotify (100);
		EXPECT_EQ (page->getAppliedSaturation (), 0); // edited, not applied
		page->apply ();
		EXPECT_EQ (scope.alerts.size (), 1u);
		EXPECT_EQ (page->getAppliedSaturation (), 100);
		page->apply ();
		EXPECT_EQ (scope.alerts.size (), 1u);
		ASSERT_FALSE (scope.alerts.empty ());
		EXPECT_EQ (scope.alerts[0], u"Changes to General Appearance are visible after restarting application.");

		// The chassis hue moved and the window closed without Apply: back
		// to the snapshot taken when the page was built.
		page->createView (URect (0, 0, 300, 300));
		page->getChassis ()->hueValue ()->setValueAndNotify (40);
		page->releaseView ();
		EXPECT_EQ (transform->getDeltaHue (), 0);
		// Saved: the applied numbers.
		page->save ();
		EXPECT_EQ (appearanceStored (scope.group (PPrefAppearanceChassis::kSettingsGroup), "Fader Saturation"), 100);

		// The attribute form: both numbers, the chassis with them.
		FAttributes form;
		page->storeAttributes (form);
		auto other = adoptPtr (new PPrefAppearanceChassis);
		form.setInt ("ButtonOpacity", 20);
		ASSERT_TRUE (other->loadAttributes (form));
		EXPECT_EQ (other->getAppliedOpacity (), 20);
		EXPECT_EQ (other->getAppliedSaturation (), 100);
	}
	UColorGroupHandler::setGlobal (previousHandler);
}

// Each work-area row edits its intensity on a slider over the row's value,
// with its title beside it inside the row.
TEST (AppearancePreferences, WorkAreaRowsUseSlidersWithTheirTitles)
{
	AppearanceScope scope;
	auto page = adoptPtr (new PPrefWorkspaceLook);
	page->load ();
	IPtr<UView> view = adoptPtr (page->createView (URect (0, 0, 400, 600)));
	ASSERT_TRUE (view);
	int32 rows = 0;
	for (int32 i = 0; i < view->countChildren (); i++)
	{
		auto* row = FCast<CColorBlendCombi> (view->getChildAt (i));
		if (!row)
			continue;
		rows++;
		UControl* slider = nullptr;
		for (int32 k = 0; k < row->countChildren (); k++)
			if (auto* control = FCast<UControl> (row->getChildAt (k)); control && control->isTypeOf ("USlider", true))
				slider = control;
		ASSERT_NE (slider, nullptr) << "row " << rows;
		bool bound = false;
		for (int32 index = 0; index < PPrefWorkspaceLook::kNumRows; index++)
			bound = bound || slider->getValue () == page->getValue (index);
		EXPECT_TRUE (bound) << "row " << rows;
		const URect& last = row->getChildAt (row->countChildren () - 1)->getFrame ();
		EXPECT_GE (row->getWidth (), last.right) << "the title inside the row";
	}
	EXPECT_EQ (rows, PPrefWorkspaceLook::kNumRows);
}

// Loading the appearance reads the skin's VU background colour again.
TEST (AppearancePreferences, LoadingTakesTheSkinsVuBackColour)
{
	AppearanceScope scope;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	vdtest::TempFolder temp;
	metertest::loadMeterSkin (wizard, temp.path () / "Skin", "", {});
	ASSERT_TRUE (wizard.getDescription ());
	wizard.getDescription ()->setColor ("vuMeterBackColor", UColor (0xFF123456u));
	const UColor before = vuMeterBackColor ();
	auto general = adoptPtr (new PPrefAppearanceChassis);
	general->loadSettings ();
	EXPECT_EQ (vuMeterBackColor ().getARGB (), 0xFF123456u);
	vuMeterBackColor () = before;
	UIWizard::setCurrent (previous);
}

TEST (AppearancePreferences, WorkAreaApplyReloadsTheGridColourCache)
{
	AppearanceScope scope;
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	const std::string skin = R"(<skin><scheme><color name="workareadark" value="#101010"/>)"
	                         R"(<color name="projVGridColor3" value="#0000FF"/><color name="editVGridColor1" value="#FF0000"/>)"
	                         R"(</scheme></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context)) << error.text8 ();
	PTimeScale::loadSkinColors ();
	auto page = adoptPtr (new PPrefWorkspaceLook);
	page->load ();
	const uint32 before = PTimeScale::getColorSet (1)[3].getARGB ();
	// Level 1 of the project grid (its third colour) at full intensity: the
	// skin's own colour, in the cache at once; the edit grid's stays.
	page->getValue (PPrefWorkspaceLook::kProjVGrid1)->setValue (100);
	page->getValue (PPrefWorkspaceLook::kEditVGrid3)->setValue (0);
	page->apply ();
	EXPECT_NE (PTimeScale::getColorSet (1)[3].getARGB (), before);
	EXPECT_EQ (PTimeScale::getColorSet (1)[3].getARGB (), 0xFF0000FFu);
	UColor written;
	ASSERT_TRUE (wizard.getDescription ()->getColor ("editVGridColor1", written));
	EXPECT_EQ (PTimeScale::getColorSet (0)[1].getARGB (), written.getARGB ());
	UIWizard::setCurrent (previousWizard);
	PTimeScale::resetColors ();
}

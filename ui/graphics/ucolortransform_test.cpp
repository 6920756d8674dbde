/*
 * Checks that colour transforms declared by a skin are built, stored, applied to the loaded
 * description and edited through the page controller. The fixture writes a small skin to a
 * temporary folder and hooks the applier to skin installation, so loading the skin again is what
 * recolours it. Each test loads the skin first, then makes a handler with new, which installs
 * itself as the global one, and calls buildFromSkin to fill it. The handler must be the global one
 * when the test body ends, because TearDown finds it there to release it.
 */
#include "ui/graphics/ucolortransform.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// The tests address transforms by index, so the order of the "ColorTransforms" properties matters:
// chassis is 0, display is 1, chassis-display is 2. "text" and "plain" carry no group and serve as
// controls that must keep their colours.
const char* const kTransformSkin = R"(<skin><resources>
 <propertycollection name="ColorTransforms"><property name="chassis" value="1"/><property name="display" value="1"/>
  <property name="chassis-display" value="1"/></propertycollection>
 <propertycollection name="ColorTransformChassis"><property name="deltaHue" value="10"/></propertycollection>
 <propertycollection name="ColorTransformDisplay"><property name="rangeSat" value="50"/></propertycollection>
 <bitmap name="meter" path="meter.png" group="display"/><bitmap name="plain" path="meter.png"/>
</resources><scheme>
 <color name="panel" value="#5080B0" group="chassis"/>
 <color name="lcd" value="#40A060" group="display sat50"/>
 <color name="lcdQuarter" value="#40A060" group="display sat sat25"/>
 <color name="text" value="#40A060"/>
</scheme></skin>)";

// Members are destroyed in reverse order, so the wizard goes before the services and the temporary
// folder, and the controller and scope go last.
struct ColorTransformTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	uitest::SkinServicesScope services;
	vdtest::TempFolder temp;
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;
	UColorGroupHandler* previousHandler = nullptr;
	std::function<void (UIWizard&)> previousHook;
	std::filesystem::path folder;

	void SetUp () override
	{
		previousWizard = UIWizard::setCurrent (&wizard);
		// The pointer is not counted, so swapping in null leaves the earlier handler alive for
		// TearDown to put back.
		previousHandler = UColorGroupHandler::setGlobal (nullptr);
		previousHook = UIWizard::descriptionInstalledHook ();
		UIWizard::descriptionInstalledHook () = [] (UIWizard& w) { applyColorTransforms (w); };
		// The pool is process-wide: shifts stored by an earlier test would otherwise replace the
		// skin defaults expected here.
		FDefaultPool::instance ().removeGroup ("ColorGroupHandler", 1);
		folder = temp.path () / "Skin";
		std::filesystem::create_directories (folder);
		// The temporary stream closes at the end of the statement, so the text is on disk before a
		// load reads it.
		std::ofstream (folder / "skin.xml") << kTransformSkin;
		std::vector<uint32> words (16, 0xFF3070C0u);
		FNPath png;
		png.setNativePath ((folder / "meter.png").string ().c_str ());
		ASSERT_TRUE (uitest::bitmapOfWords (4, 4, words)->saveToFile (png));
	}
	void TearDown () override
	{
		// Must run before the previous handler is put back; otherwise the test's own handler would
		// leak and the previous one would lose a reference.
		if (UColorGroupHandler* h = UColorGroupHandler::getGlobal ())
			h->release ();
		UColorGroupHandler::setGlobal (previousHandler);
		UIWizard::descriptionInstalledHook () = previousHook;
		UIWizard::setCurrent (previousWizard);
		FDefaultPool::instance ().removeGroup ("ColorGroupHandler", 1);
	}
	void loadSkin ()
	{
		String error, context;
		FNPath path;
		path.setNativePath (folder.string ().c_str ());
		// A failed ASSERT leaves just this helper; the calling test goes on.
		ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context)) << String (error).text8 ();
	}
	UColor colour (const char8* name)
	{
		UColor c;
		EXPECT_TRUE (wizard.getDescription ()->getColor (name, c)) << name;
		return c;
	}
	// Expected colours come from the same adjustment the colour class offers, so comparisons check
	// which shifts reach a node, not the colour arithmetic.
	static UColor moved (uint32 argb, int32 h, int32 s, int32 l)
	{
		UColor c (argb);
		c.adjustHueSatLum (h, s, l);
		return c;
	}
};

std::string transformNarrow (const String& s)
{
	// Works on a copy because toMultiByte converts the string in place.
	String c (s);
	c.toMultiByte ();
	return c.text8 ();
}

} // namespace

TEST_F (ColorTransformTest, TheSkinDeclaresGroupsRangesAndDefaults)
{
	loadSkin ();
	auto* handler = new UColorGroupHandler;
	UColorGroupHandler::buildFromSkin ();
	ASSERT_EQ (handler->count (), 3);
	EXPECT_EQ (transformNarrow (handler->at (0)->getName ()), "ColorTransformChassis");
	EXPECT_EQ (transformNarrow (handler->at (1)->getName ()), "ColorTransformDisplay");
	EXPECT_EQ (handler->at (2)->getGroup (), 0); // "chassis-display": the word touches a '-'
	EXPECT_EQ (transformNarrow (handler->at (2)->getName ()), "ColorTransform");
	// The chassis starts from its skin default (hue 10), stored where absent.
	UColorTransform* chassis = handler->at (0);
	EXPECT_EQ (chassis->getDeltaHue (), 10);
	FDefaults* settings = getColorGroupSettings ();
	int32 stored = 0;
	ASSERT_TRUE (settings->getInt ("ColorTransformChassis(dH)", stored));
	EXPECT_EQ (stored, 10);
	EXPECT_EQ (handler->at (1)->getRangeSat (), 50);
	EXPECT_EQ (handler->at (1)->getRangeHue (), 180);
	int32 n = 0;
	EXPECT_EQ (handler->getColorGroupCount (n), kResultOk);
	IColorTransform* face = nullptr;
	EXPECT_EQ (handler->getColorTransform (5, face), kResultFalse);
	EXPECT_EQ (UColorGroupHandler::findGlobalTransform (UColorTransform::kDisplay), handler->at (1));

	// The controller's hue value runs around the skin default by the range.
	UColorTransformController page (chassis);
	// Skin default 10 with the default hue range 180: 10 - 180 = -170 and 10 + 180 = 190.
	EXPECT_EQ (page.hueValue ()->getMin (), -170);
	EXPECT_EQ (page.hueValue ()->getMax (), 190);
	int32 def = 0;
	EXPECT_TRUE (page.hueValue ()->getDefault (&def));
	EXPECT_EQ (def, 10);
	EXPECT_EQ (page.findValue ("deltaS"), page.satValue ());
	EXPECT_EQ (page.findValue ("deltaX"), nullptr);
}

TEST_F (ColorTransformTest, TransformsRecolourTheSkinAndSurviveAReloadAndARestart)
{
	loadSkin ();
	// Read while no handler exists, so this is the colour before any transform.
	const UColor panelBefore = colour ("panel");
	auto* handler = new UColorGroupHandler;
	UColorGroupHandler::buildFromSkin ();
	UColorTransform* display = handler->at (1);
	UColorTransformController page (display);
	// The notification carries the number into the transform through updateFrom; the skin itself
	// stays as it is until the next load.
	page.satValue ()->setValueAndNotify (-30);
	page.lumValue ()->setValueAndNotify (20);
	EXPECT_EQ (display->getDeltaSat (), -30);
	page.store ();
	// The chassis keeps only its skin default (hue 10).

	// A reload applies the transforms to the loaded skin.
	loadSkin ();
	EXPECT_EQ (colour ("lcd").getARGB (), moved (0xFF40A060u, 0, -15, 0).getARGB ()); // sat50: half, no lum
	// A quarter of -30 is -7.5, cut towards zero to -7; the later "sat25" wins over the plain
	// "sat" before it.
	EXPECT_EQ (colour ("lcdQuarter").getARGB (), moved (0xFF40A060u, 0, -7, 0).getARGB ()); // sat25 after sat
	EXPECT_EQ (colour ("text").getARGB (), 0xFF40A060u);
	EXPECT_EQ (colour ("panel").getARGB (), moved (panelBefore.getARGB (), 10, 0, 0).getARGB ());
	// The display bitmap moved by the full shifts, the plain one not.
	UBitmap* meter = wizard.getDescription ()->getBitmap ("meter");
	UBitmap* plain = wizard.getDescription ()->getBitmap ("plain");
	ASSERT_NE (meter, nullptr);
	// Built from the same words as meter.png and moved once, since the node's group names no parts
	// and so takes saturation -30 and luminance 20 whole.
	auto expected = uitest::bitmapOfWords (4, 4, std::vector<uint32> (16, 0xFF3070C0u));
	expected->adjustHSL (0, -30, 20);
	EXPECT_EQ (uitest::pixelAt (*meter, 1, 1), uitest::pixelAt (*expected, 1, 1));
	EXPECT_EQ (uitest::pixelAt (*plain, 1, 1), 0xFF3070C0u);

	// A restart: a new handler reads the stored shifts.
	handler->release ();
	auto* again = new UColorGroupHandler;
	UColorGroupHandler::buildFromSkin ();
	EXPECT_EQ (again->at (1)->getDeltaSat (), -30);
	EXPECT_EQ (again->at (1)->getDeltaLum (), 20);
	// Still -15 and not -30: a load starts from the colours in the file, so the shifts don't pile
	// up.
	loadSkin ();
	EXPECT_EQ (colour ("lcd").getARGB (), moved (0xFF40A060u, 0, -15, 0).getARGB ());
}

TEST_F (ColorTransformTest, PartlyStoredShiftsAndUnmodifiedTransforms)
{
	loadSkin ();
	FDefaults* settings = getColorGroupSettings ();
	// With dH and dS but no dL, loadStored refuses the set, so the transform takes hue 10 while
	// the settings keep 40.
	settings->setInt ("ColorTransformChassis(dH)", 40);
	settings->setInt ("ColorTransformChassis(dS)", 5);
	auto* handler = new UColorGroupHandler;
	UColorGroupHandler::buildFromSkin ();
	UColorTransform* chassis = handler->at (0);
	// Not all three stored: the skin defaults, the missing key written,
	// the two stored keys kept.
	EXPECT_EQ (chassis->getDeltaHue (), 10);
	int32 v = 0;
	ASSERT_TRUE (settings->getInt ("ColorTransformChassis(dL)", v));
	EXPECT_EQ (v, 0);
	ASSERT_TRUE (settings->getInt ("ColorTransformChassis(dH)", v));
	EXPECT_EQ (v, 40);

	// A transform with all shifts 0 is not applied, whatever its defaults.
	chassis->setDeltaHue (0);
	const UColor before = colour ("panel");
	ColorTransformApplier applier (wizard.getDescription (), handler);
	// True although no colour moves: the result tells whether there are transforms, not whether
	// one was modified.
	EXPECT_TRUE (applier.apply ());
	EXPECT_EQ (colour ("panel").getARGB (), before.getARGB ());
	// Without transforms the applier reports it.
	UColorGroupHandler empty;
	// Constructing "empty" made it the global handler. Without this line its destructor would
	// clear the pointer at the end of the test, and TearDown could not release the heap handler.
	UColorGroupHandler::setGlobal (handler);
	ColorTransformApplier none (wizard.getDescription (), &empty);
	EXPECT_FALSE (none.apply ());

	// The controller's page cycle: revert goes back to the applied shifts.
	UColorTransformController page (chassis);
	// The page was made after the hue was set to 0, so 0 is its applied shift, and revert returns
	// there rather than to the skin default 10.
	page.hueValue ()->setValueAndNotify (33);
	EXPECT_TRUE (page.isChanged ());
	page.revert ();
	EXPECT_EQ (chassis->getDeltaHue (), 0);
	page.hueValue ()->setValueAndNotify (33);
	// Commit ends the change by accepting hue 33, where revert ended it by going back.
	page.commit ();
	EXPECT_FALSE (page.isChanged ());
}

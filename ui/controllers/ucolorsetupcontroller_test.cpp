/*
 * Drives the setup controller without a real dialog: views are requested by skin name, values are
 * set with notification, and selector messages are handed in directly. Results are read from the
 * levels, the choice cell, the working set and the caller's custom set. Tests that depend on a
 * selection or the choice cell must call buildDialog first, because the controller knows these
 * views only after createView has made them.
 */
#include "ui/controllers/ucolorsetupcontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/ucolorsetcontroller.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/graphics/ucolorset.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

namespace {

// Holds a custom set of three distinct colours and a controller working on its clone. The null
// basic set makes the controller create the standard colours.
class ColorSetupTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UColorSet> custom = adoptPtr (new UColorSet (u"Event Colors"));
	IPtr<UColorSetupController> setup;
	IPtr<UView> grid, cell;

	ColorSetupTest ()
	{
		custom->addColor ("one", UColor (uint32 (0xFF112233)));
		custom->addColor ("two", UColor (uint32 (0xFF445566)));
		custom->addColor ("three", UColor (uint32 (0xFF778899)));
		setup = adoptPtr (new UColorSetupController (nullptr, custom.get (), "ColorSetupDialog"));
	}
	~ColorSetupTest () override
	{
		// The views are released before the controller that built them, and all of them before the
		// custom set and the headless scope go.
		grid = nullptr;
		cell = nullptr;
		setup = nullptr;
	}
	// Returns the view with its creation reference, so the caller has to adopt it. The name
	// element is needed only during the call.
	UView* build (const char8* name)
	{
		auto element = adoptPtr (new CmString (name));
		return dynamic_cast<UView*> (setup->createView (element.get (), nullptr));
	}
	void buildDialog ()
	{
		grid = IPtr<UView>::adopt (build ("CustomColors"));
		cell = IPtr<UView>::adopt (build ("ChooseColorCell"));
	}
	// The name must be a known command, as the result is not tested for null. Nothing here sets
	// the value back to 0, so pressing "remove" twice counts on an unchanged 1 being reported
	// again.
	void press (const char8* command) { setup->findValue (command)->setValueAndNotify (1); }
	// Valid only once "CustomColors" has been built; before that there is no custom controller.
	int32 selected () const { return setup->getCustomController ()->getSelectedIndex (); }
};

} // namespace

TEST_F (ColorSetupTest, ValuesByNameWithTheirTagsAndStarts)
{
	struct Case
	{
		const char8* name;
		int32 tag, start;
	};
	// The tags are written as numbers, so a changed enum value fails here.
	const Case cases[] = {{"red", 14522, 255},    {"green", 14522, 255}, {"blue", 14522, 255}, {"hue", 14523, 0},
	                      {"sat", 14523, 0},      {"lum", 14523, 255},   {"apply", 14514, 0},  {"reset", 14515, 0},
	                      {"insert", 14516, 0},   {"remove", 14517, 0},  {"incSat", 14518, 0}, {"decSat", 14519, 0},
	                      {"incLum", 14520, 0},   {"decLum", 14521, 0}};
	for (const Case& c : cases)
	{
		UValue* value = setup->findValue (c.name);
		ASSERT_NE (value, nullptr) << c.name;
		EXPECT_EQ (value->getTag (), c.tag) << c.name;
		EXPECT_EQ (value->getValue (), c.start) << c.name;
	}
	// Lookup is case-sensitive, and confirming is not among the names it offers.
	EXPECT_EQ (setup->findValue ("Red"), nullptr);
	EXPECT_EQ (setup->findValue ("ok"), nullptr);
	EXPECT_TRUE (setup->findValue ("insert")->isEnabled ());

	IPtr<UColorSet> fixed = adoptPtr (new UColorSet (u"Fixed"));
	// Has to come before the controller is constructed, because the commands look at the clone
	// taken there.
	fixed->setFixedSize (true);
	auto fixedSetup = adoptPtr (new UColorSetupController (nullptr, fixed.get (), "ColorSetupDialog"));
	EXPECT_FALSE (fixedSetup->findValue ("insert")->isEnabled ());
	EXPECT_FALSE (fixedSetup->findValue ("remove")->isEnabled ());

	String title;
	setup->getTitle (title);
	EXPECT_EQ (title, String ("Project Colors"));
	// No custom set means no working set, which leads to the fallback title.
	auto unnamed = adoptPtr (new UColorSetupController (nullptr, nullptr, "ColorSetupDialog"));
	unnamed->getTitle (title);
	EXPECT_EQ (title, String ("Color Setup"));
	IPtr<UColorSet> standard = adoptPtr (UColorSetupController::createStandardColors ());
	EXPECT_EQ (standard->count (), 30);
	EXPECT_EQ (standard->getColor (7).getARGB (), UColor::getNamedColor (7));
}

TEST_F (ColorSetupTest, LevelsOfZeroStillMoveTheEditors)
{
	buildDialog ();
	auto lum = IPtr<UView>::adopt (build ("LumSelector"));
	// The levels start at white, so clearing red leaves 0, 255, 255. The value 0 must pass the
	// check that drops unpressed commands.
	setup->findValue ("red")->setValueAndNotify (0);
	EXPECT_EQ (setup->getChooseCell ()->getColor ().getARGB (), 0xFF00FFFFu) << "a red of 0 is a colour";
	int h = 0, s = 0, l = 0;
	// The expected values come from the same conversion the controller uses, so the test does not
	// depend on its rounding.
	UColor (uint32 (0xFF00FFFF)).getHueSatLum (h, s, l);
	EXPECT_EQ (setup->findValue ("hue")->getValue (), h);
	EXPECT_EQ (setup->getLumSelector ()->luminance, l);

	// Takes the opposite path: the hue, saturation and luminance triple is the source, and red,
	// green and blue must follow down to 0.
	setup->findValue ("lum")->setValueAndNotify (0);
	EXPECT_EQ (setup->getChooseCell ()->getColor ().getARGB (), 0xFF000000u) << "luminance 0 is black";
	EXPECT_EQ (setup->findValue ("green")->getValue (), 0);
}

TEST_F (ColorSetupTest, InsertRemoveApplyAndTheSelection)
{
	buildDialog ();
	press ("remove");
	EXPECT_EQ (setup->getWorkingSet ()->count (), 3) << "nothing selected: nothing removed";

	press ("insert");
	ASSERT_EQ (setup->getWorkingSet ()->count (), 4);
	EXPECT_EQ (String (setup->getWorkingSet ()->getColorName (3)), String ("New Color"));
	EXPECT_EQ (setup->getWorkingSet ()->getColor (3).getARGB (), 0xFFFFFFFFu) << "the choice cell's white";
	EXPECT_EQ (selected (), 3) << "appended and selected";

	// Index 3 was selected and three entries remain, so the selection falls back to 2. That also
	// loads 0xFF778899 into the levels, which the next step builds on.
	press ("remove");
	EXPECT_EQ (setup->getWorkingSet ()->count (), 3);
	EXPECT_EQ (selected (), 2) << "the new last entry";
	EXPECT_EQ (setup->getChooseCell ()->getColor ().getARGB (), 0xFF778899u);

	// Replaces only the red byte, 0x77 by 0x12; green 0x88 and blue 0x99 still come from the
	// selected entry.
	setup->findValue ("red")->setValueAndNotify (0x12);
	press ("apply");
	EXPECT_EQ (setup->getWorkingSet ()->getColor (2).getARGB (), 0xFF128899u);
	EXPECT_EQ (custom->getColor (2).getARGB (), 0xFF778899u) << "the custom set waits for the confirmation";
}

TEST_F (ColorSetupTest, ConfirmCopiesTheWorkingCopyAndCancelDoesNot)
{
	buildDialog ();
	setup->getWorkingSet ()->setColor (0, UColor (uint32 (0xFFABCDEF)));
	// findValue offers no confirm or cancel value, so plain values with these tags are passed to
	// updateFrom. They must hold 1, since 0 counts as not pressed.
	auto cancel = adoptPtr (new UIntValue (0, 1));
	cancel->setTag (-1);
	cancel->setValue (1);
	setup->updateFrom (cancel.get (), 1);
	EXPECT_FALSE (setup->wasApplied ());
	EXPECT_EQ (custom->getColor (0).getARGB (), 0xFF112233u);

	auto ok = adoptPtr (new UIntValue (0, 1));
	ok->setTag (1);
	ok->setValue (1);
	setup->updateFrom (ok.get (), 1);
	EXPECT_TRUE (setup->wasApplied ());
	// Three rather than six entries shows that the old ones were removed before copying.
	ASSERT_EQ (custom->count (), 3);
	EXPECT_EQ (custom->getColor (0).getARGB (), 0xFFABCDEFu);
	EXPECT_EQ (String (custom->getColorName (2)), String ("three"));
}

TEST_F (ColorSetupTest, SelectorMessagesSetHueSaturationAndLuminance)
{
	buildDialog ();
	// The bar must come from this controller, since its messages are recognised by comparing the
	// sender with the remembered view.
	auto lum = IPtr<UView>::adopt (build ("LumSelector"));
	auto wheel = IPtr<UView>::adopt (build ("RoundSelector"));
	FMessage fromLum ("HLS Change");
	fromLum.setInt ("Lum", 60);
	fromLum.setObject ("Sender", lum.get (), false);
	setup->handleMessage (&fromLum);
	EXPECT_EQ (setup->findValue ("lum")->getValue (), 60);

	// Carries no luminance, so the 60 from the previous message must survive; the expected colour
	// is therefore built from 40, 200, 60.
	FMessage fromWheel ("HLS Change");
	fromWheel.setInt ("Hue", 40);
	fromWheel.setInt ("Sat", 200);
	fromWheel.setObject ("Sender", wheel.get (), false);
	setup->handleMessage (&fromWheel);
	EXPECT_EQ (setup->findValue ("hue")->getValue (), 40);
	EXPECT_EQ (setup->getLumSelector ()->hue, 40) << "the bar follows the wheel";
	UColor expected;
	expected.setHueSatLum (40, 200, 60);
	EXPECT_EQ (setup->getChooseCell ()->getColor ().getARGB (), expected.getARGB ());
	EXPECT_EQ (setup->findValue ("red")->getValue (), expected.red >> 8);
}

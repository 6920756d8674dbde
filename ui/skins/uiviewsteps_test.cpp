// The construction steps of the button family: which class a "switch" or a
// "checkbox" element builds and what it hands over.
#include "ui/skins/uiviewbuilder.h"

#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/uknobmode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucheckbox.h"
#include "ui/controls/udragpad.h"
#include "ui/controls/uimage.h"
#include "ui/controls/uringknob.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/controls/ubitmapslider.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/urangeslider.h"
#include "ui/controls/uslider.h"
#include "ui/controls/uupdownbox.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/uprogress.h"
#include "ui/controls/uprogressbar.h"
#include "ui/controls/uvaluebox.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/usizehandle.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utexture.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ulinkview.h"
#include "ui/views/upopupoverlaygadget.h"
#include "ui/views/uwindowcomposer.h"

#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>

namespace {

// A skin folder with one filmstrip bitmap "strip" (16 x 24: two states of
// two rows, 6 pixels high each) and the template "Panel" of the elements.
class ViewStepsTest : public ::testing::Test
{
protected:
	// Members are built in this order and destroyed in reverse, so the headless scope and the
	// temporary folder exist before the wizard and the controller and outlive both. Keep the scope
	// first when adding members.
	uitest::HeadlessScope scope;
	vdtest::TempFolder temp;
	UIWizard wizard;
	// One controller serves a whole test. Values added to it stay through later buildOne calls, so
	// a test adds them once, before the element whose name has to find them is built.
	IPtr<UValueContainer> controller = IPtr<UValueContainer>::adopt (new UValueContainer);

	// Templates beside "Panel", and elements of the skin's root beside its
	// sections.
	std::string moreTemplates;
	// Both strings go into skin.xml as they stand, and both are empty unless a test fills them.
	// Set them before buildOne, because load reads them on that call; they then apply to later
	// builds of the same test too.
	std::string moreRoot;

	// Writes the whole skin anew around the given elements and loads it into the one wizard, so a
	// test can go through many elements in turn. Returns false when the bitmap cannot be saved or
	// the skin does not load; the second case also records a test failure.
	bool load (const std::string& elements)
	{
		// The folder is the same on each call. create_directories accepts a folder that already
		// exists, so a second load in one test simply writes over the files of the first.
		const std::filesystem::path folder = temp.path () / "Skin";
		std::filesystem::create_directories (folder);
		FNPath image;
		image.setNativePath ((folder / "strip.png").string ().c_str ());
		// The skin's bitmap resources share this one file. "strip" is the plain 16 x 24 image,
		// while "film" declares two frames, each 24 / 2 = 12 pixels high. The collection "parts"
		// holds it twice, as "a" and "b", which is enough to count bitmaps by.
		if (!uitest::filledBitmap (16, 24, 0xFF336699u)->saveToFile (image))
			return false;
		// The stream is a temporary that ends with this statement, which flushes and closes
		// skin.xml before the wizard reads it. Giving the stream a name would keep the file open,
		// and perhaps partly unwritten, during the load below.
		std::ofstream ((folder / "skin.xml").string (), std::ios::trunc)
		    << R"(<skin><resources><bitmap name="strip" path="strip.png"/>)"
		    << R"(<filmstrip name="film" path="strip.png" framecount="2"/>)"
		    << R"(<bitmapcollection name="parts"><bitmap name="a" path="strip.png"/><bitmap name="b" path="strip.png"/></bitmapcollection>)"
		    << R"(<propertycollection name="fonts"><property name="fontNormal" value="none"/></propertycollection>)"
		    << "</resources>" << moreRoot << R"(<templates><template name="Panel">)"
		    << elements << "</template>" << moreTemplates << "</templates></skin>";
		String error, context;
		FNPath path;
		path.setNativePath (folder.string ().c_str ());
		const bool loaded = wizard.loadSkinFromPath (path, error, context);
		// The loader's own message goes into the failure, so malformed element text in a test
		// shows as a load error and not just as a missing view.
		EXPECT_TRUE (loaded) << error.text8 ();
		return loaded;
	}
	// The first view the element builds, with the controller or without.
	IPtr<UView> buildOne (const std::string& element, bool withController = true)
	{
		// The skin is rewritten and reloaded for each element, so "Panel" holds just this one. An
		// empty pointer means that the load failed, that the template gave no view, or that the
		// element added no child; a test that expects no view relies on the last case.
		if (!load (element))
			return {};
		// The panel belongs to this function and is released on return. The controller is passed
		// as a plain pointer and stays with the fixture; a null one builds the skin with nothing
		// to look values up in.
		auto panel = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Panel", withController ? controller.get () : nullptr));
		if (!panel || panel->countChildren () == 0)
			return {};
		// The child needs a reference of its own here, because the panel that holds it goes away
		// when the function returns.
		return sharePtr (panel->getChildAt (0));
	}
	// The height the current scheme gives its buttons, looked up by name, so that expectations
	// follow the scheme and not a fixed number. Gives 0 when no scheme is current.
	static int32 buttonHeight ()
	{
		UScheme* scheme = UIWizard::currentScheme ();
		return scheme ? scheme->getSize (UScheme::findSizeIndex ("buttonheight")) : 0;
	}
};

} // namespace

// Walks through the choice between the switch classes. The rows vary one attribute at a time, so a
// failing row points at the condition that decided it: bitmap, icon, title, style, height or blink
// value.
TEST_F (ViewStepsTest, ASwitchPicksItsClassInOrder)
{
	controller->addBoolValue (nullptr, 1, "loop");
	controller->addBoolValue (nullptr, 2, "blinker");
	controller->addIntValue (1, 600, nullptr, 3, "tempo");
	// The pointer is kept because a title can also be the name of a string value. The end of the
	// test checks that the switch holds this very object and not a copy of its text.
	UValue* titleValue = controller->addStringValue (nullptr, 4, "caption");
	// A size exactly as high as the scheme's buttons. With "push" and a plain title it leads to
	// the scheme's text button, whereas the same element with a height of 3 becomes a UTextSwitch.
	const std::string buttonSize = "0,0,80," + std::to_string (buttonHeight ());
	struct Case
	{
		std::string element;
		const char8* className;
		bool exact;
	};
	// A bitmap that is not found counts as none, so "nothing" gives the same class as leaving the
	// attribute out. A text button needs a push or button style, a fitting or zero height and a
	// literal title: adding "rollover", or a title that names a string value, turns it into a
	// UTextSwitch. Blinking needs both a bitmap and a value that exists, so "nobody" leaves a
	// plain USwitch.
	const Case cases[] = {
	    {R"(<switch name="loop" bitmap="strip"/>)", "USwitch", true},
	    {R"(<switch name="loop" size="0,0,20,20"/>)", "UTransparentButton", true},
	    {R"(<switch name="loop" bitmap="nothing" size="0,0,20,20"/>)", "UTransparentButton", true},
	    {R"(<switch name="loop" bitmap="strip" title="Loop"/>)", "UTextSwitch", true},
	    {R"(<switch name="loop" bitmap="strip" icon="strip" title="Loop"/>)", "UTransparentButton", true},
	    {R"(<switch name="loop" title="Go" style="push" size=")" + buttonSize + R"("/>)", "UTextButton", true},
	    {R"(<switch name="loop" title="Go" style="button" size="0,0,80,0"/>)", "UTextButton", true},
	    {R"(<switch name="loop" title="Go" style="onoff" size=")" + buttonSize + R"("/>)", "UTextSwitch", true},
	    {R"(<switch name="loop" title="Go" style="push rollover" size=")" + buttonSize + R"("/>)", "UTextSwitch", true},
	    {R"(<switch name="loop" title="Go" style="push" size="0,0,80,3"/>)", "UTextSwitch", true},
	    {R"(<switch name="loop" title="caption" style="push" size=")" + buttonSize + R"("/>)", "UTextSwitch", true},
	    {R"(<switch name="loop" bitmap="strip" icon="strip"/>)", "UIconSwitch", true},
	    {R"(<switch name="loop" bitmap="strip" icon2="strip"/>)", "UIconSwitch", true},
	    {R"(<switch name="loop" bitmap="strip" blink="blinker" rate="80"/>)", "UBlinkSwitch", true},
	    {R"(<switch name="loop" bitmap="strip" blink="nobody"/>)", "USwitch", true},
	    {R"(<switch name="loop" blink="blinker" icon="strip"/>)", "UTransparentButton", true},
	    {R"(<switch name="loop" bitmap="strip" style="scheme"/>)", "USwitch", true},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		// ASSERT leaves the test at once, which keeps the lines below from using an empty view.
		// The element text in the message tells which row failed.
		ASSERT_TRUE (view) << c.element;
		EXPECT_STREQ (view->getClassName (), c.className) << c.element;
		// The value check applies to views that are controls; the cast gives null for others, and
		// the row then tests the class name alone.
		if (auto* control = FCast<UControl> (view.get ()))
		{
			// Compares pointers: the control must hold the controller's own value object, not
			// another one with the same content.
			EXPECT_EQ (control->getValue (), controller->findValue ("loop")) << c.element;
		}
	}

	// A title with an icon: the title is the button's name.
	EXPECT_EQ (buildOne (R"(<switch bitmap="strip" icon="strip" title="Loop"/>)")->getName (), String (u"Loop"));
	// A title naming a string value of the controller: the switch shows it.
	IPtr<UView> captioned = buildOne (R"(<switch bitmap="strip" title="caption"/>)");
	// The static_cast in the next line relies on this check. If the element built another class,
	// the test ends here.
	ASSERT_TRUE (FCast<UTextSwitch> (captioned.get ()));
	EXPECT_EQ (static_cast<UTextSwitch*> (captioned.get ())->getTitleValue (), titleValue);
	// Without the controller nothing is asked of it: no blinking.
	EXPECT_STREQ (buildOne (R"(<switch bitmap="strip" blink="blinker"/>)", false)->getClassName (), "USwitch");
}

// The rate counts blinks per minute and the period is in milliseconds, so the two are tied by
// 60000 / rate.
TEST_F (ViewStepsTest, ABlinkingSwitchTakesItsRateFromTheSkin)
{
	controller->addBoolValue (nullptr, 2, "blinker");
	controller->addIntValue (1, 600, nullptr, 3, "tempo");
	struct Case
	{
		const char8* rate;
		int32 period;
	};
	// 60000 / 80 = 750 and 60000 / 60 = 1000. Text that is no number, an empty rate, zero and a
	// negative rate all end at 500, the period of 120 blinks a minute; zero in particular must not
	// reach the division.
	const Case cases[] = {{"80", 750}, {"fast", 500}, {"", 500}, {"60", 1000}, {"0", 500}, {"-5", 500}};
	for (const Case& c : cases)
	{
		IPtr<UView> view =
		    buildOne (std::string (R"(<switch bitmap="strip" blink="blinker" rate=")") + c.rate + R"("/>)");
		// A borrowed pointer into the view. It is valid as long as the view variable of this pass
		// lives, so it must not be carried out of the loop.
		auto* sw = FCast<UBlinkSwitch> (view.get ());
		ASSERT_TRUE (sw) << c.rate;
		EXPECT_EQ (sw->getPeriod (), c.period) << c.rate;
	}
}

// The element gives a size of zero, so width and height have to come from the bitmap. The style
// matters for that: "rollover" adds a third row to each of the two states.
TEST_F (ViewStepsTest, AFilmstripSwitchTakesItsStyleSizeAndOpacity)
{
	IPtr<UView> view =
	    buildOne (R"(<switch name="loop" bitmap="strip" style="onoff rollover invert" size="0,0,0,0" opacity="384"/>)");
	auto* sw = FCast<USwitch> (view.get ());
	ASSERT_TRUE (sw);
	// Compared as a whole, so a style bit that the element did not ask for fails the test as well.
	// The cast makes both sides unsigned.
	EXPECT_EQ (sw->getStyle (), uint32 (USwitchBase::kOnOff | USwitchBase::kRollover | USwitchBase::kInvert));
	// The strip's states and rows lie below one another, so the full bitmap width of 16 is the
	// width of one picture.
	EXPECT_EQ (sw->getFrame ().getWidth (), 16);
	EXPECT_EQ (sw->getFrame ().getHeight (), 4) << "24 / (3 rows x 2 states)";
	ASSERT_TRUE (sw->getBitmap ());
	// 384 is 256 + 128, so the low byte is 128 and the opacity becomes 128 / 255, about 0.502. A
	// value above 255 wraps in this way; it is not limited to fully opaque.
	EXPECT_DOUBLE_EQ (sw->getBitmap ()->getOpacity (), 128 / 255.0) << "the low 8 bits of 384";
}

// The class comes from the bitmap and the "cross" word, the flags from the "radio" and "push"
// words, and the name from the title or from a string value.
TEST_F (ViewStepsTest, ACheckBoxPicksItsClassAndLook)
{
	controller->addBoolValue (nullptr, 1, "on");
	UValue* label = controller->addStringValue (nullptr, 2, "label");
	// The text is set before the view is built, because the check further down reads the name
	// straight after building.
	label->fromString (u"From the value");
	struct Case
	{
		const char8* element;
		const char8* className;
		uint16 checkFlags;
	};
	// A bitmap that exists wins over the "cross" style, and a missing one falls back to the
	// scheme's box. "cross" picks a class and sets no flag, so its row expects 0, while "radio
	// push" keeps the class and sets two flags.
	const Case cases[] = {
	    {R"(<checkbox name="on" title="A"/>)", "UCustomCheckBox", 0},
	    {R"(<checkbox name="on" title="A" style="cross"/>)", "UCrossBox", 0},
	    {R"(<checkbox name="on" title="A" bitmap="strip" style="cross"/>)", "UBitmapCheckBox", 0},
	    {R"(<checkbox name="on" title="A" bitmap="missing"/>)", "UCustomCheckBox", 0},
	    {R"(<checkbox name="on" title="A" style="radio push"/>)", "UCustomCheckBox",
	     UCheckBoxBase::kRadio | UCheckBoxBase::kPush},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* box = FCast<UCheckBoxBase> (view.get ());
		ASSERT_TRUE (box) << c.element;
		EXPECT_STREQ (box->getClassName (), c.className) << c.element;
		EXPECT_EQ (box->getCheckFlags (), c.checkFlags) << c.element;
		EXPECT_EQ (box->getValue (), controller->findValue ("on")) << c.element;
		EXPECT_EQ (box->getName (), String (u"A")) << c.element;
	}
	IPtr<UView> titled = buildOne (R"(<checkbox name="on" title="A" title-value="label"/>)");
	ASSERT_TRUE (titled);
	// The element has both a title and a title value. The text of the value wins over "A".
	EXPECT_EQ (titled->getName (), String (u"From the value"));
	// No height: the scheme's check box height.
	UScheme* scheme = UIWizard::currentScheme ();
	ASSERT_TRUE (scheme);
	IPtr<UView> sized = buildOne (R"(<checkbox name="on" title="A" size="4,5,60,0"/>)");
	ASSERT_TRUE (sized);
	// The fourth number of the size is the height, and 0 there stands for the scheme's own. The
	// expectation asks the scheme by name, so a change of the scheme's measure does not break the
	// test.
	EXPECT_EQ (sized->getFrame ().getHeight (), scheme->getSize (UScheme::findSizeIndex ("checkboxheight")));
}

TEST_F (ViewStepsTest, TheSchemesControlsShowATitleOfAnyLettersAsGiven)
{
	// The skin's UTF-8 reaches the scheme's button, box and radio button as
	// Unicode: accented letters and an emoji (outside the 16-bit plane) kept.
	controller->addBoolValue (nullptr, 1, "on");
	// The letters are written here as they are, so this source must stay UTF-8. The bytes go
	// unchanged through load into skin.xml and are decoded when the skin is read.
	const char8* elements[] = {
	    R"(<button name="on" title="Señal 🎙"/>)",
	    R"(<checkbox name="on" title="Señal 🎙"/>)",
	    R"(<radiobutton name="on" title="Señal 🎙"/>)",
	};
	// Matched to the elements by index, and the loop below runs to a fixed 3. A further element
	// needs an entry in both arrays and a higher bound.
	const char8* classes[] = {"UTextButton", "UCustomCheckBox", "UCustomRadioButton"};
	for (int i = 0; i < 3; i++)
	{
		IPtr<UView> view = buildOne (elements[i]);
		ASSERT_TRUE (view) << elements[i];
		EXPECT_STREQ (view->getClassName (), classes[i]) << elements[i];
		EXPECT_EQ (view->getName (), String (u"Se\u00F1al \U0001F399")) << elements[i];
	}
}

TEST_F (ViewStepsTest, EveryTagOfTheFamilyBuildsItsClass)
{
	controller->addBoolValue (nullptr, 1, "on");
	controller->addIntValue (0, 3, nullptr, 2, "pick");
	struct Case
	{
		const char8* element;
		const char8* className;
	};
	// A null class name marks the image row, which is tested by a cast to UImage and not by
	// comparing names. The container rows carry child elements, so building nested controls is
	// covered too.
	const Case cases[] = {
	    {R"(<helpbutton title="Help" locator="topic"/>)", "UHelpButton"},
	    {R"(<radiobutton name="on" title="One"/>)", "UCustomRadioButton"},
	    {R"(<bitmapradiobutton name="on" title="One"/>)", "UCustomRadioButton"},
	    {R"(<rowcol title="Strip" style="horizontal"><checkbox name="on" title="A"/></rowcol>)", "URowColumn"},
	    {R"(<rack name="pick"><checkbox name="on" title="A"/></rack>)", "URackView"},
	    {R"(<decor style="dialogframe" title="Frame" size="0,0,40,40"/>)", "UFrame"},
	    {R"(<updownbox name="pick" style="updown"/>)", "UUpDownBox"},
	    {R"(<image bitmap="strip"/>)", nullptr},
	    {R"(<radiogroup name="pick"><radiobutton title="A"/><radiobutton title="B"/></radiogroup>)", "URadioGroup"},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		ASSERT_TRUE (view) << c.element;
		if (c.className)
			EXPECT_STREQ (view->getClassName (), c.className) << c.element;
		else
			EXPECT_TRUE (FCast<UImage> (view.get ())) << c.element << ": " << view->getClassName ();
	}
	// The temporary pointer that buildOne returns lives to the end of this statement, so the view
	// is still there when its name is read.
	EXPECT_EQ (buildOne (R"(<helpbutton title="Help"/>)")->getName (), String (u"Help"));
	// The size handle has no class name of its own.
	EXPECT_TRUE (dynamic_cast<USizeHandle*> (buildOne (R"(<sizehandle size="0,0,12,12"/>)").get ()));
	EXPECT_EQ (buildOne (R"(<rowcol title="Strip"/>)")->getName (), String (u"Strip"));

	// A link: "href", or the text of the value its name names; "%url" shows
	// the link itself.
	controller->addStringValue (nullptr, 3, "site")->fromString (u"https://example.org/value");
	struct LinkCase
	{
		const char8* element;
		const char16* link;
		bool textLink;
	};
	// With both a name and an "href", the text of the named value wins, so the third row expects
	// the address ending in "value". A link without a title is no text link; any of the two titles
	// here, "%url" included, makes it one.
	const LinkCase links[] = {
	    {R"(<a href="https://example.org/" size="0,0,40,10"/>)", u"https://example.org/", false},
	    {R"(<a href="https://example.org/" title="%url"/>)", u"https://example.org/", true},
	    {R"(<a name="site" href="https://example.org/" title="Site"/>)", u"https://example.org/value", true},
	};
	for (const LinkCase& c : links)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* link = FCast<ULinkView> (view.get ());
		ASSERT_TRUE (link) << c.element;
		EXPECT_EQ (link->getLink (), String (c.link)) << c.element;
		EXPECT_EQ (link->isTextLink (), c.textLink) << c.element;
	}
}

// A radio group takes the controls built inside it as members; with a row
// or column style it builds the view nodes directly, entering only true
// variants.
TEST_F (ViewStepsTest, ARadioGroupTakesItsMembers)
{
	controller->addIntValue (0, 3, nullptr, 2, "pick");
	struct Case
	{
		const char8* element;
		int32 members;
	};
	// In the first row the buttons sit inside a nested row and still count, giving 2. In the
	// second the variant "never" does not hold, so its three buttons are left out and the count is
	// 1, not 4.
	const Case cases[] = {
	    {R"(<radiogroup name="pick"><row><radiobutton title="A"/><radiobutton title="B"/></row></radiogroup>)", 2},
	    {R"(<radiogroup name="pick" style="vertical"><radiobutton title="A"/>)"
	     R"(<variant name="never"><radiobutton title="B"/><radiobutton title="C"/><radiobutton title="D"/></variant>)"
	     R"(</radiogroup>)",
	     1},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* group = FCast<URadioGroup> (view.get ());
		ASSERT_TRUE (group) << c.element;
		EXPECT_EQ (group->countMembers (), c.members) << c.element;
		// The group itself is bound to the value; the radio buttons in the table have no names of
		// their own.
		EXPECT_EQ (group->getValue (), controller->findValue ("pick")) << c.element;
	}
}

TEST_F (ViewStepsTest, SlidersAndUpDownBoxesTakeTheirStyleAndSize)
{
	// Set to 50 before the slider exists, so the check below shows that binding the slider leaves
	// the value's state alone.
	controller->addIntValue (0, 100, nullptr, 0, "level")->setValue (50);
	IPtr<UView> view = buildOne (R"(<slider name="level" style="vertical jump" handlesize="12" size="0,0,20,100"/>)");
	auto* slider = FCast<USlider> (view.get ());
	ASSERT_TRUE (slider);
	EXPECT_EQ (slider->getStyle (), uint32 (USlider::kVertical | USlider::kJump));
	EXPECT_EQ (slider->getHandleSize (), 12);
	// The outer call gives the bound value object, the inner one its number.
	EXPECT_EQ (slider->getValue ()->getValue (), 50);

	// Assigning the new view releases the slider's. The slider pointer above must not be used from
	// here on.
	view = buildOne (R"(<updownbox name="level" style="leftright repeat"/>)");
	auto* box = FCast<UUpDownBox> (view.get ());
	ASSERT_TRUE (box);
	EXPECT_EQ (box->getStyle (), uint32 (UUpDownBox::kLeftRight | UUpDownBox::kRepeat));
	EXPECT_EQ (box->getFrame ().getWidth (), buttonHeight ()) << "no size: square";
	EXPECT_EQ (box->getFrame ().getHeight (), buttonHeight ());
}

TEST_F (ViewStepsTest, KnobElementsPickTheirLookAndRingsTheirValuesAndColours)
{
	// knobMode returns a reference to a setting of the whole application, and one element below
	// changes it. The copy is taken so that the setting can be put back for the tests that follow.
	const int16 savedMode = knobMode ();
	controller->addIntValue (0, 100, nullptr, 0, "level");
	controller->addIntValue (0, 100, nullptr, 0, "lo");
	controller->addIntValue (0, 100, nullptr, 0, "hi");
	controller->addValue (new UColorValue (UColor (0xFF102030u)), nullptr, 0, "tint");
	struct Case
	{
		const char8* element;
		const char8* className;
		int32 width, height;
	};
	// "film" has two frames in 24 rows, so the knob takes 16 x 12 without a size. "strip" is the
	// same image declared as a plain bitmap; it has no frames to turn through, so the knob falls
	// back to the drawn UKnob at the size given.
	const Case cases[] = {
	    {R"(<knob name="level" bitmap="film"/>)", "UAnimatedKnob", 16, 12}, // a frame's size
	    {R"(<knob name="level" background="strip" handle="strip" size="0,0,16,16"/>)", "UBitmapKnob", 16, 16},
	    {R"(<knob name="level" size="0,0,30,30" knobmode="relativ-circular"/>)", "UKnob", 30, 30},
	    {R"(<knob name="level" bitmap="strip" size="0,0,30,30"/>)", "UKnob", 30, 30}, // no film strip
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		ASSERT_TRUE (view) << c.element;
		EXPECT_STREQ (view->getClassName (), c.className) << c.element;
		EXPECT_EQ (view->getFrame ().getWidth (), c.width) << c.element;
		EXPECT_EQ (view->getFrame ().getHeight (), c.height) << c.element;
		EXPECT_EQ (view->getName (), String (u"level")) << c.element;
		EXPECT_EQ (FCast<UControl> (view.get ())->getValue (), controller->findValue ("level")) << c.element;
	}
	// The fourth element names no mode and is built after the third, so this also shows that an
	// element without "knobmode" leaves the setting as it was.
	EXPECT_EQ (knobMode (), kKnobRelativeCircular) << "the element set the application's knob mode";
	// Assigns through the returned reference, which restores the application's setting.
	knobMode () = savedMode;

	IPtr<UView> view = buildOne (
	    R"(<ringknob name="level" nameleft="lo" nameright="hi" innersize="12" ringcolor="#FF0000" size="0,0,16,16"/>)");
	auto* ring = FCast<URingKnob> (view.get ());
	ASSERT_TRUE (ring);
	EXPECT_FALSE (ring->isSingle ());
	// The inner size is given in pixels and kept as a percentage of the knob: 12 * 100 / 16 = 75.
	EXPECT_EQ (ring->getInnerPercent (), 75);
	// getArcs gets no length, so the array has to offer the room the knob fills. The colour checks
	// look at the first arc.
	URingKnob::Arc arcs[3];
	ring->getArcs (arcs);
	// Six digits carry no alpha, and the colour reads as opaque: #FF0000 becomes 0xFFFF0000.
	EXPECT_EQ (arcs[0].color.getARGB (), 0xFFFF0000u);

	// Here "ringcolor" is the name of a colour value and not a colour, and "nameright" is left
	// out, so one element covers both the colour lookup and the incomplete range.
	view = buildOne (R"(<ringknob name="level" nameleft="lo" ringcolor="tint" size="0,0,16,16"/>)");
	ring = FCast<URingKnob> (view.get ());
	ASSERT_TRUE (ring);
	EXPECT_TRUE (ring->isSingle ()) << "a range needs both ends";
	ring->getArcs (arcs);
	EXPECT_EQ (arcs[0].color.getARGB (), 0xFF102030u) << "the colour value's colour";
}

TEST_F (ViewStepsTest, ValueAndRationalBoxesTakeTheirWordsValuesAndSizes)
{
	controller->addIntValue (0, 100, nullptr, 0, "level");
	// The pointer is kept to check further down that the box uses this very object. 3 / 4 has two
	// different parts, so a box that swapped numerator and denominator would be noticed.
	auto* fraction = new URationalValue;
	fraction->setRational (3, 4);
	controller->addValue (fraction, nullptr, 0, "ratio");
	IPtr<UView> view = buildOne (R"(<valuebox name="level" style="no-updown popup-slider close-after-change" size="0,0,50,16"/>)");
	auto* box = FCast<UValueBox> (view.get ());
	ASSERT_TRUE (box);
	// Masked to the three bits the words stand for, since the box may carry other style bits of
	// its own. Each of the three must be set for the two sides to match.
	EXPECT_EQ (box->getStyle () & (UValueBox::kNoUpDown | UValueBox::kPopupSlider | UValueBox::kCloseAfterChange),
	           uint32 (UValueBox::kNoUpDown | UValueBox::kPopupSlider | UValueBox::kCloseAfterChange));
	EXPECT_EQ (box->getValue (), controller->findValue ("level"));

	view = buildOne (R"(<rationalbox name="ratio" just="left"/>)");
	auto* rational = FCast<URationalValueBox> (view.get ());
	ASSERT_TRUE (rational);
	EXPECT_EQ (rational->getRational (), fraction);
	UScheme* scheme = UIWizard::currentScheme ();
	ASSERT_TRUE (scheme);
	// The element has no size. The width is tested as a lower bound because fitting to the title
	// can widen the box, whereas the height is exactly that of a button.
	EXPECT_GE (rational->getFrame ().getWidth (), scheme->getSize (UScheme::findSizeIndex ("buttonwidth")))
	    << "the scheme's width, then fitted to its title";
	EXPECT_EQ (rational->getFrame ().getHeight (), buttonHeight ());
	EXPECT_EQ (rational->getNumeratorBox ()->getValue ()->getValue (), 3);
	EXPECT_EQ (rational->getTextEdit ()->getAlignment (), UTextDisplay::kAlignLeft);
}

TEST_F (ViewStepsTest, BitmapAndRangeSlidersTakeTheirBitmapsAndValues)
{
	controller->addIntValue (0, 100, nullptr, 0, "lo");
	controller->addIntValue (0, 100, nullptr, 0, "hi");
	// Naming a background bitmap is what turns the slider into a bitmap slider; the same tag
	// without bitmaps gives a USlider.
	IPtr<UView> view = buildOne (R"(<slider name="lo" style="horizontal split" background="strip" size="0,0,16,12"/>)");
	auto* slider = FCast<UBitmapSlider> (view.get ());
	ASSERT_TRUE (slider);
	EXPECT_NE (slider->getBackgroundBitmap (), nullptr);
	EXPECT_EQ (slider->getStripColor (), UColor (15)) << "no strip colour: green";
	view = buildOne (R"(<slider name="lo" style="horizontal multi-handle" handle="strip" stripcolor="#FF0000"/>)");
	auto* multi = FCast<UMultiHandleBitmapSlider> (view.get ());
	ASSERT_TRUE (multi);
	// There is neither a size nor a handle size in the element, so the 16 can come just from the
	// bitmap.
	EXPECT_EQ (multi->getHandleSize (), 16) << "the handle bitmap's width";
	EXPECT_EQ (multi->getStripColor ().getARGB (), 0xFFFF0000u);

	// "name" gives the lower end and "name2" the upper one. The two checks below would catch them
	// being swapped.
	view = buildOne (R"(<rangeslider name="lo" name2="hi" style="vertical no-reverse" handle="strip" size="0,0,20,100"/>)");
	auto* range = FCast<URangeSliderView> (view.get ());
	ASSERT_TRUE (range);
	EXPECT_TRUE (range->isVertical ());
	EXPECT_EQ (range->getLower (), controller->findValue ("lo"));
	EXPECT_EQ (range->getUpper (), controller->findValue ("hi"));
	// The element names no range bitmap, so a default one is made from the slider's width of 20: 5
	// * 20 = 100.
	EXPECT_EQ (range->getRangeBitmap ()->getWidth (), 100) << "the default bands: five widths";
}

TEST_F (ViewStepsTest, OptionMenusAndTogglesTakeTheirWordsValueAndPopupSize)
{
	controller->addIntValue (0, 3, nullptr, 0, "mode");
	IPtr<UView> view =
	    buildOne (R"(<optmenu name="mode" style="nodropdown popupselect nowheel" popup-size="4,6,120,80" size="0,0,80,16"/>)");
	auto* menu = FCast<UOptionMenu> (view.get ());
	ASSERT_TRUE (menu);
	// Tests the three requested bits and ignores others the menu may set for itself.
	EXPECT_EQ (menu->getStyle () & (UOptionMenu::kNoDropdown | UOptionMenu::kPopupSelect | UOptionMenu::kNoWheel),
	           uint32 (UOptionMenu::kNoDropdown | UOptionMenu::kPopupSelect | UOptionMenu::kNoWheel));
	EXPECT_EQ (menu->getValue (), controller->findValue ("mode"));
	// The attribute gives left, top, width and height, while URect takes left, top, right and
	// bottom: 4 + 120 = 124 and 6 + 80 = 86.
	EXPECT_TRUE (menu->getPopupRect ().equals (URect (4, 6, 124, 86)));
	// The element says nothing about alignment, so this pins the default.
	EXPECT_EQ (menu->getAlignment (), UTextDisplay::kAlignLeft);

	view = buildOne (R"(<opttoggle name="mode" style="decrement" size="0,0,60,16"/>)");
	auto* toggle = FCast<UOptionToggle> (view.get ());
	ASSERT_TRUE (toggle);
	EXPECT_NE (toggle->getStyle () & UOptionToggle::kDecrement, 0u);
	EXPECT_EQ (toggle->getValue (), controller->findValue ("mode"));
}

TEST_F (ViewStepsTest, AProgressBarIsTheSchemesWithItsWords)
{
	controller->addIntValue (0, 100, nullptr, 0, "done");
	IPtr<UView> view = buildOne (R"(<progressbar name="done" style="border nodigits" size="0,0,120,14"/>)");
	auto* bar = FCast<UPlatformProgressBar> (view.get ());
	ASSERT_TRUE (bar);
	// Compared without a mask, so the bar may hold these two bits and no further ones.
	EXPECT_EQ (bar->getStyle (), uint32 (UCustomProgressBar::kBorder | UCustomProgressBar::kNoDigits));
	EXPECT_EQ (bar->getValue (), controller->findValue ("done"));
	EXPECT_EQ (bar->getFrame ().getWidth (), 120);

	// No value of the controller is called "unbound". The bar must still work, so it is expected
	// to bring a value of its own and to start animating from its style word.
	view = buildOne (R"(<progressbar name="unbound" style="animated" size="0,0,120,14"/>)");
	bar = FCast<UPlatformProgressBar> (view.get ());
	ASSERT_TRUE (bar);
	EXPECT_TRUE (bar->isAnimating ());
	EXPECT_NE (FCast<UProgressIntValue> (bar->getValue ()), nullptr) << "its own progress value";
}

// Scroll bars, bitmap texts, scales, displays and text switches: the class
// each element builds by what it names, and what a missing resource drops.
TEST_F (ViewStepsTest, DisplayAndScaleElementsPickTheirClassByWhatTheyName)
{
	controller->addIntValue (0, 10, nullptr, 4, "level");
	controller->addIntValue (0, 10, nullptr, 5, "top");
	struct Case
	{
		const char8* element;
		const char8* className; // null: no view
	};
	// A missing collection or font falls back to the plain class, but a bitmap display without its
	// bitmap gives no view at all. A scale needs both "bitmap" and "background" to be a
	// UBitmapScale; with one of them it is the drawn scale.
	const Case cases[] = {
	    {R"(<scrollbar name="level" bitmaps="parts" style="vertical"/>)", "UBitmapScrollBar"},
	    {R"(<scrollbar name="level" bitmaps="missing"/>)", "UScrollBar"},
	    {R"(<bitmaptext name="level" bitmapfont="missing"/>)", "UTextDisplay"},
	    {R"(<bitmapscale name="level" bitmap="strip" background="strip"/>)", "UBitmapScale"},
	    {R"(<bitmapscale name="level" bitmap="strip" background="strip" maximum="top"/>)", "UBitmapScale"},
	    {R"(<bitmapscale name="level" bitmap="strip"/>)", "UDrawnScale"},
	    {R"(<bitmapdisplay name="level" bitmap="strip" icon="strip"/>)", "UBitmapDisplay"},
	    {R"(<bitmapdisplay name="level" bitmap="missing"/>)", nullptr},
	    {R"(<bitmaptextswitch name="level" bitmap="strip" title="Go" fontNames="fonts"/>)", "UBitmapTextSwitch"},
	    {R"(<bitmaptextswitch name="level" title="Go" fontNames="nofonts"/>)", "UBitmapTextSwitch"},
	    // Without a controller's own view a matrix has nothing to show.
	    {R"(<matrix name="level"/>)", nullptr},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		// Rows that expect no view stop here, as there is no class name to read. A skin that
		// failed to load would also give an empty view, but load reports that failure itself.
		if (!c.className)
		{
			EXPECT_FALSE (view) << c.element;
			continue;
		}
		ASSERT_TRUE (view) << c.element;
		EXPECT_STREQ (view->getClassName (), c.className) << c.element;
	}

	// The scheme's scroll bar is as wide as the scheme says; a scale has the
	// controller's second value and its segment size.
	UScheme* scheme = UIWizard::currentScheme ();
	ASSERT_TRUE (scheme);
	const int32 width = scheme->getSize (UScheme::findSizeIndex ("scrollbarwidth"));
	// No size in the element, so the width is the scheme's.
	EXPECT_EQ (buildOne (R"(<scrollbar name="level"/>)")->getFrame ().getWidth (), width);
	IPtr<UView> scale = buildOne (R"(<bitmapscale name="level" maximum="top" segmentsize="3" title="Meter"/>)");
	auto* drawn = FCast<UDrawnScale> (scale.get ());
	ASSERT_TRUE (drawn);
	// "segmentsize" arrives as the step of the scale, and "maximum" names the controller value
	// that becomes its second one.
	EXPECT_EQ (drawn->getStep (), 3);
	EXPECT_TRUE (drawn->getSecondValue ());
	EXPECT_EQ (drawn->getName (), String (u"Meter"));
	IPtr<UView> shown = buildOne (R"(<bitmapdisplay bitmap="strip" offset="2,3"/>)");
	auto* display = FCast<UBitmapDisplay> (shown.get ());
	ASSERT_TRUE (display);
	EXPECT_EQ (display->getOverlayOffset (), UPoint (2, 3));
}

// A rendered template is an image of the template, cut by "clip" (kept
// inside the image) and scaled by "scale"; a scale of 0 or less keeps the
// image's size instead of making an empty one, a huge one stops where the
// longer side is 2048 pixels, and every scale keeps the image's shape.
TEST_F (ViewStepsTest, ARenderedTemplateIsItsImageClippedAndScaled)
{
	// Must be set before the first buildOne, since load copies it into the skin. The size of 40 x
	// 20 is the base of the numbers in the table below.
	moreTemplates = R"(<template name="Inner" size="0,0,40,20"><view size="0,0,40,20"/></template>)";
	struct Case
	{
		const char8* element;
		int32 width, height;
	};
	// A clip is left, top, width and height, cut to the image: from 10,5 there remain 40 - 10 = 30
	// and 20 - 5 = 15, and from -10,-10 a 20 x 20 clip leaves 10 x 10. The scale is a percentage
	// applied after the clip, so 10 x 10 at 200 is 20 x 20. At 5000 the longer side is 2000 and
	// stays; at 6000 it would be 2400, so it stops at 2048 and the other side follows at 1024.
	const Case cases[] = {
	    {R"(<render template="Inner"/>)", 40, 20},
	    {R"(<render template="Inner" scale="50"/>)", 20, 10},
	    {R"(<render template="Inner" scale="0"/>)", 40, 20},
	    {R"(<render template="Inner" scale="-5"/>)", 40, 20},
	    {R"(<render template="Inner" clip="10,5,100,100"/>)", 30, 15},
	    {R"(<render template="Inner" clip="-10,-10,20,20"/>)", 10, 10},
	    {R"(<render template="Inner" clip="10,5,10,10" scale="200"/>)", 20, 20},
	    {R"(<render template="Inner" size="0,0,8,6"/>)", 8, 6},
	    {R"(<render template="Inner" scale="100000"/>)", 2048, 1024},
	    {R"(<render template="Inner" scale="6000"/>)", 2048, 1024},
	    {R"(<render template="Inner" scale="5000"/>)", 2000, 1000},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		ASSERT_TRUE (FCast<UTextureImageView> (view.get ())) << c.element;
		EXPECT_EQ (view->getFrame ().getWidth (), c.width) << c.element;
		EXPECT_EQ (view->getFrame ().getHeight (), c.height) << c.element;
	}
	// A template that is not there renders nothing.
	IPtr<UView> none = buildOne (R"(<render template="Missing"/>)");
	// The result is empty, not an image view without a texture.
	EXPECT_FALSE (none);
}

// Every view element of the format has its construction step, but for the
// key command memo, whose step lives in the framework library; the builder
// makes "view" and "control" itself, and the elements that make no view
// have no step.
TEST_F (ViewStepsTest, EveryViewElementHasItsConstructionStep)
{
	// A new tag makes this test fail until it has a construction step or is entered in one of
	// these three lists. Put it in a list just when the matching reason applies.
	const int32 builtByBuilder[] = {kTagView, kTagControl};
	const int32 makeNoView[] = {kTagTemplate, kTagScrollview, kTagColumns, kTagColumn,   kTagWindowcomposer,
	                            kTagTaglist,  kTagItem,       kTagValuedefine};
	const int32 notInThisLibrary[] = {kTagKeycommandmemo};
	// The list comes in by reference, so it stays an array with a known length and std::begin and
	// std::end work on the lists of different lengths.
	auto in = [] (const auto& list, int32 type) { return std::find (std::begin (list), std::end (list), type) != std::end (list); };
	// Runs over the tag numbers from kTagView up to, but not including, kTagTypeCount, so tags
	// added between the two are covered without a change here.
	for (int32 type = kTagView; type < kTagTypeCount; type++)
	{
		const char8* tag = skinTagEntry (type)->tag;
		if (in (builtByBuilder, type) || in (notInThisLibrary, type))
			continue;
		// Tested in both directions: a step registered for a tag that should make no view is an
		// error as well.
		if (in (makeNoView, type))
			EXPECT_FALSE (findSkinViewConstructor (type)) << tag;
		else
			EXPECT_TRUE (findSkinViewConstructor (type)) << tag;
	}
}

// An image takes the bitmaps of its collection in place of its own, adds
// those its "bitmap" properties name, and shows the one the controller's
// value of its name picks.
TEST_F (ViewStepsTest, AnImageTakesItsCollectionAndBitmapProperties)
{
	controller->addIntValue (0, 3, nullptr, 6, "pick");
	struct Case
	{
		const char8* element;
		int32 bitmaps;
		bool followsValue;
	};
	// The collection replaces the image's own bitmap, so the second row has 2 and not 3; a missing
	// collection leaves that one in place. In the last row the first property adds a bitmap and
	// "none" adds nothing, which gives 1 + 1 = 2.
	const Case cases[] = {
	    {R"(<image name="pick" collection="parts"/>)", 2, true},
	    {R"(<image name="pick" bitmap="strip" collection="parts"/>)", 2, true},
	    {R"(<image name="pick" bitmap="strip" collection="missing"/>)", 1, false},
	    {R"(<image name="pick" bitmap="strip"><property name="bitmap" value="strip"/><property name="bitmap" value="none"/></image>)",
	     2, true},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* image = FCast<UImage> (view.get ());
		ASSERT_TRUE (image) << c.element;
		EXPECT_EQ (image->countBitmaps (), c.bitmaps) << c.element;
		// With one bitmap there is nothing to pick, so the image is expected to hold no value
		// although "pick" exists.
		EXPECT_EQ (image->getValue () != nullptr, c.followsValue) << c.element;
	}
}

// A window composer view composes the "windowcomposer" resource its name
// names; a name that names none makes no view.
TEST_F (ViewStepsTest, AWindowComposerViewComposesItsResource)
{
	// This goes between the resources and the templates of the skin. The items refer to their
	// templates by name, so "Core" and "Side" have to match the names set just below.
	moreRoot = R"(<windowcomposer name="Main" storage-id="steps-test"><item location="center" template="Core"/>)"
	                R"(<item location="left" style="optional default-show" template="Side"/></windowcomposer>)";
	moreTemplates = R"(<template name="Core" size="0,0,100,80"><view size="0,0,100,80"/></template>)"
	                R"(<template name="Side" size="0,0,30,80"><view size="0,0,30,80"/></template>)";
	IPtr<UView> view = buildOne (R"(<windowcomposerview name="Main" size="0,0,130,80"/>)");
	auto* composer = FCast<UWindowComposerView> (view.get ());
	ASSERT_TRUE (composer);
	EXPECT_EQ (composer->getFrame ().getWidth (), 130);
	// Both items count, the optional one included.
	EXPECT_EQ (composer->getController ()->getDescription ()->countItems (), 2);
	// The cast turns the pointer into the interface type the host is kept as, so both sides
	// compare the same part of the object.
	EXPECT_EQ (composer->getController ()->getHost (), static_cast<IController*> (controller.get ()));
	EXPECT_FALSE (buildOne (R"(<windowcomposerview name="Other" size="0,0,130,80"/>)"));
}

// A popup overlay gadget takes its template, the builder's controller, its
// icon and its mask colour; a colour that does not read is the default.
TEST_F (ViewStepsTest, APopupOverlayGadgetTakesTemplateControllerAndMask)
{
	// The second row gives both attributes text that leads to nothing: "none" yields no icon, and
	// a mask that cannot be read yields a default-constructed UColor. The gadget is still built.
	struct Case
	{
		const char8* element;
		uint32 mask;
		bool icon;
	} cases[] = {
	    {R"(<popupoverlaygadget template="Inner" icon="strip" maskcolor="#336699" size="0,0,20,20"/>)", 0xFF336699u, true},
	    {R"(<popupoverlaygadget template="Inner" icon="none" maskcolor="no colour" size="0,0,20,20"/>)",
	     UColor ().getARGB (), false},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* gadget = FCast<UPopupOverlayGadget> (view.get ());
		ASSERT_TRUE (gadget) << c.element;
		EXPECT_EQ (gadget->getTemplateName (), "Inner");
		EXPECT_EQ (gadget->getController (), static_cast<IController*> (controller.get ()));
		EXPECT_EQ (gadget->getMaskColor ().getARGB (), c.mask) << c.element;
		EXPECT_EQ (gadget->getIcon () != nullptr, c.icon) << c.element;
	}
}

// A drag pad takes its kinds, the bound value, its margins and its colour;
// a colour that does not read is the named colour 15.
TEST_F (ViewStepsTest, ADragPadTakesKindsValueMarginsAndColour)
{
	// The returned pointer is kept to check that the pad is bound to this same object.
	UValue* bound = controller->addIntValue (0, 1, nullptr, 9, "pad");
	// Eight digits are read as red, green, blue and alpha, whereas getARGB puts alpha first:
	// #10203080 becomes 0x80102030.
	struct Case
	{
		const char8* element;
		uint32 color;
	} cases[] = {
	    {R"(<dragpad name="pad" source="a | b" target="c" color="#10203080" margins="1,2,3,4" size="0,0,40,20"/>)",
	     0x80102030u},
	    {R"(<dragpad name="pad" source="a | b" target="c" color="green-ish" margins="1,2,3,4" size="0,0,40,20"/>)",
	     UColor (15).getARGB ()},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		auto* pad = FCast<UDragPad> (view.get ());
		ASSERT_TRUE (pad) << c.element;
		EXPECT_EQ (pad->getValue (), bound);
		// The list is split at the bar and the blanks around the names are dropped. The outer
		// parentheses are needed, because the macro would otherwise take the comma between the
		// braces as the start of another argument.
		EXPECT_EQ (pad->getSources (), (std::vector<std::string>{"a", "b"}));
		EXPECT_EQ (pad->getTargets (), (std::vector<std::string>{"c"}));
		// Margins are four separate distances in the order left, top, right and bottom. They go
		// into the rectangle unchanged, without the width and height sums of a size.
		EXPECT_TRUE (pad->getMargins ().equals (URect (1, 2, 3, 4)));
		EXPECT_EQ (pad->getColor ().getARGB (), c.color) << c.element;
	}
}

// Every view tag of the format builds its class from a test skin (the
// switch, slider, knob and matrix families' choices have tests of their
// own; the key command memo lives in the framework library).
TEST_F (ViewStepsTest, EveryViewTagBuildsItsClass)
{
	// The rows refer to "v" where a control wants a number and to "s" where it wants text. Rows
	// without a name show that the element can be built unbound.
	controller->addIntValue (0, 3, nullptr, 1, "v");
	controller->addStringValue (nullptr, 2, "s");
	moreTemplates = R"(<template name="Inner" size="0,0,40,20"><view size="0,0,40,20"/></template>)";
	// The composer row finds this resource by the name "w", and its item shows the "Inner"
	// template that several other rows use as well.
	moreRoot = R"(<windowcomposer name="w" storage-id="every-tag"><item location="center" template="Inner"/></windowcomposer>)";
	struct Case
	{
		const char8* element;
		const char8* className;
	} cases[] = {
	    {R"(<align><view/></align>)", "UAlignView"},
	    {R"(<alternative name="v"><view/></alternative>)", "UAlternateView"},
	    {R"(<button name="v" title="B"/>)", "UTextButton"},
	    {R"(<helpbutton/>)", "UHelpButton"},
	    {R"(<switch name="v" bitmap="strip"/>)", "USwitch"},
	    {R"(<checkbox name="v" title="C"/>)", "UCustomCheckBox"},
	    {R"(<radiobutton name="v" title="R"/>)", "UCustomRadioButton"},
	    {R"(<bitmapradiobutton name="v" title="R"/>)", "UCustomRadioButton"},
	    {R"(<radiogroup name="v"/>)", "URadioGroup"},
	    {R"(<scrollbar name="v"/>)", "UScrollBar"},
	    {R"(<slider name="v"/>)", "USlider"},
	    {R"(<rangeslider/>)", "URangeSliderView"},
	    {R"(<knob name="v"/>)", "UKnob"},
	    {R"(<ringknob name="v"/>)", "URingKnob"},
	    {R"(<text name="s"/>)", "UTextDisplay"},
	    {R"(<edit name="s"/>)", "UTextEdit"},
	    {R"(<valuebox name="v"/>)", "UValueBox"},
	    {R"(<rationalbox/>)", "URationalValueBox"},
	    {R"(<updownbox name="v"/>)", "UUpDownBox"},
	    {R"(<optmenu name="v"/>)", "UOptionMenu"},
	    {R"(<opttoggle name="v"/>)", "UOptionToggle"},
	    {R"(<bitmaptext name="s"/>)", "UTextDisplay"},
	    {R"(<image bitmap="strip"/>)", "UImage"},
	    {R"(<label title="L"/>)", "ULabel"},
	    {R"(<textview title="T"/>)", "UTextView"},
	    {R"(<expandable base="Inner" expandtemplate="Inner"/>)", "UExpandView"},
	    {R"(<rowcol><view/></rowcol>)", "URowColumn"},
	    {R"(<rack><view/></rack>)", "URackView"},
	    {R"(<bitmapscale name="v"/>)", "UDrawnScale"},
	    {R"(<bitmapdisplay name="v" bitmap="strip"/>)", "UBitmapDisplay"},
	    {R"(<decor><view/></decor>)", "UFrame"},
	    {R"(<multipane><view/></multipane>)", "UMultiPane"},
	    {R"(<listbox name="s"/>)", "UListBox"},
	    {R"(<progressbar name="v"/>)", "UPlatformProgressBar"},
	    {R"(<a href="https://example.org/" title="Link"/>)", "ULinkView"},
	    {R"(<customview name="c"/>)", "UCustomView"},
	    {R"(<scrolldisplay name="s"/>)", "UScrollDisplay"},
	    {R"(<texteditor/>)", "UTextEditorView"},
	    {R"(<pathselector/>)", "UPathSelectorView"},
	    {R"(<extensible name="v" base="Inner" extension="Inner" style="left"/>)", "UExtensibleView"},
	    {R"(<hoverpad name="v"/>)", "UHoverPad"},
	    {R"(<dependentcontentview name="v" template="Inner"/>)", "UDependentContentView"},
	    {R"(<popupoverlaygadget template="Inner"/>)", "UPopupOverlayGadget"},
	    {R"(<texture bitmap="strip" style="tiled"/>)", "UTextureView"},
	    {R"(<render template="Inner"/>)", "UTextureImageView"},
	    {R"(<dragpad source="a"/>)", "UDragPad"},
	    {R"(<bitmaptextswitch name="v" title="T" fontNames="fonts"/>)", "UBitmapTextSwitch"},
	    {R"(<windowcomposerview name="w"/>)", "UWindowComposerView"},
	    {R"(<exchangeable name="v"><item name="Inner"/></exchangeable>)", "UExchangeableView"},
	    {R"(<viewlist style="vertical"/>)", "UViewListView"},
	};
	for (const Case& c : cases)
	{
		IPtr<UView> view = buildOne (c.element);
		// EXPECT lets the loop go on, so one run lists each tag that fails. The view is tested
		// before it is used, and the message writes "nothing" for an empty one.
		EXPECT_TRUE (view && view->isTypeOf (c.className, true))
		    << c.element << " made " << (view ? view->getClassName () : "nothing");
	}
	// The size handle answers no class name of its own.
	IPtr<UView> handle = buildOne (R"(<sizehandle/>)");
	EXPECT_TRUE (dynamic_cast<USizeHandle*> (handle.get ()));
}

/*
 * Exercises UTextDisplay through its public calls: the tests build displays over real values and
 * compare the text, geometry, colours, answers and recorded drawing that come out. Table tests
 * print the case's words when an expectation fails. What is drawn is seen through drawnStrings,
 * which puts a display under a root view with a recording device and keeps the string calls.
 * Brushes of the current scheme and the font that getTextFont fills are shared by the whole
 * process, so a test that changes the scheme has to put it back.
 */
#include "ui/controls/utextdisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ulabel.h"
#include "ui/controllers/fcontroller.h"
#include "ui/dnd/udatapackage.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts a copy, so the argument stays as it was, and returns a std::string that owns its bytes
// and outlives any temporary String passed in.
std::string tdNarrow (const String& text)
{
	return String (text).text8 ();
}

// Answers "TD Mouse Down" with the configured answer and keeps its tag.
class TdClickTarget : public CmObject
{
public:
	int32 answer = 1;
	// Starts at -1, which no test uses as a tag, so a click that arrives without a tag shows up in
	// the comparison.
	int64 tag = -1;
	int32 clicks = 0;
	int32 handleMessage (FMessage* message) override
	{
		// Other messages are answered with 0 and not counted, so clicks holds mouse-down messages
		// alone.
		if (!message->hasId (UTextDisplay::kMouseDownMessage))
			return 0;
		clicks++;
		message->getInt ("Tag", tag);
		return answer;
	}
};

// Members are built in the order they stand and destroyed in reverse, so the headless scope is up
// before the controller is made and goes away after it.
class TextDisplayTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	// The drawString calls of one draw of the display inside a root view.
	std::vector<std::string> drawnStrings (UTextDisplay* display)
	{
		auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
		// This reference keeps the display alive across removeView; the release below gives it
		// back, so the caller's own pointer stays valid and the same display can be drawn again.
		display->addRef ();
		root->addView (display);
		uitest::RecordingDrawDevice recorder;
		root->setDrawDevice (&recorder);
		display->draw (URect (0, 0, 400, 100));
		// The recorder is destroyed before the root because it was declared later. Without this
		// reset the root would still point at a dead device during its own destruction.
		root->setDrawDevice (nullptr);
		root->removeView (display);
		display->release ();
		std::vector<std::string> strings;
		// rfind with position 0 matches at the start only, so calls for frames, backgrounds and
		// fonts are left out.
		for (const std::string& call : recorder.calls)
			if (call.rfind ("drawString ", 0) == 0)
				strings.push_back (call);
		return strings;
	}
};

} // namespace

// A display width of -1 is derived from the frame: 300 gives 100, while 90 gives 90 - 20 = 70.
// Left alignment comes with the derived width only, so the cases with a given width or without a
// title expect 0.
TEST_F (TextDisplayTest, ATitledFieldDerivesItsWidthAndIsLeftAligned)
{
	struct Case
	{
		const char* what;
		int32 width;
		uint32 style;
		int32 displayWidth;
		int32 expectedWidth; // of the data field; -2: frame width minus 20
		uint8 alignment;
	};
	const Case cases[] = {
	    {"wide frame: 100", 300, 0, -1, 100, UTextDisplay::kAlignLeft},
	    {"narrow frame: width - 20", 90, 0, -1, 70, UTextDisplay::kAlignLeft},
	    {"given width kept", 300, 0, 60, 60, 0},
	    {"no title: whole frame", 300, UTextDisplay::kNoTitle, -1, 300, 0},
	};
	for (const Case& c : cases)
	{
		auto display = adoptPtr (new UTextDisplay (URect (0, 0, c.width, 20), c.style, nullptr, u"Tempo", c.displayWidth));
		EXPECT_EQ (display->getClientRect ().getWidth (), c.expectedWidth) << c.what;
		EXPECT_EQ (display->getAlignment (), c.alignment) << c.what;
	}

	// With "size-display" the field takes what the title leaves and follows
	// the frame.
	auto sized = adoptPtr (new UTextDisplay (URect (0, 0, 300, 20), UTextDisplay::kSizeDisplay, nullptr, u"Tempo", -1));
	// The same rule as the control's: the room beside the title, but at most the frame width less
	// 20, here 300 - 20 = 280.
	const int32 field = std::min (300 - sized->getTitleWidth (), 280);
	EXPECT_EQ (sized->getDisplayWidth (), field);
	sized->setFrame (URect (0, 0, 350, 20), false);
	// The frame grew from 300 to 350, and the field takes the whole gain of 50 because the title's
	// width did not change.
	EXPECT_EQ (sized->getDisplayWidth (), field + 50);
	EXPECT_EQ (sized->getClientRect ().getWidth (), field + 50);

	// "title-right" puts the field at the right end.
	auto right = adoptPtr (new UTextDisplay (URect (0, 0, 300, 20), UTextDisplay::kTitleRight, nullptr, u"Tempo", 80));
	// The field of 80 ends at the frame's right edge, so it begins at 300 - 80 = 220.
	EXPECT_EQ (right->getClientRect ().left, 220);
	EXPECT_EQ (right->getClientRect ().right, 300);
}

// The value is shared by all cases while the display is made anew, so each case sets the enabled
// state it needs. Only the pair of "hide-inactive" and a disabled value blanks the text, and then
// the units go with it: a lone " ms" would be wrong.
TEST_F (TextDisplayTest, TextUnitsAndHiddenInactiveText)
{
	auto value = adoptPtr (new UIntValue (0, 1000));
	value->setValue (120);
	struct Case
	{
		const char* what;
		uint32 style;
		bool enabled;
		const char* shown;
	};
	const Case cases[] = {
	    {"enabled: text and units", 0, true, "120 ms"},
	    {"disabled: still shown", 0, false, "120 ms"},
	    {"hide-inactive enabled", UTextDisplay::kHideInactive, true, "120 ms"},
	    {"hide-inactive disabled: nothing, not even the units", UTextDisplay::kHideInactive, false, ""},
	};
	for (const Case& c : cases)
	{
		auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), c.style, value.get (), nullptr));
		display->setUnits (u"ms");
		value->setEnabled (c.enabled);
		String shown;
		display->getShownText (shown);
		EXPECT_EQ (tdNarrow (shown), c.shown) << c.what;
	}
	// The last case left the value disabled; the drawing below starts from an enabled one again.
	value->setEnabled (true);

	// The drawn line: one string, the units behind the text, upper case with
	// "allcaps".
	auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), UTextDisplay::kAllCaps, value.get (), nullptr));
	display->setUnits (u"ms");
	const std::vector<std::string> strings = drawnStrings (display.get ());
	// An assertion rather than an expectation, since the next line indexes the first string and
	// must not run on an empty vector.
	ASSERT_EQ (strings.size (), 1u);
	// The recorded call goes on after the text, so only its beginning is compared. The space after
	// "MS" makes sure that the text ends there.
	EXPECT_EQ (strings[0].rfind ("drawString 120 MS ", 0), 0u) << strings[0];

	// A plain display without a value has an empty string value of its own.
	auto empty = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), 0, nullptr, nullptr));
	// A null value makes the display create its own, so getValue can be used without a check, and
	// the text set below has somewhere to go.
	EXPECT_TRUE (empty->getValue ()->isTypeOf ("UStringValue", true));
	String text;
	empty->getText (text);
	EXPECT_TRUE (text.isEmpty ());
	empty->setText (u"typed");
	empty->getText (text);
	EXPECT_EQ (tdNarrow (text), "typed");
}

// A field with nothing to show draws its empty text in words; the text it
// answers stays empty, and a text of its own replaces the words.
TEST_F (TextDisplayTest, AnEmptyFieldDrawsItsEmptyTextInWords)
{
	auto value = adoptPtr (new UStringValue);
	auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), 0, value.get (), nullptr));
	display->setEmptyText (u"No programs");
	std::vector<std::string> strings = drawnStrings (display.get ());
	ASSERT_EQ (strings.size (), 1u);
	EXPECT_EQ (strings[0].rfind ("drawString No programs ", 0), 0u) << strings[0];
	String text;
	display->getText (text);
	EXPECT_TRUE (text.isEmpty ()) << "drawn only";
	// The empty text belongs to the display and not to the value, so the copy constructor has to
	// carry it over; a clone shows whether it does.
	auto copy = adoptPtr (static_cast<UTextDisplay*> (display->clone ()));
	EXPECT_EQ (tdNarrow (copy->getEmptyText ()), "No programs");
	// Set on the value and not through the display: the next draw has to read the text afresh and
	// drop the words.
	value->setText (u"Warm Plate");
	strings = drawnStrings (display.get ());
	ASSERT_EQ (strings.size (), 1u);
	EXPECT_EQ (strings[0].rfind ("drawString Warm Plate ", 0), 0u) << strings[0];
}

// The font is black in each table case, so a white answer can only come from getTextFont. The last
// case has no automatic colour: black text on a black background turns white even so, because it
// could not be read.
TEST_F (TextDisplayTest, AutomaticTextColourContrastsWithTheBackground)
{
	struct Case
	{
		const char* what;
		uint32 background; // 0: the scheme's
		uint32 style;
		uint32 text;
	};
	const Case cases[] = {
	    {"light background: black", 0xFFF0F0F0u, UTextDisplay::kAutoTextColor, 0xFF000000u},
	    {"dark background: white", 0xFF202020u, UTextDisplay::kAutoTextColor, 0xFFFFFFFFu},
	    {"text colour equal to the background is replaced", 0xFF000000u, 0, 0xFFFFFFFFu},
	};
	for (const Case& c : cases)
	{
		auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), c.style, nullptr, nullptr));
		UFont font;
		font.setColor (UColor (0xFF000000u));
		display->setFont (font);
		display->setBackgroundColor (UBrush (UColor (c.background)));
		EXPECT_EQ (display->getTextFont ().getColor ().getARGB (), c.text) << c.what;
	}

	// A "led" display on the scheme's dark LED background draws white.
	// The scheme is the process's: its LED brush is given back afterwards.
	UBrush& ledBrush = UDelegatingScheme::current ()->getBrush (38);
	// A copy, while ledBrush is a reference into the scheme; the assignment below therefore
	// changes the scheme but not what is saved.
	const UBrush savedLed = ledBrush;
	ledBrush = UBrush (UColor (0xFF101010u));
	auto led = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), UTextDisplay::kLed | UTextDisplay::kAutoTextColor,
	                                       nullptr, nullptr));
	// This stays an expectation: an assertion would leave the function on failure and skip the
	// line that restores the brush for later tests.
	EXPECT_EQ (led->getTextFont ().getColor ().getARGB (), 0xFFFFFFFFu);
	ledBrush = savedLed;
}

// The target's answer decides what onMouseDown returns. With answer 0 the target is still asked,
// so clicks reaches 2, but the click counts as not handled. With the value disabled the target is
// not asked at all, and clicks stays at 2.
TEST_F (TextDisplayTest, ClicksGoToTheTargetWheelsPassThrough)
{
	auto target = adoptPtr (new TdClickTarget);
	auto value = adoptPtr (new UIntValue (0, 10));
	value->setTarget (target.get (), 42, false);
	auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), 0, value.get (), nullptr));
	EXPECT_TRUE (display->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (target->clicks, 1);
	EXPECT_EQ (target->tag, 42);
	target->answer = 0;
	EXPECT_FALSE (display->onMouseDown (UPoint (5, 5)));
	value->setEnabled (false);
	EXPECT_FALSE (display->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (target->clicks, 2);

	auto wheel = adoptPtr (new FMessage ("Wheel"));
	wheel->setInt ("Distance", 1);
	EXPECT_EQ (display->handleMessage (wheel.get ()), 0);
}

// With the automatic tooltip the shown text comes first and the control's own tip follows after "
// - ". The plain display has neither the style bit nor a tip, so it reports none.
TEST_F (TextDisplayTest, TooltipsShowTheTextAndTheOwnTip)
{
	auto value = adoptPtr (new UStringValue (u"Take 3"));
	auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), UTextDisplay::kAutoTooltip, value.get (), nullptr));
	EXPECT_TRUE (display->hasTooltip ());
	String tip;
	display->getTooltip (tip, UPoint (1, 1));
	EXPECT_EQ (tdNarrow (tip), "Take 3");
	display->setTooltip (u"Clip name");
	display->getTooltip (tip, UPoint (1, 1));
	EXPECT_EQ (tdNarrow (tip), "Take 3 - Clip name");
	auto plain = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), 0, value.get (), nullptr));
	EXPECT_FALSE (plain->hasTooltip ());
}

TEST_F (TextDisplayTest, DroppedTextReachesTheValueOnlyWhenAccepted)
{
	// Enter, over and drop must agree: a display without the accept bit refuses all three, and its
	// value keeps "old".
	for (bool accepts : {true, false})
	{
		auto value = adoptPtr (new UStringValue (u"old"));
		auto display = adoptPtr (new UTextDisplay (URect (0, 0, 100, 20), accepts ? uint32 (UTextDisplay::kAcceptDrop) : 0u,
		                                           value.get (), nullptr));
		auto* data = new UStdDataPackage; // the pack takes this reference
		data->setText (String (u"new"));
		auto pack = adoptPtr (new UDragPack (static_cast<IDataSource*> (data)));
		EXPECT_EQ (display->onDragEnter (UPoint (1, 1), pack.get ()), accepts);
		EXPECT_EQ (display->onDragOver (UPoint (1, 1), pack.get ()), accepts);
		EXPECT_EQ (display->onDrop (UPoint (1, 1), pack.get ()), accepts);
		EXPECT_EQ (tdNarrow (value->getText ()), accepts ? "new" : "old");
	}
}

// The frame starts 10 wide, from 10 to 20, and becomes the text's width plus the margin of 4, with
// its left edge kept. A fit bit turns this off, since such a display shortens the text to the
// frame instead.
TEST_F (TextDisplayTest, AutoWidthFollowsTheText)
{
	auto value = adoptPtr (new UStringValue (u"short"));
	auto display = adoptPtr (new UTextDisplay (URect (10, 0, 20, 20), UTextDisplay::kAutoWidth, value.get (), nullptr));
	display->sizeToFit (4, 0);
	const int32 first = display->getFrame ().getWidth ();
	EXPECT_EQ (first, display->getTextFont ().getStringWidth (u"short") + 4);
	EXPECT_EQ (display->getFrame ().left, 10);
	// With a fit bit the frame stays.
	auto fitted = adoptPtr (new UTextDisplay (URect (10, 0, 20, 20), UTextDisplay::kAutoWidth | UTextDisplay::kFitString,
	                                          value.get (), nullptr));
	fitted->sizeToFit (4, 0);
	EXPECT_EQ (fitted->getFrame ().getWidth (), 10);
}

TEST_F (TextDisplayTest, TheSkinElementMakesADisplayWithItsAttributes)
{
	class TdValueOwner : public FController
	{
	public:
		IPtr<UIntValue> tempo = adoptPtr (new UIntValue (0, 300));
		IPtr<UColorValue> shade = adoptPtr (new UColorValue (UColor (0xFF336699u)));
		UValue* findValue (const char8* name) override
		{
			if (std::string (name) == "tempo")
				return tempo.get ();
			return std::string (name) == "shade" ? shade.get () : nullptr;
		}
	};
	UIWizard wizard;
	const std::string text = R"(<skin><templates>
	  <template name="Page">
	    <text name="tempo" size="0,0,0,0" style="border no-title fit-string" just="right" units="bpm" bgcolor="shade"/>
	    <text name="tempo" size="0,30,200,20" displaywidth="50" titlecolor="#FF0000" emptytext="No tempo"/>
	    <font face="DejaVu Sans Mono" size="21" style="bold" color="#00FF00">
	      <text name="tempo" size="0,60,200,30" style="no-title"/>
	      <label name="Tempo" size="0,90,200,30"/>
	    </font>
	  </template>
	</templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	// Declared before the page, so the views that use its values are destroyed first.
	auto owner = adoptPtr (new TdValueOwner);
	owner->tempo->setValue (120);
	auto page = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Page", owner.get ()));
	ASSERT_TRUE (page);
	// Three text elements and one label: the font element adds no view of its own, it only changes
	// the views inside it.
	ASSERT_EQ (page->countChildren (), 4);
	ASSERT_TRUE (page->getChildAt (0)->isTypeOf ("UTextDisplay", true));
	auto* first = static_cast<UTextDisplay*> (page->getChildAt (0));
	EXPECT_EQ (first->getStyle (), uint32 (UTextDisplay::kBorder | UTextDisplay::kNoTitle | UTextDisplay::kFitString));
	EXPECT_EQ (first->getAlignment (), UTextDisplay::kAlignRight);
	// The element's size is 0 by 0, so both measures come from the scheme.
	EXPECT_EQ (first->getFrame ().getWidth (), UIWizard::currentScheme ()->getSize (4));
	EXPECT_EQ (first->getFrame ().getHeight (), UIWizard::currentScheme ()->getSize (3));
	// "shade" is no colour but a name the owner resolves, so the display must hold the very same
	// object and follow its later changes.
	EXPECT_EQ (first->getBackgroundColorValue (), owner->shade.get ());
	String shown;
	first->getShownText (shown);
	EXPECT_EQ (tdNarrow (shown), "120 bpm");
	auto* second = static_cast<UTextDisplay*> (page->getChildAt (1));
	EXPECT_EQ (tdNarrow (second->getName ()), "tempo");
	EXPECT_EQ (second->getClientRect ().getWidth (), 50);
	EXPECT_NE (second->getDisplayFlags () & UTextDisplay::kOwnTitleColor, 0);
	EXPECT_EQ (tdNarrow (second->getEmptyText ()), "No tempo");
	EXPECT_TRUE (first->getEmptyText ().isEmpty ());
	// A font element around views gives them its face, size, style and colour.
	auto* third = static_cast<UTextDisplay*> (page->getChildAt (2));
	EXPECT_NE (third->getDisplayFlags () & UTextDisplay::kOwnFont, 0);
	const UFont& clock = third->getTextFont ();
	EXPECT_EQ (clock.getSize (), 21);
	EXPECT_NE (clock.getStyle () & UFont::kBold, 0);
	EXPECT_EQ (clock.getColor ().getARGB (), 0xFF00FF00u);
	ASSERT_TRUE (page->getChildAt (3)->isTypeOf ("ULabel", true));
	const UFont& heading = static_cast<ULabel*> (page->getChildAt (3))->getFont ();
	EXPECT_EQ (heading.getSize (), 21);
	EXPECT_EQ (heading.getColor ().getARGB (), 0xFF00FF00u);
}

// Capitals are usually wider than small letters, so the order matters: the stored text is
// shortened first and upper-cased afterwards. The test repeats these two steps by hand and
// compares the result with what is drawn.
TEST_F (TextDisplayTest, FittingMeasuresTheStoredTextAndCapitalsComeAfter)
{
	auto value = adoptPtr (new UStringValue (u"kick drum bus"));
	const uint32 style = UTextDisplay::kFitString | UTextDisplay::kAllCaps | UTextDisplay::kNoTitle;
	auto display = adoptPtr (new UTextDisplay (URect (0, 0, 50, 20), style, value.get (), nullptr));
	display->setAlignment (UTextDisplay::kAlignLeft);
	// What the shortening makes of the stored text in the field, upper-cased.
	uitest::RecordingDrawDevice measure;
	measure.setFont (display->getTextFont ());
	String expected (u"kick drum bus");
	// The text has the field's 50 less the inset to fit in, the same room that the display leaves
	// it.
	shortenText (measure, expected, URect (0, 0, 50 - display->getTextInset (), 20), kShortenByWidth);
	expected.toUpper ();
	// If the whole text fitted, the comparison below would hold in either order and prove nothing.
	ASSERT_NE (tdNarrow (expected), "KICK DRUM BUS");
	const std::vector<std::string> strings = drawnStrings (display.get ());
	ASSERT_EQ (strings.size (), 1u);
	EXPECT_EQ (strings[0].rfind ("drawString " + tdNarrow (expected) + " ", 0), 0u) << strings[0];
}

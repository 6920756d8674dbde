/*
 * Checks the scheme classes: name tables, reset values, named colours, skin loading and writing,
 * control creation, and the exact calls that drawing makes. Most tests build a scheme, reset it,
 * then compare indexed entries or recorded text lines. The drawing tests send a scheme through a
 * draw port and a view to a recording object: they empty its log, draw, and take the log again.
 * The current, dialog and system schemes and the node readers are shared by the whole process, so
 * a test that replaces one saves the old value and puts it back.
 */
#include "ui/graphics/uscheme.h"

#include "core/iptr.h"
#include "platform/graphics/ithemedrawing.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udialogscheme.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using SchemeLines = std::vector<std::string>;

namespace
{

/** A scheme whose colours and fonts are those of a reset. */
IPtr<UScheme> resetTestScheme ()
{
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	scheme->reset ();
	return scheme;
}

/** Node readers of the tests: a colour node's data is "AARRGGBB" followed by
 * its group words; a size node's data its number; a font node's data its
 * size in points (empty: no font can be made). */
struct SchemeTestNodeAccess
{
	// This initialiser runs before the constructor body, so the copy holds the readers that were
	// installed before the test ones.
	USchemeNodeAccess saved = UScheme::nodeAccess ();
	SchemeTestNodeAccess ()
	{
		USchemeNodeAccess& access = UScheme::nodeAccess ();
		access.readColor = [] (const FTagNode* node, UColor& color, int32& bits) {
			// The unsigned conversion is needed because an opaque colour such as FF102030 is above
			// the range of a signed 32-bit number.
			color.setARGB (uint32 (std::strtoul (node->data.substr (0, 8).c_str (), nullptr, 16)));
			// The blank after the eight digits stays in front of the group words. Data of eight
			// characters or fewer is parsed as empty text, which gives no bits.
			bits = UScheme::parseColorGroups (node->data.size () > 8 ? node->data.c_str () + 8 : "");
			return true;
		};
		access.readSize = [] (const FTagNode* node, int32& value) {
			value = std::atoi (node->data.c_str ());
			return true;
		};
		access.readFont = [] (const FTagNode* node, UFont& font) {
			// Answering false before touching the font lets the loading test see that such an
			// entry keeps its old size.
			if (node->data.empty ())
				return false;
			font.setSize (std::atoi (node->data.c_str ()));
			return true;
		};
		access.makeColorNode = [] (const char8* name, const UColor& color) {
			FTagNode* node = new FTagNode (kTagColor);
			node->name = name;
			char text[12];
			// Eight digits and the terminator take 9 of the 12 bytes. Zero padding keeps the width
			// fixed, as the reader above cuts the text at the eighth character.
			std::snprintf (text, sizeof text, "%08X", color.getARGB ());
			node->data = text;
			return node;
		};
		access.makeSizeNode = [] (const char8* name, int32 value) {
			FTagNode* node = new FTagNode (kTagSize);
			node->name = name;
			node->data = std::to_string (value);
			return node;
		};
	}
	~SchemeTestNodeAccess () { UScheme::nodeAccess () = saved; }
};

// Appends the new node, so the section holds its children in the order of the calls. The loading
// test depends on this where two nodes share a name.
FTagNode* schemeNode (FTagNode& section, int32 type, const char8* name, const char8* data)
{
	FTagNode* child = new FTagNode (type);
	child->name = name;
	child->data = data;
	section.appendChild (child);
	return child;
}

/** A view drawing into a recording device. */
struct SchemeRecordedView
{
	IPtr<uitest::RecordingDrawDevice> device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	IPtr<UView> view = IPtr<UView>::adopt (new UView (URect (0, 0, 200, 100)));
	SchemeRecordedView () { view->setDrawDevice (device.get ()); }
	// The view lets go of the device first; then the members are destroyed in reverse order, the
	// view before the device.
	~SchemeRecordedView () { view->setDrawDevice (nullptr); }
};

/** A view drawing on a physical device over a recording back end: the
 * device has a native context. */
struct SchemeNativeView
{
	IPtr<uitest::RecordingBackEnd> backEnd = IPtr<uitest::RecordingBackEnd>::adopt (new uitest::RecordingBackEnd);
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	IPtr<UView> view = IPtr<UView>::adopt (new UView (URect (0, 0, 200, 100)));
	SchemeNativeView ()
	{
		device->setBackEnd (backEnd.get ());
		view->setDrawDevice (device.get ());
	}
	// Members are destroyed in reverse order after this: view, device, back end, so each object
	// goes before the one it was pointed at.
	~SchemeNativeView () { view->setDrawDevice (nullptr); }
	/** The calls from the first one starting with the prefix on. */
	SchemeLines from (const std::string& prefix)
	{
		// Once a line matches, the flag keeps all later lines whatever they start with. Lines
		// ahead of the match are dropped, and no match gives an empty list.
		SchemeLines all = backEnd->take (), out;
		bool on = false;
		for (const std::string& line : all)
			if (on || line.rfind (prefix, 0) == 0)
			{
				on = true;
				out.push_back (line);
			}
		return out;
	}
};

/** The recorded calls without the port's clip set-up. */
SchemeLines schemeDrawn (uitest::RecordingDrawDevice& device)
{
	SchemeLines out;
	// Searching backwards from position 0 can match only at the start of the line, so this is a
	// prefix test.
	for (const std::string& line : device.take ())
		if (line.rfind ("setClipRect", 0) != 0)
			out.push_back (line);
	return out;
}

// Writes a colour the way the recorder prints it in setBrush and setPen lines, so expected lines
// can be built from scheme colours that depend on the platform.
std::string schemeHex (const UColor& color)
{
	char text[12];
	std::snprintf (text, sizeof text, "%08X", color.getARGB ());
	return text;
}

} // namespace

// Name lookups are case-sensitive and answer -1 for an unknown or null name. The opposite
// direction answers null outside the table; colours run from 0 to 39, so 40 is the first index
// past the end.
TEST (Scheme, NamesAnswerByIndexAndName)
{
	EXPECT_EQ (UScheme::findSizeIndex ("margin"), 0);
	EXPECT_EQ (UScheme::findSizeIndex ("Margin"), -1);
	EXPECT_EQ (UScheme::findSizeIndex ("dlg.btn.sizer.inset"), 23);
	EXPECT_EQ (UScheme::findColorIndex ("progressbar"), 39);
	EXPECT_EQ (UScheme::findColorIndex ("windowback"), 17);
	EXPECT_EQ (UScheme::findColorIndex (nullptr), -1);
	EXPECT_EQ (UScheme::findFontIndex ("dataXL"), 8);
	EXPECT_STREQ (UScheme::getColorName (24), "focus");
	EXPECT_STREQ (UScheme::getSizeName (12), "tabheight");
	EXPECT_STREQ (UScheme::getFontName (13), "column");
	EXPECT_EQ (UScheme::getColorName (40), nullptr);
	EXPECT_EQ (UScheme::getFontName (-1), nullptr);
}

TEST (Scheme, ResetTakesTheTablesSystemColoursAndThemeMetrics)
{
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	// Asked before any reset: the constructor alone already gives the sizes their values.
	EXPECT_EQ (scheme->getSize (1), 28);
	// The stale 99 shows that reset rewrites the sizes, as entry 6 must equal the theme metric
	// afterwards.
	scheme->setSize (6, 99);
	scheme->reset ();
	UColor system;
	EXPECT_EQ (scheme->getColor (6).getARGB (), 0xFF000000u);     // frame: black
	EXPECT_EQ (scheme->getColor (17).getARGB (), 0xFFDEDEDEu);    // windowback: gray20
	EXPECT_EQ (scheme->getColor (39).getARGB (), 0xFF0000FFu);    // progressbar: blue
	EXPECT_EQ (scheme->getColor (0), UColor::fromSystemColor (system, 4)); // buttonface
	EXPECT_EQ (scheme->getColor (25), UColor::fromSystemColor (system, 33));
	EXPECT_EQ (scheme->getPen (30).color, UColor::fromSystemColor (system, 33));
	EXPECT_EQ (&scheme->getColor (12), &scheme->getBrush (12).color); // colour i lives in brush i
	EXPECT_EQ (scheme->getSize (6), Graphics::themeMetric (0));
	EXPECT_EQ (scheme->getSize (12), Graphics::themeMetric (10));
	EXPECT_EQ (scheme->getFont (5).getSize (), 11);
	EXPECT_EQ (scheme->getFont (5).getStyle (), 1);
	EXPECT_EQ (scheme->getFont (9).getFaceName (), ConstString (u"Monospace"));
	// Sizes run from 0 to 23, so 24 is the first index past the end and answers 0. A bad pen index
	// instead answers pen 0 itself, which the address comparison below shows.
	EXPECT_EQ (scheme->getSize (24), 0); // outside the table
	EXPECT_EQ (&scheme->getPen (-1), &scheme->getPen (0));

	IPtr<UScheme> copy = adoptPtr (scheme->clone ());
	EXPECT_EQ (copy->getColor (25), scheme->getColor (25));
	EXPECT_EQ (copy->getSize (6), scheme->getSize (6));
}

TEST (Scheme, PlatformLookFollowsTheWindowGroundAndTheSystemSchemeRereads)
{
	// A dark window ground asks for the dark look: the theme's text colour
	// turns light and the system scheme takes it; a light ground undoes it.
	IPtr<UScheme> system = resetTestScheme ();
	UScheme* savedSystem = UScheme::getSystem ();
	// The extra reference keeps the old system scheme alive while another one stands in its place;
	// the release at the end balances it. There may be no system scheme yet, hence the null
	// checks.
	if (savedSystem)
		savedSystem->addRef ();
	UScheme::setSystem (system.get ());
	UColor lightText;
	// Sampled before the first switch. The loop treats this as the text colour of the light look,
	// so the test has to start in that look.
	UColor::fromSystemColor (lightText, 29);
	IPtr<UScheme> scheme = resetTestScheme ();
	// Dark and light alternate, so each case forces a change from the one before. The middle grey
	// 0xFF808080 already counts as light.
	const struct
	{
		uint32 ground;
		Graphics::ThemeAppearance look;
	} cases[] = {
	    {0xFF1B1E23u, Graphics::ThemeAppearance::kDark},  {0xFF808080u, Graphics::ThemeAppearance::kLight},
	    {0xFF000000u, Graphics::ThemeAppearance::kDark},  {0xFFDEDEDEu, Graphics::ThemeAppearance::kLight},
	};
	for (const auto& c : cases)
	{
		// Entry 17 is windowback, the ground from which the look is chosen.
		scheme->setColor (17, UColor (c.ground), 0);
		UScheme::matchPlatformLook (*scheme);
		EXPECT_EQ (Graphics::getThemeAppearance (), c.look) << std::hex << c.ground;
		UColor text;
		UColor::fromSystemColor (text, 29);
		EXPECT_EQ (text == lightText, c.look == Graphics::ThemeAppearance::kLight) << std::hex << c.ground;
		// The text variable is reused as the output for system colour 4, so this must come after
		// the comparison above. A reset gives entry 0 that same system colour, so equality shows
		// that the system scheme has read its colours again.
		EXPECT_EQ (system->getColor (0), UColor::fromSystemColor (text, 4)) << std::hex << c.ground;
	}
	// The last case has a light ground, so the process-wide look is light again for the tests that
	// follow.
	EXPECT_EQ (Graphics::getThemeAppearance (), Graphics::ThemeAppearance::kLight);
	UScheme::setSystem (savedSystem);
	if (savedSystem)
		savedSystem->release ();
}

TEST (Scheme, EveryFontOfAResetAndEveryStandardFaceHasAPlatformFace)
{
	// The drawing back end draws no text for a font without a face.
	IPtr<UScheme> scheme = resetTestScheme ();
	for (int32 i = 0; i < UScheme::kNumFonts; i++)
		EXPECT_NE (scheme->getFont (i).getPlatformFont (), nullptr) << UScheme::getFontName (i);
	for (int32 i = 0; i < UFont::kNumStandardFaces; i++)
	{
		UFont font;
		font.setStandardFace (i);
		EXPECT_NE (font.getPlatformFont (), nullptr) << i;
	}
}

TEST (Scheme, ColourGroupWords)
{
	struct Case
	{
		const char8* text;
		int32 bits;
	};
	// The bits of the words are combined: chassis is 0x10000 and sat50 is 0x20, which gives
	// 0x10020. Only whole words count, so saturation, sat-50 and xlum add nothing, and a comma
	// separates words as a blank does. Chassis followed by display keeps the chassis bit alone.
	// The six sat and lum words each set their own bit: 0x80 + 0x40 + 0x10 + 0x08 + 0x04 + 0x02 =
	// 0xDE.
	const Case cases[] = {
	    {"chassis sat50", 0x10020},
	    {"saturation", 0},
	    {"display,hue lum75", 0x20101},
	    {"chassis display", 0x10000},
	    {"sat-50 xlum", 0},
	    {"sat sat25 lum25 lum50 sat75 lum", 0xDE},
	    {"", 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ (UScheme::parseColorGroups (c.text), c.bits) << c.text;
}

TEST (Scheme, NamedColoursKeepTheirFirstGroupBits)
{
	IPtr<UScheme> scheme = resetTestScheme ();
	// A recognisable start value, to show that a failed lookup leaves the output as it was.
	UColor out (0xFF010203u);
	EXPECT_FALSE (scheme->getNamedColor ("accent", out));
	EXPECT_EQ (out.getARGB (), 0xFF010203u);
	scheme->setNamedColor ("accent", UColor (0xFF112233u), 0x10000);
	// The name exists by now, so its colour is replaced and no entry is added: the count below
	// stays 1.
	scheme->setNamedColor ("accent", UColor (0xFF445566u), 0x20000);
	ASSERT_TRUE (scheme->getNamedColor ("accent", out));
	EXPECT_EQ (out.getARGB (), 0xFF445566u);
	EXPECT_EQ (scheme->countNamedColors (), 1);
	EXPECT_FALSE (scheme->getNamedColor ("Accent", out));
	EXPECT_FALSE (scheme->getNamedColor ("frame", out)); // table names are not named colours

	// The three fallback forms differ in what their number means: an index that gives opaque red
	// for 12, an entry of this scheme, or a literal ARGB value. The last call shows that a name
	// that is found wins over the fallback.
	scheme->getNamedColorOr ("missing", 12, out);
	EXPECT_EQ (out.getARGB (), 0xFFFF0000u);
	scheme->getNamedColorOrScheme ("missing", 6, out);
	EXPECT_EQ (out, scheme->getColor (6));
	scheme->getNamedColorOrARGB ("missing", 0x80FFFFFFu, out);
	EXPECT_EQ (out.getARGB (), 0x80FFFFFFu);
	scheme->getNamedColorOrARGB ("accent", 0x80FFFFFFu, out);
	EXPECT_EQ (out.getARGB (), 0xFF445566u);

	IPtr<UScheme> copy = adoptPtr (scheme->clone ());
	EXPECT_TRUE (copy->getNamedColor ("accent", out));
	// Reset drops the named colours of this scheme only; the clone has its own list and still
	// finds the name.
	scheme->reset ();
	EXPECT_FALSE (scheme->getNamedColor ("accent", out));
	EXPECT_TRUE (copy->getNamedColor ("accent", out));
}

TEST (Scheme, LoadsAndWritesItsSkinSection)
{
	// Has to be in place before the load and the writers run, as they go through the installed
	// functions. Its destructor also restores the old ones when a failed assertion leaves the test
	// early.
	SchemeTestNodeAccess access;
	IPtr<UScheme> scheme = resetTestScheme ();
	// A copy, because getFont answers a reference to the entry itself, which would follow any
	// change made by the load.
	const UFont labelBefore (scheme->getFont (1));
	FTagNode section (kTagScheme);
	schemeNode (section, kTagColor, "frame", "FF102030 chassis sat50");
	schemeNode (section, kTagColor, "accent", "FF0000AA chassis");
	// A colour name outside the table becomes a named colour. Of two nodes with the same name the
	// later one wins, leaving 0xFF0000BB.
	schemeNode (section, kTagColor, "accent", "FF0000BB display");
	schemeNode (section, kTagSize, "margin", "12");
	// Unlike an unknown colour name, an unknown size or font name has nowhere to go; the load
	// passes over it and still answers true.
	schemeNode (section, kTagSize, "nosuchsize", "50");
	schemeNode (section, kTagFont, "label", "");
	schemeNode (section, kTagFont, "tab", "17");
	schemeNode (section, kTagFont, "nosuchfont", "30");
	// The name is right but the node type is not. If it were read as a colour, frame would end up
	// white instead of 0xFF102030.
	schemeNode (section, kTagComment, "frame", "FFFFFFFF");
	EXPECT_TRUE (scheme->loadFromSkin (&section));

	EXPECT_EQ (scheme->getColor (6).getARGB (), 0xFF102030u);
	// Loading a colour sets the pen of the same index as well, so lines and fills stay in step.
	EXPECT_EQ (scheme->getPen (6).color.getARGB (), 0xFF102030u);
	EXPECT_EQ (scheme->getGroupBits (6), 0x10020);
	UColor accent;
	ASSERT_TRUE (scheme->getNamedColor ("accent", accent));
	EXPECT_EQ (accent.getARGB (), 0xFF0000BBu);
	EXPECT_EQ (scheme->getSize (0), 12);
	EXPECT_EQ (scheme->getFont (1).getSize (), labelBefore.getSize ()); // no font made: unchanged
	EXPECT_EQ (scheme->getFont (12).getSize (), 17);
	EXPECT_TRUE (scheme->loadFromSkin (nullptr));

	// Writers: one node a table entry; clearing removes the earlier ones.
	FTagNode out (kTagScheme);
	scheme->writeColors (&out, true);
	// The second call removes the 40 nodes of the first before writing its own, so 40 remain and
	// not 80.
	scheme->writeColors (&out, true);
	scheme->writeSizes (&out, false);
	std::vector<FTagNode*> colors, sizes;
	out.collectChildrenOfType (kTagColor, colors);
	out.collectChildrenOfType (kTagSize, sizes);
	// Stops the test here if the count is wrong, before entry 6 is indexed.
	ASSERT_EQ (colors.size (), 40u);
	EXPECT_EQ (colors[6]->name, "frame");
	EXPECT_EQ (colors[6]->data, "FF102030");
	ASSERT_EQ (sizes.size (), 24u);
	EXPECT_EQ (sizes[0]->data, "12");
	scheme->writeFonts (&out, true); // no font writer installed: nothing
	// 40 colour nodes and 24 size nodes make 64: the font call, though told to clear, has left the
	// other node types alone.
	EXPECT_EQ (out.countChildren (), 64);
}

TEST (Scheme, SystemSchemeRegistersAndSharesItsDataFonts)
{
	IPtr<USystemScheme> system = adoptPtr (new USystemScheme);
	EXPECT_EQ (findRegisteredScheme ("system"), system.get ());
	// Fonts are compared by address: 5 answers the very object of entry 0, while 7 does not.
	EXPECT_EQ (&system->getFont (5), &system->getFont (0));
	// The qualified call runs the base class version directly, so entry 6 is compared with the
	// font stored by the base.
	EXPECT_EQ (&system->getFont (6), &system->UScheme::getFont (0));
	EXPECT_NE (&system->getFont (7), &system->getFont (0));
	EXPECT_STREQ (system->getClassName (), "USystemScheme");
	EXPECT_TRUE (system->isTypeOf ("UScheme", true));
}

TEST (Scheme, BothSchemesMakeTheirStandardControls)
{
	auto base = adoptPtr (new UScheme);
	IPtr<USystemScheme> system = adoptPtr (new USystemScheme);
	struct Case
	{
		int32 kind;
		const char8* baseClass; // null: nothing made
		const char8* systemClass;
	};
	// The two schemes differ only at kinds 2 and 3, where the base makes custom boxes and the
	// system scheme platform ones. Kinds 6, 7, 9 and -1 make nothing in either.
	const Case cases[] = {
	    {0, "UTextButton", "UTextButton"},
	    {1, "UHelpButton", "UHelpButton"},
	    {2, "UCustomCheckBox", "UPlatformCheckBox"},
	    {3, "UCustomRadioButton", "UPlatformRadioButton"},
	    {4, "UScrollBar", "UScrollBar"},
	    {5, "USlider", "USlider"},
	    {6, nullptr, nullptr},
	    {7, nullptr, nullptr},
	    {8, "UPlatformProgressBar", "UPlatformProgressBar"},
	    {9, nullptr, nullptr},
	    {-1, nullptr, nullptr},
	};
	auto value = adoptPtr (new UIntValue (0, 1));
	for (const Case& c : cases)
	{
		UScheme* schemes[] = {base.get (), system.get ()};
		const char8* expected[] = {c.baseClass, c.systemClass};
		for (int i = 0; i < 2; i++)
		{
			IPtr<UControl> made = adoptPtr (schemes[i]->createControl (c.kind, URect (0, 0, 80, 20), 0, value.get (), u"Go"));
			if (!expected[i])
			{
				EXPECT_FALSE (made) << "kind " << c.kind << " scheme " << i;
				// There is no control to look at, and the checks below would go through a null
				// pointer.
				continue;
			}
			ASSERT_TRUE (made) << "kind " << c.kind << " scheme " << i;
			EXPECT_STREQ (made->getClassName (), expected[i]) << "kind " << c.kind;
			// A help button is left out of the value check; the other kinds made here must hold
			// the very object passed in.
			if (c.kind != 1)
			{
				EXPECT_EQ (made->getValue (), value.get ()) << "kind " << c.kind << ": the value goes to the control";
			}
		}
	}
	// The text is the title of buttons and boxes, the topic of a help button.
	IPtr<UControl> button = adoptPtr (base->createControl (0, URect (0, 0, 80, 20), 0, nullptr, u"Apply"));
	EXPECT_EQ (button->getName (), String (u"Apply"));
	EXPECT_TRUE (button->getValue ()) << "no value: the control's own";
	IPtr<UControl> box = adoptPtr (system->createControl (2, URect (0, 0, 80, 20), 0, nullptr, nullptr));
	EXPECT_TRUE (box) << "no text: an untitled box";
}

// The emoji takes two 16-bit units, so a step that narrowed the title to 8 bits on its way to the
// control would show up as a different name.
TEST (Scheme, ATitleOfAnyLettersShowsAsGivenThroughEveryScheme)
{
	// Accented letters and an emoji (outside the 16-bit plane) that no 8-bit
	// code page holds whole.
	const char16* title = u"Se\u00F1al \U0001F399";
	auto base = adoptPtr (new UScheme);
	IPtr<USystemScheme> system = adoptPtr (new USystemScheme);
	UScheme* schemes[] = {base.get (), system.get ()};
	for (UScheme* scheme : schemes)
		for (int32 kind : {0, 2, 3})
		{
			IPtr<UControl> made = adoptPtr (scheme->createControl (kind, URect (0, 0, 80, 20), 0, nullptr, title));
			ASSERT_TRUE (made) << "kind " << kind;
			EXPECT_EQ (made->getName (), String (title)) << "kind " << kind << " " << made->getClassName ();
		}
	// The dialog scheme's check box (the system scheme's platform box, so
	// made by the scheme, not the stand-in) keeps the title too.
	IPtr<UScheme> previous = sharePtr (UScheme::getDialog ());
	// The dialog scheme is swapped just for the one creation call and put back before the
	// assertions, since a failed ASSERT_TRUE leaves the test at once. The shared pointer keeps the
	// old scheme alive meanwhile.
	UScheme::setDialog (system.get ());
	IPtr<UControl> box = adoptPtr (UScheme::makeDialogCheckBox (URect (0, 0, 80, 20), nullptr, title));
	UScheme::setDialog (previous.get ());
	ASSERT_TRUE (box);
	EXPECT_STREQ (box->getClassName (), "UPlatformCheckBox");
	EXPECT_EQ (box->getName (), String (title));
}

TEST (Scheme, ForwardingSchemeDrawsWithItsTargetsColours)
{
	IPtr<UScheme> target = resetTestScheme ();
	target->setColor (17, UColor (0xFF123456u), 0);
	target->setColor (16, UColor (0xFF0000EEu), 0);
	UScheme* previous = UScheme::getCurrent ();
	IPtr<UScheme> keep = sharePtr (previous);
	UScheme::setCurrent (target.get ());
	UDelegatingScheme* forwarding = UDelegatingScheme::current ();
	// Equal addresses mean that the forwarding scheme hands out its target's own entry and keeps
	// no copy that could go stale.
	EXPECT_EQ (&forwarding->getColor (17), &target->getColor (17));
	SchemeRecordedView scene;
	{
		// The port lives only in this block, so it is gone before the log is read. Making it
		// already records calls, hence the take before drawing.
		UDrawPort port (scene.view.get ());
		scene.device->take ();
		forwarding->drawSunkenPanel (port, URect (0, 0, 10, 10), true);
	}
	SchemeLines calls = schemeDrawn (*scene.device);
	ASSERT_GE (calls.size (), 3u);
	// The ground comes from entry 17 and the edge from entry 16, both set on the target and never
	// on the forwarding scheme.
	EXPECT_EQ (calls[0], "setBrush FF123456");
	EXPECT_EQ (calls[2], "setPen FF0000EE 1");
	UScheme::setCurrent (previous);
}

TEST (Scheme, DialogSchemeCopyHoldsTheParentItself)
{
	IPtr<UScheme> parent = adoptPtr (new UScheme);
	parent->setColor (18, UColor (0xFF224466u), 0);
	auto original = adoptPtr (new UDialogScheme (parent.get ()));
	auto copy = adoptPtr (new UDialogScheme (*original));
	// Destroying the original first shows that the copy holds a reference of its own; otherwise
	// only the test's reference would stand behind its parent pointer.
	original.reset ();
	EXPECT_EQ (copy->getParent (), parent.get ());
	// The dialog scheme answers colour 17 with its parent's colour 18, so the value set there
	// comes back here.
	EXPECT_EQ (copy->getColor (17).getARGB (), 0xFF224466u);
	EXPECT_EQ (&copy->getFont (17), &parent->getFont (17));
	copy.reset ();
	// The parent outlived both with the test's reference alone.
	EXPECT_EQ (parent->getColor (18).getARGB (), 0xFF224466u);
}

TEST (SchemeDrawing, ElementsWithPensAndBrushes)
{
	IPtr<UScheme> scheme = resetTestScheme ();
	SchemeRecordedView scene;
	UDrawPort port (scene.view.get ());
	scene.device->take ();

	// Unknown kinds draw nothing and still answer true.
	EXPECT_TRUE (scheme->drawElement (port, URect (0, 0, 10, 10), 19, nullptr));
	EXPECT_TRUE (scheme->drawElement (port, URect (0, 0, 10, 10), -5, nullptr));
	EXPECT_EQ (schemeDrawn (*scene.device), SchemeLines{});

	scheme->drawElement (port, URect (0, 0, 10, 10), 18, nullptr); // arrow down
	// Three rows, each one unit lower and one unit shorter at both ends: x 2 to 7, 3 to 6 and 4 to
	// 5 at y 4, 5 and 6, which makes a triangle pointing down.
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"moveTo 2,4", "lineTo 7,4", "moveTo 3,5", "lineTo 6,5", "moveTo 4,6",
	                                         "lineTo 5,6"}));
	scheme->drawElement (port, URect (1, 2, 3, 4), -1, nullptr);
	scheme->drawElement (port, URect (1, 2, 3, 4), -4, nullptr);
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"drawRect 1,2,3,4", "frameRoundRect 1,2,3,4 15"}));

	const std::string windowBack = schemeHex (scheme->getColor (17));
	const std::string fieldBack = schemeHex (scheme->getColor (12));
	UBrush bar (UColor (0xFF00FF00u));
	UFont font;
	// Negative progress draws the ground alone, in the window colour. At 0 the ground takes the
	// field colour, the bar is still drawn with zero width, and the text comes last so that it
	// lies on top.
	scheme->drawProgressBar (port, URect (0, 0, 100, 10), false, u"x", bar, -1, font);
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"setBrush " + windowBack, "drawRect 0,0,100,10"}));
	scheme->drawProgressBar (port, URect (0, 0, 100, 10), false, u"x", bar, 0, font);
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"setBrush " + fieldBack, "drawRect 0,0,100,10", "setBrush FF00FF00",
	                                         "drawRect 0,0,0,10", "setFont 12", "drawString x 0,0,100,10 0 0"}));
	// NaN compares false with every number, so a test for negative values does not catch it; it
	// must draw like 0. A null text skips both the font and the string.
	scheme->drawProgressBar (port, URect (0, 0, 100, 10), false, nullptr, bar, std::numeric_limits<float>::quiet_NaN (), font);
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"setBrush " + fieldBack, "drawRect 0,0,100,10", "setBrush FF00FF00",
	                                         "drawRect 0,0,0,10"}));
	// With the flag set, the value places a block instead of setting a length: at 0.5 a block 25
	// units wide spans 37 to 62, the middle of the 100 units.
	scheme->drawProgressBar (port, URect (0, 0, 100, 10), true, nullptr, bar, 0.5f, font);
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"setBrush " + fieldBack, "drawRect 0,0,100,10", "setBrush FF00FF00",
	                                         "drawRect 37,0,62,10"}));

	const UColor frame (0xFF000001u), fill (0xFF000002u), mark (0xFF000003u);
	// The 12-unit box is centred in the 20-unit rectangle: (20 - 12) / 2 = 4, so it spans 4 to 16.
	scheme->drawCheckBox (port, URect (0, 0, 20, 20), 0, frame, fill, mark, 12);
	EXPECT_EQ (schemeDrawn (*scene.device),
	           (SchemeLines{"setPen FF000001 1", "setBrush FF000002", "drawRect 4,4,16,16", "frameRect 4,4,16,16"}));
	scheme->drawCheckBox (port, URect (0, 0, 20, 20), 1, frame, fill, mark, 12);
	SchemeLines checked = schemeDrawn (*scene.device);
	// Four calls for the box, one for the mark's pen and two for each of its two strokes make 9.
	ASSERT_EQ (checked.size (), 9u);
	EXPECT_EQ (checked[4], "setPen FF000003 2");
	EXPECT_EQ (checked[5], "moveTo 7,7"); // the box inset by 3: a 6-unit square
	EXPECT_EQ (checked[6], "lineTo 13,13");

	scheme->drawFrame3D (port, URect (0, 0, 10, 8), true);
	// Right and bottom edges lie outside the rectangle, so the far lines run at x 9 and y 7. The
	// first stroke stops at 8,0 and the second starts at 1,7, so neither colour paints over the
	// other's corner.
	EXPECT_EQ (schemeDrawn (*scene.device),
	           (SchemeLines{"setPen " + schemeHex (scheme->getColor (7)) + " 1", "moveTo 0,7", "lineTo 0,0", "lineTo 8,0",
	                  "setPen " + schemeHex (scheme->getColor (8)) + " 1", "moveTo 1,7", "lineTo 9,7", "lineTo 9,0"}));
	scheme->drawCrossMark (port, URect (0, 0, 15, 9), mark);
	// The cross fits a square of the shorter side, 9, centred across the width: (15 - 9) / 2 = 3,
	// and its last column is 3 + 9 - 1 = 11.
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"setPen FF000003 2", "moveTo 3,0", "lineTo 11,8", "moveTo 11,0",
	                                         "lineTo 3,8"}));
	scheme->drawLabel (port, URect (0, 0, 50, 10), u"label");
	EXPECT_EQ (schemeDrawn (*scene.device), (SchemeLines{"drawString label 0,0,50,10 1 5"}));

	// Without a native context the expansion box is a framed plus or minus.
	scheme->drawExpansionBox (port, URect (0, 0, 11, 11), false, frame, fill, mark);
	// The flag is false, so both strokes of the plus appear, from 2 to 8, crossing at 5,5 in the
	// middle of the 11-unit box.
	EXPECT_EQ (schemeDrawn (*scene.device),
	           (SchemeLines{"setPen FF000001 1", "setBrush FF000002", "drawRect 0,0,11,11", "frameRect 0,0,11,11",
	                  "setPen FF000003 1", "moveTo 2,5", "lineTo 8,5", "moveTo 5,2", "lineTo 5,8"}));
}

TEST (SchemeDrawing, ThemeElementsAndNativePathsNeedANativeContext)
{
	IPtr<UScheme> scheme = resetTestScheme ();
	{
		// A recording device has no native context: no theme element.
		SchemeRecordedView plain;
		UDrawPort port (plain.view.get ());
		plain.device->take ();
		scheme->drawListFrame (port, URect (0, 0, 20, 20));
		scheme->drawBevel (port, URect (0, 0, 20, 20));
		EXPECT_EQ (schemeDrawn (*plain.device), SchemeLines{});
	}
	SchemeNativeView scene;
	UDrawPort port (scene.view.get ());
	scene.backEnd->take ();
	struct Case
	{
		int32 kind;
		const char* expected;
	};
	// Kinds 0, 7 and 8 start at 2,2 inside the given rectangle; the other kinds listed pass it on
	// whole.
	const Case cases[] = {
	    {0, "theme frame v0 state1 kind1 value0 style0 dir0 size0 adorn0 pos0 focus0 2,2,16,16"},
	    {7, "theme frame v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0 2,2,16,16"},
	    {8, "theme frame v0 state0 kind1 value0 style0 dir0 size0 adorn0 pos0 focus0 2,2,16,16"},
	    {9, "theme button v0 state1 kind8 value0 style0 dir0 size0 adorn0 pos0 focus0 0,0,20,20"},
	    {12, "theme tabpane v0 state1 kind0 value0 style0 dir1 size0 adorn0 pos0 focus0 0,0,20,20"},
	    {15, "theme tab v0 state1 kind0 value0 style3 dir1 size0 adorn0 pos0 focus0 0,0,20,20"},
	    {17, "theme separator v0 state1 kind0 value0 style0 dir0 size0 adorn0 pos0 focus0 0,0,20,20"},
	};
	for (const Case& c : cases)
	{
		scheme->drawElement (port, URect (0, 0, 20, 20), c.kind, nullptr);
		// Comparing everything from the first theme line on also proves that no further call
		// follows it.
		EXPECT_EQ (scene.from ("theme"), SchemeLines{c.expected}) << c.kind;
	}

	scheme->drawExpansionBox (port, URect (0, 0, 11, 11), true, UColor (0xFF000001u), UColor (0xFF000002u),
	                          UColor (0xFF000003u));
	// The same method that drew separate lines on the recording device now builds one path, with
	// its state changes enclosed by saveState and restoreState.
	EXPECT_EQ (scene.from ("saveState"),
	           (SchemeLines{"saveState", "setAntialias 1", "setFillColor FF000002", "setStrokeColor FF000001", "setLineStyle",
	                  "setLineWidth 1", "drawPath path 3", "restoreState"}));
}

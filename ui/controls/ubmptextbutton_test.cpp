/*
 * Drives the bitmap text button through a headless platform and a recording draw device, so that
 * input and drawing are checked as edits and call strings. Mouse events are queued with rising
 * times, then run in one go; the button changes its value, and the value reports to a target that
 * logs what it hears. The drawing tests attach a recorder to a root view, draw the button directly
 * and compare the logged bitmap calls. Font tests compare pointers, because the fonts involved are
 * built alike from one sheet.
 */
#include "ui/controls/ubmptextbutton.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/translation/translationregistries.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Target of the button's value: it logs the number held at the moment of the notification, so two
// reports of an unchanged 1 leave two entries.
class BmpButtonEdits : public CmObject
{
public:
	std::vector<int32> edits;
	void updateFrom (CmObject* sender, int32) override
	{
		if (auto* v = FCast<UValue> (sender))
			edits.push_back (v->getIntValue ());
	}
};

std::string bmpNarrow (const String& s)
{
	// The conversion changes the string in place, so it runs on a copy and the caller's text stays
	// wide.
	String c (s);
	c.toMultiByte ();
	return c.text8 ();
}

// Members are destroyed in reverse order: the value goes before the log it reports to, and both go
// before the controller and the headless scope.
struct BmpTextButtonTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<BmpButtonEdits> edits = IPtr<BmpButtonEdits>::adopt (new BmpButtonEdits);
	IPtr<UIntValue> value = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	int32 clock = 0;

	void SetUp () override { value->setTarget (edits.get (), 0, false); }
	void mouse (HeadlessEvent::Kind kind, int32 x, int32 y)
	{
		// Coordinates are relative to a window opened at (100, 100), hence the offset. Events are
		// 20 apart, so press, move and release fall at 20, 40 and 60.
		clock += 20;
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 100, y + 100);
		scope.platform ().postEvent (e, clock);
	}
	void run ()
	{
		// Nothing is delivered until here. Three queued events advance by 160, past the last one;
		// the reset lets the next gesture start at 20 again.
		scope.platform ().advance (clock + 100);
		clock = 0;
	}
};

} // namespace

TEST_F (BmpTextButtonTest, KeyCodesUnderlineTheLetterAndExtendTheTooltip)
{
	auto button = IPtr<UBmpTextButton>::adopt (new UBmpTextButton (URect (0, 0, 120, 24), u"Open", value.get ()));
	button->setKeyCode (UKeyCode (u'O', 0, 4));
	const URect& u = button->getUnderline ();
	EXPECT_FALSE (u.isEmpty ());
	EXPECT_EQ (u.bottom - u.top, 2);
	UFont font;
	// The default font serves as the measure, since the button was given neither a state font nor
	// a font of its own.
	EXPECT_EQ (u.getWidth (), font.getStringWidth (u"O"));
	String keyText;
	UKeyCode (u'O', 0, 4).toString (keyText, true);
	EXPECT_EQ (bmpNarrow (button->getTooltipText ()), "Open (" + bmpNarrow (keyText) + ")");
	UKeyCode key;
	EXPECT_TRUE (button->getKeyCode (key));

	// A letter that is not in the title: no underline, the tooltip grows.
	auto other = IPtr<UBmpTextButton>::adopt (new UBmpTextButton (URect (0, 0, 120, 24), u"Save", value.get ()));
	other->setKeyCode (UKeyCode (u'X', 0, 4));
	EXPECT_TRUE (other->getUnderline ().isEmpty ());
	EXPECT_NE (bmpNarrow (other->getTooltipText ()).find ("Save ("), std::string::npos);

	// A language change drops the key.
	LanguageDependents::notifyAll ();
	EXPECT_FALSE (button->getKeyCode (key));
	EXPECT_TRUE (button->getUnderline ().isEmpty ());
}

TEST_F (BmpTextButtonTest, TheFaceKeepsItsCapsAndStretchesTheMiddle)
{
	auto face = uitest::filledBitmap (100, 20, 0xFF808080u);
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
	auto* button = new UBmpTextButton (URect (0, 0, 300, 20), nullptr, value.get (), 0, face.get ());
	root->addView (button);
	uitest::RecordingDrawDevice recorder;
	root->setDrawDevice (&recorder);
	button->draw (URect (0, 0, 300, 20));
	// The recorder is declared after the root and dies first, so the root must let go of it here.
	root->setDrawDevice (nullptr);
	std::vector<std::string> bitmaps;
	for (const std::string& call : recorder.calls)
		if (call.rfind ("drawBitmapRect", 0) == 0)
			bitmaps.push_back (call);
	// Of the 100 source pixels, 16 at either end are copied unscaled; the 68 between them are
	// stretched over 300 - 32 = 268.
	EXPECT_EQ (bitmaps, (std::vector<std::string>{"drawBitmapRect 0,0,16,20 0,0,16,20 0",
	                                              "drawBitmapRect 16,0,84,20 16,0,284,20 0",
	                                              "drawBitmapRect 84,0,100,20 284,0,300,20 0"}));
	// A 0..1 value at 1 shows the on state.
	value->setValue (1);
	root->setDrawDevice (&recorder);
	button->draw (URect (0, 0, 300, 20));
	root->setDrawDevice (nullptr);
	EXPECT_TRUE (button->getState () & UBmpTextButton::kOn);
}

TEST_F (BmpTextButtonTest, ReleasingInsideSetsTheMaximumEachTime)
{
	// Closing gives up one reference; the shared one keeps the window valid until the end of the
	// test.
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Buttons"));
	auto* button = new UBmpTextButton (URect (10, 10, 110, 34), u"Record", value.get ());
	window->addView (button);
	window->open ();
	// Pressed, dragged out, released outside: nothing.
	mouse (HeadlessEvent::kMouseDown, 20, 20);
	// (250, 150) is still inside the window but outside the button, which ends at (110, 34).
	mouse (HeadlessEvent::kMouseMove, 250, 150);
	mouse (HeadlessEvent::kMouseUp, 250, 150);
	run ();
	EXPECT_TRUE (edits->edits.empty ());
	// Released inside, twice: the target hears the maximum both times.
	for (int i = 0; i < 2; i++)
	{
		mouse (HeadlessEvent::kMouseDown, 20, 20);
		mouse (HeadlessEvent::kMouseUp, 21, 21);
		run ();
	}
	// The value already is 1 at the second click, so the second entry shows that the report does
	// not depend on a change.
	EXPECT_EQ (edits->edits, (std::vector<int32>{1, 1}));
	// Return presses it too.
	EXPECT_TRUE (button->onKeyDown (UKeyCode (0, 4, 0)));
	EXPECT_EQ (edits->edits.size (), 3u);
	// Renaming to a shorter title never shrinks the button.
	int32 width = button->getFrame ().getWidth ();
	button->setName (u"R");
	EXPECT_EQ (button->getFrame ().getWidth (), width);
	button->setName (u"A much longer title than before");
	EXPECT_GT (button->getFrame ().getWidth (), width);
	window->doClose ();
}

TEST_F (BmpTextButtonTest, StateFontsFallBackAlongTheChain)
{
	auto sheet = uitest::filledBitmap (19 * 8, 5 * 12, 0xFFE0E0E0u);
	auto normal = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 19, 0));
	auto rollover = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 19, 0));
	auto saved = uiServices ().skinBitmapFont;
	// The lambda refers to local fonts, so the previous service is put back as soon as loading is
	// done.
	uiServices ().skinBitmapFont = [&] (const char8* name) -> UBitmapFont* {
		return std::string (name) == "n" ? normal.get () : std::string (name) == "r" ? rollover.get () : nullptr;
	};
	BitmapFontSet set;
	set.load ({{"fontNormal", "n"}, {"fontRollover", "r"}});
	uiServices ().skinBitmapFont = saved;
	EXPECT_EQ (set.getFont (BitmapFontSet::kPressed), normal.get ());  // the normal one
	EXPECT_EQ (set.getFont (BitmapFontSet::kDisabled), rollover.get ()); // the rollover one
	// Pressed wins over rollover, and the pressed slot was filled from the normal font.
	EXPECT_EQ (set.stateFont (true, true, true), normal.get ());
	EXPECT_EQ (set.stateFont (false, true, true), rollover.get ());
	EXPECT_EQ (set.stateFont (false, false, false), rollover.get ());
}

TEST_F (BmpTextButtonTest, TitlesInAStateFontArriveAsOneBitmap)
{
	auto sheet = uitest::filledBitmap (19 * 8, 5 * 12, 0xFFE0E0E0u);
	auto normal = IPtr<UBitmapFont>::adopt (UBitmapFont::create (sheet.get (), u"standard", 19, 0));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 400, 100)));
	auto* button = new UBmpTextButton (URect (0, 0, 120, 24), u"Stop", value.get ());
	button->setFont (BitmapFontSet::kNormal, normal.get ());
	root->addView (button);
	uitest::RecordingDrawDevice recorder;
	root->setDrawDevice (&recorder);
	button->draw (URect (0, 0, 120, 24));
	root->setDrawDevice (nullptr);
	// The drawn face, then the title rendered offscreen and drawn at (0, 1).
	EXPECT_NE (std::find (recorder.calls.begin (), recorder.calls.end (), "drawBitmap 0,1 0"), recorder.calls.end ());
	// The state font's width decides the automatic width.
	button->setName (u"A much longer title for the bitmap font");
	// Equality holds because this title plus 40 is wider than the former 120; a shorter one would
	// leave the width alone.
	EXPECT_EQ (button->getFrame ().getWidth (),
	           normal->getStringWidth (u"A much longer title for the bitmap font") + 40);
}

#include "editors/transport/ttimecontrol.h"

#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/controls/uvaluebox.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/uscheme.h"
#include "ui/dnd/udragpack.h"
#include "core/updatehandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string timeControlText (TTimeControl& control)
{
	String text;
	control.getText (text);
	text.toMultiByte ();
	return text.text8 () ? text.text8 () : "";
}

} // namespace

// The control shows the value's text and follows it; display-only it never
// edits; editable, typed text goes through the value's parser.
TEST (TimeControl, ShowsTheValueAndEditsOnlyWhenAllowed)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	UpdateHandler::instance ();
	auto value = adoptPtr (new TTimeValue (secondsDomain, false));
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 65.25));
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Times"));
	auto* shown = new TTimeControl (URect (10, 10, 150, 30), TTimeControl::kDisplayOnly | 0x1, value.get ());
	auto* edited = new TTimeControl (URect (10, 40, 150, 60), 0, value.get ());
	window->addView (shown);
	window->addView (edited);
	window->open ();

	EXPECT_EQ (shown->getFrame (), URect (10, 10, 150, 30)) << "the given rectangle, not one fitted to the text";
	EXPECT_EQ (shown->getAlignment (), UTextDisplay::kAlignRight);
	EXPECT_EQ (timeControlText (*shown), "0:01:05.250");
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 3723.5));
	EXPECT_EQ (timeControlText (*shown), "1:02:03.500");

	EXPECT_FALSE (shown->wantsFocus ());
	EXPECT_FALSE (shown->isInteractive ());
	EXPECT_FALSE (shown->beginEdit ());
	EXPECT_TRUE (shown->onMouseDown (UPoint (5, 5))) << "swallowed";
	EXPECT_EQ (HeadlessServices::findTextEdit (shown), nullptr);

	// Partial input aligns to the finest field: "2:30" is 2.030 seconds.
	EXPECT_TRUE (edited->wantsFocus ());
	ASSERT_TRUE (edited->beginEdit ());
	edited->commitText (u"2:30");
	edited->endEdit (false, false);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 2.03);
	EXPECT_EQ (timeControlText (*shown), "0:00:02.030");
	value->setEnabled (false);
	EXPECT_FALSE (edited->beginEdit ());
	value->setEnabled (true);

	// Only time values bind; "auto text" names a zero value "Auto".
	auto text = adoptPtr (new UStringValue);
	edited->setValue (text.get ());
	EXPECT_EQ (edited->getValue (), value.get ());
	auto* automatic = new TTimeControl (URect (10, 70, 150, 90), TTimeControl::kAutoText, value.get ());
	window->addView (automatic);
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 0));
	EXPECT_EQ (timeControlText (*automatic), "Auto");
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 4));
	EXPECT_EQ (timeControlText (*automatic), "0:00:04.000");
	window->doClose ();
}

namespace {

// The shown fields joined by their separators, as the control draws them.
std::string shownFields (const TTimeComponents& fields)
{
	int32 first = 0, last = 0;
	fields.getVisibleRange (false, first, last);
	std::string text = fields.isNegative () ? "-" : "";
	for (int32 i = first; i <= last; ++i)
	{
		if (i > first)
			text += fields.getSeparator (i - 1);
		char8 field[32];
		TTimeControl::fieldText (fields, i, field, sizeof (field));
		text += field;
	}
	return text;
}

// A window at (100, 100) with one 200 x 40 time control at (10, 10) on a
// value of its own; the control has the focus.
class TimeFieldTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<TTimeValue> value;
	IPtr<uitest::TestWindow> window;
	TTimeControl* control = nullptr;
	int32 notified = 0;

	struct Counter : public CmObject
	{
		int32* count = nullptr;
		std::vector<uint32> ticks;
		void updateFrom (CmObject*, int32 message) override
		{
			if (message == 1)
				++*count, ticks.push_back (UController::getTickCount ());
		}
	};
	IPtr<Counter> counter = adoptPtr (new Counter);

	~TimeFieldTest () override
	{
		UValueBox::setMouseMode (0);
		if (window)
			window->doClose ();
		UClipboard::setData (nullptr);
	}
	void open (const TTime& time, bool focus = true, bool allowNegative = false, uint32 style = 0)
	{
		UpdateHandler::instance ();
		value = adoptPtr (new TTimeValue (TTime (time.getDomain (), 0.), allowNegative));
		value->setTime (time);
		counter->count = &notified;
		value->setTarget (counter.get (), 0, false);
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), 0, u"Times"));
		control = new TTimeControl (URect (10, 10, 210, 50), style, value.get ());
		window->addView (control);
		ASSERT_TRUE (window->open ());
		if (focus)
		{
			UDesktop::instance ()->setFocusView (control);
			ASSERT_TRUE (control->isEditingFields ());
		}
	}
	void keys (const char* typed)
	{
		for (const char* c = typed; *c; ++c)
			control->onKeyDown (UKeyCode (char16 (*c)));
	}
	void key (uint8 virtualKey, uint8 modifiers = 0) { control->onKeyDown (UKeyCode (0, virtualKey, modifiers)); }
	std::string shown () { return shownFields (control->getFields ()); }
	// Mouse events on the control, in its client coordinates.
	void post (HeadlessEvent::Kind kind, int32 x, int32 y, int32 at, uint16 button = kLeftButton)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 110, y + 110);
		e.button = button;
		scope.platform ().postEvent (e, at);
	}
	// The x of the middle of a field's digits.
	int32 fieldX (int32 field)
	{
		for (int32 x = 0; x < 200; ++x)
			if (control->fieldAt (x) == field)
			{
				int32 end = x;
				while (control->fieldAt (end) == field)
					++end;
				return (x + end) / 2 + 2;
			}
		return -1;
	}
};

} // namespace

// Every format's fields and separators as the display shows them: the days
// hidden while 0, padding from the minutes (frames) on and from the hours
// after a day count (as the value's text pads them), subframes and
// quarter frames only with the option, samples at least four digits.
TEST (TimeFields, EachFormatShowsItsFieldsAndSeparators)
{
	struct Case
	{
		int32 type;
		std::vector<int64> fields;
		const char* shown;
		std::vector<int32> digits;
	};
	const Case cases[] = {
	    {0, {4, 1, 2, 5}, "5.2.3.5", {5, 2, 2, 3}},
	    {1, {0, 1, 2, 3, 4}, "1:02:03.004", {2, 2, 2, 2, 3}},
	    {1, {2, 1, 2, 3, 4}, "2 01:02:03.004", {2, 2, 2, 2, 3}},
	    {1, {364, 23, 59, 59, 999}, "364 23:59:59.999", {2, 2, 2, 2, 3}},
	    {2, {9, 0, 0, 0, 0, 0}, "9 00:00:00:00", {2, 2, 2, 2, 2, 2}},
	    {2, {0, 1, 2, 3, 4, 40}, "1:02:03:04", {2, 2, 2, 2, 2, 2}},
	    {5, {0, 0, 0, 3, 4, 40}, "0:00:03:04", {2, 2, 2, 2, 2, 2}},
	    {6, {0, 1, 2, 3, 4, 0}, "1:02:03;04", {2, 2, 2, 2, 2, 2}},
	    {7, {0, 1, 2, 3, 4, 0}, "1:02:03;04", {2, 2, 2, 2, 2, 2}},
	    {8, {12, 5}, "12'05", {6, 2}},
	    {9, {12, 5, 3}, "12+05", {6, 2, 1}},
	    {10, {12}, "0012", {10}},
	    {12, {0, 1, 2, 3, 4, 0}, "1.02.03.04", {2, 2, 2, 2, 2, 2}},
	    {15, {0, 10, 0, 3, 59, 0}, "10.00.03.59", {2, 2, 2, 2, 2, 2}},
	    {16, {77}, "77", {10}},
	};
	for (const Case& c : cases)
	{
		TTimeComponents fields (c.type);
		for (size_t i = 0; i < c.fields.size (); ++i)
			fields.setRaw (int32 (i), c.fields[i]);
		EXPECT_EQ (shownFields (fields), c.shown) << c.type;
		ASSERT_EQ (fields.getComponentCount (), int32 (c.digits.size ())) << c.type;
		for (size_t i = 0; i < c.digits.size (); ++i)
			EXPECT_EQ (fields.getWidth (int32 (i)), c.digits[i]) << c.type << " field " << i;
	}
	// With the option the subframes and quarter frames show; seconds always
	// show their milliseconds.
	const int32 saved = TTimeComponents::getDisplayOptions ();
	TTimeComponents::setDisplayOptions (saved | TTimeComponents::kShowSubframes);
	TTimeComponents frames (2);
	for (int32 i = 0; i < 6; ++i)
		frames.setRaw (i, std::vector<int64>{0, 1, 2, 3, 4, 40}[size_t (i)]);
	EXPECT_EQ (shownFields (frames), "1:02:03:04.40");
	TTimeComponents film (9);
	film.setRaw (0, 12), film.setRaw (1, 5), film.setRaw (2, 3);
	EXPECT_EQ (shownFields (film), "12+05:3");
	TTimeComponents::setDisplayOptions (saved);
	EXPECT_EQ (std::u16string (TFontSizeCache::separatorCharacters ()), std::u16string (u". :;'+"));
}

// The fixed grid: each character one digit cell, fields in place whatever
// leading fields are hidden with left justification; the field under a
// position is the one the grid drew there.
TEST (TimeFields, TheGridPlacesFieldsAndFindsThemAgain)
{
	TTimeMetrics metrics;
	metrics.digitWidth = 7.5;
	metrics.separatorCount = 2;
	metrics.separators[0] = u'.', metrics.separatorWidths[0] = 3.2;
	metrics.separators[1] = u' ', metrics.separatorWidths[1] = 2.5;
	TTimeComponents fields (1);
	TTimeFieldCell cells[7];
	// Right: the last field ends at the right edge; field 0 has a sign cell;
	// ":" is not measured and counts as "." does.
	ASSERT_EQ (TTimeControl::layoutFields (fields, metrics, URect (0, 0, 200, 20), UTextDisplay::kAlignRight, 1, 4, cells), 4);
	EXPECT_EQ (cells[3].field, 4);
	EXPECT_DOUBLE_EQ (cells[3].right, 200);
	EXPECT_DOUBLE_EQ (cells[3].left, 200 - (std::ceil (3 * 7.5) + 4));
	EXPECT_DOUBLE_EQ (cells[0].left, cells[1].left - (std::ceil (2 * 7.5) + 3)) << "hours: its digits and the space";
	// Left: fields end where the days would have pushed them.
	ASSERT_EQ (TTimeControl::layoutFields (fields, metrics, URect (10, 0, 200, 20), UTextDisplay::kAlignLeft, 1, 4, cells), 4);
	const double days = std::ceil (3 * 7.5);
	EXPECT_DOUBLE_EQ (cells[0].left, 10 + days);
	// Fonts are measured once each.
	TFontSizeCache::clear ();
	UFont font (u"Sans", 11);
	TTimeMetrics a, b;
	TFontSizeCache::lookup (font, a);
	TFontSizeCache::lookup (font, b);
	EXPECT_EQ (TFontSizeCache::countEntries (), 1);
	EXPECT_GT (a.digitWidth, 0);
	EXPECT_EQ (a.separatorCount, 6);
	EXPECT_DOUBLE_EQ (a.separatorWidth (u':'), b.separatorWidth (u':'));
	TFontSizeCache::lookup (UFont (u"Sans", 14), b);
	EXPECT_EQ (TFontSizeCache::countEntries (), 2);
	TFontSizeCache::clear ();
}

// Typed digits roll into the selected field and move on when it is full;
// Backspace cuts and counts what stays as typed; Return applies, Esc gives
// up what was typed; "-" acts only where negative times can be.
TEST_F (TimeFieldTest, TypedDigitsFillFieldsAndReturnAppliesThem)
{
	open (TTime (TTimeDomain::kSeconds, 0, 3723.5)); // 1:02:03.500
	EXPECT_EQ (TTimeControl::getSelectedField (), 2) << "editing starts on the minutes";
	keys ("123");
	EXPECT_EQ (shown (), "1:12:03.500") << "12 after two digits";
	EXPECT_EQ (TTimeControl::getSelectedField (), 3);
	EXPECT_EQ (control->getFields ().getRaw (3), 3) << "the 3 went into the seconds";
	EXPECT_DOUBLE_EQ (value->getSeconds (), 3723.5) << "nothing reaches the value before it is applied";
	// Backspace on a freshly selected field cuts its last digit.
	key (kVKeyRight);
	EXPECT_EQ (TTimeControl::getSelectedField (), 4);
	key (kVKeyBackspace);
	EXPECT_EQ (control->getFields ().getRaw (4), 50);
	EXPECT_EQ (control->getTypedDigits (), 2);
	keys ("7");
	EXPECT_EQ (control->getFields ().getRaw (4), 507);
	key (kVKeyLeft), key (kVKeyLeft), key (kVKeyLeft), key (kVKeyLeft), key (kVKeyLeft);
	EXPECT_EQ (TTimeControl::getSelectedField (), 0) << "clamped, no wrap-around";
	keys ("-");
	EXPECT_FALSE (control->getFields ().isNegative ()) << "the minimum is 0 and no offset is negative";
	key (kVKeyReturn);
	EXPECT_FALSE (control->isEditingFields ());
	EXPECT_DOUBLE_EQ (value->getSeconds (), 1 * 3600 + 12 * 60 + 3.507);
	EXPECT_EQ (notified, 1);

	// Esc restores the value's time and applies nothing.
	UDesktop::instance ()->setFocusView (control);
	keys ("4455");
	key (kVKeyEscape);
	EXPECT_FALSE (control->isEditingFields ());
	EXPECT_DOUBLE_EQ (value->getSeconds (), 1 * 3600 + 12 * 60 + 3.507);
	EXPECT_EQ (shown (), "1:12:03.507");
	EXPECT_EQ (notified, 1);

	// The day count takes three digits: a year of days is typed whole.
	UDesktop::instance ()->setFocusView (control);
	key (kVKeyLeft), key (kVKeyLeft);
	ASSERT_EQ (TTimeControl::getSelectedField (), 0);
	keys ("364");
	EXPECT_EQ (TTimeControl::getSelectedField (), 1) << "full after three digits";
	key (kVKeyReturn);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 364 * 86400. + 1 * 3600 + 12 * 60 + 3.507);
	EXPECT_EQ (shown (), "364 01:12:03.507");
}

// Escape in a time control of a window the user types in (a dialog:
// Project Setup opens with the focus on its start time) or of a panel that
// closes on Escape: nothing typed, one Escape closes the window, as
// wherever else the focus is (a second was needed); typed in, the first
// drops the typing and the window stays. Other windows only end the edit.
TEST_F (TimeFieldTest, EscapeWithNothingTypedClosesTheDialog)
{
	struct Case
	{
		const char* name;
		int32 type;
		uint32 style;
		const char* typed;
		bool closes;
	};
	const Case cases[] = {
	    {"a dialog, nothing typed", UWindow::kModalDialog, UWindow::kCloseOnEscape, "", true},
	    {"a dialog, a digit typed", UWindow::kModalDialog, UWindow::kCloseOnEscape, "4", false},
	    {"a panel closing on Escape, nothing typed", UWindow::kFloatingWindow, UWindow::kCloseOnEscape, "", true},
	    {"a document window, nothing typed", UWindow::kDocumentWindow, UWindow::kCloseOnEscape, "", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		value = adoptPtr (new TTimeValue (TTime (TTimeDomain::kSeconds, 0, 12.5), false));
		auto dialog = sharePtr (new uitest::TestWindow (URect (100, 100, 500, 300), c.style, u"Setup", c.type));
		control = new TTimeControl (URect (10, 10, 210, 50), 0, value.get ());
		dialog->addView (control);
		ASSERT_TRUE (dialog->open ());
		UDesktop::instance ()->setFocusView (control);
		ASSERT_TRUE (control->isEditingFields ());
		keys (c.typed);
		key (kVKeyEscape);
		scope.platform ().advance (400); // the posted close
		EXPECT_FALSE (control->isEditingFields ());
		EXPECT_EQ (dialog->isOpen (), !c.closes);
		EXPECT_DOUBLE_EQ (value->getSeconds (), 12.5) << "nothing applied";
		if (dialog->isOpen ())
			dialog->doClose ();
	}
	control = nullptr;
}

// Focus that leaves a control applies what was typed, and nothing when
// nothing was: the fields show the time to the millisecond, and applying
// them untouched would round a finer time (a crossfade's length lost a
// millisecond and left an undo step when its editor merely opened).
TEST_F (TimeFieldTest, FocusLeavingAppliesTypedFieldsOnly)
{
	const double fine = 0.0294;
	struct Case
	{
		const char* typed;
		double seconds;
		int32 notifications;
	} cases[] = {{"", fine, 0}, {"5", 5.029, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.typed);
		notified = 0;
		open (TTime (TTimeDomain::kSeconds, 0, fine));
		EXPECT_EQ (shown (), "0:00:00.029");
		if (*c.typed)
		{
			// The seconds field, then a digit.
			key (kVKeyRight);
			keys (c.typed);
		}
		UDesktop::instance ()->setFocusView (nullptr);
		EXPECT_FALSE (control->isEditingFields ());
		EXPECT_NEAR (value->getSeconds (), c.seconds, 1e-9);
		EXPECT_EQ (notified, c.notifications);
		window->doClose ();
		window = nullptr;
	}
}

// A length met a hair short of its millisecond (a 30 ms crossfade through a
// sample conversion) shows rounded; leaving the fields untouched keeps the
// value exactly as it was.
TEST_F (TimeFieldTest, ShownMillisecondsRoundHalfUp)
{
	const double shortOf30 = 0.0299996;
	open (TTime (TTimeDomain::kSeconds, 0, shortOf30));
	EXPECT_EQ (shown (), "0:00:00.030");
	UDesktop::instance ()->setFocusView (nullptr);
	EXPECT_EQ (value->getSeconds (), shortOf30);
	EXPECT_EQ (notified, 0);
}

// The field being edited shows on the skin's selection colours ("select"
// under its digits, "textselect" for them), every other digit in the
// field's own text colour: no block of the text colour over a field.
TEST_F (TimeFieldTest, TheEditedFieldDrawsInTheSelectionColours)
{
	struct Device : uitest::RecordingDrawDevice
	{
		std::vector<std::pair<std::string, uint32>> digits; ///< each character and its colour
		std::vector<uint32> grounds;                         ///< the brush of each filled rectangle
		tresult drawStringAt (const char16* text, const UPoint& point) override
		{
			digits.emplace_back (std::string (1, char (text[0])), font.getColor ().getARGB ());
			return RecordingDrawDevice::drawStringAt (text, point);
		}
		tresult drawRect (const URect& rect) override
		{
			grounds.push_back (brush.getColor ().getARGB ());
			return RecordingDrawDevice::drawRect (rect);
		}
	};
	open (TTime (TTimeDomain::kSeconds, 0, 3723.5)); // 1:02:03.500, the minutes edited
	UScheme* scheme = control->getScheme ();
	UColor select (0xFF2E6DB4u), selectText (0xFFFFFFFFu);
	if (scheme)
	{
		select = scheme->getColor (UScheme::findColorIndex ("select"));
		selectText = scheme->getColor (UScheme::findColorIndex ("textselect"));
	}
	const uint32 text = control->getTextFont ().getColor ().getARGB ();
	ASSERT_NE (select.getARGB (), text);
	auto device = adoptPtr (new Device);
	window->setDrawDevice (device.get ());
	control->draw (URect (0, 0, 200, 40));
	window->setDrawDevice (nullptr);
	ASSERT_GE (device->grounds.size (), 2u);
	EXPECT_EQ (device->grounds.back (), select.getARGB ()) << "the edited field's ground";
	// Fields go last to first, each its digits and then the separator
	// before it: the minutes' "02" are the eighth and ninth.
	std::string drawn;
	for (const auto& entry : device->digits)
		drawn += entry.first;
	ASSERT_EQ (drawn, "500.03:02:1");
	for (size_t i = 0; i < drawn.size (); ++i)
		EXPECT_EQ (device->digits[i].second, i == 7 || i == 8 ? selectText.getARGB () : text) << i << " " << drawn[i];
}

// A time wider than its display (a day count before the project's zero
// timecode: -1 23:59:58.000) is drawn in a smaller size of the font, whole
// inside the display: the transport bar's Position showed "l 23:59:58:00",
// its "-1" cut at the left. A time that fits keeps the font's own size, and
// the field under the pointer is found on the smaller grid.
TEST_F (TimeFieldTest, ATimeWiderThanItsDisplayShrinksToFitWhole)
{
	struct Device : uitest::RecordingDrawDevice
	{
		int32 left = 100000, size = 0;
		std::string drawn;
		void note (const char16* text, int32 x)
		{
			for (const char16* c = text; *c; ++c)
				drawn += char (*c);
			left = std::min (left, x);
			size = font.getSize ();
		}
		tresult drawStringAt (const char16* text, const UPoint& point) override
		{
			note (text, point.x);
			return RecordingDrawDevice::drawStringAt (text, point);
		}
		tresult drawString (const char16* text, const URect& rect, int32 flags, int32 inset) override
		{
			note (text, rect.left);
			return RecordingDrawDevice::drawString (text, rect, flags, inset);
		}
	};
	open (TTime (TTimeDomain::kSeconds, 0, -2.), false, true);
	UFont font (control->getTextFont ());
	font.setSize (20);
	control->setFont (font);
	struct Case
	{
		double seconds;
		int32 width;
		bool shrinks;
	};
	for (const Case& c : {Case {-2., 90, true}, Case {-2., 400, false}, Case {3723.5, 200, false}})
	{
		SCOPED_TRACE (c.seconds);
		SCOPED_TRACE (c.width);
		value->setTime (TTime (TTimeDomain::kSeconds, 0, c.seconds));
		control->setFrame (URect (10, 10, 10 + c.width, 50), false);
		auto device = adoptPtr (new Device);
		window->setDrawDevice (device.get ());
		control->draw (URect (0, 0, c.width, 40));
		window->setDrawDevice (nullptr);
		// (the right edge is the fields' anchor)
		EXPECT_GE (device->left, 0) << device->drawn;
		if (c.shrinks)
		{
			EXPECT_LT (device->size, 20);
			EXPECT_NE (device->drawn.find ('-'), std::string::npos) << device->drawn;
		}
		else
			EXPECT_EQ (device->size, 20);
		EXPECT_EQ (control->fieldAt (c.width - 2), 4) << "the milliseconds at the right edge";
	}
	// A font smaller than the smallest fitting size is never made larger to
	// fit (it was drawn at 6, cut all the more).
	font.setSize (5);
	control->setFont (font);
	value->setTime (TTime (TTimeDomain::kSeconds, 0, -2.));
	control->setFrame (URect (10, 10, 30, 50), false);
	auto device = adoptPtr (new Device);
	window->setDrawDevice (device.get ());
	control->draw (URect (0, 0, 20, 40));
	window->setDrawDevice (nullptr);
	EXPECT_EQ (device->size, 5) << device->drawn;
}

TEST_F (TimeFieldTest, SamplesRollAndABarNumberGoesToTheStartOfItsBar)
{
	open (TTime (TTimeDomain::kSamples, 48000, 0.));
	EXPECT_EQ (TTimeControl::getSelectedField (), 0);
	keys ("123456789012");
	EXPECT_EQ (control->getFields ().getRaw (0), 3456789012LL) << "the last ten digits stay";
	window->doClose ();
	window = nullptr;

	// Bars and beats from a fresh entry: 5 and Return is bar 5, beat 1.
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	const TTimeDomain bars (tempo.get (), signature.get (), TTimeDomain::kTicks);
	open (TTime (bars, 3 * 1920 + 480 + 120 + 7)); // 4.2.2.7
	ASSERT_EQ (control->getFields ().getType (), TTimeDomain::kTicks);
	EXPECT_EQ (shown (), "4.2.2.7");
	EXPECT_TRUE ((control->getTimeState () & TTimeControl::kFreshEntry) != 0);
	keys ("5");
	key (kVKeyReturn);
	EXPECT_DOUBLE_EQ (value->getTimeValue (), 4 * 1920) << "bar 5, beat 1, sixteenth 1, tick 0";
}

// Up and Down, the wheel and the mouse step one field; a field may leave
// its range until the value's notice carries it.
TEST_F (TimeFieldTest, StepsCarryThroughTheValue)
{
	open (TTime (TTimeDomain::kSeconds, 0, 59 * 60.)); // 0:59:00.000
	ASSERT_EQ (TTimeControl::getSelectedField (), 2);
	key (kVKeyUp);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 3600);
	EXPECT_EQ (notified, 1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (shown (), "1:00:00.000") << "the notice reloaded the fields";
	key (kVKeyDown);
	key (kVKeyDown, kShiftModifier);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 59 * 60) << "with modifiers the key is not ours";

	// The wheel steps the field under the pointer, selected while editing.
	auto wheel = [&] (int32 x, double distance, bool inverted) {
		HeadlessEvent move;
		move.kind = HeadlessEvent::kMouseMove;
		move.where = Point (x + 110, 130);
		scope.platform ().postEvent (move, 0);
		scope.platform ().advance (10);
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setFloat ("Distance", distance);
		message->setInt ("Inverted", inverted ? 1 : 0);
		control->handleMessage (message.get ());
	};
	wheel (fieldX (3), 1.0, false);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 59 * 60 + 1);
	EXPECT_EQ (TTimeControl::getSelectedField (), 3);
	wheel (fieldX (3), 1.0, true);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 59 * 60);
	value->setEnabled (false);
	wheel (fieldX (3), 1.0, false);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 59 * 60) << "a disabled value does not step";
	value->setEnabled (true);
}

// The three mouse modes, scripted on the headless clock: nudge zones in
// mode 0 (at once, 300 ms, then every 100 ms), clicks in mode 1 (the
// secondary button up; waits of 300, 200, 100, then 30 ms), drags in mode 2
// (one step, then one every 3 pixels).
// A display that never takes the focus from its page (the transport bar's)
// still edits on its own click: the click in its middle selects the field
// under the pointer and the typed digits go to it. A click in a nudge zone
// only steps.
TEST_F (TimeFieldTest, AClickEditsADisplayThatLeavesThePageItsFocus)
{
	open (TTime (TTimeDomain::kSeconds, 0, 1000.), false);
	control->setWantsFocus (false);
	const int32 x = fieldX (3); // seconds
	ASSERT_GE (x, 0);
	post (HeadlessEvent::kMouseDown, x, 2, 0);
	post (HeadlessEvent::kMouseUp, x, 2, 20);
	scope.platform ().advance (1000);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 1001.) << "the top quarter steps";
	EXPECT_FALSE (control->isEditingFields ()) << "a nudge takes no focus";

	post (HeadlessEvent::kMouseDown, x, 20, 0);
	post (HeadlessEvent::kMouseUp, x, 20, 20);
	scope.platform ().advance (1000);
	ASSERT_TRUE (control->isEditingFields ()) << "the click begins editing";
	EXPECT_EQ (TTimeControl::getSelectedField (), 3) << "on the field under the pointer";
	keys ("42");
	key (kVKeyReturn);
	EXPECT_FALSE (control->isEditingFields ());
	EXPECT_DOUBLE_EQ (value->getSeconds (), 16 * 60 + 42.);
}

TEST_F (TimeFieldTest, TheThreeMouseModesStepAsScripted)
{
	open (TTime (TTimeDomain::kSeconds, 0, 1000.), false);
	const int32 x = fieldX (3); // seconds
	ASSERT_GE (x, 0);
	struct Case
	{
		int32 mode;
		int32 y;
		uint16 button;
		int32 holdMs;
		double expected;
	};
	const Case cases[] = {
	    {0, 2, kLeftButton, 50, 1001},    // top quarter: once
	    {0, 2, kLeftButton, 350, 1002},   // and again after 300 ms
	    {0, 2, kLeftButton, 550, 1004},   // then every 100 ms
	    {0, 38, kLeftButton, 350, 998},   // bottom quarter: down
	    {0, 20, kLeftButton, 550, 1000},  // the middle: no step
	    {1, 20, kLeftButton, 50, 999},    // mode 1: primary down
	    {1, 20, kRightButton, 50, 1001},  // secondary up
	    {2, 20, kRightButton, 50, 1000},  // mode 2 needs the primary button and a move
	};
	for (const Case& c : cases)
	{
		value->setTime (TTime (TTimeDomain::kSeconds, 0, 1000.));
		control->reloadFields ();
		UValueBox::setMouseMode (c.mode);
		post (HeadlessEvent::kMouseDown, x, c.y, 0, c.button);
		post (HeadlessEvent::kMouseUp, x, c.y, c.holdMs, c.button);
		scope.platform ().advance (c.holdMs + 1000); // no double click with the next
		EXPECT_DOUBLE_EQ (value->getSeconds (), c.expected) << "mode " << c.mode << " y " << c.y << " hold " << c.holdMs;
	}
	// Held in mode 1: steps at once, after 300, 200, 100 ms, then every 30.
	value->setTime (TTime (TTimeDomain::kSeconds, 0, 1000.));
	control->reloadFields ();
	UValueBox::setMouseMode (1);
	counter->ticks.clear ();
	post (HeadlessEvent::kMouseDown, x, 20, 0, kRightButton);
	post (HeadlessEvent::kMouseUp, x, 20, 700, kRightButton);
	scope.platform ().advance (1700);
	const std::vector<uint32>& t = counter->ticks;
	ASSERT_GE (t.size (), 6u);
	const uint32 waits[] = {300, 200, 100, 30, 30};
	uint32 due = t[0];
	for (size_t i = 1; i < 6; ++i)
	{
		due += waits[i - 1];
		EXPECT_GE (t[i], due) << i;
		EXPECT_LT (t[i], due + 25) << i;
	}
	EXPECT_DOUBLE_EQ (value->getSeconds (), 1000. + double (t.size ()));

	// Mode 2: the first pixel steps, two more do not, the third does.
	UValueBox::setMouseMode (2);
	struct Drag
	{
		std::vector<int32> ys;
		double expected;
	};
	const Drag drags[] = {{{20, 19}, 1001}, {{20, 19, 17}, 1001}, {{20, 19, 16}, 1002}, {{20, 22, 28}, 997}};
	for (const Drag& d : drags)
	{
		value->setTime (TTime (TTimeDomain::kSeconds, 0, 1000.));
		control->reloadFields ();
		int32 t = 0;
		post (HeadlessEvent::kMouseDown, x, d.ys[0], t);
		for (size_t i = 1; i < d.ys.size (); ++i)
			post (HeadlessEvent::kMouseMove, x, d.ys[i], t += 20);
		post (HeadlessEvent::kMouseUp, x, d.ys.back (), t += 20);
		scope.platform ().advance (t + 1000);
		EXPECT_DOUBLE_EQ (value->getSeconds (), d.expected) << d.ys.size () << " " << d.ys.back ();
	}
}

// Copy puts the value's time on the clipboard, paste sets one (converted
// and clamped); a drop takes a whole unit of the value's own domain.
TEST_F (TimeFieldTest, CopyPasteAndDropCarryTimes)
{
	open (TTime (TTimeDomain::kSeconds, 0, 12.25));
	key (kVKeyCharacterBase + 'C', kCommandModifier);
	IPtr<CmObject> copied = UClipboard::getObject ("TTime");
	ASSERT_TRUE (FCast<TTime> (copied.get ()));
	EXPECT_DOUBLE_EQ (FCast<TTime> (copied.get ())->getValue (), 12.25);
	{
		// Beside the time, the text the display shows, for other programs.
		auto data = IPtr<IDataPackage>::adopt (UClipboard::getData ());
		String copiedText, shown;
		ASSERT_TRUE (data && data->getText (copiedText));
		control->getText (shown);
		EXPECT_TRUE (copiedText == shown) << copiedText.text8 ();
		EXPECT_FALSE (copiedText.isEmpty ());
	}
	UClipboard::putObject (adoptPtr (new TTime (TTimeDomain::kSamples, 48000, 96000.)).get ());
	key (kVKeyCharacterBase + 'V', kCommandModifier);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 2.0) << "converted";
	EXPECT_EQ (notified, 1);
	UClipboard::putObject (adoptPtr (new TTime (TTimeDomain::kSeconds, 0, -5.)).get ());
	key (kVKeyCharacterBase + 'V', kCommandModifier);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 0) << "clamped to the minimum";

	auto dropped = adoptPtr (new TTime (TTimeDomain::kSamples, 48000, 3.5 * 48000));
	auto pack = adoptPtr (new UDragPack (static_cast<CmObject*> (dropped.get ()), nullptr, 0));
	EXPECT_TRUE (control->onDragEnter (UPoint (5, 5), pack.get ()));
	EXPECT_TRUE (control->onDrop (UPoint (5, 5), pack.get ()));
	EXPECT_DOUBLE_EQ (value->getSeconds (), 3.0) << "3.5 s cut to a whole second";
	auto text = adoptPtr (new UStringValue);
	auto other = adoptPtr (new UDragPack (static_cast<CmObject*> (text.get ()), nullptr, 0));
	EXPECT_FALSE (control->onDragEnter (UPoint (5, 5), other.get ()));
	value->setEnabled (false);
	EXPECT_FALSE (control->onDrop (UPoint (5, 5), pack.get ()));
	value->setEnabled (true);
}

// Keypad plus opens Add Time above the control; the time typed there is
// added to the value when Return applies it; the popup is forgotten after.
TEST_F (TimeFieldTest, AddTimeAddsThePopupsTime)
{
	open (TTime (TTimeDomain::kSeconds, 0, 60.));
	// In the popup the selection stays on the minutes: "05", Return.
	scope.postKeyPresses ({'0', '5', 0xFF0D}, 50, 20);
	key (kVKeyAdd);
	EXPECT_EQ (TTimeControl::getOpenPopup (), nullptr) << "forgotten after the run";
	EXPECT_DOUBLE_EQ (value->getSeconds (), 360.0);
	// Esc in the popup adds nothing.
	scope.postKeyPresses ({'0', '7', 0xFF1B}, 50, 20);
	key (kVKeyAdd);
	EXPECT_DOUBLE_EQ (value->getSeconds (), 360.0);
	EXPECT_TRUE (control->hasFocus ()) << "the focus comes back";
}

// The window closes while the popup runs: the control outlives the run (the
// sanitizer sees no late touch) and takes no focus in a window it left.
TEST_F (TimeFieldTest, AddTimeOutlivesItsWindowClosedDuringThePopup)
{
	open (TTime (TTimeDomain::kSeconds, 0, 60.));
	UView* const gone = control;
	int32 timer = 0;
	timer = scope.platform ().addTimer (30, [&] {
		scope.platform ().removeTimer (timer);
		window->doClose (); // the window goes, its views with it
		window = nullptr;
	});
	scope.postKeyPresses ({0xFF1B}, 80, 20); // then Esc ends the popup
	key (kVKeyAdd);
	control = nullptr; // released with its window, after the run
	EXPECT_EQ (TTimeControl::getOpenPopup (), nullptr);
	EXPECT_NE (UDesktop::instance ()->getFocusView (), gone) << "no focus for a detached control";
	EXPECT_DOUBLE_EQ (value->getSeconds (), 60.0);
}

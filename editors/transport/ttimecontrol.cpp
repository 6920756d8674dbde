/*
 * Shows a time value as separate fields and lets the user change them one at a time with digits,
 * arrow keys, wheel or mouse. The fields record is a working copy: reloadFields fills it from the
 * value, and applyFields or stepField writes it back, so typed digits wait there until the focus
 * goes or a step is made. The selected field and the open Add Time popup are kept once for the
 * whole file and shared by every control. Text widths are measured once per font and cached;
 * drawing and hit testing place their cells from the same widths.
 */
#include "editors/transport/ttimecontrol.h"

#include "transport/time/ttime.h"
#include "transport/time/ttimelengthvalues.h"
#include "transport/time/ttimevalue.h"

#include "ui/app/ucontroller.h"
#include "ui/base/guardptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/umodaldialog.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

DEFINE_FCLASS (TTimeControl, &UTextEdit::metaClass, 0);

namespace
{

// The selected field of the focused time control (main thread).
int32 timeControlSelectedField = 0;
// The Add Time popup while it runs (main thread).
GuardPtr<UWindow> timeControlOpenPopup;

// One measured font. Face, size and style together are the key; the colour is left out because it
// does not change the widths.
struct TimeFontEntry
{
	String face;
	int32 size = 0;
	uint16 style = 0;
	TTimeMetrics metrics;
};

// The list lives inside the function, so it is built on first use and a lookup made during static
// initialisation finds it ready. It has no lock, so calls belong on one thread.
std::vector<std::unique_ptr<TimeFontEntry>>& timeFontEntries ()
{
	static std::vector<std::unique_ptr<TimeFontEntry>> entries;
	return entries;
}

// Scheme colours of the Add Time popup: its ground and its text.
constexpr int32 kAddTimeGround = 12;
constexpr int32 kAddTimeText = 13;
// Scheme colours of the field being edited: the selection's ground and its
// text ("select", "textselect"), as a selected text shows elsewhere.
constexpr int32 kSelectionGround = 25;
constexpr int32 kSelectionText = 27;

// Takes the colour from the view's scheme. The fallback, an ARGB value, counts only when the view
// has no scheme at all, for instance outside a skin.
UColor timeSchemeColor (UView& view, int32 index, uint32 fallback)
{
	if (UScheme* scheme = view.getScheme ())
		return scheme->getColor (index);
	return UColor (fallback);
}

// Gives the key as one upper-case character, whichever way it arrived: as a character, as a
// virtual key above the character base, or from the numeric keypad. The keypad test comes last, so
// keypad digits win over any character found before. The result is 0 when the key stands for no
// character.
char16 upperKey (const UKeyCode& key)
{
	char16 c = key.character;
	if (c == 0 && key.virtualKey >= kVKeyCharacterBase)
		c = char16 (key.virtualKey - kVKeyCharacterBase);
	if (c >= u'a' && c <= u'z')
		c = char16 (c - u'a' + u'A');
	if (key.virtualKey >= kVKeyNumpad0 && key.virtualKey <= kVKeyNumpad0 + 9)
		c = char16 (u'0' + (key.virtualKey - kVKeyNumpad0));
	return c;
}

// Whether field i of the format shows with leading zeros to its digits.
// The hours of a clock format pad to two digits once a day count leads
// them ("9 00:00:00.000"), as the value's own text does.
bool zeroPadded (const TTimeComponents& fields, int32 i)
{
	// In the clock formats field 0 is the day count and field 1 the hours. With no days the hours
	// show as "9"; with a day count of 1 they show as "09". From field 2 on, padding always
	// applies.
	const int32 type = fields.getType ();
	if ((type >= 1 && type <= 7) || (type >= 11 && type <= 15))
		return i >= 2 || (i == 1 && fields.getRaw (0) != 0);
	if (type == 8 || type == 9)
		return i >= 1;
	return false;
}

// Width of one cell: its digits plus one leading place, which holds the separator or, in the first
// field, the sign. With a monospaced font and digits 7 wide, a two-digit field takes 3 * 7 = 21.
// Otherwise the parts are rounded up to whole pixels, so that neighbouring texts do not run into
// each other.
double cellWidth (const TTimeComponents& fields, const TTimeMetrics& metrics, int32 i)
{
	const int32 digits = fields.getWidth (i);
	if (metrics.monospace)
		return (digits + 1) * metrics.digitWidth;
	if (i == 0)
		return std::ceil ((digits + 1) * metrics.digitWidth);
	return std::ceil (digits * metrics.digitWidth) + std::ceil (metrics.separatorWidth (char16 (fields.getSeparator (i - 1))));
}

/** Whether two records of fields show the same time. */
bool sameFields (const TTimeComponents& a, const TTimeComponents& b)
{
	if (a.getType () != b.getType () || a.isNegative () != b.isNegative ())
		return false;
	for (int32 i = 0; i < TTimeComponents::kMaxFields; i++)
		if (a.getRaw (i) != b.getRaw (i))
			return false;
	return true;
}

} // namespace

//------------------------------------------------------------------------
// Metrics and their cache
//------------------------------------------------------------------------

double TTimeMetrics::separatorWidth (char16 c) const
{
	// A separator that was not measured borrows the width of the first one, and a record without
	// separators uses the digit width. A cell thus has a usable width even for an unexpected
	// character.
	for (int32 i = 0; i < separatorCount; ++i)
		if (separators[i] == c)
			return separatorWidths[i];
	return separatorCount > 0 ? separatorWidths[0] : digitWidth;
}

// Collects each different separator of the formats 0 to 16 once, as a zero-terminated list. It is
// built on the first call and kept. The array has one place more than kMaxSeparators, so the
// terminator survives a full list; further separators are dropped and measured by the fallback in
// separatorWidth.
const char16* TFontSizeCache::separatorCharacters ()
{
	static char16 text[TTimeMetrics::kMaxSeparators + 1] = {};
	if (text[0] == 0)
	{
		int32 n = 0;
		for (int32 type = 0; type <= 16; ++type)
		{
			TTimeComponents layout (type);
			for (int32 i = 0; i + 1 < layout.getComponentCount (); ++i)
			{
				const char16 c = char16 (layout.getSeparator (i));
				if (c == 0 || std::char_traits<char16>::find (text, size_t (n), c))
					continue;
				if (n < TTimeMetrics::kMaxSeparators)
					text[n++] = c;
			}
		}
	}
	return text;
}

// Returns the metrics for a font by copy, measuring only when face, size and style are not in the
// list yet. Measuring draws on long strings, which would be too slow to repeat on each redraw, and
// fittingFont may ask for several sizes in a row.
void TFontSizeCache::lookup (const UFont& font, TTimeMetrics& metrics)
{
	auto& entries = timeFontEntries ();
	for (const auto& entry : entries)
		if (entry->size == font.getSize () && entry->style == font.getStyle () &&
		    entry->face.compare (font.getFaceName ()) == 0)
		{
			metrics = entry->metrics;
			return;
		}
	auto entry = std::make_unique<TimeFontEntry> ();
	entry->face.assign (font.getFaceName ());
	entry->size = font.getSize ();
	entry->style = font.getStyle ();
	TTimeMetrics& m = entry->metrics;
	// The average over 30 digits evens out the rounding and the differing widths of single digits.
	// A string 210 wide gives a digit width of 7.
	m.digitWidth = font.getStringWidth (u"032345678903234567890323456789") / 30.;
	const char16* separators = separatorCharacters ();
	for (int32 i = 0; separators[i] != 0 && i < TTimeMetrics::kMaxSeparators; ++i)
	{
		char16 repeated[31];
		for (int32 k = 0; k < 30; ++k)
			repeated[k] = separators[i];
		repeated[30] = 0;
		m.separators[i] = separators[i];
		m.separatorWidths[i] = font.getStringWidth (repeated) / 30.;
		m.separatorCount = i + 1;
	}
	// Monospace here means that each separator is as wide as a digit, within 0.01. drawFields
	// relies on it to draw the whole time as a single string, so one separator that differs is
	// enough to clear it.
	m.monospace = m.digitWidth > 0;
	for (int32 i = 0; i < m.separatorCount; ++i)
		if (std::fabs (m.separatorWidths[i] - m.digitWidth) > 0.01)
			m.monospace = false;
	metrics = m;
	entries.push_back (std::move (entry));
}

int32 TFontSizeCache::countEntries ()
{
	return int32 (timeFontEntries ().size ());
}

void TFontSizeCache::clear ()
{
	timeFontEntries ().clear ();
}

// Empties the font list in the shutdown hook instead of leaving its strings to the destruction of
// statics at the end of the process.
ONE_TIME_SHUTDOWN (timeControlShutdownHook, "TTimeControl", 50)
{
	TFontSizeCache::clear ();
	return true;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

TTimeControl::TTimeControl () : UTextEdit ()
{
	setAlignment (kAlignRight);
}

TTimeControl::TTimeControl (const URect& size, uint32 style, UValue* value, int32 displayWidth)
: UTextEdit (size, style, static_cast<UValue*> (nullptr), nullptr, displayWidth)
{
	// The base constructor is given no value, so that the value passes through setValue here. Its
	// type check then applies and the fields are filled at once.
	setValue (value);
	setAlignment (kAlignRight);
	// The rectangle the caller gave, not one fitted to the text.
	setFrame (size, false);
	setWantsFocus (!isDisplayOnly ());
	// Secondary clicks step up in the click mode.
	setFlag (kOwnContextClicks, true);
}

TTimeControl::TTimeControl (const TTimeControl& other)
: UTextEdit (other), fields (other.fields), typedDigits (other.typedDigits), timeState (other.timeState),
  metrics (other.metrics), metricsValid (other.metricsValid), metricsSize (other.metricsSize),
  metricsStyle (other.metricsStyle), metricsFace (other.metricsFace)
{
}

TTimeValueBase* TTimeControl::timeValue () const
{
	return FCast<TTimeValueBase> (value);
}

TTimeValue* TTimeControl::plainTimeValue () const
{
	return FCast<TTimeValue> (value);
}

// The condition for every change by the user: a value is set, it is enabled and the control is not
// display-only. Keys, mouse, wheel, paste and drop ask it before they touch the value.
bool TTimeControl::canEdit () const
{
	return value && const_cast<UValue*> (value)->isEnabled () && !isDisplayOnly ();
}

int32 TTimeControl::getSelectedField ()
{
	return timeControlSelectedField;
}

UWindow* TTimeControl::getOpenPopup ()
{
	return timeControlOpenPopup.get ();
}

void TTimeControl::setValue (UValue* newValue)
{
	// A value that is not a time is ignored and the old one stays. Null is let through and
	// detaches the control from its value; the fields then keep their last contents.
	if (newValue && !FCast<TTimeValueBase> (newValue))
		return;
	UTextEdit::setValue (newValue);
	reloadFields ();
}

// Drops whatever was typed and shows the value again. Clearing typedDigits matters as much as the
// record: the next digit then starts the field anew instead of being added to old typing.
void TTimeControl::reloadFields ()
{
	if (TTimeValueBase* time = timeValue ())
		time->toDisplayRecord (fields);
	typedDigits = 0;
}

void TTimeControl::applyFields (bool notify)
{
	if (TTimeValueBase* time = timeValue ())
		time->fromDisplayRecord (fields, notify);
}

void TTimeControl::getText (String& text)
{
	// "Auto" stands for a zero value only while no text editor is open, so the editor starts with
	// the real text of the time and not with the word.
	if ((getStyle () & kAutoText) != 0 && getValue () && getValue ()->getIntValue () == 0 && !isEditing ())
	{
		text.assign (getTranslatedLiteral ("Auto"));
		return;
	}
	UTextEdit::getText (text);
}

bool TTimeControl::beginEdit ()
{
	if (isDisplayOnly () || !getValue () || !getValue ()->isEnabled ())
		return false;
	return UTextEdit::beginEdit ();
}

bool TTimeControl::attached (UView* newParent)
{
	const bool result = UTextEdit::attached (newParent);
	reloadFields ();
	return result;
}

bool TTimeControl::detached (UView* oldParent)
{
	// Field editing ends without applying: the control goes.
	if (isEditingFields ())
	{
		timeState &= ~(kEditingFields | kFreshEntry);
		if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getEditingControl () == this)
			desktop->setEditingControl (nullptr);
	}
	return UTextEdit::detached (oldParent);
}

void TTimeControl::setFont (const UFont& newFont)
{
	UTextEdit::setFont (newFont);
	metricsValid = false;
}

// Keeps the metrics of the font used last, so that a redraw with an unchanged font does not even
// search the shared cache. The key is compared in full because drawnFont may pass a smaller size
// than the control's own font has.
void TTimeControl::computeMetrics (const UFont& font)
{
	if (metricsValid && metricsSize == font.getSize () && metricsStyle == font.getStyle () &&
	    metricsFace.compare (font.getFaceName ()) == 0)
		return;
	TFontSizeCache::lookup (font, metrics);
	metricsValid = true;
	metricsSize = font.getSize ();
	metricsStyle = font.getStyle ();
	metricsFace.assign (font.getFaceName ());
}

//------------------------------------------------------------------------
// Fields
//------------------------------------------------------------------------

int32 TTimeControl::fieldDigits (const TTimeComponents& fields, int32 i)
{
	// The number of digits typing may fill before it moves on. A sample count has a single field,
	// so its limit only decides when the oldest digit rolls out.
	if (fields.getType () == TTimeDomain::kSamples)
		return 10;
	// A time reaches a year (365 days): the day count takes three digits
	// as typed, where its text's usual width is two (364 is not 64). Its
	// cell already has room for three (the sign's cell).
	if (i == 0 && TTimeComponents::dayLength (fields.getType ()) > 0)
		return 3;
	return fields.getWidth (i);
}

// Clamps the index to the visible fields, so stepping left from the first or right from the last
// stays put. Leaving field 0 ends the fresh entry, which Return uses to tell that only the first
// field was typed. typedDigits is cleared only when the field really changes.
void TTimeControl::selectField (int32 index)
{
	int32 first = 0, last = 0;
	fields.getVisibleRange (true, first, last);
	index = std::max (first, std::min (index, last));
	if (index != timeControlSelectedField)
	{
		timeControlSelectedField = index;
		if (index != 0)
			timeState &= ~kFreshEntry;
		typedDigits = 0;
	}
	if (isEditingFields ())
		invalidate ();
}

// Steps one field and writes the whole record to the value, including digits typed but not yet
// applied. Carrying into the neighbouring fields is left to the record's own step.
void TTimeControl::stepField (int32 index, int32 delta)
{
	TTimeValueBase* time = timeValue ();
	if (!time || delta == 0)
		return;
	// Writing the value tells its targets, and one of them may let go of this control. The extra
	// reference keeps it alive to the end of the method.
	auto keep = sharePtr (this);
	fields.step (index, delta);
	// Read from the value, not from fields, which already hold the step. Comparing the value
	// before and after the write shows whether it moved at all.
	TTimeComponents before;
	time->toDisplayRecord (before);
	// In the Add Time popup a step sends no notice: the opener's updateFrom takes such a notice as
	// the finished entry, adds the time and closes the popup, so the first arrow key would end it.
	time->fromDisplayRecord (fields, !isPopupChild ());
	// A value that did not move (at a limit) sends no notice: show it again.
	TTimeComponents after;
	time->toDisplayRecord (after);
	if (std::memcmp (before.fields, after.fields, sizeof (before.fields)) == 0 && before.flags == after.flags)
		reloadFields ();
	invalidate ();
}

// Decides whether the minus key may act. A difference may always be negative, and so may a plain
// time whose minimum lies below zero. Lengths and absolute times may not. For the rest it depends
// on the display: a negative bar offset in ticks, or a negative display offset, can show times
// before zero.
bool TTimeControl::negativePossible () const
{
	auto* time = timeValue ();
	if (!time)
		return false;
	if (FCast<TDiffTimeValue> (static_cast<UValue*> (time)))
		return true;
	if (TTimeValue* plain = plainTimeValue (); plain && plain->getMinimum () < 0)
		return true;
	if (time->isLength () || time->isAbsolute ())
		return false;
	const TTimeDomain& domain = time->getDisplayDomain ();
	if (domain.getType () == TTimeDomain::kTicks && TTimeValueBase::barOffset () < 0)
		return true;
	return TTimeValueBase::displayOffsetIn (domain) < 0;
}

// Writes the digits of one field without its separator. Sample counts are padded to at least four
// digits, so 48 becomes "0048". Padded fields use the field's own width, so 5 in a two-digit field
// becomes "05"; all others are written plain.
void TTimeControl::fieldText (const TTimeComponents& fields, int32 i, char8* text, int32 size)
{
	const int32 type = fields.getType ();
	const long long v = (long long)fields.getDisplayValue (i);
	if (type == TTimeDomain::kSamples)
		std::snprintf (text, size_t (size), "%04lld", v);
	else if (zeroPadded (fields, i))
		std::snprintf (text, size_t (size), "%0*lld", int (fields.getWidth (i)), v);
	else
		std::snprintf (text, size_t (size), "%lld", v);
}

//------------------------------------------------------------------------
// Layout and drawing
//------------------------------------------------------------------------

int32 TTimeControl::layoutFields (const TTimeComponents& fields, const TTimeMetrics& metrics, const URect& rect,
                                  uint8 justification, int32 first, int32 last, TTimeFieldCell* cells)
{
	if (last < first)
		return 0;
	double right = rect.right;
	// Left-aligned, the grid is measured over the full visible range, not only the drawn one.
	// Leading fields that are hidden while zero keep their room, and the other digits do not jump
	// when one appears.
	if ((justification & kAlignLeft) != 0)
	{
		int32 fullFirst = 0, fullLast = 0;
		fields.getVisibleRange (true, fullFirst, fullLast);
		right = rect.left;
		for (int32 i = fullFirst; i <= std::max (fullLast, last); ++i)
			right += cellWidth (fields, metrics, i);
	}
	const int32 count = last - first + 1;
	for (int32 i = last; i >= first; --i)
	{
		TTimeFieldCell& cell = cells[i - first];
		cell.field = i;
		cell.right = right;
		cell.left = right - cellWidth (fields, metrics, i);
		right = cell.left;
	}
	return count;
}

// Draws in one of two ways. With a monospaced font, no selected field and no field wider than its
// cell, everything goes out as one string, which is the quick way for a running display. Otherwise
// each digit is placed on its own, so that the columns stay still although the glyph widths
// differ.
void TTimeControl::drawFields (UDrawDevice& port, const URect& rect, const TTimeComponents& fields,
                               const TTimeMetrics& metrics, uint8 justification, int32 first, int32 last,
                               int32 selected, const UColor& textColor, const UColor& selectionGround,
                               const UColor& selectionText)
{
	TTimeFieldCell cells[TTimeComponents::kMaxFields];
	first = std::max (first, 0);
	last = std::min (last, TTimeComponents::kMaxFields - 1);
	const int32 count = layoutFields (fields, metrics, rect, justification, first, last, cells);
	FontMetrics fm;
	port.getFontMetrics (fm);
	const int32 baseline = rect.top + fm.ascent + (rect.getHeight () - fm.ascent - fm.descent) / 2;
	const double dw = metrics.digitWidth;
	char8 texts[TTimeComponents::kMaxFields][24];
	int32 lengths[TTimeComponents::kMaxFields] = {};
	bool oneText = metrics.monospace && selected < 0 && count > 0;
	for (int32 n = 0; n < count; ++n)
	{
		fieldText (fields, cells[n].field, texts[n], sizeof (texts[n]));
		lengths[n] = int32 (std::strlen (texts[n]));
		// A field that outgrew its cells (a step past its range) takes the
		// cell by cell way, which lets it reach left.
		if (n > 0 && lengths[n] > fields.getWidth (cells[n].field))
			oneText = false;
	}
	if (oneText)
	{
		// Cells and glyphs are one width: the whole display is one text,
		// unfilled cells as spaces, from the first drawn character on.
		char16 line[64];
		int32 length = 0;
		double left = 0;
		for (int32 n = 0; n < count; ++n)
		{
			const TTimeFieldCell& cell = cells[n];
			if (n == 0)
			{
				// The string starts at the first character drawn, so a missing sign must not shift
				// it. With the first cell ending at 40, digits 8 wide and the text "1", it starts
				// at 32; a negative time starts at 24 and puts the minus there.
				const bool sign = fields.isNegative () && texts[0][0] != '-';
				left = cell.right - (lengths[0] + (sign ? 1 : 0)) * dw;
				if (sign)
					line[length++] = u'-';
			}
			else
			{
				line[length++] = char16 (fields.getSeparator (cell.field - 1));
				// A text shorter than its field is filled with spaces in front, so the digits stay
				// right-aligned in their cell. The limits 40 and 62 keep the line, its last digits
				// and its terminator within the 64 characters.
				for (int32 pad = fields.getWidth (cell.field) - lengths[n]; pad > 0 && length < 40; --pad)
					line[length++] = u' ';
			}
			for (int32 k = 0; k < lengths[n] && length < 62; ++k)
				line[length++] = char16 (texts[n][k]);
		}
		line[length] = 0;
		const UFont& current = port.getFont ();
		// The port's font is replaced only when its mode or colour differs, which saves a font
		// change on most redraws.
		if (current.getDrawMode () != UTextDisplay::kDrawTransparent || !(current.getColor () == textColor))
		{
			UFont font (current);
			font.setDrawMode (UTextDisplay::kDrawTransparent);
			font.setColor (textColor);
			port.setFont (font);
		}
		// Top-aligned text has its baseline at top + ascent: no measuring.
		const int32 x = int32 (std::lround (left));
		port.drawString (line, URect (x, baseline - fm.ascent, x + int32 (std::ceil (length * dw)) + 2, baseline + fm.descent),
		                 kTextLeft | kTextTop, 0);
		return;
	}
	UFont font (port.getFont ());
	font.setDrawMode (UTextDisplay::kDrawTransparent);
	char16 one[2] = {0, 0};
	for (int32 n = count - 1; n >= 0; --n)
	{
		const TTimeFieldCell& cell = cells[n];
		const char8* text = texts[n];
		const int32 length = lengths[n];
		const bool inverse = cell.field == selected;
		if (inverse)
		{
			// The ground covers the field's full digit width even when fewer digits are drawn, so
			// a 5 in a three-digit field is marked over three places. A text that outgrew its
			// field widens the ground to match.
			const int32 cells = std::max (length, fields.getWidth (cell.field));
			port.setBrush (UBrush (selectionGround));
			port.drawRect (URect (int32 (std::floor (cell.right - cells * dw)), rect.top, int32 (std::ceil (cell.right)),
			                      rect.bottom));
		}
		font.setColor (inverse ? selectionText : textColor);
		port.setFont (font);
		for (int32 k = 0; k < length; ++k)
		{
			// Digits are counted back from the cell's right edge. In a cell ending at 50 with
			// digits 7 wide, the text "12" draws its 1 at 36 and its 2 at 43.
			one[0] = char16 (text[k]);
			port.drawStringAt (one, UPoint (int32 (std::lround (cell.right - (length - k) * dw)), baseline));
		}
		if (inverse)
		{
			font.setColor (textColor);
			port.setFont (font);
		}
		if (n > 0 && cell.field > 0)
		{
			// The separator belongs to the cell on its right and stands at that cell's left edge.
			// The first drawn field gets none, even when it is not field 0.
			one[0] = char16 (fields.getSeparator (cell.field - 1));
			port.drawStringAt (one, UPoint (int32 (std::lround (cell.left)), baseline));
		}
		if (n == 0 && fields.isNegative () && text[0] != '-')
		{
			one[0] = u'-';
			port.drawStringAt (one, UPoint (int32 (std::lround (cell.right - (length + 0.5) * dw)), baseline));
		}
	}
}

// Returns the font itself when the fields fit the rectangle's width, else a smaller size of it,
// and leaves the metrics of the returned font in metrics. Only characters that are drawn count:
// unused places of the first cell may hang over the left edge.
UFont TTimeControl::fittingFont (const UFont& font, const TTimeComponents& fields, const URect& rect,
                                uint8 justification, int32 first, int32 last, TTimeMetrics& metrics)
{
	UFont fitted (font);
	TFontSizeCache::lookup (fitted, metrics);
	first = std::max (first, 0);
	last = std::min (last, TTimeComponents::kMaxFields - 1);
	if (last < first || rect.getWidth () <= 0)
		return fitted;
	char8 text[24];
	fieldText (fields, first, text, sizeof (text));
	const int32 firstLength = int32 (std::strlen (text)) + (fields.isNegative () && text[0] != '-' ? 1 : 0);
	// The drawn extent: the first field's characters (its sign's cell
	// too) to the last field's right edge.
	auto extent = [&] (const TTimeMetrics& m, double& left, double& right) {
		TTimeFieldCell cells[TTimeComponents::kMaxFields];
		const int32 count = layoutFields (fields, m, rect, justification, first, last, cells);
		left = cells[0].right - firstLength * m.digitWidth;
		right = cells[count - 1].right;
	};
	double left = 0, right = 0;
	extent (metrics, left, right);
	// Half a pixel of tolerance on both sides keeps a text that fits but for rounding from being
	// drawn smaller.
	if (left >= rect.left - 0.5 && right <= rect.right + 0.5)
		return fitted;
	// A font at the smallest size already is kept: never drawn larger.
	const int32 size = font.getSize ();
	if (size <= 6)
		return fitted;
	// The first guess comes from the ratio of the widths, and is at least one size smaller. Size
	// 12 with an extent of 80 in a rectangle 60 wide gives 12 * 60 / 80 = 9. Since widths do not
	// scale exactly, the loop then goes down size by size until the text fits or 6 is reached.
	int32 smaller = std::min (size - 1, int32 (size * rect.getWidth () / std::max (1., right - left)));
	for (smaller = std::max (smaller, 6); smaller >= 6; --smaller)
	{
		fitted.setSize (smaller);
		TFontSizeCache::lookup (fitted, metrics);
		extent (metrics, left, right);
		if ((left >= rect.left - 0.5 && right <= rect.right + 0.5) || smaller == 6)
			break;
	}
	return fitted;
}

// Gives the font and the range of fields that draw uses, and sets the member metrics to match. It
// must run before layoutFields is called with those metrics, or the cells would be laid out for
// another size.
UFont TTimeControl::drawnFont (const URect& rect, int32& first, int32& last)
{
	fields.getVisibleRange (false, first, last);
	// A leading field that is hidden while zero is drawn as soon as it is selected; otherwise the
	// user would type into a field that cannot be seen.
	if (isEditingFields ())
		first = std::min (first, timeControlSelectedField);
	TTimeMetrics fitted;
	UFont font (fittingFont (getTextFont (), fields, rect, alignment, first, last, fitted));
	computeMetrics (font);
	return font;
}

// Draws a time value into any port without a control, for instance in a list cell. It uses the
// port's current font and its colour, and leaves the fitted font set in the port.
void TTimeControl::drawTime (UDrawPort& port, const URect& rect, TTimeValueBase* value, uint8 justification)
{
	if (!value)
		return;
	TTimeComponents record;
	value->toDisplayRecord (record);
	int32 first = 0, last = 0;
	record.getVisibleRange (false, first, last);
	TTimeMetrics m;
	UFont font (fittingFont (port.getFont (), record, rect, justification, first, last, m));
	font.setDrawMode (UTextDisplay::kDrawTransparent);
	port.setFont (font);
	drawFields (port, rect, record, m, justification, first, last, -1, font.getColor (), font.getColor (), font.getColor ());
}

void TTimeControl::textRect (URect& rect) const
{
	rect = URect (0, 0, client.getWidth (), client.getHeight ());
	if ((style & kBorder) != 0)
	{
		rect.left += 1;
		rect.right -= 1;
	}
}

void TTimeControl::draw (const URect& area)
{
	if ((style & kNoDraw) != 0)
		return;
	// While the text editor is open the base class draws; the fields would otherwise appear
	// underneath the typed text.
	if (editor)
	{
		UTextEdit::draw (area);
		return;
	}
	UDrawPort port (this);
	const URect whole (0, 0, client.getWidth (), client.getHeight ());
	if ((style & kTransparent) == 0)
	{
		prepareBackground (port);
		port.drawRect (whole);
	}
	UFont font (getTextFont ());
	font.setDrawMode (kDrawTransparent);
	port.setFont (font);
	URect rect;
	textRect (rect);
	if ((style & kAutoText) != 0 && value && value->getIntValue () == 0)
	{
		port.drawString (getTranslatedLiteral ("Auto"), rect, alignment, 0);
		return;
	}
	int32 first = 0, last = 0;
	font = drawnFont (rect, first, last);
	font.setDrawMode (kDrawTransparent);
	port.setFont (font);
	const bool editing = isEditingFields ();
	// The field being edited on the skin's selection colours: white on the
	// field's own text colour hid its digits in a light skin and read as a
	// stray block in a dark one.
	drawFields (port, rect, fields, metrics, alignment, first, last, editing ? timeControlSelectedField : -1,
	            font.getColor (), timeSchemeColor (*this, kSelectionGround, 0xFF2E6DB4),
	            timeSchemeColor (*this, kSelectionText, 0xFFFFFFFF));
}

int32 TTimeControl::fieldAt (int32 x)
{
	URect rect;
	textRect (rect);
	int32 first = 0, last = 0;
	// On the grid the fields are drawn on (a smaller size where they would
	// not fit).
	drawnFont (rect, first, last);
	// The range from drawnFont covers drawn fields only. It is replaced by the full one, so that a
	// click on the empty place of a hidden leading field selects it. Positions outside all cells
	// give -1.
	fields.getVisibleRange (true, first, last);
	TTimeFieldCell cells[TTimeComponents::kMaxFields];
	const int32 count = layoutFields (fields, metrics, rect, alignment, first, last, cells);
	for (int32 n = 0; n < count; ++n)
		if (x >= cells[n].left && x < cells[n].right)
			return cells[n].field;
	return -1;
}

//------------------------------------------------------------------------
// Focus
//------------------------------------------------------------------------

void TTimeControl::onFocusGained ()
{

	// The base's base is called on purpose: UTextEdit's own handler is passed over, since the
	// focus starts field editing here and not the text editor.
	UTextDisplay::onFocusGained ();
	if (!canEdit () || editor)
		return;
	reloadFields ();
	if (!isPopupChild ())
	{
		int32 field = 0;
		const int32 type = fields.getType ();
		if ((type >= 1 && type <= 7) || (type >= 11 && type <= 15))
		{
			// Clock formats start at field 2, the minutes. In a compact display or a length whose
			// minutes are zero the start moves to field 3. The popup skips this and keeps the
			// field that was selected in the control that opened it.
			field = 2;
			if (fields.getDisplayValue (2) <= 0 && (fields.getFlags () & (TTimeComponents::kCompact | TTimeComponents::kLength)) != 0)
				field = 3;
		}
		timeControlSelectedField = field;
	}
	timeState |= kEditingFields;
	typedDigits = 0;
	if (timeControlSelectedField == 0)
		timeState |= kFreshEntry;
	else
		timeState &= ~kFreshEntry;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setEditingControl (this);
	invalidate ();
}

void TTimeControl::onFocusLost ()
{
	if (editor)
	{
		UTextEdit::onFocusLost ();
		return;
	}
	UTextDisplay::onFocusLost ();
	if (!isEditingFields ())
		return;
	// Applying and notifying below run foreign code that may release the control, so it holds
	// itself until the end.
	auto keep = sharePtr (this);
	// Editing ends before the value is written. Notices caused by the write may ask for the focus
	// or the editing control again, and must not find this one still marked as editing.
	endFieldEditing ();
	if (UWindow* window = getWindow (); window && window->getInitialFocusView () == this)
		window->setInitialFocusView (nullptr);
	// Typed digits reach the value here, whichever way the focus was lost. Escape sets kCancelling
	// beforehand, so that the same path runs without writing.
	if (canEdit () && (timeState & kCancelling) == 0 && fieldsEdited ())
		applyFields (true);
	reloadFields ();
	notifyChanged (1);
	invalidate ();
}

bool TTimeControl::fieldsEdited () const
{
	// The fields show the time to their last digit: applied untouched they
	// would round a finer time (a fade's length) and tell of a change.
	TTimeValueBase* time = timeValue ();
	if (!time)
		return false;
	TTimeComponents shown;
	time->toDisplayRecord (shown);
	return shown.type != fields.type || shown.flags != fields.flags ||
	       !std::equal (std::begin (shown.fields), std::end (shown.fields), std::begin (fields.fields));
}

void TTimeControl::endFieldEditing ()
{
	timeState &= ~(kEditingFields | kFreshEntry);
	// Cleared only when the desktop still names this control; another one may have taken over the
	// editing in the meantime.
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getEditingControl () == this)
		desktop->setEditingControl (nullptr);
	invalidate ();
}

// Hands the focus back through the desktop, which leads to onFocusLost and so applies the typing.
// If the restored focus is this control again, it is cleared instead. A control that edits without
// having the focus gets onFocusLost called directly.
void TTimeControl::giveUpFocus ()
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	if (desktop->getFocusView () == this)
	{
		desktop->restoreFocus ();
		if (desktop->getFocusView () == this)
			desktop->setFocusView (nullptr);
	}
	else if (isEditingFields ())
		onFocusLost ();
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------

bool TTimeControl::typeIntoField (char16 digit, bool backspace)
{
	const int32 field = timeControlSelectedField;
	const bool samples = fields.getType () == TTimeDomain::kSamples;
	const int32 digits = fieldDigits (fields, field);
	char8 text[40];
	std::snprintf (text, sizeof (text), "%lld", (long long)(samples ? fields.getRaw (0) : fields.getDisplayValue (field)));
	int32 length = int32 (std::strlen (text));
	if (backspace)
	{
		if (length > 0)
			text[--length] = 0;
		// Backspace on an untouched field counts the remaining digits as typed. From 45 it leaves
		// 4 with typedDigits at 1, so a following 7 makes 47 instead of starting again with 7.
		typedDigits = typedDigits == 0 ? int8 (length) : int8 (std::max (0, typedDigits - 1));
	}
	else
	{
		if (typedDigits == 0)
			length = 0;
		text[length++] = char8 (digit);
		text[length] = 0;
		if (typedDigits < 127)
			++typedDigits;
		// Keeps the last digits when the field is full: in a three-digit last field holding 123, a
		// 4 gives 234. The extra byte moves the terminator along.
		if (length > digits)
			std::memmove (text, text + (length - digits), size_t (digits) + 1);
	}
	char8* end = nullptr;
	const char8* start = text;
	while (*start == ' ')
		++start;
	long long read = std::strtoll (start, &end, 10);
	// Backspace may have removed the last digit; the empty text then counts as 0.
	if (end == start)
		read = 0;
	if (samples)
		fields.setRaw (0, read);
	else
		fields.setDisplayValue (field, read);
	if (!backspace && typedDigits >= digits)
	{
		const int8 typed = typedDigits;
		selectField (field + 1);
		// At the last field the selection stays and digits keep rolling.
		if (timeControlSelectedField == field)
			typedDigits = typed;
	}
	invalidate ();
	return true;
}

bool TTimeControl::commandKey (char16 upper)
{
	switch (upper)
	{
	// Select-all and cut are taken but do nothing, so they do not go on to a parent that would
	// apply them to something else.
	case u'A':
	case u'X':
		return true;
	case u'C':
		if (auto* time = plainTimeValue ())
		{
			// The time for our own fields and, as the display shows it, its
			// text for every other program (a time pasted into a session
			// sheet, a mail).
			auto copy = adoptPtr (new TTime (time->getTime ()));
			IDataPackage* package = UClipboard::newDataPackage ();
			package->addObject (copy.get ());
			String text;
			time->toString (text);
			package->setText (text);
			UClipboard::setData (package);
		}
		return true;
	case u'V':
		if (auto* time = plainTimeValue (); time && canEdit ())
		{
			// Only a time object is pasted; text on the clipboard is not read. Setting it with a
			// notice tells the value's target, just as an edit does.
			IPtr<CmObject> pasted = UClipboard::getObject ("TTime");
			if (auto* t = FCast<TTime> (pasted.get ()))
			{
				auto keep = sharePtr (this);
				time->setTimeAndNotify (*t);
				reloadFields ();
				invalidate ();
			}
		}
		return true;
	default:
		return false;
	}
}

bool TTimeControl::virtualKey (const UKeyCode& key)
{
	auto keep = sharePtr (this);
	switch (key.virtualKey)
	{
	case kVKeyReturn:
	case kVKeyEnter:
		if (isPopupChild () && timeControlOpenPopup)
		{
				// Taking the focus away makes the popup's control apply its typing first. The
				// value's notice reaches the opener's updateFrom, which adds the time, and only
				// then is the popup asked to close.
				if (UDesktop* desktop = UDesktop::instance ())
				desktop->setFocusView (nullptr);
			if (UWindow* popup = timeControlOpenPopup.get ())
				UWindow::postClose (popup);
			return true;
		}
		// Return after typing only the first field of a bar position means the start of that bar:
		// with 5 typed, the remaining three fields go to zero instead of keeping their old beat
		// and ticks. Lengths keep theirs. Had the typing filled the field, the selection would
		// have moved on and ended the fresh entry.
		if ((timeState & kFreshEntry) != 0 && timeControlSelectedField == 0 && fields.getType () == TTimeDomain::kTicks &&
		    (fields.getFlags () & TTimeComponents::kLength) == 0 && typedDigits > 0)
		{
			fields.setRaw (1, 0);
			fields.setRaw (2, 0);
			fields.setRaw (3, 0);
		}
		giveUpFocus ();
		if ((style & kCloseWindow) != 0)
			if (UWindow* window = getWindow ())
				UWindow::postClose (window);
		return true;
	case kVKeyEscape:
		if (isPopupChild () && timeControlOpenPopup)
		{
			// The mark stays set while the popup closes, so that the loss of focus that follows
			// does not apply the typing and add it to the opener's time.
			timeState |= kCancelling;
			if (UWindow* popup = timeControlOpenPopup.get ())
				UWindow::postClose (popup);
			return true;
		}
	{
		// Typed in, the first Escape drops the typing. Nothing typed, the
		// window hears the key as well where a text field's window would
		// (UTextEdit::windowHearsUntypedEscape): one Escape closes Project
		// Setup opened with the focus on its start time, as it does
		// wherever else the focus is (a second was needed).
		const TTimeComponents before = fields;
		timeState |= kCancelling;
		reloadFields ();
		const bool typed = !sameFields (before, fields);
		// Window and key handling are looked up and held before the focus goes, because giving it
		// up can detach the control or close the window.
		IPtr<UWindow> window = IPtr<UWindow>::share (getWindow ());
		const bool windowHears = windowHearsUntypedEscape ();
		giveUpFocus ();
		timeState &= ~kCancelling;
		if ((style & kCloseWindow) != 0)
		{
			if (window)
				UWindow::postClose (window.get ());
		}
		else if (!typed && windowHears && window)
			window->onKeyDown (key);
		return true;
	}
	case kVKeyLeft:
		selectField (timeControlSelectedField - 1);
		return true;
	case kVKeyRight:
	case kVKeyDecimal:
		selectField (timeControlSelectedField + 1);
		return true;
	case kVKeyUp:
	case kVKeyDown:
		// Up and down with a modifier are left to others, so shortcuts on these keys still work
		// while a field is edited.
		if (key.modifiers != 0)
			return false;
		if (canEdit ())
			stepField (timeControlSelectedField, key.virtualKey == kVKeyUp ? 1 : -1);
		return true;
	case kVKeyAdd:
		if (key.modifiers != 0)
			return false;
		// The popup opens only for a plain position, since adding to a length is not offered, and
		// never from within itself or while another one is open.
		if (!isPopupChild () && !timeControlOpenPopup && plainTimeValue () && !plainTimeValue ()->isLength ())
			openAddTime ();
		return true;
	default:
		return false;
	}
}

bool TTimeControl::onKeyDown (const UKeyCode& key)
{

	if (editor)
		return UTextEdit::onKeyDown (key);
	if (isDisplayOnly () || !value)
		return false;
	const char16 upper = upperKey (key);
	const bool command = (key.modifiers & kCommandModifier) != 0;
	// Characters are handled before the virtual keys, and only while a field is edited. With the
	// command modifier held, a letter or digit is a shortcut and goes to commandKey instead.
	if (!command && isEditingFields ())
	{
		if ((upper >= u'0' && upper <= u'9') || key.virtualKey == kVKeyBackspace || key.virtualKey == kVKeyDelete)
			return typeIntoField (upper, key.virtualKey == kVKeyBackspace || key.virtualKey == kVKeyDelete);
		// The plus of the main keyboard makes the time positive. The keypad's plus is excluded
		// here and reaches virtualKey, where it opens Add Time.
		if (upper == u'+' && key.virtualKey != kVKeyAdd)
		{
			if (fields.isNegative ())
				fields.setNegative (false);
			invalidate ();
			return true;
		}
		if (upper == u'-' || key.virtualKey == kVKeySubtract)
		{
			if (negativePossible ())
			{
				fields.setNegative (!fields.isNegative ());
				invalidate ();
			}
			return true;
		}
		if (upper == u',' || upper == u'.' || upper == u':' || upper == u';')
		{
			selectField (timeControlSelectedField + 1);
			return true;
		}
	}
	if (command && commandKey (upper))
		return true;
	// Without field editing just the keypad's plus goes on, so Add Time can be opened then too.
	// All other keys are returned as not handled.
	if (!isEditingFields () && key.virtualKey != kVKeyAdd)
		return false;
	return virtualKey (key);
}

//------------------------------------------------------------------------
// Mouse and wheel
//------------------------------------------------------------------------

bool TTimeControl::onMouseDown (const UPoint& where)
{
	// The mouse mode decides what a press does: step at once, step while dragging, or select a
	// field for typing. In the last mode the top and bottom quarters are nudge zones, a second
	// press opens the text editor, and a drag carries the time away.
	if (editor)
		return false;
	if (!canEdit ())
		return true;
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	const int32 mode = UValueBox::getMouseMode ();
	int32 nudge = 0;
	// With a height of 20, a press at y up to 5 counts up and one from 15 on counts down; the rows
	// between select a field.
	if (mode == UValueBox::kTextInputOnClick && !isPopupChild () && (style & kNoNudgeZones) == 0)
	{
		const int32 height = client.getHeight ();
		if (where.y <= height / 4)
			nudge = 1;
		else if (where.y >= height - height / 4)
			nudge = -1;
	}
	const int32 buttons = controller ? int32 (controller->getMouseDownButtons ()) : int32 (kLeftButton);
	const bool secondary = (buttons & kRightButton) != 0 && (buttons & kLeftButton) == 0;
	if (secondary)
	{
		// Only the click mode gives the secondary button a meaning. Elsewhere the press is
		// refused, which leaves it to a context menu.
		if (mode != UValueBox::kStepOnClick)
			return false;
		takeFocus ();
	}
	// A display that leaves its page the focus (the transport bar's) is not
	// focused by the click's routing: a plain click in text mode takes the
	// focus itself, so that the typed digits reach it.
	if (!secondary && nudge == 0 && mode == UValueBox::kTextInputOnClick && !isPopupChild () && !hasFocus ())
		takeFocus ();
	const int32 field = fieldAt (where.x);
	if (field >= 0)
		selectField (field);
	// Quick presses in a nudge zone stay steps, since nudging is often done by clicking fast.
	if (nudge == 0 && !isPopupChild () && isSecondPress ())
	{
		openTextInput ();
		return true;
	}
	if (mode == UValueBox::kStepOnClick)
		// The secondary button counts up, the primary one down.
		trackRepeat (secondary ? 1 : -1, true);
	else if (mode == UValueBox::kStepOnDrag)
		trackDrag (where);
	else if (nudge != 0)
		trackRepeat (nudge, false);
	else if (controller && controller->detectDrag ())
		dragTime ();
	invalidate ();
	return true;
}

bool TTimeControl::isSecondPress () { return UValueBox::isSecondPress (lastPressTime, lastPress); }

void TTimeControl::trackRepeat (int32 direction, bool clickMode)
{
	UController* controller = UController::instance ();
	stepField (timeControlSelectedField, direction);
	// Click mode waits 300, 200, 100 ms, then 30 ms a step; a nudge 300 ms,
	// then 100 ms a step.
	int32 wait = 300;
	uint32 next = UController::getTickCount () + uint32 (wait);
	// Ends when the button is released or the control leaves its window; a step may cause either
	// through the value's target.
	while (controller && controller->trackStep () && getMouseButtons () != 0 && isAttached ())
	{
		if (UController::ticksBetween (next, UController::getTickCount ()) < 0)
			continue;
		stepField (timeControlSelectedField, direction);
		wait = clickMode ? std::max (30, wait - 100) : 100;
		// The next step is due from the planned time, not from now, so a slow step does not
		// stretch the rate.
		next += uint32 (wait);
	}
	invalidate ();
}

void TTimeControl::trackDrag (const UPoint& where)
{
	UController* controller = UController::instance ();
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = getWindow ();
	// The window that was active before gets activated again after the drag. It is held by a guard
	// because it may close while the drag runs.
	GuardPtr<UWindow> saved (desktop ? desktop->getActiveWindow () : nullptr);
	if (window && desktop && desktop->getActiveWindow () != window)
		window->activateWindow ();
	int32 lastY = where.y, distance = 0;
	bool moved = false;
	while (controller && controller->trackStep () && getMouseButtons () != 0 && isAttached ())
	{
		UPoint mouse;
		if (!getMousePosition (mouse) || mouse.y == lastY)
			continue;
		distance += lastY - mouse.y; // up counts positive
		lastY = mouse.y;
		// The first movement steps at once, however small, so the control answers right away.
		// After that each 3 pixels are one step.
		if (!moved)
		{
			moved = true;
			stepField (timeControlSelectedField, distance > 0 ? 1 : -1);
			distance = 0;
			continue;
		}
		const int32 steps = distance / 3;
		if (steps != 0)
		{
			stepField (timeControlSelectedField, steps);
			// The rest is carried to the next movement: 7 pixels make 2 steps and leave 1.
			// Division and remainder both go toward zero, so moving down works alike.
			distance %= 3;
		}
	}
	if (window && saved.get () && desktop && desktop->getActiveWindow () != saved.get ())
		saved->activateWindow ();
	invalidate ();
}

void TTimeControl::dragTime ()
{
	TTimeValue* time = plainTimeValue ();
	if (!time)
		return;
	auto copy = adoptPtr (new TTime (time->getTime ()));
	auto pack = adoptPtr (new UDragPack (static_cast<CmObject*> (copy.get ()), this, 0));
	pack->doDrag ();
}

void TTimeControl::openTextInput ()
{
	// Field editing and the text editor exclude each other: keys, drawing and focus loss all
	// choose their way by which one is on.
	if (isEditingFields ())
		endFieldEditing ();
	setAlignment (uint8 (getAlignment () | kAlignRight));
	if (!beginEdit ())
		return;
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getFocusView () != this)
		desktop->setFocusView (this);
}

bool TTimeControl::onMouseMove (const UPoint& where)
{
	if (!canEdit () || UValueBox::getMouseMode () != UValueBox::kTextInputOnClick || isPopupChild () ||
	    (style & kNoNudgeZones) != 0)
		return true;
	const int32 height = client.getHeight ();
	if (where.y <= height / 4)
		setCursorByName ("tc-nudge-up");
	else if (where.y >= height - height / 4)
		setCursorByName ("tc-nudge-down");
	else
		setCursorByName ("arrow");
	return true;
}

int32 TTimeControl::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Wheel"))
		return UTextEdit::handleMessage (message);
	// Wheel messages are taken even when they change nothing, so that the view around the control
	// does not scroll in its place.
	if (!canEdit ())
		return 1;
	UPoint where;
	if (!getMousePosition (where))
		return 1;
	const int32 field = fieldAt (where.x);
	if (field < 0)
		return 1;
	// The wheel steps the field under the mouse, which need not be the selected one. The selection
	// follows only while this control is being edited, because it is shared with the other
	// controls.
	if (isEditingFields ())
		selectField (field);
	double distance = message->getFloat ("Distance");
	if (message->getInt ("Inverted") != 0)
		distance = -distance;
	// One message is one step, whatever its distance; the small threshold ignores a distance of
	// practically zero.
	if (distance < -0.0001)
		stepField (field, -1);
	else if (distance > 0.0001)
		stepField (field, 1);
	return 1;
}

//------------------------------------------------------------------------
// Value changes, drops, the Add Time popup
//------------------------------------------------------------------------

void TTimeControl::updateFrom (CmObject* sender, int32 message)
{
	// Any time value other than the control's own can only have been targeted here by openAddTime.
	// It returns early, so the base class never takes the popup's value for its own.
	if (message == 1 && sender && sender != value)
		if (auto* added = FCast<TTimeValue> (sender))
		{
			// The Add Time popup's value: its time joins ours, the popup closes.
			if (TTimeValue* own = plainTimeValue ())
			{
				auto keep = sharePtr (this);
				TTime sum (own->getTime ());
				sum.add (added->getTime ());
				own->setTimeAndNotify (sum);
				reloadFields ();
				invalidate ();
			}
			if (UWindow* popup = timeControlOpenPopup.get ())
				UWindow::postClose (popup);
			return;
		}
	if (sender == value && message == 1 && !editor)
	{
		reloadFields ();
		invalidate ();
	}
	UTextEdit::updateFrom (sender, message);
}

bool TTimeControl::canAcceptDrop (UDragPack* pack) const
{
	// Only a time object dropped on a plain, editable time value is accepted. onDrop asks again,
	// as the control may have been disabled since the drag entered.
	return pack && canEdit () && plainTimeValue () && FCast<TTime> (pack->getObject (0, "TTime"));
}

bool TTimeControl::onDragEnter (const UPoint& where, UDragPack* pack)
{
	return canAcceptDrop (pack);
}

bool TTimeControl::onDragOver (const UPoint& where, UDragPack* pack)
{
	return canAcceptDrop (pack);
}

bool TTimeControl::onDrop (const UPoint& where, UDragPack* pack)
{
	if (!canAcceptDrop (pack))
		return false;
	auto keep = sharePtr (this);
	TTimeValue* time = plainTimeValue ();
	auto* dropped = FCast<TTime> (pack->getObject (0, "TTime"));
	// Converted into the value's domain and cut to a whole unit there, then
	// set as a paste sets it (clamped, the target told).
	TTime converted (time->getTime ().getDomain (), *dropped);
	converted.setValue (std::trunc (converted.getValue ()));
	time->setTimeAndNotify (converted);
	reloadFields ();
	invalidate ();
	return true;
}

// Runs a small modal dialog above the control, twice its height: a label on top and a second time
// control below. The sum is not made here but in updateFrom, which hears the notice of the popup's
// value while runModal is still going.
void TTimeControl::openAddTime ()
{
	TTimeValue* own = plainTimeValue ();
	UWindow* window = getWindow ();
	if (!own || !window)
		return;
	// The control is held over the modal run: its window may close meanwhile.
	auto keep = sharePtr (this);
	const int32 width = client.getWidth ();
	const int32 height = client.getHeight ();
	UPoint at (0, 0);
	localToScreen (at);
	auto dialog = adoptPtr (new UModalDialog (URect (0, 0, width, 2 * height), 0, getTranslatedLiteral ("Add Time")));
	dialog->setWindowFlag (UWindow::kStateRestored, true);
	dialog->setBackground (UBrush (timeSchemeColor (*this, kAddTimeGround, 0xFF303030)));
	auto* label = new ULabel (URect (3, 0, width, height), getTranslatedLiteral ("Add Time"), ULabel::kAlignLeft, 0);
	UFont labelFont (getTextFont ());
	labelFont.setColor (timeSchemeColor (*this, kAddTimeText, 0xFFE0E0E0));
	label->setFont (labelFont);
	dialog->addView (label);
	auto added = adoptPtr (new TTimeValue (TTime (own->getDisplayDomain (), 0.), false));
	added->setTag (1);
	added->setOption1 (true);
	added->setLength (true);
	// Makes this control the listener of the popup's value. It is undone after the modal run, so
	// that a late notice cannot add the time twice or reach a control that is gone.
	added->setTarget (this, 1, false);
	auto* inner = new TTimeControl (URect (0, height, width, 2 * height), style | kTransparent, added.get ());
	// Marked before it can get the focus, because onFocusGained, stepField and the Return and
	// Escape keys all act differently in the popup.
	inner->timeState |= kPopupChild;
	UFont innerFont (getTextFont ());
	innerFont.setColor (labelFont.getColor ());
	inner->setFont (innerFont);
	dialog->addView (inner);
	dialog->setInitialFocusView (inner);
	dialog->setPosition (UPoint (at.x - 3, at.y - (height + 25)));
	// Set before the dialog opens, since the inner control's keys find the window to close through
	// it. It is cleared again after the run, which allows the next popup.
	timeControlOpenPopup = dialog.get ();
	dialog->open ();
	inner->takeFocus ();
	dialog->runModal ();
	added->setTarget (nullptr, 0, false);
	timeControlOpenPopup = nullptr;
	dialog = nullptr;
	// Focus back only to a control still in its window.
	if (isAttached () && getWindow ())
		takeFocus ();
}

//------------------------------------------------------------------------
// The skin's control class "TimeControl"
//------------------------------------------------------------------------

UView* TTimeControl::createTimeControl (FControlNode* node, IController* controller)
{
	if (!node)
		return nullptr;
	UValue* value = UIWizard::current ().findValue (node->name.c_str (), controller);
	if (!value)
		return nullptr;
	// findValue hands over a reference, which held releases on every way out; the control takes
	// the value through its own setValue.
	IPtr<UValue> held = IPtr<UValue>::adopt (value);
	if (!FCast<TTimeValueBase> (value))
		return nullptr;
	uint64 bits = 0;
	node->getEditStyle (bits);
	uint32 style = uint32 (bits);
	const char8* words = node->getAttribute ("style");
	if (words && std::strstr (words, "display-only"))
		style |= kDisplayOnly;
	if (words && std::strstr (words, "close-window"))
		style |= kCloseWindow;
	int32 displayWidth = -1;
	node->getAttributeInt ("displaywidth", displayWidth);
	int32 r[4] = {};
	node->getRect (r);
	auto* control = new TTimeControl (URect (r[0], r[1], r[2], r[3]), style, value, displayWidth);
	UFont font;
	if (UIDescription::findEnclosingFont (node, font))
		control->setFont (font);
	// Without the attribute the control keeps its right alignment from the constructor. "center"
	// means no alignment bits at all; other words combine, so "left top" sets both.
	if (const char8* just = node->getAttribute ("just"))
	{
		uint8 bits8 = 0;
		if (std::strcmp (just, "center") != 0)
		{
			if (std::strstr (just, "left"))
				bits8 |= kAlignLeft;
			if (std::strstr (just, "right"))
				bits8 |= kAlignRight;
			if (std::strstr (just, "top"))
				bits8 |= kAlignTop;
			if (std::strstr (just, "bottom"))
				bits8 |= kAlignBottom;
			if (std::strstr (just, "wordwrap"))
				bits8 |= kAlignWordWrap;
		}
		control->setAlignment (bits8);
	}
	return control;
}

namespace
{
// The registration is the initialiser's side effect, so the class is known to the skins once this
// module's statics are set up; the constant itself only holds the result.
const bool timeControlClassRegistered = registerControlClass ("TimeControl", &TTimeControl::createTimeControl);
}

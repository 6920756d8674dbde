/*
 * Shows a value as a line or block of text, optionally inside a bordered field with a title beside
 * it. The frame holds everything; updateClientRect cuts the text area (the client rectangle) out
 * of it from the border, the display width and the side the title is on, so it has to run again
 * whenever one of these changes. Drawing is split: draw fills and writes the client area,
 * drawFrame paints the border and title around it. Text passes through getText, getShownText and
 * drawText, while getTextFont picks the colour from the value's state. The font and brush used for
 * this are shared by all displays and overwritten on the next request. The end of the code builds
 * displays from skin nodes.
 */
#include "ui/controls/utextdisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

DEFINE_FCLASS (UTextDisplay, &UControl::metaClass, 1);

namespace {

// Scheme indexes.
constexpr int32 kColorDataFieldBack = 12;
constexpr int32 kColorDataFieldFore = 13;
constexpr int32 kColorDataFieldForeInactive = 14;
constexpr int32 kColorLabel = 20;
constexpr int32 kColorLabelInactive = 21;
constexpr int32 kColorDataFieldLedBack = 38;
constexpr int32 kSizeDataFieldBorder = 5;
constexpr int32 kFontLabel = 1;
constexpr int32 kFontSmallData = 6;
constexpr int32 kFrameDataField = 7;
constexpr int32 kFrameDataFieldInactive = 8;

// Used by initLook for a titled display that was given a negative width and does not have
// kSizeDisplay.
constexpr int32 kDefaultDisplayWidth = 100;
constexpr int32 kTitleGap = 5;
constexpr int32 kTitleExtra = 6;

// The result can still be null when there is no default scheme either, which is why the helpers
// below accept a null scheme and return fallbacks.
UScheme* schemeOf (const UView& view)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme : UScheme::getDefault ();
}

int32 borderSize (UScheme* scheme)
{
	return scheme ? scheme->getSize (kSizeDataFieldBorder) : 2;
}

UFont schemeFont (UScheme* scheme, int32 index)
{
	return scheme ? scheme->getFont (index) : UFont ();
}

UColor schemeColor (UScheme* scheme, int32 index)
{
	return scheme ? scheme->getColor (index) : UColor ();
}

// A skin colour of the default scheme by name, else the fallback.
UColor skinColor (const char8* name, uint32 fallbackArgb)
{
	UColor color (fallbackArgb);
	if (UScheme* scheme = UScheme::getDefault ())
		scheme->getNamedColorOrARGB (name, fallbackArgb, color);
	return color;
}

// Weighted brightness on a scale of 0 to 1, with channels taken as 16 bit. Full green alone gives
// 0.587 and counts as light; full red alone gives 0.299 and counts as dark.
bool isLight (const UColor& c)
{
	return (0.299 * c.red + 0.587 * c.green + 0.114 * c.blue) / 65536.0 > 0.5;
}

UColor contrasting (const UColor& background)
{
	return isLight (background) ? UColor (0xFF000000u) : UColor (0xFFFFFFFFu);
}

// The process-wide font and brush every text display fills (main thread).
UFont& sharedTextFont ()
{
	// Allocated once and not destroyed, so a view torn down late during exit can still use it.
	// Callers that need two fonts at the same time must copy, as drawText does for its dimmed one.
	static UFont* font = new UFont;
	return *font;
}

UBrush& sharedBackground ()
{
	static UBrush* brush = new UBrush;
	return *brush;
}

} // namespace

//------------------------------------------------------------------------
UTextDisplay::UTextDisplay () = default;

// Without a value, the temporary IPtr keeps the new text value alive until the UControl
// constructor returns; the base class must have taken its own reference by then.
UTextDisplay::UTextDisplay (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth)
: UControl (size, title, value ? value : IPtr<UStringValue>::adopt (new UStringValue).get (), style),
  displayWidth (displayWidth)
{
	// The value (or a text value of its own) is held from the start: no
	// default value is made and dropped again for every field a dialog builds.
	gadgetColor = skinColor ("datafieldledgadget", 0xFF000000u);
	// Comes after displayWidth is set, because initLook replaces a negative width and derives the
	// client rectangle from the result.
	initLook ();
}

UTextDisplay::UTextDisplay (const UTextDisplay& other)
: UControl (other),
  font (other.font),
  titleColor (other.titleColor),
  gadgetColor (other.gadgetColor),
  alignment (other.alignment),
  displayFlags (other.displayFlags),
  textOffset (other.textOffset),
  displayWidth (other.displayWidth),
  units (other.units),
  emptyText (other.emptyText)
{
	// Goes through the setter instead of the initialiser list so that the copy gets its own
	// reference and is registered as a dependent; copying the pointer alone would leave the
	// destructor releasing a reference it did not take.
	setBackgroundColorValue (other.backgroundValue);
}

UTextDisplay::~UTextDisplay ()
{
	// Takes the display off the colour value's dependents, so a value that outlives it does not
	// notify a destroyed view.
	setBackgroundColorValue (nullptr);
}

void UTextDisplay::initLook ()
{
	UScheme* scheme = schemeOf (*this);
	font = schemeFont (scheme, kFontSmallData);
	font.setColor (schemeColor (scheme, kColorDataFieldFore));
	font.setDrawMode (kDrawOpaque);
	// Zero is left alone: updateClientRect reads a width below 1 as "no separate display width".
	if (hasTitle () && displayWidth < 0)
	{
		// With kSizeDisplay the field gets what the title and border leave. A frame of 200 with a
		// title width of 50 and a border of 2 gives 200 - 50 - 4 = 146.
		if ((style & kSizeDisplay) == 0)
			displayWidth = kDefaultDisplayWidth;
		else
			displayWidth = frame.getWidth () - getTitleWidth () - borderExtra ();
		const int32 border = (style & kBorder) != 0 ? borderSize (scheme) : 0;
		// Keeps 20 pixels of the frame, besides the borders, for the title. In a frame of 110 with
		// a border of 2, the default 100 is cut to 110 - 4 - 20 = 86.
		displayWidth = std::min (displayWidth, frame.getWidth () - 2 * border - 20);
		alignment = kAlignLeft;
	}
	updateClientRect ();
}

// Measures the title as drawTitle draws it, in the label font and upper-cased under kAllCaps. The
// two must stay in step, or the room reserved no longer fits the title.
int32 UTextDisplay::getTitleWidth () const
{
	String title (getName ());
	if ((style & kAllCaps) != 0)
		title.toUpper ();
	return schemeFont (schemeOf (*this), kFontLabel).getStringWidth (title.text16 ()) + kTitleExtra;
}

// Width the border takes on both sides together: 4 for a scheme border of 2, but 1 in total for
// the LED style.
int32 UTextDisplay::borderExtra () const
{
	if ((style & kBorder) == 0)
		return 0;
	return (style & kLed) != 0 ? 1 : 2 * borderSize (schemeOf (*this));
}

//--- Look -------------------------------------------------------------------------------

void UTextDisplay::setFont (const UFont& newFont)
{
	font = newFont;
	font.setDrawMode (kDrawOpaque);
	// From here on getTextFont starts from this font and its colour instead of the scheme's. A
	// disabled value still switches to the inactive colour.
	displayFlags |= kOwnFont;
	if (autoSizes ())
		sizeToFit (0, 0);
}

void UTextDisplay::setTitleColor (const UColor& color)
{
	titleColor = color;
	// A title colour set here also stays while the value is disabled; the scheme's inactive label
	// colour is then not used.
	displayFlags |= kOwnTitleColor;
}

void UTextDisplay::setDisplayWidth (int32 w)
{
	// Limited upwards to the frame. Zero or less is accepted and makes the text area span the
	// frame inside its border, minus the title's room under kTitleRight.
	displayWidth = std::min (w, frame.getWidth ());
	updateClientRect ();
}

void UTextDisplay::setBackgroundColorValue (UColorValue* colorValue)
{
	if (colorValue == backgroundValue)
		return;
	// The new value is referenced before the old one is released. Being a dependent is what brings
	// its changes to updateFrom, which repaints.
	if (colorValue)
	{
		colorValue->addRef ();
		colorValue->addDependent (this);
	}
	if (backgroundValue)
	{
		backgroundValue->removeDependent (this);
		backgroundValue->release ();
	}
	backgroundValue = colorValue;
}

void UTextDisplay::setBackgroundColor (const UBrush& brush)
{
	// An attached colour value is written to rather than replaced, so whatever else shows that
	// value changes colour with this display.
	if (backgroundValue)
	{
		const uint32 argb = brush.getColor ().getARGB ();
		// setValue announces the change to the dependents.
		if (backgroundValue->getARGB () != argb)
			backgroundValue->setARGB (argb, false);
		return;
	}
	// The local pointer gives up its reference on return; the setter has taken the display's own
	// by then.
	auto colorValue = adoptPtr (new UColorValue (brush.getColor ()));
	setBackgroundColorValue (colorValue.get ());
}

UColor UTextDisplay::getBackgroundColor () const
{
	UColor color;
	// A value that cannot supply a colour falls through to the scheme's field colour, as if none
	// were attached.
	if (backgroundValue && backgroundValue->getColor (color))
		return color;
	return schemeColor (schemeOf (*this), (style & kLed) != 0 ? kColorDataFieldLedBack : kColorDataFieldBack);
}

//--- Text -------------------------------------------------------------------------------

void UTextDisplay::getText (String& text)
{
	// Cleared first so that a disabled value under kHideInactive yields an empty text and not the
	// caller's old contents.
	text.assign (u"");
	if (!value->isEnabled () && (style & kHideInactive) != 0)
		return;
	value->toString (text);
}

void UTextDisplay::setText (const char16* text)
{
	if (value->isEnabled ())
		value->fromString (text ? text : u"");
}

void UTextDisplay::getShownText (String& text)
{
	getText (text);
	// A value "12" with units "ms" shows "12 ms". The condition mirrors the one in getText: where
	// the value is hidden its units go too, or a lone "ms" would remain.
	if (!units.isEmpty () && (value->isEnabled () || (style & kHideInactive) == 0))
		text.append (u" ").append (units);
}

bool UTextDisplay::hasTitle () const
{
	return !getName ().isEmpty () && (style & kNoTitle) == 0;
}

// Colours are chosen in steps and a later step overrides an earlier one: own or scheme font,
// disabled, default value, automatic contrast, and last a check against the background. The
// returned reference is valid until the next call on any display.
const UFont& UTextDisplay::getTextFont ()
{
	UScheme* scheme = schemeOf (*this);
	UFont& shared = sharedTextFont ();
	const bool own = (displayFlags & kOwnFont) != 0;
	shared = own ? font : schemeFont (scheme, kFontSmallData);
	if (!value->isEnabled ())
		shared.setColor (schemeColor (scheme, kColorDataFieldForeInactive));
	else if (!own)
		shared.setColor (schemeColor (scheme, (style & kTransparent) != 0 ? kColorLabel : kColorDataFieldFore));
	int32 def = 0;
	// Applies to a disabled value as well, since it runs after the inactive colour was set.
	if ((style & kShowDefault) != 0 && value->getDefault (&def) && value->getValue () == def)
		shared.setColor (skinColor ("datafielddefault", 0xFFFFFFFFu));
	shared.setDrawMode (kDrawTransparent);
	if ((style & kAutoTextColor) != 0)
		shared.setColor (contrasting (getBackgroundColor ()));
	// Text in exactly the background's colour would be invisible, so white on white turns black. A
	// transparent display skips this because it does not paint that background.
	if ((style & kTransparent) == 0)
		if (UBrush* background = getBackground (); background && *background == UBrush (shared.getColor ()))
			shared.setColor (contrasting (getBackgroundColor ()));
	return shared;
}

// Left-aligned text keeps 5 pixels from a border, or 3 without one; other alignments keep 1 or 0.
// A horizontal offset of 2 in a bordered, left-aligned field gives 7. Transparent without a border
// uses the offset alone.
int32 UTextDisplay::getTextInset () const
{
	int32 inset = textOffset.x;
	if ((style & kTransparent) != 0 && (style & kBorder) == 0)
		return inset;
	const bool left = (alignment & kAlignLeft) != 0;
	if ((style & kBorder) != 0)
		return inset + (left ? 5 : 1);
	return inset + (left ? 3 : 0);
}

void UTextDisplay::prepareBackground (UDrawPort& port)
{
	port.setBrush (UBrush (getBackgroundColor ()));
}

void UTextDisplay::applyTextFont (UDrawPort& port)
{
	port.setFont (getTextFont ());
}

void UTextDisplay::drawText (UDrawPort& port, const URect& rect)
{
	String text;
	getShownText (text);
	prepareBackground (port);
	applyTextFont (port);
	// Tests the text with its units, so the placeholder does not appear while units are shown. The
	// font is copied because getTextFont hands out the shared one, which must not be dimmed in
	// place.
	if (text.isEmpty () && !emptyText.isEmpty ())
	{
		UFont dim (getTextFont ());
		dim.setColor (schemeColor (schemeOf (*this), kColorLabelInactive));
		port.setFont (dim);
		text = emptyText;
	}
	const int32 inset = getTextInset ();
	if ((style & (kFitString | kFitPath)) != 0)
	{
		URect fit (rect);
		// The inset is taken off the width before shortening, as drawString will shift the text by
		// it. If both fit styles are set, shortening by width wins.
		fit.right -= inset;
		shortenText (port, text, fit, (style & kFitString) != 0 ? kShortenByWidth : kShortenPath);
	}
	if ((style & kAllCaps) != 0)
		text.toUpper ();
	if ((alignment & kAlignWordWrap) != 0)
	{
		// Line by line from the top (its line breaks), a line wider than the
		// view wrapped onto as many rows as it needs, as an alert's text is:
		// drawn as one row, a question's second line was cut.
		const UFont& font = port.getFont ();
		URect box;
		font.getStringBounds (u"Ag", box);
		// Row height comes from letters with an ascender and a descender: a box of 15 gives 17,
		// and a box of 9 is raised to 12 and gives 14.
		const int32 lineHeight = std::max<int32> (box.getHeight (), 12) + 2;
		// The rows are placed by y, so vertical alignment is forced to the top; only the
		// horizontal part of the alignment is kept.
		const uint8 rowAlignment = uint8 ((alignment & ~(kAlignWordWrap | kAlignBottom)) | kAlignTop);
		const std::u16string all (text.text16 () ? text.text16 () : u"");
		int32 y = rect.top;
		// The "<=" lets an empty text or one ending in a line break run a last, empty line. For
		// "a\nb", at goes 0, 2, 4 and stops, since 4 is past the size of 3.
		for (size_t at = 0; at <= all.size () && y < rect.bottom;)
		{
			size_t end = all.find (u'\n', at);
			if (end == std::u16string::npos)
				end = all.size ();
			std::u16string line = all.substr (at, end - at);
			// Texts with CR LF breaks are split at the LF, which leaves the CR at the line's end.
			std::erase (line, u'\r');
			for (const std::u16string& row : wrapAlertLine (font, line, rect.getWidth () - 2 * inset))
			{
				port.drawString (row.c_str (), URect (rect.left, y, rect.right, y + lineHeight), rowAlignment, inset);
				y += lineHeight;
			}
			at = end + 1;
		}
		return;
	}
	port.drawString (text.text16 (), rect, alignment, inset);
}

void UTextDisplay::drawTitle (UDrawPort& port, const URect& rect)
{
	UScheme* scheme = schemeOf (*this);
	String title (getName ());
	if ((style & kAllCaps) != 0)
		title.toUpper ();
	UFont titleFont = schemeFont (scheme, kFontLabel);
	if ((displayFlags & kOwnTitleColor) != 0)
		titleFont.setColor (titleColor);
	else
		titleFont.setColor (schemeColor (scheme, value->isEnabled () ? kColorLabel : kColorLabelInactive));
	port.setFont (titleFont);
	const int32 width = titleFont.getStringWidth (title.text16 ());
	// The rectangle passed in already includes the border. Normally the title follows the field;
	// with kTitleRight the field sits at the frame's right end and the title stands before it.
	if ((style & kTitleRight) == 0)
	{
		URect titleRect (rect.right, rect.top, rect.right + width + 2 * kTitleGap, rect.bottom);
		port.drawString (title.text16 (), titleRect, kAlignLeft, kTitleGap);
	}
	else
	{
		// With rect.left 60, a title 40 wide and a border of 2, the title runs from 17 to 57.
		const int32 left = rect.left - kTitleGap - width + borderSize (scheme);
		URect titleRect (left, rect.top, left + width, rect.bottom);
		port.drawString (title.text16 (), titleRect, kAlignRight, 0);
	}
}

//--- UControl and UView -----------------------------------------------------------------

void UTextDisplay::updateFrom (CmObject* sender, int32 message)
{
	// The background is a second value besides the control's own, so its messages end here: a
	// change repaints, and the base class is not told.
	if (backgroundValue && sender == backgroundValue)
	{
		if (message == 1)
			invalidate ();
		return;
	}
	UControl::updateFrom (sender, message);
	// A changed text has a new width, so a display that sizes itself is fitted again after the
	// base class has handled the change.
	if (sender == value && message == 1 && autoSizes ())
		sizeToFit (0, 0);
}

int32 UTextDisplay::handleMessage (FMessage* message)
{
	// Zero reports the wheel as not handled, leaving it to others.
	if (message && message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}

void UTextDisplay::draw (const URect& area)
{
	if ((style & kNoDraw) != 0)
		return;
	UDrawPort port (this);
	// Drawing coordinates start at the client's corner, hence the rectangle at 0,0; drawFrame
	// works with the client's position in the frame instead.
	const URect whole (0, 0, client.getWidth (), client.getHeight ());
	if ((style & kTransparent) == 0)
	{
		prepareBackground (port);
		port.drawRect (whole);
	}
	drawText (port, whole);
}

bool UTextDisplay::drawFrame (URect& area)
{
	// Neither border nor title: nothing to draw around the text (a header's
	// name field), so no port either.
	if ((style & kBorder) == 0 && !hasTitle ())
		return true;
	UScheme* scheme = schemeOf (*this);
	URect rect (client);
	UDrawPort port (this);
	port.activate ();
	if ((style & kBorder) != 0)
	{
		const int32 border = (style & kLed) != 0 ? 1 : borderSize (scheme);
		// Negative insets grow the client rectangle outwards to cover the border. The title is
		// then placed from this larger rectangle.
		rect.inset (-border, -border);
		// The transparent frame draws nothing: the parent shows through.
		if (scheme && (style & kTransparent) == 0)
			scheme->drawElement (port, rect, value->isEnabled () ? kFrameDataField : kFrameDataFieldInactive, nullptr);
	}
	if (hasTitle ())
		drawTitle (port, rect);
	return true;
}

UBrush* UTextDisplay::getBackground () const
{
	UBrush& brush = sharedBackground ();
	brush = UBrush (getBackgroundColor ());
	return &brush;
}

bool UTextDisplay::onMouseDown (const UPoint& where)
{
	if (UControl::onMouseDown (where))
		return true;
	if (!value->isEnabled ())
		return false;
	// A target takes precedence over a command: once there is one, its answer is final, and the
	// command below does not run even if the target returns 0.
	if (CmObject* target = value->getTargetObject ())
	{
		// The target may drop the display while handling the message, for instance by closing its
		// window; this reference keeps it alive until the call returns.
		auto keep = sharePtr (this);
		IPtr<FMessage> message = adoptPtr (new FMessage (kMouseDownMessage));
		message->setInt ("Tag", value->getTag ());
		message->setObject ("Control", this, false);
		return target->handleMessage (message.get ()) != 0;
	}
	String category, name;
	if (getCommand (category, name) && uiServices ().runCommand)
		return uiServices ().runCommand (category.text8 (), name.text8 (), true);
	return false;
}

void UTextDisplay::setEnabled (bool state)
{
	const bool was = isEnabled ();
	UControl::setEnabled (state);
	// The title lies outside the client rectangle and changes colour with the enabled state, so
	// the parent has to repaint the whole frame.
	if (was != isEnabled () && isVisible () && hasTitle ())
		if (UView* p = getParent ())
			p->invalidateRect (frame);
}

bool UTextDisplay::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if ((style & kAcceptDrop) == 0 || !pack || !pack->getData () || !pack->getData ()->hasText ())
		return false;
	setCursorByName ("copy");
	return true;
}

bool UTextDisplay::onDragLeave (const UPoint& where, UDragPack* pack)
{
	if ((style & kAcceptDrop) == 0)
		return false;
	setCursor (nullptr);
	return true;
}

bool UTextDisplay::onDragOver (const UPoint& where, UDragPack* pack)
{
	// Accepts by style alone; whether the pack really holds text is checked on entering and again
	// on dropping.
	return (style & kAcceptDrop) != 0;
}

bool UTextDisplay::onDrop (const UPoint& where, UDragPack* pack)
{
	String text;
	if ((style & kAcceptDrop) == 0 || !pack || !pack->getData () || !pack->getData ()->getText (text))
		return false;
	setText (text.text16 ());
	invalidate ();
	return true;
}

void UTextDisplay::setName (const char16* text)
{
	// The title may appear or vanish with the new name, so it is tested before and after the
	// change, and the frame is repainted if either state has one.
	const bool titled = hasTitle ();
	UView* p = getParent ();
	if (titled && p)
		p->invalidateRect (frame);
	UControl::setName (text);
	if (hasTitle () && p)
		p->invalidateRect (frame);
}

bool UTextDisplay::hasTooltip () const
{
	return (style & kAutoTooltip) != 0 || UControl::hasTooltip ();
}

void UTextDisplay::getTooltip (String& text, const UPoint& where)
{
	UControl::getTooltip (text, where);
	if ((style & kAutoTooltip) == 0)
		return;
	String shown;
	getText (shown);
	// The value's text, without units, comes before the regular tooltip: "48" and "Sample rate"
	// give "48 - Sample rate".
	if (text.isEmpty ())
		text = shown;
	else
	{
		String both (shown);
		both.append (u" - ").append (text);
		text = both;
	}
}

bool UTextDisplay::setFrame (const URect& newFrame, bool invalidate)
{
	// Must precede the base call, while frame still holds the old size. Growing from 200 to 230
	// turns a display width of 120 into 150, so the title's room stays the same.
	if ((style & kSizeDisplay) != 0)
		displayWidth += newFrame.getWidth () - frame.getWidth ();
	return UControl::setFrame (newFrame, invalidate);
}

void UTextDisplay::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	if (oldClient.equals (client))
		return;
	if ((style & kSizeDisplay) != 0)
	{
		if (UView* p = getParent ())
			p->invalidateRect (frame);
		return;
	}
	const bool widthChanged = oldClient.getWidth () != client.getWidth ();
	const bool heightChanged = oldClient.getHeight () != client.getHeight ();
	const uint8 a = alignment;
	// Decides whether the text changes place in the client area. Text pinned to the left and top
	// stays put when the right or bottom edge moves, and needs no repaint here.
	bool moves = a == 0 || oldClient.left != client.left || oldClient.top != client.top;
	// A new width shifts text that is right-aligned or not tied to a side, and changes how much a
	// shortened text can show. The height test below does the same for the vertical direction.
	if (widthChanged && ((a & kAlignRight) != 0 || a == kAlignTop || a == kAlignBottom || (style & (kFitString | kFitPath)) != 0))
		moves = true;
	if (heightChanged && ((a & kAlignBottom) != 0 || a == kAlignLeft || a == kAlignRight))
		moves = true;
	if (moves)
		invalidate ();
}

void UTextDisplay::sizeToFit (int32 marginX, int32 marginY)
{
	int32 wanted = 0;
	// The titled case reads the client width, so it has to be current before measuring.
	updateClientRect ();
	if (hasTitle ())
		wanted = client.getWidth () + getTitleWidth () + borderExtra ();
	else if (autoSizes ())
	{
		String text;
		getShownText (text);
		wanted = getTextFont ().getStringWidth (text.text16 ()) + marginX;
		if ((style & kBorder) != 0)
			wanted += (style & kLed) != 0 ? 1 : borderSize (schemeOf (*this));
	}
	else
		return;
	// Stops here when the width already fits, so a value change that keeps the width causes no new
	// layout.
	if (wanted == frame.getWidth ())
		return;
	URect next (frame);
	// The edge next to the field stays fixed and the frame grows or shrinks on the title's side.
	if (hasTitle () && (style & kTitleRight) != 0)
		next.left = next.right - wanted;
	else
		next.right = next.left + wanted;
	// Inside a parent the change goes through the parent, which owns the layout of its children; a
	// display without one sets its frame directly.
	if (UView* p = getParent ())
		p->setChildFrame (this, next, true);
	else
		setFrame (next, true);
}

void UTextDisplay::updateClientRect ()
{
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
	if ((style & kBorder) != 0)
	{
		const int32 border = borderSize (schemeOf (*this));
		client.inset (border, border);
	}
	// The width is counted inside the border. A 200 by 20 frame with a border of 2 and a display
	// width of 100 gives a client from 2 to 102, or from 98 to 198 with kTitleRight.
	if (displayWidth >= 1)
	{
		if ((style & kTitleRight) != 0)
			client.left = client.right - displayWidth;
		else
			client.right = client.left + displayWidth;
	}
	else if ((style & kTitleRight) != 0)
		client.left += getTitleWidth ();
}

//--- Skin element "text" ------------------------------------------------------------------

namespace {

constexpr int32 kSizeDataFieldHeight = 3;
constexpr int32 kSizeDataFieldWidth = 4;

// "text": the value bound by the node's name, the name as title, the style
// words, display width, alignment, offset, title colour, units (variables
// substituted, translated) and background ("bgcolor": a colour, or the name
// of a colour value of the controller). Without a width the scheme's
// "datafieldwidth", without a height its "datafieldheight".
UView* makeTextDisplay (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* text = static_cast<FTextDisplayNode*> (node);
	String title;
	title.assignUtf8 (node->name.c_str ());
	// The rectangle is completed by skinFrame first because the constructor already derives the
	// display width from the frame.
	auto* display = new UTextDisplay (UTextDisplay::skinFrame (rect), text->style, value, title.text16 (), text->displayWidth);
	display->applySkinNode (wizard, node, controller);
	return display;
}

} // namespace

URect UTextDisplay::skinFrame (const URect& rect)
{
	URect frame (rect);
	UScheme* scheme = UIWizard::currentScheme ();
	if (!scheme)
		scheme = UScheme::getDefault ();
	// A width or height below 1 means the skin gave none. The scheme being loaded is preferred,
	// then the default one, then the fixed 80 by 20.
	if (frame.getWidth () < 1)
		frame.right = frame.left + (scheme ? scheme->getSize (kSizeDataFieldWidth) : 80);
	if (frame.getHeight () < 1)
		frame.bottom = frame.top + (scheme ? scheme->getSize (kSizeDataFieldHeight) : 20);
	return frame;
}

void UTextDisplay::applySkinNode (UIWizard& wizard, FViewNode* node, IController* controller)
{
	auto* text = static_cast<FTextDisplayNode*> (node);
	// A "font" element around the view gives it its face, size, style and
	// colour (a clock, a heading's figure).
	if (UFont enclosing; UIDescription::findEnclosingFont (node, enclosing))
		setFont (enclosing);
	// Replaces the left alignment initLook may have set, so the node has to be applied after
	// construction.
	setAlignment ((uint8)text->justification);
	setTextOffset (UPoint (text->offset[0], text->offset[1]));
	UColor color;
	if (!text->titleColor.empty () && wizard.resolveColor (text->titleColor.c_str (), color))
		setTitleColor (color);
	if (!text->units.empty ())
		setUnits (UIWizard::translateSkinText (wizard.substituteVariables (text->units.c_str ())));
	if (!text->emptyText.empty ())
		setEmptyText (UIWizard::translateSkinText (wizard.substituteVariables (text->emptyText.c_str ())));
	if (!text->backgroundColor.empty ())
	{
		// A text that resolves as a colour wins over a controller value of the same name. If
		// neither is found, the scheme's background stays.
		if (wizard.resolveColor (text->backgroundColor.c_str (), color))
			setBackgroundColor (UBrush (color));
		else
		{
			// The lookup's reference is adopted and dropped at the end of the block; the display
			// keeps its own through the setter.
			IPtr<UValue> found = IPtr<UValue>::adopt (wizard.findValue (text->backgroundColor.c_str (), controller));
			if (auto* colorValue = FCast<UColorValue> (found.get ()))
				setBackgroundColorValue (colorValue);
		}
	}
}

namespace {

// The constant exists for its initialiser, which registers the "text" element during static
// initialisation, before skins are loaded.
const bool textDisplayRegistered = registerSkinViewConstructor (kTagText, makeTextDisplay);

} // namespace

/*
 * Draws a view's name as static text, keeps the frame fitted to that text when the auto flags ask
 * for it, and builds such labels from skin elements. Changes of font or name end in sizeToContent,
 * which measures the name in the current font, so the new value must be stored before the call.
 * The blinking variant is driven by idle messages from the controller and derives its visibility
 * from the tick count, keeping no timer of its own. The skin constructor at the end is registered
 * during static initialisation.
 */
#include "ui/controls/ulabel.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

DEFINE_FCLASS (ULabel, &UView::metaClass, 1);

namespace {

constexpr int32 kLabelSchemeFont = 1;
constexpr int32 kLabelColor = 20;
constexpr uint16 kLabelOpaqueDrawMode = 1;

UFont labelSchemeFont (int32 index)
{
	UScheme* scheme = UDelegatingScheme::current ();
	return scheme ? scheme->getFont (index) : UFont ();
}

} // namespace

ULabel::ULabel () = default;

ULabel::ULabel (const URect& size, const char16* text, int32 alignment, int32 flags)
: UView (size, text), alignment (alignment), flags (flags)
{
	// The font must be set before the fit below, which measures with it. With no current scheme it
	// stays a default UFont.
	font = labelSchemeFont (kLabelSchemeFont);
	if (UScheme* scheme = UDelegatingScheme::current ())
		font.setColor (scheme->getColor (kLabelColor));
	if (fits ())
		sizeToContent (0, 0);
}

void ULabel::setFont (const UFont& newFont)
{
	font = newFont;
	if (fits ())
		sizeToContent (0, 0);
}

void ULabel::setFont (int32 schemeFont, const UColor& color, int32 fontStyle)
{
	UFont next = labelSchemeFont (schemeFont);
	next.setColor (color);
	next.setStyle (uint16 (fontStyle));
	// Colour and style are complete before the font is handed over, so an auto-sized label is
	// measured once, in its final style.
	setFont (next);
}

void ULabel::setName (const char16* text)
{
	// Null text compares as empty, so setting null on an unnamed label returns here.
	if (getName ().compare (ConstString (text ? text : u"")) == 0)
		return;
	UView::setName (text);
	if (fits ())
		sizeToContent (0, 0);
	invalidate ();
}

void ULabel::sizeToContent (int32 marginX, int32 marginY)
{
	// An empty name keeps the frame as it is instead of collapsing it to the margins.
	if (getName ().isEmpty ())
		return;
	URect bounds;
	font.getStringBounds (getName ().text16 (), bounds);
	const int32 w = bounds.getWidth () + marginX, h = bounds.getHeight () + marginY;
	if (frame.getWidth () == w && frame.getHeight () == h)
		return;
	URect next (frame);
	if ((flags & kAutoWidth) != 0)
	{
		// The left bit wins if both horizontal bits are set.
		if ((alignment & kAlignLeft) != 0)
			next.right = next.left + w;
		else if ((alignment & kAlignRight) != 0)
			next.left = next.right - w;
		else
		{
			// With neither side named the centre stays put: left 10, width 100 and a text width of
			// 60 give 30 to 90.
			next.left = frame.left + (frame.getWidth () - w) / 2;
			next.right = next.left + w;
		}
	}
	if ((flags & kAutoHeight) != 0)
	{
		if ((alignment & kAlignTop) != 0)
			next.bottom = next.top + h;
		else if ((alignment & kAlignBottom) != 0)
			next.top = next.bottom - h;
		else
		{
			// Same idea vertically: top 10, bottom 30 and h 12 give 14 to 26.
			next.top = (frame.top + frame.bottom - h) / 2;
			next.bottom = next.top + h;
		}
	}
	// A parent is asked to move its child; a label without one sets its own frame.
	if (UView* p = getParent ())
		p->setChildFrame (this, next, isVisible ());
	else
		setFrame (next, false);
}

void ULabel::draw (const URect& area)
{
	UDrawPort port (this);
	port.setFont (font);
	if (font.getDrawMode () == kLabelOpaqueDrawMode)
		if (UBrush* back = getBackground ())
			port.setBrush (*back);
	port.drawString (getName ().text16 (), URect (0, 0, getWidth (), getHeight ()), alignment, 0);
}

void ULabel::clientSizeChanged (const URect& oldClient)
{
	const bool widthChanged = oldClient.getWidth () != getWidth ();
	const bool heightChanged = oldClient.getHeight () != getHeight ();
	const int32 a = alignment;
	// Text moves only if its anchor does. A value of exactly kAlignTop has no horizontal bit, so
	// the text is centred across and a width change shifts it; left plus top (0x11) never needs
	// this redraw.
	const bool moves = a == 0 ||
	                   (widthChanged && ((a & kAlignRight) != 0 || a == kAlignTop || a == kAlignBottom)) ||
	                   (heightChanged && ((a & kAlignBottom) != 0 || a == kAlignLeft || a == kAlignRight));
	if (moves)
		invalidate ();
	UView::clientSizeChanged (oldClient);
}

//------------------------------------------------------------------------
// UBlinkLabel
//------------------------------------------------------------------------

UBlinkLabel::~UBlinkLabel ()
{
	if (blinking)
		if (UController* c = UController::instance ())
			c->removeIdleClient (this);
}

void UBlinkLabel::setBlinking (bool on)
{
	if (on == blinking)
		return;
	blinking = on;
	UController* c = UController::instance ();
	if (on)
	{
		if (c)
			c->addIdleClient (this);
		return;
	}
	// The last tick may have left the label hidden, so it is opened once the ticks stop.
	if (c)
		c->removeIdleClient (this);
	open ();
}

int32 UBlinkLabel::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return 0;
	const uint32 t = UController::getTickCount ();
	// With a period of 500, remainders 251 to 499 show the label and 0 to 250 hide it: tick 1300
	// leaves 300, shown; tick 1100 leaves 100, hidden.
	if (int32 (t % uint32 (period)) > period / 2)
	{
		if (!isShown ())
			open ();
	}
	else if (isShown ())
		close ();
	return 1;
}

//------------------------------------------------------------------------
// Skin element "label"
//------------------------------------------------------------------------

namespace {

constexpr int32 kLabelSizeDataFieldHeight = 3;
constexpr int32 kLabelSizeDataFieldWidth = 4;

// "label": the element's name with the skin's variables substituted (and
// translated), or the text of the value it names, taken once; "just", the
// style words "autowidth" and "autoheight" and the font of an enclosing
// "font" element.
UView* makeLabel (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* element = static_cast<FLabelNode*> (node);
	URect frame (rect);
	UScheme* scheme = UIWizard::currentScheme ();
	if (!scheme)
		scheme = UScheme::getDefault ();
	// An element without a width gets the scheme's size, or 80 with no scheme at all, so left 10
	// becomes 10 to 90.
	if (frame.getWidth () < 1)
		frame.right = frame.left + (scheme ? scheme->getSize (kLabelSizeDataFieldWidth) : 80);
	if (frame.getHeight () < 1)
		frame.bottom = frame.top + (scheme ? scheme->getSize (kLabelSizeDataFieldHeight) : 20);
	String text;
	if (value)
		value->toString (text);
	else
		text = UIWizard::translateSkinText (wizard.substituteVariables (node->name.c_str ()));
	auto* label = new ULabel (frame, text.text16 (), int32 (element->justification), int32 (element->style));
	// A "font" element around the label gives it its face, size, style and
	// colour (headings).
	if (UFont enclosing; UIDescription::findEnclosingFont (node, enclosing))
		label->setFont (enclosing);
	return label;
}

const bool labelRegistered = registerSkinViewConstructor (kTagLabel, makeLabel);

} // namespace

/*
 * Draws a colour swatch with optional margin, bevel and outline, turns clicks on it into messages,
 * and lays such swatches out as a clickable grid of the named colours. A swatch keeps its colour
 * in a UColorValue; drawing reads it there, and a click goes to that value's target object. The
 * grid works out the item from the click position alone and writes its index to an integer value.
 * A factory at the end builds swatches from skin nodes and is registered during static
 * initialisation.
 */
#include "ui/controls/ucolorcell.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/umiscvalues.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>

DEFINE_FCLASS (UColorCell, &UControl::metaClass, 1);
DEFINE_FCLASS (UColorCellArray, &UControl::metaClass, 1);

namespace {

// Shared by the cells of the whole process. Changing it repaints nothing; a cell picks it up at
// its next draw.
uint32 colorCellDialogBackground = 0xFF000000u;

void colorCellFill (UDrawPort& port, const URect& r, const UColor& color, int32 radius)
{
	port.setBrush (UBrush (color));
	if (radius > 0)
		port.fillRoundRect (r, radius);
	else
		port.drawRect (r);
}

} // namespace

UColorCell::UColorCell (const URect& size, UColorValue* value, int32 style, int32 radius)
: UControl (size, nullptr, value, (uint32)style), radius (radius)
{
	if (!value)
	{
		// UControl made an integer value; a cell always shows a colour.
		IPtr<UColorValue> own = adoptPtr (new UColorValue ());
		setValue (own.get ());
	}
	setWantsFocus ((style & kClickThrough) == 0);
}

UColorCell::UColorCell (const URect& size, const UColor& color, int32 style, int32 radius)
: UColorCell (size, nullptr, style, radius)
{
	setColor (color);
}

UColorCell::UColorCell (const UColorCell& other)
: UControl (other), selected (other.selected), radius (other.radius)
{
}

UColorCell::~UColorCell () = default;

void UColorCell::setColor (const UColor& color)
{
	if (auto* colorValue = dynamic_cast<UColorValue*> (getValue ()))
		colorValue->setColor (color, false);
}

UColor UColorCell::getColor () const
{
	UColor color (0xFF000000u);
	if (auto* colorValue = dynamic_cast<UColorValue*> (getValue ()))
		colorValue->getColor (color);
	return color;
}

void UColorCell::setSelected (bool state)
{
	if ((selected != 0) == state)
		return;
	selected = state ? 1 : 0;
	invalidate ();
}

UColor UColorCell::getDialogBackground () { return UColor (colorCellDialogBackground); }

void UColorCell::setDialogBackground (const UColor& color) { colorCellDialogBackground = color.getARGB (); }

void UColorCell::draw (const URect&)
{
	if ((getStyle () & kHideInactive) && !getValue ()->isEnabled ())
		return;
	UDrawPort port (this);
	URect r (0, 0, getWidth (), getHeight ());
	const UColor black (0xFF000000u);
	// Each layer paints its band and then shrinks r, so the order from outside to inside matters
	// and the swatch gets what is left. In a 22 x 22 cell with margin, bevel and outline, r goes
	// from 0..22 to 2..20, then 4..18, then 5..17.
	if (getStyle () & kSelection)
	{
		colorCellFill (port, r, getDialogBackground (), 0);
		// Drawn before the inset, so the black frame sits on the cell's edge and a ring of margin
		// colour stays between it and the swatch.
		if (selected)
		{
			port.setPen (UPen (black));
			port.frameRect (r);
		}
		r.inset (kSelectionMargin, kSelectionMargin);
	}
	if (getStyle () & kBorder)
	{
		// Sunken: dark above and left, light below and right.
		const UColor dark (0xFF808080u), light (0xFFFFFFFFu);
		colorCellFill (port, URect (r.left, r.top, r.right, r.top + 2), dark, 0);
		colorCellFill (port, URect (r.left, r.top, r.left + 2, r.bottom), dark, 0);
		// The light strips start two pixels in, so the dark ones keep the top right and bottom
		// left corners.
		colorCellFill (port, URect (r.left + 2, r.bottom - 2, r.right, r.bottom), light, 0);
		colorCellFill (port, URect (r.right - 2, r.top + 2, r.right, r.bottom), light, 0);
		r.inset (2, 2);
	}
	if (getStyle () & kOutline)
	{
		port.setPen (UPen (black));
		if (radius > 0)
			port.frameRoundRect (r, radius);
		else
			port.frameRect (r);
		r.inset (1, 1);
	}
	colorCellFill (port, r, getColor (), radius);
}

bool UColorCell::onMouseDown (const UPoint&)
{
	if ((getStyle () & kClickThrough) || !getValue ()->isEnabled ())
		return false;
	CmObject* target = getValue ()->getTargetObject ();
	if (!target)
		return true;
	FMessage message ("ColorCell Selected");
	message.setObject ("ColorCell", this, false);
	// In client coordinates y is the height, not the bottom of the frame. At (10, 10) in a window
	// at (100, 100), a cell 22 high gives (110, 132).
	UPoint corner (0, getHeight ());
	localToScreen (corner);
	message.setObject ("where", new UPoint (corner), true);
	if (getStyle () & kDoubleClick)
	{
		UController* controller = UController::instance ();
		message.setInt ("Dbl Click", controller && controller->isDoubleClick () ? 1 : 0);
	}
	// The handler may remove or release the cell; this extra reference keeps the object alive
	// until the call has returned.
	IPtr<UColorCell> keep = IPtr<UColorCell>::share (this);
	target->handleMessage (&message);
	return true;
}

//------------------------------------------------------------------------
// UColorCellArray
//------------------------------------------------------------------------
UColorCellArray::UColorCellArray (const URect& size, UValue* value)
: UControl (size, nullptr, value, 0)
{
	const URect& client = getClientRect ();
	const int32 l = client.left, t = client.top;
	// Doubled before the division to lose less to rounding: 330 * 2 / 33 gives 20, while a width
	// of 16 gives 32 / 33 = 0.
	cellWidth = (client.right - l) * 2 / UColor::kNumNamedColors;
	const int32 rowHeight = (client.bottom - t) / 2;
	int32 x = l, y = t;
	for (int32 i = 0; i < UColor::kNumNamedColors; ++i)
	{
		auto* frame = new UFrame (URect (x, y, x + cellWidth, y + rowHeight), UFrame::kGroupFrame, nullptr);
		frame->addView (new UColorCell (URect (0, 0, cellWidth - 5, rowHeight - 5),
		                                UColor (UColor::getNamedColor (i)), 0, 0));
		addView (frame);
		x += cellWidth;
		// Cell 15 closes the upper row, leaving 17 cells, 16 to 32, for the lower one.
		if (i == 15)
		{
			x = 0;
			y += rowHeight;
		}
	}
}

UColorCellArray::~UColorCellArray () = default;

int32 UColorCellArray::itemAt (const UPoint& where) const
{
	// A grid narrower than 17 pixels has cells of no width: no item.
	if (cellWidth <= 0)
		return -1;
	// With cells 20 wide and a grid 40 high, (45, 30) gives 45 / 20 = 2 and, being below y 20, 2 +
	// 16 = 18. A y of exactly 20 still counts as the upper row.
	int32 item = where.x / cellWidth;
	if (where.y > getHeight () / 2)
		item += 16;
	// Points beyond the edges land on an end item: x 500 in the lower row gives 25 + 16 = 41, kept
	// to 32.
	return std::clamp (item, 0, UColor::kNumNamedColors - 1);
}

bool UColorCellArray::onMouseDown (const UPoint& where)
{
	if (!getValue ()->isEnabled ())
		return false;
	const int32 item = itemAt (where);
	if (item < 0)
		return false;
	getValue ()->setValueAndNotify (item);
	return true;
}

//------------------------------------------------------------------------
// The skin control class "colorcell": the controller's value of the node's
// name, the style words of the table below and the "radius" attribute. A
// skin making cells also gives them its "dialogback" colour.
//------------------------------------------------------------------------
namespace {

const StyleWord kColorCellStyleWords[] = {{"border", UColorCell::kBorder},
                                          {"outline", UColorCell::kOutline},
                                          {"selection", UColorCell::kSelection},
                                          {"dblclick", UColorCell::kDoubleClick},
                                          {"clickthrough", UColorCell::kClickThrough},
                                          {"hide-inactive", UColorCell::kHideInactive},
                                          {nullptr, 0}};

UView* makeColorCell (FControlNode* node, IController* controller)
{
	UIWizard& wizard = UIWizard::current ();
	UColor back;
	if (wizard.resolveColor ("dialogback", back))
		UColorCell::setDialogBackground (back);
	IPtr<UValue> value = IPtr<UValue>::adopt (wizard.findValue (node->name.c_str (), controller));
	uint64 style = 0;
	node->getStyle (kColorCellStyleWords, style);
	int32 radius = 0;
	node->getAttributeInt ("radius", radius);
	int32 r[4] = {};
	node->getRect (r);
	// A missing value and one that holds no colour both become null in the cast, and the cell then
	// makes its own black value.
	auto* cell = new UColorCell (URect (r[0], r[1], r[2], r[3]), dynamic_cast<UColorValue*> (value.get ()), (int32)style, radius);
	return cell;
}

const bool colorCellRegistered = registerControlClass ("colorcell", makeColorCell);

} // namespace

/*
 * Runs a drag between two pads from both ends: the pressed pad starts it in onMouseDown and
 * dragSelf, and the pad under the pointer answers through the onDrag calls and onDrop, each
 * deciding by acceptsDrag. The control's value doubles as the lit state, so lighting a pad means
 * moving its value to the maximum. The two ends meet in the pack: onDrop writes the drop target
 * and result there, and dragSelf reads them once doDrag returns and then notifies both values.
 */
#include "ui/controls/udragpad.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UDragPad, &UControl::metaClass, 0);

namespace
{

std::string trimmedKind (std::string text)
{
	const char8* blanks = " \t\r\n";
	const size_t first = text.find_first_not_of (blanks);
	if (first == std::string::npos)
		return std::string ();
	const size_t last = text.find_last_not_of (blanks);
	return text.substr (first, last - first + 1);
}

// The client rectangle in window coordinates, grown by the distance.
URect grownInWindow (const UView* view, int32 distance)
{
	UPoint origin;
	view->localToWindow (origin);
	return URect (origin.x - distance, origin.y - distance, origin.x + view->getWidth () + distance,
	              origin.y + view->getHeight () + distance);
}

} // namespace

std::vector<std::string> UDragPad::splitKinds (const char8* text)
{
	std::vector<std::string> kinds;
	if (!text)
		return kinds;
	std::string all (text);
	size_t start = 0;
	// A start equal to the size is still a valid empty piece, as after the bar in "a|"; with no
	// bar left, start becomes size + 1 and the loop ends.
	while (start <= all.size ())
	{
		size_t bar = all.find ('|', start);
		if (bar == std::string::npos)
			bar = all.size ();
		std::string piece = trimmedKind (all.substr (start, bar - start));
		if (!piece.empty ())
			kinds.push_back (piece);
		start = bar + 1;
	}
	return kinds;
}

UDragPad::UDragPad (const URect& size, UValue* value, const char8* sourceText, const char8* targetText, uint32 style,
                    uint32 argb, const URect& margins)
: UControl (size, nullptr, value, style), sources (splitKinds (sourceText)), targets (splitKinds (targetText)),
  color (argb), margins (margins)
{
}

UDragPad::UDragPad (const UDragPad& other)
: UControl (other), sources (other.sources), targets (other.targets), color (other.color), margins (other.margins)
{
}

URect UDragPad::getLitArea () const
{
	// A 40 by 20 pad with margins of 5 gives (5, 5, 35, 15).
	return URect (margins.left, margins.top, getWidth () - margins.right, getHeight () - margins.bottom);
}

bool UDragPad::isLit () const
{
	return value && value->getValue () == value->getMax ();
}

// Uses plain setValue, so that lighting does not reach the value's target as a user's edit; only
// dragSelf notifies.
void UDragPad::setToMax ()
{
	if (value)
		value->setValue (value->getMax ());
}

void UDragPad::setToMin ()
{
	if (value)
		value->setValue (value->getMin ());
}

void UDragPad::draw (const URect&)
{
	if (!isLit () || !(style & (kFilled | kFramed)))
		return;
	UDrawPort port (this);
	URect area = getLitArea ();
	// Filled wins when both styles are set; the frame is then not drawn.
	if (style & kFilled)
	{
		port.setBrush (UBrush (color));
		port.drawRect (area);
		return;
	}
	port.setPen (UPen (color));
	port.frameRect (area);
	port.frameRect (URect (area.left + 1, area.top + 1, area.right - 1, area.bottom - 1));
}

bool UDragPad::acceptsDrag (UDragPack* pack) const
{
	auto* dragged = pack ? FCast<UDragPad> (pack->getObject (0, "UDragPad")) : nullptr;
	if (!dragged)
		return false;
	// A dragged pad without sources passes this loop for every pad.
	for (const std::string& kind : dragged->sources)
		if (std::find (targets.begin (), targets.end (), kind) == targets.end ())
			return false;
	// Each pad grows by 10, so a gap of 20 makes the edges meet and refuses, while 21 passes. A
	// pad with the style also refuses its own drag, since it overlaps itself.
	if (!((dragged->style | style) & kIgnoreTouching))
		return true;
	// Pads within twice the distance of each other (touching edges too)
	// refuse each other.
	return !grownInWindow (dragged, kTouchDistance).intersects (grownInWindow (this, kTouchDistance));
}

bool UDragPad::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	if (sources.empty () || !controller || !controller->detectDrag ())
		return UControl::onMouseDown (where);
	dragSelf ();
	return true;
}

void UDragPad::dragSelf ()
{
	auto keep = sharePtr (this);
	auto keepValue = IPtr<UValue>::share (value);
	auto pack = IPtr<UDragPack>::adopt (
	    new UDragPack (static_cast<CmObject*> (this), this, (style & kAllowCopy) ? UDragPack::kOptionCopyByModifier : 0));
	pack->setDragRect (URect (2, 2, getWidth () - 2, getHeight () - 2));
	// Starts as this pad, so a drag that no other pad took is recognised below by other == this.
	pack->setDropTarget (this);
	setToMax ();
	const int32 result = pack->doDrag (nullptr, nullptr);
	// Must come before the notifications, so that the first one is a rise from the minimum.
	setToMin ();
	auto* other = FCast<UDragPad> (pack->getDropTarget ());
	if (result == 0 || !other || other == this || !value || !other->value)
		return;
	// A target may rebuild the views as it hears the values: both pads and
	// both values stay alive, and the values are reached through the holds.
	auto keepOtherPad = sharePtr (other);
	auto ownValue = IPtr<UValue>::share (value);
	auto otherValue = IPtr<UValue>::share (other->value);
	ownValue->setValueAndNotify (ownValue->getMax ());
	otherValue->setValueAndNotify (otherValue->getMax ());
	// Also puts out the pad dropped on, since onDrop does not lower its value.
	otherValue->setValueAndNotify (otherValue->getMin ());
	ownValue->setValueAndNotify (ownValue->getMin ());
}

bool UDragPad::onDragEnter (const UPoint&, UDragPack* pack)
{
	if (!acceptsDrag (pack))
		return false;
	if (!pack->isSourceView (this))
		setToMax ();
	return true;
}

bool UDragPad::onDragLeave (const UPoint&, UDragPack* pack)
{
	// The dragged pad stays lit when the pointer leaves it, until dragSelf dims it.
	if (!pack || !pack->isSourceView (this))
		setToMin ();
	return true;
}

bool UDragPad::onDragOver (const UPoint&, UDragPack* pack)
{
	return acceptsDrag (pack);
}

bool UDragPad::onDrop (const UPoint&, UDragPack* pack)
{
	if (!acceptsDrag (pack))
		return false;
	pack->setDropTarget (this);
	int32 result = 1;
	// A copy needs the style on both pads: here on the receiver, and on the dragged pad when
	// dragSelf chose the pack's option.
	if (style & kAllowCopy)
		if (UController* controller = UController::instance ())
			if (pack->isCopyRequested (controller->getModifiers ()))
				result = 2;
	pack->setDropResult (result);
	return true;
}

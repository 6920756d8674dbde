/*
 * Two controls that place their children from an x and a y value: UOffsetView slides all its
 * children together, and UStretchView resizes its first child. UAxisValues keeps the references
 * and dependencies for both. A value change arrives in updateFrom as message 1, is read through
 * axis as a fraction, and ends in setFrame calls; attaching and detaching repeat that step. An
 * axis without a value is left as it is. The functions at the end build both controls from skin
 * attributes.
 */
#include "ui/views/uoffsetview.h"

#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <cctype>
#include <cstdlib>

DEFINE_FCLASS (UOffsetView, &UControl::metaClass, 1);
DEFINE_FCLASS (UStretchView, &UControl::metaClass, 1);

//------------------------------------------------------------------------
void UAxisValues::hold (UValue* newX, UValue* newY, CmObject* dependent)
{
	// Does not let go of values held before, so it belongs on an empty pair, as in the
	// constructors. One value used for both axes is counted and registered twice, which letGo
	// matches.
	for (UValue* value : {newX, newY})
		if (value)
		{
			value->addRef ();
			value->addDependent (dependent);
		}
	x = newX;
	y = newY;
}

void UAxisValues::letGo (CmObject* dependent)
{
	// Each slot is emptied before its value is released, so a second call finds nothing to do. The
	// dependent is removed first because the release may destroy the value.
	for (UValue** value : {&x, &y})
		if (UValue* held = std::exchange (*value, nullptr))
		{
			held->removeDependent (dependent);
			held->release ();
		}
}

float UAxisValues::axis (UValue* value, uint32 style, uint32 invertBit)
{
	// The value must not be null; callers test that first. An inverted 0.25 reads as 0.75.
	const float v = value->getNormalized ();
	return (style & invertBit) ? 1.f - v : v;
}

//------------------------------------------------------------------------
UOffsetView::UOffsetView (const URect& rect, UValue* xValue, UValue* yValue, uint32 style)
: UControl (rect, nullptr, nullptr, style)
{
	values.hold (xValue, yValue, this);
	// A newly built view has no children, so this returns at once; attached places those added
	// later.
	applyOffset ();
}

UOffsetView::UOffsetView (const UOffsetView& other) : UControl (other)
{
	values.hold (other.values.x, other.values.y, this);
}

UOffsetView::~UOffsetView ()
{
	values.letGo (this);
}

void UOffsetView::applyOffset ()
{
	const std::vector<UView*>& children = getChildren ();
	if (children.empty ())
		return;
	// The union of all child frames moves as one block, so the children keep their arrangement.
	Rect content;
	for (UView* child : children)
		content.unite (child->getFrame ());
	const URect& own = getFrame ();
	int32 dx = 0, dy = 0;
	// The block's left edge lands at the free width times the fraction. With a view 100 wide,
	// content from 10 to 50 and a fraction of 0.5, dx is 60 * 0.5 - 10 = 20, so the content starts
	// at 30. Content wider than the view makes the free width negative and scrolls: 300 in 100
	// runs from 0 to -200.
	if (values.x)
		dx = (int32)((float)(own.getWidth () - content.right + content.left) *
		                 UAxisValues::axis (values.x, getStyle (), kInvertX) -
		             (float)content.left);
	if (values.y)
		dy = (int32)((float)(own.getHeight () - content.bottom + content.top) *
		                 UAxisValues::axis (values.y, getStyle (), kInvertY) -
		             (float)content.top);
	if (dx == 0 && dy == 0)
		return;
	// Iterates over a copy, because setFrame may lead to code that changes the child list.
	for (UView* child : std::vector<UView*> (children))
	{
		URect frame = child->getFrame ();
		frame.moveTo (Point (frame.left + dx, frame.top + dy));
		child->setFrame (frame, true);
	}
}

void UOffsetView::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && values.isAxis (sender))
		applyOffset ();
}

bool UOffsetView::attached (UView* newParent)
{
	const bool result = UControl::attached (newParent);
	// Children added since construction get their place here, even if no value has changed.
	applyOffset ();
	return result;
}

bool UOffsetView::detached (UView* oldParent)
{
	const bool result = UControl::detached (oldParent);
	applyOffset ();
	return result;
}

//------------------------------------------------------------------------
UStretchView::UStretchView (const URect& rect, UValue* xValue, UValue* yValue, uint32 style, float xMin, float yMin)
: UControl (rect, nullptr, nullptr, style), xMinimum (xMin), yMinimum (yMin)
{
	// Must precede the posting below, so that this view is among the dependents that hear it.
	values.hold (xValue, yValue, this);
	// Every dependent of the values hears a change once deferred changes
	// are delivered.
	for (UValue* value : {values.x, values.y})
		if (value)
			value->postChange (1);
	applyStretch ();
}

UStretchView::UStretchView (const UStretchView& other)
: UControl (other), xMinimum (other.xMinimum), yMinimum (other.yMinimum)
{
	values.hold (other.values.x, other.values.y, this);
}

UStretchView::~UStretchView ()
{
	values.letGo (this);
}

namespace {

/** One axis: near and far are the sides (left/right or top/bottom). */
void stretchAxis (int32& nearSide, int32& farSide, int32 extent, bool fromNear, bool fromFar, float m, float v)
{
	// m is the smallest share of the available length and v the position between that and the full
	// length. With neither flag set, both sides stay as they are.
	if (fromNear && fromFar)
	{
		// Grows evenly from the centre. With extent 100, m 0.2 and v 0.5, half is 50 and k is 10,
		// so far is 10 + 20 + 50 = 80 and near is 20. An odd extent leaves its last pixel unused.
		const int32 half = extent / 2;
		const int32 k = (int32)(m * (float)half);
		farSide = (int32)((float)k + ((float)(half - k) * v + (float)half));
		nearSide = 2 * half - farSide;
	}
	else if (fromNear)
	{
		// The far side stays and the near side moves toward 0. With far at 100, m 0.2 and v 0.5,
		// near is 80 - 40 = 40; at v 0 it is 80, leaving the minimum of 20.
		const int32 end = farSide;
		const int32 k = (int32)((float)end * m);
		nearSide = (int32)((float)(end - k) - (float)(end - k) * v);
	}
	else if (fromFar)
	{
		// The near side stays and the far side moves toward the extent. With extent 100, near 20,
		// m 0.25 and v 0.5, space is 80 and k is 20, so far is 20 + 20 + 30 = 70.
		const int32 space = extent - nearSide;
		const int32 k = (int32)((float)space * m);
		farSide = (int32)((float)k + ((float)nearSide + (float)(space - k) * v));
	}
}

float minimumOf (float fraction, UValue* value)
{
	// A fraction of 0 means none was given, and the value's own range supplies it: 20 to 100 gives
	// 0.2. A maximum of 0 gives 0 instead of dividing by it.
	if (fraction != 0.f)
		return fraction;
	const float maximum = (float)value->getFloatMax ();
	return maximum != 0.f ? (float)value->getFloatMin () / maximum : 0.f;
}

} // namespace

void UStretchView::applyStretch ()
{
	UView* first = getFirstChild ();
	if (!first)
		return;
	// Starts from the child's present frame, so a side that is not stretched, or an axis without a
	// value, keeps its position.
	URect r = first->getFrame ();
	const uint32 style = getStyle ();
	if (values.x)
		stretchAxis (r.left, r.right, getWidth (), style & kStretchLeft, style & kStretchRight,
		             minimumOf (xMinimum, values.x), UAxisValues::axis (values.x, style, kInvertX));
	if (values.y)
		stretchAxis (r.top, r.bottom, getHeight (), style & kStretchTop, style & kStretchBottom,
		             minimumOf (yMinimum, values.y), UAxisValues::axis (values.y, style, kInvertY));
	first->setFrame (r, true);
}

void UStretchView::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && values.isAxis (sender))
		applyStretch ();
}

bool UStretchView::attached (UView* newParent)
{
	const bool result = UControl::attached (newParent);
	applyStretch ();
	return result;
}

bool UStretchView::detached (UView* oldParent)
{
	const bool result = UControl::detached (oldParent);
	applyStretch ();
	return result;
}

//------------------------------------------------------------------------
// Skin control classes
//------------------------------------------------------------------------
namespace {

const StyleWord kOffsetWords[] = {{"invert-xvalue", 0x1}, {"invert-yvalue", 0x2}, {nullptr, 0}};
// "stretch-all" is the four stretch bits together: 0x10 + 0x20 + 0x40 + 0x80 = 0xF0.
const StyleWord kStretchWords[] = {{"invert-xvalue", 0x1},  {"invert-yvalue", 0x2},  {"stretch-left", 0x10},
                                   {"stretch-top", 0x20},   {"stretch-right", 0x40}, {"stretch-bottom", 0x80},
                                   {"stretch-all", 0xF0},   {nullptr, 0}};

IPtr<UValue> namedValue (FControlNode* node, const char8* attribute, IController* controller)
{
	// A missing or empty attribute gives null, which switches that axis off. Otherwise the
	// returned pointer takes over the reference from findValue.
	const char8* name = node->getAttribute (attribute);
	if (!name || !*name)
		return nullptr;
	return IPtr<UValue>::adopt (UIWizard::current ().findValue (name, controller));
}

URect offsetNodeRect (FControlNode* node)
{
	// Zeroed first, so entries that getRect does not write count as 0.
	int32 r[4] = {};
	node->getRect (r);
	return URect (r[0], r[1], r[2], r[3]);
}

UView* makeOffsetView (FControlNode* node, IController* controller)
{
	const uint32 style = (uint32)parseStyleWords (node->getAttribute ("style"), kOffsetWords);
	// The temporary pointers live until the end of this statement, by which time the constructor
	// has taken its own references.
	return new UOffsetView (offsetNodeRect (node), namedValue (node, "xvalue", controller).get (),
	                        namedValue (node, "yvalue", controller).get (), style);
}

int32 firstIntegerIn (const char8* text)
{
	if (!text)
		return 0;
	// The first position at which an integer reads ("abc30" gives 30).
	for (const char8* at = text; *at; at++)
		if (std::isdigit ((unsigned char)*at) || ((*at == '-' || *at == '+') && std::isdigit ((unsigned char)at[1])))
			return (int32)std::strtol (at, nullptr, 10);
	return 0;
}

UView* makeStretchView (FControlNode* node, IController* controller)
{
	const uint32 style = (uint32)parseStyleWords (node->getAttribute ("style"), kStretchWords);
	// "20%" becomes 0.2. A missing attribute, like an explicit 0, becomes 0, and minimumOf then
	// uses the value's range.
	return new UStretchView (offsetNodeRect (node), namedValue (node, "xvalue", controller).get (),
	                         namedValue (node, "yvalue", controller).get (), style,
	                         (float)firstIntegerIn (node->getAttribute ("xminpercent")) / 100.f,
	                         (float)firstIntegerIn (node->getAttribute ("yminpercent")) / 100.f);
}

// Both constants exist for their initializers, which register the skin class names during static
// initialization.
const bool offsetViewRegistered = registerControlClass ("uoffsetview", makeOffsetView);
const bool stretchViewRegistered = registerControlClass ("ustretchview", makeStretchView);

} // namespace

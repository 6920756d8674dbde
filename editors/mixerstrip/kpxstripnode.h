// What the skin creators of the strip controls and the meters read of a
// control node, in the forms they share: the rectangle, the "offset" of its
// bitmaps ("x,y": two decimal integers, else 0,0), the value the node names
// (asked of the controller the builder hands over), skin bitmaps named by
// attributes and words of "style". Main thread (the skin builder's).
#pragma once

#include "core/iptr.h"
#include "ui/base/ugeometry.h"

class FControlNode;
class IController;
class UBitmap;
class UValue;

struct KpxStripNode
{
	FControlNode* node;
	IController* controller;
	URect rect;
	UPoint offset;

	KpxStripNode (FControlNode* node, IController* controller);
	/** The node's value (the caller's reference), or a named one. */
	IPtr<UValue> value (const char8* name = nullptr) const;
	/** A skin bitmap named by the attribute (borrowed); null for none. */
	UBitmap* bitmap (const char8* attribute) const;
	bool styleHas (const char8* word) const;
	/** "x,y" as a point; false, leaving it, unless both numbers are there. */
	static bool parseOffset (const char8* text, UPoint& offset);
};

/*
 * Places controls line by line in a rectangle, using a cursor (x, y), an alignment, a spacing and
 * a line height. The add methods take a rectangle at the cursor, make the view there and add it to
 * the parent, if there is one. Buttons and labels stay on the line so that more can follow, while
 * text edits, lists and frames move the cursor below themselves. The line height is shared state:
 * it keeps the value of the last kind added, and newLine and the half-line steps move by it.
 */
#include "ui/views/uformlayouter.h"

#include "core/fstring.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"
#include "ui/views/useparatorview.h"
#include "ui/views/uview.h"

#include <algorithm>

DEFINE_FCLASS (UFormLayouter, &CmObject::metaClass, 1);

namespace
{
// The scheme's metrics a form uses.
constexpr int32 kFormMargin = 0;
constexpr int32 kFormButtonHeight = 1;
constexpr int32 kFormButtonWidth = 2;
constexpr int32 kFormFieldHeight = 3;
// From here on these are no size indices but a font index, a control kind and a style word.
constexpr int32 kFormLabelFont = 1;
constexpr int32 kFormTextButtonKind = 0;
constexpr uint64 kFormStringListStyle = 0x200010;
} // namespace

UFormLayouter::UFormLayouter (UView* parent) : parent (parent)
{
	// The parent's own coordinates, so the area starts at 0,0 wherever the parent lies.
	if (parent)
		bounds = URect (0, 0, parent->getWidth (), parent->getHeight ());
	resetFromScheme ();
}

// Without a parent there is no scheme to ask: the cursor starts right in the corner, and addButton
// gives null.
UFormLayouter::UFormLayouter (const URect& bounds) : bounds (bounds), x (bounds.left), y (bounds.top) {}

int32 UFormLayouter::metric (int32 index) const
{
	UScheme* scheme = parent ? parent->getScheme () : nullptr;
	// Without a scheme the metrics are 0, so spacing and line height collapse but the arithmetic
	// still works.
	return scheme ? scheme->getSize (index) : 0;
}

void UFormLayouter::resetFromScheme ()
{
	spacing = metric (kFormMargin);
	lineHeight = metric (kFormFieldHeight);
	alignment = kLeft;
	x = bounds.left + spacing;
	y = bounds.top + spacing;
}

// x is the left edge of the next item, its right edge with kRight, or the middle of the area
// otherwise.
void UFormLayouter::resetX ()
{
	switch (alignment)
	{
	case kLeft: x = bounds.left + spacing; break;
	case kRight: x = bounds.right - spacing; break;
	default: x = bounds.left + bounds.getWidth () / 2; break;
	}
}

void UFormLayouter::setAlignment (uint16 a)
{
	// Unknown values leave the alignment as it was. A valid one moves x but not y, so left and
	// right groups can share a line.
	if (a > kDistributed)
		return;
	alignment = a;
	resetX ();
}

void UFormLayouter::home ()
{
	y = bounds.top + spacing;
	resetX ();
}

void UFormLayouter::newLine ()
{
	moveDown (spacing + lineHeight);
}

void UFormLayouter::lineUp ()
{
	moveUp (spacing + lineHeight);
}

void UFormLayouter::halfLineDown ()
{
	// Rounds down: with spacing 5 and line height 20 it moves 12, so two half lines make 24, not
	// 25.
	moveDown ((spacing + lineHeight) / 2);
}

void UFormLayouter::halfLineUp ()
{
	moveUp ((spacing + lineHeight) / 2);
}

void UFormLayouter::moveDown (int32 d)
{
	y += d;
	resetX ();
}

void UFormLayouter::moveUp (int32 d)
{
	y -= d;
	resetX ();
}

void UFormLayouter::startBottomLine (int32 h)
{
	// Remembers where the content above ended, for getRemainingArea. With bottom 300, spacing 10
	// and h 20 the line starts at 270.
	savedY = y;
	y = bounds.bottom - spacing - (h == -1 ? lineHeight : h);
	resetX ();
}

// Left and right alignment move x past the item; centred, x stays, so a second item on the same
// line would cover the first.
void UFormLayouter::placeItem (int32 w, URect& r)
{
	switch (alignment)
	{
	case kLeft:
		r = URect (x, y, x + w, y + lineHeight);
		x += w + spacing;
		break;
	case kRight:
		r = URect (x - w, y, x, y + lineHeight);
		x -= w + spacing;
		break;
	default:
		// Centred on x, its width whole (halving both sides lost a pixel
		// of an odd width).
		r = URect (x - w / 2, y, x - w / 2 + w, y + lineHeight);
		break;
	}
}

// Uses up the line by moving x to the far margin. With centred or distributed alignment neither r
// nor x changes.
void UFormLayouter::fillRest (URect& r)
{
	if (alignment == kRight)
	{
		r = URect (bounds.left + spacing, y, x, y + lineHeight);
		x = bounds.left + spacing;
	}
	else if (alignment == kLeft)
	{
		r = URect (x, y, bounds.right - spacing, y + lineHeight);
		x = bounds.right - spacing;
	}
}

void UFormLayouter::placeFullWidth (int32 h, URect& r)
{
	placeItem (fullWidth (), r);
	// placeItem made it one line high; the moveDown below also undoes its step in x.
	r.bottom = r.top + h;
	moveDown (h + spacing);
}

void UFormLayouter::getRemainingArea (URect& r) const
{
	if (savedY == -1)
		r = URect (bounds.left + spacing, y, bounds.right - spacing, bounds.bottom - spacing);
	else
		r = URect (bounds.left + spacing, savedY, bounds.right - spacing, y - spacing);
}

void UFormLayouter::placeRects (int32 w, std::vector<URect*>& rects)
{
	const int32 n = int32 (rects.size ());
	if (n == 0)
		return;
	int32 left = x, advance = w + spacing;
	switch (alignment)
	{
	case kLeft: break;
	case kRight:
		left = x - w;
		advance = -(w + spacing);
		break;
	case kDistributed:
	{
		// Equal gaps, also at both ends: three rectangles of 60 in 300 give (300 - 180) / 4 = 30,
		// so they start at 30, 120 and 210.
		const int32 gap = (bounds.right - w * n - bounds.left) / (n + 1);
		left = bounds.left + gap;
		advance = w + gap;
		break;
	}
	default: left = x - (w * n) / 2 - ((n - 1) * spacing) / 2; break;
	}
	// With kRight the first rectangle is the rightmost. A null entry keeps its place free, and y
	// stays on the line.
	for (URect* r : rects)
	{
		if (r)
			*r = URect (left, y, left + w, y + lineHeight);
		left += advance;
	}
	if (alignment == kLeft)
		x += n * (w + spacing);
	else if (alignment == kRight)
		x -= n * (w + spacing);
}

template <class View> View* UFormLayouter::adopt (View* view, uint32 sizeMode)
{
	if (!view)
		return nullptr;
	if (sizeMode)
		view->setSizeMode (sizeMode);
	// Without a parent the view is returned without being added, so it is the caller's to look
	// after.
	if (parent)
		parent->addView (view);
	return view;
}

UControl* UFormLayouter::addButton (int32 w, const char16* title, uint32 sizeMode, uint32 flags)
{
	UScheme* scheme = parent ? parent->getScheme () : nullptr;
	if (!scheme)
		return nullptr;
	// Has to precede placeItem, which takes the height from it.
	lineHeight = metric (kFormButtonHeight);
	URect r;
	placeItem (w, r);
	// The scheme's makers take 8-bit text in the default code page, which
	// holds few of the titles a translation gives (they came out empty):
	// the button is made without one and takes the title as it is.
	UControl* button = scheme->createControl (kFormTextButtonKind, r, flags, nullptr, nullptr);
	if (button)
		button->setName (title ? title : u"");
	return adopt (button, sizeMode);
}

UControl* UFormLayouter::addButton (const char16* title, uint32 sizeMode, uint32 flags)
{
	return addButton (metric (kFormButtonWidth), title, sizeMode, flags);
}

ULabel* UFormLayouter::addLabel (int32 w, const char16* text, uint32 sizeMode)
{
	lineHeight = metric (kFormFieldHeight);
	URect r;
	placeItem (w, r);
	const int32 labelAlignment = alignment == kLeft ? ULabel::kAlignLeft : alignment == kRight ? ULabel::kAlignRight : 0;
	return adopt (new ULabel (r, text, labelAlignment, 1), sizeMode);
}

ULabel* UFormLayouter::addLabel (const char16* text, uint32 sizeMode)
{
	UScheme* scheme = parent ? parent->getScheme () : nullptr;
	int32 w = scheme ? scheme->getFont (kFormLabelFont).getStringWidth (text ? text : u"") : 0;
	// Empty text or no scheme gives no width; the label then takes the whole width of the area.
	if (w <= 0)
		w = bounds.getWidth ();
	return addLabel (w, text, sizeMode);
}

UTextEdit* UFormLayouter::addTextEdit (int32 w, uint32 style, CmObject* target, UValue* value, uint32 sizeMode)
{
	lineHeight = metric (kFormFieldHeight);
	URect r;
	placeItem (w, r);
	// A value that already has a target keeps it; otherwise it gets this one under its own tag.
	if (target && value && !value->getTargetObject ())
		value->setTarget (target, value->getTag (), false);
	UTextEdit* edit = adopt (new UTextEdit (r, style, value, nullptr), sizeMode);
	// Ends the line, so a label followed by a text edit makes one row of the form.
	newLine ();
	return edit;
}

UTextEdit* UFormLayouter::addTextEdit (uint32 style, CmObject* target, UValue* value, uint32 sizeMode)
{
	return addTextEdit (fullWidth (), style, target, value, sizeMode);
}

UStringList* UFormLayouter::addStringList (int32 w, int32 h)
{
	URect r;
	placeItem (w, r);
	r.bottom = r.top + h;
	UStringList* list = adopt (new UStringList (r, kFormStringListStyle, 0, nullptr), 0);
	moveDown (h + spacing);
	return list;
}

UStringList* UFormLayouter::addStringList (int32 h)
{
	return addStringList (fullWidth (), h);
}

UFrame* UFormLayouter::addFrame (int32 w, int32 h, int32 style, const char16* title)
{
	URect r;
	placeItem (w, r);
	r.bottom = r.top + h;
	UFrame* frame = adopt (new UFrame (r, style, title), 0);
	moveDown (h + spacing);
	return frame;
}

UFrame* UFormLayouter::addFrame (int32 h, int32 style, const char16* title)
{
	return addFrame (fullWidth (), h, style, title);
}

UView* UFormLayouter::addSeparator ()
{
	// With spacing 10 the line covers y + 5 to y + 10 and y advances by 20. It spans the full
	// bounds, without side margins.
	const int32 half = spacing / 2;
	UView* separator = adopt (new USeparator (URect (bounds.left, y + half, bounds.right, y + half + half)), 0);
	y += half + spacing + half;
	resetX ();
	return separator;
}

// Two passes, because the largest width must be known before a view is changed. Left edges stay,
// so views side by side may need placing again.
int32 UFormLayouter::equalizeWidths (const std::vector<UView*>& views, UView* parent, int32 minWidth)
{
	int32 w = minWidth;
	for (UView* view : views)
		if (view)
			w = std::max (w, view->getFrame ().getWidth ());
	int32 right = 0;
	bool any = false;
	for (UView* view : views)
	{
		if (!view)
			continue;
		if (view->getFrame ().getWidth () != w)
		{
			URect r (view->getFrame ());
			r.right = r.left + w;
			view->setFrame (r, false);
		}
		if (parent)
			parent->addView (view);
		// The first view sets the edge, so one that lies wholly left of 0 is not hidden by the
		// initial 0, which is returned when there are no views.
		right = any ? std::max (right, view->getFrame ().right) : view->getFrame ().right;
		any = true;
	}
	return right;
}

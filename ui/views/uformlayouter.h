// UFormLayouter builds simple forms in code: an insertion point inside a
// bounds rectangle places controls on lines, left-aligned (1), right-aligned
// (2), centred (0) or, for a row of rectangles, distributed (3), with the
// parent view's scheme's margin between the edges, items and lines and its
// standard sizes (button height and width, data field height). It makes
// labels, buttons, text edits, string lists, frames and separators and adds
// them to the parent. A dialog puts a label on the first line, starts a
// bottom line of right-aligned buttons and fills the area left in between.
//
// Short-lived, usually a local object of a panel's constructor. Main thread.
#pragma once

#include "objects/cmobject.h"
#include "ui/base/ugeometry.h"

#include <vector>

class UControl;
class UFrame;
class ULabel;
class UStringList;
class UTextEdit;
class UValue;
class UView;

class UFormLayouter : public CmObject
{
public:
	DECLARE_CMCLASS (UFormLayouter, CmObject)

	enum Alignment : uint16
	{
		kCentered = 0,
		kLeft = 1,
		kRight = 2,
		kDistributed = 3,
	};

	UFormLayouter () : UFormLayouter (URect ()) {}
	/** Fills the parent's client area (not counted) with its scheme's
	 * margin and data field height, from the top left. */
	explicit UFormLayouter (UView* parent);
	/** A bare area: no parent, no spacing, left-aligned from its top left,
	 * lines of 0; controls are made but added nowhere. */
	explicit UFormLayouter (const URect& bounds);
	UFormLayouter (const UFormLayouter& other) = default;

	/** Spacing and line height again from the scheme; back to the top left,
	 * left-aligned. */
	void resetFromScheme ();

	//--- The insertion point (each resets x for the alignment)
	/** Alignments above 3 are ignored. */
	void setAlignment (uint16 a);
	void home ();
	void newLine ();
	void lineUp ();
	void halfLineDown ();
	void halfLineUp ();
	void moveDown (int32 d);
	void moveUp (int32 d);
	/** The bottom line: h high (-1: the line height), a spacing above the
	 * bounds' bottom; the line top before it is remembered. */
	void startBottomLine (int32 h = -1);
	void setLineHeight (int32 h) { lineHeight = h; }

	//--- Rectangles (no view is made)
	/** The next item of width w on the line; moves x past it (left, right). */
	void placeItem (int32 w, URect& r);
	/** The rest of the line from x (left) or up to x (right); centred lines
	 * leave r alone. */
	void fillRest (URect& r);
	/** A full-width item h high; the line below it comes next. */
	void placeFullWidth (int32 h, URect& r);
	/** The area below the insertion point, or between the content above and
	 * the bottom line once one was started. */
	void getRemainingArea (URect& r) const;
	/** A row of rectangles of width w on the line: centred on x, from x
	 * rightwards or leftwards, or distributed over the bounds (3). */
	void placeRects (int32 w, std::vector<URect*>& rects);

	//--- Controls: placed like placeItem; the size mode applied when not 0;
	// added to the parent (which holds the reference; without a parent the
	// caller gets it). Null when the scheme makes nothing.
	UControl* addButton (int32 w, const char16* title, uint32 sizeMode, uint32 flags);
	/** The scheme's button width. */
	UControl* addButton (const char16* title, uint32 sizeMode, uint32 flags);
	ULabel* addLabel (int32 w, const char16* text, uint32 sizeMode);
	/** As wide as the text in the scheme's label font. */
	ULabel* addLabel (const char16* text, uint32 sizeMode);
	/** The target (may be null) becomes the value's target when the value
	 * has none; the next line follows. */
	UTextEdit* addTextEdit (int32 w, uint32 style, CmObject* target, UValue* value, uint32 sizeMode);
	UTextEdit* addTextEdit (uint32 style, CmObject* target, UValue* value, uint32 sizeMode);
	UStringList* addStringList (int32 w, int32 h);
	UStringList* addStringList (int32 h);
	UFrame* addFrame (int32 w, int32 h, int32 style, const char16* title);
	UFrame* addFrame (int32 h, int32 style, const char16* title);
	/** A separator across the bounds half a spacing below the line top. */
	UView* addSeparator ();

	/** Gives every view the largest of minWidth and their widths (moving
	 * right edges), adds them to the parent when given, and answers the
	 * largest right edge reached. */
	static int32 equalizeWidths (const std::vector<UView*>& views, UView* parent, int32 minWidth);

	const URect& getBounds () const { return bounds; }
	int32 getX () const { return x; }
	int32 getY () const { return y; }
	int32 getLineHeight () const { return lineHeight; }
	int32 getSpacing () const { return spacing; }
	uint16 getAlignment () const { return alignment; }

private:
	URect bounds;
	int32 x = 0;
	int32 y = 0;
	int32 lineHeight = 0;
	int32 spacing = 0;
	int32 savedY = -1;
	uint16 alignment = kLeft;
	UView* parent = nullptr;

	void resetX ();
	int32 metric (int32 index) const;
	int32 fullWidth () const { return bounds.getWidth () - 2 * spacing; }
	/** Size mode, then the parent: the view as the caller should see it. */
	template <class View> View* adopt (View* view, uint32 sizeMode);
};

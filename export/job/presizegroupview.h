// The export dialog's resize group: a container that stacks its children
// one after another (a column, or a row) and, when it changes size, hands
// the extra size out in equal shares to the children that may grow (in a
// column those attached at top and bottom, in a row at left and right),
// moves the children behind them, lets children attached on the other axis
// follow it (stretching when attached at both ends, else moving), and fits
// itself around its children.
//
// Threads: main thread only.
#pragma once

#include "ui/views/uview.h"

#include <vector>

class PResizeGroupView : public UView
{
public:
	DECLARE_CMCLASS (PResizeGroupView, UView)

	/** A column (the dialog's) unless asked for a row. */
	explicit PResizeGroupView (const URect& frame = URect (), bool column = true);
	PResizeGroupView (const PResizeGroupView& other);

	/** Places the child behind the one before it and remembers its frame;
	 * false when the view cannot be inserted. */
	bool insertView (int32 index, UView* view) override;
	/** Lays the children out for the new size (not by their size modes). */
	void clientSizeChanged (const URect& oldClient) override;
	/** The group's frame becomes the union of its children's. */
	void fitToChildren ();
	/** The reference size is the frame at the first attach. */
	bool attached (UView* newParent) override;

	bool isColumn () const { return column; }
	const URect& getReferenceFrame () const { return reference; }

private:
	std::vector<UView*> growing; ///< borrowed: children
	std::vector<URect> childFrames;
	URect reference;
	bool column = true;
	bool layingOut = false;

	void layout ();
	void takeFrame (const URect& newFrame);
};

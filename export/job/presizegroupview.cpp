/*
 * Lays child views out in a row or column and shares out the size the group has gained or lost
 * against a reference frame. Inserting a view places it behind its predecessor and records that
 * frame; each layout starts again from the recorded frames, so rounding does not build up over
 * repeated resizes. Afterwards the group takes the frame its children cover, with layingOut
 * keeping that change from starting another layout.
 */
#include "export/job/presizegroupview.h"

#include <algorithm>

DEFINE_FCLASS (PResizeGroupView, &UView::metaClass, 0);

PResizeGroupView::PResizeGroupView (const URect& frame, bool column) : UView (frame), column (column)
{
	// The group lays its children out itself.
	setFlag (kLayoutSuspended, true);
}

PResizeGroupView::PResizeGroupView (const PResizeGroupView& other)
: UView (other), childFrames (other.childFrames), reference (other.reference), column (other.column)
{
	// A copy has no children of its own: none grows.
	setFlag (kLayoutSuspended, true);
}

bool PResizeGroupView::insertView (int32 index, UView* view)
{
	// Also refuses a view that contains this group, which would close a loop in the view tree. An
	// index equal to the child count appends.
	if (!view || view == this || view->getParent () || view->containsView (this) || index < 0 || index > countChildren ())
		return false;
	// The view's own position counts as a gap after its predecessor: in a row, 5 to 45 behind a
	// right edge of 100 becomes 105 to 145.
	URect frame (view->getFrame ());
	if (index > 0)
	{
		const URect& previous = getChildren ()[index - 1]->getFrame ();
		if (column)
		{
			frame.top += previous.bottom;
			frame.bottom += previous.bottom;
		}
		else
		{
			frame.left += previous.right;
			frame.right += previous.right;
		}
		view->setFrame (frame, false);
	}
	const uint32 mode = view->getSizeMode ();
	const uint32 grows = column ? (kAttachTop | kAttachBottom) : (kAttachLeft | kAttachRight);
	// Only a view attached at both ends of the group's direction grows; one attachment is not
	// enough.
	if ((mode & grows) == grows)
		growing.push_back (view);
	childFrames.insert (childFrames.begin () + std::min<size_t> (index, childFrames.size ()), frame);
	if (!UView::insertView (index, view))
	{
		growing.erase (std::remove (growing.begin (), growing.end (), view), growing.end ());
		// The list is one longer now, so clamping to size minus one finds the slot the insert
		// above used.
		childFrames.erase (childFrames.begin () + std::min<size_t> (index, childFrames.size () - 1));
		return false;
	}
	return true;
}

void PResizeGroupView::clientSizeChanged (const URect& oldClient)
{
	layout ();
	UView::clientSizeChanged (oldClient); // the subviews stay as laid out: only the notice
}

void PResizeGroupView::layout ()
{
	// Without a growing child nothing is laid out, not even across the group's direction.
	if (layingOut || growing.empty ())
		return;
	const URect& current = getFrame ();
	// A first layout without a reference sees no extra size and leaves the recorded sizes as they
	// are.
	if (reference.isEmpty ())
		reference = current;
	// Negative when the group has shrunk; the children then get smaller by the same path.
	const int32 extraWidth = current.getWidth () - reference.getWidth ();
	const int32 extraHeight = current.getHeight () - reference.getHeight ();
	const int32 count = static_cast<int32> (growing.size ());
	// A row shares as a fraction, a column in whole units.
	const double share = column ? double (extraHeight / count) : double (extraWidth) / count;
	double offset = 0;
	Rect united;
	const std::vector<UView*>& children = getChildren ();
	for (size_t i = 0; i < children.size () && i < childFrames.size (); i++)
	{
		UView* child = children[i];
		URect frame (childFrames[i]);
		const int32 shift = static_cast<int32> (offset);
		if (column)
		{
			frame.top += shift;
			frame.bottom += shift;
		}
		else
		{
			frame.left += shift;
			frame.right += shift;
		}
		if (std::find (growing.begin (), growing.end (), child) != growing.end ())
		{
			if (column)
				frame.bottom += static_cast<int32> (share);
			else
				frame.right += static_cast<int32> (share);
			// The cast drops any fraction, in a row too: 10 extra over three growing children
			// widens each by 3, shifts what follows them by 3, 6 and 9, and leaves 1 unused.
			offset += static_cast<int32> (share);
		}
		// Across the direction, attachment to both sides stretches the child, to the far side
		// alone moves it, and otherwise it stays.
		const uint32 mode = child->getSizeMode ();
		if (column && (mode & kAttachRight))
		{
			if (mode & kAttachLeft)
				frame.right += extraWidth;
			else
			{
				frame.left += extraWidth;
				frame.right += extraWidth;
			}
		}
		else if (!column && (mode & kAttachBottom))
		{
			if (mode & kAttachTop)
				frame.bottom += extraHeight;
			else
			{
				frame.top += extraHeight;
				frame.bottom += extraHeight;
			}
		}
		if (frame.differs (child->getFrame ()))
			child->setFrame (frame, true);
		united.unite (frame);
	}
	// Child frames are relative to the group, so its origin is added: children covering 0 to 300
	// in a group at 20 give 20 to 320.
	takeFrame (URect (united.left + current.left, united.top + current.top, united.right + current.left,
	                  united.bottom + current.top));
}

// Uses the children's present frames, not the recorded ones, and leaves the reference alone.
void PResizeGroupView::fitToChildren ()
{
	Rect united;
	for (UView* child : getChildren ())
		united.unite (child->getFrame ());
	const URect& current = getFrame ();
	takeFrame (URect (united.left + current.left, united.top + current.top, united.right + current.left,
	                  united.bottom + current.top));
}

void PResizeGroupView::takeFrame (const URect& newFrame)
{
	if (!newFrame.differs (getFrame ()))
		return;
	// Setting the frame can come back through clientSizeChanged; the flag makes layout return
	// there, so the children are not shifted again.
	layingOut = true;
	if (UView* parent = getParent ())
		parent->setChildFrame (this, newFrame, true);
	else
		setFrame (newFrame, true);
	layingOut = false;
}

bool PResizeGroupView::attached (UView* newParent)
{
	if (!UView::attached (newParent))
		return false;
	// Only an empty reference is filled, so attaching again later keeps the first size as the
	// base.
	if (reference.isEmpty ())
		reference = getFrame ();
	return true;
}

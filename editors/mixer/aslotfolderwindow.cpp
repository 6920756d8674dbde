/*
 * Builds one ASlotView for each slot of a folder, straight into the window or, for long racks,
 * into a list that a scroll view shows. The constructor's order matters: relayout sizes the list
 * first, since the window's frame and the scroller are then taken from it. watchSlots makes the
 * window a dependent of the slots, and their messages reach updateFrom, which stacks the views
 * again through relayout.
 */
#include "editors/mixer/aslotfolderwindow.h"

#include "mixer/aslotfolder.h"
#include "mixer/aslotview.h"

#include "ui/views/uscrollview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (ASlotFolderWindow, &UBaseView::metaClass, 0);

namespace
{
/** Room for the scroll bar beside a scrolling rack's list. */
constexpr int32 kScrollBar = 16;
} // namespace

ASlotFolderWindow::ASlotFolderWindow (ASlotFolder* owner, const char16* title)
: UBaseView (URect (0, 0, 150, 150), kWindowStyle, title), folder (owner)
{
	// A missing or empty folder leaves the bare 150 by 150 window, since the template is chosen
	// from slot 0.
	if (!folder || folder->count () == 0)
		return;
	const char8* templateName = templateForKind (folder->getSlot (0)->getKind ());
	const int32 count = folder->count ();
	UView* container = this;
	if (count >= kScrollingSlots)
	{
		list = new UView (URect (0, 0, 10, 10));
		container = list;
	}
	// Ends as the height of the lowest view, at least 1, so neither the scroll step nor the shown
	// height can become 0.
	int32 smallest = 1000;
	for (int32 i = 0; i < count; i++)
	{
		auto* view = new ASlotView (URect (0, 0, 10, 10), folder->getSlot (i), templateName);
		container->addView (view);
		smallest = std::min (smallest, std::max (1, view->getHeight ()));
	}
	watchSlots (true);
	relayout ();
	if (list)
	{
		// The window shows a dozen slot views and scrolls one at a time.
		const int32 width = list->getWidth () + kScrollBar;
		// Seventeen views of 22 make a list 374 high, of which the window shows 12 * 22 = 264.
		const int32 height = std::min (list->getHeight (), smallest * kShownSlots);
		URect frame = getFrame ();
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
		setFrame (frame, false);
		scroller = new UScrollView (URect (0, 0, width, height), UScrollView::kVScroll, list, 0);
		scroller->setScrollStep (0, smallest);
		scroller->setFlag (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom, true);
		addView (scroller);
	}
}

ASlotFolderWindow::~ASlotFolderWindow ()
{
	watchSlots (false);
}

const char8* ASlotFolderWindow::templateForKind (int32 kind)
{
	switch (kind)
	{
		case ASlot::kInstrumentKind2: return "KPXInstrument2Slot";
		case ASlot::kInstrumentKind: return "KPXInstrumentSlot";
		case ASlot::kSendKind: return "KPXSendSlot";
		default: return "KPXInsertSlot";
	}
}

void ASlotFolderWindow::watchSlots (bool on)
{
	for (int32 i = 0; folder && i < folder->count (); i++)
		if (on)
			folder->getSlot (i)->addDependent (this);
		else
			folder->getSlot (i)->removeDependent (this);
}

void ASlotFolderWindow::relayout ()
{
	UView* container = list ? list : this;
	int32 top = 0;
	int32 right = 0;
	for (int32 i = 0; i < container->countChildren (); i++)
	{
		UView* view = container->getChildAt (i);
		if (!FCast<ASlotView> (view))
			continue;
		URect frame = view->getFrame ();
		const int32 height = frame.getHeight ();
		frame.top = top;
		frame.bottom = top + height;
		view->setFrame (frame, false);
		top = frame.bottom;
		right = std::max (right, frame.right);
	}
	// A stack without slot views still gets a frame of 1 by 1. With a list only the list is
	// resized here; the window keeps its size.
	URect frame = container->getFrame ();
	frame.right = frame.left + std::max (right, 1);
	frame.bottom = frame.top + std::max (top, 1);
	if (list)
		list->setFrame (frame, false);
	else if (!scroller)
		setFrame (frame, false);
}

void ASlotFolderWindow::updateFrom (CmObject* sender, int32 message)
{
	auto* slot = FCast<ASlot> (sender);
	// Messages from slots of another folder, or from other senders, go on to the base class.
	if (slot && folder && slot->getFolder () == folder)
	{
		if (message == 2)
			slot->removeDependent (this);
		else if (message == ASlotChange::kTapTarget || message == ASlotChange::kPluginAssigned ||
		         message == ASlotChange::kPluginRemoved)
			relayout ();
		return;
	}
	UBaseView::updateFrom (sender, message);
}

/*
 * Wraps a tree or folder viewer in a scroll view and forwards requests to it. The viewer is not
 * stored separately: it is looked up as the scroll view's client and cast on each call, so a view
 * without a fitting client answers null, false or does nothing. Points arrive in this view's
 * coordinates and are converted before the viewer sees them. Constructors hand the viewer to the
 * base first and install the column header afterwards, because the header needs the client in
 * place.
 */
#include "framework/tree/gtreeview.h"

#include "framework/tree/gfolderviewer.h"
#include "framework/tree/gtreeviewer.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucolumnview.h"

// Two FUnknown bases (the scroll view's): the factory hands out the FObject face.
MetaClass GTreeViewBase::metaClass (
    "GTreeViewBase", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeViewBase); }, nullptr,
    &UScrollView::metaClass, 1);
MetaClass GTreeView::metaClass (
    "GTreeView", [] () -> FUnknown* { return static_cast<FObject*> (new GTreeView); }, nullptr,
    &GTreeViewBase::metaClass, 1);
MetaClass GFolderView::metaClass (
    "GFolderView", [] () -> FUnknown* { return static_cast<FObject*> (new GFolderView); }, nullptr,
    &GTreeViewBase::metaClass, 1);

GTreeViewBase::GTreeViewBase (const URect& rect, uint64 style, int32 options)
: UScrollView (rect, style | kTransparent, nullptr, -1)
{
}

GTreeViewBase::GTreeViewBase (const URect& rect, uint64 style, UView* target)
: UScrollView (rect, style | kTransparent, target, -1)
{
}

GTreeViewerBase* GTreeViewBase::getViewer () const
{
	return FCast<GTreeViewerBase> (getClientView ());
}

void GTreeViewBase::showColumnHeader (bool show)
{
	// Runs even when no header is wanted, since the early return comes after it.
	updateClientRect ();
	GTreeViewerBase* viewer = getViewer ();
	if (!show || !viewer)
		return;
	if (!viewer->getColumnList ())
	{
		// The local pointer drops its reference at the end of this block, so the header below
		// takes the list from the viewer.
		auto list = adoptPtr (new UColumnList (3));
		viewer->setColumnList (list.get ());
	}
	setStyle (getStyle () | kMoveTitle);
	auto* header = new UColumnView (URect (0, 0, getWidth (), getTitleHeight ()), viewer->getColumnList (), viewer);
	// A header the scroll view did not accept has no other owner and is released here.
	if (!setTitleView (header))
		header->release ();
}

void GTreeViewBase::setColumns (UColumnList* list)
{
	if (auto* header = FCast<UColumnView> (getTitleView ()))
		header->setColumnList (list);
	if (GTreeViewerBase* viewer = getViewer ())
		viewer->setColumnList (list);
}

bool GTreeViewBase::toClient (const UPoint& where, UPoint& out) const
{
	UView* client = getClientView ();
	if (!client)
		return false;
	// Window coordinates are the common ground between the two views. The output is overwritten
	// even when the point turns out to lie outside the client.
	out = where;
	localToWindow (out);
	client->windowToLocal (out);
	return URect (0, 0, client->getWidth (), client->getHeight ()).contains (out);
}

bool GTreeViewBase::entryAt (const UPoint& where, GTreeEntry** entry, int32* row)
{
	UPoint local;
	GTreeViewerBase* viewer = getViewer ();
	// The order matters: toClient fills the local point that the viewer's hit test then reads.
	return viewer && toClient (where, local) && viewer->entryAtPoint (local, entry, row);
}

bool GTreeViewBase::clickExpandBoxAt (const UPoint& where)
{
	UPoint local;
	auto* viewer = FCast<GTreeViewer> (getClientView ());
	return viewer && toClient (where, local) && viewer->clickExpandBoxAt (local);
}

GTreeEntry* GTreeViewBase::getCurrentEntry () const
{
	auto* viewer = FCast<GTreeViewer> (getClientView ());
	return viewer ? viewer->getCurrentEntry () : nullptr;
}

bool GTreeViewBase::setFrame (const URect& newFrame, bool invalidate)
{
	// Copied before the base call, which changes the frame. A pure move skips the update below;
	// going from 200 x 100 to 200 x 150 passes true for the height change, and going to 250 x 100
	// passes false.
	const URect old (getFrame ());
	const bool answer = UScrollView::setFrame (newFrame, invalidate);
	const bool resized = old.getWidth () != newFrame.getWidth () || old.getHeight () != newFrame.getHeight ();
	if (answer && resized && isAttached ())
		if (GTreeViewerBase* viewer = getViewer ())
			viewer->updateContentSize (false, old.getHeight () != newFrame.getHeight ());
	return answer;
}

//------------------------------------------------------------------------
GTreeView::GTreeView (const URect& rect, GTreeInformer* informer, int32 flags, uint64 style, int32 options)
: GTreeViewBase (rect, style | uint64 (flags & 0x4),
                 new GTreeViewer (URect (0, 0, rect.getWidth (), rect.getHeight ()), informer, flags))
{
	if (flags & 0x4)
		showColumnHeader (true);
	if (flags & GTreeViewerBase::kTransparent)
		setStyle (getStyle () | kTransparentContent);
}

GTreeViewer* GTreeView::getTreeViewer () const
{
	return FCast<GTreeViewer> (getClientView ());
}

//------------------------------------------------------------------------
GFolderView::GFolderView (const URect& rect, GTreeInformer* informer, uint64 style, int32 options)
: GTreeViewBase (rect, style | kTransparent, new GFolderViewer (URect (0, 0, rect.getWidth (), rect.getHeight ()), informer))
{
	if (style & kTitle)
		showColumnHeader (true);
}

GFolderView::GFolderView (const URect& rect, GTreeViewerBase* linked, uint64 style, int32 options)
: GTreeViewBase (rect, style | kTransparent, new GFolderViewer (URect (0, 0, rect.getWidth (), rect.getHeight ()), linked))
{
	if (style & kTitle)
		showColumnHeader (true);
}

// A null tree view, or one whose client is no tree viewer, leads to the linked constructor with a
// null viewer.
GFolderView::GFolderView (const URect& rect, GTreeViewBase* treeView, uint64 style, int32 options)
: GFolderView (rect, treeView ? treeView->getViewer () : nullptr, style, options)
{
}

GFolderViewer* GFolderView::getFolderViewer () const
{
	return FCast<GFolderViewer> (getClientView ());
}

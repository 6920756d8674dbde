// Tree views: the scroll views a window places around a tree viewer
// (framework/tree/gtreeviewer.h), with an optional column header over the
// viewer's column list. Other parts create trees through GTreeView and talk
// to the viewer through the forwarding operations. Main thread only.
#pragma once

#include "ui/views/uscrollview.h"

class GFolderViewer;
class GTreeEntry;
class GTreeInformer;
class GTreeViewer;
class GTreeViewerBase;
class UColumnList;

class GTreeViewBase : public UScrollView
{
public:
	DECLARE_CMCLASS (GTreeViewBase, UScrollView)

	GTreeViewBase () = default;
	/** The scroll view with the style plus kTransparent, no client yet. */
	GTreeViewBase (const URect& rect, uint64 style, int32 options);
	GTreeViewBase (const GTreeViewBase& other) = default;

	GTreeViewerBase* getViewer () const;
	/** Installs a column header over the client's column list (made when it
	 * has none); false when the style has no title. */
	void showColumnHeader (bool show);
	/** The header and the client take the list. */
	void setColumns (UColumnList* list);
	/** The entry and row at a point of this view (each only when asked). */
	bool entryAt (const UPoint& where, GTreeEntry** entry, int32* row);
	bool clickExpandBoxAt (const UPoint& where);
	/** The client tree viewer's current entry. */
	GTreeEntry* getCurrentEntry () const;

	/** The client's content size follows the frame (rows counted again when
	 * the height changed). */
	bool setFrame (const URect& newFrame, bool invalidate) override;

protected:
	/** The scroll view around the target (taken over). */
	GTreeViewBase (const URect& rect, uint64 style, UView* target);
	/** The point in the client's coordinates; false outside it. */
	bool toClient (const UPoint& where, UPoint& out) const;
};

class GTreeView : public GTreeViewBase
{
public:
	DECLARE_CMCLASS (GTreeView, GTreeViewBase)

	GTreeView () = default;
	/** A tree viewer with the flags as client (flag 0x4 shows the column
	 * header; 0x4000 makes the view transparent). */
	GTreeView (const URect& rect, GTreeInformer* informer, int32 flags, uint64 style = 0, int32 options = 0);
	GTreeView (const GTreeView& other) = default;

	GTreeViewer* getTreeViewer () const;
};

/** The scroll view around a folder viewer (framework/tree/gfolderviewer.h):
 * the style with the transparent bit, the viewer of the view's size as
 * client, the column header with style bit 0x4. */
class GFolderView : public GTreeViewBase
{
public:
	DECLARE_CMCLASS (GFolderView, GTreeViewBase)

	GFolderView () = default;
	/** A folder viewer of its own, unlinked. */
	GFolderView (const URect& rect, GTreeInformer* informer, uint64 style, int32 options = 0);
	/** A folder viewer linked to the viewer. */
	GFolderView (const URect& rect, GTreeViewerBase* linked, uint64 style, int32 options = 0);
	/** A folder viewer linked to the tree view's client. */
	GFolderView (const URect& rect, GTreeViewBase* treeView, uint64 style, int32 options = 0);
	GFolderView (const GFolderView& other) = default;

	GFolderViewer* getFolderViewer () const;
};

// The explorer: a tree view and a folder view side by side with a movable
// separator between them, the folder view showing the contents of the
// tree's current folder (framework/tree/gfolderviewer.h), optionally under a
// title that reads "Viewing: " and the folder's path. Main thread only.
#pragma once

#include "ui/views/uview.h"

class GFolderView;
class GFolderViewer;
class GTreeInformer;
class GTreeView;
class USeparatorView;

/** "Viewing: " and the path of the folder viewer's folder. */
class GFolderTitleView : public UView
{
public:
	DECLARE_CMCLASS (GFolderTitleView, UView)

	GFolderTitleView () = default;
	/** Follows the viewer (a reference) and shows its folder's path. */
	GFolderTitleView (const URect& rect, GFolderViewer* viewer);
	GFolderTitleView (const GFolderTitleView& other);
	~GFolderTitleView () override;

	/** The view's name becomes the shown folder's path (display names from
	 * the root, separated by "\"); a path that cannot be built (an entry
	 * without a name) leaves it. */
	void updateTitle ();
	/** "Viewing: " and the name in the scheme's font 1. */
	void draw (const URect& area) override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	GFolderViewer* viewer = nullptr; ///< counted, followed
};

class GExplorerView : public UView
{
public:
	DECLARE_CMCLASS (GExplorerView, UView)

	GExplorerView () = default;
	/** The tree pane (treeWidth wide, else half the width; with a column
	 * title it has a header of one column so titled), the folder pane linked
	 * to it (20 pixels lower with the title), the title and the separator. */
	GExplorerView (const URect& rect, GTreeInformer* informer, const char16* columnTitle, bool withTitle,
	               int32 treeWidth, int32 options = 0);
	/** No subviews, as any view's copy. */
	GExplorerView (const GExplorerView& other) : UView (other) {}

	GTreeView* getTreeView () const { return treeView; }
	GFolderView* getFolderView () const { return folderView; }
	GFolderTitleView* getTitleView () const { return titleView; }
	USeparatorView* getSeparator () const { return separator; }

private:
	// Subviews: the view owns them.
	GTreeView* treeView = nullptr;
	GFolderView* folderView = nullptr;
	GFolderTitleView* titleView = nullptr;
	USeparatorView* separator = nullptr;
};

/*
 * Builds an explorer from two linked panes: a tree view on the left and, in a container on the
 * right, a folder view with an optional title strip above it. The folder view is made from the
 * tree view, and the title follows the folder viewer inside the folder view, so the panes have to
 * be made in that order. When the folder viewer announces a change, updateFrom rebuilds the path,
 * keeps it as the view's name and repaints; draw only reads that name.
 */
#include "framework/tree/gexplorerview.h"

#include "framework/tree/gfolderviewer.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/translation/utranslator.h"
#include "ui/views/useparatorview.h"

DEFINE_FCLASS (GFolderTitleView, &UView::metaClass, 1);
DEFINE_FCLASS (GExplorerView, &UView::metaClass, 1);

//------------------------------------------------------------------------
// GFolderTitleView
//------------------------------------------------------------------------
GFolderTitleView::GFolderTitleView (const URect& rect, GFolderViewer* folderViewer) : UView (rect), viewer (folderViewer)
{
	if (viewer)
	{
		viewer->addRef ();
		viewer->addDependent (this);
	}
	updateTitle ();
}

GFolderTitleView::GFolderTitleView (const GFolderTitleView& other) : UView (other), viewer (other.viewer)
{
	if (viewer)
	{
		viewer->addRef ();
		viewer->addDependent (this);
	}
}

GFolderTitleView::~GFolderTitleView ()
{
	// Following ends before the reference is given up, because the release may destroy the viewer.
	if (viewer)
	{
		viewer->removeDependent (this);
		viewer->release ();
	}
}

void GFolderTitleView::updateTitle ()
{
	GTreeEntry* folder = viewer ? viewer->getFolder () : nullptr;
	GTree* tree = viewer ? viewer->getTree () : nullptr;
	String path;
	// Without a folder, a tree or a complete path the old name stays and nothing is repainted.
	if (!folder || !tree || !tree->getEntryPath (folder, path, u'\\'))
		return;
	setName (path.text16 ());
	// The repaint starts at x 50, so the leftmost part of the strip, where the fixed word begins,
	// is left alone.
	invalidateRect (URect (50, 0, getWidth (), getHeight ()));
}

void GFolderTitleView::draw (const URect& area)
{
	{
		UDrawPort port (this);
		UScheme* scheme = getScheme ();
		if (UBrush* brush = getBackground ())
		{
			port.setBrush (*brush);
			port.drawRect (area);
		}
		if (scheme)
		{
			URect frame (0, 0, getWidth () + 1, getHeight ());
			frame.inset (1);
			scheme->drawFrame3D (port, frame, false);
		}
		String text (translateText16 (u"Viewing: "));
		text.append (getName ());
		// The client rectangle: two pixels in from the frame, one on the right.
		URect client (2, 2, getWidth () - 1, getHeight () - 2);
		if (scheme)
		{
			client.left += scheme->getSize (0);
			port.setFont (scheme->getFont (1));
		}
		port.drawString (text.text16 (), client, kTextLeft, 0);
	}
	UView::draw (area);
}

void GFolderTitleView::updateFrom (CmObject* sender, int32 message)
{
	// Any message of the viewer but its destruction may mean another folder;
	// GFolderViewer::setFolder, for one, announces with message 1.
	if (sender && sender == viewer && message != kDestroyed)
	{
		updateTitle ();
		return;
	}
	UView::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// GExplorerView
//------------------------------------------------------------------------
GExplorerView::GExplorerView (const URect& rect, GTreeInformer* informer, const char16* columnTitle, bool withTitle,
                              int32 treeWidth, int32 options)
: UView (rect)
{
	const int32 w = getWidth ();
	const int32 h = getHeight ();
	// A width of 500 with treeWidth 200 gives a tree of 200 and a folder pane of 300; with
	// treeWidth 0 both get 250.
	const int32 left = treeWidth > 0 ? treeWidth : w / 2;
	const int32 right = treeWidth > 0 ? w - treeWidth : w / 2;
	const bool titled = columnTitle != nullptr;

	treeView = new GTreeView (URect (0, 0, left, h), informer, titled ? 5 : 1, 100355, options);
	if (titled)
	{
		// One column, shared by the tree viewer and the header.
		auto list = adoptPtr (new UColumnList (3));
		list->addColumn (50, columnTitle);
		treeView->setColumns (list.get ());
	}

	const uint64 folderStyle = withTitle ? (titled ? 100359 : 100355) : (titled ? 21 : 17);
	// The rectangle is relative to the container, so it starts at x 0; a title takes the top 20
	// pixels.
	const URect folderRect = withTitle ? URect (0, 20, right, h) : URect (0, 0, right, h);
	folderView = new GFolderView (folderRect, static_cast<GTreeViewBase*> (treeView), folderStyle, options);
	folderView->setSizeMode (0xF00);

	auto* container = new UView (URect (left, 0, w, h));
	container->addView (folderView);
	if (withTitle)
	{
		titleView = new GFolderTitleView (URect (0, 0, right, 20), folderView->getFolderViewer ());
		titleView->setSizeMode (0x700);
		container->addView (titleView);
	}
	separator = new USeparatorView (treeView, container, USeparatorView::kSimple, nullptr, -1);
	addView (treeView);
	addView (container);
	addView (separator);
}

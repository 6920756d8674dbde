// The window browser: every open window of the application as a tree (the
// desktop's windows and the windows each owns), with buttons that activate,
// minimize, restore and close one, several or all windows.
//
// GWindowsInformer makes its own tree, rooted at the desktop, and hears the
// desktop: any window opened, closed or retitled rebuilds the tree, fully
// expanded, and empties every viewer's selection and focus. The view holds
// the informer; the window (this program: non-modal, only one at a time,
// found by class name) or the modal dialog holds the view. The window
// remembers its size and place in the settings group "GWindowsBrowser".
//
// Main thread only.
#pragma once

#include "framework/tree/gtreeinformer.h"
#include "ui/controls/utaggedbuttons.h"
#include "ui/views/udialog.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"

class UStringListValue;
class UValue;

class GWindowsInformer : public GTreeInformer
{
public:
	DECLARE_ABSTRACT_CMCLASS (GWindowsInformer, GTreeInformer)

	/** Its own tree on the desktop, expanded; a dependent of the desktop. */
	GWindowsInformer ();
	GWindowsInformer (const GWindowsInformer& other) = delete;
	~GWindowsInformer () override;

	/** The desktop changed: the tree is listed anew. */
	void updateFrom (CmObject* sender, int32 message) override;
	const char16* getObjectName (CmObject* object) override;
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override { return -1; }
	/** A double click (mode 1) on a window activates it. */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	/** The desktop's windows, or the windows a window owns. */
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;

	/** Empties the tree and lists every window again. */
	void rebuild ();

private:
	CmObject* desktop = nullptr; ///< the one it depends on (not counted)
};

class GWindowsBrowserView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (GWindowsBrowserView, UView)

	enum Tags : int32
	{
		kMinimize = 1000,
		kRestore = 1001,
		kCloseWindows = 1002,
		kCascadeSwitch = 1003,
		kActivate = 1004,
	};
	enum Mode : int32
	{
		kSelected = 0,
		kCascaded = 1,
		kAll = 2,
	};

	/** The tree, the button column and (kind 0 only) "Activate". */
	explicit GWindowsBrowserView (const URect& rect, bool withActivate = false);
	GWindowsBrowserView (const GWindowsBrowserView& other) = delete;
	~GWindowsBrowserView () override;

	GWindowsInformer* getInformer () const { return informer; }
	UStringListValue* getModeValue () const { return modeValue; }
	/** The button's value of the tag (borrowed), or null. */
	UValue* getButtonValue (int32 tag) const;

	/** A pressed button (message 1): see the tags. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** What the buttons of the mode act on: every window of the tree (mode
	 * "All"), else the selected windows, in order. */
	void collectWindows (std::vector<UWindow*>& windows);

private:
	GWindowsInformer* informer = nullptr;       ///< owned
	UStringListValue* modeValue = nullptr;      ///< the toggle holds it
	UTaggedButtons buttons;

	void act (int32 tag);
};

class GWindowsBrowserWindow : public UDocWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (GWindowsBrowserWindow, UDocWindow)

	/** Centred (no place stored yet) or at the stored place and size;
	 * opens itself. */
	GWindowsBrowserWindow ();
	/** Stores its size and place. */
	~GWindowsBrowserWindow () override;

	GWindowsBrowserView* getBrowserView () const { return view; }
	/** OK and Cancel close the window. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Brings the open browser window to the front, else opens one. */
	static GWindowsBrowserWindow* show ();

private:
	GWindowsBrowserView* view = nullptr; ///< a subview
};

class GWindowsBrowserDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (GWindowsBrowserDialog, UModalDialog)

	GWindowsBrowserDialog ();
	~GWindowsBrowserDialog () override = default;

	GWindowsBrowserView* getBrowserView () const { return view; }
	/** OK posts "Activate" to the first selected window; OK and Cancel
	 * close the dialog. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	GWindowsBrowserView* view = nullptr; ///< a subview
};

namespace GWindowsBrowser {
/** What the window menu's item does: with an application kind number other
 * than 0 the non-modal window (show), else the modal dialog, run and
 * released. */
void open (int32 applicationKind);
} // namespace GWindowsBrowser

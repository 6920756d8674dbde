// Native menus on GTK: a UMenu becomes a GtkMenu, a UMenuBar a GtkMenuBar
// shown above the content of the window it is attached to (the
// application's own bar, attached to no window, is kept but shown nowhere),
// and every attached item a native item that keeps its framework item.
// Native items are found through a map from framework items, never by
// position. Key codes are only shown beside the titles: keys reach the
// framework through the content view. A menu's items are validated as it
// shows; a popup runs a nested loop until the menu is deactivated. The
// standard Undo and Redo items ("kUndoMenuItem", "kRedoMenuItem") belong to
// a text editor of ours while its text view has the focus in the active
// window, or to a one-line field while its entry has it: they show its own history's title and state then, and choosing
// one undoes or redoes there instead of reaching the item's target. The
// standard Cut, Copy, Paste, Delete and Select All items ("kCutMenuItem",
// "kCopyMenuItem", "kPasteMenuItem", "kDeleteMenuItem",
// "kSelectAllMenuItem") are enabled and performed there likewise; a table
// maps every standard item name to the platform action it stands for.
// Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/platform/iplatformmenu.h"

#include <vector>

class DesktopWindow;

typedef struct _GtkWidget GtkWidget;
typedef struct _GMainLoop GMainLoop;

class UMenuBar;

class DesktopMenu : public CmObject, public IPlatformMenu
{
public:
	DECLARE_ABSTRACT_CMCLASS (DesktopMenu, CmObject)

	/** A GtkMenu for a menu, a GtkMenuBar for a bar. */
	DesktopMenu (CmObject* owner, bool bar);
	~DesktopMenu () override;

	/** The platform menu when it is a desktop one, else null. */
	static DesktopMenu* fromPlatform (IPlatformMenu* menu);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool insertItem (UMenuItem* item, int32 index, UMenuItem* before) override;
	bool removeItem (UMenuItem* item, int32 index) override;
	bool updateItem (UMenuItem* item, int32 kind) override;
	UMenuItem* popup (UMenu* menu, const UPoint& where, UControl* control) override;
	void markItem (UMenuItem* item, int32 index) override;
	void finishBuild () override;
	void attachToWindow (UWindow* window) override;
	void refresh (UWindow* window) override;
	void setUpdating (bool on) override {}
	void updateMenu (UMenu* menu) override;
	void setBlocked (bool on) override;
	int32 getId () override { return 0; }
	bool isMenu (void* nativeMenu) override { return nativeMenu == native; }

	/** The GtkMenu or GtkMenuBar. */
	GtkWidget* getNative () const { return native; }
	/** The native item of a framework item; null when it has none. */
	GtkWidget* getNativeItem (const UMenuItem* item) const;
	bool isBar () const { return bar; }
	/** Whether a popup of this menu runs. */
	bool isPoppedUp () const { return poppedUp; }
	/** Whether a popup of ours runs over the window: it holds the keyboard
	 * grab, and GTK tells the window it is inactive while the popup shows. */
	static bool popsUpOver (const DesktopWindow* window);
	/** Ends every running popup as Escape would, from the main loop's next
	 * pass (the platform's cancel key; a key handler of the popup itself may
	 * ask). */
	static void cancelPopups ();

private:
	struct Entry
	{
		UMenuItem* item;   // borrowed: the model takes it out before it goes
		GtkWidget* widget; // referenced
	};

	CmObject* owner; // the UMenu or UMenuBar (borrowed: it owns this)
	GtkWidget* native = nullptr;
	std::vector<Entry> entries;
	bool bar;
	bool poppedUp = false;
	bool deactivated = false;
	GMainLoop* loop = nullptr;
	UMenuItem* defaultItem = nullptr; // borrowed, looked up before use
	UMenuItem* chosen = nullptr;      // referenced

	Entry* find (const UMenuItem* item);
	GtkWidget* makeItem (UMenuItem* item);
	bool applyAspect (UMenuItem* item, GtkWidget* widget, int32 kind);
	void keepHelpLast ();
	void validate (bool forPopup = false);
	/** The standard Undo or Redo item as the focused text view shows it. */
	void showUndoState (UMenuItem* item, bool redo);
	void choose (UMenuItem* item);
	static void destroyItem (GtkWidget* widget);

	static void onActivate (GtkWidget* widget, void* data);
	static void onShow (GtkWidget* widget, void* data);
	static void onDeactivate (GtkWidget* widget, void* data);
};

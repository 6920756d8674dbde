// The menu bar: the top of a menu tree, shown as the application's bar or
// as the bar of a window. It binds its menus to a platform bar while
// attached, addresses menus by path ("File/Import"), and keeps the windows
// menu: Minimize and Zoom (and, outside window mode 1, Close All, Minimize
// All, Restore All and the window browser), then one entry per open window
// (at most ten; later windows wait until a listed one closes). It answers
// the window commands as menu messages and as "Windows" actions.
//
// The bar holds one reference to each menu; the window it is attached to is
// borrowed. Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/menus/umenu.h"

class CmArray;
class CmContainer;
class CmLinkedList;
class FMessage;
class IMenuBar;
class IPlatformMenu;
class UMenu;
class UMenuItem;
class UWindow;
struct UKeyCode;

/** The windows menu of a bar: window entries after the command items, and
 * the windows that wait for a place in it. */
class UWindowsMenu : public UMenu
{
public:
	DECLARE_ABSTRACT_CMCLASS (UWindowsMenu, UMenu)

	explicit UWindowsMenu (const char16* title);
	~UWindowsMenu () override;

	/** Open windows not listed because ten entries are shown (borrowed). */
	CmLinkedList* getWaitingWindows () const { return waitingWindows; }
	/** The number of items before the first window entry. */
	int32 getFirstWindowIndex () const { return firstWindowIndex; }
	void setFirstWindowIndex (int32 index) { firstWindowIndex = index; }

private:
	CmLinkedList* waitingWindows;
	int32 firstWindowIndex = 0;
};

class UMenuBar : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMenuBar, CmObject)

	/** Tags of the windows menu (negative: they never meet application tags). */
	enum WindowTags : int32
	{
		kMinimizeAllTag = -1000,
		kRestoreAllTag = -999,
		kCloseAllTag = -998,
		kWindowBrowserTag = -997,
		kWindowEntryTag = -996,
		kMinimizeTag = -995,
		kZoomTag = -994,
	};

	/** What "Windows..." runs: the window browser, which lives above this
	 * layer and installs itself at start-up (none: the item does nothing). */
	using WindowBrowserOpener = void (*) ();
	static void setWindowBrowserOpener (WindowBrowserOpener opener);

	enum BarFlags : uint32
	{
		kBarAttached = 0x1,
		kBarBlocked = 0x4,
		kNoPlatformBar = 0x8, ///< a view draws the bar instead of the platform
	};

	/** At most this many window entries are listed. */
	static constexpr int32 kMaxWindowEntries = 10;

	UMenuBar ();
	/** Leaves the desktop's dependents, detaches, releases every menu. */
	~UMenuBar () override;

	//--- Menus
	/** Takes over the caller's reference; the menu's parent becomes the bar
	 * and it is synchronised in when the bar shows a platform bar. True. */
	bool appendMenu (UMenu* menu);
	void addMenu (UMenu* menu) { appendMenu (menu); }
	/** At the position of the other menu; appends when it is null or not in
	 * the bar. */
	bool insertMenuBefore (UMenu* menu, UMenu* other);
	/** Takes the menu out (synchronised out when attached); the bar's
	 * reference goes to the caller. False when it is not in the bar. */
	bool detachMenu (UMenu* menu);
	int32 countMenus () const;
	UMenu* getMenu (int32 index) const;
	CmArray* getMenuList () const { return menus; }
	int32 indexOfMenu (const UMenu* menu) const;
	/** First menu whose name equals the text, case ignored. */
	UMenu* findMenuByName (const char8* name) const;
	/** "File/Import": pieces split at "/", empty ones dropped, each trimmed;
	 * the first a menu of the bar, each further one a submenu, by name and
	 * case ignored. Null on any miss. */
	UMenu* findMenuByPath (const char8* path) const;
	UMenu* findMenuByPlatformId (int32 id) const;
	UMenuItem* findItemByTag (int32 tag) const;
	/** Remembers the menu as the help menu, gives it kManualEnabling and
	 * appends it. */
	void setHelpMenu (UMenu* menu);
	UMenu* getHelpMenu () const { return helpMenu; }
	UWindowsMenu* getWindowsMenu () const { return windowsMenu; }
	/** Tidies every menu without kContributed; true. */
	bool hideRedundantSeparators ();

	//--- Attaching
	/** Stores the window (null: the application's bar) and, without a
	 * platform bar yet, assigns access keys, creates it (unless
	 * kNoPlatformBar) and inserts every visible menu. Sets kBarAttached. */
	bool attachToWindow (UWindow* window);
	/** Detaches every menu and releases the platform bar; clears
	 * kBarAttached. True. */
	bool detachFromWindow ();
	/** Detaches only when attached to that window. */
	void detachFromWindow (UWindow* window);
	bool isAttached () const { return (barFlags & kBarAttached) != 0; }
	UWindow* getWindow () const { return window; }
	IPlatformMenu* getPlatformMenu () const { return platformMenu; }
	/** Inserts or removes one menu in the platform bar (nothing without
	 * one), then refreshes it. */
	void syncMenu (UMenu* menu, bool attach);
	/** The number of attached menus before the menu; -1 when absent. */
	int32 getPlatformIndex (const UMenu* menu) const;
	/** The application's bar: attached with no window. */
	void install () { attachToWindow (nullptr); }
	void remove () { detachFromWindow (); }
	bool isInstalled () const { return isAttached (); }
	uint32 getBarFlags () const { return barFlags; }
	void setNoPlatformBar (bool on);

	//--- Blocking: every menu carries kBlocked while the bar is blocked.
	bool setBlocked (bool on);
	bool isBlocked () const { return (barFlags & kBarBlocked) != 0; }

	//--- Keys and platform choices
	/** Each menu's performKeyCode in order; true at the first selection. */
	bool performKeyCode (const UKeyCode& key);
	/** Selects the item a platform menu reports (the standard Edit items go
	 * to a running text edit first); only while attached. True when found. */
	bool performPlatformItem (int32 platformId, int32 itemId);
	/** When the native bar is this bar's: updates the enabling of the menu
	 * whose platform menu is the native menu; true. */
	bool updateNativeMenu (void* nativeBar, void* nativeMenu);

	//--- The windows menu
	/** Creates the "Window" menu once (false when it exists). */
	bool createWindowsMenu ();
	/** Lists the window (not popups and overlays): an entry, or a place on
	 * the waiting list when ten are shown. Nothing without a windows menu. */
	void addWindowEntry (UWindow* window);
	/** A waiting window leaves the list; else its entry goes and the first
	 * waiting window takes its place; the separator before the entries goes
	 * with the last entry. */
	void removeWindowEntry (UWindow* window);
	/** The entry's title follows the window's. */
	void updateWindowEntryTitle (UWindow* window);
	/** The window's entry, or null. */
	UMenuItem* findWindowEntry (const UWindow* window) const;
	/** The target windows of every entry, in menu order; false without a
	 * windows menu. */
	bool collectWindowEntries (CmContainer& container) const;

	//--- The plug-in face (ui/menus/imenu.h: IMenuBar), counted with the bar.
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** The bar's IMenuBar (borrowed). */
	IMenuBar* getPlugFace ();

	/** The desktop's active-window change checks the active window's entry. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Interpret" and "CanInterpret" of the "Windows" actions, and the
	 * windows menu's "MenuCanSelect" and "MenuSelect". */
	int32 handleMessage (FMessage* message) override;

private:
	CmArray* menus;
	UWindowsMenu* windowsMenu = nullptr;
	UMenu* helpMenu = nullptr;
	UWindow* window = nullptr;
	IPlatformMenu* platformMenu = nullptr;
	uint32 barFlags = 0;
	bool listensToDesktop = false;
	UMenuPlugFace* plugFace = nullptr;

	void refreshPlatform ();
	/** The root for indented titles: the bar's window when it owns a menu
	 * bar, else null (the desktop). */
	UWindow* getIndentRoot () const;
	void makeEntryTitle (UWindow* window, String& title) const;
	void collectListedWindows (CmContainer& container) const;
	void closeAllListed ();
	int32 interpretWindowsAction (FMessage* message, bool perform);
};

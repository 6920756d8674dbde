// The host's context menu for a hosted plug-in: a host menu that already
// holds the entries the host offers for a place of the plug-in's editor,
// handed to the plug-in through the menu and menu-target interfaces (the
// current and the older form), which adds its entries behind the host's
// (after a separator; separators, groups as submenus, disabled and checked
// entries), shows it at a point of its view and hears its chosen entries;
// a chosen host entry runs the host's action.
//
// The entries come from a plug-in: outside input. Names are read up to
// their terminator within 128 units (at most 127 kept), groups are
// balanced (a group end at the top level ends the menu's additions), and
// entries are read back bounded. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "plugins/sdk/kpxinterfaces.h"

#include <vector>

class UMenu;
class UMenuItem;
class UView;

/** The wrapper a plug-in entry's menu item is bound to: "MenuSelect" calls
 * the plug-in's target with the entry's tag. */
class KpxContextMenuTarget : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxContextMenuTarget, CmObject)

	/** A reference to the target taken; deprecated: it is the older form. */
	KpxContextMenuTarget (FUnknown* target, int32 tag, bool deprecated);
	~KpxContextMenuTarget () override;

	int32 handleMessage (FMessage* message) override;
	FUnknown* getPluginTarget () const { return pluginTarget; }
	int32 getTag () const { return tag; }
	bool isDeprecated () const { return deprecated; }

private:
	FUnknown* pluginTarget = nullptr;
	int32 tag = 0;
	bool deprecated = false;
};

class KpxContextMenu : public CmObject,
                       public Kpx::IContextMenu,
                       public Kpx::IContextMenuTarget,
                       public Kpx::IContextMenuDeprecated,
                       public Kpx::IContextMenuTargetDeprecated
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxContextMenu, CmObject)

	/** The separator title of host menus. */
	static constexpr const char16* kSeparatorTitle = u"~-~";

	/** References to the effect and the plug view taken; a new empty root
	 * menu is the current one. */
	KpxContextMenu (CmObject* effect, UView* plugView);
	~KpxContextMenu () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The menu for the plug-in's view shown by our host view (found among
	 * the desktop's windows), the parameter's when given: "ContextMenu" goes
	 * to the host view's ancestors and to the effect so each adds its host
	 * entries, redundant separators are hidden and the index is built. Null
	 * when no host view shows the plug-in's view. The caller's reference. */
	static KpxContextMenu* createFor (CmObject* effect, IPlugView* view, const Kpx::ParamID* parameterId);
	/** The same for a host view already found. */
	static KpxContextMenu* createFor (CmObject* effect, UView* hostView, const Kpx::ParamID* parameterId);
	/** The host view showing the plug-in's view; null when none. */
	static UView* findHostView (IPlugView* view);

	UMenu* getMenu () const { return rootMenu; }
	UMenu* getCurrentMenu () const { return currentMenu; }
	UView* getPlugView () const { return plugView; }
	const std::vector<int32>& getEntryIndex () const { return entryIndex; }

	/** The flat list of entry IDs: every entry, a submenu's entries after
	 * its own, then -1 for its end. */
	void rebuildIndex ();
	int32 countEntries () const { return int32 (entryIndex.size ()); }
	/** 0, or 1 for an index outside the list or an entry gone. */
	tresult getEntry (int32 index, Kpx::ContextMenuItem& item, FUnknown** target, bool deprecated);
	/** 0, or 1 without a current menu (after a group end at the top level). */
	tresult addEntry (const Kpx::ContextMenuItem& item, FUnknown* target, bool deprecated);
	tresult removeEntry () { return kNotImplemented; }
	/** 0 when an entry was chosen; 1 when none was or nothing to show. */
	tresult showAt (int32 x, int32 y);
	/** Runs the command entry of the tag (a menu's entries before its
	 * submenus): 0 when one was found. */
	tresult performEntry (int32 tag);

	/** The name as read from a plug-in: up to its terminator, at most 127 units. */
	static String readName (const Kpx::String128 name);

	//--- the interfaces
	int32 getItemCount () override { return countEntries (); }
	tresult getItem (int32 index, Kpx::ContextMenuItem& item, Kpx::IContextMenuTarget** target) override;
	tresult addItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTarget* target) override;
	tresult removeItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTarget* target) override { return removeEntry (); }
	tresult popup (int32 x, int32 y) override { return showAt (x, y); }
	tresult executeMenuItem (int32 tag) override { return performEntry (tag); }
	tresult getItem (int32 index, Kpx::ContextMenuItem& item, Kpx::IContextMenuTargetDeprecated** target) override;
	tresult addItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTargetDeprecated* target) override;
	tresult removeItem (const Kpx::ContextMenuItem& item, Kpx::IContextMenuTargetDeprecated* target) override { return removeEntry (); }

private:
	void indexMenu (UMenu* menu);
	CmObject* effect = nullptr; ///< counted
	UView* plugView = nullptr;  ///< counted
	UMenu* rootMenu = nullptr;  ///< owned
	UMenu* currentMenu = nullptr;
	std::vector<IPtr<KpxContextMenuTarget>> targets;
	std::vector<int32> entryIndex;
	bool separatorAdded = false;
};

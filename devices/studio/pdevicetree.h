// The device tree: every device node of the studio under one root node
// ("Device Root"), and the helpers that open a device's window and build a
// menu of the nodes with presets of their own. The windows and menus
// themselves are the editors' (editors/devices/pdevnodeobjectinfo.h, with
// the informer part that shows device nodes and their parameters in a tree
// viewer): the helpers reach them through the views the editors' start-up
// hook "PDeviceTreeViews" installs.
//
// Main thread only.
#pragma once

#include "core/fnode.h"
#include "core/fstring.h"

class CmContainer;
class CmObject;
class PDeviceNode;
class UMenu;
class UWindow;

/** The studio's tree of device nodes. Holds its root (one reference); a
 * copy shares the root (a reference of its own). */
class PDeviceTree : public FTree
{
public:
	DECLARE_CMCLASS (PDeviceTree, FTree)

	/** A root node "Device Root" without parent; the name "Devices". */
	PDeviceTree ();
	PDeviceTree (const PDeviceTree& other);
	~PDeviceTree () override;
	PDeviceTree& operator= (const PDeviceTree&) = delete;

	FNode* getRoot () override;
	PDeviceNode* getRootNode () const { return root; }
	const String& getName () const { return name; }

	/** The root's addChild (takes over the caller's reference). */
	bool addRootChild (PDeviceNode* node);
	/** The root's removeChild (hands the reference back). */
	bool removeRootChild (PDeviceNode* node);

	/** The node's window: its view (kind 0) when that is a window, the
	 * window its view sits in, else a new document window around a view
	 * without parent; opened when show is true. Null without a view or for
	 * a view inside another view. The answer is borrowed. */
	static UWindow* openDeviceWindow (PDeviceNode* node, bool show);
	/** The device browser does not exist in this program: nothing. */
	static void openDeviceBrowser (PDeviceTree* tree) {}
	/** Opens and shows the window of the first object when it is a device
	 * node; 0. */
	static int32 openSelectedDevice (CmContainer& list);
	/** Walks the subtree depth first. With a menu: an item per node that
	 * has presets of its own (tag = counter, counting from the given
	 * value), children in a sub-menu "<name> children" (the root's in the
	 * menu itself; empty ones dropped); answers null. Without a menu: the
	 * node whose count equals wanted, or null. */
	static PDeviceNode* buildDeviceMenu (CmObject* target, UMenu* menu, PDeviceNode* node, int32& counter,
	                                     int32 wanted);

	/** The windows and menus the helpers above use, given by the editors. */
	struct Views
	{
		/** The node's window as openDeviceWindow describes it (borrowed). */
		UWindow* (*openWindow) (PDeviceNode* node, bool show) = nullptr;
		/** Appends an item with the text and tag, sent to the target. */
		void (*appendItem) (UMenu* menu, const char16* text, int32 tag, CmObject* target) = nullptr;
		/** A new empty menu with the title (one reference for the caller). */
		UMenu* (*newMenu) (const char16* title) = nullptr;
		/** Appends the sub-menu when it has items (taking the reference),
		 * else releases it. */
		void (*appendMenu) (UMenu* menu, UMenu* sub) = nullptr;
	};
	/** Installs the views (the editors' start-up hook "PDeviceTreeViews";
	 * an empty one at shut-down). Without them no window opens and no menu
	 * is filled; the walk without a menu still finds its node. */
	static void setViews (const Views& views);
	static const Views& getViews ();

private:
	PDeviceNode* root;
	String name;
};

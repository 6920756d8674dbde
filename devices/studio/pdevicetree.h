// The device tree: every device node of the studio under one root node
// ("Device Root"); the helpers that open a device's window and build a menu
// of the nodes with presets of their own; and the informer part that shows
// device nodes and their parameters in a tree viewer
// (framework/tree/gtreeinformer.h).
//
// Main thread only.
#pragma once

#include "core/fnode.h"
#include "framework/tree/gtreeinformer.h"

#include <vector>

class CmContainer;
class PDeviceNode;
class UColumnList;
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

private:
	PDeviceNode* root;
	String name;
};

//------------------------------------------------------------------------
/** The informer part of device nodes: a node's children and parameters
 * (its automatable ones, or all with kAllParameters), the parameters
 * directly among the children or inside one "Parameters" folder. */
class PDevNodeObjectInfo : public GTreeObjectInfo
{
public:
	DECLARE_CMCLASS (PDevNodeObjectInfo, GTreeObjectInfo)

	enum Mode : int32
	{
		kParameterFolder = 0x2,
		kAllParameters = 0x4,
	};

	/** The folder entry of a node's parameters (the node not counted). The
	 * part that made it keeps it (a reference) until the part goes or the
	 * folder is told "Forget" (posted when it has nothing to show). */
	class ParameterFolder : public CmObject
	{
	public:
		DECLARE_CMCLASS (ParameterFolder, CmObject)
		explicit ParameterFolder (PDeviceNode* node = nullptr, PDevNodeObjectInfo* part = nullptr)
		: node (node), part (part)
		{}
		ParameterFolder (const ParameterFolder& other) : CmObject (other), node (other.node), part (nullptr) {}
		PDeviceNode* getNode () const { return node; }
		int32 handleMessage (FMessage* message) override;

	private:
		friend class PDevNodeObjectInfo;
		PDeviceNode* node;
		PDevNodeObjectInfo* part; ///< not counted; cleared when the part goes
	};

	PDevNodeObjectInfo () = default;
	PDevNodeObjectInfo (GTreeInformer* owner, bool parameterFolder, bool allParameters);
	/** The mode; no folders (those stay with the original). */
	PDevNodeObjectInfo (const PDevNodeObjectInfo& other) : GTreeObjectInfo (other), mode (other.mode) {}
	~PDevNodeObjectInfo () override;
	int32 countFolders () const { return int32 (folders.size ()); }

	int32 getMode () const { return mode; }

	/** A node's display name; a parameter value's title, asked of the node
	 * above it; "Parameters" for a folder. */
	const char16* getObjectName (CmObject* object) override;
	bool renameObject (GTreeEntry* entry, const char16* text) override;
	/** The skin's bitmap of the node's kind (open or closed); 0 for other
	 * classes, -1 for none. */
	int32 getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap) override;
	/** Parameter rows: column 0 the title, 1 the value's text, 2 the tag. */
	bool drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** One of the shared column lists: name, value and tag for nodes with
	 * parameters; name and MIDI message for MIDI nodes without; none
	 * otherwise. */
	bool setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	int32 hasChildObjects (CmObject* object, bool foldersOnly) override;
	bool canRename (CmObject* object) override;

	/** The shared column list (1 to 4); null outside the start-up and
	 * shut-down hooks "PDevNodeObjectInfo". */
	static UColumnList* getColumnList (int32 number);
	/** Builds and releases the four lists (what the hooks run). */
	static void buildColumnLists ();
	static void releaseColumnLists ();

private:
	int32 mode = 0;
	String nameBuffer; // the text getObjectName answers lives here
	std::vector<ParameterFolder*> folders; // one reference each

	void forgetFolder (ParameterFolder* folder);

	/** The shown parameter values of the node (borrowed). */
	void collectParameters (PDeviceNode* node, std::vector<UValue*>& out) const;
	bool takesObjects () const;
};

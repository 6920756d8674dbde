// The device tree's views: the informer part that shows device nodes and
// their parameters in a tree viewer (framework/tree/gtreeinformer.h), and
// the windows and menus the device tree's helpers (PDeviceTree) open and
// fill, which the start-up hook "PDeviceTreeViews" installs.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "framework/tree/gtreeinformer.h"

#include <vector>

class PDeviceNode;
class UColumnList;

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

namespace DeviceTreeViews {
/** Installs the editors' windows and menus into PDeviceTree; remove puts
 * back an empty set. */
void install ();
void remove ();
} // namespace DeviceTreeViews

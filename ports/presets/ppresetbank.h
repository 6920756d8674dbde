// Preset banks as device nodes see them: a bank is a node whose children are
// its sub-banks; presets are numbered depth first over the bank tree (a
// bank's own presets first, then each sub-bank's whole tree in order). The
// banks with presets to load and store come with the devices that have them;
// this base numbers, finds and recalls. Main thread.
#pragma once

#include "core/fnode.h"

class CmContainer;
class PDeviceNode;
class PPresetEditController;

class PPresetBank : public FNode
{
public:
	DECLARE_CMCLASS (PPresetBank, FNode)

	PPresetBank () = default;
	explicit PPresetBank (const char8* name) : FNode (name, nullptr) {}
	PPresetBank (const PPresetBank& other) = default;
	/** Tells the dependents (the preset choice values) that it goes. */
	~PPresetBank () override;

	//--- A bank's own presets
	virtual int32 countPresets () { return 0; }
	virtual bool getPresetName (int32 index, String& out) { return false; }
	virtual bool canRename (int32 index) { return false; }
	virtual bool renamePreset (int32 index, const char16* text) { return false; }
	/** Applies the own preset at the index to the target: the base sets the
	 * target's preset choice value to its global index (-1 when the index
	 * is not an own preset) and answers true. */
	virtual bool recall (int32 index, PDeviceNode* target);
	/** The current preset number of a node; 0 in the base. */
	virtual int32 getCurrentIndex (PDeviceNode* node) { return 0; }

	//--- Banks that keep presets (the base keeps none: false, null, -1)
	/** Stores the object's state as a new preset under the name; true only
	 * when a preset was written. */
	virtual bool storePreset (CmObject* object, const char16* name) { return false; }
	/** Puts the object's state in place of the index-th preset (under its
	 * name when none is given); the old preset stays until the new one is
	 * written, and stays when anything fails. */
	virtual bool replacePreset (int32 index, CmObject* object, const char16* name) { return false; }
	virtual bool removePreset (int32 index) { return false; }
	/** The preset's state (one reference for the caller), or null. */
	virtual CmObject* loadPreset (int32 index) { return nullptr; }
	/** The own preset whose state equals the object's, or -1. */
	virtual int32 indexOfPreset (CmObject* preset) { return -1; }
	virtual bool canRemovePreset (int32 index) { return false; }
	/** Removes each own preset the list holds the state of (attribute sets
	 * found by indexOfPreset; other objects are passed); false for an empty
	 * list or when a removal failed. */
	virtual bool removePresets (CmContainer& presets);
	/** The editor of an own preset (the caller's reference), or null: no
	 * bank kind of this program hands one out. */
	virtual PPresetEditController* createPresetEditor (int32 index) { return nullptr; }

	//--- The bank itself (the base keeps its name and makes no sub-banks)
	virtual bool canRenameBank () { return false; }
	/** The new name when canRenameBank; false (the name kept) otherwise, so
	 * the editor can say so. */
	virtual bool renameBank (const char16* name);
	virtual bool canCreateSubBanks () { return false; }
	/** A new sub-bank of that name, added as a child; null when none could
	 * be made. */
	virtual PPresetBank* createSubBank (const char16* name) { return nullptr; }

	/** The last insertion (delta above 0) or removal (below 0) of presets at
	 * a start index, in the numbering of the topmost bank. */
	void getLastChange (int32& start, int32& delta) const
	{
		start = lastChangeStart;
		delta = lastChangeDelta;
	}

	//--- The tree
	int32 countSubBanks () const { return countChildren (); }
	PPresetBank* getSubBank (int32 index) const;
	/** Own presets plus those of every sub-bank, recursively. */
	int32 countAllPresets ();
	/** The number of an own preset in the topmost bank's order; -1 when the
	 * index is not an own preset. */
	int32 getGlobalIndex (int32 index);
	/** The bank that holds the number-th preset of this bank's order and
	 * the index there; null when out of range. */
	PPresetBank* findBankOfPreset (int32 number, int32& localIndex);

protected:
	/** Records a change of the presets and tells the dependents. */
	void presetsChanged (int32 start, int32 delta);

	int32 lastChangeStart = 0;
	int32 lastChangeDelta = 0;
};

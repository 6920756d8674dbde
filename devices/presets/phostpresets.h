// Host preset banks: a bank whose presets are files of a file-backed preset
// list of the preset pool (named by the bank ID); each sub-folder of the
// list is a sub-bank. A preset is a device node's state as an attribute set
// (FAttribPreset, the node's snapshot).
//
// Storing and replacing never lose a preset: a store answers true only when
// a file was written (never overwriting a name that is taken), and a replace
// writes the new preset first (under a free name) and removes the old one
// only then, so a failure at any step keeps the old preset.
//
// Stored forms: attributes "Bank Name", "Storage Type", "Bank ID"; binary:
// int32 version (0; above 100 refused), archive string name, int32 storage
// type, archive string bank ID. Sub-banks are rebuilt from the list.
//
// Main thread.
#pragma once

#include "ports/presets/ppresetbank.h"

#include "core/fstring.h"
#include "storage/fattributes.h"

class FPath;
class FPresetList;

/** A device node's state as a preset: an attribute set of its own class. */
class FAttribPreset : public FAttributes
{
public:
	DECLARE_CMCLASS (FAttribPreset, FAttributes)

	FAttribPreset () = default;
	FAttribPreset (const FAttribPreset& other) = default;
};

class PHostPresets : public PPresetBank
{
public:
	DECLARE_CMCLASS (PHostPresets, PPresetBank)

	PHostPresets () = default;
	/** A root bank over the pool's list of the bank ID (below folder, or the
	 * user's presets folder when null); fetches it and builds the sub-banks. */
	PHostPresets (const char16* name, const char8* bankId, int32 storageType, const FPath* folder = nullptr);
	PHostPresets (const PHostPresets& other);
	~PHostPresets () override;

	const String& getBankName () const { return bankName; }
	void setBankName (const char16* name);
	const FString& getBankID () const { return bankId; }
	int32 getStorageType () const { return storageType; }
	/** The list (fetched on first use; may stay null). */
	FPresetList* getPresetList ();

	//--- PPresetBank
	int32 countPresets () override;
	bool getPresetName (int32 index, String& out) override;
	/** Host banks keep their names. */
	bool canRename (int32 index) override { return false; }
	/** Loads and applies the preset to the node, then sets the node's preset
	 * choice; false when nothing could be loaded or applied. */
	bool recall (int32 index, PDeviceNode* target) override;
	bool storePreset (CmObject* object, const char16* name) override;
	bool replacePreset (int32 index, CmObject* object, const char16* name) override;
	bool removePreset (int32 index) override;
	CmObject* loadPreset (int32 index) override;
	/** By archived content (class names included). */
	int32 indexOfPreset (CmObject* preset) override;
	/** A preset the list may change. */
	bool canRemovePreset (int32 index) override;
	bool canCreateSubBanks () override { return true; }
	/** A new sub-folder wrapped as a sub-bank (added as a child), or null. */
	PHostPresets* createSubBank (const char16* name) override;

	/** A node's state as a new FAttribPreset; an attribute set as it is (a
	 * reference added); null otherwise. */
	static FAttributes* createPreset (CmObject* object);
	/** The node restores the preset's state; false unless it is a set. */
	static bool applyPreset (CmObject* preset, PDeviceNode* node);

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

private:
	PHostPresets (FPresetList* subList, PHostPresets* parent);
	void buildSubBanks ();
	void dropList ();

	int32 storageType = 0;
	FString bankId;
	String bankName;
	FPresetList* list = nullptr;
	bool ownsList = false;
	FPath* folder = nullptr;
};

// The plug-in's units and program lists in the studio's device tree: below
// the hosted processor one KpxUnitNode per unit (key "0" and name "Root"
// for the root unit, the unit ID in decimal otherwise), each holding the
// parameter values of its unit; a unit with a program list holds a
// KpxUnitProgramList, the preset bank through which the device tree lists
// and selects the plug-in's programs. KpxUnitState is the snapshot of the
// unit information the tree is built from.
//
// Threads: the main thread.
#pragma once

#include "devices/ports/pdevicenode.h"
#include "devices/presets/ppresetbank.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "core/iptr.h"

#include <vector>

class KpxCtrlInternalEffect;
class KpxParamValue;

/** Units and program lists as the plug-in's unit information gives them. */
class KpxUnitState
{
public:
	/** Unless skipUnits, every unit; then every program list. A record the
	 * plug-in fails to give empties its array: false. */
	bool read (Kpx::IUnitInfo* unitInfo, bool skipUnits = false);
	const Kpx::UnitInfo* findUnit (int32 unitId) const;
	const Kpx::ProgramListInfo* findProgramList (int32 listId) const;

	std::vector<Kpx::UnitInfo> units;
	std::vector<Kpx::ProgramListInfo> programLists;
};

class KpxUnitProgramList : public PPresetBank
{
public:
	DECLARE_CMCLASS (KpxUnitProgramList, PPresetBank)

	KpxUnitProgramList () = default;
	KpxUnitProgramList (KpxCtrlInternalEffect* processor, const Kpx::ProgramListInfo& info);
	KpxUnitProgramList (const KpxUnitProgramList& other) = default;

	/** The number of programs; the bank's own count. */
	int32 getCount () const { return programCount; }
	int32 countPresets () override { return getCount (); }
	/** The program's name from the controller's unit information; empty
	 * when it has none. */
	bool getPresetName (int32 index, String& out) override;
	/** Moves the unit's program-change parameter to the index, then the
	 * bank's own selection; false for a node that is no KpxUnitNode. */
	bool selectPreset (int32 index, PDeviceNode* node);
	bool recall (int32 index, PDeviceNode* target) override { return selectPreset (index, target); }
	/** The unit's program value truncated; 0 without one. */
	int32 getSelectedIndex (PDeviceNode* node);
	int32 getCurrentIndex (PDeviceNode* node) override { return getSelectedIndex (node); }
	/** Whether the controller offers its further program interface. */
	bool hasProgramInterface ();
	/** True when that interface answers 0 for (list ID, b, a); false
	 * without it or without a controller. */
	bool queryProgramInterface (int32 a, int32 b);
	/** Refuses another list's record; a changed count is stored and told
	 * to the bank's dependents as presets added or removed at the end. True. */
	bool updateFromInfo (const Kpx::ProgramListInfo& info);

	int32 getListId () const { return listId; }
	void forgetProcessor () { processor = nullptr; }

private:
	KpxCtrlInternalEffect* processor = nullptr;
	int32 listId = -1;
	int32 programCount = 0;
};

class KpxUnitNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (KpxUnitNode, PDeviceNode)

	KpxUnitNode () = default;
	KpxUnitNode (const char8* key, const char16* name, FNode* parent, KpxCtrlInternalEffect* processor, int32 unitId,
	             const FUID* classId = nullptr);
	KpxUnitNode (const KpxUnitNode& other);
	~KpxUnitNode () override;

	// ---- parameters of the unit ----
	void addParameterValue (KpxParamValue* value);
	int32 getParameterCount () const { return (int32)values.size (); }
	int32 countParameters () override { return getParameterCount (); }
	int32 getParameterTag (int32 index) override;
	UValue* getParameterValue (int32 tag) override;
	KpxParamValue* findOwnValue (int32 tag) const;
	/** The title of the value with the tag; false when none has it. */
	bool getParameterTitle (int32 tag, String& out) const;
	/** The title of the value at the index; false outside. */
	bool getParameterTitleAt (int32 index, String& out) const;
	/** The title, cut to maxLength when that is above 0 and shorter. */
	bool getParameterShortTitle (int32 tag, String& out, int32 maxLength) const;
	const char16* getParameterTitleText (int32 tag) override;
	const char16* getParameterShortTitleText (int32 tag) override { return getParameterTitleText (tag); }
	/** False for every tag while automation is off; else whether the value
	 * of the tag carries the automation flag. */
	bool getParameterFlag (int32 tag) const;
	/** The tag at the index (-1 outside: false), then the flag rule. */
	bool getParameterTagAndFlagAt (int32 index, int32& tag) const;
	/** The parent device node's group key of the tag; null without one. */
	const char8* getParameterGroupKey (int32 tag);
	const char8* getParameterControlKey (int32 tag) override { return getParameterGroupKey (tag); }
	void setProgramValue (KpxParamValue* value) { programValue = value; }
	KpxParamValue* getProgramValue () const { return programValue; }

	// ---- presets ----
	int32 getPresetBankCount () const { return programList ? 1 : 0; }
	int32 hasPresetBank () override { return getPresetBankCount (); }
	PPresetBank* getPresetBank (bool flag) override { return programList.get (); }
	void setProgramList (KpxUnitProgramList* list) { programList = IPtr<KpxUnitProgramList>::share (list); }
	KpxUnitProgramList* getProgramList () const { return programList.get (); }

	/** "updateParamValues": passed down, then the preset choice follows the
	 * program value. */
	int32 handleMessage (FMessage* message) override;

	// ---- the tree ----
	int32 getUnitId () const { return unitId; }
	void setValuesEnabled (bool enabled);
	/** Stored here and in every unit node below. */
	void setAutomationEnabled (bool enabled);
	int32 countParametersDeep () const;
	KpxParamValue* getParameterValueAt (int32 index) const;
	KpxParamValue* findParameterValueDeep (int32 tag) const;
	KpxUnitNode* findUnitNodeOfTag (int32 tag);
	KpxUnitNode* findUnitNodeById (int32 id) const;
	KpxUnitProgramList* findProgramListById (int32 listId) const;
	KpxUnitNode* findUnitNodeByKey (const char8* key, bool deep) const;
	/** Every value detached from the processor (before the processor goes). */
	void detachValues ();

private:
	KpxUnitNode* childUnit (int32 index) const;

	std::vector<IPtr<KpxParamValue>> values;
	KpxCtrlInternalEffect* processor = nullptr;
	IPtr<KpxUnitProgramList> programList;
	KpxParamValue* programValue = nullptr;
	int32 unitId = 0;
	bool automationOn = true;
	bool valuesEnabled = true;
};

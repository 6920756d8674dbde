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

	int32 countPresets () override { return programCount; }
	/** The program's name from the controller's unit information; empty
	 * when it has none. */
	bool getPresetName (int32 index, String& out) override;
	/** Moves the unit's program-change parameter (a KpxUnitNode target). */
	bool recall (int32 index, PDeviceNode* target) override;
	int32 getCurrentIndex (PDeviceNode* node) override;
	/** Refuses another list's record; a changed count is stored. True. */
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
	int32 countParameters () override { return (int32)values.size (); }
	int32 getParameterTag (int32 index) override;
	UValue* getParameterValue (int32 tag) override;
	KpxParamValue* findOwnValue (int32 tag) const;
	/** False for every tag while automation is off. */
	bool isParameterAutomatable (int32 tag) const;
	void setProgramValue (KpxParamValue* value) { programValue = value; }
	KpxParamValue* getProgramValue () const { return programValue; }

	// ---- presets ----
	int32 hasPresetBank () override { return programList ? 1 : 0; }
	PPresetBank* getPresetBank (bool flag) override { return programList.get (); }
	void setProgramList (KpxUnitProgramList* list) { programList = IPtr<KpxUnitProgramList>::share (list); }
	KpxUnitProgramList* getProgramList () const { return programList.get (); }

	/** "updateParamValues": passed down, then the preset choice follows the
	 * program value. */
	int32 handleMessage (FMessage* message) override;

	// ---- the tree ----
	int32 getUnitId () const { return unitId; }
	void setValuesEnabled (bool enabled);
	void setUnitAutomationEnabled (bool enabled);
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

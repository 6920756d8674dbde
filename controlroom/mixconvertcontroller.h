// The control room's downmix presets: MixConvertController is the user
// interface side of the mix converter, the hosted processor (an outside
// module under Kpx::kMixConverterClassId) in the control-room channel's
// chain that converts the monitored signal to another speaker arrangement.
// It keeps four slots, each a whole processor state with the arrangement it
// puts out and a name; selecting a slot keeps the processor's state in the
// slot that was active and loads the new one. The slots are remembered per
// input arrangement in the preset list "MixConvertPresetsV6" and built from
// defaults for an arrangement met the first time. Skins reach the
// processor's speaker solos by fixed names.
//
// Ownership: the control-room device owns the controller; the controller
// borrows the effect (it is the effect's dependent and forgets it when the
// effect goes).
//
// Threads: main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"

#include <map>
#include <string>

class ASpeakerArrangement;
class FAttributes;
class FArchive;
class KpxCtrlInternalEffect;
class MixConvertController;

/** The output arrangement of one slot, a menu value: its value mirrors the
 * processor's "outputArrangement" parameter; the user's choice selects the
 * slot first, sets the parameter and names the slot after it. */
class OutputArrangementValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (OutputArrangementValue, UMenuValue)
	explicit OutputArrangementValue (MixConvertController* controller = nullptr, int32 slot = 0);
	OutputArrangementValue (const OutputArrangementValue& other) = default;

	/** Makes its slot the selected one (the event state cleared first),
	 * then fills the menu with one item per value of the parameter, titled
	 * with its text and tagged value + 1, the current one checked, and
	 * takes the parameter's range and value. */
	void beforePopup () override;
	/** Empties the menu. */
	void afterPopup () override;
	void setValueAndNotify (int32 value) override;
	/** A controller and a slot index within its four slots. */
	bool hasSlot () const;

private:
	MixConvertController* controller;
	int32 slot;
};

class MixConvertController : public FController
{
public:
	DECLARE_CMCLASS (MixConvertController, FController)

	static constexpr int32 kSlots = 4;
	static constexpr const char8* kPresetList = "MixConvertPresetsV6";
	/** The event state of the mixer's "Settings: Open/Close Selected". */
	static constexpr int32 kOpenCloseEventState = 2;
	enum Tags : int32
	{
		kEditTag = 1234,
		kPresetSelectTag = 1235,
		kPresetRadioTag = 1236,  ///< 1236..1239
		kOutArrSelectTag = 1240, ///< 1240..1243
		kPresetNameTag = 1244,   ///< 1244..1247
	};

	MixConvertController ();
	/** Every field copied, the effect pointer included (borrowed). */
	MixConvertController (const MixConvertController& other);
	~MixConvertController () override;

	/** Attaches the mix converter (nothing when it is the attached one). */
	void setEffect (KpxCtrlInternalEffect* effect);
	KpxCtrlInternalEffect* getEffect () const { return effect; }

	/** The processor's parameter value of a mapped name, else the own value. */
	UValue* findValue (const char8* name) override;
	/** "hasPreset#N": true for 1 to 4. */
	bool queryFeature (const char8* name);
	/** A view named "MixConvertCR..." is the converter's own, built by its
	 * editor (KpxCtrlInternalEffect::createSubView); other names and no
	 * converter: none. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	bool testCondition (const char8* name) override { return queryFeature (name); }

	/** The stored slots of the input type, else the defaults built and
	 * stored; then the selected slot is applied. */
	void selectPresetsForType (int32 type, bool forceDefaults);
	/** The slots under the type's entry of "MixConvertPresetsV6". */
	void storePresetsForType (int32 type);
	/** Slots from the first on whose names are not empty, "?" or " ". */
	int32 countNamedSlots ();
	/** The effect's bus 0 arrangements; a stereo one without effect. */
	const ASpeakerArrangement& getInputArrangement () const;
	const ASpeakerArrangement& getOutputArrangement () const;
	/** The older block: skipped; then the slots for the effect's input. */
	bool readLegacyPresets (FArchive& archive, const ASpeakerArrangement* reference);
	/** Empties the four slots. */
	void clearSlots ();
	/** The input arrangement the stored slots were made for. */
	void setReferenceArrangement (const ASpeakerArrangement& arrangement);
	void setRebuild (bool on) { rebuild = on; }

	/** The slot's state into the slot (a processor state) and back. */
	void captureSlot (int32 index);
	bool applySlot (int32 index);

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	void updateFrom (CmObject* sender, int32 message) override;

	UIntValue& getPresetSelectValue () { return presetSelect; }
	UStringValue& getPresetNameValue (int32 slot) { return presetNames[slot]; }
	int32 getSlotOutputType (int32 slot) const { return outputTypes[slot]; }
	FAttributes* getSlotState (int32 slot) const { return slotStates[slot]; }
	int32 getActiveSlot () const { return activeSlot; }

private:
	void buildParameterMap ();
	void writePresetAttributes (FAttributes& attributes);
	void applySelection ();
	void setOperatorArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output);
	void detachEffect ();

	KpxCtrlInternalEffect* effect = nullptr;
	UValueProxy edit;
	UIntValue presetSelect {0, kSlots - 1};
	UValue presetRadios[kSlots];
	OutputArrangementValue* outArrSelect[kSlots] = {};
	UStringValue presetNames[kSlots];
	FAttributes* slotStates[kSlots] = {};
	int32 outputTypes[kSlots] = {};
	ASpeakerArrangement* reference;
	std::map<std::string, int32> parameterMap;
	int32 activeSlot = -1;
	bool rebuild = false;
};

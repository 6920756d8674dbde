// The controller behind a speaker-solo panel: a solo value per speaker type
// of one arrangement, four group buttons (cancel, front, rear, left-right)
// and conditions a skin uses to show only the buttons the arrangement needs.
// It follows the arrangement and cancels every solo when that changes.
#pragma once

#include "values/fcontroller.h"

class ASpeakerArrangement;
class UValue;
class UValueContainer;

/** Main thread. Whoever shows the panel reads the speaker values (tag =
 * speaker type, 1 soloed) to apply the solo. */
class ASpeakerArrSoloController : public FController
{
public:
	DECLARE_CMCLASS (ASpeakerArrSoloController, FController)

	enum Tags : int32
	{
		kCancel = -2000,
		kFront = -1999,
		kRear = -1998,
		kLeftRight = -1997,
	};

	/** Follows the arrangement at once (when given). */
	explicit ASpeakerArrSoloController (ASpeakerArrangement* arrangement = nullptr);
	/** Follows the same arrangement; the values and the mask copied. */
	ASpeakerArrSoloController (const ASpeakerArrSoloController& other);
	~ASpeakerArrSoloController () override;
	ASpeakerArrSoloController& operator= (const ASpeakerArrSoloController&) = delete;

	/** Follows another arrangement (or none) and cancels every solo. */
	void setArrangement (ASpeakerArrangement* arrangement);
	ASpeakerArrangement* getArrangement () const { return arrangement; }

	/** The arrangement changed (message 1), or one of the values did. */
	void updateFrom (CmObject* sender, int32 message) override;
	UValue* findValue (const char8* name) override;
	UValue* findValueByTag (int32 tag);
	/** "hasOnlyOneChannel", "hasFrontLeftRight", "hasFrontMidLeftRight",
	 * "hasFrontCenter", "hasSideLeftRight", "hasRearLeftRight",
	 * "hasRearCenter", "hasLowFreqEffects". */
	bool queryCondition (const char8* name);
	bool testCondition (const char8* name) override { return queryCondition (name); }

	/** Bit t set while the present speaker of type t is soloed. */
	int32 getSoloMask () const { return soloMask; }

private:
	ASpeakerArrangement* arrangement = nullptr;
	UValueContainer* values;
	int32 soloMask = 0;
	bool applying = false;

	void createValues ();
	void arrangementChanged ();
	void onValueChanged (UValue* value);
	/** Sets every present speaker to whether it belongs to the set (1) or not. */
	void soloOnly (bool (*inSet) (int32 type));
	void cancelAll ();
	void updateGroupValues ();
	bool presentIs (bool (*inSet) (int32 type), int32 mask) const;
};

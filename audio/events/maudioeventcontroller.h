// The audio event's values for the info line and the inspector: the shared
// event values of the info controller plus the clip's file name, the
// event's description, its volume, its fade lengths and whether its clip
// follows the global transposition, its snap point and its fine tune. An edit becomes one undo step for the
// event, or for every selected event (the file name: the one shown).
// Main thread.
#pragma once

#include "model/data/meventcontroller.h"

class PDbValue;
class TTimeValue;
class UIntDefValue;
class UStringListValue;
class UStringValue;

class MAudioEventController : public MEventInfoController
{
public:
	DECLARE_CMCLASS (MAudioEventController, MEventInfoController)

	enum AudioTags : int32
	{
		kFileName = 141424,
		kEventName = 141425,
		kSnapPoint = 141426,
		kVolume = 141427,
		kFadeIn = 141428,
		kFadeOut = 141429,
		kFollowGlobalTranspose = 141430,
		kTune = 141432,
	};

	/** Selection mode. */
	MAudioEventController ();
	/** The event (counted) in the context (counted). */
	MAudioEventController (MEvent* event, MContext* context);
	/** Shares the values' settings; the copy makes values of its own. */
	MAudioEventController (const MAudioEventController& other);
	~MAudioEventController () override;

	/** "fileName", "eventName", "snapPoint", "volume", "fadeIn", "fadeOut",
	 * "followGlobalTranspose" and "tune"; the fades only while an event with
	 * a context is shown. Others: the shared values. */
	UValue* findValue (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	const char16* getCommandTitle (int32 tag) override;
	/** The file name renames the one clip shown. */
	bool isSingleEventTag (int32 tag) override { return tag == kFileName; }
	void updateValues (int32 tag, MEvent* event, MContext* context) override;
	MCommand* createCommand (int32 tag, MEvent* event, MContext* context, bool& refused, bool& done, MEvent* reference,
	                         MContext* referenceContext) override;
	/** The snap point by one step of its time value (by the sign), the
	 * volume by 0.1 dB, the fades by their time values' steps, the fine tune
	 * by one cent per step; the rest as the shared values step. */
	void stepValue (const char8* name, int32 steps) override;

	/** Registers "EventController" and "MultiEventController" for
	 * "MAudioEvent" with the component registry (start-up hook
	 * "MAudioEventController"). */
	static bool registerComponents ();

private:
	UValue* audioValueOf (int32 tag) const;
	UValue* ensureAudioValue (int32 tag);

	IPtr<UStringValue> fileName;
	IPtr<UStringValue> eventName;
	IPtr<PDbValue> volume;
	IPtr<MRelativeTimeValue> fadeIn;
	IPtr<MRelativeTimeValue> fadeOut;
	IPtr<UStringListValue> followGlobalTranspose;
	IPtr<TTimeValue> snapPoint;
	IPtr<UIntDefValue> tune;
};

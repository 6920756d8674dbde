// The values behind "Change Studio Sends Levels": the studio sends of the
// mixer's channels (one studio or all, selected channels only when asked)
// collected with their gains when the controller is made, then set to one
// absolute level or moved by a relative level in decibels, live; restoreLevels
// puts each send's own gain back (the dialog's cancel).
//
// Ownership: the controller holds a counted reference to every channel whose
// sends it collected, so a channel removed while the dialog is open cannot
// leave it pointing at freed sends.
//
// Threads: main thread only.
#pragma once

#include "mixer/kpxchannelvalues.h"
#include "ui/controllers/fcontroller.h"
#include "values/ufloatvalue.h"
#include "values/uvalueproxy.h"

#include "core/iptr.h"

#include <vector>

class KPXChannel;

class LevelStudioSendController : public FController
{
public:
	DECLARE_CMCLASS (LevelStudioSendController, FController)

	/** studioIndex: a studio's position (from 0), or -1 for all studios. */
	explicit LevelStudioSendController (int32 studioIndex = -1, bool selectedOnly = false);
	LevelStudioSendController (const LevelStudioSendController& other);
	~LevelStudioSendController () override;

	/** "volAbs", "RelativMode", "volRel", "volume". */
	UValue* findValue (const char8* name) override;
	/** Applies the absolute or the relative level to every collected send. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Every collected send back to its gain at collection. */
	void restoreLevels ();

	int32 countSends () const { return static_cast<int32> (sends.size ()); }
	float getSendGain (int32 index) const;
	KPXVolumeValue& getAbsoluteValue () { return volAbs; }
	UValue& getRelativeModeValue () { return relativeMode; }
	UFloatDefValue& getRelativeValue () { return volRel; }

private:
	struct Send
	{
		IPtr<KPXChannel> channel;
		int32 slot = 0;
		float gainBefore = 1.f;
	};
	void setGain (const Send& send, float gain);
	void bind ();

	KPXVolumeValue volAbs;
	UValue relativeMode;
	UFloatDefValue volRel;
	UValueProxy volume;
	std::vector<Send> sends;
};

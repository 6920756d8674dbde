// PNudgeController: the process-wide value container behind the skin's
// nudge buttons. Each of its ten on/off values performs one command of the
// "Nudge" category when it changes ("trimStartLeft" "Start Left", ...,
// "moveDownMore" "Down More"); the views that receive the command carry it
// out (a range selection: MTimeView::nudgeRange). The edit unit controller
// hands it out as "nudge". The start-up hook "PNudgeController" registers
// the ten commands; the shut-down hook releases the instance.
//
// Main thread only.
#pragma once

#include "ui/controllers/uvaluecontainer.h"

struct GCommandRecord;

class PNudgeController : public UValueContainer
{
public:
	DECLARE_CMCLASS (PNudgeController, UValueContainer)

	PNudgeController ();
	PNudgeController (const PNudgeController& other) = default;

	/** Made on first request. */
	static PNudgeController* instance ();
	/** Releases the instance (the shut-down hook; tests). */
	static void releaseInstance ();

	/** A value's change performs its command; other tags do nothing. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The command of a value tag (0 to 9), or null. */
	static const char8* commandOfTag (int32 tag);
	/** The ten "Nudge" commands in their registration order. */
	static const GCommandRecord* commandTable (int32& count);
};

// Test support for clips: the WAVE files of known frames of the audio
// formats' test support (audioformats/files/wavefiletestsupport.h), a
// plain event to put inside clips, and a dependent that stands for a clip's
// views.
#pragma once

#include "audioformats/files/wavefiletestsupport.h"
#include "core/fobject.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"

namespace cliptest {

/** An event inside a clip: a start and a length. */
class ClipNote : public MEvent
{
	DECLARE_CMCLASS (ClipNote, MEvent)
public:
	ClipNote (double start = 0, double length = 1) : start (start), length (length) {}
	ClipNote (const ClipNote& other) = default;
	void setStart (double value) override { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) override { length = value; }
	double getLength () const override { return length; }
	int32 getOrderMode () const override { return kOrderByStart; }
	double start, length;
};

/** A dependent of a node (a clip, as its views are): the notices it heard
 * and the node's change bits as they stood at the last one. */
struct ChangeWatcher : FObject
{
	MDataNode* node = nullptr;
	int32 updates = 0;
	uint32 changesSeen = 0;
	void update (FUnknown*, int32) override
	{
		updates++;
		changesSeen = node->getChanges ();
	}
};

} // namespace cliptest

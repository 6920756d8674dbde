// Test support for clips: the WAVE files of known frames of the audio
// formats' test support (audioformats/files/wavefiletestsupport.h), and a
// plain event to put inside clips.
#pragma once

#include "audioformats/files/wavefiletestsupport.h"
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

} // namespace cliptest

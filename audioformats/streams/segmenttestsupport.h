// Test support for segments: a segment of the face alone (IAudioSegment),
// as a maker other than the audio model's makes one.
#pragma once

#include "audioformats/streams/iaudiosegment.h"
#include "core/fobject.h"

namespace audiotest {

/** A segment of its own maker (make: an IAudioSegment::TakeMaker). */
class TestSegment : public FObject, public IAudioSegment
{
public:
	explicit TestSegment (AudioStream* stream) : stream (stream) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioSegment::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioSegment*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	AudioStream* getStream () const override { return stream; }
	double getStart () override { return start; }
	double getLength () override { return length; }
	double getEnd () override { return start + length; }
	double getOffset () override { return offset; }
	float getGain () override { return 1.f; }
	void setStart (double value) override { start = value; }
	void setLength (double value) override { length = value; }
	void setOffset (double value) override { offset = value; }
	CmObject* getAttachment () const override { return nullptr; }

	static IAudioSegment* make (AudioStream* stream) { return new TestSegment (stream); }

	AudioStream* stream;
	double start = -1, length = 0, offset = 0;
};

} // namespace audiotest

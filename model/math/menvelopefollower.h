// Envelope followers: a smoothly moving level of a stream of samples that
// rises toward the input with the attack coefficient and falls with the
// release coefficient; the absolute kind follows |x| (a peak envelope), the
// RMS kind x * x (mean square, no root).
#pragma once

#include "objects/cmobject.h"

#include <cmath>

/** A coefficient made from n samples leaves 1 % (-40 dB) of a step after n
 * samples; 0 samples jump at once. All arithmetic in single precision.
 * process runs on any one thread at a time (the audio thread included): it
 * allocates nothing, locks nothing and makes no system call. */
class MEnvelopeFollower : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (MEnvelopeFollower, CmObject)

	/** exp (ln 0.01 / samples) for each; negative counts give coefficients
	 * above 1, with which the envelope diverges (the caller's). */
	void setTimes (int32 attackSamples, int32 releaseSamples);
	virtual void process (float x) = 0;

	float attackCoefficient = 0.f;
	float releaseCoefficient = 0.f; // not "release": that is the reference count's
	float envelope = 0.f;

protected:
	void follow (float v)
	{
		const float c = v > envelope ? attackCoefficient : releaseCoefficient;
		envelope = (envelope - v) * c + v;
	}
};

class MAbsEnvelopeFollower : public MEnvelopeFollower
{
public:
	DECLARE_CMCLASS (MAbsEnvelopeFollower, MEnvelopeFollower)

	void process (float x) override { follow (std::fabs (x)); }
};

class MRmsEnvelopeFollower : public MEnvelopeFollower
{
public:
	DECLARE_CMCLASS (MRmsEnvelopeFollower, MEnvelopeFollower)

	void process (float x) override { follow (x * x); }
};

/*
 * Turns attack and release times in samples into the factors by which the follower's distance to
 * its input shrinks per sample.
 */
#include "model/math/menvelopefollower.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (MEnvelopeFollower, &CmObject::metaClass, 0);
DEFINE_FCLASS (MAbsEnvelopeFollower, &MEnvelopeFollower::metaClass, 0);
DEFINE_FCLASS (MRmsEnvelopeFollower, &MEnvelopeFollower::metaClass, 0);

namespace {

float envelopeCoefficient (int32 samples)
{
	// ln of the single-precision 0.01, taken in double precision; 0 samples
	// give exp (-inf) = 0.
	const double ln = std::log (double (0.01f));
	// For 2 samples this is 0.1, as two steps of 0.1 leave 0.01.
	return float (std::exp (ln / double (samples)));
}

} // namespace

// The envelope itself is left as it stands.
void MEnvelopeFollower::setTimes (int32 attackSamples, int32 releaseSamples)
{
	attackCoefficient = envelopeCoefficient (attackSamples);
	releaseCoefficient = envelopeCoefficient (releaseSamples);
}

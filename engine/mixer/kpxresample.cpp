#include "engine/mixer/kpxresample.h"

namespace {
// Constant-initialised: no guard on first use from an audio thread.
constinit const KpResampleQuadratic<float> theQuadratic;
constinit const KpResampleSpline<float> theSpline;
} // namespace

const KpIResampleStrategy<float>& KpResampler::get (int32 kind)
{
	if (kind == kSpline)
		return theSpline;
	return theQuadratic;
}

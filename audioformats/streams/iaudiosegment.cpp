#include "audioformats/streams/iaudiosegment.h"

#include <atomic>

namespace {

// Constant-initialised: set before main by the audio model's loading, read
// when a take starts.
std::atomic<IAudioSegment::TakeMaker> takeMaker {nullptr};

} // namespace

IAudioSegment::TakeMaker IAudioSegment::setTakeMaker (TakeMaker maker)
{
	return takeMaker.exchange (maker, std::memory_order_acq_rel);
}

IAudioSegment* IAudioSegment::makeTake (AudioStream* stream)
{
	TakeMaker maker = takeMaker.load (std::memory_order_acquire);
	return maker && stream ? maker (stream) : nullptr;
}

#include "plugins/hosting/kpxprocesscontext.h"

#include "core/fthread.h"
#include "transport/tgtransport.h"
#include "transport/time/imusicaltracks.h"
#include "transport/time/ttimedomain.h"
#include "transport/tprojecttime.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTicksPerQuarter = 480.;
// Beats per second from beats per minute, as processors have always had it.
constexpr double kPerMinute = 0.016666666666;

} // namespace

KpxProcessContext::KpxProcessContext () : lists (new std::vector<TProjectSlice>[kRingSize])
{
	std::memset (&context, 0, sizeof (context));
	for (int32 i = 0; i < kRingSize; i++)
		lists[i].reserve (10);
}

KpxProcessContext::~KpxProcessContext ()
{
	delete[] lists;
}

bool KpxProcessContext::update (bool forcePlaying, int64 systemTime, int64 positionSamples, double sampleRate,
                                double perSample)
{
	TGTransport* transport = TGTransport::current ();
	ITempoTrack* tempo = transport ? transport->getTempoTrack () : nullptr;
	if (!tempo)
		return false;
	secondsPerSample = perSample;
	context.sampleRate = sampleRate;
	context.systemTime = systemTime;
	context.projectTimeSamples = positionSamples;
	context.continuousTimeSamples = 0;
	context.chord = 0;
	uint32 state = 0;
	bool running = transport->getPlayState () == TGTransport::kRunning;
	if (running || forcePlaying)
		state |= Kpx::ProcessContext::kPlaying;
	if (transport->isCycleSwitchedOn ())
		state |= Kpx::ProcessContext::kCycleActive;
	if (transport->isRecording ())
		state |= Kpx::ProcessContext::kRecording;

	double seconds = (double)positionSamples * perSample;
	if (!running)
	{
		double mapped = mapPositionThroughSlices (seconds);
		if (mapped != seconds)
		{
			seconds = mapped;
			context.projectTimeSamples = (int64)(mapped * sampleRate);
		}
	}
	double ticks = tempo->secondsToTicks (seconds);
	context.projectTimeMusic = ticks / kTicksPerQuarter;
	context.tempo = tempo->getTempo (ticks);
	double left = transport->getLeftLocator ().seconds ();
	double right = transport->getRightLocator ().seconds ();
	context.cycleStartMusic = tempo->secondsToTicks (left) / kTicksPerQuarter;
	context.cycleEndMusic = tempo->secondsToTicks (right) / kTicksPerQuarter;
	cycleLength = right - left;
	state |= Kpx::ProcessContext::kSystemTimeValid | Kpx::ProcessContext::kProjectTimeMusicValid |
	         Kpx::ProcessContext::kTempoValid | Kpx::ProcessContext::kCycleValid;

	SignatureBarInfo bar;
	if (ISignatureTrack* signature = transport->getSignatureTrack ())
		if (signature->ticksToBar (bar, ticks))
		{
			context.timeSigNumerator = bar.numerator;
			context.timeSigDenominator = bar.denominator;
			context.barPositionMusic = (double)bar.barStart / kTicksPerQuarter;
			state |= Kpx::ProcessContext::kBarPositionValid | Kpx::ProcessContext::kTimeSigValid;
		}

	int32 rateType = transport->getFrameRateType ();
	double fps = TTimeDomain::framesPerSecond (rateType);
	context.framesPerSecond = (uint32)(fps + 0.5);
	uint32 rateFlags = 0;
	if (TTimeDomain::isDropFrame (rateType))
		rateFlags |= Kpx::ProcessContext::kDropRate;
	if (TTimeDomain::isPullDownRate (rateType))
		rateFlags |= Kpx::ProcessContext::kPullDownRate;
	context.frameRateFlags = rateFlags;
	double subframes = timeCodeStart * fps * 80.;
	subframes += subframes < 0 ? -0.0001 : 0.0001;
	context.smpteOffsetSubframes = (int32)subframes;

	double clockTicks = std::trunc (ticks / 24.) * 24.;
	context.samplesToNextClock = (int32)(tempo->ticksToSeconds (clockTicks) * sampleRate - (double)positionSamples);
	state |= Kpx::ProcessContext::kSmpteValid | Kpx::ProcessContext::kClockValid;
	context.state = state;
	return true;
}

bool KpxProcessContext::advance (const Kpx::ProcessContext& source, Kpx::ProcessContext& destination, double seconds,
                                 int64 timerSamplePosition, double perSample)
{
	std::memcpy (&destination, &source, sizeof (Kpx::ProcessContext));
	if (seconds == 0 || !(source.state & Kpx::ProcessContext::kPlaying))
		return true;
	double music = source.projectTimeMusic + seconds * source.tempo * kPerMinute;
	double cycleQuarters = source.cycleEndMusic - source.cycleStartMusic;
	double timerMusic = timerSamplePosition < 0 ? source.projectTimeMusic
	                                            : (double)timerSamplePosition * perSample * source.tempo * kPerMinute;
	bool wraps = (source.state & Kpx::ProcessContext::kCycleActive) && music > source.cycleEndMusic &&
	             source.cycleStartMusic <= source.projectTimeMusic && source.projectTimeMusic <= source.cycleEndMusic &&
	             source.cycleEndMusic > timerMusic && source.tempo > 0;
	if (wraps)
	{
		music -= cycleQuarters;
		double cycleSeconds = cycleQuarters / (source.tempo * kPerMinute);
		destination.projectTimeSamples += (int64)((seconds - cycleSeconds) * source.sampleRate);
	}
	else
		destination.projectTimeSamples += (int64)(seconds * source.sampleRate);
	destination.projectTimeMusic = music;
	double bar = source.barPositionMusic;
	double n = source.timeSigNumerator;
	if (bar > music)
		destination.barPositionMusic = bar - n;
	else if (music > bar + n)
		destination.barPositionMusic = bar + n;
	return true;
}

void KpxProcessContext::refreshSlices (double seconds)
{
	if (busy.load (std::memory_order_acquire))
		return;
	TEternalToProjectTransformer& transformer = TEternalToProjectTransformer::instance ();
	bool changed = transformer.checkPlayOrderChanged (playOrderSeen);
	if (!changed && std::fabs (seconds - lastRefresh) <= 1.5 && currentIndex.load (std::memory_order_acquire) >= 0)
		return;
	int32 next = (currentIndex.load (std::memory_order_acquire) + 1) % kRingSize;
	TProjectSlices slices;
	TTimeDomain domain (TTimeDomain::kSeconds, 0);
	transformer.transformRange (domain, slices, std::max (seconds - 3., 0.), seconds + 3.);
	std::vector<TProjectSlice>& list = lists[next];
	list.clear ();
	for (int32 i = 0; i < slices.count (); i++)
		list.push_back (slices.at (i));
	currentIndex.store (next, std::memory_order_release);
	lastRefresh = seconds;
}

void KpxProcessContext::waitForSlices (int32 milliseconds)
{
	for (int32 waited = 0; currentIndex.load (std::memory_order_acquire) < 0 && waited < milliseconds; waited += 10)
		FThread::sleep (10);
}

double KpxProcessContext::mapPositionThroughSlices (double seconds)
{
	int32 index = currentIndex.load (std::memory_order_acquire);
	if (index < 0)
		return seconds;
	busy.store (1, std::memory_order_release);
	double mapped = seconds;
	for (const TProjectSlice& slice : lists[index])
		if (slice.eternalStart () <= seconds && seconds < slice.eternalEnd ())
		{
			mapped = seconds - slice.eternalOffset;
			break;
		}
	busy.store (0, std::memory_order_release);
	return mapped;
}

bool KpxProcessContext::isSliceDiscontinuity (double a, double b)
{
	double distance = mapPositionThroughSlices (b) - mapPositionThroughSlices (a);
	if (distance == b - a)
		return false;
	return std::fabs (distance - (b - a)) >= 0.0001;
}

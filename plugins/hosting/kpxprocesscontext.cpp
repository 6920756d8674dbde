#include "plugins/hosting/kpxprocesscontext.h"

#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "objects/cmobject.h"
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

std::atomic<KpxProcessContext*> engineHolder {nullptr};
/** The installed holder's record of the block, copied where it outlives
 * any holder: a plug-in's block that read the address before the holder was
 * taken away still reads a whole record. */
alignas (64) Kpx::ProcessContext engineBlockRecord {};
std::atomic<bool> engineBlockFilled {false};

} // namespace

/** What the audio thread reads of the transport: the transport itself (its
 * play state, switches, locators and rate are atomics) and counted
 * references to its tracks, so that a track the transport lets go lives on
 * until the audio thread has moved to the next snapshot. */
struct KpxProcessContext::Snapshot
{
	TGTransport* transport = nullptr;
	IPtr<ITempoTrack> tempo;
	IPtr<ISignatureTrack> signature;
};

KpxProcessContext::KpxProcessContext () : lists (new std::vector<TProjectSlice>[kRingSize])
{
	std::memset (&context, 0, sizeof (context));
	for (int32 i = 0; i < kRingSize; i++)
		lists[i].reserve (10);
}

KpxProcessContext::~KpxProcessContext ()
{
	if (engineHolder.load () == this)
		installForEngine (nullptr);
	delete live;
	delete mailbox.exchange (nullptr);
	delete givenBack.exchange (nullptr);
	delete[] lists;
}

void KpxProcessContext::collectSnapshot ()
{
	// Only the audio thread stores a snapshot here, and only while the slot
	// is empty: taking it out is safe at any time.
	delete givenBack.exchange (nullptr, std::memory_order_acq_rel);
}

void KpxProcessContext::followTransport ()
{
	FGuard hold (publishLock);
	collectSnapshot ();
	TGTransport* transport = TGTransport::current ();
	ITempoTrack* tempo = transport ? transport->getTempoTrack () : nullptr;
	ISignatureTrack* signature = transport ? transport->getSignatureTrack () : nullptr;
	if (transport == publishedTransport && tempo == publishedTempo && signature == publishedSignature)
		return;
	Snapshot* next = new Snapshot;
	if (tempo)
	{
		next->transport = transport;
		next->tempo = IPtr<ITempoTrack>::share (tempo);
		next->signature = IPtr<ISignatureTrack>::share (signature);
	}
	publishedTransport = transport;
	publishedTempo = tempo;
	publishedSignature = signature;
	// One the audio thread never took is the main thread's to free.
	delete mailbox.exchange (next, std::memory_order_acq_rel);
}

void KpxProcessContext::takeSnapshot ()
{
	// Audio thread: two atomic operations, nothing freed here. While the
	// snapshot given back waits for the main thread, the live one stays.
	if (givenBack.load (std::memory_order_acquire))
		return;
	if (Snapshot* next = mailbox.exchange (nullptr, std::memory_order_acq_rel))
	{
		givenBack.store (live, std::memory_order_release);
		live = next;
	}
}

bool KpxProcessContext::update (bool forcePlaying, int64 systemTime, int64 positionSamples, double sampleRate,
                                double perSample)
{
	takeSnapshot ();
	TGTransport* transport = live ? live->transport : nullptr;
	ITempoTrack* tempo = live ? live->tempo.get () : nullptr;
	if (!transport || !tempo)
		return false;
	secondsPerSample = perSample;
	context.sampleRate = sampleRate;
	context.systemTime = systemTime;
	context.continuousTimeSamples = 0;
	context.chord = 0;
	uint32 state = 0;
	bool running = transport->getPlayState () == TGTransport::kRunning;
	bool playing = running || forcePlaying;
	if (playing)
		state |= Kpx::ProcessContext::kPlaying;
	if (transport->isCycleSwitchedOn ())
		state |= Kpx::ProcessContext::kCycleActive;
	if (transport->isRecording ())
		state |= Kpx::ProcessContext::kRecording;

	// Playing, the block's engine time plays the project time the published
	// slices map it to (cycle laps, the play order), counted in samples so
	// that a whole-sample offset keeps the position exact; standing, the
	// project position is where the transport stands (the engine's time
	// runs on with the device).
	double seconds = 0;
	if (playing)
	{
		double offset = 0;
		context.projectTimeSamples = positionSamples;
		if (sliceOffset ((double)positionSamples * perSample, offset) && offset != 0)
			context.projectTimeSamples = positionSamples - std::llround (offset * sampleRate);
		seconds = (double)context.projectTimeSamples * perSample;
	}
	else
	{
		seconds = transport->getPositionSeconds ();
		context.projectTimeSamples = std::llround (seconds * sampleRate);
	}
	lastBlockSeconds.store ((double)positionSamples * perSample, std::memory_order_relaxed);
	double ticks = tempo->secondsToTicks (seconds);
	context.projectTimeMusic = ticks / kTicksPerQuarter;
	context.tempo = tempo->getTempo (ticks);
	double left = transport->getLeftLocatorSeconds ();
	double right = transport->getRightLocatorSeconds ();
	context.cycleStartMusic = tempo->secondsToTicks (left) / kTicksPerQuarter;
	context.cycleEndMusic = tempo->secondsToTicks (right) / kTicksPerQuarter;
	cycleLength = right - left;
	state |= Kpx::ProcessContext::kSystemTimeValid | Kpx::ProcessContext::kProjectTimeMusicValid |
	         Kpx::ProcessContext::kTempoValid | Kpx::ProcessContext::kCycleValid;

	SignatureBarInfo bar;
	if (ISignatureTrack* signature = live->signature.get ())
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
	double subframes = timeCodeStart.load (std::memory_order_relaxed) * fps * 80.;
	subframes += subframes < 0 ? -0.0001 : 0.0001;
	context.smpteOffsetSubframes = (int32)subframes;

	double clockTicks = std::trunc (ticks / 24.) * 24.;
	context.samplesToNextClock =
	    (int32)(tempo->ticksToSeconds (clockTicks) * sampleRate - (double)context.projectTimeSamples);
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
	FGuard hold (publishLock);
	if (busy.load (std::memory_order_seq_cst))
		return;
	TEternalToProjectTransformer& transformer = TEternalToProjectTransformer::instance ();
	bool changed = transformer.checkPlayOrderChanged (playOrderSeen);
	// A locate ties eternal time to the project anew without a play-order
	// change: the transport's offset between the two tells it.
	TGTransport* transport = TGTransport::current ();
	const double transportOffset = transport ? transport->getEternalTime () - transport->getPositionSeconds () : 0.;
	if (!changed && transportOffset == lastTransportOffset && std::fabs (seconds - lastRefresh) <= 1.5 &&
	    currentIndex.load (std::memory_order_acquire) >= 0)
		return;
	lastTransportOffset = transportOffset;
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

bool KpxProcessContext::sliceOffset (double seconds, double& offset)
{
	// The flag goes up before the index is read, so a refresh that sees it
	// down cannot be rewriting the list read here.
	busy.store (1, std::memory_order_seq_cst);
	int32 index = currentIndex.load (std::memory_order_seq_cst);
	bool found = false;
	if (index >= 0)
		for (const TProjectSlice& slice : lists[index])
			if (slice.eternalStart () <= seconds && seconds < slice.eternalEnd ())
			{
				offset = slice.eternalOffset;
				found = true;
				break;
			}
	busy.store (0, std::memory_order_release);
	return found;
}

double KpxProcessContext::mapPositionThroughSlices (double seconds)
{
	double offset = 0;
	return sliceOffset (seconds, offset) ? seconds - offset : seconds;
}

void KpxProcessContext::updateProcessContext (bool offline, int64 systemTime, int64 position, double rate,
                                              double inverse)
{
	const bool filled = update (offline, systemTime, position, rate, inverse);
	if (engineHolder.load (std::memory_order_acquire) != this)
		return;
	if (filled)
		std::memcpy (&engineBlockRecord, &context, sizeof (context));
	engineBlockFilled.store (filled, std::memory_order_release);
}

bool KpxProcessContext::waitForProcessContext (int32 ms)
{
	idle ();
	waitForSlices (ms);
	return getPublishedIndex () >= 0;
}

void KpxProcessContext::idle ()
{
	followTransport ();
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		setTimeCodeStart (link->getTimecodeOffset ());
	refreshSlices (lastBlockSeconds.load (std::memory_order_relaxed));
}

KpxProcessContext* KpxProcessContext::installForEngine (KpxProcessContext* holder)
{
	// The engine first: once it answers, no block fills the old holder.
	KpxEngineEnvironment::setProcessContextSource (holder);
	engineBlockFilled.store (false, std::memory_order_release);
	return engineHolder.exchange (holder, std::memory_order_acq_rel);
}

const Kpx::ProcessContext* KpxProcessContext::engineRecord ()
{
	return engineBlockFilled.load (std::memory_order_acquire) ? &engineBlockRecord : nullptr;
}

bool KpxProcessContext::isSliceDiscontinuity (double a, double b)
{
	double distance = mapPositionThroughSlices (b) - mapPositionThroughSlices (a);
	if (distance == b - a)
		return false;
	return std::fabs (distance - (b - a)) >= 0.0001;
}

//------------------------------------------------------------------------
// The program's holder
//------------------------------------------------------------------------
namespace {

/** The holder the program's engine fills: the main thread's idle step keeps
 * its snapshot and slice lists fresh. It joins the idle step as soon as the
 * user interface's host is there (at start-up, else at the first graph edit
 * that ends). */
class KpxProgramProcessContext : public CmObject, public KpxProcessContext
{
public:
	KpxProgramProcessContext () { joinIdleStep (); }
	~KpxProgramProcessContext () override
	{
		if (IHostBehaviour* host = idleHost.load ())
			host->removeIdleClient (this);
	}

	bool waitForProcessContext (int32 ms) override
	{
		joinIdleStep ();
		return KpxProcessContext::waitForProcessContext (ms);
	}
	int32 handleMessage (FMessage* message) override
	{
		if (!message || !message->hasId ("Idle"))
			return 0;
		idle ();
		return 1;
	}

private:
	/** Once; a graph edit may end on another thread than the main one. */
	void joinIdleStep ()
	{
		if (idleHost.load ())
			return;
		IHostBehaviour* host = hostBehaviour ();
		IHostBehaviour* none = nullptr;
		if (host && idleHost.compare_exchange_strong (none, host))
			host->addIdleClient (this);
	}

	std::atomic<IHostBehaviour*> idleHost {nullptr};
};

KpxProgramProcessContext* programContext = nullptr;

} // namespace

ONE_TIME_STARTUP (installProcessContextHook, "KpxProcessContext", 50)
{
	if (!programContext)
	{
		programContext = new KpxProgramProcessContext;
		KpxProcessContext::installForEngine (programContext);
	}
	return true;
}

ONE_TIME_SHUTDOWN (releaseProcessContextHook, "KpxProcessContext", 50)
{
	if (programContext)
	{
		KpxProcessContext::installForEngine (nullptr);
		programContext->release ();
	}
	programContext = nullptr;
	return true;
}

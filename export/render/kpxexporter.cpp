#include "export/render/kpxexporter.h"

#include "export/bus/iaudioexportprocessor.h"
#include "export/bus/kpxopexportbus.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxexportchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/record/kpxpreloadthread.h"
#include "engine/record/kpxrecorder.h"
#include "engine/graph/kpxprocesstimer.h"
#include "transport/tgtransport.h"
#include "transport/tprojecttime.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "storage/uprogresshook.h"
#include "ui/app/ualert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

DEFINE_ABSTRACT_FCLASS (KpxExporter, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxChannelExporter, &KpxExporter::metaClass, 0);

namespace {

int64 exporterNowMs ()
{
	return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now ().time_since_epoch ())
	    .count ();
}

void programAlert (const String& message)
{
	runAlert (message.text16 (), 0, u"OK");
}

bool contains (const std::vector<KpxProcessUnit*>& units, KpxProcessUnit* unit)
{
	return std::find (units.begin (), units.end (), unit) != units.end ();
}

/** Disables the unit when it is enabled and remembers it. */
void stopUnit (KpxProcessUnit* unit, std::vector<KpxProcessUnit*>& stopped)
{
	if (unit && unit->isEnabled () && !contains (stopped, unit))
	{
		unit->setEnabled (false);
		stopped.push_back (unit);
	}
}

void startUnits (std::vector<KpxProcessUnit*>& units)
{
	for (KpxProcessUnit* unit : units)
		unit->setEnabled (true);
	units.clear ();
}

/** The play-order stage of a real-time render: engine positions map to the
 * render's song frames by the render clock, so the disk tracks and freeze
 * players play what the export buses stamp. Before the first block anchors
 * the clock the root's next block position stands for it; the change count
 * moves when the clock anchors and when its reading is measured again under
 * a new tie (the transport's start in the pre-roll), so what was loaded by
 * the reading before is loaded again. The transforms read atomics only
 * (loader, preload and audio threads). */
class RenderStage : public CmObject, public IEternalTransformer
{
public:
	explicit RenderStage (KpxProcessRoot& root) : root (root) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IEternalTransformer::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IEternalTransformer*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	using CmObject::update;
	void update (bool) override {}
	int32 getChangeCount () override { return KpxRenderClock::countReadingChanges (); }
	bool transformRange (const TTimeDomain& domain, TProjectSlices& slices, double start, double end) override
	{
		const double o = offsetIn (domain);
		TProjectSlice slice;
		slice.projectStart = start - o;
		slice.projectEnd = end - o;
		slice.eternalOffset = o;
		slices.add (slice);
		return true;
	}
	double transformTime (const TTimeDomain& domain, double eternal) override { return eternal - offsetIn (domain); }
	void jumpPerformed () override {}
	void locatePerformed () override {}
	double reservedValue () override { return 0.; }
	int32 reservedIndex () override { return -1; }
	void reservedNotice1 () override {}
	void reservedNotice2 () override {}
	int32 reservedCount () override { return 0; }

private:
	KpxProcessRoot& root;

	double offsetIn (const TTimeDomain& domain) const
	{
		const double rate = root.getSampleRate ();
		const double seconds = rate > 0 ? static_cast<double> (KpxRenderClock::engineOffset (root)) / rate : 0.0;
		return domain.getPeriod () > 0 ? seconds / domain.getPeriod () : seconds;
	}
};


/** Offline the inputs stand still, so every audio track plays its takes
 * for the render, monitoring or not (on), and goes back to its monitoring
 * after it (off). */
void exporterRenderPlayback (KPXMixerDevice* mixer, bool on)
{
	for (int32 i = 0; mixer && i < mixer->getAudioChannelCount (); i++)
		if (auto* channel = FCast<KPXAudioChannel> (mixer->getAudioChannel (i)))
			channel->setRenderPlayback (on);
}

/** The engine clock's tie before an offline render: none (never started)
 * or its reference pair, and whether it stood still (a transport stopped
 * after it played); restore gives it back, a tied clock tied again to the
 * same pair, so it reads on as if the render had not tied it, and standing
 * still again where it stood: tying it again lets it run, and the disk
 * tracks played the project by it at the device while the transport stood
 * at Stop. Main thread. */
struct EngineClockState
{
	bool tied = false;
	bool standing = false;
	int64 referencePosition = 0;
	int64 referenceSystemTime = 0;

	static EngineClockState of (const KpxProcessTimer& clock)
	{
		return {clock.hasReference (), clock.isStanding (), clock.getReferencePosition (),
		        clock.getReferenceSystemTime ()};
	}
	void restore (KpxProcessTimer& clock) const
	{
		const double rate = clock.getSampleRate ();
		if (!tied || !(rate > 0))
		{
			clock.clearReferenceAt (referencePosition);
			return;
		}
		// Half a frame over, so the clock's truncation finds the frame again.
		const double seconds = (static_cast<double> (referencePosition) + 0.5) / rate;
		clock.setReference (static_cast<double> (referenceSystemTime) * 1e-9, seconds);
		if (standing)
			clock.standStill (seconds);
	}
};

/** The progress of a render without a hook of the processor's. */
class PlainProgress : public UProgressHook
{
};

} // namespace

int64 KpxExporter::endFrameOf (double seconds, double sampleRate)
{
	return static_cast<int64> (std::ceil (seconds * sampleRate - 1e-6));
}

int64 KpxExporter::startFrameOf (double seconds, double sampleRate)
{
	return static_cast<int64> (std::floor (seconds * sampleRate + 0.5));
}

void KpxExporter::settleTransport (TGTransport& transport)
{
	// Until a drain under way carried its command out too: the queue is
	// empty from the moment the command is taken off it, and a position read
	// then was the one before the locate (the render saved that one).
	for (int32 waited = 0; transport.hasCommandsUnderWay () && waited < 2000; waited += 2)
		FThread::sleep (2);
}

KpxRenderHooks& KpxRenderHooks::current ()
{
	static KpxRenderHooks hooks;
	return hooks;
}

void KpxRenderHooks::showAlert (const String& message)
{
	(current ().alert ? current ().alert : programAlert) (message);
}

int32 KpxRenderHooks::askUser (const String& message, const char16* button1, const char16* button2,
                               const char16* button3)
{
	if (current ().ask)
		return current ().ask (message, button1, button2, button3);
	return runAlert (message.text16 (), 1, button1, button2, button3);
}

//------------------------------------------------------------------------
// KpxExporter
//------------------------------------------------------------------------
KpxExporter::~KpxExporter ()
{
	releaseBuses ();
	resumeEngine ();
}

void KpxExporter::addBus (KpxOpExportBus* bus)
{
	bus->addRef ();
	buses.push_back (bus);
}

void KpxExporter::releaseBuses ()
{
	for (KpxOpExportBus* bus : buses)
		bus->release ();
	buses.clear ();
}

bool KpxExporter::anyFailed () const
{
	for (KpxOpExportBus* bus : buses)
		if (bus->isFailed ())
			return true;
	return false;
}

bool KpxExporter::isFinished ()
{
	for (KpxOpExportBus* bus : buses)
		if (bus->isFinished ())
			return true;
	return false;
}

void KpxExporter::drainAll ()
{
	for (KpxOpExportBus* bus : buses)
		bus->drainOnCaller ();
}

bool KpxExporter::waitAllDrained (bool final, int32 timeoutMs)
{
	for (KpxOpExportBus* bus : buses)
		if (!bus->waitDrained (final, timeoutMs))
			return false;
	return true;
}

void KpxExporter::suspendEngine (KpxProcessRoot* root)
{
	if (!root || engineSuspended)
		return;
	if (TGTransport* transport = TGTransport::current ())
	{
		transport->stop ();
		settleTransport (*transport);
		savedPosition = transport->getPositionSeconds ();
	}
	root->beginGraphEdit ();
	root->reset ();
	engineSuspended = true;
	suspendedRoot = root;
}

void KpxExporter::resumeEngine ()
{
	if (!engineSuspended || !suspendedRoot)
		return;
	suspendedRoot->reset ();
	suspendedRoot->markGraphChanged ();
	suspendedRoot->resumeAllPending ();
	engineSuspended = false;
	suspendedRoot = nullptr;
}

void KpxExporter::muteDeviceOutputs (bool realTime)
{
	mutedOutputUnits.clear ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	auto it = mixer->getBusCollection ().newOutputBusIterator ();
	while (KpxOpBus* bus = it->next ())
		stopUnit (bus->findProcessUnit (), mutedOutputUnits);
}

void KpxExporter::unmuteDeviceOutputs ()
{
	startUnits (mutedOutputUnits);
}

void KpxExporter::stopIdleUnits (const std::vector<KpxProcessUnit*>& keepUnits)
{
	stoppedUnits.clear ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	for (int32 i = 0; KPXChannel* channel = mixer->getChannel (i); i++)
	{
		KpxProcessUnit* unit = channel->getProcessChannel ();
		if (unit && !contains (keepUnits, unit))
			stopUnit (unit, stoppedUnits);
	}
}

void KpxExporter::restoreStoppedUnits ()
{
	startUnits (stoppedUnits);
}

bool KpxExporter::render (IAudioExportProcessor* processor, double startSeconds, double endSeconds, int32 blockSize,
                          bool realTime, double sampleRate, double samplePeriod, double tailSeconds,
                          bool updateDisplay, const std::vector<KpxProcessUnit*>& keepUnits)
{
	KpxProcessRoot* root = keepUnits.empty () ? nullptr : keepUnits.front ()->getRoot ();
	if (!root || !processor || blockSize <= 0 || sampleRate <= 0)
		return false;
	// A real-time render anchors its clock on the first block after its
	// edit: input kept meanwhile (by its own stops or one under way) would
	// be fed and captured ahead of the transport's start, and catching up
	// after its last edit would keep the device silent. Nothing records
	// during a render, so its stops keep nothing; the setting comes back on
	// every way out.
	struct KeepInput
	{
		KpxProcessRoot& root;
		const bool was;
		~KeepInput () { root.setKeepsInputWhileStill (was); }
	} keepInput {*root, root->keepsInputWhileStill ()};
	if (realTime)
		root->setKeepsInputWhileStill (false);
	KpxRenderHooks& hooks = KpxRenderHooks::current ();
	auto idle = [&] {
		if (hooks.idle)
			hooks.idle ();
		else
			root->resumeAllPending ();
	};
	TGTransport* transport = TGTransport::current ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	KPXPreloadThread* preload = KPXRecorder::instance () ? &KPXRecorder::instance ()->getPreloadThread () : nullptr;
	renderedBlocks = 0;

	// 2, 3: nothing reaches the device; offline the inputs and the channels
	// that do not feed the render stand still.
	std::vector<KpxProcessUnit*> stoppedInputs;
	if (!realTime && mixer)
	{
		auto it = mixer->getBusCollection ().newInputBusIterator ();
		while (KpxOpBus* bus = it->next ())
			stopUnit (bus->findProcessUnit (), stoppedInputs);
	}
	muteDeviceOutputs (realTime);
	if (!realTime)
	{
		stopIdleUnits (keepUnits);
		exporterRenderPlayback (mixer, true);
	}

	// 5: the range in song frames, with a pre-roll the buses never capture.
	// The grace point is kept in double precision: a float drifts by whole
	// blocks an hour into a project.
	const double grace = startSeconds - kGraceSeconds;
	const double rollStart = startSeconds - kPreRollSeconds;
	const double startFrame = rollStart * sampleRate;
	const int64 endFrame = endFrameOf (endSeconds, sampleRate);
	int64 position = static_cast<int64> (std::floor (startFrame + 0.5));

	// 4: the transport and the graph go over to the render.
	const bool cycleWas = transport && transport->isCycleSwitchedOn ();
	// Offline the transport starts at the pre-roll, and its start ties the
	// engine's clock (its reference clock in the program) there: run on from
	// the pre-roll after the render, it played the project at the device
	// while the transport stood at Stop. The clock comes back as it was.
	const EngineClockState clockWas = EngineClockState::of (root->getTimer ());
	if (transport)
	{
		if (!realTime)
			transport->setTransportMode (1);
		transport->setCycleSwitch (false);
	}
	root->requestRebuild ();
	if (!realTime)
	{
		root->setOfflineMode (true);
		root->setOfflinePosition (position);
	}
	else
	{
		KpxRenderClock::beginRealTime (position);
		TEternalToProjectTransformer::instance ().setStage (IPtr<RenderStage>::adopt (new RenderStage (*root)).get ());
	}
	// Every pending edit ends, the suspension's included: the graph runs
	// for the render (the end of the render begins an edit again, which
	// resumeEngine pays).
	root->markGraphChanged ();
	if (engineSuspended)
		root->markGraphChanged ();
	root->resumeAllPending ();
	idle ();

	if (transport)
		transport->locate (TTime (TTimeDomain::kSeconds, 0, rollStart));
	if (!realTime && preload)
		preload->preloadAt (position - 64);

	// 7: progress from the start (after the pre-roll) to the end less the tail.
	cancelled.store (false);
	String title, message;
	processor->getProgressTexts (title, message);
	PlainProgress plain;
	UProgressHook* hook = processor->getProgressHook ();
	UProgressHook& progress = hook ? *hook : plain;
	bool cancelFlag = false;
	progress.setMinimum (static_cast<int32> (rollStart));
	progress.setMaximum (static_cast<int32> (endSeconds - tailSeconds));
	progress.setValue (static_cast<int32> (rollStart));
	progress.setCancelFlag (&cancelFlag);
	progress.setText (message.text16 ());

	// 8, 9: disk buffers ready, the transport plays.
	if (preload)
	{
		if (!realTime)
			preload->preloadAt (position + 2 * blockSize);
		else
			preload->waitUntilPreloaded ((position + 2.0) * samplePeriod);
	}
	if (transport)
	{
		transport->start ();
		settleTransport (*transport);
	}
	// The callers tell a CPU overload from a disk one by the mixer's
	// countdown: one still running from before the render is not its own.
	if (mixer)
		mixer->resetOverloadCountdown ();
	int32 overloadsAtStart = root->countOverloads ();
	int64 hurriedAtStart = preload ? preload->countHurriedLoads () : 0;
	if (realTime)
		FThread::sleep (250);

	const int32 drainTimeout = realTime ? 0 : kOfflineDrainMs;
	bool success = false;
	int64 expected = position;
	int64 idleTime = exporterNowMs () + 40;
	int64 deadline = exporterNowMs () + kRealTimeStallMs;
	double accumulator = 0;
	double seconds = rollStart;
	int32 preloadCounter = 0;
	bool reachedEnd = false;
	for (;;)
	{
		if (position >= endFrame || isFinished ())
		{
			reachedEnd = position >= endFrame;
			success = true;
			break;
		}
		if (!realTime)
		{
			if (transport)
				transport->advanceTo (position * samplePeriod);
			// A block the workers did not let run fails the render: going
			// on would leave a gap in a file that claims the whole range.
			// The overload is the mixer's too, so the caller tells a CPU
			// overload (its alert, once) and deletes what was written.
			if (!root->processOfflineBlock ())
			{
				if (mixer)
					mixer->signalCpuOverload ();
				break;
			}
		}
		else
		{
			const int64 p = KpxRenderClock::currentSongFrame (*root);
			// An overload after the grace point spoils the take of the range.
			if (root->countOverloads () != overloadsAtStart)
			{
				if (grace > static_cast<double> (p + blockSize) * samplePeriod)
					overloadsAtStart = root->countOverloads ();
				else
				{
					// Told to the mixer now: its idle step, which raises the
					// countdown on the root's report, may not have run since,
					// and the callers would name a disk overload.
					if (mixer)
						mixer->signalCpuOverload ();
					break;
				}
			}
			// So does a disk track that ran dry (its buffer reloaded in a
			// hurry): it played silence there. Loads of the pre-roll are the
			// streams catching up with the locate.
			if (preload && preload->countHurriedLoads () != hurriedAtStart)
			{
				if (grace > static_cast<double> (p + blockSize) * samplePeriod)
					hurriedAtStart = preload->countHurriedLoads ();
				else
					break;
			}
			if (p < expected + blockSize)
			{
				if (exporterNowMs () > deadline)
				{
					KpxRenderHooks::showAlert (String ("Sorry, a Timeout occurred during Realtime Audio Export."));
					cancelled.store (true);
					break;
				}
				if (exporterNowMs () > idleTime)
				{
					idle ();
					idleTime = exporterNowMs () + 40;
				}
				FThread::sleep (1);
				continue;
			}
			deadline = exporterNowMs () + kRealTimeStallMs;
			expected += blockSize;
		}
		renderedBlocks++;
		if (anyFailed ())
			break;
		accumulator += blockSize * samplePeriod;
		seconds += blockSize * samplePeriod;
		if (!realTime && !waitAllDrained (false, kOfflineDrainMs))
			break;
		// Offline the disk data must stay ahead of the blocks: a preload pass
		// tops a buffer up by 8192 frames, so one comes every 2048 frames.
		if (!realTime && preload && (preloadCounter += blockSize) >= kOfflinePreloadFrames)
		{
			preload->preloadAt (position + blockSize - 64);
			preloadCounter = 0;
		}
		if (accumulator >= 0.25)
		{
			progress.setValue (static_cast<int32> (seconds));
			if (realTime)
				FThread::sleep (5);
			if (cancelFlag || progress.isCanceled ())
				cancelled.store (true);
			if (cancelled.load ())
				break;
			accumulator = 0;
		}
		if (cancelled.load ())
			break;
		if (updateDisplay && exporterNowMs () > idleTime)
		{
			idle ();
			idleTime = exporterNowMs () + 40;
		}
		position += blockSize;
	}

	// 12: everything back, whatever ended the loop.
	if (transport)
	{
		transport->setCycleSwitch (cycleWas);
		transport->setTransportMode (0);
		transport->stop ();
		transport->locate (TTime (TTimeDomain::kSeconds, 0, savedPosition));
		settleTransport (*transport);
	}
	if (!realTime)
		clockWas.restore (root->getTimer ());
	root->beginGraphEdit ();
	progress.setValue (progress.getMaximum ());
	progress.setCancelFlag (nullptr);
	bool drained = true;
	for (KpxOpExportBus* bus : buses)
		if (!bus->waitDrained (true, drainTimeout))
		{
			drained = false;
			break;
		}
	// Every frame of the range reached the processor, each at its place (the
	// buses refuse a block that does not follow the delivery): a song
	// position that jumped over the range start or the whole range (the
	// engine stood still while the device ran on) left a late or an empty
	// file that passed for the range. A render a processor ended early (a
	// freeze's tail gone silent) ends where it ended.
	bool whole = true;
	bool misplaced = false;
	for (KpxOpExportBus* bus : buses)
	{
		misplaced = misplaced || bus->isMisplaced ();
		if (reachedEnd && !bus->isDeliveredWhole ())
			whole = false;
	}
	// In real time those frames are blocks the engine never ran while the
	// device played them: the processing's loss, so the callers tell a CPU
	// overload (not a disk one) once.
	if (realTime && (misplaced || (success && !whole)) && mixer)
		mixer->signalCpuOverload ();
	success = success && whole && !misplaced;
	processor->finish (!success || !drained || cancelled.load ());
	root->setOfflineMode (false);
	KpxRenderClock::endRealTime ();
	// The mapping the transport keeps (or the plain one) comes back.
	if (realTime)
		TEternalToProjectTransformer::instance ().setStage (nullptr);
	// The inputs come back with the channels they head: a channel running
	// without its input bus for a block recorded that block as silence into
	// its recorder's ring, and the next take's pre-record held it.
	// What the splitters metered of an offline render ran ahead of the
	// device and was never heard: left there, it lit the strips' meters at
	// the next idle step with the transport at Stop.
	if (!realTime)
	{
		restoreStoppedUnits ();
		exporterRenderPlayback (mixer, false);
		if (mixer)
			mixer->silenceMeters ();
	}
	startUnits (stoppedInputs);
	afterRender ();
	root->markGraphChanged ();
	root->resumeAllPending ();
	root->beginGraphEdit ();
	unmuteDeviceOutputs ();
	if (!engineSuspended)
	{
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
	return success && drained && !cancelled.load ();
}

//------------------------------------------------------------------------
// KpxChannelExporter
//------------------------------------------------------------------------
KpxChannelExporter::KpxChannelExporter (IAudioExportProcessor* processor, const std::vector<KPXChannel*>& channels,
                                        const ASpeakerArrangement* downmixArrangement, double startSeconds,
                                        double endSeconds, bool realTime, bool updateDisplay)
: processor (processor),
  channels (channels),
  downmix (downmixArrangement ? new ASpeakerArrangement (*downmixArrangement) : nullptr),
  start (startSeconds),
  end (endSeconds),
  realTime (realTime),
  updateDisplay (updateDisplay)
{
}

KpxChannelExporter::~KpxChannelExporter ()
{
	unhookChannels ();
	delete downmix;
}

void KpxChannelExporter::collectUnits (KpxProcessUnit* unit, std::vector<KpxProcessUnit*>& units)
{
	if (!unit || contains (units, unit))
		return;
	units.push_back (unit);
	for (int32 i = 0; i < unit->getInputUnitCount (); i++)
		collectUnits (unit->getInputUnit (i), units);
}

bool KpxChannelExporter::needsRealTime (const std::vector<KpxProcessUnit*>& units)
{
	return std::any_of (units.begin (), units.end (), [] (KpxProcessUnit* unit) { return unit->hasExternalEffect (); });
}

bool KpxChannelExporter::needsRealTimeExport (const std::vector<KPXChannel*>& channels)
{
	std::vector<KpxProcessUnit*> units;
	for (KPXChannel* channel : channels)
		if (channel)
			collectUnits (channel->getProcessChannel (), units);
	return needsRealTime (units);
}

KPXChannel* KpxChannelExporter::channelOfBus (const KpxOpExportBus* bus) const
{
	for (const Route& route : routes)
		if (route.bus == bus)
			return route.source;
	return nullptr;
}

void KpxChannelExporter::hookChannels (double sampleRate)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	const int64 startFrame = KpxExporter::startFrameOf (start, sampleRate);
	const int64 endFrame = KpxExporter::endFrameOf (end, sampleRate);
	for (KPXChannel* source : channels)
	{
		Route route;
		route.source = source;
		// The output bus's shape and kind (the input's shape and kind 1 without one).
		ASpeakerArrangement arrangement;
		source->getOutputArrangement (arrangement);
		int32 kind = KpxBusType::kPlain;
		if (KpxOpBus* output = source->getOutputBus ())
		{
			route.previousOutput = output;
			output->addRef ();
			kind = output->getBusType ();
		}
		String name (source->getDisplayName ());
		// The mixer's export lists own the channels; without a mixer the
		// route holds the one reference.
		KPXChannel* channel = nullptr;
		if (mixer)
			channel = mixer->createExportChannel (source);
		else
		{
			String exportName;
			exportName.formatWide (u"Export - %s", name.text16 ());
			channel = new KPXExportChannel (exportName.text16 (), nullptr, 55555);
		}
		route.exportChannel = channel;
		// A shape that differs from the source's converts in a downmix
		// export channel between the source and the export bus.
		const bool convert = downmix && !downmix->equals (arrangement);
		const ASpeakerArrangement& shape = downmix ? *downmix : arrangement;
		auto* bus = new KpxOpExportBus (nullptr, kind, processor);
		bus->setName (name);
		bus->applyArrangements (shape, shape);
		bus->setRange (startFrame, endFrame);
		channel->replaceInputBus (bus);
		if (convert)
		{
			KPXDownmixExportChannel* converter = nullptr;
			if (mixer)
				converter = mixer->createDownmixExportChannel (source, source, *downmix);
			else
			{
				String downmixName;
				downmixName.formatWide (u"Downmix Export - %s", name.text16 ());
				converter = new KPXDownmixExportChannel (downmixName.text16 (), nullptr, 66666, downmix);
			}
			converter->setSourceArrangement (arrangement);
			source->setOutputBus (converter->getInputBus ());
			converter->setOutputBus (bus);
			route.downmixChannel = converter;
		}
		else
			source->setOutputBus (bus);
		// Several channels: whatever the source fed still gets its signal.
		if (channels.size () > 1)
			channel->setOutputBus (route.previousOutput);
		route.bus = bus;
		addBus (bus);
		bus->release ();
		routes.push_back (route);
	}
}

void KpxChannelExporter::unhookChannels ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (Route& route : routes)
	{
		route.source->setOutputBus (route.previousOutput);
		if (route.previousOutput)
			route.previousOutput->release ();
		for (KPXChannel* channel : {route.downmixChannel, route.exportChannel})
			if (channel && !mixer)
			{
				channel->setOutputBus (nullptr);
				channel->replaceInputBus (nullptr);
				channel->release ();
			}
	}
	if (mixer && !routes.empty ())
		mixer->clearExportChannels ();
	// The export thread looks a bus's channel up in the routes while it
	// drains (a render that failed may leave blocks in a ring): the routes go
	// under the drain lock, so a pass under way ends first and a later one
	// finds no route and leaves the bus failed.
	KpxExportThread::underDrainLock ([this] { routes.clear (); });
	releaseBuses ();
}

bool KpxChannelExporter::run ()
{
	if (channels.empty () || !channels.front () || !channels.front ()->getProcessChannel ())
		return false;
	KpxProcessChannel* first = channels.front ()->getProcessChannel ();
	KpxProcessRoot* root = first->getRoot ();
	if (!root)
		return false;
	const int32 blockSize = first->getBlockSize ();
	const double sampleRate = first->getSampleRate ();
	const double samplePeriod = sampleRate > 0 ? 1.0 / sampleRate : 0;

	std::vector<KpxProcessUnit*> keepUnits;
	for (KPXChannel* channel : channels)
		collectUnits (channel->getProcessChannel (), keepUnits);

	suspendEngine (root);
	UProgressHook* hook = processor ? processor->getProgressHook () : nullptr;
	if (hook)
		hook->begin ();
	hookChannels (sampleRate);
	// The export channels render too, though they feed nothing the others need.
	for (const Route& route : routes)
		collectUnits (route.exportChannel->getProcessChannel (), keepUnits);
	const bool result = render (processor, start, end, blockSize, realTime, sampleRate, samplePeriod, 0.0,
	                            updateDisplay, keepUnits);
	unhookChannels ();
	if (hook)
		hook->end ();
	resumeEngine ();
	return result;
}

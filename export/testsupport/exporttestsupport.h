// Export tests: a processor that keeps every block it is handed (and can be
// held at a gate or made to fail), a sender whose samples tell the song
// frame they belong to, and a driven root with an export bus fed by it.
// Header only.
#pragma once

#include "components/fdefaults.h"

#include "export/bus/iaudioexportprocessor.h"
#include "export/bus/kpxopexportbus.h"

#include "engine/bus/kpxprocessbus.h"
#include "engine/graph/kpxmultiprocessing.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/iochannelrig.h"
#include "export/render/kpxexporter.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "audioformats/streams/aspeakerarrangement.h"

#include "core/fstring.h"
#include "vdtest/chunklister.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ExportTest {

/** The settings group of the export dialog emptied for a test and again
 * afterwards: a dialog's controller keeps its options there when it goes,
 * and the next one takes them. */
struct SettingsScope
{
	SettingsScope () { FDefaultPool::instance ().removeGroup ("PAudioExport", 0); }
	~SettingsScope () { FDefaultPool::instance ().removeGroup ("PAudioExport", 0); }
	SettingsScope (const SettingsScope&) = delete;
	SettingsScope& operator= (const SettingsScope&) = delete;
};

/** The sample of channel c at song frame f: exact in a float and in 24 bits. */
inline float frameValue (int64 frame, int32 channel)
{
	return static_cast<float> ((frame % 65536) + 65536 * channel) / 8388608.f;
}

/** A one-second float take at 48 kHz written by another writer
 * (libsndfile through Python): frame f holds (f + 1) / 2^20. The exit code
 * and what the writer printed. */
inline std::pair<int, std::string> writeCountingTake (const std::string& path)
{
	return vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, soundfile, numpy as np\n"
	     "soundfile.write (sys.argv[1], (np.arange (48000, dtype=np.float64) + 1) / 2**20, 48000, subtype='FLOAT')\n",
	     path});
}

/** The sample kernels for a test without a root; made and stopped when absent. */
struct PrimitivesScope
{
	bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	~PrimitivesScope ()
	{
		if (made)
			stopPrimitiveModules ();
	}
};

struct KeptBlock
{
	int64 start;
	int64 end;
	int32 frames;
};

/** Keeps every block; can hold the writer at a gate or fail the n-th write. */
class KeepingProcessor : public IAudioExportProcessor
{
public:
	explicit KeepingProcessor (int32 channels = 1) : samples (size_t (channels)) {}

	bool processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus*) override
	{
		if (onBlock)
			onBlock (calls.load ());
		calls.fetch_add (1);
		while (gateClosed.load ())
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		std::lock_guard<std::mutex> guard (lock);
		if (failAt >= 0 && int32 (blocks.size ()) == failAt)
			return false;
		blocks.push_back ({start, end, frameCount});
		for (size_t c = 0; c < samples.size (); c++)
			samples[c].insert (samples[c].end (), channels[c], channels[c] + frameCount);
		return true;
	}
	void finish (bool failed) override { finished.push_back (failed); }
	void getProgressTexts (String& title, String& message) override
	{
		title = "Export";
		message = "Test";
	}

	std::mutex lock;
	std::vector<KeptBlock> blocks;
	std::vector<std::vector<float>> samples;
	std::vector<bool> finished;
	std::atomic<bool> gateClosed {false};
	std::atomic<int32> calls {0};
	int32 failAt = -1;
	/** Called with the number of blocks before this one (the writer's thread). */
	std::function<void (int32)> onBlock;
};

/** Publishes, as a channel's last patcher would, frameValue of the song
 * frame (KpxRenderClock) for every frame. */
class PositionSender : public EngineTest::QueueSender
{
public:
	PositionSender (int32 channels, int32 frames) : QueueSender (EngineTest::genericArrangement (channels), 1, frames) {}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		KpxProcessUnit* unit = findProcessUnit ();
		const int64 block = root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0);
		const int64 song = KpxRenderClock::songFrame (*root, block);
		for (int32 c = 0; c < countQueueChannels (); c++)
			for (int32 i = 0; i < frames; i++)
				buffer (0, c)[i] = frameValue (song + i, c);
		publish (block, 0);
		return true;
	}
};

/** A worker of the root that stops for a while during a render: before it
 * takes its next ring slot (the record tests' stalled-worker rig), or
 * inside a job it took (it holds the job, so the block's jobs are not done
 * until it comes back). The cases: a worker stalled past the renderer's
 * wait for it (the render fails) and one that is only slow (it renders
 * whole). A worker hung inside a job is let go once the root counted the
 * overload its render failed with, or after kHangGuardMs: a renderer that
 * waited for it without limit renders whole then, and the case fails
 * instead of hanging. */
struct WorkerStall
{
	struct Case
	{
		const char* name;
		int32 stallMs; ///< the worker goes on after this long (at most)
		bool renders;
		bool inJob = false; ///< the worker hangs inside a job it took
	};
	static constexpr int32 kHangGuardMs = 6 * KpxProcessRoot::kFadeOutLimitMs;
	static std::vector<Case> cases ()
	{
		return {{"stalled past the wait", KpxProcessRoot::kFadeOutLimitMs + 1000, false},
		        {"slow", 300, true},
		        {"hung inside a job", kHangGuardMs, false, true},
		        {"slow inside a job", 300, true, true}};
	}

	/** root: the worker's, whose overload count lets a hung worker go. */
	explicit WorkerStall (KpxRealtimeThread& worker, KpxProcessRoot* root = nullptr) : worker (worker), root (root) {}
	~WorkerStall () { join (); }
	WorkerStall (const WorkerStall&) = delete;
	WorkerStall& operator= (const WorkerStall&) = delete;
	/** Stalls the worker now and lets it go after ms on a thread of its own. */
	void begin (int32 ms)
	{
		worker.setStalled (true);
		release = std::thread ([this, ms] {
			std::this_thread::sleep_for (std::chrono::milliseconds (ms));
			worker.setStalled (false);
		});
	}
	/** Stalls the worker as the case says. Inside a job: the other
	 * processors leave the worker a job of the next block it reaches
	 * (KpxProcessor::setStalledInJob), so it holds one whoever runs faster. */
	void begin (const Case& c)
	{
		if (!c.inJob)
		{
			begin (c.stallMs);
			return;
		}
		KpxProcessor& processor = worker.getProcessor ();
		jobStallsBefore = processor.countJobStalls ();
		const int32 overloads = root ? root->countOverloads () : 0;
		processor.setStalledInJob (true);
		release = std::thread ([this, c, overloads, &processor] {
			const auto until = std::chrono::steady_clock::now () + std::chrono::milliseconds (c.stallMs);
			// Let go once the render failed (the overload is counted when
			// the renderer gives the block up), never before: it comes back
			// to a block given up.
			while (std::chrono::steady_clock::now () < until &&
			       !(!c.renders && root && root->countOverloads () != overloads))
				std::this_thread::sleep_for (std::chrono::milliseconds (1));
			processor.setStalledInJob (false);
		});
	}
	/** Whether the worker held a job since begin. */
	bool heldAJob () { return worker.getProcessor ().countJobStalls () > jobStallsBefore; }
	/** Waits until the worker was let go. */
	void join ()
	{
		if (release.joinable ())
			release.join ();
	}

	KpxRealtimeThread& worker;
	KpxProcessRoot* root;
	std::thread release;
	int32 jobStallsBefore = 0;
};

/** A driven root (block size 64 at 48 kHz unless set) with a position sender
 * feeding an export bus that runs in a bus unit of its own. */
struct BusRig : EngineTest::DrivenRoot
{
	explicit BusRig (int32 channels = 1, EngineTest::DrivenRootSetup setup = {}) : DrivenRoot (setup), processor (channels)
	{
		edit ();
		auto* sourceUnit = own (new EngineTest::ChainUnit ("source"));
		root->addChild (sourceUnit);
		sender = new PositionSender (channels, setup.blockSize);
		own (sender);
		sourceUnit->addChild (sender);
		busUnit = own (new KpxProcessBus ("export unit"));
		bus = new KpxOpExportBus ("export", KpxBusType::kPlain, &processor);
		bus->applyArrangements (EngineTest::genericArrangement (channels), EngineTest::genericArrangement (channels));
		bus->addSender (sender);
		busUnit->setBus (bus);
		bus->release ();
		root->addChild (busUnit);
		commit ();
	}
	~BusRig () { stop (); }

	/** Offline blocks until the offline counter reaches until, each drained
	 * as a render does; false when a drain failed or a block did not run
	 * (which ends the blocks there, as a render does). */
	bool renderOffline (int64 until)
	{
		bool ok = true;
		root->setOfflineMode (true);
		root->resumeAllPending ();
		while (root->getOfflinePosition () < until)
		{
			if (!root->processOfflineBlock ())
			{
				ok = false;
				break;
			}
			ok = bus->waitDrained (false, 1000) && ok;
		}
		ok = bus->waitDrained (true, 1000) && ok;
		root->setOfflineMode (false);
		root->resumeAllPending ();
		return ok;
	}

	KeepingProcessor processor;
	PositionSender* sender = nullptr;
	KpxProcessBus* busUnit = nullptr;
	KpxOpExportBus* bus = nullptr;
};

/** A mixer on a driven root: an output channel "Out" (stereo, the main
 * output) fed by a group channel whose bus a position sender feeds. More
 * than one processor runs workers (every block in parallel). */
struct MixRig : EngineTest::IOChannelRig
{
	explicit MixRig (double sampleRate = 48000, int32 processors = 1, int32 blockSize = 64)
	: IOChannelRig (2, false, sampleRate, blockSize, processors)
	{
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		output = mixer->getOutputChannel (0);
		group = mixer->createChannel (0, KPXChannel::kGroupChannel);
		edit ();
		auto* unit = own (new EngineTest::ChainUnit ("source"));
		root->addChild (unit);
		sender = own (new PositionSender (2, driver.getBlockSize ()));
		unit->addChild (sender);
		source = adoptPtr (new KpxOpBus ("source", KpxBusType::kGroup));
		source->applyArrangements (EngineTest::genericArrangement (2), EngineTest::genericArrangement (2));
		source->addSender (sender);
		commit ();
		group->replaceInputBus (source.get ());
		group->setOutputBus (output->getInputBus ());
		root->resumeAllPending ();
	}
	~MixRig ()
	{
		group->replaceInputBus (nullptr);
		edit ();
		source->removeSender (sender);
		commit ();
	}

	/** Renders the channels over [start, end) seconds; the processor keeps every block. */
	bool exportChannels (const std::vector<KPXChannel*>& channels, KeepingProcessor& processor, double start,
	                     double end, bool realTime)
	{
		KpxChannelExporter exporter (&processor, channels, nullptr, start, end, realTime, false);
		return exporter.run ();
	}

	KPXChannel* output = nullptr;
	KPXChannel* group = nullptr;
	PositionSender* sender = nullptr;
	IPtr<KpxOpBus> source;
};

/** The engine stands still inside a real-time render, as any graph edit
 * stands it: made in the render's idle step once the song position reached
 * `from`, held while the device plays on the frames from `from` to `until`.
 * The first block after it lies that far ahead (engine time jumps by what
 * the device delivered meanwhile). The stand is counted from the moment it
 * is made: an idle step a loaded machine held past `from` (it comes every
 * 40 ms) jumps as far, a few frames later, where a stand that ended at
 * `until` was none at all once the song position had passed it. Install
 * idle as the render hooks' idle step. */
struct EngineStandsStill
{
	MixRig& rig;
	int64 from;
	int64 until;
	bool stood = false;
	bool deviceRanOn = false;
	/** The one the idle step serves (KpxRenderHooks::idle takes no context). */
	static inline EngineStandsStill* current = nullptr;

	static void idle ()
	{
		EngineStandsStill& self = *current;
		KpxProcessRoot& root = *self.rig.root;
		if (self.stood || !KpxRenderClock::isAnchored () || KpxRenderClock::currentSongFrame (root) < self.from)
		{
			root.resumeAllPending ();
			return;
		}
		self.stood = true;
		const int64 frames = self.until - self.from;
		self.rig.edit ();
		const int64 device = self.rig.driver.getDevicePosition ();
		const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (60);
		while (self.rig.driver.getDevicePosition () < device + frames && std::chrono::steady_clock::now () < limit)
			FThread::sleep (1);
		self.deviceRanOn = self.rig.driver.getDevicePosition () >= device + frames;
		self.rig.commit ();
	}
};

} // namespace ExportTest

// Test support for takes: a driven root whose N input pins each feed a
// recorder bus, an armed channel record on every bus, the recorder with its
// preload passes, and an independent check of the take files through
// python3-soundfile (every sample the counter of its pin at its device
// position, or silence where the device gave nothing).
#pragma once

#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/files/wavefile.h"
#include "audioformats/streams/iaudiosegment.h"
#include "core/flock.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"
#include "vdtest/chunklister.h"
#include "timing/iglobaltransport.h"
#include "vdtest/tempfolder.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace recordtest {

using namespace EngineTest;

struct RecordRigSetup
{
	int32 inputs = 1;
	int32 block = 64;
	double rate = 48000;
	int32 sampleSize = 32;
	double preRecordSeconds = 0;
	/** The threads that run the graph: above one, real-time workers beside
	 * the device thread, every block run with them. */
	int32 processors = 1;
};

/** A recorder bus that may hold back its newest frames: its range ends
 * before shownUntil (-1: it shows all), as when the audio thread has not
 * written this input's block yet (a pass between two inputs' writes, a
 * block late for some inputs). */
struct LateRecorder : KpxOpRecorder
{
	using KpxOpRecorder::KpxOpRecorder;
	std::atomic<int64> shownUntil {-1};
	bool getRecordedRange (int64& start, int32& length) override
	{
		if (!KpxOpRecorder::getRecordedRange (start, length))
			return false;
		if (const int64 until = shownUntil.load (); until >= 0 && start + length > until)
			length = static_cast<int32> (std::max<int64> (0, until - start));
		return true;
	}
};

/** A record side that counts the recorder's own disarmings. */
struct RigChannel : KpxChannelRecord
{
	using KpxChannelRecord::KpxChannelRecord;
	void disarmedByRecorder () override { disarmings++; }
	int32 disarmings = 0;
};

struct RecordRig : IKpxRecorderCallback
{
	RecordRigSetup setup;
	vdtest::TempFolder folder;
	DrivenRoot rig;
	KPXRecorder recorder {this};
	std::vector<KpxOpRecorder*> buses;
	std::vector<std::unique_ptr<KpxChannelRecord>> channels;
	std::vector<std::string> messages;
	/** The counts of later losses counted into the first one's notice. */
	std::vector<int32> lossCounts;
	/** Messages told in a notice (takes recording on) rather than an alert. */
	int32 notices = 0;
	bool waveRegistered = registerWaveFileHandler ();

	explicit RecordRig (const RecordRigSetup& s)
	: setup (s), rig ({.inputPins = s.inputs, .outputPins = 1, .blockSize = s.block, .sampleRate = s.rate,
	        .processors = s.processors, .virtualTime = true})
	{
		// The project clock runs from device position 0 (virtual system time
		// follows the device), so project seconds are device frames / rate.
		rig.timer->setReference (0.0, 0.0);
		rig.environment.preRecordSeconds = s.preRecordSeconds;
		recorder.setRoot (rig.root);
		recorder.settings.sampleRate = s.rate;
		recorder.settings.nominalRate = s.rate;
		recorder.settings.sampleSize = s.sampleSize;
		recorder.settings.folder = folder.path ().string ();
		recorder.settings.preRecordSeconds = s.preRecordSeconds;
		rig.root->beginGraphEdit ();
		for (int32 i = 0; i < s.inputs; i++)
		{
			auto* bus = static_cast<KpxOpRecorder*> (addTrack (i)->getChild (1));
			buses.push_back (bus);
			auto channel = std::make_unique<RigChannel> (&recorder);
			channel->setInputBus (bus);
			channel->setRecordName ("In " + std::to_string (i + 1));
			channel->setRecordEnable (1);
			recorder.addChannel (channel.get ());
			channel->prepareRecordFile ();
			channels.push_back (std::move (channel));
		}
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
	~RecordRig ()
	{
		recorder.stopEngine ();
		for (auto& channel : channels)
			recorder.removeChannel (channel.get ());
		channels.clear ();
		rig.stop ();
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}

	void notify (const char8* message) override { messages.push_back (message); }
	/** The first of a recording as a message; each count after it. */
	void notifyOngoing (const char8* message, int32 count) override
	{
		if (count <= 1)
			notify (message);
		else
			lossCounts.push_back (count);
	}
	void notifyWith (const char8* literal, const std::string& detail) override
	{
		std::string text = literal;
		if (const size_t at = text.find ("%s"); at != std::string::npos)
			text.replace (at, 2, detail);
		messages.push_back (text);
	}
	/** As notifyWith, counted as told in a notice too. */
	void notifyOngoingWith (const char8* literal, const std::string& detail) override
	{
		notices++;
		notifyWith (literal, detail);
	}

	/** The bus of an input the rig made (addTrack's). */
	LateRecorder& lateBus (int32 input) { return static_cast<LateRecorder&> (*buses[size_t (input)]); }
	/** Steps blocks in step mode, with a preload pass every few blocks.
	 * With workers, each block after they finished the one before (the
	 * stepped device runs far faster than real time: a worker of a loaded
	 * machine would fall behind). */
	void run (int64 frames, int32 blocksPerPass = 8)
	{
		const int32 blocks = int32 (frames / setup.block);
		for (int32 b = 0; b < blocks; b += blocksPerPass)
		{
			const int32 n = std::min (blocksPerPass, blocks - b);
			if (setup.processors > 1)
				rig.step (n);
			else
				rig.driver.step (n);
			recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
		}
	}
	/** Seconds of project time of the device position now (the clock
	 * follows the device; project time is the clock's time here). */
	double now () const { return double (rig.driver.getDevicePosition ()) / setup.rate; }
	void punchIn (double time)
	{
		recorder.startRecording (time);
		recorder.idle ();
	}
	/** Punches out at a time (now or later): the device goes on until the
	 * passes wrote every frame up to it, then the idle step closes the takes. */
	void punchOut (double time)
	{
		recorder.stopRecording (time);
		while (now () < time + 0.1)
			run (8 * setup.block);
		run (16 * setup.block);
		recorder.idle ();
	}
	// ---- graph edits a user makes while recording (inside an edit) ----
	/** A track (one a test adds is not armed): a unit of its own with a
	 * sender of the pin and a recorder; answers the unit. */
	KpxProcessUnit* addTrack (int32 pin)
	{
		auto* unit = rig.own (new ChainUnit ("input channel"));
		auto* sender = rig.own (new PinSender (rig.driver, pin, genericArrangement (1)));
		auto* bus = rig.own (new LateRecorder ("recorder bus"));
		bus->applyArrangements (genericArrangement (1), genericArrangement (1));
		bus->addSender (sender);
		unit->addChild (sender);
		unit->addChild (bus);
		rig.root->addChild (unit);
		unit->activate ();
		return unit;
	}
	/** The input of a track addTrack made: another pin's sender in place of
	 * its own. */
	void changeInput (KpxProcessUnit* unit, int32 pin)
	{
		auto* sender = static_cast<KpxOperator*> (unit->getChild (0));
		auto* bus = static_cast<KpxOpRecorder*> (unit->getChild (1));
		auto* other = rig.own (new PinSender (rig.driver, pin, genericArrangement (1)));
		bus->removeSender (sender);
		unit->removeChild (sender);
		unit->removeChild (bus);
		unit->addChild (other); // the sender runs before its recorder
		unit->addChild (bus);
		bus->addSender (other);
		unit->refreshBuffers ();
	}
	/** A plug-in inserted on a recording track's channel. */
	void insertPlugIn (int32 track)
	{
		KpxProcessUnit* unit = buses[size_t (track)]->findProcessUnit ();
		auto* insert = rig.own (new GainOperator (1, 0.5f));
		unit->addChild (insert);
		insert->activate ();
		unit->refreshBuffers ();
	}

	/** Waits until the running driver delivered that many frames more. */
	void waitFrames (int64 frames) const
	{
		const int64 until = rig.driver.getDevicePosition () + frames;
		while (rig.driver.getDevicePosition () < until)
			FThread::sleep (2);
	}

	/** A graph rebuild while the device goes on: engine time jumps. */
	void rebuild ()
	{
		rig.root->beginGraphEdit ();
		rig.driver.step (3);
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
};

/** What the independent reader found in a take of a pin. */
struct TakeCheck
{
	int64 frames = -1;
	int64 first = -1; ///< device position (mod the counter span) of frame 0
	int64 exact = 0;
	int64 silent = 0;
	int64 wrong = 0;
	int32 channels = 0;
	std::string error;
};

/** The frame a take places a punch-in time at: cut down to a sample, a
 * time a hair below a frame (a frame's time, a position over the rate,
 * times the rate) counting as that frame. */
inline int64 punchFrameOf (double seconds, double rate = 48000)
{
	return int64 (seconds * rate + 1e-6);
}

/** Reads takes with python3-soundfile (one process for all): every frame k
 * must hold the pin's counter at the first frame's device position + k, or
 * silence. */
inline std::vector<TakeCheck> checkTakes (const std::vector<std::pair<std::string, int32>>& takes)
{
	std::vector<std::string> args = {
	    "/usr/bin/python3", "-c",
	    "import sys, soundfile, numpy as np\n"
	    "span = 1 << 18\n"
	    "a = sys.argv[1:]\n"
	    "for path, pin in zip (a[0::2], a[1::2]):\n"
	    "  pin = int (pin)\n"
	    "  d, r = soundfile.read (path, dtype='float32', always_2d=True)\n"
	    "  col = d[:, 0].astype (np.int64)\n"
	    "  nz = np.nonzero (col)[0]\n"
	    "  first = int (((col[nz[0]] - (pin << 18)) - nz[0]) % span) if len (nz) else -1\n"
	    "  expect = (pin << 18) + (first + np.arange (len (col))) % span\n"
	    "  exact = int ((col == expect).sum ()); silent = int (((col == 0) & (col != expect)).sum ())\n"
	    "  print (len (col), first, exact, silent, len (col) - exact - silent, d.shape[1])\n"};
	for (const auto& take : takes)
	{
		args.push_back (take.first);
		args.push_back (std::to_string (take.second));
	}
	auto result = vdtest::runProgram (args);
	std::vector<TakeCheck> checks (takes.size ());
	if (result.first != 0)
	{
		for (TakeCheck& check : checks)
			check.error = result.second.empty () ? "the reader failed" : result.second;
		return checks;
	}
	std::istringstream in (result.second);
	for (TakeCheck& check : checks)
		in >> check.frames >> check.first >> check.exact >> check.silent >> check.wrong >> check.channels;
	return checks;
}

inline TakeCheck checkTake (const std::string& path, int32 pin)
{
	return checkTakes ({{path, pin}})[0];
}

/** Holds the worker thread until opened: the jobs behind it wait (a split's
 * old file stays handed over, unfinished). Wait for done before it goes. */
struct WorkerGate : FWorkClass
{
	std::atomic<bool> open {false};
	std::atomic<bool> done {false};
	void execute (int64) override
	{
		while (!open.load (std::memory_order_acquire))
			FThread::sleep (1);
	}
	void dispose () override { done.store (true, std::memory_order_release); }
	/** Opens it and waits until the worker let go of it. */
	void release ()
	{
		open.store (true, std::memory_order_release);
		while (!done.load (std::memory_order_acquire))
			FThread::sleep (1);
	}
};

/** The take maker for a scope, the one before put back afterwards. */
struct TakeMakerScope
{
	IAudioSegment::TakeMaker before;
	explicit TakeMakerScope (IAudioSegment::TakeMaker maker) : before (IAudioSegment::setTakeMaker (maker)) {}
	~TakeMakerScope () { IAudioSegment::setTakeMaker (before); }
};

/** The process's transport as the recorder asks it, recording at 48 kHz:
 * the position a track armed while recording starts its take at. With a
 * step, each look at the position moves it on by that many seconds, as a
 * device runs on while one track after another is armed. Current while it
 * lives. */
struct PositionTransport : IGlobalTransport
{
	mutable double position = 0;
	double step = 0;
	FLock listenerLock {"PositionTransport"};
	bool current = false;
	PositionTransport () { current = becomeCurrent (this); }
	~PositionTransport () { leaveCurrent (this); }
	PositionTransport (const PositionTransport&) = delete;
	double look () const
	{
		const double now = position;
		position += step;
		return now;
	}
	double getPositionSeconds () const override { return look (); }
	double getPositionSamples () const override { return look () * 48000.; }
	double getEternalTime () const override { return position; }
	double getSampleRate () const override { return 48000.; }
	double getClockTime () const override { return position; }
	bool isRecording () const override { return true; }
	int32 getRequestedState () const override { return kRunning; }
	int32 getTransportMode () const override { return 0; }
	TTime getLeftLocator () const override { return TTime (); }
	TTime getRightLocator () const override { return TTime (); }
	bool isCycleSwitchedOn () const override { return false; }
	double getJogFactor () const override { return 1; }
	bool stop () override { return false; }
	bool requestPunchOut () override { return false; }
	/** false: the wait for the transport's commands runs out. */
	bool settles = true;
	bool waitForCommands () override { return settles; }
	bool addListener (ITransport*) override { return false; }
	bool removeListener (ITransport*) override { return false; }
	void addRecordListener (IRecord*) override {}
	bool removeRecordListener (IRecord*) override { return false; }
	TTask* addTask (IWakeup*, int32, bool, bool, double) override { return nullptr; }
	bool removeTask (TTask*) override { return false; }
	FLock& getListenerLock () override { return listenerLock; }
};

} // namespace recordtest

// A take through edits, for the engine's tests: every driver pin feeds a
// sender unit -> a process channel -> a recorder unit, the paced driver runs
// in real time, a reader thread reads every recorder ring by engine time from
// the first frame to the last, and the main thread edits the graph while it
// runs: unit edits of one channel, a channel added and removed, two channels'
// outputs swapped and swapped back, with slow process-context waits.
//
// What the reader checks per recorder: every sample it reads is the counter
// of a pin the recorder may hear at exactly engine time minus one offset,
// the same for the whole take (engine time follows the device frame for
// frame, so no frame vanished at an edit), and every stretch of engine time
// the ring does not hold was reported by the recorder as a gap of exactly
// that length. Header only.
#pragma once

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "engine/record/kpxoprecorder.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"

#include "core/fthread.h"
#include "core/iptr.h"

#include <atomic>
#include <thread>
#include <vector>

namespace EngineTest {

/** One track: pin -> sender unit -> channel -> recorder unit. */
struct TakeTrack
{
	int32 pin = 0;
	IPtr<KPXChannel> owner;
	KpxProcessChannel* channel = nullptr;
	ChainUnit* senderUnit = nullptr;
	KpxProcessRecorder* recorderUnit = nullptr;
	KpxOpRecorder* recorder = nullptr;
	/** Pins whose counter this recorder may hold (two while outputs are swapped). */
	std::atomic<uint64> hears {0};
};

/** What the reader found in one recorder. */
struct TakeTally
{
	int64 next = -1;      ///< engine position read up to; -1 before the first run
	int64 first = -1;     ///< engine position of the first frame read
	int64 offset = 0;     ///< engine time minus device position
	bool offsetKnown = false;
	int64 readFrames = 0;
	int64 skippedFrames = 0; ///< engine time between runs the reader stepped over
	int64 wrong = 0;
	int64 tooLate = 0;
};

struct TakeSetup
{
	int32 processors = 1;
	int32 tracks = 4; ///< plus one that is added and removed
	int32 rounds = 12;
	int32 contextWaitMs = 3;
};

struct TakeResult
{
	std::vector<TakeTally> tallies;
	std::vector<int64> reportedGapFrames;
	/** Engine position just past each recorder's last block. */
	std::vector<int64> endPositions;
	int32 edits = 0;
	int64 blocks = 0;
	int32 overloads = 0;
};

class TakeThroughEdits
{
public:
	explicit TakeThroughEdits (const TakeSetup& setup)
	: setup (setup), rig ({.inputPins = setup.tracks + 1, .outputPins = 1, .blockSize = 64, .sampleRate = 48000,
	                       .processors = setup.processors})
	{
		silenceWas = KpxProcessChannel::isSilenceFlagsActive ();
		KpxProcessChannel::setSilenceFlagsActive (false);
		rig.environment.preRecordSeconds = 10;
		rig.environment.onWaitForContext = [this] { FThread::sleep (this->setup.contextWaitMs); };
		rig.edit ();
		for (int32 i = 0; i <= setup.tracks; i++)
			tracks.push_back (build (i));
		rig.commit ();
		extra = tracks.back ().get ();
	}
	~TakeThroughEdits ()
	{
		rig.driver.stop ();
		rig.edit ();
		for (auto& track : tracks)
		{
			track->channel->setMainOutputTarget (nullptr);
			rig.root->removeChild (track->channel);
		}
		rig.commit ();
		for (auto& track : tracks)
			track->owner = nullptr;
		rig.stop ();
		KpxProcessChannel::setSilenceFlagsActive (silenceWas);
	}

	/** Runs the take; the reader reads while the main thread edits. */
	TakeResult run ()
	{
		TakeResult result;
		result.tallies.resize (tracks.size ());
		std::atomic<bool> done {false};
		std::thread reader ([&] {
			std::vector<float> buffer (1024);
			bool last = false;
			while (!last)
			{
				last = done.load ();
				for (size_t t = 0; t < tracks.size (); t++)
					readAll (*tracks[t], result.tallies[t], buffer);
				FThread::sleep (1);
			}
		});
		rig.driver.start (TestDeviceDriver::kPaced);
		waitBlocks (20);
		bool swapped = false;
		bool extraIn = true;
		for (int32 round = 0; round < setup.rounds; round++)
		{
			// Every permanent track has its unit edits in turn.
			TakeTrack& edited = *tracks[static_cast<size_t> (round / 4) % (tracks.size () - 1)];
			switch (round % 4)
			{
				case 0:
					// A unit edit announced by an insert slot (its routing changed).
					edited.owner->getInsertFolder ()->getSlot (0)->changed (ASlotChange::kRoutingChanged);
					break;
				case 1:
					// A unit edit that holds the channel for a moment.
					if (edited.channel->beginEdit ())
					{
						FThread::sleep (2);
						edited.channel->endEdit ();
					}
					break;
				case 2:
					rig.edit ();
					extraIn ? removeTrack (*extra) : addTrack (*extra);
					extraIn = !extraIn;
					rig.commit ();
					break;
				case 3:
					rig.edit ();
					swapOutputs (*tracks[0], *tracks[1], !swapped);
					swapped = !swapped;
					rig.commit ();
					break;
			}
			result.edits++;
			// The idle step: pays owed edit ends (a rebuild after an overload too).
			rig.root->resumeAllPending ();
			waitBlocks (6);
		}
		waitBlocks (20);
		rig.driver.stop ();
		rig.root->resumeAllPending ();
		done.store (true);
		reader.join ();
		result.blocks = rig.driver.countBlocks ();
		result.overloads = rig.root->countOverloads ();
		for (auto& track : tracks)
		{
			result.reportedGapFrames.push_back (track->recorder->countGapFrames ());
			KpxRecordRing::BlockRecord record;
			track->recorder->getRing ().snapshot (record);
			result.endPositions.push_back (record.endPosition);
		}
		return result;
	}

	DrivenRoot& getRig () { return rig; }
	/** The tracks in pin order; the last is the one edits add and remove. */
	TakeTrack& getTrack (int32 index) { return *tracks[static_cast<size_t> (index)]; }

private:
	TakeSetup setup;
	DrivenRoot rig;
	std::vector<std::unique_ptr<TakeTrack>> tracks;
	TakeTrack* extra = nullptr;
	bool silenceWas = false;

	std::unique_ptr<TakeTrack> build (int32 pin)
	{
		ASpeakerArrangement mono = genericArrangement (1);
		auto track = std::make_unique<TakeTrack> ();
		track->pin = pin;
		track->hears.store (uint64 (1) << pin);
		track->owner = adoptPtr (
		    KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig::forKind (KPXChannel::kAudioChannel)));
		track->channel = track->owner->getProcessChannel ();
		track->senderUnit = rig.own (new ChainUnit ("sender"));
		auto* pins = rig.own (new PinSender (rig.driver, pin, mono));
		track->senderUnit->addChild (pins);
		auto* source = rig.own (new KpxOpBus ("input bus"));
		source->applyArrangements (mono, mono);
		source->addSender (pins);
		track->channel->setSourceOperator (source);
		track->recorderUnit = rig.own (new KpxProcessRecorder ("recorder"));
		track->recorder = track->recorderUnit->getRecorder ();
		track->recorder->applyArrangements (mono, mono);
		addTrack (*track);
		track->recorderUnit->activate ();
		track->channel->setMainOutputTarget (track->recorder);
		return track;
	}
	void addTrack (TakeTrack& track)
	{
		rig.root->addChild (track.senderUnit);
		rig.root->addChild (track.channel);
		rig.root->addChild (track.recorderUnit);
	}
	void removeTrack (TakeTrack& track)
	{
		rig.root->removeChild (track.recorderUnit);
		rig.root->removeChild (track.channel);
		rig.root->removeChild (track.senderUnit);
	}
	/** a's output to b's recorder and b's to a's, or back. */
	void swapOutputs (TakeTrack& a, TakeTrack& b, bool swap)
	{
		uint64 both = (uint64 (1) << a.pin) | (uint64 (1) << b.pin);
		a.hears.store (both);
		b.hears.store (both);
		a.channel->setMainOutputTarget (swap ? b.recorder : a.recorder);
		b.channel->setMainOutputTarget (swap ? a.recorder : b.recorder);
	}
	void waitBlocks (int64 n)
	{
		int64 until = rig.driver.countBlocks () + n;
		while (rig.driver.countBlocks () < until && rig.driver.isRunning ())
			FThread::sleep (1);
	}

	/** Reads everything the recorder holds past the tally's position. */
	static void readAll (TakeTrack& track, TakeTally& tally, std::vector<float>& buffer)
	{
		KpxOpRecorder* recorder = track.recorder;
		KpxRecordRing::BlockRecord record;
		if (!recorder->getRing ().snapshot (record) || record.runStart < 0)
			return;
		if (tally.next < 0)
		{
			// The oldest run held: the take's first frame.
			for (const KpxRecordRing::Run& run : record.runs)
				if (run.begin >= 0)
					tally.next = run.begin;
			tally.first = tally.next;
		}
		for (;;)
		{
			KpxRecordRing::Run run;
			if (!recorder->findRun (tally.next, run))
				return;
			if (run.begin > tally.next)
			{
				tally.skippedFrames += run.begin - tally.next;
				tally.next = run.begin;
			}
			if (tally.next >= run.end)
				return;
			int32 n = static_cast<int32> (std::min<int64> (run.end - tally.next, static_cast<int64> (buffer.size ())));
			KpxRecordRing::ReadResult result = recorder->readFrames (tally.next, n, buffer.data (), nullptr, 0);
			if (result == KpxRecordRing::kReadTooLate)
			{
				tally.tooLate++;
				return;
			}
			if (result != KpxRecordRing::kReadOk)
				return;
			check (track, tally, buffer.data (), n);
			tally.next += n;
			tally.readFrames += n;
		}
	}
	static void check (TakeTrack& track, TakeTally& tally, const float* samples, int32 n)
	{
		const uint64 hears = track.hears.load ();
		for (int32 i = 0; i < n; i++)
		{
			int32 pin = 0;
			int64 modulo = 0;
			if (!TestDeviceDriver::decodeCounter (samples[i], pin, modulo) || ((hears >> pin) & 1) == 0)
			{
				tally.wrong++;
				continue;
			}
			const int64 engine = tally.next + i;
			if (!tally.offsetKnown)
			{
				tally.offset = engine - modulo;
				tally.offsetKnown = true;
			}
			const int64 device = engine - tally.offset;
			if (((device % TestDeviceDriver::kCounterSpan) + TestDeviceDriver::kCounterSpan) %
			        TestDeviceDriver::kCounterSpan !=
			    modulo)
				tally.wrong++;
		}
	}
};

} // namespace EngineTest

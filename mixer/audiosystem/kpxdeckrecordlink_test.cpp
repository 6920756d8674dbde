#include "mixer/audiosystem/kpxdeckrecordlink.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecordtestsupport.h"

#include "core/iptr.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

using namespace recordtest;

namespace
{
/** A volume whose free bytes and clock the test sets. */
struct Volumes : KpxRecordVolumes
{
	FNPath* getVolumeRoot (const FPath& path) override { return new FNPath (static_cast<const FNPath&> (path)); }
	bool getFreeBytes (const FPath&, uint64& bytes) override
	{
		bytes = free;
		return true;
	}
	bool holdsLargeFiles (const FPath&) override { return true; }
	int64 getMilliseconds () override { return now; }
	uint64 free = 0;
	int64 now = 0;
};
} // namespace

// The audio-system device's record time answers the recorder: a full disk
// refuses a punch-in, and a disk that fills while recording stops every take
// with its frames, told once.
TEST (DeckRecordLink, TheDevicesRecordTimeStopsAndRefusesRecording)
{
	RecordRig rig ({.inputs = 2, .block = 128});
	Volumes volumes;
	volumes.free = 4ull * 48000 * 60 * 100; // 100 minutes of two mono 16-bit takes
	KpxDeck deck;
	deck.setSampleRate (false, 48000, 1.0);
	deck.getRecordTime ().setVolumes (&volumes);
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath (rig.folder.path ().string ().c_str ());
	deck.setRecordFolder (folder.get ());
	deck.setRecordShiftSamples (37);
	{
		KpxDeckRecordLink link (deck, rig.recorder);
		EXPECT_EQ (rig.recorder.settings.preRecordSeconds, deck.getPreRecordSeconds ());
		EXPECT_EQ (rig.recorder.settings.sampleSize, deck.getBitDepth ());
		EXPECT_EQ (rig.recorder.settings.inputLatency, 37);
		EXPECT_TRUE (rig.recorder.settings.includeChannelLatency);
		rig.recorder.settings.inputLatency = 0;
		rig.recorder.settings.sampleSize = 32; // exact counters in the takes
		rig.recorder.settings.preRecordSeconds = 0;
		deck.idle (0.0);

		rig.run (24000);
		const double in = rig.now () - 0.1;
		rig.recorder.startRecording (in);
		EXPECT_TRUE (deck.isRecording ());
		rig.recorder.idle ();
		rig.run (24000);
		// The disk fills: the device's next check aborts through the recorder.
		volumes.free = 4ull * 48000 * 60;
		volumes.now += KpxRecordTime::kCheckIntervalMs + 1;
		deck.idle (rig.now ());
		EXPECT_TRUE (rig.recorder.isAborting ());
		rig.run (4800);
		rig.recorder.idle ();
		EXPECT_FALSE (deck.isRecording ());
		EXPECT_EQ (link.countNotifications (), 1);
		for (int32 i = 0; i < 2; i++)
		{
			const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
			ASSERT_EQ (takes.size (), 1u);
			TakeCheck check = checkTake (takes[0], i);
			EXPECT_GT (check.frames, 24000);
			EXPECT_EQ (check.exact, check.frames);
		}
		// A full disk refuses the next punch-in, told once more.
		EXPECT_FALSE (rig.recorder.startRecording (rig.now ()));
		EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
		EXPECT_EQ (link.countNotifications (), 2);
	}
	deck.getRecordTime ().setVolumes (nullptr);
}

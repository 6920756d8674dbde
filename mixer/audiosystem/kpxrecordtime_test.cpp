#include "mixer/audiosystem/kpxrecordtime.h"

#include "audioformats/files/wavefile.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

/** Volumes by the first folder of a path ("/a/..." on volume "/a"), with
 * scripted free bytes, FAT volumes and a virtual clock. */
struct ScriptedVolumes : KpxRecordVolumes
{
	FNPath* getVolumeRoot (const FPath& path) override
	{
		std::string native = nativeOf (path);
		const size_t second = native.find ('/', 1);
		if (native.empty () || native[0] != '/')
			return nullptr;
		return folder (native.substr (0, second)).detach ();
	}
	bool getFreeBytes (const FPath& root, uint64& freeBytes) override
	{
		auto found = free.find (nativeOf (root));
		if (found == free.end ())
			return false;
		freeBytes = found->second;
		return true;
	}
	bool holdsLargeFiles (const FPath& path) override
	{
		return nativeOf (path).rfind ("/fat", 0) != 0;
	}
	int64 getMilliseconds () override { return now; }

	static std::string nativeOf (const FPath& path)
	{
		char8 buffer[FNPath::kNativePathSize] = {};
		static_cast<const FNPath&> (path).getNativePath (buffer);
		return buffer;
	}
	static IPtr<FNPath> folder (const std::string& native)
	{
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (native.c_str ());
		return path;
	}

	std::map<std::string, uint64> free;
	int64 now = 1000;
};

struct RecordTimeTest : ::testing::Test
{
	void SetUp () override
	{
		volumes.free["/a"] = 10737418240ull; // 10 GB
		volumes.free["/b"] = 6ull * 48000 * 60 * 100; // 100 minutes of one channel
		time.setRecordFolder (folderA.get ());
		time.setFormat (24, 48000, 1.0);
	}
	void TearDown () override { setLargeRecordFilesAllowed (largeWas); }

	ScriptedVolumes volumes;
	KpxRecordTime time {&volumes};
	IPtr<FNPath> folderA = ScriptedVolumes::folder ("/a/Project/Audio");
	IPtr<FNPath> folderA2 = ScriptedVolumes::folder ("/a/Other");
	IPtr<FNPath> folderB = ScriptedVolumes::folder ("/b/Takes");
	IPtr<FNPath> folderGone = ScriptedVolumes::folder ("/c/Takes");
	bool largeWas = getLargeRecordFilesAllowed ();
};

} // namespace

TEST_F (RecordTimeTest, RemainingMinutesFollowTheVolumesOfTheArmedChannels)
{
	struct Case
	{
		const char* what;
		std::vector<KpxRecordChannel> channels;
		bool live;
		int32 depth;
		int32 minutes;
	};
	const Case cases[] = {
	    // 10 GB / (2 × 3 bytes) / 48000 / 60.
	    {"two mono armed", {{nullptr, 1, true}, {folderA2.get (), 1, true}}, false, 24, 621},
	    // 20 bits count 2 bytes a sample.
	    {"20-bit", {{nullptr, 1, true}, {nullptr, 1, true}}, false, 20, 932},
	    // Nothing armed: the record folder with the widest track.
	    {"unarmed widest", {{nullptr, 2, false}, {nullptr, 6, false}}, false, 24, 207},
	    {"nothing at all", {}, false, 24, 1242},
	    // Live mode: nothing armed counts every channel; one armed counts alone.
	    {"live, none armed", {{nullptr, 1, false}, {nullptr, 1, false}}, true, 24, 621},
	    {"live, one armed", {{nullptr, 1, true}, {nullptr, 1, false}}, true, 24, 1242},
	    // Two volumes: the smaller wins.
	    {"two volumes", {{nullptr, 1, true}, {folderB.get (), 3, true}}, false, 24, 66},
	    // A volume that does not answer is skipped.
	    {"one gone", {{folderGone.get (), 1, true}, {nullptr, 1, true}}, false, 24, 1242},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		time.setFlag (KpxRecordTime::kLiveRecordTimeMode, c.live);
		time.setFormat (c.depth, 48000, 1.0);
		EXPECT_TRUE (time.isUpdateDue ());
		EXPECT_FALSE (time.update (c.channels, true));
		EXPECT_EQ (time.getRemainingMinutes (), c.minutes);
		EXPECT_FALSE (time.isUpdateDue ());
	}
	String text;
	KpxRecordTime::formatRemaining (621, text);
	EXPECT_STREQ (text.text8 (), "10 h  21 m");
	KpxRecordTime::formatRemaining (KpxRecordTime::kUnknown, text);
	EXPECT_STREQ (text.text8 (), "-- h  -- m");
}

TEST_F (RecordTimeTest, AFullVolumeRefusesAndAbortsAndStaysTheAnswer)
{
	// Nothing computed yet: unknown, not exhausted.
	EXPECT_EQ (time.getRemainingMinutes (), KpxRecordTime::kUnknown);
	EXPECT_FALSE (time.isRecordTimeExhausted ());

	volumes.free["/b"] = 3ull * 48000 * 60 * 1; // one minute of one channel
	const std::vector<KpxRecordChannel> both {{nullptr, 1, true}, {folderB.get (), 1, true}};
	EXPECT_FALSE (time.update (both, true)); // nobody records: no abort
	EXPECT_EQ (time.getRemainingMinutes (), 1);
	EXPECT_TRUE (time.isRecordTimeExhausted ());

	// Recording: the check every 15 s on the virtual clock aborts.
	EXPECT_EQ (time.recordStartStop (true, 10.0), 0);
	EXPECT_TRUE (time.isUpdateDue ()); // a start makes the time stale
	EXPECT_TRUE (time.update (both, true));
	EXPECT_FALSE (time.update (both, false));
	EXPECT_FALSE (time.isUpdateDue ());
	volumes.now += KpxRecordTime::kCheckIntervalMs;
	EXPECT_FALSE (time.isUpdateDue ());
	volumes.now += 1;
	EXPECT_TRUE (time.isUpdateDue ());

	// A volume at 0 keeps the answer at 0 whatever comes after it.
	volumes.free["/b"] = 0;
	EXPECT_TRUE (time.update ({{folderB.get (), 1, true}, {nullptr, 1, true}}, true));
	EXPECT_EQ (time.getRemainingMinutes (), 0);
	// No volume answers: the minutes stay, nothing is aborted.
	EXPECT_FALSE (time.update ({{folderGone.get (), 1, true}}, true));
	EXPECT_EQ (time.getRemainingMinutes (), 0);
	time.setRecordFolder (nullptr);
	EXPECT_FALSE (time.update (both, true));
	EXPECT_EQ (time.getRemainingMinutes (), 0);
}

// The space a take's file reserves ahead of its frames is taken from the
// volume's free bytes but is the take's own room: counted as used, every
// recording lost about a minute at its end, and one started with two
// minutes left was aborted at once ("The Disk is full!").
TEST_F (RecordTimeTest, SpaceTheTakesReservedAheadCountsAsTheirs)
{
	const uint64 minute = 3ull * 48000 * 60; // one minute of one 24-bit channel
	const uint64 reserved = 8388608;         // the take's step, about 58 s of it
	volumes.free["/b"] = 5 * minute - 2 * reserved; // with the reserved room, 2.5 minutes of two channels
	EXPECT_EQ (time.recordStartStop (true, 0.0), 0);
	EXPECT_EQ (time.recordStartStop (true, 0.0), 1);
	const std::vector<KpxRecordChannel> reserving {{folderB.get (), 1, true, int64 (reserved)},
	                                               {folderB.get (), 1, true, int64 (reserved)}};
	EXPECT_FALSE (time.update (reserving, true)) << "no abort: the reserved room is the takes' own";
	EXPECT_EQ (time.getRemainingMinutes (), 2);
	// Counted as used, the same free bytes were too few.
	EXPECT_TRUE (time.update ({{folderB.get (), 1, true}, {folderB.get (), 1, true}}, true));
	EXPECT_EQ (time.getRemainingMinutes (), 1);
	time.recordStartStop (false, 1.0);
	time.recordStartStop (false, 1.0);
}

TEST_F (RecordTimeTest, RecordingTimesCountFromTheFirstStartToTheLastStop)
{
	EXPECT_EQ (time.recordStartStop (true, 100.0), 0);
	EXPECT_EQ (time.recordStartStop (true, 105.0), 1);
	time.setCurrentTime (3825.4);
	EXPECT_EQ (time.getCurrentSeconds (), 3725.4);
	EXPECT_EQ (time.recordStartStop (false, 200.0), 2); // not the last: the total stays
	EXPECT_EQ (time.getTotalSeconds (), 0.0);
	EXPECT_EQ (time.recordStartStop (false, 300.0), 1);
	EXPECT_EQ (time.getTotalSeconds (), 200.0);
	EXPECT_EQ (time.getCurrentSeconds (), 0.0);
	EXPECT_EQ (time.takeFlags (KpxRecordTime::kRecordingFinished), KpxRecordTime::kRecordingFinished);
	time.resetTotal ();
	EXPECT_EQ (time.getTotalSeconds (), 0.0);

	struct Case
	{
		double seconds;
		const char* text;
	};
	for (const Case& c : {Case {3725.4, "1:02:05"}, Case {3725.5, "1:02:06"}, Case {0.0, "0:00:00"}, Case {59.5, "0:01:00"}})
	{
		String text;
		KpxRecordTime::formatRecordingTime (c.seconds, text);
		EXPECT_STREQ (text.text8 (), c.text) << c.seconds;
	}
}

TEST_F (RecordTimeTest, LargeFilesOnlyWhereTheVolumeHoldsThem)
{
	IPtr<FNPath> fat = ScriptedVolumes::folder ("/fat/Takes");
	EXPECT_TRUE (time.setLargeRecordFiles (true));
	EXPECT_TRUE (getLargeRecordFilesAllowed ());
	time.setRecordFolder (fat.get ());
	EXPECT_FALSE (time.isLargeRecordFileAllowed ());
	EXPECT_FALSE (getLargeRecordFilesAllowed ());
	time.setRecordFolder (folderA.get ());
	EXPECT_TRUE (getLargeRecordFilesAllowed ());
	EXPECT_FALSE (time.setLargeRecordFiles (false));
	EXPECT_FALSE (getLargeRecordFilesAllowed ());
	// The real file system answers for a real folder.
	EXPECT_TRUE (KpxRecordVolumes::system ().holdsLargeFiles (*ScriptedVolumes::folder ("/tmp")));
}

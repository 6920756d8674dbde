#include "audioformats/files/takerecovery.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/files/wavefile.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fnpath.h"
#include "storage/sysfiles.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void putLE (std::string& out, uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back (char ((value >> (8 * i)) & 0xFF));
}

/** A mono 16-bit 48 kHz WAVE take cut off by a kill: its header states
 * `stated` frames, `held` frames lie on disk, no iXML. */
void writeCutTake (const std::string& path, uint32_t stated, uint32_t held)
{
	std::string bytes = "RIFF";
	putLE (bytes, 36 + stated * 2, 4);
	bytes += "WAVEfmt ";
	putLE (bytes, 16, 4);
	putLE (bytes, 1, 2);
	putLE (bytes, 1, 2);
	putLE (bytes, 48000, 4);
	putLE (bytes, 96000, 4);
	putLE (bytes, 2, 2);
	putLE (bytes, 16, 2);
	bytes += "data";
	putLE (bytes, stated * 2, 4);
	for (uint32_t i = 0; i < held; i++)
		putLE (bytes, i & 0x7FFF, 2);
	std::ofstream (path, std::ios::binary) << bytes;
}

/** Reserves a MiB behind the file's end as the writer does (false when
 * the file system cannot). */
bool reserveBehind (const std::string& path)
{
	const int descriptor = ::open (path.c_str (), O_WRONLY);
	const bool reserved = descriptor >= 0 && SysFiles::preallocate (descriptor, 0, 1 << 20) == 0;
	if (descriptor >= 0)
		::close (descriptor);
	return reserved;
}

struct Restated
{
	int64 frames = -1;
	bool iXml = false;
};

Restated readBack (const std::string& path)
{
	String wide;
	wide.assignUtf8 (path.c_str ());
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (native.get ()));
	Restated read;
	if (!file->ensureHeader ())
		return read;
	read.frames = file->getFrameCount ();
	int64 iXml = 0;
	read.iXml = file->getIntAttribute (AudioKeys::kChunkIXML, iXml) && iXml != 0;
	return read;
}

} // namespace

// A take cut off by a kill is finished with every whole frame it holds and
// its iXML, also when its last refresh already stated all of them, and the
// space its writer reserved behind it is given back; a finished take is
// left as it is.
TEST (TakeRecovery, ACutTakeIsFinishedWithEveryFrameAndItsIXml)
{
	const bool registered = registerWaveFileHandler ();
	vdtest::TempFolder folder;
	struct Case
	{
		uint32_t stated, held;
	};
	for (const Case& c : std::vector<Case> {{4800, 9600}, {9600, 9600}, {0, 480}})
	{
		SCOPED_TRACE (std::to_string (c.stated) + " stated, " + std::to_string (c.held) + " held");
		const std::string path = (folder.path () / ("take" + std::to_string (c.stated) + ".wav")).string ();
		writeCutTake (path, c.stated, c.held);
		const bool reserved = reserveBehind (path);
		EXPECT_EQ (restateInterruptedTake (path), int64 (c.held));
		if (reserved) {
			EXPECT_LT (audiotest::allocatedBytes (path), int64 (std::filesystem::file_size (path)) + 65536);
		}
		const Restated read = readBack (path);
		EXPECT_EQ (read.frames, int64 (c.held));
		EXPECT_TRUE (read.iXml);
		// Finished now: a second recovery changes nothing.
		EXPECT_EQ (restateInterruptedTake (path), int64 (c.held));
		EXPECT_EQ (readBack (path).frames, int64 (c.held));
	}
	if (registered)
		unregisterWaveFileHandler ();
}

// A take cut off in the hour CmTime's encoding cannot hold (Berlin's clock
// at 02:30 on 4 April 2027, the Sunday CmTime's own summer time begins) is
// stamped with the clock its recording kept, as its stop would have.
TEST (TakeRecovery, AStampInTheHourCmTimeCannotHoldNamesTheClock)
{
	const bool registered = registerWaveFileHandler ();
	vdtest::TempFolder folder;
	vdtest::TimeZone zone {"Europe/Berlin"};
	const int64 moment = 1806796800 + 1800; // 2027-04-04 00:30 UTC
	const std::string path = (folder.path () / "take.wav").string ();
	writeCutTake (path, 0, 480);
	const CmTime originated = broadcastMomentAt (moment);
	bool finished = false;
	EXPECT_EQ (restateInterruptedTake (path, &finished, &originated, nullptr, broadcastClockAt (moment)), 480);
	EXPECT_TRUE (finished);
	std::ifstream in (path, std::ios::binary);
	const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	EXPECT_NE (bytes.find ("<BWF_ORIGINATION_DATE>2027-04-04"), std::string::npos);
	EXPECT_NE (bytes.find ("<BWF_ORIGINATION_TIME>02:30:00"), std::string::npos);
	if (registered)
		unregisterWaveFileHandler ();
}

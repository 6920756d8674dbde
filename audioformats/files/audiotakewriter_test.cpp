#include "audioformats/files/audiotakewriter.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using audiotest::takeAt;

namespace {

// Stands in for the audio thread: pushes frames first..first+count-1 (each
// sample its frame number and its negative) and waits until the worker took
// them all.
void pushFrames (AudioTakeWriter& writer, int32 first, int32 count)
{
	std::vector<int16> block (2 * 256);
	for (int32 at = first; at < first + count;)
	{
		int32 n = std::min (256, first + count - at);
		for (int32 i = 0; i < n; i++)
		{
			block[size_t (2 * i)] = int16 (at + i);
			block[size_t (2 * i + 1)] = int16 (-(at + i));
		}
		while (writer.getFreeFrames () < n)
			std::this_thread::yield ();
		at += writer.push (block.data (), n);
	}
	while (writer.getFreeFrames () < 4096)
		std::this_thread::yield ();
}

// The child: writes a take, has it refreshed, tells the parent what the
// writer counts, goes on writing and waits to be killed.
[[noreturn]] void recordUntilKilled (const std::string& path, int reportTo, int32 frames)
{
	registerWaveFileHandler ();
	auto file = takeAt (path, true);
	AudioTakeWriter writer (file.get (), 4096);
	writer.setRefreshInterval (0);
	if (!writer.open () || !writer.startWorker ())
		::_exit (2);
	pushFrames (writer, 0, frames);
	writer.requestRefresh ();
	while (writer.getRefreshCount () == 0)
		std::this_thread::yield ();
	int64 counted = writer.getWrittenFrames ();
	if (::write (reportTo, &counted, sizeof counted) != sizeof counted)
		::_exit (3);
	// More frames, some of them still in the stream's buffer when the end comes.
	pushFrames (writer, frames, 3000);
	for (;;)
		::pause ();
}

} // namespace

TEST (TakeWriterCrash, AWriterKilledRightAfterARefreshLeavesEveryCountedFrame)
{
	vdtest::TempFolder folder;
	std::string path = folder.path ().string () + "/killed.wav";
	// Not a multiple of the stream's 16 KiB buffer: part of the take was
	// still buffered when the refresh came.
	constexpr int32 kFrames = 10000;
	int pipeEnds[2];
	ASSERT_EQ (::pipe (pipeEnds), 0);
	pid_t child = ::fork ();
	ASSERT_GE (child, 0);
	if (child == 0)
	{
		::close (pipeEnds[0]);
		recordUntilKilled (path, pipeEnds[1], kFrames);
	}
	::close (pipeEnds[1]);
	int64 counted = -1;
	ssize_t got = ::read (pipeEnds[0], &counted, sizeof counted);
	::close (pipeEnds[0]);
	::kill (child, SIGKILL);
	int status = 0;
	::waitpid (child, &status, 0);
	ASSERT_EQ (got, ssize_t (sizeof counted)) << "the child recorder failed before its refresh";
	EXPECT_EQ (counted, kFrames);

	registerWaveFileHandler ();
	auto back = takeAt (path, false);
	ASSERT_GE (back->getFrameCount (), counted);
	AudioAccessStream* stream = back->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<int16> frames (size_t (2 * counted));
	EXPECT_EQ (stream->read (int32 (counted), frames.data ()), counted);
	for (int32 i = 0; i < counted; i++)
		ASSERT_EQ (frames[size_t (2 * i + 1)], int16 (-i)) << i;
	stream->close ();
	stream->release ();
	unregisterWaveFileHandler ();

	// An independent reader finds the counted frames too.
	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile\n"
	                                  "d, r = soundfile.read (sys.argv[1], dtype='int16')\n"
	                                  "print (len (d) >= int (sys.argv[2]), d[int (sys.argv[2]) - 1][0])\n",
	                                  path, std::to_string (counted)});
	ASSERT_EQ (probe.first, 0) << "python3-soundfile is missing (scripts/setup installs it)";
	EXPECT_EQ (probe.second, "True " + std::to_string (int16 (counted - 1)) + "\n");
}

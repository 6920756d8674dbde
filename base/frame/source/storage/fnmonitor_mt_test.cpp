/*
 * Runs the monitor against a real temporary folder and checks what its listeners are told. The
 * fixture makes a fresh monitor and watches the folder. The tests then change files, either
 * through the program's own file system or behind its back with the standard library, and pump the
 * messenger until the expected change has been recorded. Counting comes after that wait, so a
 * count of 1 shows both that the change arrived and that it was not told twice. The monitor and
 * the message queue are process-wide, so each test has to leave both clean for the next.
 */
#include "storage/fnmonitor.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include "vdtest/fixtures.h"
#include "vdtest/tempfolder.h"
#include "vdtest/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Changes reach listeners on the thread that delivers posted messages: the
// watcher thread only posts. Each test waits for a marker file written last,
// since the kernel reports changes in order: whatever would have come twice
// has come by then.
namespace {

using vdtest::eventually;

// Holds texts instead of the path objects, so a record stays valid after the change that brought
// it has dropped its references.
struct Seen
{
	int32 kind;
	std::string path;
	std::string other;
	std::thread::id thread;
};

// Needs no lock, since the callbacks run inside dispatchPending on the thread that also reads the
// records.
struct MonitorRecorder : IFileSystemListener
{
	std::vector<Seen> seen;
	void onFileSystemChange (FileSystemChange* change) override
	{
		seen.push_back ({change->kind, vdtest::pathText (change->path), vdtest::pathText (change->otherPath), std::this_thread::get_id ()});
	}
	// Kind 0 counts changes of any kind, which works because the real kinds start at 1. A rename
	// counts under its new path, not under the old one.
	int count (const std::string& path, int32 kind = 0) const
	{
		int n = 0;
		for (const Seen& s : seen)
			if (s.path == path && (kind == 0 || s.kind == kind))
				n++;
		return n;
	}
};

// Delivers posted messages until the recorder saw a change of the path (of
// the kind, when one is given).
bool deliveredUntil (MonitorRecorder& recorder, const std::string& path, int32 kind = 0)
{
	return eventually (
	    [&]
	    {
		    // The pumping belongs inside the polled condition: posted changes reach the recorder
		    // through it, so waiting alone would run into the timeout.
		    FMessenger::instance ()->dispatchPending ();
		    return recorder.count (path, kind) > 0;
	    });
}

void writeMarker (const std::string& path)
{
	// The unnamed stream closes at the end of the statement. It bypasses the program's file
	// system, so news of this file can come from the kernel alone.
	std::ofstream (path) << "marker";
}

// A monitor of its own for each test; the process-wide one is released after.
class FNMonitorTest : public testing::Test
{
protected:
	vdtest::TempFolder temp;
	MonitorRecorder recorder;
	FNMonitor* monitor = nullptr;
	IPtr<FNPath> folder;

	void SetUp () override
	{
		// Drops a monitor left by an earlier test, so that instance makes a new one without old
		// watches or patterns.
		FNMonitor::releaseInstance ();
		monitor = FNMonitor::instance ();
		ASSERT_NE (monitor, nullptr);
		folder = vdtest::newUtf8Path (temp.path ().string (), FPath::kFolder);
		ASSERT_TRUE (monitor->addWatch (&recorder, folder.get ()));
		ASSERT_TRUE (monitor->isWatcherRunning ());
	}
	void TearDown () override
	{
		// The recorder is borrowed by the monitor, so its watches must end before the fixture's
		// members are destroyed.
		monitor->removeWatch (&recorder);
		FNMonitor::releaseInstance ();
		// Empties the queue, or changes still posted would be found by a later test, such as the
		// one that expects nothing pending.
		FMessenger::instance ()->dispatchPending ();
	}
};

} // namespace

TEST (FNMonitorOffTest, NoNoticeBeforeAnyoneAskedForTheMonitor)
{
	// With no monitor made since, writing a file through the program's own file system must leave
	// no message behind.
	FNMonitor::releaseInstance ();
	vdtest::TempFolder temp;
	IPtr<FNPath> file = vdtest::newUtf8Path (temp.file ("quiet.txt"), FPath::kFile);
	FStream* stream = FNFileSystem::instance ().createStream (*file, kStreamWrite, nullptr);
	ASSERT_NE (stream, nullptr);
	EXPECT_TRUE (FNFileSystem::instance ().closeStream (stream));
	EXPECT_FALSE (FMessenger::instance ()->hasPending (nullptr, FNMonitor::kPathChanged));
}

TEST_F (FNMonitorTest, ProgramWriteReachesTheListenerOnceOnTheMainThread)
{
	std::string written = temp.file ("take.txt");
	IPtr<FNPath> file = vdtest::newUtf8Path (written, FPath::kFile);
	FStream* stream = FNFileSystem::instance ().createStream (*file, kStreamWrite, nullptr);
	ASSERT_NE (stream, nullptr);
	stream->writeRaw ("abc", 3);
	ASSERT_TRUE (FNFileSystem::instance ().closeStream (stream));
	writeMarker (temp.file ("marker"));
	ASSERT_TRUE (deliveredUntil (recorder, temp.file ("marker")));
	// The program wrote the file and the kernel watched its folder, so two sources could have told
	// of it. One change of any kind, and that one kCreated, shows that a single report got
	// through.
	EXPECT_EQ (recorder.count (written), 1);
	EXPECT_EQ (recorder.count (written, FileSystemChange::kCreated), 1);
	EXPECT_EQ (recorder.seen[0].thread, std::this_thread::get_id ());
}

TEST_F (FNMonitorTest, ChangesByOthersArriveAsCreatedRemovedAndRenamed)
{
	std::string first = temp.file ("a.txt");
	std::string second = temp.file ("b.txt");
	writeMarker (first);
	// Both names lie in the watched folder, so the move is expected as one kRenamed change rather
	// than a removal and a creation.
	std::filesystem::rename (first, second);
	std::filesystem::remove (second);
	std::filesystem::create_directory (temp.file ("sub"));
	writeMarker (temp.file ("sub/deeper.txt")); // not watched: the kernel does not recurse
	writeMarker (temp.file ("marker"));
	ASSERT_TRUE (deliveredUntil (recorder, temp.file ("marker")));
	EXPECT_EQ (recorder.count (first, FileSystemChange::kCreated), 1);
	ASSERT_EQ (recorder.count (second, FileSystemChange::kRenamed), 1);
	for (const Seen& s : recorder.seen)
		if (s.kind == FileSystemChange::kRenamed)
		{
			EXPECT_EQ (s.other, first);
		}
	EXPECT_EQ (recorder.count (second, FileSystemChange::kRemoved), 1);
	EXPECT_EQ (recorder.count (temp.file ("sub"), FileSystemChange::kCreated), 1);
	EXPECT_EQ (recorder.count (temp.file ("sub/deeper.txt")), 0);
}

TEST_F (FNMonitorTest, IgnoredPathsReachNoOne)
{
	// The pattern ends in "*" right after the folder's name, with no slash between, so it also
	// covers the sibling "ignored.txt".
	IPtr<FNPath> ignored = vdtest::newUtf8Path (temp.file ("ignored"), FPath::kFolder);
	String pattern;
	FNMonitor::patternForPath (*ignored, true, pattern);
	monitor->addIgnorePattern (pattern.text16 ());
	monitor->addIgnorePattern (pattern.text16 ()); // once
	EXPECT_TRUE (monitor->isIgnored (vdtest::newUtf8Path (temp.file ("ignored.txt"), FPath::kFile)->fullPath ().text16 ()));
	writeMarker (temp.file ("ignored.txt"));
	writeMarker (temp.file ("marker"));
	ASSERT_TRUE (deliveredUntil (recorder, temp.file ("marker")));
	EXPECT_EQ (recorder.count (temp.file ("ignored.txt")), 0);

	monitor->removeIgnorePattern (pattern.text16 ());
	// One removal is enough although the pattern was added twice, which shows that the second add
	// stored nothing.
	EXPECT_FALSE (monitor->isIgnored (vdtest::newUtf8Path (temp.file ("ignored.txt"), FPath::kFile)->fullPath ().text16 ()));
	// A plain FPath is used because FNPath would turn the backslash into a slash before the
	// pattern is built.
	FPath plain;
	plain.setPath (ConstString (u"/a\\b"), FPath::kFile);
	String doubled;
	FNMonitor::patternForPath (plain, true, doubled);
	EXPECT_EQ (std::u16string (doubled.text16 ()), u"/a\\\\b*");
}

TEST_F (FNMonitorTest, RemovedWatchedFolderIsReported)
{
	std::string inner = temp.file ("inner");
	std::filesystem::create_directory (inner);
	MonitorRecorder innerRecorder;
	IPtr<FNPath> innerPath = vdtest::newUtf8Path (inner, FPath::kFolder);
	// The inner folder is now watched itself and also lies in a watched folder, yet its removal
	// must reach this listener once.
	ASSERT_TRUE (monitor->addWatch (&innerRecorder, innerPath.get ()));
	std::filesystem::remove (inner);
	// The folder's creation may still be on its way to this listener too.
	ASSERT_TRUE (deliveredUntil (innerRecorder, inner, FileSystemChange::kRemoved));
	writeMarker (temp.file ("marker"));
	ASSERT_TRUE (deliveredUntil (recorder, temp.file ("marker")));
	EXPECT_EQ (innerRecorder.count (inner, FileSystemChange::kRemoved), 1);
	// The recorder is local, so its watch has to end before the function returns.
	monitor->removeWatch (&innerRecorder);
}

TEST_F (FNMonitorTest, WatcherStopsWithTheLastWatch)
{
	// The address was never given to addWatch, so the monitor has no watches to end for it.
	EXPECT_FALSE (monitor->removeWatch (reinterpret_cast<IFileSystemListener*> (&temp)));
	monitor->stopWatcher ();
	EXPECT_FALSE (monitor->isWatcherRunning ());
	monitor->startWatcher ();
	EXPECT_TRUE (monitor->isWatcherRunning ());
	EXPECT_TRUE (monitor->removeWatch (&recorder, folder.get ()));
	EXPECT_FALSE (monitor->isWatcherRunning ());
	// Without kernel watches the program's own changes are still reported.
	EXPECT_TRUE (monitor->addWatch (&recorder, folder.get ()));
	// Stops the thread but keeps the watch, so the report must come from the program's own file
	// operation. For the same reason the test waits for the written file itself: a marker would go
	// unnoticed.
	monitor->stopWatcher ();
	std::string written = temp.file ("own.txt");
	IPtr<FNPath> file = vdtest::newUtf8Path (written, FPath::kFile);
	FStream* stream = FNFileSystem::instance ().createStream (*file, kStreamWrite, nullptr);
	ASSERT_NE (stream, nullptr);
	FNFileSystem::instance ().closeStream (stream);
	ASSERT_TRUE (deliveredUntil (recorder, written));
	EXPECT_EQ (recorder.count (written, FileSystemChange::kCreated), 1);
}

/*
 * Checks how the file system singleton reports a file's modification and creation times as local
 * CmTime values, and that a failed query leaves the caller's values alone. Each test fixes the
 * time zone first, then creates files in a temporary folder, stamps them with known UTC seconds
 * where the time matters, and reads them back through getDates.
 */
#include "storage/fnfilesystem.h"

#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "storage/filetime.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

FNPath pathFromNative (const std::string& text)
{
	FNPath path;
	path.setNativePath (text.c_str ());
	return path;
}

void createEmptyFile (const std::string& file)
{
	std::FILE* f = std::fopen (file.c_str (), "w");
	// A failed ASSERT here returns from this helper only; the calling test runs on.
	ASSERT_NE (f, nullptr);
	std::fclose (f);
}

void setModificationTime (const std::string& file, int64 utcSeconds)
{
	struct timespec times[2];
	times[0].tv_sec = time_t (utcSeconds); // access
	times[0].tv_nsec = 0;
	times[1] = times[0]; // modification
	ASSERT_EQ (::utimensat (AT_FDCWD, file.c_str (), times, 0), 0);
}

} // namespace

TEST (FNFileSystemDates, ModificationAndCreationTimesOfAFile)
{
	// Daylight time applies in July, four hours behind UTC, so 16:30:05 UTC must read back as
	// 12:30:05.
	vdtest::TimeZone tz ("EST5EDT");
	vdtest::TempFolder folder;
	const std::string file = folder.file ("take.wav");
	createEmptyFile (file);
	setModificationTime (file, 1279211405); // 2010-07-15 16:30:05 UTC

	CmTime modified, created;
	ASSERT_TRUE (FNFileSystem::instance ().getDates (pathFromNative (file), modified, created));
	EXPECT_EQ (modified.toDate ().getDayNumber (), CmDate (15, 7, 2010).getDayNumber ());
	EXPECT_EQ (modified.hours (), 12);
	EXPECT_EQ (modified.minutes (), 30);
	EXPECT_EQ (modified.seconds (), 5);

	// Creation: the birth time where the file system records one (just now),
	// else the modification time.
	CmTime expectedCreated;
	// Taken after getDates, so a recorded birth time cannot lie later than this, while the 2010
	// modification time stays far outside the ten-minute window below.
	const time_t now = time (nullptr);
	ASSERT_TRUE (catalogDateToTime (expectedCreated, FileTime {int64 (now), 0}));
	const bool isModification = created.getValue () == modified.getValue ();
	const bool isRecent = created.getValue () <= expectedCreated.getValue () &&
	                      created.getValue () + 600 >= expectedCreated.getValue ();
	EXPECT_TRUE (isModification || isRecent) << created.getValue ();
}

TEST (FNFileSystemDates, FailuresLeaveTheDatesUntouched)
{
	vdtest::TimeZone tz ("UTC0");
	vdtest::TempFolder folder;
	const std::string future = folder.file ("future.txt");
	createEmptyFile (future);
	// The cast comes before the shift, which would overflow a 32-bit int; the result, 4294967296,
	// is one more than 32 unsigned bits hold.
	setModificationTime (future, int64 (1) << 32); // year 2106: beyond what CmTime holds

	struct Case
	{
		const char* what;
		std::string path;
	};
	const Case cases[] = {{"missing", folder.file ("missing.txt")}, {"out of range", future}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Distinct nonzero start values reveal a reset to zero as well as a swap.
		CmTime modified (0, 0, 1), created (0, 0, 2);
		EXPECT_FALSE (FNFileSystem::instance ().getDates (pathFromNative (c.path), modified, created));
		EXPECT_EQ (modified.getValue (), 1u);
		EXPECT_EQ (created.getValue (), 2u);
	}

	// A path of another file system is not read, even where the file exists.
	const std::string existing = folder.file ("plain.txt");
	createEmptyFile (existing);
	FPath foreign (ConstString (existing.c_str ()), FPath::kFile);
	CmTime modified (0, 0, 1), created (0, 0, 2);
	EXPECT_FALSE (FNFileSystem::instance ().getDates (foreign, modified, created));
	EXPECT_EQ (modified.getValue (), 1u);
	// The same file succeeds as an FNPath, so the refusal above came from the path's type.
	EXPECT_TRUE (FNFileSystem::instance ().getDates (pathFromNative (existing), modified, created));
}

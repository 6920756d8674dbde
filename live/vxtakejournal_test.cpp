#include "live/vxtakejournal.h"

#include "app/project/parrangement.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "app/project/projecttestsupport.h"
#include "audioformats/files/audiotakewriter.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "core/fstring.h"
#include "model/root/mroot.h"
#include "storage/fnpath.h"

#include "vdtest/tempfolder.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

// A journal line names its take's origination after the track's name; a
// journal an older program left (five fields, no origination) still reads,
// its takes without one; an origination that is no count of seconds refuses
// the journal as any bad field does.
TEST (TakeJournal, ReadsItsOriginationsAndAnOlderProgramsLines)
{
	const std::vector<VXTakeJournal::Entry> entries = {{2, 12.5, 4., "Audio/Take_01.wav", "Kick", 1893456000u},
	                                                   {0, 0., 0., "Audio/Take_02.wav", "Snare", 0u}};
	std::vector<VXTakeJournal::Entry> read;
	ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format (entries), read));
	EXPECT_EQ (read, entries);

	ASSERT_TRUE (VXTakeJournal::parse ("VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\n", read));
	ASSERT_EQ (read.size (), 1u);
	EXPECT_EQ (read[0].name, "Kick");
	EXPECT_EQ (read[0].originated, 0u);

	// A later program's lines may carry more fields: the six known read,
	// the others passed over.
	for (const char* later : {"VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t1893456000\t7\n",
	                          "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t1893456000\t\tlane 3\t\n"})
	{
		SCOPED_TRACE (later);
		ASSERT_TRUE (VXTakeJournal::parse (later, read));
		ASSERT_EQ (read.size (), 1u);
		EXPECT_EQ (read[0], entries[0]);
	}

	// A take outside the project's folder: its name, and its absolute path
	// in the seventh field, which an older program passes over.
	VXTakeJournal::Entry away {1, 3., 2., "Take_03.wav", "Bass", 1893456000u};
	away.outside = "/media/Disk 2/Takes/Take_03.wav";
	ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format ({entries[0], away}), read));
	EXPECT_EQ (read, (std::vector<VXTakeJournal::Entry> {entries[0], away}));
	// Its origination in UTC, and once finished the mark of its file.
	away.originUtc = 1798761600;
	away.finished = "9600:0123456789abcdef";
	ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format ({away}), read));
	EXPECT_EQ (read, (std::vector<VXTakeJournal::Entry> {away}));
	struct Later
	{
		const char* line;
		int64 originUtc;
	} later[] = {
	    {"VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\t/media/Take_03.wav\t17\tlane 3\n", 17},
	    {"VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\t/media/Take_03.wav\tsoon\t9600:0123456789ABCDEF\n", 0},
	    {"VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\t/media/Take_03.wav\t-4\t:0123456789abcdef\n", 0},
	};
	for (const Later& c : later)
	{
		SCOPED_TRACE (c.line);
		ASSERT_TRUE (VXTakeJournal::parse (c.line, read));
		ASSERT_EQ (read.size (), 1u);
		EXPECT_EQ (read[0].outside, "/media/Take_03.wav");
		EXPECT_EQ (read[0].originUtc, c.originUtc);
		EXPECT_EQ (read[0].finished, "") << "a later program's field, passed over";
	}
	for (const char* notOutside : {"VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\tTakes/Take_03.wav\n",
	                               "VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\t/media/../etc/passwd\n",
	                               "VXTakes 1\n1\t3\t2\tTake_03.wav\tBass\t1893456000\t/\n"})
	{
		SCOPED_TRACE (notOutside);
		ASSERT_TRUE (VXTakeJournal::parse (notOutside, read));
		ASSERT_EQ (read.size (), 1u);
		EXPECT_EQ (read[0].outside, "") << "a later program's field, passed over";
	}

	for (const char* bad : {"VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t-1\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t12x\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t4294967296\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\tKick\t-1\t2\n",
	                        "VXTakes 1\n2\t12.5\t4\tAudio/Take_01.wav\n", "VXTakes 1\n2\t12.5\n"})
	{
		SCOPED_TRACE (bad);
		EXPECT_FALSE (VXTakeJournal::parse (bad, read));
	}
}

namespace {
namespace fs = std::filesystem;

/** A project folder with a record folder inside it that is a link to a
 * folder elsewhere, and a link inside its Audio folder to another folder
 * elsewhere: a file in each. */
struct LinkedFolders
{
	vdtest::TempFolder temp;
	fs::path project = temp.path () / "Gig";
	fs::path records = project / "Recordings";
	LinkedFolders ()
	{
		fs::create_directories (project / "Audio");
		fs::create_directories (temp.path () / "Disk2" / "Takes");
		fs::create_directories (temp.path () / "Private");
		fs::create_directories (temp.path () / "Locked");
		fs::create_directory_symlink (temp.path () / "Disk2" / "Takes", records);
		fs::create_directory_symlink (temp.path () / "Locked", project / "Sealed");
		fs::create_directory_symlink (temp.path () / "Nowhere", project / "Dangling");
		fs::create_symlink (temp.path () / "Other.wav", project / "NotAFolder");
		fs::create_directory_symlink (temp.path () / "Private", project / "Audio" / "Elsewhere");
		for (const fs::path& file : {project / "Audio" / "Take_01.wav", records / "Take_02.wav",
		                             project / "Audio" / "Elsewhere" / "notes.wav", temp.path () / "Other.wav"})
			std::ofstream (file) << "RIFF";
		std::ofstream (temp.path () / "Locked" / "Take_09.wav") << "RIFF";
		// No one may write there by its mode (the program's own check of a
		// folder, which holds for every user, root included).
		fs::permissions (temp.path () / "Locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
		                 fs::perm_options::remove);
	}
	~LinkedFolders ()
	{
		std::error_code error;
		fs::permissions (temp.path () / "Locked", fs::perms::owner_all, fs::perm_options::add, error);
	}
};
} // namespace

// A journal line may name a take inside the project's folder, or inside the
// record folder the project stores, both with links resolved: a record
// folder that is a link to another disk is the project's own once stored,
// and no line reaches anything else through a link or "..".
TEST (TakeJournal, NamesOnlyFilesInsideTheProjectOrItsStoredRecordFolder)
{
	LinkedFolders folders;
	const std::string project = folders.project.string ();
	const std::string records = folders.records.string ();
	struct Case
	{
		fs::path file;
		std::string recordFolder;
		bool named;
	} cases[] = {
	    {folders.project / "Audio" / "Take_01.wav", "", true},
	    {folders.project / "Audio" / "Take_01.wav", records, true},
	    {folders.records / "Take_02.wav", "", false},
	    {folders.records / "Take_02.wav", records, true},
	    {folders.records / "Take_03.wav", records, true}, // a take prepared, not written yet
	    {folders.project / "Audio" / "Elsewhere" / "notes.wav", "", false},
	    {folders.project / "Audio" / "Elsewhere" / "notes.wav", records, false},
	    {folders.records / ".." / ".." / "Other.wav", records, false},
	    {folders.project / ".." / "Other.wav", records, false},
	    {folders.records, records, false},
	    {folders.project, "", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.file.string () + " with the record folder \"" + c.recordFolder + "\"");
		EXPECT_EQ (VXTakeJournal::mayName (c.file.string (), project, c.recordFolder), c.named);
	}
}

// Saved while a full disk left some takes' headers unfinished, the journal
// keeps the lines of those takes (however their paths are spelled), and no
// other: killed before the retry, the next open restates those headers.
TEST (TakeJournal, KeepsTheLinesOfTakesWhoseHeaderIsUnfinished)
{
	LinkedFolders folders;
	const std::vector<VXTakeJournal::Entry> entries = {{0, 0., 1., "Audio/Take_01.wav", "Kick", 1893456000u},
	                                                   {1, 0., 1., "Recordings/Take_02.wav", "Snare", 1893456000u}};
	const std::string project = folders.project.string ();
	const fs::path first = folders.project / "Audio" / "Take_01.wav";
	const fs::path second = folders.temp.path () / "Disk2" / "Takes" / "Take_02.wav";
	struct Case
	{
		std::vector<std::string> unfinished;
		std::vector<VXTakeJournal::Entry> kept;
	} cases[] = {
	    {{}, {}},
	    {{first.string ()}, {entries[0]}},
	    {{(folders.project / "Audio" / ".." / "Audio" / "Take_01.wav").string ()}, {entries[0]}},
	    {{second.string (), first.string ()}, entries},
	    {{(folders.temp.path () / "Other.wav").string ()}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.unfinished.empty () ? std::string ("none unfinished") : c.unfinished.front ());
		EXPECT_EQ (VXTakeJournal::keptAfterSave (entries, project, c.unfinished), c.kept);
	}
}

// The record folder a line may lie in is the one the project stores, as
// the program stores it: relative to the project's folder, inside it (a
// link there to another disk included, when this program may write into
// its target). A stored folder that is absolute or leads out of the
// project's folder, or a link to a folder no one may write, to nothing or
// to a file, names none.
TEST (TakeJournal, TakesOnlyTheRecordFolderTheProjectStoresInsideItsFolder)
{
	LinkedFolders folders;
	auto document = projecttest::makeProject (1, folders.project.string ());
	document->setPath (cliptest::nativePath ((folders.project / "Gig.vxpr").string ()).get ());
	MRoot* root = document->getRoot ();
	auto base = cliptest::nativePath (folders.project.string (), FPath::kFolder);
	EXPECT_EQ (VXTakeJournal::storedRecordFolder (document.get ()), "");
	struct Case
	{
		fs::path folder;
		bool relative;
		bool named;
	} cases[] = {
	    {folders.records, true, true},
	    {folders.project / "Audio" / "Elsewhere", true, true}, // inside by name: its files are checked one by one
	    {folders.temp.path () / "Disk2" / "Takes", true, false},
	    {folders.records, false, false},
	    // Links out to where this program could not write, or to no folder.
	    {folders.project / "Sealed", true, false},
	    {folders.project / "Dangling", true, false},
	    {folders.project / "NotAFolder", true, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.folder.string () + (c.relative ? " stored relative" : " stored absolute"));
		auto stored = cliptest::nativePath (c.folder.string (), FPath::kFolder);
		if (c.relative)
		{
			ASSERT_TRUE (stored->makeRelative (*base));
		}
		root->setNamedObject ("recordDir", stored.get ());
		const std::string named = VXTakeJournal::storedRecordFolder (document.get ());
		std::error_code error;
		EXPECT_EQ (!named.empty () && fs::equivalent (named, c.folder, error), c.named) << named;
	}
	root->removeNamedObject ("recordDir");
}

// A line of a take outside the project's folder leads only to a plain file
// of this user in a folder this program may write into: not through a
// link, not into a sealed folder, not to a relative path or one with "..".
TEST (TakeJournal, FollowsATakeOutsideTheProjectOnlyToAPlainFileItMayWrite)
{
	LinkedFolders folders;
	const fs::path disk = folders.temp.path () / "Disk2" / "Takes";
	std::ofstream (disk / "Take_04.wav") << "RIFF";
	fs::create_symlink (folders.temp.path () / "Other.wav", disk / "Take_05.wav");
	struct Case
	{
		std::string file;
		bool followed;
	} cases[] = {
	    {(disk / "Take_04.wav").string (), true},
	    {(disk / "Take_05.wav").string (), false},
	    {(disk / "Take_06.wav").string (), false}, // not there
	    {(folders.temp.path () / "Locked" / "Take_09.wav").string (), false},
	    {(disk / ".." / "Takes" / "Take_04.wav").string (), false},
	    {"Disk2/Takes/Take_04.wav", false},
	    {disk.string (), false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.file);
		EXPECT_EQ (VXTakeJournal::mayFollowOutside (c.file), c.followed);
	}
}

namespace {

/** A take as the recorder writes it (its "bext" made at the moment given),
 * copied to `cut` while its writer records, after a refresh: the file a
 * kill leaves; then finished where it was written (`finished`). */
void recordTakes (const fs::path& cut, const fs::path& finished, const CmTime& made, int16 sample = 0x123)
{
	auto file = audiotest::takeAt (finished.string (), true);
	setBroadcastRecordMoment (&file->getAttributes (), made);
	AudioTakeWriter writer (file.get (), 4096);
	writer.setRefreshInterval (0);
	ASSERT_TRUE (writer.open () && writer.startWorker ());
	const std::vector<int16> frames (2 * 2400, sample);
	ASSERT_EQ (writer.push (frames.data (), 2400), 2400);
	audiotest::refreshUntilStated (writer, 2400);
	fs::copy_file (finished, cut);
	ASSERT_TRUE (writer.waitFinished ());
}

std::string bytesOf (const fs::path& file)
{
	std::ifstream in (file, std::ios::binary);
	return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

} // namespace

// A journal shipped beside a project (from elsewhere) could name any file
// of this user outside the project: a line outside it is followed only to
// a take as a killed recording of that journal leaves it. A finished wave
// file, one of another program (no room for its iXML), one that lay
// unchanged since before the journal came, or one made after the line's
// take began is left untouched (and named to the user); the unfinished
// take comes back on its track with its header finished.
TEST (TakeJournal, RestatesATakeOutsideTheProjectOnlyAsAKilledRecordingLeftIt)
{
	ASSERT_TRUE (registerWaveFileHandler ());
	LinkedFolders folders;
	const fs::path disk = folders.temp.path () / "Disk2" / "Takes";
	const CmTime made = broadcastMomentNow ();
	recordTakes (disk / "Cut.wav", disk / "Finished.wav", made);
	// Another program's wave file: no iXML, the samples last.
	{
		auto other = audiotest::takeAt ((disk / "Other.wav").string (), true);
		other->setChunkEnabled ("IXML", false);
		AudioTakeWriter writer (other.get (), 4096);
		ASSERT_TRUE (writer.open () && writer.startWorker () && writer.waitFinished ());
	}
	auto entryFor = [&] (const char* name, uint32 originated = 0) {
		VXTakeJournal::Entry entry {0, 1., 1., name, "In 1", originated ? originated : made.getValue () + 1};
		entry.outside = (disk / name).string ();
		return entry;
	};

	// The line's tie to the file, case by case.
	struct Tie
	{
		VXTakeJournal::Entry entry;
		int64 journalAfter; ///< seconds the journal changed after the file
		bool followed;
	} ties[] = {
	    {entryFor ("Cut.wav"), 0, true},
	    {entryFor ("Cut.wav"), VXTakeJournal::kOutsideSlackSeconds, true},
	    {entryFor ("Cut.wav"), 3600, false},                                  // changed long before the journal
	    {entryFor ("Cut.wav", made.getValue () - 60), 0, false},             // made after its take began
	    {entryFor ("Finished.wav"), 0, false},
	    {entryFor ("Other.wav"), 0, false},
	};
	for (const Tie& c : ties)
	{
		SCOPED_TRACE (c.entry.file + " " + std::to_string (c.entry.originated) + ", the journal " +
		              std::to_string (c.journalAfter) + " s after");
		struct stat info;
		ASSERT_EQ (::stat (c.entry.outside.c_str (), &info), 0);
		EXPECT_EQ (VXTakeJournal::mayRestateOutside (c.entry, int64 (info.st_ctim.tv_sec) + c.journalAfter), c.followed);
	}
	VXTakeJournal::Entry older = entryFor ("Cut.wav");
	older.originated = 0;
	EXPECT_FALSE (VXTakeJournal::mayRestateOutside (older, 0)) << "a line outside holds its origination";

	// The open of a project beside such a journal.
	struct Case
	{
		const char* name;
		int32 placed;
	} cases[] = {{"Finished.wav", 0}, {"Other.wav", 0}, {"Cut.wav", 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		projecttest::ProjectScope scope;
		auto document = projecttest::makeProject (1, folders.project.string ());
		const fs::path project = folders.project / "Gig.vxpr";
		document->setPath (cliptest::nativePath (project.string ()).get ());
		const std::string journal = VXTakeJournal::format ({entryFor (c.name)});
		std::ofstream (VXTakeJournal::pathFor (project.string ()), std::ios::binary) << journal;
		const std::string before = bytesOf (disk / c.name);
		struct stat journalInfo;
		ASSERT_EQ (::stat (VXTakeJournal::pathFor (project.string ()).c_str (), &journalInfo), 0);
		EXPECT_EQ (VXTakeJournal::mayRestateOutside (entryFor (c.name), int64 (journalInfo.st_ctim.tv_sec)), c.placed == 1);
		VXTakeJournal reader;
		EXPECT_EQ (reader.recover (document.get ()), c.placed);
		if (c.placed == 0)
			EXPECT_TRUE (bytesOf (disk / c.name) == before) << "left untouched";
		else
			EXPECT_FALSE (bytesOf (disk / c.name) == before) << "its header finished";
	}
}

namespace {

/** The local clock of a date in the zone the test set, as a CmTime. */
CmTime localClock (int32 year, int32 month, int32 day, int32 hours, int32 minutes)
{
	CmTime time;
	EXPECT_TRUE (CmTime::fromLocalClock (time, CmDate (day, month, year), hours, minutes, 0));
	return time;
}

using vdtest::utcSeconds;

/** The project beside a journal of the entries, opened (its journal read):
 * how many takes were placed, and the reader, which holds the journal. */
int32 openBeside (const fs::path& project, const std::vector<VXTakeJournal::Entry>& entries, bool writeJournal = true)
{
	projecttest::ProjectScope scope;
	auto document = projecttest::makeProject (1, project.parent_path ().string ());
	document->setPath (cliptest::nativePath (project.string ()).get ());
	if (writeJournal)
		std::ofstream (VXTakeJournal::pathFor (project.string ()), std::ios::binary) << VXTakeJournal::format (entries);
	VXTakeJournal reader;
	return reader.recover (document.get ());
}

} // namespace

// A take's "bext" stamp is a local clock reading; the line's origination
// is compared with it in UTC, so that a daylight-saving change between the
// file made ready and the take begun (the clock set back an hour in
// autumn) does not make the take look made after it began. A stamp made
// after the take began in every reading of the clock still refuses it.
TEST (TakeJournal, ComparesATakesStampWithItsOriginationInUtcAcrossADaylightSavingChange)
{
	ASSERT_TRUE (registerWaveFileHandler ());
	vdtest::TimeZone zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
	LinkedFolders folders;
	const fs::path disk = folders.temp.path () / "Disk2" / "Takes";
	struct Case
	{
		const char* name;
		CmTime stamp;  ///< the moment the file was made ready, local clock
		CmTime began;  ///< the take's origination, local clock
		int64 beganUtc; ///< the same in UTC
		bool followed;
	} cases[] = {
	    // Made ready at 02:50 summer time (00:50 UTC), begun at 02:20 winter
	    // time (01:20 UTC) after the clock went back.
	    {"autumn.wav", localClock (2026, 10, 25, 2, 50), localClock (2026, 10, 25, 2, 20), utcSeconds (2026, 10, 25, 1, 20), true},
	    // Made ready at 01:50 winter time, begun at 03:10 summer time.
	    {"spring.wav", localClock (2027, 3, 28, 1, 50), localClock (2027, 3, 28, 3, 10), utcSeconds (2027, 3, 28, 1, 10), true},
	    // Made an hour after the take began, no change between.
	    {"later.wav", localClock (2026, 10, 24, 12, 0), localClock (2026, 10, 24, 11, 0), utcSeconds (2026, 10, 24, 9, 0), false},
	    // 02:50 on the night of the change is 00:50 UTC at the earliest:
	    // after a take begun at 00:30 UTC (02:30 summer time).
	    {"before.wav", localClock (2026, 10, 25, 2, 50), localClock (2026, 10, 25, 2, 30), utcSeconds (2026, 10, 25, 0, 30), false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		recordTakes (disk / c.name, disk / (std::string ("finished ") + c.name), c.stamp);
		VXTakeJournal::Entry entry {0, 1., 1., c.name, "In 1", c.began.getValue () - 1};
		entry.outside = (disk / c.name).string ();
		entry.originUtc = c.beganUtc - 1;
		struct stat info;
		ASSERT_EQ (::stat (entry.outside.c_str (), &info), 0);
		EXPECT_EQ (VXTakeJournal::mayRestateOutside (entry, int64 (info.st_ctim.tv_sec)), c.followed);
	}
	// A damaged line's origination at the top of its field (nineteen
	// digits read as the largest count) is compared as any other, without
	// overflow: the file was made before it.
	std::vector<VXTakeJournal::Entry> damaged;
	const std::string line = "VXTakes 1\n0\t1\t1\tautumn.wav\tIn 1\t" + std::to_string (cases[0].began.getValue () - 1) +
	                         "\t" + (disk / "autumn.wav").string () + "\t9999999999999999999\n";
	ASSERT_TRUE (VXTakeJournal::parse (line, damaged));
	ASSERT_EQ (damaged.size (), 1u);
	EXPECT_GT (damaged[0].originUtc, int64 (1) << 62);
	struct stat info;
	ASSERT_EQ (::stat (damaged[0].outside.c_str (), &info), 0);
	EXPECT_TRUE (VXTakeJournal::mayRestateOutside (damaged[0], int64 (info.st_ctim.tv_sec)));
}

// A take outside the project that this program finished (stopped earlier
// in a session killed later, or recovered at an open and not saved since)
// is placed again after a crash, as it is: only where the file bears the
// mark its line noted, and without a byte written into it (a crafted
// journal holding the mark of a file somebody knows changes nothing of
// it: not its header's iXML, time reference or sync point). Another file
// of that name (a take recorded over it elsewhere, one byte changed) is
// left untouched and named.
TEST (TakeJournal, PlacesAFinishedTakeOutsideAgainOnlyWhereItBearsItsLinesMark)
{
	ASSERT_TRUE (registerWaveFileHandler ());
	LinkedFolders folders;
	const fs::path disk = folders.temp.path () / "Disk2" / "Takes";
	const fs::path project = folders.project / "Gig.vxpr";
	const CmTime made = broadcastMomentNow ();
	recordTakes (disk / "Cut.wav", disk / "Finished.wav", made);
	auto entryFor = [&] (const char* name) {
		VXTakeJournal::Entry entry {0, 1., 1., name, "In 1", made.getValue () + 1};
		entry.outside = (disk / name).string ();
		entry.originUtc = int64 (std::time (nullptr)) + 1;
		return entry;
	};

	// The mark reads back from the journal; a finished file bearing it is
	// placed as it is.
	VXTakeJournal::Entry finished = entryFor ("Finished.wav");
	finished.finished = VXTakeJournal::finishedMarkOf (finished.outside);
	ASSERT_NE (finished.finished, "");
	std::vector<VXTakeJournal::Entry> read;
	ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format ({finished}), read));
	EXPECT_EQ (read, std::vector<VXTakeJournal::Entry> {finished});
	const std::string before = bytesOf (disk / "Finished.wav");
	EXPECT_TRUE (VXTakeJournal::mayPlaceFinishedOutside (finished));
	EXPECT_EQ (openBeside (project, {finished}), 1);
	EXPECT_EQ (VXTakeJournal::finishedMarkOf (finished.outside), finished.finished) << "its samples as they were";
	EXPECT_TRUE (bytesOf (disk / "Finished.wav") == before) << "not a byte of it written: header nor samples";

	// Another file under the name: the mark differs, it stays as it is.
	struct Foreign
	{
		const char* what;
		std::function<void (const fs::path&)> make;
	} foreign[] = {
	    {"another take recorded over it",
	     [&] (const fs::path& file) {
		     fs::remove (file);
		     recordTakes (disk / "Other cut.wav", file, made, 0x321);
	     }},
	    {"one byte of its samples changed",
	     [&] (const fs::path& file) {
		     std::string bytes = bytesOf (file);
		     bytes[bytes.rfind ("data") + 8 + 4001] ^= 0x40;
		     std::ofstream (file, std::ios::binary | std::ios::trunc) << bytes;
	     }},
	};
	for (const Foreign& c : foreign)
	{
		SCOPED_TRACE (c.what);
		std::ofstream (disk / "Finished.wav", std::ios::binary | std::ios::trunc) << before;
		c.make (disk / "Finished.wav");
		const std::string changed = bytesOf (disk / "Finished.wav");
		EXPECT_FALSE (VXTakeJournal::mayPlaceFinishedOutside (finished));
		EXPECT_EQ (openBeside (project, {finished}), 0);
		EXPECT_TRUE (bytesOf (disk / "Finished.wav") == changed) << "left untouched";
		fs::remove (disk / "Other cut.wav");
	}
	VXTakeJournal::Entry unmarked = entryFor ("Finished.wav");
	EXPECT_FALSE (VXTakeJournal::mayPlaceFinishedOutside (unmarked)) << "a line with no mark";
	// The edition's tick marks only the takes this program recorded: a
	// finished file the open named stays unmarked, named again next time.
	{
		projecttest::ProjectScope scope;
		auto document = projecttest::makeProject (1, folders.project.string ());
		document->setPath (cliptest::nativePath (project.string ()).get ());
		std::ofstream (VXTakeJournal::pathFor (project.string ()), std::ios::binary) << VXTakeJournal::format ({unmarked});
		VXTakeJournal reader;
		EXPECT_EQ (reader.recover (document.get ()), 0);
		document->setModified (); // not saved since: the journal stays
		reader.update (document.get ());
		std::vector<VXTakeJournal::Entry> lines;
		ASSERT_TRUE (VXTakeJournal::parse (bytesOf (VXTakeJournal::pathFor (project.string ())), lines));
		ASSERT_EQ (lines.size (), 1u);
		EXPECT_EQ (lines[0].finished, "") << "not marked by the tick";
	}
	EXPECT_EQ (openBeside (project, {}, false), 0);

	// A killed recording's take, recovered at an open: its line is marked
	// in the journal, which stays until the project is saved, so that a
	// second crash before the save brings it back again, as it is now.
	const fs::path journal = VXTakeJournal::pathFor (project.string ());
	EXPECT_EQ (openBeside (project, {entryFor ("Cut.wav")}), 1);
	std::vector<VXTakeJournal::Entry> marked;
	ASSERT_TRUE (VXTakeJournal::parse (bytesOf (journal), marked));
	ASSERT_EQ (marked.size (), 1u);
	EXPECT_EQ (marked[0].finished, VXTakeJournal::finishedMarkOf ((disk / "Cut.wav").string ()));
	EXPECT_EQ (openBeside (project, {}, false), 1) << "placed again after a second crash";
	EXPECT_EQ (VXTakeJournal::finishedMarkOf ((disk / "Cut.wav").string ()), marked[0].finished);
	EXPECT_NE (bytesOf (disk / "Cut.wav").find ("iXML"), std::string::npos) << "its header finished once";
}

// A quit the user insisted on kept the takes of a removed record folder,
// which waited for room on its disk, in folders with room: their lines
// (kept after a save while they waited, though their files are gone) name
// them there, inside the project by a relative path, elsewhere as a take
// outside marked finished, and the next open places both as they are.
TEST (TakeJournal, TakesKeptElsewhereForAQuitAreNamedThereAndPlacedAtTheNextOpen)
{
	ASSERT_TRUE (registerWaveFileHandler ());
	LinkedFolders folders;
	const fs::path project = folders.project / "Gig.vxpr";
	const fs::path removed = folders.project / "Audio" / "Removed";
	const fs::path outsideRemoved = folders.temp.path () / "Disk3" / "Removed";
	const CmTime made = broadcastMomentNow ();
	std::vector<VXTakeJournal::Entry> lines = {{0, 1., 1., "Audio/Removed/In 1_01.wav", "In 1", made.getValue () + 1},
	                                           {0, 5., 1., "In 1_02.wav", "In 1", made.getValue () + 1},
	                                           {0, 9., 0., "Audio/Take_01.wav", "In 1", made.getValue ()}};
	lines[1].outside = (outsideRemoved / "In 1_02.wav").string ();
	lines[1].originUtc = int64 (std::time (nullptr)) + 1;

	// Waiting, their files gone: a save keeps their lines (spelled either way).
	const std::vector<std::string> waiting = {(removed / "In 1_01.wav").string (),
	                                          (outsideRemoved / ".." / "Removed" / "In 1_02.wav").string ()};
	EXPECT_EQ (VXTakeJournal::keptAfterSave (lines, folders.project.string (), waiting),
	           (std::vector<VXTakeJournal::Entry> {lines[0], lines[1]}));

	// Kept in the project's folder and in one outside it.
	const fs::path inside = folders.project / "Kept Takes" / "In 1_01.wav";
	const fs::path outside = folders.temp.path () / "Settings" / "Kept Takes" / "In 1_02.wav";
	fs::create_directories (inside.parent_path ());
	fs::create_directories (outside.parent_path ());
	recordTakes (folders.temp.path () / "cut1.wav", inside, made);
	recordTakes (folders.temp.path () / "cut2.wav", outside, made, 0x456);
	const auto kept = VXTakeJournal::linesOfKeptTakes (lines, folders.project.string (), "",
	                                                   {{waiting[0], inside.string ()}, {waiting[1], outside.string ()}});
	ASSERT_EQ (kept.size (), 3u);
	EXPECT_EQ (kept[0].file, "Kept Takes/In 1_01.wav");
	EXPECT_EQ (kept[0].outside, "");
	EXPECT_EQ (kept[0].start, 1.);
	EXPECT_EQ (kept[1].file, "In 1_02.wav");
	EXPECT_EQ (kept[1].outside, fs::weakly_canonical (outside).string ());
	EXPECT_EQ (kept[1].finished, VXTakeJournal::finishedMarkOf (outside.string ()));
	EXPECT_NE (kept[1].finished, "");
	EXPECT_EQ (kept[2], lines[2]) << "another take's line stays as it is";
	const std::string before = bytesOf (outside);
	EXPECT_EQ (openBeside (project, {kept[0], kept[1]}), 2);
	EXPECT_TRUE (bytesOf (outside) == before) << "placed as it is";
}

namespace {
/** The paths of the clips on the project's tracks, one an event. */
std::vector<std::string> clipPathsOf (PArrangement& document)
{
	std::vector<std::string> paths;
	MDataNode* list = document.getRoot ()->getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
	{
		MDataNode* events = list->childAt (i)->getChildNode ();
		for (int32 e = 0; events && e < events->countChildren (); e++)
		{
			auto* event = FCast<MAudioEvent> (events->childAt (e));
			PAudioClip* clip = event ? event->getClip () : nullptr;
			char16 text[IPath2::kPathBufferSize] = {};
			if (clip && clip->getPath () && clip->getPath ()->getFullPathText (text) == kResultOk)
			{
				String path (text);
				path.toMultiByte (kCodePageUTF8);
				paths.push_back (path.text8 () ? path.text8 () : "");
			}
		}
	}
	return paths;
}
} // namespace

// The project saved while its takes waited for room (as the system's
// termination saves it), the takes kept elsewhere after that and the
// program ended before the project was saved again: the project's clips
// still name the paths the takes were recorded to, the journal the kept
// files. The next open points those clips at the kept files before it
// looks for missing files (pointKeptTakes; recover too, where that step
// did not run) and places nothing more; before, the kept take went on its
// track a second time beside the clip of its missing file.
TEST (TakeJournal, TakesKeptAfterTheProjectWasSavedArePlacedOnceAtTheNextOpen)
{
	ASSERT_TRUE (registerWaveFileHandler ());
	for (const bool before : {true, false})
	{
		SCOPED_TRACE (before ? "pointed before the missing files are looked for" : "pointed by the recovery");
		LinkedFolders folders;
		const fs::path project = folders.project / "Gig.vxpr";
		const fs::path recorded = folders.project / "Audio" / "Removed" / "In 1_01.wav";
		const fs::path kept = folders.project / "Kept Takes" / "In 1_01.wav";
		fs::create_directories (recorded.parent_path ());
		fs::create_directories (kept.parent_path ());
		const CmTime made = broadcastMomentNow ();
		recordTakes (folders.temp.path () / "cut.wav", recorded, made);
		const VXTakeJournal::Entry line {0, 1., 1., "Audio/Removed/In 1_01.wav", "In 1", made.getValue () + 1};

		projecttest::ProjectScope scope;
		auto document = projecttest::makeProject (1, folders.project.string ());
		document->setPath (cliptest::nativePath (project.string ()).get ());
		// Its clip where the take was recorded, as the saved project holds it.
		std::ofstream (VXTakeJournal::pathFor (project.string ()), std::ios::binary) << VXTakeJournal::format ({line});
		ASSERT_EQ (VXTakeJournal ().recover (document.get ()), 1);
		ASSERT_EQ (clipPathsOf (*document), std::vector<std::string> {recorded.string ()});
		EXPECT_EQ (VXTakeJournal::pointKeptTakes (*document), 0) << "nothing kept yet";

		// Kept elsewhere: the line names the kept file and where it was recorded.
		fs::rename (recorded, kept);
		const auto lines =
		    VXTakeJournal::linesOfKeptTakes ({line}, folders.project.string (), "", {{recorded.string (), kept.string ()}});
		ASSERT_EQ (lines.size (), 1u);
		EXPECT_EQ (lines[0].file, "Kept Takes/In 1_01.wav");
		EXPECT_EQ (lines[0].keptFrom, recorded.string ());
		std::vector<VXTakeJournal::Entry> read;
		ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format (lines), read));
		EXPECT_EQ (read, lines) << "the tenth field read back";
		VXTakeJournal::Entry outside = lines[0];
		outside.outside = "/elsewhere/In 1_01.wav";
		outside.originUtc = 7;
		ASSERT_TRUE (VXTakeJournal::parse (VXTakeJournal::format ({outside}), read));
		EXPECT_EQ (read, std::vector<VXTakeJournal::Entry> {outside}) << "beside a path outside, no mark";

		// The next open: the clip plays the kept file, and no second one comes.
		std::ofstream (VXTakeJournal::pathFor (project.string ()), std::ios::binary) << VXTakeJournal::format (lines);
		if (before)
		{
			EXPECT_EQ (VXTakeJournal::pointKeptTakes (*document), 1);
			EXPECT_EQ (clipPathsOf (*document), std::vector<std::string> {kept.string ()});
			EXPECT_EQ (VXTakeJournal ().recover (document.get ()), 0) << "held already";
		}
		else
		{
			EXPECT_EQ (VXTakeJournal ().recover (document.get ()), 1);
		}
		EXPECT_EQ (clipPathsOf (*document), std::vector<std::string> {kept.string ()});
		EXPECT_EQ (VXTakeJournal ().recover (document.get ()), 0) << "held now: placed once";
		EXPECT_EQ (clipPathsOf (*document), std::vector<std::string> {kept.string ()});
	}
}

// The journal of the takes being recorded: beside the project's file
// ("<project file>.takes") while a recording runs and until the project that
// holds its takes is saved, so that a recording interrupted by a crash or a
// kill is found again at the next open of the project. Each line names a
// take: its track (index and name), where it starts in the project, how far
// its file reaches before that start (the pre-record), its file (a path
// relative to the project's folder, inside it or inside the record folder
// the project stores, both taken with links resolved) and its origination
// (when it began, less the pre-record). A take recorded anywhere else (a
// record folder outside the project's, or a stored one that is a link the
// journal refuses) is named too: its file field is then its name alone, and
// a seventh field holds its absolute path, which an older program passes
// over. A line of more fields (a later program's) reads its first seven.
//
// At the open, every take of the journal that the project does not hold yet
// has its header brought up to every whole frame its file holds and stamped
// with its origination as the stop would have stamped it, and goes
// onto its track as a take the track recorded: all of them one undo step.
// Takes that cannot be placed (no such track, no readable file) are named to
// the user with the folder they are in and why. A line of a take outside
// also holds its origination in UTC and, once the take finished, the mark
// of its file as finished: an eighth and a ninth field. A take that waited
// for room and was kept elsewhere also names, in a tenth field, the path it
// was recorded to (the eighth and ninth left empty for a take inside): a
// project saved before it was kept names that path, whose clip the open
// points at the kept file rather than placing the take a second time. A program stopped between takes
// leaves the next take's prepared file (a header, no frame): the open
// removes it when nothing names it.
//
// Main thread only.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KpxChannelRecord;
class MRoot;
class PArrangement;

class VXTakeJournal
{
public:
	struct Entry
	{
		int32 track = -1;   ///< index among the project's audio tracks
		double start = 0;   ///< project seconds
		double offset = 0;  ///< seconds of the file before the start
		std::string file;   ///< UTF-8, relative to the project's folder
		std::string name;   ///< the track's name when it recorded
		/** Its origination as its stop stamps it (the seconds of a CmTime:
		 * when it began less its pre-record); 0 where a journal of an older
		 * program holds none (its five fields). */
		uint32 originated = 0;
		/** A take outside the project's folder and its stored record
		 * folder: its absolute path (file then holds its name); "" else. */
		std::string outside {};
		/** A take outside: its origination in Unix seconds (UTC), the
		 * moment `originated` counts in local time; 0 where unknown (a
		 * line of an older program). */
		int64 originUtc = 0;
		/** A take outside that this program finished (its stop, or its
		 * recovery at an open): the mark of its file as finished
		 * (finishedMarkOf); "" while it records. */
		std::string finished {};
		/** A take that waited for room and was kept elsewhere (file and
		 * outside name it there): the absolute path it was recorded to;
		 * "" else. */
		std::string keptFrom {};
		bool operator== (const Entry&) const = default;
	};

	/** The journal's text, and its reading (false for anything but a
	 * journal: a wrong first line, a line of fewer than five fields, a bad
	 * field, a path that leaves the folder or is absolute; at most
	 * kMaxEntries entries). A seventh field that is an absolute path with
	 * no "." or ".." is a take outside the folder; fields after it (and a
	 * seventh of another form) are a later program's: passed over. A line
	 * outside holds its origination in UTC as its eighth field and, once
	 * its take finished, the file's finished mark as its ninth (a ninth of
	 * another form is passed over). A tenth field that is an absolute path
	 * with no "." or ".." is where a kept take was recorded (keptFrom). */
	static std::string format (const std::vector<Entry>& entries);
	static bool parse (const std::string& text, std::vector<Entry>& entries);
	static constexpr size_t kMaxEntries = 4096;

	/** The journal's path for a project file. */
	static std::string pathFor (const std::string& projectFile);

	/** Whether a journal line may name the file: inside the project's folder
	 * or inside the record folder the project stores (recordFolder, "" for
	 * none), each taken canonically (links resolved, no ".."), so that no
	 * line of a crafted journal reaches a file elsewhere through a link. */
	static bool mayName (const std::string& file, const std::string& projectFolder, const std::string& recordFolder);
	/** The record folder the document's project stores ("recordDir":
	 * relative to its folder, as the program stores it, nothing in it
	 * leading out), as a path; "" for none. Stored as a link (or through
	 * one) that leads out of the project's folder, as to a second disk, its
	 * target must be a folder this program may write into (mode and owner,
	 * FNFileSystem::isWritable): a link to anywhere else names none. */
	static std::string storedRecordFolder (PArrangement* document);
	/** The lines that stay once the project holding their takes is saved:
	 * those whose take's header is still unfinished (unfinished: their
	 * paths; a full disk refused the header and the recorder tries again),
	 * so a kill before the retry leaves the next open a line to restate the
	 * header from. */
	static std::vector<Entry> keptAfterSave (const std::vector<Entry>& entries, const std::string& projectFolder,
	                                         const std::vector<std::string>& unfinished);

	/** The lines of takes that waited for room and were kept elsewhere
	 * (kept: each take's path and where its bytes are now) name them
	 * there: by a path relative to the project's folder where a line may
	 * name it so (mayName), else as a take outside (its absolute path,
	 * marked finished: finishedMarkOf), and where it was recorded
	 * (keptFrom). Every other line stays as it is. */
	static std::vector<Entry> linesOfKeptTakes (const std::vector<Entry>& entries, const std::string& projectFolder,
	                                            const std::string& recordFolder,
	                                            const std::vector<std::pair<std::string, std::string>>& kept);
	/** A quit the user insisted on kept the takes that waited for room
	 * elsewhere: their lines name them there at once (the journal written),
	 * and stay after a save of the project, so that its next open places
	 * them on their tracks. */
	void takesKept (PArrangement* document, const std::vector<std::pair<std::string, std::string>>& kept);

	/** Whether a journal line may lead to the take outside the project:
	 * an absolute path of a plain file (not a link) of the effective user,
	 * in a folder this program may write into. */
	static bool mayFollowOutside (const std::string& file);
	/** Whether the journal's line may have its take outside the project
	 * restated and placed: a journal from elsewhere (shipped beside a
	 * project) could name any file of this user, so the line is followed
	 * only to a take as a killed recording of this journal leaves it. The
	 * file is one mayFollowOutside follows; its header is the take writer's
	 * before the finish (the room for its iXML still before the samples,
	 * no iXML, the samples last); its "bext" was made no later than the
	 * line's take began (originated plus its pre-record, which the line
	 * must hold; compared in UTC where the line holds its origination so,
	 * originationUtcOf, else in the local time both count); and it changed
	 * last no earlier than the journal
	 * (journalChanged: the journal's change time in seconds, which no copy
	 * or archive sets back), as the recorder writes frames into it all the
	 * time it records, and its journal's lines only while it does. Slack:
	 * kOutsideSlackSeconds. */
	static bool mayRestateOutside (const Entry& entry, int64 journalChanged);
	static constexpr int64 kOutsideSlackSeconds = 2;
	/** Whether the journal's line may have its finished take outside the
	 * project placed again (a take that finished earlier in a session
	 * killed later, or one recovered at an open and not saved since): the
	 * file is one mayFollowOutside follows and bears the very mark the
	 * line noted when this program finished it. It is placed as it is,
	 * never rewritten. */
	static bool mayPlaceFinishedOutside (const Entry& entry);
	/** A finished take file's mark: its data chunk's stated size and a
	 * 64-bit hash of its format and of the first and last
	 * kMarkedSampleBytes of its samples ("data:hash", decimal and
	 * hexadecimal): not of the rest of the header, which the take's clip
	 * writes again as it keeps its attributes there. "" for a file that is
	 * no RIFF or RF64 wave file with a data chunk within it. */
	static std::string finishedMarkOf (const std::string& path);
	static constexpr uint64 kMarkedSampleBytes = 65536;
	/** The earliest moment (Unix seconds, UTC) the take file's "bext"
	 * origination date and time (a local clock reading, with no zone) can
	 * stand for in the system's time zone: the clock read as its
	 * daylight-saving time and as its standard time, the earlier of the
	 * two, so that a clock set back an hour (or a stamp made across a
	 * daylight-saving change) never makes a take look made later than it
	 * was. False without a readable "bext" date and time. */
	static bool originationUtcOf (const std::string& path, int64& earliest);

	/** Each tick of the edition: writes the running takes of the document
	 * when they changed (a take whose path no line can hold, one with a
	 * tab or a line break, is told once: nothing would bring it back); a
	 * take outside the project that this program recorded and that
	 * finished (stopped, or split and finished by the worker, its header
	 * whole) has its line marked finished (finishedMarkOf; never a line
	 * the open read, whose file this program cannot vouch for), so that a
	 * crash later in the unsaved
	 * session brings it back too. Once none runs and the document is saved,
	 * the journal goes, but for the lines of takes whose header is
	 * unfinished (keptAfterSave) while any is, and while the worker thread
	 * still finishes a take. */
	void update (PArrangement* document);
	/** The document was saved under another file (Save As; formerFile: the
	 * file it was read from or saved into before, UTF-8): the journal of the
	 * former file, when this one wrote it, stays for the takes it names
	 * until the document is saved with no take running and no header
	 * unfinished, and then goes (else the former project's next open would
	 * place those takes again, sharing their files with this one); the
	 * running takes go on in a journal beside the new file. */
	void moved (PArrangement* document, const std::string& formerFile);

	/** After the document opened: places the takes of an interrupted
	 * recording (one undo step) and tells the user; a take the project holds
	 * already (saved while its header was unfinished) has its header
	 * restated only. A take outside the project's folder is followed only
	 * when it is an unfinished take of this journal (mayRestateOutside), or
	 * a finished one bearing the mark its line noted
	 * (mayPlaceFinishedOutside); any other is left untouched. A take kept
	 * elsewhere whose clip the project holds on the path it was recorded
	 * to (a project saved before the take was kept, its file missing
	 * there) has that clip pointed at the kept file, placed once. One notice
	 * tells how many were placed, one names each take not placed where it
	 * lies and why. A take outside restated here has its line marked
	 * finished in the journal, which stays until the project is saved: a
	 * second crash before the save brings it back again. Answers how many
	 * were placed. */
	int32 recover (PArrangement* document);
	/** Before the open looks for the project's missing files: the clips of
	 * takes kept elsewhere that still name the paths they were recorded to
	 * (missing there) play the kept files the journal names (a line the
	 * open would place: inside the project's folder or its stored record
	 * folder, or outside and bearing its mark), so that the open asks
	 * about no file of theirs. Answers how many clips were pointed so. */
	static int32 pointKeptTakes (PArrangement& document);
	/** Points the project's clips of the file at `from` at the file at `to`
	 * (both UTF-8; PPool::replaceContent): true when done, else the clips
	 * stay (standard error says why). */
	static bool pointClipsAt (MRoot& root, const std::string& from, const std::string& to);

	/** After the document opened (and its interrupted takes were placed):
	 * removes the take files of no frame that a program stopped between
	 * takes (killed, crashed) left prepared in the record folders inside
	 * the project's folder, those that no track, the saved project (its
	 * pool) nor a track's prepared next take names; a file with any byte of
	 * sound, or that is no wave file this reads, stays. The armed tracks'
	 * next takes take the freed numbers. Answers how many went. */
	static int32 removeLeftPreparedTakes (PArrangement* document);
	/** Whether the file is a wave file whose bytes end with its data
	 * chunk's header (a take prepared and never recorded into). Anything
	 * else (not a RIFF wave file, a chunk list that runs off its end, a byte
	 * behind the data's header) may hold sound: false. */
	static bool holdsNoFrame (const std::string& path);

private:
	std::string written; ///< the text last written, "" when none is there
	std::string writtenPath;
	/** The text last written whose takes outside are all marked as far as
	 * they can be (none left to ask again). */
	std::string settledText;
	std::vector<std::string> toldUnnamed; ///< takes told once: no line can name them
	/** Journals of the files the document was saved away from (moved), and
	 * the document they are of (compared only, never reached through). */
	std::vector<std::string> leftBehind;
	const void* leftFor = nullptr;
	/** The takes outside the project this program recorded (their lines'
	 * absolute paths): the only lines the tick marks finished. */
	std::vector<std::string> recordedOutside;
	/** Where takesKept put takes (their lines stay after a save). */
	std::vector<std::string> keptElsewhere;
	/** What a running take's line says of its file and of when it began,
	 * worked out once per take: finding the name resolves links on the
	 * disk and the moment reads the system's time zone, system calls the
	 * tick paid for every take at every step while it recorded. Kept
	 * while the take runs with the same file, folders, start and first
	 * frame (countNamings: how often they were worked out; tests). */
	struct Naming
	{
		std::string folder, recordFolder;
		double start = 0, first = 0;
		std::string relative, outside;
		bool placed = false; ///< the moment known (the take's first frame placed)
		uint32 originated = 0;
		int64 originUtc = 0;
		uint64 seen = 0; ///< the tick that last found the take running
	};
	std::unordered_map<std::string, Naming> namings; ///< by the take's file
	uint64 tick = 0;
	int64 namingsWorkedOut = 0;

	const Naming& namingOf (const KpxChannelRecord& channel, const std::string& file, const std::string& folder,
	                        const std::string& recordFolder, double start, double first);

public:
	int64 countNamings () const { return namingsWorkedOut; }
};

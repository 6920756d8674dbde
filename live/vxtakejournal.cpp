#include "live/vxtakejournal.h"

#include "app/project/parrangement.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/broadcastchunk.h"
#include "audioformats/files/takerecovery.h"
#include "audioformats/media/mediaattributes.h"
#include "audio/tracks/maudiotrack.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "storage/fpathplace.h"
#include "model/root/mroot.h"
#include "objects/cmtime.h"
#include "model/tracks/mtracklist.h"
#include "pool/ppool.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/syssafefile.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char8* kJournalHeader = "VXTakes 1";

std::string utf8Of (const char16* text)
{
	String s (text ? text : u"");
	s.toMultiByte (kCodePageUTF8);
	return s.text8 () ? std::string (s.text8 ()) : std::string ();
}

std::string nativePathOf (FNPath* path)
{
	char8 buffer[FNPath::kNativePathSize] = {};
	return path && path->getNativePath (buffer) ? std::string (buffer) : std::string ();
}

/** The audio tracks of the project, in their order. */
std::vector<MAudioTrackEvent*> audioTracksOf (MRoot& root)
{
	std::vector<MAudioTrackEvent*> tracks;
	MDataNode* list = root.getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			tracks.push_back (track);
	return tracks;
}

/** Whether two paths name one file: the same file where both exist, else
 * the same path once spelled plainly (a take waiting for room has none). */
bool samePath (const std::filesystem::path& a, const std::filesystem::path& b)
{
	std::error_code error;
	if (std::filesystem::equivalent (a, b, error))
		return true;
	return a.lexically_normal () == b.lexically_normal ();
}

/** Whether a clip of the project plays the file already; by its path
 * spelled plainly (samePath) too where plainly is set: the file may be
 * missing then. */
bool projectHoldsFile (const std::vector<MAudioTrackEvent*>& tracks, const std::filesystem::path& file,
                       bool plainly = false)
{
	std::error_code error;
	for (MAudioTrackEvent* track : tracks)
	{
		MDataNode* events = track->getChildNode ();
		for (int32 e = 0; events && e < events->countChildren (); e++)
		{
			auto* event = FCast<MAudioEvent> (events->childAt (e));
			PAudioClip* clip = event ? event->getClip () : nullptr;
			char16 text[IPath2::kPathBufferSize] = {};
			if (clip && clip->getPath () && clip->getPath ()->getFullPathText (text) == kResultOk &&
			    (plainly ? samePath (utf8Of (text), file) : std::filesystem::equivalent (utf8Of (text), file, error)))
				return true;
		}
	}
	return false;
}

/** Whether a journal line can hold the text as a field. */
bool fitsALine (const std::string& text)
{
	return text.find_first_of ("\t\n\r") == std::string::npos;
}

/** A take that waited for room and was kept elsewhere, whose clip a
 * project saved before it was kept still plays on the path it was
 * recorded to (missing there): that clip is pointed at the kept file.
 * True when the project plays the kept file now. */
bool pointClipAtKeptTake (MRoot& root, const std::vector<MAudioTrackEvent*>& tracks, const std::string& recorded,
                          const std::filesystem::path& kept)
{
	std::error_code error;
	if (recorded.empty () || std::filesystem::exists (std::filesystem::symlink_status (recorded, error)) ||
	    !projectHoldsFile (tracks, recorded, true))
		return false;
	return VXTakeJournal::pointClipsAt (root, recorded, kept.string ());
}

/** A take's file as its line names it. */
std::filesystem::path takePathOf (const VXTakeJournal::Entry& entry, const std::filesystem::path& folder)
{
	return entry.outside.empty () ? folder / entry.file : std::filesystem::path (entry.outside);
}

/** Whether this program may write into the folder (its mode for this user,
 * and the system asked). */
bool writableFolder (const std::filesystem::path& folder)
{
	std::error_code error;
	if (!std::filesystem::is_directory (folder, error))
		return false;
	String wide;
	wide.assignUtf8 (folder.string ().c_str ());
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFolder));
	return FNFileSystem::instance ().isWritable (*native);
}

/** Decimal digits only, at most `most` of them. */
bool isCount (const std::string& text, size_t most)
{
	return !text.empty () && text.size () <= most &&
	       std::all_of (text.begin (), text.end (), [] (char c) { return c >= '0' && c <= '9'; });
}

/** The form VXTakeJournal::finishedMarkOf writes: "data:hash". */
bool isFinishedMark (const std::string& text)
{
	const size_t colon = text.find (':');
	if (colon == std::string::npos || !isCount (text.substr (0, colon), 19) || text.size () - colon - 1 != 16)
		return false;
	return std::all_of (text.begin () + std::ptrdiff_t (colon + 1), text.end (),
	                    [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool cleanRelativePath (const std::string& text)
{
	if (text.empty () || text.front () == '/' || text.find ('\0') != std::string::npos)
		return false;
	for (const auto& part : std::filesystem::path (text))
		if (part == ".." || part == ".")
			return false;
	return true;
}

/** An absolute path with no "." or ".." in it. */
bool absoluteCleanPath (const std::string& text)
{
	return text.size () > 1 && text.front () == '/' && cleanRelativePath (text.substr (1));
}

/** A take's file as its journal line names it (relative to the project's
 * folder), or "" when no line may name it (VXTakeJournal::mayName). */
std::string journalPathOf (const std::filesystem::path& file, const std::filesystem::path& folder,
                           const std::string& recordFolder)
{
	// As spelled (a record folder that is a link inside the project's
	// folder stays inside by name), else as the links resolve.
	std::string relative = file.lexically_normal ().lexically_relative (folder.lexically_normal ()).string ();
	if (!cleanRelativePath (relative))
	{
		std::error_code error;
		relative = std::filesystem::relative (file, folder, error).string ();
		if (error)
			return {};
	}
	if (!cleanRelativePath (relative) ||
	    !VXTakeJournal::mayName ((folder / relative).string (), folder.string (), recordFolder))
		return {};
	return relative;
}

void tell (const char8* literal, const std::string& detail)
{
	std::u16string text = getTranslatedLiteral (literal);
	if (const size_t at = text.find (u"%s"); at != std::u16string::npos)
	{
		String wide;
		wide.assignUtf8 (detail.c_str ());
		text.replace (at, 2, wide.text16 ());
	}
	UController::postNotification (text.c_str ());
}

} // namespace

std::string VXTakeJournal::pathFor (const std::string& projectFile)
{
	return projectFile + ".takes";
}

bool VXTakeJournal::mayFollowOutside (const std::string& file)
{
	const std::filesystem::path path (file);
	if (!path.is_absolute () || !cleanRelativePath (path.relative_path ().string ()))
		return false;
	// The file itself, not a link's target; made by this user.
	struct stat info;
	if (::lstat (file.c_str (), &info) != 0 || !S_ISREG (info.st_mode) || info.st_uid != ::geteuid ())
		return false;
	return writableFolder (path.parent_path ());
}

namespace {

uint32 readLE32 (const unsigned char* bytes)
{
	return uint32 (bytes[0]) | uint32 (bytes[1]) << 8 | uint32 (bytes[2]) << 16 | uint32 (bytes[3]) << 24;
}

/** Whether the file's chunks are those the take writer writes before it
 * finishes a take (a kill leaves them so): a RIFF (or RF64) wave file whose
 * room for its iXML (the writer's "Fake" filler) still stands before the
 * samples, no iXML chunk, and the samples last, their stated size within
 * the file (the bytes behind it are frames no refresh stated yet, or the
 * writer's reservation). */
bool chunksOfAnUnfinishedTake (const std::filesystem::path& file)
{
	std::error_code error;
	const uint64 size = std::filesystem::file_size (file, error);
	std::ifstream in (file, std::ios::binary);
	unsigned char head[12] = {};
	if (error || !in.read (reinterpret_cast<char*> (head), 12) ||
	    (std::memcmp (head, "RIFF", 4) != 0 && std::memcmp (head, "RF64", 4) != 0) || std::memcmp (head + 8, "WAVE", 4) != 0)
		return false;
	bool reserve = false;
	// The writer's header has a handful of chunks; every step moves on.
	uint64 at = 12;
	for (int32 walked = 0; walked < 16 && at + 8 <= size; walked++)
	{
		unsigned char chunk[8] = {};
		in.seekg (std::streamoff (at));
		if (!in.read (reinterpret_cast<char*> (chunk), 8))
			return false;
		const uint32 length = readLE32 (chunk + 4);
		if (std::memcmp (chunk, "iXML", 4) == 0)
			return false;
		if (std::memcmp (chunk, "Fake", 4) == 0 && length >= 8192)
			reserve = true;
		if (std::memcmp (chunk, "data", 4) == 0)
			return reserve && (length == 0xFFFFFFFFu || at + 8 + length <= size);
		at += 8 + uint64 (length) + (length & 1);
	}
	return false;
}

/** The seconds of a file's last change (status or bytes): set by the
 * system alone, which no copy, archive or "touch" sets back; -1 when it
 * cannot be read. */
int64 changedAt (const std::string& path)
{
	struct stat info;
	return ::lstat (path.c_str (), &info) == 0 ? int64 (info.st_ctim.tv_sec) : -1;
}

/** A chunk of a wave file: its identifier, where its body starts, and its
 * stated length (an RF64 file's "data" states 0xFFFFFFFF: the rest). */
struct WaveChunk
{
	char id[4] = {};
	uint64 body = 0;
	uint64 length = 0;
};

/** The chunks of a RIFF (or RF64) wave file, in order, as far as their
 * headers lie within the file (at most `most`); false for no wave file. */
bool waveChunksOf (std::ifstream& in, uint64 size, std::vector<WaveChunk>& chunks, int32 most)
{
	unsigned char head[12] = {};
	if (!in.read (reinterpret_cast<char*> (head), 12) ||
	    (std::memcmp (head, "RIFF", 4) != 0 && std::memcmp (head, "RF64", 4) != 0) || std::memcmp (head + 8, "WAVE", 4) != 0)
		return false;
	// Every step moves on by a chunk's header at least: the walk ends.
	for (uint64 at = 12; at + 8 <= size && int32 (chunks.size ()) < most;)
	{
		unsigned char bytes[8] = {};
		in.seekg (std::streamoff (at));
		if (!in.read (reinterpret_cast<char*> (bytes), 8))
			return false;
		WaveChunk chunk;
		std::memcpy (chunk.id, bytes, 4);
		chunk.body = at + 8;
		const uint32 stated = readLE32 (bytes + 4);
		chunk.length = stated == 0xFFFFFFFFu && std::memcmp (bytes, "data", 4) == 0 ? size - chunk.body : stated;
		chunks.push_back (chunk);
		at = chunk.body + chunk.length + (chunk.length & 1);
	}
	return true;
}

/** 64-bit FNV-1a over bytes, on from a running value. */
uint64 hashBytes (uint64 hash, const char* bytes, size_t count)
{
	for (size_t i = 0; i < count; i++)
		hash = (hash ^ uint64 (static_cast<unsigned char> (bytes[i]))) * 0x100000001B3ull;
	return hash;
}

/** Hashes the bytes of the file from `from` to `to` (short reads end it). */
uint64 hashRange (std::ifstream& in, uint64 hash, uint64 from, uint64 to)
{
	char buffer[16384];
	in.clear ();
	in.seekg (std::streamoff (from));
	for (uint64 at = from; at < to && in;)
	{
		const std::streamsize want = std::streamsize (std::min<uint64> (sizeof buffer, to - at));
		in.read (buffer, want);
		const std::streamsize got = in.gcount ();
		if (got <= 0)
			break;
		hash = hashBytes (hash, buffer, size_t (got));
		at += uint64 (got);
	}
	return hash;
}

/** A local clock reading's Unix seconds in the system's time zone, read as
 * daylight-saving time (daylight) or standard time; false when the zone
 * cannot read it so. */
bool clockAsUtc (int32 year, int32 month, int32 day, int32 hours, int32 minutes, int32 seconds, bool daylight,
                 int64& out)
{
	std::tm parts {};
	parts.tm_year = year - 1900;
	parts.tm_mon = month - 1;
	parts.tm_mday = day;
	parts.tm_hour = hours;
	parts.tm_min = minutes;
	parts.tm_sec = seconds;
	parts.tm_isdst = daylight ? 1 : 0;
	const std::time_t value = std::mktime (&parts);
	if (value == std::time_t (-1))
		return false;
	out = int64 (value);
	return true;
}

/** Digits of a fixed field ("2027" of "2027:01:01"); -1 for any other byte. */
int32 digitsOf (const char* text, int32 count)
{
	int32 value = 0;
	for (int32 i = 0; i < count; i++)
	{
		if (text[i] < '0' || text[i] > '9')
			return -1;
		value = value * 10 + (text[i] - '0');
	}
	return value;
}

/** Why the open did not place a take: told to the user beside its path. */
enum class Unplaced
{
	kThroughLink,     ///< inside by name, led out of the project through a link
	kOutsideNotAsLeft, ///< outside, not as this program left it
	kNoTrack,         ///< its track is not in the project
	kNoSound,         ///< no sound this program reads
	kRefused,         ///< the track did not take it
};

std::string reasonText (Unplaced why, const std::string& track)
{
	const char8* literal = "";
	switch (why)
	{
		case Unplaced::kThroughLink:
			literal = "it lies outside the project's folder, reached through a link, and was left as it is";
			break;
		case Unplaced::kOutsideNotAsLeft:
			literal = "it lies outside the project's folder and is no longer as the recording left it (changed since, "
			          "or this project is a copy made after the recording stopped), so it was left as it is. Import "
			          "it by hand, or open the project where it was recorded";
			break;
		case Unplaced::kNoTrack: literal = "its track \"%s\" is not in the project"; break;
		case Unplaced::kNoSound: literal = "it holds no sound this program can read"; break;
		case Unplaced::kRefused: literal = "its track did not take it"; break;
	}
	std::string text = utf8Of (getTranslatedLiteral (literal));
	if (const size_t at = text.find ("%s"); at != std::string::npos)
		text.replace (at, 2, track);
	return text;
}

} // namespace

std::string VXTakeJournal::finishedMarkOf (const std::string& path)
{
	std::error_code error;
	const uint64 size = std::filesystem::file_size (path, error);
	std::ifstream in (path, std::ios::binary);
	std::vector<WaveChunk> chunks;
	if (error || !in || !waveChunksOf (in, size, chunks, 64))
		return {};
	const auto data = std::find_if (chunks.begin (), chunks.end (),
	                                [] (const WaveChunk& chunk) { return std::memcmp (chunk.id, "data", 4) == 0; });
	if (data == chunks.end () || data->body + data->length > size)
		return {};
	// The format and the samples' first and last bytes: a few hundred
	// kilobytes at most, whatever the take's length. Not the rest of the
	// header, which the program writes again as the take's clip keeps its
	// attributes (its duration, time reference) in it.
	const auto format = std::find_if (chunks.begin (), chunks.end (),
	                                  [] (const WaveChunk& chunk) { return std::memcmp (chunk.id, "fmt ", 4) == 0; });
	const uint64 end = data->body + data->length;
	uint64 hash = 0xCBF29CE484222325ull;
	if (format != chunks.end ())
		hash = hashRange (in, hash, format->body, std::min (format->body + std::min<uint64> (format->length, 256), size));
	hash = hashRange (in, hash, data->body, std::min (data->body + kMarkedSampleBytes, end));
	hash = hashRange (in, hash, std::max (data->body + kMarkedSampleBytes, end - std::min (end, kMarkedSampleBytes)), end);
	char text[80];
	std::snprintf (text, sizeof text, "%llu:%016llx", static_cast<unsigned long long> (data->length),
	               static_cast<unsigned long long> (hash));
	return text;
}

bool VXTakeJournal::originationUtcOf (const std::string& path, int64& earliest)
{
	std::error_code error;
	const uint64 size = std::filesystem::file_size (path, error);
	std::ifstream in (path, std::ios::binary);
	std::vector<WaveChunk> chunks;
	if (error || !in || !waveChunksOf (in, size, chunks, 16))
		return false;
	const auto bext = std::find_if (chunks.begin (), chunks.end (),
	                                [] (const WaveChunk& chunk) { return std::memcmp (chunk.id, "bext", 4) == 0; });
	// Its date (10 bytes, "yyyy:mm:dd") and time (8, "hh:mm:ss") follow
	// description, originator and reference (256, 32 and 32 bytes).
	if (bext == chunks.end () || bext->length < 338 || bext->body + 338 > size)
		return false;
	char stamp[18] = {};
	in.clear ();
	in.seekg (std::streamoff (bext->body + 320));
	if (!in.read (stamp, 18))
		return false;
	const int32 year = digitsOf (stamp, 4), month = digitsOf (stamp + 5, 2), day = digitsOf (stamp + 8, 2);
	const int32 hours = digitsOf (stamp + 10, 2), minutes = digitsOf (stamp + 13, 2), seconds = digitsOf (stamp + 16, 2);
	if (year < 1901 || month < 1 || month > 12 || day < 1 || day > 31 || hours < 0 || hours > 23 || minutes < 0 ||
	    minutes > 59 || seconds < 0 || seconds > 60)
		return false;
	int64 daylight = 0, standard = 0;
	const bool asDaylight = clockAsUtc (year, month, day, hours, minutes, seconds, true, daylight);
	const bool asStandard = clockAsUtc (year, month, day, hours, minutes, seconds, false, standard);
	if (!asDaylight && !asStandard)
		return false;
	earliest = asDaylight && asStandard ? std::min (daylight, standard) : asDaylight ? daylight : standard;
	return true;
}

bool VXTakeJournal::mayPlaceFinishedOutside (const Entry& entry)
{
	return !entry.outside.empty () && !entry.finished.empty () && mayFollowOutside (entry.outside) &&
	       finishedMarkOf (entry.outside) == entry.finished;
}

bool VXTakeJournal::mayRestateOutside (const Entry& entry, int64 journalChanged)
{
	if (entry.outside.empty () || entry.originated == 0 || !mayFollowOutside (entry.outside))
		return false;
	const std::filesystem::path file (entry.outside);
	// The recorder writes frames into a take every few milliseconds while
	// it records, and writes its journal's lines only then: the take of a
	// killed recording changed last after its line was written (a second's
	// slack for a refresh that came just before a rewrite). A file that
	// lay unchanged before the journal came is not this journal's take.
	const int64 changed = changedAt (entry.outside);
	if (changed < 0 || journalChanged < 0 || changed + kOutsideSlackSeconds < journalChanged)
		return false;
	if (!chunksOfAnUnfinishedTake (file))
		return false;
	// The header on the disk is the one the take was made with, before its
	// recording began (originated plus its pre-record): one made later is
	// no take of that line. Compared in UTC where the line holds it: the
	// stamp is a local clock reading, which a daylight-saving change between
	// making the file ready and recording sets back an hour.
	const int64 pre = int64 (std::ceil (std::max (entry.offset, 0.)));
	if (entry.originUtc > 0)
	{
		int64 made = 0;
		// Moved to the stamp's side: a damaged line's origination may lie
		// at the top of its field, and the stamp's moment is bounded.
		return originationUtcOf (entry.outside, made) && made - pre - kOutsideSlackSeconds <= entry.originUtc;
	}
	String wide;
	if (!wide.assignUtf8 (entry.outside.c_str ()))
		return false;
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto take = adoptPtr (new AudioFile (native.get ()));
	bool present = false;
	if (!take->ensureHeader ())
		return false;
	const CmTime made = getBroadcastRecordTime (&take->getAttributes (), present);
	const int64 began = int64 (entry.originated) + pre;
	return present && int64 (made.getValue ()) <= began + kOutsideSlackSeconds;
}

bool VXTakeJournal::mayName (const std::string& file, const std::string& projectFolder, const std::string& recordFolder)
{
	return fpath::insideResolved (file, projectFolder) || (!recordFolder.empty () && fpath::insideResolved (file, recordFolder));
}

std::string VXTakeJournal::storedRecordFolder (PArrangement* document)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	const std::string project = document ? nativePathOf (document->getPath ()) : std::string ();
	auto* stored = root ? FCast<FNPath> (root->getNamedObject ("recordDir")) : nullptr;
	if (!stored || stored->isAbsolute () || project.empty ())
		return {};
	// The program stores a folder inside the project's folder only, relative
	// to it; anything else is no folder of the project's own.
	const std::string relative = nativePathOf (stored);
	if (!cleanRelativePath (relative))
		return {};
	const std::filesystem::path home = std::filesystem::path (project).parent_path ();
	const std::filesystem::path folder = home / relative;
	// A link (or a path through one) that leads out of the project's folder,
	// as to a second disk: its target is checked as a second disk's folder
	// is. Where this program could not write, no take was recorded, and the
	// journal names nothing there.
	if (!fpath::insideResolved (folder, home))
	{
		std::error_code error;
		const std::filesystem::path target = std::filesystem::canonical (folder, error);
		if (error || !writableFolder (target))
			return {};
	}
	return folder.string ();
}

std::vector<VXTakeJournal::Entry> VXTakeJournal::keptAfterSave (const std::vector<Entry>& entries,
                                                                const std::string& projectFolder,
                                                                const std::vector<std::string>& unfinished)
{
	std::vector<Entry> kept;
	for (const Entry& entry : entries)
	{
		const std::filesystem::path file = takePathOf (entry, projectFolder);
		if (std::any_of (unfinished.begin (), unfinished.end (),
		                 [&] (const std::string& path) { return samePath (path, file); }))
			kept.push_back (entry);
	}
	return kept;
}

std::vector<VXTakeJournal::Entry> VXTakeJournal::linesOfKeptTakes (
    const std::vector<Entry>& entries, const std::string& projectFolder, const std::string& recordFolder,
    const std::vector<std::pair<std::string, std::string>>& kept)
{
	std::vector<Entry> lines = entries;
	for (Entry& line : lines)
	{
		const std::filesystem::path file = takePathOf (line, projectFolder);
		const auto found = std::find_if (kept.begin (), kept.end (), [&] (const auto& k) { return samePath (k.first, file); });
		if (found == kept.end ())
			continue;
		const std::filesystem::path now (found->second);
		// Where it was recorded: a project saved while it waited has its
		// clip there, which the next open points at the kept file.
		const std::string from = std::filesystem::path (found->first).lexically_normal ().string ();
		const std::string recorded = absoluteCleanPath (from) && fitsALine (from) ? from : std::string ();
		if (std::string relative = journalPathOf (now, projectFolder, recordFolder); !relative.empty () && fitsALine (relative))
		{
			line.file = relative;
			line.outside.clear ();
			line.finished.clear ();
			line.keptFrom = recorded;
			continue;
		}
		std::error_code error;
		const std::filesystem::path resolved = std::filesystem::weakly_canonical (now, error);
		if (error || !resolved.is_absolute () || !fitsALine (resolved.string ()))
			continue;
		line.keptFrom = recorded;
		line.file = resolved.filename ().string ();
		line.outside = resolved.string ();
		// Finished as the stop left it: placed as it is at the next open.
		line.finished = finishedMarkOf (resolved.string ());
	}
	return lines;
}

void VXTakeJournal::takesKept (PArrangement* document, const std::vector<std::pair<std::string, std::string>>& kept)
{
	const std::string project = document ? nativePathOf (document->getPath ()) : std::string ();
	if (kept.empty () || project.empty () || written.empty () || writtenPath != pathFor (project))
		return;
	std::vector<Entry> lines;
	if (!parse (written, lines))
		return;
	const std::string folder = std::filesystem::path (project).parent_path ().string ();
	lines = linesOfKeptTakes (lines, folder, storedRecordFolder (document), kept);
	for (const auto& [path, now] : kept)
		keptElsewhere.push_back (now);
	const std::string text = format (lines);
	if (text != written && SysSafeFile::replaceContents (writtenPath.c_str (), text.data (), int64 (text.size ()), 0644) == 0)
		written = text;
}

std::string VXTakeJournal::format (const std::vector<Entry>& entries)
{
	std::string text = std::string (kJournalHeader) + "\n";
	for (const Entry& entry : entries)
	{
		char numbers[128];
		std::snprintf (numbers, sizeof numbers, "%d\t%.17g\t%.17g\t", entry.track, entry.start, entry.offset);
		std::string name = entry.name;
		for (char& c : name)
			if (c == '\t' || c == '\n' || c == '\r')
				c = ' ';
		text += numbers + entry.file + "\t" + name + "\t" + std::to_string (entry.originated);
		if (!entry.outside.empty ())
		{
			text += "\t" + entry.outside + "\t" + std::to_string (std::max<int64> (entry.originUtc, 0));
			if (!entry.finished.empty () || !entry.keptFrom.empty ())
				text += "\t" + entry.finished;
		}
		else if (!entry.keptFrom.empty ())
			text += "\t\t\t"; // inside: no path outside, no origination in UTC, no mark
		if (!entry.keptFrom.empty ())
			text += "\t" + entry.keptFrom;
		text += "\n";
	}
	return text;
}

bool VXTakeJournal::parse (const std::string& text, std::vector<Entry>& entries)
{
	entries.clear ();
	std::istringstream in (text);
	std::string line;
	if (!std::getline (in, line) || line != kJournalHeader)
		return false;
	while (std::getline (in, line))
	{
		if (line.empty ())
			continue;
		if (entries.size () >= kMaxEntries)
			return false;
		std::vector<std::string> fields;
		for (size_t from = 0;;)
		{
			const size_t tab = line.find ('\t', from);
			fields.push_back (line.substr (from, tab == std::string::npos ? std::string::npos : tab - from));
			if (tab == std::string::npos)
				break;
			from = tab + 1;
		}
		// Five fields are an older program's journal (no origination); a
		// later program's may add fields after the sixth: passed over, so
		// its journal still brings the takes back.
		if (fields.size () < 5)
			return false;
		Entry entry;
		char* end = nullptr;
		const long track = std::strtol (fields[0].c_str (), &end, 10);
		if (fields[0].empty () || *end || track < 0 || track > 1 << 20)
			return false;
		entry.track = int32 (track);
		for (auto [field, value] : {std::pair {&fields[1], &entry.start}, std::pair {&fields[2], &entry.offset}})
		{
			*value = std::strtod (field->c_str (), &end);
			if (field->empty () || *end || !std::isfinite (*value) || std::fabs (*value) > 1e9)
				return false;
		}
		if (entry.offset < 0 || !cleanRelativePath (fields[3]))
			return false;
		entry.file = fields[3];
		entry.name = fields[4];
		if (fields.size () >= 6)
		{
			const std::string& moment = fields[5];
			const unsigned long long value = std::strtoull (moment.c_str (), &end, 10);
			if (moment.empty () || moment.front () < '0' || moment.front () > '9' || *end || value > 0xFFFFFFFFull)
				return false;
			entry.originated = uint32 (value);
		}
		// A take outside the folder: its absolute path. A seventh field of
		// another form is a later program's.
		if (fields.size () >= 7 && absoluteCleanPath (fields[6]))
		{
			entry.outside = fields[6];
			// Its origination in UTC, and the mark of its file once finished;
			// fields of another form are a later program's.
			if (fields.size () >= 8 && isCount (fields[7], 19))
				entry.originUtc = int64 (std::strtoll (fields[7].c_str (), nullptr, 10));
			if (fields.size () >= 9 && isFinishedMark (fields[8]))
				entry.finished = fields[8];
		}
		// Where a take kept elsewhere was recorded.
		if (fields.size () >= 10 && absoluteCleanPath (fields[9]))
			entry.keptFrom = fields[9];
		entries.push_back (std::move (entry));
	}
	return true;
}

namespace {

/** Marks the lines of takes outside the project that this program
 * recorded (own: their outside paths, as its running takes' lines named
 * them; a line the open read names a file it cannot vouch for) and that
 * finished: those no channel records into now (running: the outside
 * paths of the running takes' lines), which the worker is done with (no
 * split's old file still finished there) and whose header is whole (none
 * the recorder still tries to finish): the mark of the file as this
 * program left it. Answers whether any line changed; pending tells of
 * lines to ask again later. */
bool markFinishedOutside (std::vector<VXTakeJournal::Entry>& lines, const std::vector<std::string>& own,
                          const std::vector<std::string>& running, KPXRecorder* recorder, bool& pending)
{
	bool changed = false;
	bool settled = false, asked = false;
	std::vector<std::string> unfinished;
	pending = false;
	for (VXTakeJournal::Entry& line : lines)
	{
		if (line.outside.empty () || !line.finished.empty () ||
		    std::find (own.begin (), own.end (), line.outside) == own.end () ||
		    std::find (running.begin (), running.end (), line.outside) != running.end ())
			continue;
		if (!asked)
		{
			asked = true;
			settled = KpxChannelRecord::waitForClosedFiles (0);
			if (recorder)
				unfinished = recorder->getUnfinishedTakes ();
		}
		std::error_code error;
		if (!settled || std::any_of (unfinished.begin (), unfinished.end (), [&] (const std::string& file) {
			    return std::filesystem::equivalent (file, line.outside, error);
		    }))
		{
			pending = true;
			continue;
		}
		// A take that never held a frame was removed at its stop: no mark.
		if (std::string mark = VXTakeJournal::finishedMarkOf (line.outside); !mark.empty ())
		{
			line.finished = std::move (mark);
			changed = true;
		}
	}
	return changed;
}

} // namespace

const VXTakeJournal::Naming& VXTakeJournal::namingOf (const KpxChannelRecord& channel, const std::string& file,
                                                      const std::string& folder, const std::string& recordFolder,
                                                      double start, double first)
{
	Naming& naming = namings[file];
	const bool known = naming.seen != 0 && naming.folder == folder && naming.recordFolder == recordFolder &&
	                   naming.start == start && naming.first == first;
	naming.seen = tick;
	if (!known)
	{
		namingsWorkedOut++;
		naming.folder = folder;
		naming.recordFolder = recordFolder;
		naming.start = start;
		naming.first = first;
		naming.placed = false;
		// A take in a record folder the project does not store (one outside
		// its folder) is named by its absolute path, links resolved: the
		// reader follows such a line only to a plain file of this user it
		// may write (mayFollowOutside).
		naming.relative = journalPathOf (file, folder, recordFolder);
		naming.outside.clear ();
		if (naming.relative.empty ())
		{
			std::error_code error;
			const std::filesystem::path resolved = std::filesystem::weakly_canonical (file, error);
			if (!error && resolved.is_absolute () && resolved.has_filename () &&
			    cleanRelativePath (resolved.relative_path ().string ()))
			{
				naming.outside = resolved.string ();
				naming.relative = resolved.filename ().string ();
			}
		}
	}
	if (!naming.placed)
	{
		// Known once the first frame is placed; asked again until then.
		naming.originated = 0;
		naming.originUtc = 0;
		naming.placed = channel.getOrigination (naming.originated);
		channel.getOriginationUtc (naming.originUtc);
	}
	return naming;
}

void VXTakeJournal::update (PArrangement* document)
{
	tick++;
	MRoot* root = document ? document->getRoot () : nullptr;
	const std::string project = document ? nativePathOf (document->getPath ()) : std::string ();
	KPXRecorder* recorder = KPXRecorder::instance ();
	std::vector<Entry> entries;
	bool running = false;
	if (root && !project.empty () && recorder)
	{
		const std::filesystem::path folder = std::filesystem::path (project).parent_path ();
		const std::string recordFolder = storedRecordFolder (document);
		const std::vector<MAudioTrackEvent*> tracks = audioTracksOf (*root);
		for (int32 i = 0; i < recorder->getChannelCount (); i++)
		{
			KpxChannelRecord* channel = recorder->getChannel (i);
			if (!channel || !channel->isRecording ())
				continue;
			running = true;
			double first = 0;
			auto* target = dynamic_cast<MAudioTrack*> (channel->getRecordTarget ());
			const std::string file = channel->getPreparedPath ();
			if (!target || file.empty () || !channel->getFirstFrameTime (first))
				continue;
			const double start = channel->getRecordStart ();
			for (size_t t = 0; t < tracks.size (); t++)
				if (tracks[t]->getAudioTrack () == target)
				{
					const Naming& naming = namingOf (*channel, file, folder.string (), recordFolder, start, first);
					const std::string& relative = naming.relative;
					const std::string& outside = naming.outside;
					if (relative.empty () || !fitsALine (relative) || !fitsALine (outside))
					{
						// No line can name it: told once, since nothing would
						// bring it back after a crash.
						if (std::find (toldUnnamed.begin (), toldUnnamed.end (), file) == toldUnnamed.end ())
						{
							toldUnnamed.push_back (file);
							tell ("A take is recorded where the record of the running recording cannot name it: "
							      "%s. Should the program stop now, it stays there and is not placed on its track.",
							      file);
						}
						break;
					}
					// Where the take lies in the project: its start in project
					// time (continuous time differs after a cycle's lap).
					TGTransport* transport = TGTransport::current ();
					Entry entry {int32 (t), transport ? transport->projectTimeOfEternal (start) : start,
					             start - first, relative, utf8Of (tracks[t]->getNodeName ()), naming.originated};
					entry.outside = outside;
					entry.originUtc = outside.empty () ? 0 : naming.originUtc;
					// Recorded here: its line may be marked once it finished.
					if (!outside.empty () &&
					    std::find (recordedOutside.begin (), recordedOutside.end (), outside) == recordedOutside.end ())
						recordedOutside.push_back (outside);
					entries.push_back (std::move (entry));
					break;
				}
		}
	}
	// Takes that stopped are worked out again should they run once more.
	for (auto it = namings.begin (); it != namings.end ();)
		it = it->second.seen == tick ? std::next (it) : namings.erase (it);
	if (!entries.empty ())
	{
		// The takes of a split go on in new files: both stay in the journal.
		std::vector<Entry> known;
		if (!written.empty () && writtenPath == pathFor (project))
			parse (written, known);
		for (const Entry& entry : known)
			if (std::find (entries.begin (), entries.end (), entry) == entries.end () &&
			    std::none_of (entries.begin (), entries.end (),
			                  [&] (const Entry& e) { return e.file == entry.file && e.outside == entry.outside; }))
				entries.insert (entries.begin (), entry);
		std::vector<std::string> runningOutside;
		for (const Entry& entry : entries)
			if (!entry.outside.empty () && entry.finished.empty ())
				runningOutside.push_back (entry.outside);
		bool pending = false;
		markFinishedOutside (entries, recordedOutside, runningOutside, recorder, pending);
		const std::string text = format (entries);
		if (text == written && writtenPath == pathFor (project))
			return;
		// Written beside, synced to the disk and moved over the old one, the
		// folder synced after: a crash of the program or of the machine (a
		// power cut mid-session) leaves one whole journal, the old or the
		// new. Flushed only, the rename could reach the disk before the
		// text, and the journal would come back empty: no take recovered.
		const std::string path = pathFor (project);
		if (SysSafeFile::replaceContents (path.c_str (), text.data (), int64 (text.size ()), 0644) == 0)
		{
			written = text;
			writtenPath = path;
		}
		return;
	}
	// No take runs: a take outside that finished has its line marked so
	// (a crash before the save brings it back too); once the project
	// holding the takes is saved, the journal goes.
	if (!running && !written.empty () && writtenPath == pathFor (project) && written != settledText)
	{
		std::vector<Entry> lines;
		bool pending = false;
		if (parse (written, lines) && markFinishedOutside (lines, recordedOutside, {}, recorder, pending))
		{
			const std::string text = format (lines);
			if (SysSafeFile::replaceContents (writtenPath.c_str (), text.data (), int64 (text.size ()), 0644) == 0)
				written = text;
			else
				pending = true;
		}
		if (!pending)
			settledText = written;
	}
	// The journals of files the document was saved away from go once it is
	// saved with none of their takes left to finish.
	if (!leftBehind.empty () && document != leftFor)
	{
		leftBehind.clear ();
		leftFor = nullptr;
	}
	if (!leftBehind.empty () && document && !running && !document->hasUnsavedChanges (false) && recorder &&
	    recorder->getUnfinishedTakes ().empty () && KpxChannelRecord::waitForClosedFiles (0))
	{
		for (const std::string& former : leftBehind)
		{
			std::error_code error;
			std::filesystem::remove (former, error);
		}
		leftBehind.clear ();
		leftFor = nullptr;
	}
	if (running || written.empty () || !document || writtenPath != pathFor (project) ||
	    document->hasUnsavedChanges (false))
		return;
	// Not while a split's old file is still finished on the worker (its
	// header may yet be refused), nor the lines of takes whose header a
	// full disk refused: the project holds those takes, but killed before
	// the recorder's retry their headers would stay short.
	if (!KpxChannelRecord::waitForClosedFiles (0))
		return;
	std::vector<Entry> known;
	parse (written, known);
	// Nor those of takes of a removed record folder still waiting for room
	// on its disk (the project names them where nothing is yet), nor those
	// a quit kept elsewhere.
	std::vector<std::string> held = recorder ? recorder->getUnfinishedTakes () : std::vector<std::string> ();
	for (std::string& path : KpxChannelRecord::listTakesAwaitingRoom ())
		held.push_back (std::move (path));
	held.insert (held.end (), keptElsewhere.begin (), keptElsewhere.end ());
	const std::vector<Entry> kept = keptAfterSave (known, std::filesystem::path (project).parent_path ().string (), held);
	if (!kept.empty ())
	{
		const std::string text = format (kept);
		if (text != written && SysSafeFile::replaceContents (writtenPath.c_str (), text.data (), int64 (text.size ()), 0644) == 0)
			written = text;
		return;
	}
	std::error_code error;
	std::filesystem::remove (writtenPath, error);
	written.clear ();
	writtenPath.clear ();
}

void VXTakeJournal::moved (PArrangement* document, const std::string& formerFile)
{
	if (!document || formerFile.empty () || written.empty () || writtenPath != pathFor (formerFile))
		return;
	if (std::find (leftBehind.begin (), leftBehind.end (), writtenPath) == leftBehind.end ())
		leftBehind.push_back (writtenPath);
	leftFor = document;
	written.clear ();
	writtenPath.clear ();
	settledText.clear ();
}

bool VXTakeJournal::pointClipsAt (MRoot& root, const std::string& from, const std::string& to)
{
	auto* pool = FCast<PPool> (root.getPoolObject ());
	if (!pool)
		return false;
	String oldText, newText;
	oldText.assignUtf8 (from.c_str ());
	newText.assignUtf8 (to.c_str ());
	auto before = adoptPtr (new FNPath (oldText.text16 (), FPath::kFile));
	auto after = adoptPtr (new FNPath (newText.text16 (), FPath::kFile));
	if (const int32 bound = pool->replaceContent (*before, *after); bound != 0)
	{
		std::fprintf (stderr, "recording: the clip of \"%s\" stays on it, not on the kept take \"%s\" (%d)\n",
		              from.c_str (), to.c_str (), int (bound));
		return false;
	}
	return true;
}

int32 VXTakeJournal::pointKeptTakes (PArrangement& document)
{
	MRoot* root = document.getRoot ();
	const std::string project = nativePathOf (document.getPath ());
	if (!root || project.empty ())
		return 0;
	std::ifstream in (pathFor (project), std::ios::binary);
	std::vector<Entry> entries;
	if (!in || !parse (std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ()), entries))
		return 0;
	const std::filesystem::path folder = std::filesystem::path (project).parent_path ();
	const std::string recordFolder = storedRecordFolder (&document);
	const std::vector<MAudioTrackEvent*> tracks = audioTracksOf (*root);
	int32 pointed = 0;
	for (const Entry& entry : entries)
	{
		const std::filesystem::path file = takePathOf (entry, folder);
		std::error_code error;
		if (entry.keptFrom.empty () || !std::filesystem::is_regular_file (std::filesystem::symlink_status (file, error)) ||
		    (entry.outside.empty () ? !mayName (file.string (), folder.string (), recordFolder)
		                            : !mayPlaceFinishedOutside (entry)))
			continue;
		if (pointClipAtKeptTake (*root, tracks, entry.keptFrom, file))
			pointed++;
	}
	return pointed;
}

int32 VXTakeJournal::recover (PArrangement* document)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	const std::string project = document ? nativePathOf (document->getPath ()) : std::string ();
	if (!root || project.empty ())
		return 0;
	const std::string path = pathFor (project);
	std::ifstream in (path, std::ios::binary);
	if (!in)
		return 0;
	std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	in.close ();
	const int64 journalChanged = changedAt (path);
	std::vector<Entry> entries;
	const std::filesystem::path folder = std::filesystem::path (project).parent_path ();
	if (!parse (text, entries))
	{
		tell ("The record of an interrupted recording could not be read: %s", path);
		return 0;
	}
	const std::vector<MAudioTrackEvent*> tracks = audioTracksOf (*root);
	const std::string recordFolder = storedRecordFolder (document);
	std::vector<std::pair<std::string, std::string>> unplaced; // the path, why
	int32 placed = 0;
	bool marked = false;
	// All takes of the recording go in as one step of the history.
	MMacroCommand* macro = root->getRecordMacro (true);
	for (Entry& entry : entries)
	{
		const std::filesystem::path file = takePathOf (entry, folder);
		std::error_code error;
		if (!std::filesystem::exists (std::filesystem::symlink_status (file, error)))
			continue;
		// A line whose path leads out of the project's folder and its record
		// folder through a link, or to a file outside that is neither a take
		// as a killed recording of this journal leaves it
		// (mayRestateOutside) nor one this program finished and marked so
		// (mayPlaceFinishedOutside): its file is left alone, named to the
		// user with the reason.
		const bool finishedOutside = !entry.outside.empty () && mayPlaceFinishedOutside (entry);
		if (entry.outside.empty () && !mayName (file.string (), folder.string (), recordFolder))
		{
			unplaced.emplace_back (file.string (), reasonText (Unplaced::kThroughLink, entry.name));
			continue;
		}
		if (!entry.outside.empty () && !finishedOutside && !mayRestateOutside (entry, journalChanged))
		{
			unplaced.emplace_back (file.string (), reasonText (Unplaced::kOutsideNotAsLeft, entry.name));
			continue;
		}
		// Stamped as the stop would have: the file holds the moment it was
		// made. A finished take of ours is placed as it is, never rewritten.
		CmTime originated;
		originated.setValue (entry.originated);
		// Whether this open repaired the take's header: only then is the
		// file ours to write into as the track places it.
		bool repaired = false;
		auto restate = [&] {
			bool whole = false;
			const int64 frames =
			    restateInterruptedTake (file.string (), &whole, entry.originated ? &originated : nullptr, &repaired,
			                            entry.originUtc > 0 ? broadcastClockAt (entry.originUtc) : 0);
			// Finished here: a second crash before the save finds it marked.
			if (!entry.outside.empty () && whole)
				if (std::string mark = finishedMarkOf (entry.outside); !mark.empty () && mark != entry.finished)
				{
					entry.finished = std::move (mark);
					marked = true;
				}
			return frames;
		};
		if (projectHoldsFile (tracks, file))
		{
			// Saved while its header was unfinished (a full disk refused it)
			// and stopped before the retry: the header is restated, the take
			// stays as the project holds it. A finished take's header (one
			// with its iXML) is left as it is.
			if (!finishedOutside)
				restate ();
			continue;
		}
		// Kept elsewhere after the project was saved with its clip where it
		// was recorded (a quit the system forced, the program ended before
		// the project was saved again): that clip plays the kept file now,
		// and the take is not placed a second time.
		if (pointClipAtKeptTake (*root, tracks, entry.keptFrom, file))
		{
			placed++;
			continue;
		}
		MAudioTrackEvent* track = nullptr;
		if (entry.track < int32 (tracks.size ()) && utf8Of (tracks[size_t (entry.track)]->getNodeName ()) == entry.name)
			track = tracks[size_t (entry.track)];
		for (size_t t = 0; !track && t < tracks.size (); t++)
			if (utf8Of (tracks[t]->getNodeName ()) == entry.name)
				track = tracks[t];
		String wide;
		wide.assignUtf8 (file.string ().c_str ());
		auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
		int64 frames = 0;
		if (!finishedOutside)
			frames = restate ();
		auto take = adoptPtr (new AudioFile (native.get ()));
		const bool readable = take->ensureHeader ();
		if (finishedOutside && readable)
			frames = take->getFrameCount ();
		const double rate = frames > 0 && readable ? take->getSampleRate () : 0;
		MAudioTrack* audio = track ? track->getAudioTrack () : nullptr;
		if (!audio || rate <= 0)
		{
			unplaced.emplace_back (file.string (), reasonText (!audio ? Unplaced::kNoTrack : Unplaced::kNoSound, entry.name));
			continue;
		}
		// The track takes it as it takes a take it records: a clip over the
		// file, an event from the start to the file's end. A take this open
		// did not repair (finished already: by this program before the
		// crash, or, for a crafted line, a file of anyone's bearing the
		// mark) is placed as it is: held read-only meanwhile, the clip
		// writes nothing into it (no origin, no sync point), so that not a
		// byte of a file the journal names changes but an unfinished
		// take's header. User edits later write as into any file.
		const bool asItIs = !repaired;
		if (asItIs)
			take->setReadOnly (true);
		auto segment = IPtr<PAudioSegment>::adopt (new PAudioSegment (take.get ()));
		segment->setStart (entry.start);
		if (!audio->beginRecording (segment.get ()))
		{
			if (asItIs)
				take->setReadOnly (false);
			unplaced.emplace_back (file.string (), reasonText (Unplaced::kRefused, entry.name));
			continue;
		}
		segment->setOffset (entry.offset);
		segment->setEnd (entry.start - entry.offset + double (frames) / rate);
		audio->endRecording (segment.get ());
		if (CmObject* media = segment->getAttachment ())
		{
			auto message = adoptPtr (new FMessage ("PostRecord"));
			media->handleMessage (message.get ());
		}
		if (asItIs)
			take->setReadOnly (false);
		placed++;
	}
	root->releaseRecordMacro (macro);
	// The journal stays until the project holding the takes is saved; the
	// takes outside finished here are marked in it.
	if (marked)
	{
		const std::string again = format (entries);
		if (SysSafeFile::replaceContents (path.c_str (), again.data (), int64 (again.size ()), 0644) == 0)
			text = again;
	}
	written = text;
	writtenPath = path;
	if (placed > 0)
		tell ("Takes of an interrupted recording were found and placed on their tracks: %s",
		      std::to_string (placed));
	if (!unplaced.empty ())
	{
		std::string list;
		for (const auto& [name, why] : unplaced)
			list += "\n" + name + ": " + why + ".";
		tell ("Takes of an interrupted recording could not be placed on their tracks. They are here:%s", list);
	}
	return placed;
}

namespace {

/** Whether the bytes name the file: its name in UTF-8 or in UTF-16 (little
 * endian), as a saved project stores a path. */
bool bytesName (const std::string& bytes, const std::string& name)
{
	if (name.empty ())
		return false;
	if (bytes.find (name) != std::string::npos)
		return true;
	String wide;
	wide.assignUtf8 (name.c_str ());
	std::string units;
	for (const char16* c = wide.text16 (); c && *c; c++)
	{
		units.push_back (char (*c & 0xFF));
		units.push_back (char (*c >> 8));
	}
	return !units.empty () && bytes.find (units) != std::string::npos;
}

} // namespace

bool VXTakeJournal::holdsNoFrame (const std::string& path)
{
	const std::filesystem::path file (path);
	std::error_code error;
	const uint64 size = std::filesystem::file_size (file, error);
	std::ifstream in (file, std::ios::binary);
	unsigned char head[12] = {};
	if (error || !in.read (reinterpret_cast<char*> (head), 12) || std::memcmp (head, "RIFF", 4) != 0 ||
	    std::memcmp (head + 8, "WAVE", 4) != 0)
		return false;
	// Every step moves on by a chunk's header at least: the walk ends.
	for (uint64 at = 12; at + 8 <= size;)
	{
		unsigned char chunk[8] = {};
		in.seekg (std::streamoff (at));
		if (!in.read (reinterpret_cast<char*> (chunk), 8))
			return false;
		const uint64 length = uint64 (chunk[4]) | uint64 (chunk[5]) << 8 | uint64 (chunk[6]) << 16 | uint64 (chunk[7]) << 24;
		if (std::memcmp (chunk, "data", 4) == 0)
			return at + 8 == size;
		at += 8 + length + (length & 1);
	}
	return false;
}

int32 VXTakeJournal::removeLeftPreparedTakes (PArrangement* document)
{
	MRoot* root = document ? document->getRoot () : nullptr;
	const std::string project = document ? nativePathOf (document->getPath ()) : std::string ();
	if (!root || project.empty ())
		return 0;
	// The folders takes are recorded into: the tracks' (the project's
	// record folder, resolved as it opened) and the project's Audio folder;
	// only inside the project's folder, which the open holds for this
	// program alone: a record folder elsewhere may be another project's,
	// whose running program prepared its next takes there.
	const std::filesystem::path home = std::filesystem::path (project).parent_path ().lexically_normal ();
	auto inside = [&home] (const std::filesystem::path& folder) {
		std::filesystem::path relative;
		return fpath::placeInside (folder.string (), home.string (), relative);
	};
	std::vector<std::filesystem::path> folders {home / "Audio"};
	std::vector<std::filesystem::path> prepared;
	KPXRecorder* recorder = KPXRecorder::instance ();
	for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
		if (KpxChannelRecord* channel = recorder->getChannel (i))
		{
			if (!channel->getRecordFolder ().empty () && inside (channel->getRecordFolder ()))
				folders.push_back (channel->getRecordFolder ());
			if (const std::string path = channel->getPreparedPath (); !path.empty ())
				prepared.push_back (path);
		}
	// One spelling each ("Audio/" and "Audio" are one folder).
	for (std::filesystem::path& folder : folders)
	{
		folder = folder.lexically_normal ();
		if (!folder.has_filename ())
			folder = folder.parent_path ();
	}
	std::sort (folders.begin (), folders.end ());
	folders.erase (std::unique (folders.begin (), folders.end ()), folders.end ());
	std::string saved;
	{
		std::ifstream in (project, std::ios::binary);
		saved.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
	}
	const std::vector<MAudioTrackEvent*> tracks = audioTracksOf (*root);
	std::vector<std::filesystem::path> removed;
	std::error_code error;
	for (const std::filesystem::path& folder : folders)
		for (const auto& entry : std::filesystem::directory_iterator (folder, error))
		{
			const std::filesystem::path& file = entry.path ();
			std::string extension = file.extension ().string ();
			std::transform (extension.begin (), extension.end (), extension.begin (), ::tolower);
			std::error_code same;
			if (extension != ".wav" || !entry.is_regular_file (same) ||
			    std::any_of (removed.begin (), removed.end (),
			                 [&] (const auto& gone) { return gone == file; }) ||
			    std::any_of (prepared.begin (), prepared.end (),
			                 [&] (const auto& next) { return std::filesystem::equivalent (next, file, same); }) ||
			    bytesName (saved, file.filename ().string ()) || projectHoldsFile (tracks, file) ||
			    !holdsNoFrame (file.string ()))
				continue;
			if (std::filesystem::remove (file, same))
			{
				std::fprintf (stderr, "takes: removed \"%s\", a take prepared and never recorded into\n",
				              file.string ().c_str ());
				removed.push_back (file);
			}
		}
	// The armed tracks' next takes in those folders move down to the
	// numbers freed.
	for (int32 i = 0; !removed.empty () && recorder && i < recorder->getChannelCount (); i++)
		if (KpxChannelRecord* channel = recorder->getChannel (i); channel && !channel->isRecording ())
			if (const std::string next = channel->getPreparedPath (); !next.empty ())
			{
				const std::filesystem::path folder = std::filesystem::path (next).parent_path ().lexically_normal ();
				if (std::find (folders.begin (), folders.end (), folder) != folders.end ())
					channel->resetTakes ();
			}
	return int32 (removed.size ());
}

// Missing files and relocation: the pool finds media files again through its
// search paths and the missing-files panel, and takes over a new place of its
// project document (path mappings from the old place, the working directory
// settled, every medium reconnected).
#include "pool/pmissingfilespanel.h"
#include "pool/ppool.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/streams/audiocluster.h"
#include "core/fmessenger.h"
#include "core/textcodec.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "storage/fpathplace.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"
#include "storage/ffilesystem.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpathmapper.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/sysfiles.h"
#include "storage/uprogresshook.h"
#include "values/interfaceservices.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <string>
#include <unordered_map>

namespace {

PPool::MissingFilesRunner missingFilesRunner = nullptr;
PPool::FolderChooser folderChooser = nullptr;

/** The progress of a walk over many items: the dialog opens at the first
 * step and only when the walk has more items than the threshold (a short
 * walk shows none); each step sets how many items are done and, given one,
 * the text of the item at hand. reach answers false once the user aborted
 * (the walk stops there). Main thread. */
class MissingFilesProgress
{
public:
	MissingFilesProgress (const char16* title, const char16* text, size_t items, size_t threshold)
	: title (title), text (text), items (items), shown (items > threshold)
	{
	}
	~MissingFilesProgress ()
	{
		if (hook)
			hook->end ();
	}
	MissingFilesProgress (const MissingFilesProgress&) = delete;
	MissingFilesProgress& operator= (const MissingFilesProgress&) = delete;
	bool reach (size_t done, const FPath* item = nullptr)
	{
		if (!shown)
			return true;
		String name;
		if (item)
		{
			name = item->getName ();
			name.toWideString (kCodePageUTF8);
		}
		const char16* itemText = item && name.text16 () ? name.text16 () : nullptr;
		if (!hook)
		{
			hook = makeProgressDialog (title, itemText ? itemText : text);
			hook->setMaximum (int32 (std::min<size_t> (items, INT32_MAX)));
			hook->begin ();
		}
		else if (itemText)
			hook->setText (itemText);
		hook->setValue (int32 (std::min (done, items)));
		return !hook->isCanceled ();
	}
	/** Every item done (a dialog that opened shows it full). */
	void finish ()
	{
		if (hook)
			hook->setValue (int32 (std::min<size_t> (items, INT32_MAX)));
	}

private:
	const char16* title;
	const char16* text;
	size_t items;
	bool shown;
	std::unique_ptr<UProgressHook> hook;
};

/** The automatic search shows its progress above this many missing files,
 * the panel's searches above kPanelProgressFiles, and collecting them above
 * kCollectProgressMedia media in the pool. */
constexpr size_t kSearchProgressFiles = 100;
constexpr size_t kPanelProgressFiles = 30;
constexpr size_t kCollectProgressMedia = 40;

bool missingFilesSamePath (const FPath* a, const FPath* b)
{
	return a && b && a->isEqual (b);
}

std::string utf8Of (const ConstString& text)
{
	String copy (text);
	copy.toMultiByte (kCodePageUTF8);
	return copy.text8 () ? std::string (copy.text8 ()) : std::string ();
}

/** A status that tells a plain file of ours (user is the effective user)
 * whose owner may read it. */
bool surelyReadable (const struct stat& info, uid_t user)
{
	return S_ISREG (info.st_mode) && info.st_uid == user && (info.st_mode & S_IRUSR) != 0;
}

/** The common case of opensForReading asked with one status call: a plain
 * file of ours (user is the effective user) whose owner may read it opens
 * for reading. False tells nothing (opensForReading then asks). */
bool surelyOpensForReading (const FPath& path, uid_t user)
{
	auto* native = FCast<FNPath> (const_cast<FPath*> (&path));
	char8 text[FNPath::kNativePathSize];
	struct stat info;
	return native && native->getNativePath (text) && ::stat (text, &info) == 0 && surelyReadable (info, user);
}

bool opensForReading (const FPath& path)
{
	FStream* stream = FNFileSystem::instance ().openStream (path, kStreamCopySource, nullptr);
	if (!stream)
		return false;
	FNFileSystem::instance ().closeStream (stream);
	return true;
}

/** Paths found again among many: a path's comparison ignores case (full
 * case folding), so a path of ASCII units alone is looked for among the
 * paths of the same key (a hash of its lower-case text) and those with
 * other units; one with other units among all. Each candidate is told apart
 * by isEqual, so the answers are the comparison's own; the index only
 * spares comparing every pair. Flat tables: no allocation per path. */
class SamePathIndex
{
public:
	/** Adds the path; false when it may equal one added before: one of its
	 * key is there, or a path with units beyond ASCII is (this one or an
	 * earlier one; they are not compared here). */
	bool add (FPath* path, size_t id)
	{
		uint64 key = 0;
		if (!keyOf (*path, key))
		{
			other.emplace_back (path, id);
			return false;
		}
		if ((entries.size () + 1) * 2 > slots.size ())
			grow ();
		size_t slot = find (key);
		const bool fresh = slots[slot] == 0;
		entries.push_back ({key, path, id, fresh ? kNone : slots[slot] - 1});
		slots[slot] = uint32 (entries.size ());
		objects[findObject (path)] = uint32 (entries.size ());
		return fresh && other.empty ();
	}
	/** Calls found (id) for every added path equal to the path. When alone
	 * (no two added paths may be equal), an added path that is the path
	 * object itself is the one answer, taken without comparing. */
	template <class Found> void forEachEqual (const FPath& path, Found&& found, bool alone = false) const
	{
		auto test = [&] (FPath* added, size_t id) {
			if (missingFilesSamePath (added, &path))
				found (id);
		};
		if (alone && !objects.empty ())
			if (uint32 same = objects[findObject (&path)]; same != 0)
			{
				found (entries[same - 1].id);
				return;
			}
		uint64 key = 0;
		if (keyOf (path, key))
		{
			if (!slots.empty ())
				if (uint32 head = slots[find (key)]; head != 0)
				{
					for (uint32 at = head - 1; at != kNone; at = entries[at].next)
						test (entries[at].path, entries[at].id);
				}
		}
		else
			for (const Entry& entry : entries)
				test (entry.path, entry.id);
		for (const auto& [added, id] : other)
			test (added, id);
	}

private:
	static constexpr uint32 kNone = ~uint32 (0);
	struct Entry
	{
		uint64 key;
		FPath* path;
		size_t id;
		uint32 next; ///< the entry added before it with the same key, or kNone
	};
	std::vector<Entry> entries; ///< ASCII paths in the order added
	std::vector<uint32> slots; ///< open addressing by key: the last entry of the key plus one, 0 when free
	std::vector<uint32> objects; ///< open addressing by path object: its entry plus one, 0 when free
	std::vector<std::pair<FPath*, size_t>> other;

	size_t find (uint64 key) const
	{
		const size_t mask = slots.size () - 1;
		for (size_t slot = size_t (key * 0x9E3779B97F4A7C15ull >> 32) & mask;; slot = (slot + 1) & mask)
			if (slots[slot] == 0 || entries[slots[slot] - 1].key == key)
				return slot;
	}
	size_t findObject (const FPath* path) const
	{
		const size_t mask = objects.size () - 1;
		const uint64 bits = uint64 (reinterpret_cast<uintptr_t> (path));
		for (size_t slot = size_t (bits * 0x9E3779B97F4A7C15ull >> 32) & mask;; slot = (slot + 1) & mask)
			if (objects[slot] == 0 || entries[objects[slot] - 1].path == path)
				return slot;
	}
	void grow ()
	{
		std::vector<uint32> old = std::move (slots);
		slots.assign (std::max<size_t> (64, old.size () * 2), 0);
		for (uint32 head : old)
			if (head != 0)
				slots[find (entries[head - 1].key)] = head;
		objects.assign (slots.size (), 0);
		for (size_t at = 0; at < entries.size (); at++)
			objects[findObject (entries[at].path)] = uint32 (at + 1);
	}

	/** FNV-1a over the units with ASCII letters in lower case; false when
	 * the text holds any other unit. */
	static bool hashUnits (const char16_t* units, size_t count, uint64& key)
	{
		for (size_t i = 0; i < count; i++)
		{
			char16_t unit = units[i];
			if (unit >= 0x80)
				return false;
			if (unit >= u'A' && unit <= u'Z')
				unit = char16_t (unit - u'A' + u'a');
			key = (key ^ unit) * 0x100000001B3ull;
		}
		return true;
	}
	/** The key of the path's full text (folder and name as kept, 16-bit,
	 * else converted); false when it holds a unit beyond ASCII. */
	static bool keyOf (const FPath& path, uint64& key)
	{
		key = 0xCBF29CE484222325ull;
		const FString& folder = path.getFolder ();
		const FString& name = path.getName ();
		if ((folder.isEmpty () || folder.isWide ()) && (name.isEmpty () || name.isWide ()))
			return (folder.isEmpty () ||
			        hashUnits (static_cast<const char16_t*> (folder.rawBuffer ()), size_t (folder.length ()), key)) &&
			       (name.isEmpty () ||
			        hashUnits (static_cast<const char16_t*> (name.rawBuffer ()), size_t (name.length ()), key));
		String text = path.fullPath ();
		text.toWideString (kCodePageUTF8);
		const char16* units = text.text16 () ? text.text16 () : u"";
		return hashUnits (units, size_t (text.length ()), key);
	}
};

/** True when the path's folder text starts with the text exactly (both
 * 16-bit, as paths keep their folders). */
bool folderStartsWith (const FPath& path, const String& start)
{
	const FString& folder = path.getFolder ();
	const int32 count = start.length ();
	return count > 0 && folder.isWide () && start.isWide () && folder.length () >= count &&
	       std::memcmp (folder.rawBuffer (), start.rawBuffer (), size_t (count) * sizeof (char16)) == 0;
}

/** True when nobody but its one holder references the object (asked with a
 * reference of our own: one thread holds a path at a time). */
bool heldOnce (FObject& object)
{
	const uint32 count = object.addRef ();
	object.release ();
	return count == 2;
}

// The folder path of a file path.
IPtr<FNPath> folderOf (const FPath& path)
{
	auto folder = adoptPtr (new FNPath (*FCast<FNPath> (const_cast<FPath*> (&path))));
	folder->ascend ();
	folder->setKind (FPath::kFolder);
	return folder;
}

/** A moved folder, the common case of a mapping: where the mapper's old
 * root lies inside a path's folder text exactly (both 16-bit), the mapped
 * path is that folder with its start replaced and the same name, made
 * without a text of the whole path; the new folder is opened once and each
 * name's status asked against it (one short look-up, no walk of the whole
 * path per take). Any other path goes the mapper's own way (null here). */
class MovedFolderProbe
{
public:
	MovedFolderProbe (const FNPathMapper& mapper, uid_t user) : user (user)
	{
		if (!mapper.isMappingActive ())
			return;
		from.assign (mapper.getOldRoot ());
		from.toWideString ();
		to.assign (mapper.getNewRoot ());
		to.toWideString ();
		active = from.length () > 0 && from.isWide () && to.isWide ();
	}
	~MovedFolderProbe ()
	{
		if (folderHandle >= 0)
			::close (folderHandle);
	}
	MovedFolderProbe (const MovedFolderProbe&) = delete;
	MovedFolderProbe& operator= (const MovedFolderProbe&) = delete;

	/** The mapped path (null when the mapper's way is needed); sure tells
	 * that it opens for reading (surelyOpensForReading). */
	IPtr<FNPath> map (const FNPath& path, bool& sure)
	{
		sure = false;
		if (!active || !folderStartsWith (path, from))
			return {};
		const FString& folder = path.getFolder ();
		if (!sameUnits (folder, oldFolder))
		{
			oldFolder.assign (folder);
			newFolder.assign (folder);
			newFolder.replace (0, from.length (), to);
			folderAsked = false;
		}
		auto mapped = adoptPtr (new FNPath (path.isFolder () ? FPath::kFolder : FPath::kFile));
		mapped->setFolder (newFolder);
		mapped->setName (path.getName ());
		sure = surelyOpens (*mapped);
		return mapped;
	}

private:
	uid_t user;
	bool active = false;
	String from;
	String to;
	String oldFolder; ///< the folder text of the last path mapped ...
	String newFolder; ///< ... and its mapped text
	bool folderAsked = false;
	int folderHandle = -1; ///< the mapped folder opened (O_PATH), or -1

	static bool sameUnits (const ConstString& a, const ConstString& b)
	{
		return a.length () == b.length () && a.isWide () && b.isWide () &&
		       std::memcmp (a.rawBuffer (), b.rawBuffer (), size_t (a.length ()) * sizeof (char16)) == 0;
	}

	bool surelyOpens (const FNPath& mapped)
	{
		if (!folderAsked)
		{
			folderAsked = true;
			if (folderHandle >= 0)
				::close (folderHandle);
			folderHandle = -1;
			char8 text[FNPath::kNativePathSize];
			if (mapped.getNativePath (text))
				if (char8* slash = std::strrchr (text, '/'))
				{
					slash[1] = 0;
					folderHandle = ::open (text, O_PATH | O_DIRECTORY | O_CLOEXEC);
				}
		}
		// An ASCII name is its own UTF-8; any other goes by the whole path.
		const FString& name = mapped.getName ();
		char8 bytes[256];
		const int32 count = name.length ();
		bool ascii = folderHandle >= 0 && name.isWide () && count > 0 && count < int32 (sizeof (bytes));
		const char16* units = ascii ? static_cast<const char16*> (name.rawBuffer ()) : nullptr;
		for (int32 i = 0; ascii && i < count; i++)
		{
			ascii = units[i] != 0 && units[i] < 0x80;
			bytes[i] = char8 (units[i]);
		}
		if (!ascii)
			return surelyOpensForReading (mapped, user);
		bytes[count] = 0;
		struct stat info;
		return ::fstatat (folderHandle, bytes, &info, 0) == 0 && surelyReadable (info, user);
	}
};

} // namespace

PPool::MissingFilesRunner PPool::setMissingFilesRunner (MissingFilesRunner runner)
{
	MissingFilesRunner previous = missingFilesRunner;
	missingFilesRunner = runner;
	return previous;
}

PPool::FolderChooser PPool::setFolderChooser (FolderChooser chooser)
{
	FolderChooser previous = folderChooser;
	folderChooser = chooser;
	return previous;
}

// ---- missing files ----

bool PPool::collectMissingFiles (std::vector<IPtr<FNPath>>* list)
{
	bool held = FMessenger::instance ()->setDispatchSuspended (true);
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	bool any = false;
	// Each path once (a list of thousands is not searched for each file).
	SamePathIndex listed;
	// From the first missing medium on, a large pool shows how far the
	// walk is: each medium is checked on the disk (a slow or network drive).
	// Aborted, the files found so far are listed (the rest are found by
	// the next check).
	MissingFilesProgress progress (PPool::translate (u"Resolve Missing Files"),
	                               PPool::translate (u"Collecting missing files..."), media.size (),
	                               list ? kCollectProgressMedia : SIZE_MAX);
	for (size_t done = 0; done < media.size (); done++)
	{
		PMediaDescriptor* medium = media[done];
		if (any && !progress.reach (done))
			break;
		if (medium->isOnline () || medium->checkOnline ())
			continue;
		if (!any)
			progress.reach (done);
		any = true;
		if (!list)
			break;
		for (int32 i = 0; i < medium->countFiles (); i++)
		{
			auto* path = FCast<FNPath> (medium->getContentPath (i));
			if (!path || medium->fileExists (i))
				continue;
			bool known = false;
			listed.forEachEqual (*path, [&] (size_t) { known = true; });
			if (!known)
			{
				listed.add (path, list->size ());
				list->push_back (IPtr<FNPath>::share (path));
			}
		}
	}
	progress.finish ();
	FMessenger::instance ()->setDispatchSuspended (held);
	if (list)
		std::sort (list->begin (), list->end (),
		           [] (const IPtr<FNPath>& a, const IPtr<FNPath>& b) { return a->compare (b.get ()) < 0; });
	return list ? !list->empty () : any;
}

bool PPool::collectUnreadableFiles (std::vector<IPtr<FNPath>>& list)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	SamePathIndex listed;
	auto add = [&] (FPath* content) {
		auto* path = FCast<FNPath> (content);
		if (!path)
			return;
		bool known = false;
		listed.forEachEqual (*path, [&] (size_t) { known = true; });
		if (!known)
		{
			listed.add (path, list.size ());
			list.push_back (IPtr<FNPath>::share (path));
		}
	};
	for (PMediaDescriptor* medium : media)
	{
		auto* clip = FCast<PAudioClip> (medium);
		if (!clip || !clip->isOnline () || clip->isFileAvailable (-1))
			continue;
		// The file that fails, not the clip's content where a piece pasted
		// from another take is the one that does not open.
		bool named = false;
		AudioCluster* cluster = clip->getCluster ();
		for (int32 i = 0; cluster && i < cluster->countFiles (); i++)
			if (AudioFile* file = cluster->getFile (i); file && !file->open ())
			{
				add (clip->getContentPath (i));
				named = true;
			}
		if (!named)
			add (clip->getContentPath (0));
	}
	std::sort (list.begin (), list.end (),
	           [] (const IPtr<FNPath>& a, const IPtr<FNPath>& b) { return a->compare (b.get ()) < 0; });
	return !list.empty ();
}

/** Whether the file ends with the frames its header counts (a pad byte
 * after them at most): a file cut short lost its end, so its samples run
 * to it. A take whose samples stop before the file's end was left
 * unfinished by a recording that was stopped hard (the bytes behind them
 * are frames its header has not counted yet, or the writer's reserve):
 * the take journal restates its header, and nothing of it was lost. Plain
 * samples only (the size of encoded frames is no frame count). */
static bool endsWithItsSamples (AudioFile& file, const FNPath& path, int64 frames)
{
	AudioFileHandler* handler = file.getHandler ();
	char8 native[FNPath::kNativePathSize];
	struct stat info;
	if (!handler || !file.isPlainPCM () || !path.getNativePath (native) || ::stat (native, &info) != 0)
		return false;
	const int64 end = handler->getDataOffset () + frames * file.getFrameSize ();
	return int64 (info.st_size) <= end + 1;
}

/** Each file of the online audio clips among the media that opens, once by
 * path, as entry (file, path) makes it (an empty optional passes over it);
 * sorted by path. True when any. */
template <class Entry, class Make>
static bool collectOpenClipFiles (const std::vector<PMediaDescriptor*>& media, std::vector<Entry>& list, Make make)
{
	SamePathIndex listed;
	for (PMediaDescriptor* medium : media)
	{
		auto* clip = FCast<PAudioClip> (medium);
		AudioCluster* cluster = clip && clip->isOnline () ? clip->getCluster () : nullptr;
		for (int32 i = 0; cluster && i < cluster->countFiles (); i++)
		{
			AudioFile* file = cluster->getFile (i);
			auto* path = FCast<FNPath> (clip->getContentPath (i));
			if (!file || !path || !file->open ())
				continue;
			// Two clips of one file: it is told once.
			bool known = false;
			listed.forEachEqual (*path, [&] (size_t) { known = true; });
			if (known)
				continue;
			if (std::optional<Entry> entry = make (*file, *path))
			{
				listed.add (path, list.size ());
				list.push_back (std::move (*entry));
			}
		}
	}
	std::sort (list.begin (), list.end (),
	           [] (const Entry& a, const Entry& b) { return a.path->compare (b.path.get ()) < 0; });
	return !list.empty ();
}

bool PPool::collectCutFiles (std::vector<CutFile>& list)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	return collectOpenClipFiles (media, list, [] (AudioFile& file, FNPath& path) -> std::optional<CutFile> {
		const int64 frames = file.getFrameCount ();
		if (file.getSavedFrameCount () <= 0 || frames >= file.getSavedFrameCount () ||
		    !endsWithItsSamples (file, path, frames))
			return std::nullopt;
		return CutFile {IPtr<FNPath>::share (&path), frames, file.getSavedFrameCount (), file.getSampleRate ()};
	});
}

bool PPool::collectChangedFiles (std::vector<ChangedFile>& list)
{
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	return collectOpenClipFiles (media, list, [] (AudioFile& file, FNPath& path) -> std::optional<ChangedFile> {
		const int32 savedChannels = file.getSavedChannelCount ();
		const float savedRate = file.getSavedSampleRate ();
		const bool otherWidth = savedChannels > 0 && file.getChannelCount () != savedChannels;
		const bool otherRate = savedRate > 0 && std::fabs (file.getSampleRate () - savedRate) > 0.001f;
		if (!otherWidth && !otherRate)
			return std::nullopt;
		return ChangedFile {IPtr<FNPath>::share (&path), savedRate, file.getSampleRate (), savedChannels,
		                    file.getChannelCount ()};
	});
}

// The audio file a clip's index-th file is (the content for 0), or null.
static AudioFile* recordedFileOf (PAudioClip* clip, int32 index)
{
	if (!clip || !clip->getCluster ())
		return nullptr;
	return index == 0 ? clip->getPlainFile () : clip->getCluster ()->getFile (index);
}

static AudioFile* recordedFileOf (PMediaDescriptor& medium, int32 index)
{
	return recordedFileOf (FCast<PAudioClip> (&medium), index);
}

PPool::RelinkMismatch PPool::checkRelinkCandidate (PMediaDescriptor& medium, int32 index, FNPath& candidate)
{
	// A file of the same name is not yet the same recording: a take bound to
	// a file of another length, channel count or rate plays the wrong audio
	// at the wrong places. The recorded values are those the medium knew
	// (read from the file before it went missing, or from the project).
	AudioFile* recorded = recordedFileOf (medium, index);
	if (!recorded)
		return kRelinkMatches;
	const int64 frames = recorded->getFrameCount ();
	const int32 channels = recorded->getChannelCount ();
	const float rate = recorded->getSampleRate ();
	auto probe = adoptPtr (new AudioFile (&candidate));
	if (probe->getUsability () != 0)
		return kRelinkUnreadable;
	if (frames > 0 && probe->getFrameCount () != frames)
		return kRelinkOtherLength;
	if (channels > 0 && probe->getChannelCount () != channels)
		return kRelinkOtherChannels;
	if (rate > 0 && std::fabs (probe->getSampleRate () - rate) > 0.001f)
		return kRelinkOtherRate;
	return kRelinkMatches;
}

const char16* PPool::describeRelinkMismatch (RelinkMismatch reason)
{
	switch (reason)
	{
		case kRelinkMatches: return u"";
		case kRelinkUnreadable: return u"Error: Invalid or unsupported file!";
		case kRelinkOtherLength: return u"Error: The file's length differs from the missing file's!";
		case kRelinkOtherChannels: return u"Error: The file's channel count differs from the missing file's!";
		case kRelinkOtherRate: return u"Error: The file's sample rate differs from the missing file's!";
		case kRelinkTakeUnfinished:
			return u"Error: The take is still being finished on the disk. Relink it once it is finished!";
		case kRelinkRefused: return u"Error: The medium could not take the file. Nothing was relinked!";
	}
	return u"";
}


void PPool::collectContentTargets (const std::vector<FPath*>& paths, std::vector<ContentTargets>& out) const
{
	out.assign (paths.size (), ContentTargets ());
	SamePathIndex index;
	// When no two of the paths are equal, a medium's path that is one of
	// these path objects (the missing list shares the media's) equals that
	// one alone: it is taken without a comparison.
	bool distinct = true;
	for (size_t i = 0; i < paths.size (); i++)
		if (paths[i])
			distinct = index.add (paths[i], i) && distinct;
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		for (int32 f = 0; f < medium->countFiles (); f++)
			if (FPath* path = medium->getContentPath (f))
				index.forEachEqual (*path, [&] (size_t i) { out[i].emplace_back (medium, f); }, distinct);
}

int32 PPool::replaceContent (const FPath& oldPath, FNPath& newPath)
{
	auto keepOld = adoptPtr (new FNPath (*FCast<FNPath> (const_cast<FPath*> (&oldPath))));
	std::vector<ContentTargets> targets;
	collectContentTargets ({keepOld.get ()}, targets);
	return bindContent (targets[0], newPath);
}

int32 PPool::bindContent (const ContentTargets& targets, FNPath& newPath, bool opens)
{
	// Every medium of the path is checked before any is bound: one that
	// records another format keeps them all on the missing file.
	relinkMismatch = kRelinkMatches;
	// A take still being finished stays on its file: the worker or the
	// recorder's retry writes its header there.
	for (auto& [medium, i] : targets)
		if (isTakeUnfinished (*medium))
		{
			relinkMismatch = kRelinkTakeUnfinished;
			return 3;
		}
	for (auto& [medium, i] : targets)
		if (RelinkMismatch reason = checkRelinkCandidate (*medium, i, newPath); reason != kRelinkMatches)
		{
			relinkMismatch = reason;
			return 3;
		}
	bool failed = false;
	const bool exists = !targets.empty () && (opens || FNFileSystem::instance ().fileExists (newPath));
	// The paths the media had: a clip that refuses the new one (its take
	// went to the worker meanwhile) puts every medium bound before back.
	std::vector<IPtr<FPath>> before;
	before.reserve (targets.size ());
	for (auto& [medium, i] : targets)
	{
		before.push_back (IPtr<FPath>::share (medium->getContentPath (i)));
		// A clip reads through its audio file: the file moves with the path.
		auto* clip = FCast<PAudioClip> (medium);
		if (recordedFileOf (clip, i))
		{
			if (!clip->setPath (&newPath, i))
			{
				relinkMismatch = clip->isFileFinishingElsewhere () ? kRelinkTakeUnfinished : kRelinkRefused;
				for (size_t back = before.size () - 1; back-- > 0;)
				{
					auto& [bound, index] = targets[back];
					auto* boundClip = FCast<PAudioClip> (bound);
					if (recordedFileOf (boundClip, index))
						boundClip->setPath (before[back].get (), index);
					else
						bound->setContent (before[back].get (), index);
					bound->checkOnline ();
				}
				return 3;
			}
		}
		else
		{
			medium->setContent (&newPath, i);
			// A medium of that one file is online: its state is asked
			// when it is next needed, not now again.
			if (opens && medium->countFiles () == 1)
				continue;
		}
		if (!exists || !medium->checkOnline ())
			failed = true;
	}
	if (tree && !targets.empty ())
		tree->setModified (true);
	return failed ? 2 : !targets.empty () ? 0 : 1;
}

bool PPool::addSearchFolder (const FPath& path)
{
	searchPaths.push_back (adoptPtr (new FNPathMapper (path)));
	return true;
}

void PPool::addSearchPath (FNPathMapper* mapper)
{
	if (mapper)
		searchPaths.push_back (IPtr<FNPathMapper>::share (mapper));
}

bool PPool::checkFiles (bool alertWhenNone, bool searchAutomatically)
{
	std::vector<IPtr<FNPath>> missing;
	bool anyMissing = collectMissingFiles (&missing);
	std::vector<int32> reasons (missing.size (), kRelinkMatches);
	if (anyMissing && searchAutomatically)
	{
		bool held = FMessenger::instance ()->setDispatchSuspended (true);
		// The media of every missing file, found in one walk.
		std::vector<FPath*> paths;
		for (auto& path : missing)
			paths.push_back (path.get ());
		std::vector<ContentTargets> targets;
		collectContentTargets (paths, targets);
		// Aborted, the files not tried yet go to the panel as they are.
		MissingFilesProgress progress (translate (u"Resolve Missing Files"), nullptr, missing.size (),
		                               kSearchProgressFiles);
		size_t tried = 0;
		for (size_t index = 0; index < missing.size ();)
		{
			if (!progress.reach (tried++, missing[index].get ()))
				break;
			bool resolved = false;
			// A found file that differs from the medium's record is passed
			// over: a later search path may hold the right one.
			for (auto& mapper : searchPaths)
				if (FNPath* found = mapper->locate (*missing[index], true))
				{
					int32 result = bindContent (targets[index], *found);
					found->release ();
					if (result == 3)
					{
						reasons[index] = relinkMismatch;
						continue;
					}
					resolved = result == 0;
					break;
				}
			if (resolved)
			{
				missing.erase (missing.begin () + std::ptrdiff_t (index));
				reasons.erase (reasons.begin () + std::ptrdiff_t (index));
				targets.erase (targets.begin () + std::ptrdiff_t (index));
			}
			else
				index++;
		}
		progress.finish ();
		FMessenger::instance ()->setDispatchSuspended (held);
	}
	if (!missing.empty ())
	{
		PMissingFilesPanel panel (*this);
		for (size_t index = 0; index < missing.size (); index++)
			panel.addMissing (missing[index].get (), reasons[index]);
		if (missingFilesRunner)
			missingFilesRunner (panel);
		return !collectMissingFiles (nullptr);
	}
	if (!anyMissing && alertWhenNone)
		alert (u"No file is missing!", 2);
	// All listed files found: the pool is asked again, as a collection the
	// user aborted listed only some.
	return !anyMissing || !collectMissingFiles (nullptr);
}

// ---- the panel ----

void PMissingFilesPanel::addMissing (FNPath* path, int32 reason)
{
	if (!path)
		return;
	missing.push_back (IPtr<FNPath>::share (path));
	reasons.push_back (reason);
}

const char16* PMissingFilesPanel::getReason (int32 row) const
{
	if (row < 0 || row >= countMissing ())
		return u"";
	return PPool::describeRelinkMismatch (PPool::RelinkMismatch (reasons[size_t (row)]));
}

bool PMissingFilesPanel::bindRow (size_t row, FNPath& candidate, const PPool::ContentTargets* targets, bool opens)
{
	int32 result = targets ? pool.bindContent (*targets, candidate, opens) : pool.replaceContent (*missing[row], candidate);
	if (result == 3)
		reasons[row] = pool.getRelinkMismatch ();
	return result != 2 && result != 3;
}

bool PMissingFilesPanel::bind (size_t row, FNPath& candidate)
{
	if (!bindRow (row, candidate, nullptr))
		return false;
	missing.erase (missing.begin () + std::ptrdiff_t (row));
	reasons.erase (reasons.begin () + std::ptrdiff_t (row));
	return true;
}

bool PMissingFilesPanel::resolveWithFile (int32 row, FNPath& candidate)
{
	IPtr<FNPath> path = IPtr<FNPath>::share (getMissing (row));
	if (!path)
		return false;
	if (!opensForReading (candidate))
	{
		PPool::alert (u"Error: Cannot open file!", 0);
		return false;
	}
	// The media of every listed file, found in one walk: the row's, and
	// those of the other files of the same moved folder, which follow.
	std::vector<FPath*> paths;
	for (auto& listed : missing)
		paths.push_back (listed.get ());
	std::vector<PPool::ContentTargets> targets;
	pool.collectContentTargets (paths, targets);
	if (!bindRow (size_t (row), candidate, &targets[size_t (row)]))
	{
		const char16* reason = getReason (row);
		PPool::alert (reason[0] ? reason : u"Error: Invalid or unsupported file!", 0);
		return false;
	}
	missing.erase (missing.begin () + row);
	reasons.erase (reasons.begin () + row);
	targets.erase (targets.begin () + row);
	FNPathMapper mapper (*path, candidate);
	searchWithTargets (mapper, true, targets);
	return true;
}

bool PMissingFilesPanel::resolveInFolder (int32 row, FNPath& folder, const ProgressMaker& makeProgress)
{
	if (!getMissing (row))
		return false;
	FNPathMapper mapper (folder);
	if (searchWithMapper (mapper, false))
		return true;
	std::unique_ptr<UProgressHook> progress = makeProgress ? makeProgress () : nullptr;
	if (!mapper.addSearchFolders (nullptr, progress.get ()))
		return false;
	progress.reset ();
	return searchWithMapper (mapper, false);
}

bool PMissingFilesPanel::searchWithMapper (FNPathMapper& mapper, bool byName)
{
	// The media of every listed file, found in one walk: a moved folder of
	// thousands of takes binds each without walking the pool again.
	std::vector<FPath*> paths;
	for (auto& path : missing)
		paths.push_back (path.get ());
	std::vector<PPool::ContentTargets> targets;
	pool.collectContentTargets (paths, targets);
	return searchWithTargets (mapper, byName, targets);
}

bool PMissingFilesPanel::searchWithTargets (FNPathMapper& mapper, bool byName, std::vector<PPool::ContentTargets>& targets)
{
	bool resolved = false;
	bool listed = false;
	// The first search folder's entries: lower case for the comparison, and
	// as they are on disk (a file system that tells case apart opens only
	// the real name).
	std::unordered_map<std::string, std::string> names; ///< the first entry of each lower-case name
	std::vector<bool> bound (missing.size (), false);
	const uid_t user = ::geteuid ();
	MovedFolderProbe moved (mapper, user);
	// Aborted, the rows not tried yet stay as they are.
	MissingFilesProgress progress (PPool::translate (u"Resolve Missing Files"), nullptr, missing.size (),
	                               kPanelProgressFiles);
	for (size_t index = missing.size (); index-- > 0;)
	{
		if (!progress.reach (missing.size () - 1 - index, missing[index].get ()))
			break;
		FNPath& path = *missing[index];
		// The mapped path first, as the mapper's locate tries it: in the
		// common case one status call finds that it exists and opens.
		bool sure = false;
		IPtr<FNPath> candidate = moved.map (path, sure);
		if (!candidate)
		{
			candidate = IPtr<FNPath>::adopt (mapper.mapPath (path));
			sure = candidate && surelyOpensForReading (*candidate, user);
		}
		if (sure)
		{
			if (bindRow (index, *candidate, &targets[index], true))
			{
				bound[index] = true;
				resolved = true;
			}
			continue;
		}
		candidate = IPtr<FNPath>::adopt (mapper.locate (path, true));
		if (!candidate && byName && mapper.countSearchFolders () > 0)
		{
			String folderText;
			mapper.searchFolderAt (0)->getFullPath (folderText);
			const std::string folder = utf8Of (folderText);
			if (!listed)
			{
				listed = true;
				if (DIR* dir = ::opendir (folder.c_str ()))
				{
					while (dirent* entry = ::readdir (dir))
					{
						std::string name = entry->d_name;
						std::string lower = name;
						std::transform (lower.begin (), lower.end (), lower.begin (), [] (unsigned char c) { return char (std::tolower (c)); });
						names.emplace (lower, name);
					}
					::closedir (dir);
				}
			}
			std::string wanted = utf8Of (path.getName ());
			std::transform (wanted.begin (), wanted.end (), wanted.begin (), [] (unsigned char c) { return char (std::tolower (c)); });
			if (auto found = names.find (wanted); found != names.end ())
			{
				String text;
				text.assign ((folder + "/" + found->second).c_str ());
				text.toWideString (kCodePageUTF8);
				candidate = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
			}
		}
		if (candidate && opensForReading (*candidate) && bindRow (index, *candidate, &targets[index]))
		{
			bound[index] = true;
			resolved = true;
		}
	}
	progress.finish ();
	// The bound rows leave the list in one pass.
	size_t kept = 0;
	for (size_t index = 0; index < missing.size (); index++)
		if (!bound[index])
		{
			missing[kept] = std::move (missing[index]);
			reasons[kept] = reasons[index];
			kept++;
		}
	missing.resize (kept);
	reasons.resize (kept);
	return resolved;
}

// ---- relocation ----

namespace {

bool fileSystemVolumeSpace (const FPath& folder, uint64& freeBytes)
{
	return FNFileSystem::instance ().getVolumeSpace (folder, &freeBytes, nullptr);
}

PPool::VolumeSpace volumeSpace = &fileSystemVolumeSpace;

} // namespace

PPool::VolumeSpace PPool::setVolumeSpace (VolumeSpace space)
{
	return std::exchange (volumeSpace, space ? space : &fileSystemVolumeSpace);
}

PPool::FolderRoom PPool::checkRecordingRoom (const FPath& folder)
{
	uint64 freeBytes = 0;
	// A volume that does not answer is taken as it is.
	if (!volumeSpace (folder, freeBytes) || freeBytes / kMinuteBytes >= 10)
		return FolderRoom::kTake;
	switch (alert (u"There is only very little recording time left on the disk you selected!\nDo you want to continue?", 0,
	               u"Continue", u"Select Other", u"Cancel"))
	{
		case 1: return FolderRoom::kTake;
		case 2: return FolderRoom::kSelectOther;
		default: return FolderRoom::kCancel;
	}
}

FNPath* PPool::chooseProjectFolder (FNPath* start, const char16* title)
{
	FNFileSystem& files = FNFileSystem::instance ();
	for (;;)
	{
		IPtr<FNPath> folder = IPtr<FNPath>::adopt (
		    folderChooser ? folderChooser (start) : files.selectFolder (translate (title ? title : u"Set Project Folder"), start));
		if (!folder)
			return nullptr;
		if (files.isWritable (*folder))
		{
			const FolderRoom room = checkRecordingRoom (*folder);
			if (room == FolderRoom::kTake)
				return folder.detach ();
			if (room == FolderRoom::kCancel)
				return nullptr;
			continue;
		}
		if (!files.setWritable (*folder, true))
		{
			alert (u"The directory you specified is read only!\n\nPlease make a new selection!", 0);
			continue;
		}
		const int32 answer = alert (u"The selected folder was write protected!\nDo you want to disable write protection and "
		                            u"continue?",
		                            1, u"Continue", u"Select Other", u"Cancel");
		// Writable now: its disk's room is asked as any writable folder's.
		const FolderRoom room = answer == 1 ? checkRecordingRoom (*folder) : FolderRoom::kCancel;
		if (room == FolderRoom::kTake)
			return folder.detach ();
		files.setWritable (*folder, false);
		if (answer != 2 && room != FolderRoom::kSelectOther)
			return nullptr;
	}
}

void PPool::setWorkingDirectory (FNPath* path)
{
	if (root)
		root->setWorkingDirectory (path);
	else
		setOwnWorkingDirectory (path);
}

bool PPool::adoptDocumentPath (FNPath* document, bool interactive, bool adoptUnowned)
{
	if (!document)
		return false;
	FNFileSystem& files = FNFileSystem::instance ();
	IPtr<FNPath> working = IPtr<FNPath>::share (getWorkingDirectory ());
	IPtr<FNPathMapper> moved;
	int32 kind = 0;
	if (documentPath && !documentPath->isEqual (document))
	{
		if (documentPath->getFolder ().compare (document->getFolder ()) != 0)
		{
			moved = adoptPtr (new FNPathMapper (*documentPath, *document));
			searchPaths.push_back (moved);
			kind = files.fileExists (*documentPath) ? 2 : 1;
		}
	}
	setDocumentPath (document);
	searchPaths.push_back (adoptPtr (new FNPathMapper (*document)));

	auto takeChoice = [&] (FNPath* start, bool mapFromOld) -> bool {
		IPtr<FNPath> chosen = IPtr<FNPath>::adopt (chooseProjectFolder (start));
		if (!chosen)
			return false;
		if (mapFromOld && working)
			searchPaths.push_back (adoptPtr (new FNPathMapper (*working, *chosen)));
		setWorkingDirectory (chosen.get ());
		return true;
	};

	if (working && files.folderExists (*working))
	{
		IPtr<FNPath> mapped = moved && kind != 0 ? IPtr<FNPath>::adopt (moved->mapPath (*working)) : IPtr<FNPath> ();
		if (mapped)
			mapped->setKind (FPath::kFolder);
		if (mapped && files.folderExists (*mapped))
		{
			if (mapped->isEqual (working.get ()))
				searchPaths.erase (std::find (searchPaths.begin (), searchPaths.end (), moved));
			else
			{
				bool writable = files.isWritable (*mapped);
				if (!writable && interactive)
					writable = files.setWritable (*mapped, true);
				if (writable)
				{
					if (interactive && kind == 2)
					{
						String text, d, w1, w0;
						document->getFullPath (d);
						mapped->getFullPath (w1);
						working->getFullPath (w0);
						std::string message = "The project file has been moved!\nPlease confirm the project working "
						                      "directory!\n\nDocument path is: " +
						                      utf8Of (d) + "\n\nNew (1):\t" + utf8Of (w1) + "\nOld (2):\t" + utf8Of (w0);
						text.assign (message.c_str ());
						text.toWideString (kCodePageUTF8);
						int32 answer = alert (text.text16 (), 1, u"New (1)", u"Old (2)", u"Cancel");
						if (answer == 1)
							setWorkingDirectory (mapped.get ());
						else if (answer != 2)
							return false;
					}
					else
						setWorkingDirectory (mapped.get ());
				}
				else if (interactive)
				{
					if (alert (u"The project has been moved to a location that is read only!\n"
					           u"Please select a new project working directory!",
					           0, u"OK", u"Cancel") != 1)
						return false;
					if (!takeChoice (nullptr, false))
						return false;
				}
			}
		}
		else if (kind != 0 && interactive)
		{
			if (!takeChoice (nullptr, true))
				return false;
		}
	}
	else if (working)
	{
		bool settled = false;
		IPtr<FNPath> mapped = moved ? IPtr<FNPath>::adopt (moved->mapPath (*working)) : IPtr<FNPath> ();
		if (mapped)
			mapped->setKind (FPath::kFolder);
		if (mapped && files.folderExists (*mapped))
		{
			bool writable = files.isWritable (*mapped) || (interactive && files.setWritable (*mapped, true));
			if (writable)
			{
				setWorkingDirectory (mapped.get ());
				settled = true;
			}
			else if (interactive &&
			         alert (u"The project directory is read only!\n\nPlease make a new selection!", 0, u"OK", u"Cancel") != 1)
				return false;
		}
		if (!settled)
		{
			IPtr<FNPath> folder = folderOf (*document);
			if (folder->getName ().compare (working->getName ()) == 0 || !interactive)
			{
				if (!interactive)
					searchPaths.push_back (adoptPtr (new FNPathMapper (*working, *folder)));
				setWorkingDirectory (folder.get ());
			}
			else if (!takeChoice (folder.get (), true))
				return false;
		}
	}
	if (!getWorkingDirectory ())
	{
		if (!interactive)
			return false;
		IPtr<FNPath> folder = folderOf (*document);
		IPtr<FNPath> chosen = IPtr<FNPath>::adopt (chooseProjectFolder (folder.get ()));
		if (!chosen)
			return false;
		setWorkingDirectory (chosen.get ());
	}

	// Connecting the media.
	FileWork work (*this, interactive);
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	std::vector<const FNPathMapper*> mappers;
	for (const auto& mapper : searchPaths)
		mappers.push_back (mapper.get ());
	for (PMediaDescriptor* medium : media)
	{
		bool online = medium->checkOnline ();
		if (!searchPaths.empty () && !(online && kind != 2))
		{
			for (int32 i = 0; i < medium->countFiles (); i++)
			{
				auto* path = FCast<FNPath> (medium->getContentPath (i));
				bool fileOnline = medium->fileExists (i);
				if (!path || (fileOnline && kind != 2))
					continue;
				auto keep = IPtr<FNPath>::share (path);
				for (auto& mapper : searchPaths)
					if (FNPath* found = mapper->locate (*keep, !fileOnline))
					{
						// A file that differs from the medium's record is
						// not bound: the next search path may hold it.
						bool differs = !found->isEqual (keep.get ()) && replaceContent (*keep, *found) == 3;
						found->release ();
						if (!differs)
							break;
					}
			}
			// The files an audio edit's undo keeps move with the project
			// too: else undoing the edit after the move found them gone.
			medium->applyToEditHistory (mappers, kind == 2);
		}
		if (adoptUnowned && !medium->getPool ())
			medium->setPool (this);
	}
	return true;
}

const char16* PPool::describeFolderRename (int32 answer)
{
	switch (answer)
	{
		case kFolderNameNotPlain: return u"The folder's new name must be one plain name!";
		case kFolderTakeUnfinished:
			return u"A take in this folder is being recorded or still finished on the disk. Rename the folder once it is finished.";
		case kFolderOutsideProject: return u"Only a folder inside the project's folder can be renamed here!";
		case kFolderNameTaken: return u"A file or folder of that name exists already!";
		case kFolderNotRenamed: return u"The folder could not be renamed on the disk!";
		default: return u"";
	}
}

namespace {

PPool::FolderRenamer folderRenamer = SysFiles::renameNoReplace;

} // namespace

PPool::FolderRenamer PPool::setFolderRenamer (FolderRenamer renamer)
{
	return std::exchange (folderRenamer, renamer ? renamer : SysFiles::renameNoReplace);
}

int32 PPool::renameFolderOnDisk (const char8* from, const char8* to)
{
	// The name was free when asked, but something may have taken it since:
	// a plain rename would silently replace an empty folder there.
	const int error = folderRenamer (from, to);
	if (error == 0)
		return 0;
	return error == EEXIST || error == ENOTEMPTY ? kFolderNameTaken : kFolderNotRenamed;
}

int32 PPool::renameMediaFolder (const FNPath& oldFolder, const char16* newName)
{
	if (!newName || !isPlainName (newName))
		return kFolderNameNotPlain;
	char8 from[FNPath::kNativePathSize] = {};
	if (!oldFolder.getNativePath (from))
		return kFolderNameNotPlain;
	std::string folder (from);
	while (folder.size () > 1 && folder.back () == '/')
		folder.pop_back ();
	const size_t slash = folder.rfind ('/');
	if (slash == std::string::npos || slash + 1 == folder.size ())
		return kFolderNameNotPlain;
	String name (newName);
	name.toMultiByte ();
	const std::string to = folder.substr (0, slash + 1) + name.text8 ();
	// Only a folder of the project's own: one elsewhere may be another
	// project's, whose media would be left behind.
	char8 home[FNPath::kNativePathSize] = {};
	FNPath* working = getWorkingDirectory ();
	std::error_code error;
	if (!working || !working->getNativePath (home) || !fpath::insideResolved (folder, home) ||
	    !std::filesystem::is_directory (folder, error))
		return kFolderOutsideProject;
	if (std::filesystem::exists (std::filesystem::symlink_status (to, error)))
		return kFolderNameTaken;
	// The media of every open pool (another project may play a file of the
	// folder: left behind, its clip would go missing, as a renamed file's
	// sharers follow it), each with its pool; and which of them are clips:
	// that depends on the class alone, asked once for each run of one class.
	std::vector<PPool*> pools;
	collectOpenPools (pools);
	if (std::find (pools.begin (), pools.end (), this) == pools.end ())
		pools.push_back (this);
	std::vector<PMediaDescriptor*> media;
	std::vector<PPool*> owners;
	for (PPool* pool : pools)
	{
		pool->collectMedia (media);
		owners.resize (media.size (), pool);
	}
	std::vector<PAudioClip*> clips (media.size (), nullptr);
	const char* lastClass = nullptr;
	bool isClip = false;
	for (size_t m = 0; m < media.size (); m++)
	{
		if (const char* kind = media[m]->getClassName (); kind != lastClass)
		{
			lastClass = kind;
			isClip = FCast<PAudioClip> (media[m]) != nullptr;
		}
		clips[m] = isClip ? static_cast<PAudioClip*> (media[m]) : nullptr;
	}
	{
		// A take recorded or still finished in the folder writes by its path:
		// moved from under it, its header and its clip would stay behind.
		if (isRecordingNow () || !KpxChannelRecord::waitForClosedFiles (0))
			return kFolderTakeUnfinished;
		auto inFolder = [&folder] (const std::string& file) {
			return !file.empty () && fpath::insideResolved (file, folder);
		};
		if (KPXRecorder* recorder = KPXRecorder::instance ())
		{
			for (int32 i = 0; i < recorder->getChannelCount (); i++)
				if (KpxChannelRecord* channel = recorder->getChannel (i);
				    channel && channel->isRecording () && inFolder (channel->getPreparedPath ()))
					return kFolderTakeUnfinished;
			const std::vector<std::string> unfinished = recorder->getUnfinishedTakes ();
			if (std::any_of (unfinished.begin (), unfinished.end (), inFolder))
				return kFolderTakeUnfinished;
		}
		// A split's old take the worker still finishes (waited for as a
		// rename of its file waits).
		for (size_t m = 0; m < media.size (); m++)
			if (PAudioClip* clip = clips[m]; clip && clip->isFileFinishingElsewhere ())
			{
				char8 text[FNPath::kNativePathSize] = {};
				auto* path = FCast<FNPath> (clip->getContentPath (0));
				if (path && path->getNativePath (text) && inFolder (text) && isTakeUnfinished (*clip))
					return kFolderTakeUnfinished;
			}
	}
	// Takes made ready ahead of recording in the folder (a header, no
	// frame): moved with it, each would stay there header-only while its
	// channel makes its next take anew. They go first and are made again
	// where the folder then is, under the same numbers.
	KPXRecorder* recorder = KPXRecorder::instance ();
	std::vector<KpxChannelRecord*> readied;
	for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
		if (KpxChannelRecord* channel = recorder->getChannel (i);
		    channel && !channel->isRecording () && fpath::insideResolved (channel->getPreparedPath (), folder) &&
		    channel->discardRecordFile (false))
			readied.push_back (channel);
	// A channel's own record folder inside, where it lies while the folder
	// is still there to tell (one named through a link into it too).
	std::vector<std::pair<KpxChannelRecord*, std::string>> ownFolders;
	for (int32 i = 0; recorder && i < recorder->getChannelCount (); i++)
		if (KpxChannelRecord* channel = recorder->getChannel (i))
			if (std::string rebased; fpath::rebase (channel->getRecordFolder (), folder, to, rebased))
				ownFolders.emplace_back (channel, std::move (rebased));
	// The audio device's own record folder likewise: after the move a link
	// into the folder leads nowhere and only its text would be left to
	// compare.
	KpxDeck* deck = KpxDeck::getInstance ();
	std::string deckFolder;
	const bool deckFolderMoves = deck && deck->findMovedRecordFolder (folder, to, deckFolder);
	FileWork work (*this, false);
	if (const int32 refused = renameFolderOnDisk (folder.c_str (), to.c_str ()); refused != 0)
	{
		for (KpxChannelRecord* channel : readied)
		{
			channel->resetTakes ();
			channel->prepareRecordFile ();
		}
		return refused;
	}
	// The paths' folder texts in the form the paths keep them: a path inside
	// the old folder has a folder text starting with this one (its trailing
	// "/" keeps "Audio" from matching "Audio2"), and only that start changes.
	// The names stay, so the media keep theirs.
	auto folderText = [] (const std::string& native) {
		auto probe = adoptPtr (new FNPath (FPath::kFile));
		probe->setNativePath ((native + "/-").c_str ());
		return String (probe->getFolder ());
	};
	const String fromText = folderText (folder);
	const String toText = folderText (to);
	int32 moved = 0;
	std::vector<PPool*> changed;
	for (size_t m = 0; m < media.size (); m++)
	{
		PMediaDescriptor* medium = media[m];
		PAudioClip* clip = clips[m];
		// This pool's paths are counted; every pool that moved one is changed.
		auto count = [&] {
			if (owners[m] == this)
				moved++;
			if (std::find (changed.begin (), changed.end (), owners[m]) == changed.end ())
				changed.push_back (owners[m]);
		};
		for (int32 i = 0; i < medium->countFiles (); i++)
		{
			auto* path = FCast<FNPath> (medium->getContentPath (i));
			if (!path)
				continue;
			const bool throughFile = recordedFileOf (clip, i) != nullptr;
			IPtr<FNPath> next;
			if (folderStartsWith (*path, fromText))
			{
				if (!throughFile && heldOnce (*path))
				{
					// Nobody else holds the medium's path: it moves in place.
					path->rebaseFolder (fromText, toText);
					medium->setContent (path, i);
					count ();
					continue;
				}
				next = adoptPtr (new FNPath (*path));
				next->rebaseFolder (fromText, toText);
			}
			else if (fromText.startsWith (path->getFolder ()))
			{
				// Maybe the renamed folder itself.
				char8 text[FNPath::kNativePathSize] = {};
				std::string rebased;
				if (!path->getNativePath (text) || !fpath::rebase (text, folder, to, rebased))
					continue;
				next = adoptPtr (new FNPath (*path));
				next->setNativePath (rebased.c_str ());
			}
			else
				continue;
			// A clip reads through its audio file: the file moves with the path.
			if (throughFile)
				clip->setPath (next.get (), i);
			else
				medium->setContent (next.get (), i);
			count ();
		}
	}
	if (deckFolderMoves)
		deck->setRecordFolderPath (deckFolder);
	// A channel's own record folder inside follows too (it is stored with
	// the channel); its next take goes there, as do the ones made ready.
	for (auto& [channel, rebased] : ownFolders)
		channel->setRecordFolder (rebased);
	for (KpxChannelRecord* channel : readied)
	{
		channel->resetTakes ();
		channel->prepareRecordFile ();
	}
	for (PPool* pool : changed)
		if (pool->tree)
		{
			pool->tree->setModified (true);
			pool->announceTreeChange ();
		}
	return moved;
}

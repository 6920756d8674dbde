#include "pool/search/pmediasearch.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pregionclip.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/files/audiofile.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "objects/tarray.h"
#include "pool/ppool.h"
#include "pool/search/pmediafilters.h"
#include "objects/cmarray.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PMediaSearch, &CmObject::metaClass, 0);

namespace {

/** The audio file types' extensions, lower-case UTF-8 (read once per search). */
std::vector<std::string> mediaSearchExtensions ()
{
	std::vector<std::string> extensions;
	TArray<FFileType*> types;
	collectAudioFileTypes (types, 0, 0);
	for (int32 i = 0; i < types.count (); i++)
	{
		String text (types.at (i)->getShortExtension ());
		text.toMultiByte (65001);
		if (text.text8 () && text.text8 ()[0])
			extensions.push_back (text.text8 ());
	}
	return extensions;
}

/** Whether the file name ends in one of the extensions (ASCII case ignored). */
bool mediaSearchHasAudioExtension (const char* name, const std::vector<std::string>& extensions)
{
	const char* dot = std::strrchr (name, '.');
	if (!dot || !dot[1])
		return false;
	for (const std::string& extension : extensions)
		if (strcasecmp (dot + 1, extension.c_str ()) == 0)
			return true;
	return false;
}

/** UTF-8 as 16-bit text into out (ASCII widened directly, the rest decoded). */
void mediaSearchWiden (const std::string& utf8, std::u16string& out)
{
	out.clear ();
	for (unsigned char c : utf8)
		if (c >= 0x80)
		{
			String text;
			text.assign (utf8.c_str ());
			text.toWideString (65001);
			out.assign (text.text16 () ? text.text16 () : u"");
			return;
		}
		else
			out.push_back (char16 (c));
}

} // namespace

// ---- PSearchThread ----

PSearchThread::PSearchThread (PMediaFilter* filter, const FNPath* root, FUnknown* receiver, bool wholeVolume)
: FThread ("Pool Search Thread"), filter (sharePtr (filter)), sameVolume (wholeVolume || !root), receiver (receiver)
{
	auto textOf = [] (const FPath& path) {
		String text;
		path.getFullPath (text);
		text.toMultiByte (65001);
		std::string native = text.text8 () ? text.text8 () : "";
		while (native.size () > 1 && native.back () == '/')
			native.pop_back ();
		return native;
	};
	if (root)
		roots.push_back (textOf (*root));
	if (!sameVolume)
	{
		setPriority (0);
		return;
	}
	// A volume's walk stays on it: every other mount point (also a bind
	// mount of the same disk) is left out, so each hard disk of a search of
	// all of them is walked once, by its own walk.
	auto collect = [&textOf] (int32 kinds, std::vector<std::string>& out) {
		CmArray volumes;
		volumes.ownership = CmContainer::kOwns;
		FNFileSystem::instance ().collectVolumes (volumes, kinds);
		for (int32 i = 0; i < volumes.size (); i++)
			if (auto* path = FCast<FNPath> (volumes.at (i)))
				if (std::string text = textOf (*path); !text.empty () && std::find (out.begin (), out.end (), text) == out.end ())
					out.push_back (std::move (text));
	};
	if (!root)
		collect (FNFileSystem::kVolumeHarddisk, roots);
	collect (int32 (0x80000000u | 0x3Fu), mountPoints);
	std::sort (mountPoints.begin (), mountPoints.end ());
	setPriority (0);
}

PSearchThread::~PSearchThread () = default;

PAudioClip* PSearchThread::createMatchingClip (const PMediaFilter& filter, const FNPath& path)
{
	auto copy = adoptPtr (new FNPath (path));
	auto file = adoptPtr (new AudioFile (copy.get (), false));
	if (!file->open () || file->getFrameCount () < 1)
		return nullptr;
	auto clip = adoptPtr (new PAudioClip (static_cast<AudioStream*> (file.get ())));
	if (!filter.matches (clip.get ()))
		return nullptr;
	return clip.detach ();
}

int32 PSearchThread::run ()
{
	// The search thread: reads the file system and opens files; it touches
	// nothing of its receiver but posting to it.
	const std::vector<std::string> extensions = mediaSearchExtensions ();
	for (const std::string& start : roots)
	{
		if (isStopRequested ())
			break;
		walk (start, extensions);
	}
	FMessenger::instance ()->post (receiver, new FMessage ("MsgFindFinished"));
	return 0;
}

void PSearchThread::walk (const std::string& start, const std::vector<std::string>& extensions)
{
	// Depth-first, no links, no hidden entries, not into "/Volumes", not
	// into another root of this search (it has its own walk), and with
	// sameVolume not into another volume mounted below the start. Only files
	// with an audio extension are tested by name, and only those that pass
	// are opened.
	dev_t device = 0;
	if (sameVolume)
	{
		struct stat info {};
		if (::stat (start.c_str (), &info) != 0)
			return;
		device = info.st_dev;
	}
	std::vector<std::string> pending {start.empty () ? std::string ("/") : start};
	std::u16string wide;
	while (!pending.empty () && !isStopRequested ())
	{
		std::string folder = pending.back ();
		pending.pop_back ();
		DIR* dir = ::opendir (folder.c_str ());
		if (!dir)
			continue;
		if (sameVolume)
		{
			struct stat info {};
			if (::fstat (::dirfd (dir), &info) != 0 || info.st_dev != device)
			{
				::closedir (dir);
				continue;
			}
		}
		if (folder.empty () || folder.back () != '/')
			folder += '/';
		std::vector<std::string> subfolders;
		while (dirent* entry = ::readdir (dir))
		{
			if (isStopRequested ())
				break;
			if (entry->d_name[0] == '.')
				continue;
			unsigned char type = entry->d_type;
			if (type == DT_UNKNOWN)
			{
				struct stat info {};
				if (::lstat ((folder + entry->d_name).c_str (), &info) != 0)
					continue;
				type = S_ISLNK (info.st_mode) ? DT_LNK : S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : DT_UNKNOWN;
			}
			if (type == DT_DIR)
			{
				std::string full = folder + entry->d_name;
				if (full != "/Volumes" &&
				    !(sameVolume && std::binary_search (mountPoints.begin (), mountPoints.end (), full)))
					subfolders.push_back (std::move (full));
				continue;
			}
			if (type != DT_REG || !mediaSearchHasAudioExtension (entry->d_name, extensions))
				continue;
			// The name test sees the entry's own name, as the clip's test
			// does: a folder name that matches opens no file in it.
			mediaSearchWiden (entry->d_name, wide);
			if (!filter->matchesName (wide.c_str ()))
				continue;
			mediaSearchWiden (folder + entry->d_name, wide);
			FNPath path (wide.c_str (), FPath::kFile);
			if (PAudioClip* clip = createMatchingClip (*filter, path))
			{
				auto* message = new FMessage ("MsgObjectFound");
				message->setObject ("Object", clip, true);
				FMessenger::instance ()->post (receiver, message);
			}
		}
		::closedir (dir);
		// Folders in name order, the first walked first.
		std::sort (subfolders.begin (), subfolders.end (), std::greater<> ());
		pending.insert (pending.end (), subfolders.begin (), subfolders.end ());
	}
}

// ---- PMediaSearch ----

PMediaSearch::PMediaSearch (PPool* pool) : pool (pool)
{
}

PMediaSearch::~PMediaSearch ()
{
	detach ();
}

void PMediaSearch::setFilter (PMediaFilter* newFilter)
{
	filter = sharePtr (newFilter);
}

void PMediaSearch::searchPool ()
{
	if (thread || !pool)
		return;
	IPtr<PMediaFilter> used = filter ? filter : adoptPtr (new PMediaFilter);
	used->setSearching (true);
	results.clear ();
	// The walk reads a snapshot of the pool's media taken here, on the main
	// thread: nothing the pool does meanwhile can reach the walk.
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	std::vector<IPtr<PMediaDescriptor>> snapshot;
	for (PMediaDescriptor* medium : media)
		snapshot.push_back (sharePtr (medium));
	for (const auto& medium : snapshot)
		if (used->matches (medium.get ()))
			insertSorted (medium.get ());
	used->setSearching (false);
	notifyChanged (kSearchFinished);
}

bool PMediaSearch::startDiskSearch (const FNPath* folder, bool wholeVolume)
{
	if (thread)
		return false;
	IPtr<PMediaFilter> used = filter ? filter : adoptPtr (new PMediaFilter);
	setFilter (used.get ());
	used->setSearching (true);
	results.clear ();
	thread = new PSearchThread (used.get (), folder, static_cast<FObject*> (this), wholeVolume);
	if (!thread->start ())
	{
		delete thread;
		thread = nullptr;
		used->setSearching (false);
		return false;
	}
	return true;
}

void PMediaSearch::requestStop ()
{
	if (thread)
		thread->stop ();
}

void PMediaSearch::finishSearch ()
{
	if (!thread)
		return;
	// The thread posted its last message or was told to stop: it is joined
	// before it goes, never deleted while it runs.
	thread->stop ();
	thread->join ();
	delete thread;
	thread = nullptr;
	if (filter)
		filter->setSearching (false);
	finishedCount++;
}

void PMediaSearch::detach ()
{
	finishSearch ();
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
}

int32 PMediaSearch::handleMessage (FMessage* message)
{
	if (message->hasId ("MsgObjectFound"))
	{
		CmObject* object = message->getCmObject ("Object");
		if (!object)
			return -1;
		insertSorted (object);
		notifyChanged ();
		return 1;
	}
	if (message->hasId ("MsgFindFinished"))
	{
		finishSearch ();
		notifyChanged (kSearchFinished);
		return 1;
	}
	return CmObject::handleMessage (message);
}

// ---- results ----

void PMediaSearch::setSortKey (int32 key)
{
	sortKey = key;
	sortResults ();
}

namespace {

struct MediaSearchSortable
{
	PAudioClip* clip = nullptr;
	PRegionClip* region = nullptr;
};

MediaSearchSortable mediaSearchSortable (CmObject* object)
{
	MediaSearchSortable s;
	if ((s.region = FCast<PRegionClip> (object)))
		s.clip = FCast<PAudioClip> (s.region->getClip ());
	else
		s.clip = FCast<PAudioClip> (object);
	return s;
}

template <class T>
int32 mediaSearchOrder (T a, T b)
{
	return a < b ? -1 : (b < a ? 1 : 0);
}

int32 mediaSearchCompareText (const char16* a, const char16* b)
{
	if (!a || !b)
		return 0;
	for (;; a++, b++)
	{
		char16 x = *a, y = *b;
		if (x >= u'A' && x <= u'Z')
			x = char16 (x - u'A' + u'a');
		if (y >= u'A' && y <= u'Z')
			y = char16 (y - u'A' + u'a');
		if (x != y || !x)
			return mediaSearchOrder (x, y);
	}
}

} // namespace

int32 PMediaSearch::compareResults (CmObject* a, CmObject* b, int32 key)
{
	MediaSearchSortable x = mediaSearchSortable (a), y = mediaSearchSortable (b);
	if (!x.clip || !y.clip)
		return 0;
	int32 result = 0;
	auto nameOf = [] (const MediaSearchSortable& s) -> const char16* {
		if (s.region)
			return s.region->getRegion () ? s.region->getRegion ()->getName () : nullptr;
		return s.clip->getNameText ();
	};
	auto lengthOf = [] (const MediaSearchSortable& s) {
		if (s.region)
			return s.clip->getSampleRate () > 0 ? double (s.region->getLength ()) / s.clip->getSampleRate () : 0.;
		return s.clip->getLengthSeconds ();
	};
	switch (key < 0 ? -key : key)
	{
		case 1: result = mediaSearchCompareText (nameOf (x), nameOf (y)); break;
		case 2: result = mediaSearchOrder (lengthOf (x), lengthOf (y)); break;
		case 3: result = mediaSearchOrder (x.clip->getSampleRate (), y.clip->getSampleRate ()); break;
		case 4: result = mediaSearchOrder (x.clip->getSampleSize (), y.clip->getSampleSize ()); break;
		case 5: result = mediaSearchOrder (x.clip->getChannelCount (), y.clip->getChannelCount ()); break;
		case 6:
			result = mediaSearchOrder (PAudioAttributeFilter::fileTimeOf (*x.clip), PAudioAttributeFilter::fileTimeOf (*y.clip));
			break;
		case 7:
			result = mediaSearchOrder (PAudioAttributeFilter::fileSizeOf (*x.clip), PAudioAttributeFilter::fileSizeOf (*y.clip));
			break;
		case 8:
		{
			FPath* p = x.clip->getContentPath (0);
			FPath* q = y.clip->getContentPath (0);
			result = p && q ? mediaSearchOrder (p->compare (q), 0) : 0;
			break;
		}
		default: result = 0; break;
	}
	return key < 0 ? -result : result;
}

void PMediaSearch::insertSorted (CmObject* result)
{
	if (!result)
		return;
	IPtr<CmObject> held = sharePtr (result);
	// After the last result that sorts before or equal to it.
	auto place = std::upper_bound (results.begin (), results.end (), held, [this] (const IPtr<CmObject>& a, const IPtr<CmObject>& b) {
		return compareResults (a.get (), b.get (), sortKey) < 0;
	});
	results.insert (place, held);
	lastFound = result;
}

void PMediaSearch::sortResults ()
{
	// Stable: results the new key finds equal keep the order they had.
	std::stable_sort (results.begin (), results.end (), [this] (const IPtr<CmObject>& a, const IPtr<CmObject>& b) {
		return compareResults (a.get (), b.get (), sortKey) < 0;
	});
}

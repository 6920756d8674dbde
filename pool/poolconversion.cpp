// Converting the audio files of the pool's clips to another sample width,
// sample rate or channel count: into new files beside the others in the audio folder ("New Files"), in
// place of the old files ("Replace Files") or as new files the clips take
// over ("New + Replace in Pool"). A new file never overwrites one: it takes a
// free name, and a replaced file is swapped for the new one in one rename, so
// the old file stays whole until the new one is complete. The choices are
// remembered in the settings group "Audio Convert Dialog".
#include "pool/ppool.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "storage/ffiletype.h"

#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <algorithm>

namespace {

constexpr const char8* kConvertGroup = "Audio Convert Dialog";

// Shared by all pools and null until one is set; convertMedia gives up without it.
PPool::ConvertOptionsRunner convertOptionsRunner = nullptr;

} // namespace

// Reads the last choices, with -1 meaning "keep the clip's own". A missing group yields the
// defaults of ConvertOptions, and a missing key yields -1, or 0 for the replace option.
PPool::ConvertOptions PPool::loadConvertOptions ()
{
	ConvertOptions options;
	FDefaults* group = FDefaultPool::instance ().findGroup (kConvertGroup, 0, false);
	if (!group)
		return options;
	int32 value = -1;
	double rate = -1;
	options.channels = group->getInt ("Channels", value) ? value : -1;
	value = -1;
	options.sampleWidth = group->getInt ("Sample Width", value) ? value : -1;
	options.sampleRate = group->getFloat ("Sample Rate", rate) ? rate : -1;
	value = -1;
	options.fileFormat = group->getInt ("File Format", value) ? value : -1;
	value = 0;
	options.replace = group->getInt ("Replace Option", value) ? value : 0;
	// The settings file is outside input: a choice no list offers keeps
	// the clip's own (the results' handling: new files).
	if (options.channels != 1 && options.channels != 2)
		options.channels = -1;
	if (options.sampleWidth != 8 && options.sampleWidth != 16 && options.sampleWidth != 24 && options.sampleWidth != 32)
		options.sampleWidth = -1;
	// Written as a negated range so that a NaN from the settings, which fails both comparisons, is
	// also turned into -1.
	if (!(options.sampleRate >= 1000. && options.sampleRate <= 768000.))
		options.sampleRate = -1;
	// No upper limit is needed: convertFileTypeAt answers null for an index past its list, and
	// that means no change of type.
	if (options.fileFormat < -1)
		options.fileFormat = -1;
	if (options.replace < kNewFiles || options.replace > kNewAndReplaceInPool)
		options.replace = kNewFiles;
	return options;
}

// The keys must match those loadConvertOptions reads. "Frame Format" is written as a constant -1
// and is not read back there.
void PPool::storeConvertOptions (const ConvertOptions& options)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kConvertGroup, 0, true);
	if (!group)
		return;
	group->setInt ("Frame Format", -1);
	group->setInt ("Channels", options.channels);
	group->setFloat ("Sample Rate", options.sampleRate);
	group->setInt ("Sample Width", options.sampleWidth);
	group->setInt ("File Format", options.fileFormat);
	group->setInt ("Replace Option", options.replace);
}

// Hands back the runner that was set before, so a caller can restore it.
PPool::ConvertOptionsRunner PPool::setConvertOptionsRunner (ConvertOptionsRunner runner)
{
	ConvertOptionsRunner previous = convertOptionsRunner;
	convertOptionsRunner = runner;
	return previous;
}

// Null means every audio clip in the pool; media of other kinds are skipped by the cast. A list
// that is given comes back as it is, even when empty, which is why convertMedia passes null for an
// empty one. The pointers are borrowed, not owned.
std::vector<PAudioClip*> PPool::clipsOf (const std::vector<PAudioClip*>* given) const
{
	if (given)
		return *given;
	std::vector<PAudioClip*> clips;
	std::vector<PMediaDescriptor*> media;
	collectMedia (media);
	for (PMediaDescriptor* medium : media)
		if (auto* clip = FCast<PAudioClip> (medium))
			clips.push_back (clip);
	return clips;
}

// Returns -1 when none of these clips has a missing file and the caller may go on. With 0 or 1 the
// caller stops and returns false or true: 1 means the user chose "Find" and checkFiles succeeded,
// 0 anything else. The first match decides, so the question comes up at most once. Missing files
// of other clips don't matter.
int32 PPool::askForMissingFiles (const std::vector<PAudioClip*>& clips)
{
	std::vector<IPtr<FNPath>> missing;
	if (!collectMissingFiles (&missing))
		return -1;
	for (PAudioClip* clip : clips)
		for (auto& path : missing)
			if (clip->getContentPath (0) && clip->getContentPath (0)->isEqual (path.get ()))
			{
				if (alert (u"There are missing files!", 0, u"Find", u"Cancel") == 1)
					return checkFiles (true, false) ? 1 : 0;
				return 0;
			}
	return -1;
}

// The position in this list is the number saved as "File Format", so a change of order here gives
// saved settings another meaning.
void PPool::collectConvertFileTypes (std::vector<FFileType*>& types)
{
	types.clear ();
	TArray<FFileType*> registered;
	collectAudioFileTypes (registered, 4, 8);
	for (int32 i = 0; i < registered.count (); i++)
		types.push_back (registered.at (i));
	if (FFileType* broadcast = getAudioFileTypeForFormat (1))
		types.push_back (broadcast);
}

FFileType* PPool::convertFileTypeAt (int32 index)
{
	std::vector<FFileType*> types;
	collectConvertFileTypes (types);
	return index >= 0 && index < int32 (types.size ()) ? types[size_t (index)] : nullptr;
}

namespace {

/** Whether the clip's file is of another type than the chosen one (by name). */
bool otherFileType (PAudioClip& clip, FFileType* chosen)
{
	// Without a chosen type, or for a clip without a path, there is nothing to compare and the
	// type counts as unchanged.
	FPath* path = chosen ? clip.getContentPath (0) : nullptr;
	if (!path)
		return false;
	String own (path->getFileType ().getDescription ());
	String wanted (chosen->getDescription ());
	own.toWideString ();
	wanted.toWideString ();
	return own.compare (wanted) != 0;
}

} // namespace

// Asks everything before the first file is written: missing files, options, shared files, disk
// space, the final warning. True also covers "nothing to convert" and runs in which some clips
// failed; convertClips tells the user about those itself.
bool PPool::convertMedia (const std::vector<PAudioClip*>* given)
{
	if (isRecordingNow ())
	{
		alert (u"Files cannot be converted while recording!", 0);
		return false;
	}
	std::vector<PAudioClip*> clips = clipsOf (given && !given->empty () ? given : nullptr);
	// The cluster is what convertClips copies from, so null entries and clips without one are
	// dropped first.
	clips.erase (std::remove_if (clips.begin (), clips.end (), [] (PAudioClip* c) { return !c || !c->getCluster (); }),
	             clips.end ());
	if (clips.empty ())
	{
		alert (u"There is no file to convert!", 2);
		return true;
	}
	if (int32 answer = askForMissingFiles (clips); answer >= 0)
		return answer == 1;

	ConvertOptions options = loadConvertOptions ();
	// The choices are stored only after the runner returns true, so a cancelled dialog leaves the
	// saved ones alone.
	if (!convertOptionsRunner || !convertOptionsRunner (options))
		return false;
	storeConvertOptions (options);

	// Only clips that need a change; a shared file is never replaced.
	std::vector<PAudioClip*> kept;
	bool asked = false;
	FFileType* chosenType = convertFileTypeAt (options.fileFormat);
	for (PAudioClip* clip : clips)
	{
		// Options of -1 never count as a difference. With 48000 as the only choice, a clip at
		// 44100 is converted and one at 48000 is left out.
		bool change = otherFileType (*clip, chosenType) ||
		              (options.sampleWidth > 0 && options.sampleWidth != clip->getSampleSize ()) ||
		              (options.sampleRate > 0 && options.sampleRate != clip->getSampleRate ()) ||
		              ((options.channels == 1 || options.channels == 2) && clip->getCluster () &&
		               options.channels != clip->getCluster ()->getChannelCount ());
		if (!change)
			continue;
		FPath* path = clip->getContentPath (0);
		// Asked once for the whole run. "Create New" leaves the option at kReplaceFiles:
		// convertClips tests each file again and gives clips with a shared file a new one instead.
		if (options.replace == kReplaceFiles && path && !asked && isFileUsedElsewhere (*path, clip))
		{
			asked = true;
			if (alert (u"A file cannot be replaced if it has multiple edit versions!\n"
			           u"Instead, new files can be created and replaced in the Pool!",
			           0, u"Cancel", u"Create New") != 2)
				return false;
		}
		kept.push_back (clip);
	}
	if (kept.empty ())
	{
		alert (u"All files have the specified attributes!", 2);
		return true;
	}
	std::vector<PMediaDescriptor*> keptMedia (kept.begin (), kept.end ());
	if (!checkDiskSpace (keptMedia, options.sampleWidth, options.sampleRate))
	{
		alert (u"Not enough space on disk available for converting!", 0);
		return false;
	}
	// New files leave the existing clips and their files as they are, so only the two replacing
	// modes need the warning.
	if (options.replace != kNewFiles && alert (u"Warning: You cannot undo this!", 1, u"Proceed", u"Cancel") != 1)
		return false;
	int32 failed = 0;
	convertClips (kept, options, failed);
	return true;
}

// Brings clips to the project's sample rate and, with useRecordFormat, up to its bit depth.
bool PPool::conformFiles (const std::vector<PAudioClip*>* given, bool useRecordFormat, bool silent)
{
	if (!root)
		return false;
	if (isRecordingNow ())
	{
		if (!silent)
			alert (u"Files cannot be converted while recording!", 0);
		return false;
	}
	std::vector<PAudioClip*> clips = clipsOf (given);
	if (clips.empty ())
	{
		if (!silent)
			alert (u"There are no files for converting!", 2);
		return true;
	}
	if (int32 answer = askForMissingFiles (clips); answer >= 0)
		return answer == 1;
	IRootDocument* document = root->getDocument ();
	// Without a document the rate is 0, which switches the rate test off, and the depth is taken
	// as 16.
	double targetRate = document ? document->getNominalSampleRate () : 0;
	int32 targetBits = document ? document->getBitDepth () : 16;
	std::vector<PAudioClip*> selected;
	bool insideAudio = false;
	IPtr<FNPath> audioFolder = IPtr<FNPath>::adopt (getAudioFolder ());
	for (PAudioClip* clip : clips)
	{
		// In a project at 48000 and 24 bits, a clip at 44100 is selected in any case, one at 48000
		// and 16 bits only with useRecordFormat, and one at 48000 and 32 bits not at all.
		bool rateDiffers = targetRate > 0 && clip->getSampleRate () != targetRate;
		bool narrower = useRecordFormat && clip->getSampleSize () < targetBits;
		if (rateDiffers || narrower)
		{
			selected.push_back (clip);
			FPath* path = clip->getContentPath (0);
			// One selected file inside the audio folder is enough to bring up the question about
			// keeping the sources.
			insideAudio = insideAudio || (path && audioFolder && path->isInside (*audioFolder));
		}
	}
	if (selected.empty ())
	{
		if (!silent)
			alert (u"Files conform", 2);
		return true;
	}
	std::vector<PMediaDescriptor*> selectedMedia (selected.begin (), selected.end ());
	if (!checkDiskSpace (selectedMedia, useRecordFormat ? targetBits : -1, targetRate))
	{
		alert (u"Not enough space on disk available for converting!", 0);
		return false;
	}
	ConvertOptions options;
	options.sampleWidth = useRecordFormat ? targetBits : -1;
	options.sampleRate = targetRate;
	options.replace = kNewAndReplaceInPool; // keep the source files
	// Even so, clips whose file is shared or write-protected get a new file in convertClips.
	if (silent)
		options.replace = kReplaceFiles;
	else if (insideAudio)
	{
		int32 answer = alert (u"Do you want to keep the source files in the Pool directory?", 1, u"Keep", u"Replace", u"Cancel");
		// Closing the question any other way counts as "Cancel".
		if (answer != 1 && answer != 2)
			return false;
		if (answer == 2)
		{
			if (alert (u"Warning: You cannot undo this!", 0, u"Proceed", u"Cancel") != 1)
				return false;
			options.replace = kReplaceFiles;
		}
	}
	int32 failed = 0;
	convertClips (selected, options, failed);
	return true;
}

// Converts clip by clip and returns how many succeeded. A failure is counted and the loop goes on,
// so one bad file doesn't stop the rest; the user hears of failures once, at the end.
int32 PPool::convertClips (const std::vector<PAudioClip*>& kept, const ConvertOptions& options, int32& failed)
{
	IPtr<FNPath> audioFolder = IPtr<FNPath>::adopt (getAudioFolder ());
	failed = 0;
	if (!audioFolder || isRecordingNow ()) // the callers told the user
		return 0;
	int32 converted = 0;
	FNFileSystem& files = FNFileSystem::instance ();
	FileWork work (*this, kept.size () > 1);
	FFileType* chosenType = convertFileTypeAt (options.fileFormat);
	for (PAudioClip* clip : kept)
	{
		// Rate and channel changes are made by the writer on the way into the
		// new file (resampled, channels mixed down or spread).
		const bool newRate = options.sampleRate > 0 && options.sampleRate != clip->getSampleRate ();
		const bool newChannels = (options.channels == 1 || options.channels == 2) &&
		                         options.channels != clip->getCluster ()->getChannelCount ();
		auto* source = FCast<FNPath> (clip->getContentPath (0));
		bool shared = source && isFileUsedElsewhere (*source, clip);
		// If any of these conditions fails, the new file goes to the audio folder and the old one
		// is left alone.
		bool inPlace = options.replace == kReplaceFiles && source && !shared && files.isWritable (*source);
		// Works on a copy of the path, because ascend changes it. The new file is written beside
		// the old one, so the later swap is a rename within one folder.
		IPtr<FNPath> folder = inPlace ? IPtr<FNPath>::adopt (new FNPath (*source)) : audioFolder;
		if (inPlace)
		{
			folder->ascend ();
			folder->setKind (FPath::kFolder);
		}
		// A new file type: its extension follows, under a free name.
		const bool retype = source && otherFileType (*clip, chosenType);
		IPtr<FNPath> target;
		if (retype)
		{
			FNPath retyped (*source);
			retyped.setFileType (*chosenType);
			retyped.setExtension (true);
			target = uniqueTargetIn (*folder, retyped);
			if (target)
				target->setFileType (*chosenType);
		}
		else if (source)
			target = uniqueTargetIn (*folder, *source);
		// Zero for rate or channels tells the copy to change nothing there. A clip without a path,
		// or without a free name, gets no target and is counted as failed.
		IPtr<AudioFile> made =
		    target ? IPtr<AudioFile>::adopt (audioutil::copyStreamToFile (
		                 clip->getCluster (), target.get (), false, nullptr, 0, 0, options.sampleWidth,
		                 newRate ? float (options.sampleRate) : 0.f, newChannels ? options.channels : 0))
		           : IPtr<AudioFile> ();
		if (!made)
		{
			failed++;
			continue;
		}
		converted++;
		if (inPlace && retype)
		{
			// Another type has another name: the clip takes the new file,
			// then the old one goes.
			IPtr<FNPath> old = adoptPtr (new FNPath (*source));
			// The order counts: the clip moves to the new file before the old one is deleted, so
			// it never points at a deleted file. The old path was copied because source belongs to
			// the clip, whose stream changes here.
			clip->setStream (made.get (), newRate);
			clip->setHistoryNumber (0);
			made = nullptr;
			files.deleteFile (*old);
		}
		else if (inPlace)
		{
			// The new file takes the old one's place in one rename.
			IPtr<FNPath> old = adoptPtr (new FNPath (*source));
			// Lets go of the new file before it is renamed. If the swap fails, the new file is
			// deleted, the success counted above is taken back and the clip keeps its old stream.
			made = nullptr;
			if (!files.replaceFile (*target, *old))
			{
				files.deleteFile (*target);
				failed++, converted--;
				continue;
			}
			// The audio now lives under the old name, so the clip needs a file object for that
			// path; the one just released named the target.
			auto renamed = adoptPtr (new AudioFile (old.get ()));
			clip->setStream (renamed.get (), newRate);
			clip->setHistoryNumber (0);
		}
		else if (options.replace == kNewFiles)
		{
			// The original clip is untouched; the result joins the pool as a clip of its own.
			auto fresh = adoptPtr (new PAudioClip (made.get ()));
			fresh->markCreated ();
			addMedium (fresh.get ());
		}
		else
		{
			// At a new rate the clip's regions keep their times.
			clip->setStream (made.get (), newRate);
			clip->markCreated ();
			clip->setHistoryNumber (0);
		}
	}
	if (options.replace != kNewFiles && converted > 0)
		announceTreeChange ();
	// With two converted and one failed the message speaks of some files; with none converted, of
	// a failed conversion.
	if (failed > 0)
		alert (converted > 0 ? u"Error: Some files could not be converted!" : u"Conversion failed!", 0);
	return converted;
}

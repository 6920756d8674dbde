// Freezing and minimising the file behind an audio clip, and the "Freeze
// Edits" command that freezes the chosen clips. Both rewrite a file the
// project plays, so the rule is: the old file stays whole until the new one
// is complete and takes its name in one rename (the file system's
// replaceFile); a failed render, copy or rename deletes only the new file.
// Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "core/frwlock.h"
#include "core/textcodec.h"
#include "framework/actions/gaction.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "values/interfaceservices.h"
#include "components/applicationservices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char16* workText (const char16* text)
{
	return translateSourceText (text);
}

int32 workAsk (const char16* message, const char16* button1, const char16* button2, const char16* button3,
               bool* notAgain)
{
	MAudioEditMethods::FileWork& work = MAudioEditMethods::fileWork ();
	message = workText (message);
	button1 = button1 ? workText (button1) : nullptr;
	button2 = button2 ? workText (button2) : nullptr;
	button3 = button3 ? workText (button3) : nullptr;
	if (work.ask)
		return work.ask (message, button1, button2, button3, notAgain);
	return runAlert (message, AlertKind::kQuestion, button1, button2, button3, notAgain);
}

/** The answers of a question of replacing a clip's file or writing a new
 * one, whatever the order its buttons show in. */
enum ReplaceAnswer : int32
{
	kReplaceFile = 1,
	kNewFile = 2,
	kCancelFile = 3,
};

/** Asks to replace the clip's file or to write a new one: "New File" is the
 * default (Return keeps the recorded original; before, Return replaced it),
 * "Cancel" beside it, "Replace" apart at the left. Answers a ReplaceAnswer
 * (0 the alert closed). */
int32 askReplaceOrNewFile (const char16* message, bool* notAgain)
{
	switch (workAsk (message, u"New File", u"Replace", u"Cancel", notAgain))
	{
		case 1:
			return kNewFile;
		case 2:
			return kReplaceFile;
		case 3:
			return kCancelFile;
		default:
			return 0;
	}
}

bool workReplaceFile (const FPath& replacement, const FPath& target)
{
	MAudioEditMethods::FileWork& work = MAudioEditMethods::fileWork ();
	if (work.replaceFile)
		return work.replaceFile (replacement, target);
	return FNFileSystem::instance ().replaceFile (replacement, target);
}

std::string workNativeText (const FPath& path)
{
	String text;
	path.getFullPath (text);
	text.toMultiByte (kCodePageUTF8);
	return text.text8 () ? std::string (text.text8 ()) : std::string ();
}

/** Gives the owner write permission, or takes every write permission
 * away; false when the mode cannot change. */
bool workSetWritable (const FPath& path, bool writable)
{
	const std::string native = workNativeText (path);
	struct stat info;
	if (native.empty () || ::stat (native.c_str (), &info) != 0)
		return false;
	const mode_t mode = writable ? (info.st_mode | S_IWUSR) : (info.st_mode & ~mode_t (S_IWUSR | S_IWGRP | S_IWOTH));
	return ::chmod (native.c_str (), mode & 07777) == 0;
}

/** The studio's processing suspended for the scope. */
class WorkSuspension
{
public:
	explicit WorkSuspension (bool stopTransport)
	{
		if (MAudioEditMethods::fileWork ().suspendProcessing)
			MAudioEditMethods::fileWork ().suspendProcessing (stopTransport);
	}
	~WorkSuspension ()
	{
		if (MAudioEditMethods::fileWork ().resumeProcessing)
			MAudioEditMethods::fileWork ().resumeProcessing ();
	}
	WorkSuspension (const WorkSuspension&) = delete;
	WorkSuspension& operator= (const WorkSuspension&) = delete;
};

MRoot* workRootOf (PAudioClip& clip)
{
	MRootLink* link = clip.getRoot ();
	MEvent* event = link ? link->getRootEvent () : nullptr;
	return event ? FCast<MRoot> (event) : nullptr;
}

/** A clipboard that holds an audio cluster would hand out the old audio. */
void workClearAudioClipboard ()
{
	const InterfaceServices& services = interfaceServices ();
	if (services.clipboardHolds && services.clearClipboard && services.clipboardHolds ("AudioCluster"))
		services.clearClipboard ();
}

/** A cluster over the audio file now at the path (the caller's reference),
 * or null when it does not open. */
AudioCluster* workClusterAt (FPath& path)
{
	auto file = adoptPtr (new AudioFile (&path, false));
	if (!file->open () || file->getFrameCount () <= 0)
		return nullptr;
	return new AudioCluster (file.get ());
}

/** The clip takes the new cluster; its edit history is part of the audio
 * now. A fresh waveform image follows (its old peak file deleted when it
 * described the replaced file). */
void workTakeCluster (PAudioClip& clip, AudioCluster* cluster, bool dropOldPeaks)
{
	if (dropOldPeaks)
		if (PAudioImage* image = clip.getWaveformImage (false))
			if (FPath* peaks = image->getPeakPath ())
			{
				IPtr<FPath> held = IPtr<FPath>::share (peaks);
				clip.setImage (nullptr);
				FNFileSystem::instance ().deleteFile (*held);
			}
	clip.markCreated ();
	clip.setStream (cluster, true);
}

} // namespace

MAudioEditMethods::FileWork& MAudioEditMethods::fileWork ()
{
	static FileWork work;
	return work;
}

//------------------------------------------------------------------------------------------------
// Freezing
//------------------------------------------------------------------------------------------------

bool MAudioEditMethods::freezeClip (PAudioClip* clip, int32 flags, FPath* target, UProgressHook* progress)
{
	AudioCluster* cluster = clip ? clip->getCluster () : nullptr;
	// Not a file the take worker still finishes (it may be rewritten here).
	if (!cluster || !clip->waitForFileRelease (PAudioClip::kFileReleaseWaitMs))
		return false;
	FileWork& work = fileWork ();
	AudioFile* oldFile = clip->getPlainFile ();
	int64 loopStart = 0, loopEnd = 0;
	const bool hasLoop = oldFile && oldFile->getLoopCount () > 0 && oldFile->getLoop (0, loopStart, loopEnd);
	IPtr<FPath> current = IPtr<FPath>::share (clip->getContentPath (0));
	auto* currentNative = current ? FCast<FNPath> (current.get ()) : nullptr;
	IMediumPoolLink* pool = clip->getPoolLink ();
	const bool shared = pool && pool->countMediaOfFile (clip) > 1;

	// A target naming the clip's own file is no target.
	if (target && current && workNativeText (*target) == workNativeText (*current))
		target = nullptr;
	bool newFile = !pool || shared || (flags & kFreezeNewFile) || target || !currentNative;
	if (!newFile)
	{
		if (clip->isFileWritable ())
		{
			if (flags & kFreezeAsk)
			{
				const int32 answer = askReplaceOrNewFile (u"Replace original or create new file?", nullptr);
				if (answer == kNewFile)
					newFile = true;
				else if (answer != kReplaceFile)
					return false;
			}
		}
		else if (work.freezeAnswer == kNewFile && work.freezeNotAgain)
			newFile = true;
		else if (!workSetWritable (*current, true))
			newFile = true;
		else if (!work.replaceProtectedWithoutAsking)
		{
			int32 answer = work.freezeNotAgain ? work.freezeAnswer : 0;
			if (answer == 0)
			{
				bool notAgain = false;
				answer = askReplaceOrNewFile (u"The file is write protected! Do you want to replace it anyway?", &notAgain);
				work.freezeAnswer = answer;
				work.freezeNotAgain = notAgain;
			}
			if (answer != kReplaceFile)
				workSetWritable (*current, false);
			if (answer == kNewFile)
				newFile = true;
			else if (answer != kReplaceFile)
			{
				work.freezeAnswer = 0;
				work.freezeNotAgain = false;
				return false;
			}
		}
	}

	IPtr<FNPath> written;
	if (newFile && target)
	{
		auto* native = FCast<FNPath> (target);
		if (!native)
			return false;
		written = adoptPtr (new FNPath (*native));
	}
	else if (newFile)
	{
		if (!currentNative)
			return false;
		if ((flags & kFreezeAsk) && workAsk (u"Are you sure? You cannot undo this!", u"Sure", u"Cancel", nullptr,
		                                     nullptr) != 1)
			return false;
		IPtr<FNPath> folder = pool ? adoptPtr (pool->newAudioFolder ()) : IPtr<FNPath> ();
		written = folder ? adoptPtr (new FNPath (currentNative->getName (), *folder, FPath::kFile))
		                 : adoptPtr (new FNPath (*currentNative));
		written->setFileType (currentNative->getFileType ());
		written->setExtension (true);
		written->makeUnique ();
	}
	else
	{
		// The render goes to a free name beside the file, so that it can
		// take the file's name in one rename.
		written = adoptPtr (new FNPath (*currentNative));
		written->makeUnique ();
	}

	IPtr<AudioFile> made =
	    IPtr<AudioFile>::adopt (audioutil::copyStreamToFile (cluster, written.get (), false, progress, 0, 0));
	if (!made)
		return false;
	made.reset ();

	IPtr<AudioCluster> fresh;
	{
		WorkSuspension suspension (false);
		if (!newFile)
		{
			workClearAudioClipboard ();
			if (!workReplaceFile (*written, *current))
			{
				FNFileSystem::instance ().deleteFile (*written);
				return false;
			}
			fresh = adoptPtr (workClusterAt (*current));
		}
		else
			fresh = adoptPtr (workClusterAt (*written));
		if (!fresh)
			return false;
		workTakeCluster (*clip, fresh.get (), !newFile);
	}
	if (hasLoop)
		if (AudioFile* file = clip->getPlainFile ())
		{
			const bool placed =
			    file->getLoopCount () > 0 ? file->setLoop (0, loopStart, loopEnd) : file->addLoop (loopStart, loopEnd);
			if (placed)
				file->writeMetadataChunks ();
		}
	if (pool)
	{
		pool->mediumChanged (clip, 0);
		if (shared && (flags & kFreezeAsk))
			pool->renumberDuplicates ();
	}
	return true;
}

void MAudioEditMethods::collectCandidateClips (MEditUnit& unit, std::vector<PAudioClip*>& clips)
{
	MAudioCandidates list;
	if (!collectAudioCandidates (unit, list, false, 0))
		return;
	for (const auto& [event, context] : list.audioPairs ())
		if (PAudioClip* clip = event->getClip (); clip && std::find (clips.begin (), clips.end (), clip) == clips.end ())
			clips.push_back (clip);
}

bool MAudioEditMethods::freezeEdits (MEditUnit& unit, GAction& action, bool testOnly)
{
	std::vector<PAudioClip*> clips;
	collectCandidateClips (unit, clips);
	std::vector<PAudioClip*> processed;
	for (PAudioClip* clip : clips)
		if (clip->getEditHistoryCount () > 0)
			processed.push_back (clip);
	if (testOnly || processed.empty ())
		return !processed.empty ();
	return freezeClips (processed);
}

bool MAudioEditMethods::freezeClips (const std::vector<PAudioClip*>& clips)
{
	if (clips.empty ())
		return true;
	bool forceNew = false;
	if (IMediumPoolLink* pool = clips.front ()->getPoolLink ())
		for (PAudioClip* clip : clips)
			if (pool->countMediaOfFile (clip) > 1)
				forceNew = true;
	int32 mode = 0;
	if (forceNew)
	{
		if (workAsk (u"You selected clips that have more than one version!\nThose files cannot be replaced, but new "
		             u"files will be created!",
		             u"New File", u"Cancel", nullptr, nullptr) != 1)
			return false;
		mode = kFreezeNewFile;
	}
	else
	{
		const int32 answer = askReplaceOrNewFile (
		    clips.size () == 1 ? u"Replace original or create new file?" : u"Replace originals or create new files?",
		    nullptr);
		if (answer == kNewFile)
			mode = kFreezeNewFile;
		else if (answer != kReplaceFile)
			return false;
	}
	// Holding the clips: freezing tells dependents, which may let go of them.
	std::vector<IPtr<PAudioClip>> held;
	for (PAudioClip* clip : clips)
		held.push_back (IPtr<PAudioClip>::share (clip));
	{
		WorkSuspension suspension (clips.size () > 10);
		for (const IPtr<PAudioClip>& clip : held)
		{
			String name (clip->getName ());
			name.toWideString (kCodePageUTF8);
			std::unique_ptr<UProgressHook> progress = makeProgressDialog (workText (u"Flattening file..."), name.text16 ());
			freezeClip (clip.get (), mode, nullptr, progress.get ());
		}
	}
	if (IMediumPoolLink* pool = held.front ()->getPoolLink ())
		pool->renumberDuplicates ();
	return true;
}

//------------------------------------------------------------------------------------------------
// Minimising
//------------------------------------------------------------------------------------------------

namespace {

using MinimizeRange = MAudioEditMethods::MinimizedFile::Range;

/** What a reduction works on: the clip's audio, its plain file, the events
 * that play it and the merged ranges they use with the new length. False
 * when the clip cannot be reduced (ownFile: its file must be its own, as
 * when the file is replaced in place). */
struct MinimizePlan
{
	MRoot* root = nullptr;
	AudioCluster* cluster = nullptr;
	AudioFile* file = nullptr;
	IPtr<FPath> current;
	std::vector<MAudioEvent*> events;
	std::vector<MinimizeRange> merged;
	int64 gap = 0;
	int64 newLength = 0;
};

bool planMinimize (PAudioClip& clip, bool ownFile, MinimizePlan& plan)
{
	IMediumPoolLink* pool = clip.getPoolLink ();
	plan.root = workRootOf (clip);
	plan.cluster = clip.getCluster ();
	plan.file = clip.getPlainFile ();
	plan.current = IPtr<FPath>::share (clip.getContentPath (0));
	if (!pool || !plan.root || !plan.cluster || !plan.file || !plan.current || clip.isMusicalMode ())
		return false;
	if (ownFile && pool->countMediaOfFile (&clip) > 1)
		return false;
	// Not a file the take worker still finishes (it is rewritten here).
	if (!clip.waitForFileRelease (PAudioClip::kFileReleaseWaitMs))
		return false;
	plan.events = MAudioEditMethods::projectEventsOf (clip);
	if (plan.events.empty ())
		return false;
	for (MAudioEvent* event : plan.events)
		if (event->getStretchFactor () != 1.)
			return false;
	// The ranges the events play, one frame more at the end (never past the
	// end of the audio), in ascending order, merged where they overlap or
	// touch.
	const int64 frames = plan.cluster->getFrameCount ();
	std::vector<MinimizeRange> ranges;
	for (MAudioEvent* event : plan.events)
	{
		MinimizeRange range;
		range.first = std::clamp<int64> (std::llround (event->getOffset ()), 0, frames);
		range.end = std::clamp<int64> (range.first + std::llround (event->getLength ()) + 1, 0, frames);
		if (range.end > range.first)
			ranges.push_back (range);
	}
	if (ranges.empty ())
		return false;
	std::sort (ranges.begin (), ranges.end (),
	           [] (const MinimizeRange& a, const MinimizeRange& b) { return a.first < b.first; });
	for (const MinimizeRange& range : ranges)
		if (!plan.merged.empty () && range.first <= plan.merged.back ().end + 1)
			plan.merged.back ().end = std::max (plan.merged.back ().end, range.end);
		else
			plan.merged.push_back (range);
	plan.gap = std::max<int64> (std::llround (0.05 * plan.cluster->getSampleRate ()), 0);
	plan.newLength = 0;
	for (size_t i = 0; i < plan.merged.size (); i++)
	{
		plan.merged[i].placed = plan.newLength;
		plan.newLength += plan.merged[i].end - plan.merged[i].first + (i + 1 < plan.merged.size () ? plan.gap : 0);
	}
	return plan.newLength < frames;
}

/** Writes the used ranges (silence between them) into a new file: at the
 * target in the old file's format, else a free name beside the old file
 * (or in the folder). A file that could not be written whole is deleted;
 * madePath is where it lies. */
bool writeMinimize (const MinimizePlan& plan, UProgressHook* progress, FPath* target, FPath* targetFolder,
                    IPtr<FPath>& madePath)
{
	IPtr<AudioFile> made;
	if (target)
	{
		made = adoptPtr (new AudioFile (target, true));
		made->copyFormatFrom (*plan.file, false);
		made->setFrameCount (0);
	}
	else
		made = adoptPtr (audioutil::createFileForStream (plan.file, targetFolder, false));
	if (!made || !made->getStreamPath ())
		return false;
	madePath = IPtr<FPath>::share (made->getStreamPath ());
	bool ok = false;
	{
		// A clip that plays its whole file reads the file itself.
		AudioStream* source =
		    plan.cluster->isWholeFile () ? static_cast<AudioStream*> (plan.file) : static_cast<AudioStream*> (plan.cluster);
		AudioAccessor reader (source, kAudioOpenRead, true);
		AudioAccessStream* sampleStream = reader.isOpen () ? made->createSampleStream (kAudioOpenReadWrite) : nullptr;
		if (sampleStream)
		{
			AudioAccessor writer (sampleStream, true, true);
			writer.setFormatFrom (static_cast<IAudioStreamAccessor*> (&reader));
			// Blocks of about half a megabyte whatever the format: each read
			// and write (and the file's frame count kept with it) is one
			// call for many frames, and the file stream's buffer is passed
			// by all but its first few bytes.
			constexpr int32 kBlockBytes = 1 << 19;
			const size_t frameSize = size_t (std::max<int16> (reader.getFrameSize (), 1));
			const int32 kBlock = std::max<int32> (int32 (kBlockBytes / frameSize), 8192);
			std::vector<uint8> buffer (size_t (kBlock) * frameSize);
			const uint8 quiet = reader.getSampleFormat () == 1 && reader.getBitsPerSample () == 8 ? 0x80 : 0;
			std::vector<uint8> silence (size_t (std::max<int64> (plan.gap, 1)) * frameSize, quiet);
			bool cancelled = false;
			if (progress)
			{
				progress->setCancelFlag (&cancelled);
				progress->begin ();
				progress->setMinimum (0);
				progress->setMaximum (int32 (std::min<int64> (plan.newLength, INT32_MAX)));
				progress->setValue (0);
				progress->setText (workText (u"Writing file..."));
			}
			ok = true;
			int64 done = 0;
			const std::vector<MinimizeRange>& merged = plan.merged;
			for (size_t i = 0; ok && i < merged.size (); i++)
			{
				reader.setPosition (merged[i].first);
				const bool lastRange = i + 1 == merged.size ();
				for (int64 at = merged[i].first; ok && at < merged[i].end;)
				{
					const int32 want = int32 (std::min<int64> (kBlock, merged[i].end - at));
					const int32 got = reader.readFrames (want, buffer.data ());
					const bool last = lastRange && at + want >= merged[i].end;
					ok = got == want && writer.writeFrames (got, buffer.data (), last) == got;
					at += want;
					done += want;
					if (progress)
					{
						progress->setValue (int32 (std::min<int64> (done, INT32_MAX)));
						ok = ok && !progress->isCanceled ();
					}
				}
				if (ok && !lastRange && plan.gap > 0)
				{
					ok = writer.writeFrames (int32 (plan.gap), silence.data (), false) == int32 (plan.gap);
					done += plan.gap;
				}
			}
			if (progress)
			{
				progress->end ();
				progress->setCancelFlag (nullptr);
			}
		}
	}
	made.reset ();
	if (!ok)
		FNFileSystem::instance ().deleteFile (*madePath);
	return ok;
}

/** The clip plays the fresh audio: its origin moves by the first used
 * range, the events' offsets follow their ranges, its pool hears it. */
void takeMinimize (PAudioClip& clip, MRoot& root, AudioCluster& fresh, const std::vector<MinimizeRange>& merged,
                   bool replaced)
{
	const std::vector<MAudioEvent*> events = MAudioEditMethods::projectEventsOf (clip);
	{
		WorkSuspension suspension (false);
		if (!merged.empty () && merged.front ().first > 0 && clip.getCluster () &&
		    clip.getCluster ()->getSampleRate () > 0)
			clip.setOriginTime (clip.getOriginTime () + double (merged.front ().first) / clip.getCluster ()->getSampleRate ());
		workClearAudioClipboard ();
		workTakeCluster (clip, &fresh, replaced);
	}
	{
		FRwLock& lock = root.getModelLock ();
		lock.lockExclusive ();
		for (MAudioEvent* event : events)
		{
			const int64 offset = std::llround (event->getOffset ());
			for (const MinimizeRange& range : merged)
				if (offset >= range.first && offset < range.end)
				{
					if (const int64 shift = range.first - range.placed; shift != 0)
						event->setOffset (event->getOffset () - double (shift));
					break;
				}
		}
		lock.unlockExclusive ();
	}
	for (MAudioEvent* event : events)
		if (MDataNode* node = event->getParentNode ())
			node->childChanged (event, true);
	if (IMediumPoolLink* pool = clip.getPoolLink ())
		pool->mediumChanged (&clip, 0);
}

} // namespace

MAudioEditMethods::MinimizedFile::MinimizedFile () = default;
MAudioEditMethods::MinimizedFile::~MinimizedFile () = default;
MAudioEditMethods::MinimizedFile::MinimizedFile (MinimizedFile&&) noexcept = default;
MAudioEditMethods::MinimizedFile& MAudioEditMethods::MinimizedFile::operator= (MinimizedFile&&) noexcept = default;

bool MAudioEditMethods::minimizeClipFile (PAudioClip* clip, bool testOnly, UProgressHook* progress, FPath* target,
                                          FPath* targetFolder)
{
	if (!clip)
		return false;
	MinimizePlan plan;
	if (!testOnly && !target)
	{
		// The file is replaced in place: it must be the clip's own, and a
		// protected file is made writable only when the user agrees.
		IMediumPoolLink* pool = clip->getPoolLink ();
		FPath* current = clip->getContentPath (0);
		if (!pool || !current || pool->countMediaOfFile (clip) > 1 || !planMinimize (*clip, true, plan))
			return false;
		FileWork& work = fileWork ();
		if (!clip->isFileWritable ())
		{
			if (!workSetWritable (*current, true))
			{
				runAlert (workText (u"The file is write protected and cannot be replaced!"), AlertKind::kWarning);
				return false;
			}
			if (!work.replaceProtectedWithoutAsking)
			{
				bool notAgain = false;
				if (workAsk (u"The file is write protected! Do you want to replace it anyway?", u"Replace", u"Cancel",
				             nullptr, &notAgain) != 1)
				{
					workSetWritable (*current, false);
					return false;
				}
				if (notAgain)
					work.replaceProtectedWithoutAsking = true;
			}
		}
	}
	else if (!planMinimize (*clip, !target, plan))
		return false;
	if (testOnly)
		return true;
	if (target)
	{
		MinimizedFile written;
		if (!writeMinimizedFile (clip, progress, *target, written))
			return false;
		takeMinimizedFile (clip, written);
		return true;
	}
	IPtr<FPath> madePath;
	if (!writeMinimize (plan, progress, nullptr, targetFolder, madePath))
		return false;
	IPtr<AudioCluster> fresh;
	{
		WorkSuspension suspension (false);
		if (!workReplaceFile (*madePath, *plan.current))
		{
			FNFileSystem::instance ().deleteFile (*madePath);
			return false;
		}
		fresh = adoptPtr (workClusterAt (*plan.current));
	}
	if (!fresh || fresh->getFrameCount () != plan.newLength)
		return false;
	takeMinimize (*clip, *plan.root, *fresh, plan.merged, true);
	return true;
}

bool MAudioEditMethods::canMinimizeInto (PAudioClip* clip)
{
	MinimizePlan plan;
	return clip && planMinimize (*clip, false, plan);
}

bool MAudioEditMethods::writeMinimizedFile (PAudioClip* clip, UProgressHook* progress, FPath& target,
                                            MinimizedFile& out)
{
	MinimizePlan plan;
	if (!clip || !planMinimize (*clip, false, plan))
		return false;
	IPtr<FPath> madePath;
	if (!writeMinimize (plan, progress, &target, nullptr, madePath))
		return false;
	IPtr<AudioCluster> fresh = adoptPtr (workClusterAt (*madePath));
	if (!fresh || fresh->getFrameCount () != plan.newLength)
	{
		fresh.reset ();
		FNFileSystem::instance ().deleteFile (*madePath);
		return false;
	}
	out.ranges = plan.merged;
	out.path = madePath;
	out.cluster = fresh;
	return true;
}

void MAudioEditMethods::takeMinimizedFile (PAudioClip* clip, MinimizedFile& file)
{
	MRoot* root = clip ? workRootOf (*clip) : nullptr;
	if (!root || !file.cluster)
		return;
	takeMinimize (*clip, *root, *file.cluster, file.ranges, false);
}

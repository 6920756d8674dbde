// The audio consolidation of an export's playback segments: each segment
// becomes a PConsolidatedSegment whose audio is a copy of its source file,
// the segment rendered with handles into a new file, or a window of the
// source for a filter that renders audio itself.
#include "app/exchange/pdataaccessor.h"
#include "app/exchange/pprojectaccessor.h"
#include "ui/controls/udialoghook.h"
#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "core/fstring.h"
#include "objects/tarray.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32 kConsolidateBlock = 16384;

/** The first writable audio file type matching wanted (else the first). */
FFileType* consolidationFileType (const FFileType* wanted)
{
	TArray<FFileType*> types;
	collectAudioFileTypes (types, 4, 8);
	// With no writable type the caller gets null and leaves the target path's file type unset.
	if (types.count () == 0)
		return nullptr;
	if (wanted)
		for (int32 i = 0; i < types.count (); i++)
			if (types.at (i)->matches (*wanted))
				return types.at (i);
	return types.at (0);
}

} // namespace

// Writes frames from first onwards into the file's sample stream and returns false when the stream
// cannot be made, a write fails, the user cancels or the close fails. The cancelled flag is only
// ever set here, not cleared, so one flag can serve a whole run of segments. Progress is shown
// only when both progress and name are given.
bool PDataAccessor::copyFramesToFile (AudioAccessor& reader, AudioFile& file, int64 first, int64 frames, int32 block,
                                      bool shortSourceFails, UProgressHook* progress, const String* name,
                                      bool& cancelled)
{
	AudioAccessStream* sampleStream = file.createSampleStream (kAudioOpenReadWrite);
	if (!sampleStream)
		return false;
	bool ok = true;
	{
		// The inner block destroys the writer before the stream it works on is closed and
		// released.
		AudioAccessor writer (sampleStream, true, false);
		// Frames pass as floats, so a gain and a deeper target lose nothing
		// on the way.
		reader.setSampleFormat (2);
		reader.setBitsPerSample (32);
		reader.setPosition (first);
		// The writer takes its format from the reader, so the float settings above must come
		// first.
		writer.setFormatFrom (static_cast<IAudioStreamAccessor*> (&reader));
		if (progress && name)
		{
			String text (getTranslatedLiteral ("Consolidating "));
			text.append (*name);
			progress->setMinimum (0);
			// The progress range is an int32, so longer copies are clamped to 2147483647, which is
			// about 12.4 hours at 48 kHz.
			progress->setMaximum (int32 (std::min<int64> (frames, INT32_MAX)));
			progress->setValue (0);
			progress->setText (text.text16 ());
			progress->begin ();
		}
		switch (audioutil::copyFrames (reader, writer, frames, block, progress))
		{
			case audioutil::FrameCopy::kDone: break;
			// A source that ends early ends the file, unless every frame was
			// asked for.
			case audioutil::FrameCopy::kSourceEnded: ok = !shortSourceFails; break;
			case audioutil::FrameCopy::kCancelled:
				cancelled = true;
				ok = false;
				break;
			case audioutil::FrameCopy::kWriteFailed: ok = false; break;
		}
		if (progress && name)
			progress->end ();
	}
	// A close that fails turns even a complete copy into a failure.
	if (!sampleStream->close ())
		ok = false;
	sampleStream->release ();
	return ok;
}

// Finds the segment's audio, decides between copying and rendering, produces the medium and wraps
// it in a new segment that the caller must adopt. Null means nothing was made: no audio, an
// unreadable source, a failed or cancelled write, or a mode that passes over this source.
PConsolidatedSegment* PDataAccessor::consolidateSegment (PEvent* segment, PExportParameters& parameters,
                                                         UProgressHook* progress, bool& cancelled)
{
	if (!segment || !live ())
		return nullptr;
	const int32 mode = parameters.mediaMode;
	bool render = mode == PExportParameters::kConsolidate || mode == PExportParameters::kConsolidateStreams;
	bool fadesRendered = !parameters.separateFades;

	// The audio of the segment is the key of what was made from it.
	tresult found = kResultOk;
	CmObject* key = audioOf (segment, found);
	if (found != kResultOk || !key)
		return nullptr;
	MEvent* sourceEvent = FCast<MEvent> (segment);
	// A segment that is not itself an MEvent is traced to its source object, which supplies the
	// clip, name and volume.
	if (!sourceEvent)
	{
		FUnknown* source = segment->getSourceObject ();
		FObject* object = nullptr;
		if (source && source->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		{
			sourceEvent = FCast<MEvent> (object);
			// The reference from queryInterface is given back at once; sourceEvent is then a plain
			// pointer that relies on the segment's source staying alive.
			object->release ();
		}
	}
	auto* audioEvent = FCast<MAudioEvent> (sourceEvent);
	PAudioClip* clip = audioEvent ? audioEvent->getClip () : nullptr;
	AudioStream* sourceStream = FCast<AudioStream> (key);
	// Frames are read through the clip's cluster, which keeps its file open.
	AudioStream* readFrom = sourceStream;
	if (clip && clip->getCluster ())
	{
		AudioCluster* cluster = clip->getCluster ();
		// A cluster made of exactly one whole file can stand for that file and so be copied. Any
		// other cluster stays a cluster, is no AudioFile and is rendered below.
		AudioFile* single = cluster->countFiles () == 1 && cluster->isWholeFile () ? cluster->getFile (0) : nullptr;
		if (key == clip || key == cluster)
			sourceStream = single ? static_cast<AudioStream*> (single) : cluster;
		if (sourceStream == single || sourceStream == cluster)
			readFrom = cluster;
		for (int32 i = 0; i < cluster->countFiles (); i++)
			cluster->checkFile (i);
	}
	// A source that does not open (a missing file) gives nothing.
	if (!sourceStream || !readFrom->open ())
		return nullptr;
	FFileType* fileType = consolidationFileType (parameters.targetFileType ? parameters.targetFileType
	                                                                       : sourceStream->getFileType ());
	if (!render)
	{
		// Only a real file can be copied, so every other source is rendered even in the copying
		// modes.
		if (!FCast<AudioFile> (sourceStream))
			render = true;
		if (FCast<AudioVolumeCurveStream> (sourceStream))
			fadesRendered = true;
	}

	IPtr<AudioStream> made;
	double offset = segment->getOffset ();
	if (!render)
	{
		// In this mode a source that is already a plain file is passed over; consolidateSegments
		// then keeps or drops the original segment.
		if (mode == PExportParameters::kRenderNonFiles)
			return nullptr;
		// Segments that share a source also share its one copy. Renders are not looked up here
		// because their content depends on the segment's own range.
		auto found = parameters.producedMedia.find (key);
		if (found != parameters.producedMedia.end ())
			made = sharePtr (FCast<AudioStream> (found->second.second.get ()));
	}
	if (!made)
	{
		// Name of the new audio: the event's, else the source file's.
		String name;
		if (audioEvent)
		{
			// A render covers one event and prefers that event's description, while a copy may
			// serve several events and goes by the clip's name.
			const char16* text = render ? audioEvent->getDescriptionText () : nullptr;
			if (!text || !text[0])
				text = audioEvent->getClipName ();
			name.assign (text ? text : u"");
		}
		else if (FPath* path = sourceStream->getStreamPath ())
			path->getNameWithoutExtension (name, false);
		if (name.isEmpty ())
			name.assign (u"Consolidated");
		FNFileSystem::instance ().makeLegalName (name, u'_', true);
		// Making the name legal can leave it empty, so the fallback is applied a second time.
		if (name.isEmpty ())
			name.assign (u"Consolidated");

		// The target stays null for kConsolidateStreams, which writes no file. That mode always
		// renders, so the copy branch can rely on a target.
		IPtr<FNPath> target;
		if (mode != PExportParameters::kConsolidateStreams)
		{
			if (!parameters.mediaFolder)
				return nullptr;
			FNFileSystem::instance ().createFolder (*parameters.mediaFolder);
			target = adoptPtr (new FNPath (name, *parameters.mediaFolder, FPath::kFile));
			if (fileType)
				target->setFileType (*fileType);
			target->setExtension (true);
			// The name is made unique last, when the extension is already part of it.
			target->makeUnique ();
		}

		if (render)
		{
			const double rate = parameters.projectSampleRate > 0 ? parameters.projectSampleRate
			                                                     : double (sourceStream->getSampleRate ());
			// Written as a negation so that a NaN rate is rejected together with zero and negative
			// ones.
			if (!(rate > 0))
				return nullptr;
			const double handle = std::max (parameters.handleLength, 0.);
			const double length = segment->getEnd () - segment->getStart ();
			const double sourceSeconds = double (sourceStream->getFrameCount ()) / rate;
			// Handles are cut to the audio that exists on each side. With offset 0.5, length 3,
			// handle 2 and a 10 second source, pre is 0.5 and post is 2; at 48000 that gives first
			// 0 and 264000 frames.
			const double pre = std::max (std::min (offset, handle), 0.);
			const double post = std::max (std::min (sourceSeconds - offset - length, handle), 0.);
			const int64 first = int64 ((offset - pre) * rate);
			const int64 frames = int64 ((pre + length + post) * rate);
			if (frames <= 0 || first < 0)
				return nullptr;
			// The new audio begins pre seconds ahead of the segment, so pre replaces the offset
			// into the source.
			offset = pre;
			// The stream is a window on readFrom, and its frames are not copied here.
			if (mode == PExportParameters::kConsolidateStreams)
				made = adoptPtr<AudioStream> (new AudioConsolidatedStream (readFrom, first, frames));
			else
			{
				auto file = adoptPtr (new AudioFile (target.get (), true));
				AudioStream* format = clip && clip->getCluster () ? static_cast<AudioStream*> (clip->getCluster ())
				                                                  : sourceStream;
				if (AudioFile* original = format->getAudioFile ())
					file->copyFormatFrom (*original, false);
				else
					file->copyFormatFrom (*format, false);
				int32 bits = parameters.targetBitDepth ? parameters.targetBitDepth : parameters.projectBitDepth;
				if (bits == 33)
					bits = 32;
				// Depths other than these keep the format just copied from the source. Of the
				// three, 32 is written as float and the others with format 1.
				if (bits == 16 || bits == 24 || bits == 32)
				{
					file->setSampleSize (bits);
					file->setSampleFormat (bits == 32 ? 2 : 1);
				}
				if (parameters.targetSampleRate > 0)
					file->setSampleRate (parameters.targetSampleRate);
				AudioAccessor reader (readFrom, kAudioOpenRead, true);
				if (!reader.isOpen ())
					return nullptr;
				// Only kConsolidate works the event's volume into the samples; the other modes
				// hand it on in the result's volume, so it is not applied twice.
				if (mode == PExportParameters::kConsolidate && audioEvent)
					reader.setScaleFactor (audioEvent->getVolume ());
				// A source that ends early is accepted here and leaves a shorter file.
				if (!copyFramesToFile (reader, *file, first, frames, kConsolidateBlock, false, progress, &name, cancelled))
				{
					// What a failed or cancelled render wrote is no medium.
					FNFileSystem::instance ().deleteFile (*target);
					return nullptr;
				}
				made = file;
			}
		}
		else
		{
			FPath* from = sourceStream->getStreamPath ();
			if (!from)
				return nullptr;
			int32 error = 0;
			IPtr<FPath> copied =
			    adoptPtr (FNFileSystem::instance ().copyElement (*from, *target, progress, &error));
			// A copy that failed is no success: the segment fails.
			if (!copied)
				return nullptr;
			auto file = adoptPtr (new AudioFile (target.get (), false));
			made = file;
			// The entry holds a reference to the key as well as to the copy, so the key's address
			// stays valid for as long as the map uses it.
			if (parameters.producedMedia.find (key) == parameters.producedMedia.end ())
				parameters.producedMedia.emplace (key, std::make_pair (sharePtr (key), IPtr<CmObject> (made)));
		}
	}

	auto* result = new PConsolidatedSegment;
	result->setStream (made.get ());
	result->setStart (segment->getStart ());
	result->setEnd (segment->getEnd ());
	// For a copy this is still the segment's own offset, since the whole file was taken over.
	result->setOffset (offset);
	result->source = segment->getSourceObject ();
	if (mode != PExportParameters::kConsolidate)
	{
		float gain = 1.f;
		if (auto* consolidated = FCast<PConsolidatedSegment> (segment))
			gain = consolidated->volume;
		else if (audioEvent)
			gain = audioEvent->getVolume ();
		result->volume = gain;
	}
	result->fadesRendered = fadesRendered;
	return result;
}

// Replaces the accessor's segments all together or not at all: a cancelled run returns false and
// leaves the list as it was.
bool PProjectAccessor::consolidateSegments (PDataAccessor& accessor, PExportParameters& parameters,
                                            bool keepUnconsolidated)
{
	std::vector<IPtr<PEvent>> kept;
	bool cancelled = false;
	// A progress dialog (where there is a user interface) whose abort
	// cancels the whole consolidation.
	UDialogHook hook (getTranslatedLiteral ("Consolidate Events"), nullptr);
	// The dialog and consolidateSegment share this one flag, so an abort during a copy also ends
	// the loop.
	hook.setCancelFlag (&cancelled);
	hook.begin ();
	for (const IPtr<PEvent>& segment : accessor.getSegments ())
	{
		if (cancelled || hook.isCanceled ())
		{
			cancelled = true;
			break;
		}
		IPtr<PEvent> consolidated =
		    adoptPtr<PEvent> (accessor.consolidateSegment (segment.get (), parameters, &hook, cancelled));
		// A null result also follows a cancel; the original may then be added to kept, but the
		// list is discarded below.
		if (consolidated)
			kept.push_back (consolidated);
		else if (keepUnconsolidated)
			kept.push_back (segment);
	}
	hook.end ();
	hook.setCancelFlag (nullptr);
	if (cancelled)
		return false;
	// The swap waits until the loop is over, because the loop walks the accessor's own list.
	accessor.replaceSegments (std::move (kept));
	return true;
}

// Bounce: what the user hears of the chosen audio events, track by track,
// into a new audio file each, played through the same flattening as
// playback (event volume, fades, crossfades, clip offsets; no mixer). The
// file becomes a clip of the project's pool and, when the user agrees, one
// new event replaces the bounced ones. The pool is reached through its
// IMediumPoolLink face, which the root's pool (made by the pool's start-up
// hook) carries; the record file type comes through fileWork (). Main
// thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audio/files/broadcastattrcontroller.h"
#include "audioformats/files/broadcastchunk.h"
#include "audio/clips/pmediadescriptor.h"
#include "core/queryface.h"
#include "audioformats/streams/audioaccessor.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/edit/meditunit.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "values/interfaceservices.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const char16* bounceText (const char16* text)
{
	return translateSourceText (text);
}

// The message and each given button are translated here, so callers pass source text; a button
// left null stays null.
int32 bounceAlert (const char16* message, AlertKind kind, const char16* button1 = nullptr,
                   const char16* button2 = nullptr)
{
	message = bounceText (message);
	button1 = button1 ? bounceText (button1) : nullptr;
	button2 = button2 ? bounceText (button2) : nullptr;
	return runAlert (message, kind, button1, button2);
}

/** A legal file name: white space off both ends, "/", "*" and "?" made
 * "_", at most 1024 characters. */
std::u16string bounceFileName (std::u16string name)
{
	// Trimming comes before replacing, so a tab at an end vanishes while one in the middle becomes
	// "_": "  a/b? " gives "a_b_". A name of nothing but white space ends up empty.
	auto space = [] (char16 c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
	while (!name.empty () && space (name.back ()))
		name.pop_back ();
	size_t first = 0;
	while (first < name.size () && space (name[first]))
		first++;
	name.erase (0, first);
	// Backslashes and control characters are replaced as well, which keeps a track name from
	// adding a folder level to the path.
	for (char16& c : name)
		if (c == u'/' || c == u'*' || c == u'?' || c == u'\\' || c < 0x20)
			c = u'_';
	// These two name folders, not files. Cleared, they send the caller on to its next choice of
	// name.
	if (name == u"." || name == u"..")
		name.clear ();
	if (name.size () > 1024)
		name.resize (1024);
	return name;
}

std::u16string bounceTextOf (const char16* text)
{
	return text ? std::u16string (text) : std::u16string ();
}

/** The registered audio file type of the record extension, else the first one. */
bool bounceFileType (FFileType& type)
{
	// "wav" is wanted only when no record extension function is installed.
	const std::u16string wanted =
	    MAudioEditMethods::fileWork ().recordExtension ? MAudioEditMethods::fileWork ().recordExtension () : u"wav";
	AudioFile probe;
	FFileType candidate;
	bool found = false;
	for (int32 i = 0; i < probe.getFileTypeCount (); i++)
		if (probe.getFileType (i, candidate))
		{
			if (!found)
				type = candidate;
			found = true;
			if (candidate.getShortExtension ().compare (ConstString (wanted.c_str ()), -1, 1) == 0)
			{
				type = candidate;
				return true;
			}
		}
	// False means that no type could be read at all; the caller then leaves the path without a
	// type or extension.
	return found;
}

/** One track's events, in track order. */
std::vector<MEvent*> eventsOfTrack (MEvent& container)
{
	std::vector<MEvent*> events;
	MDataNode* node = container.getChildNode ();
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MEvent* child = node->childAt (i))
			events.push_back (child);
	return events;
}

} // namespace

// Checks and collects first, and with testOnly returns before anything is changed. Otherwise it
// fills a request for bounceTracks, commits what that prepared as one action and selects the new
// events.
bool MAudioEditMethods::bounceSelection (MEditUnit& unit, GAction& action, bool testOnly, bool simple)
{
	GSelection* selection = unit.getSelection ();
	MEditContext* current = unit.getContext ();
	MRoot* root = unit.getContextRoot ();
	IMediumPoolLink* pool = root ? borrowFace<IMediumPoolLink> (root->getPoolObject ()) : nullptr;
	if (!unit.getView () || !selection || !current || !root || !pool)
		return false;
	BounceRequest request;
	MAudioCandidates candidates;
	if (selection->getKind () != GSelection::kObjects)
	{
		readRangeSelection (unit, candidates);
		// Written as a negated comparison, this refuses an empty range, a reversed one and one
		// whose bounds are not numbers.
		if (!candidates.hasRange || !(candidates.rangeEnd > candidates.rangeStart))
			return false;
		request.range = true;
		request.rangeStart = candidates.rangeStart;
		request.rangeEnd = candidates.rangeEnd;
	}
	if (!collectAudioCandidates (unit, candidates, false, kNoFallback) || candidates.pairs.count () == 0)
		return false;
	if (testOnly)
		return true;
	for (int32 i = 0; i < candidates.pairs.count (); i++)
	{
		MEvent* event = candidates.pairs.getEvent (i);
		MEditContext* context = candidates.pairs.getContext (i);
		if (event)
			request.events.push_back (event);
		// Each track context is listed once however many of its events are chosen, or the track
		// would be bounced again for each. Events of a locked track stay in the request, but with
		// their context left out they are not bounced.
		auto* track = context ? FCast<MAudioTrackEvent> (context->getContainer ()) : nullptr;
		if (track && !track->isLocked () &&
		    std::find (request.tracks.begin (), request.tracks.end (), context) == request.tracks.end ())
			request.tracks.push_back (context);
	}
	// 1 replaces without asking; -1 lets bounceTracks ask when the first track is done.
	request.replaceChoice = simple ? 1 : -1;
	MCommandPreparer preparer (root);
	std::vector<MEvent*> placed;
	const bool done = bounceTracks (request, preparer, nullptr, &placed);
	// The commit does not depend on the result: if the third track fails, the replacements
	// prepared for the first two still take effect.
	preparer.commitWithAction (&action, bounceText (u"Bounce Selection"));
	// The new events are in their tracks now: they make the selection.
	if (!placed.empty () && selection->getKind () == GSelection::kObjects)
	{
		selection->removeAll ();
		for (MEvent* event : placed)
			if (event->getParentNode ())
				selection->add (event);
	}
	return done;
}

// Works through the tracks one by one and only prepares the event changes; the caller commits
// them. A track with nothing to bounce is skipped and leaves the result true, while a failure or a
// cancel ends the loop with false and keeps the tracks finished before it.
bool MAudioEditMethods::bounceTracks (BounceRequest& request, MCommandPreparer& preparer,
                                      std::vector<PAudioClip*>* createdClips, std::vector<MEvent*>* placedEvents)
{
	bool result = true;
	for (MEditContext* context : request.tracks)
	{
		MEvent* container = context ? context->getContainer () : nullptr;
		MRoot* root = context ? FCast<MRoot> (context->getRoot ()) : nullptr;
		IMediumPoolLink* pool = root ? borrowFace<IMediumPoolLink> (root->getPoolObject ()) : nullptr;
		if (!container || !root || !pool)
			continue;
		const double rate = root->getSampleRate () > 0. ? root->getSampleRate () : 44100.;

		// 1-4: the chosen events sound alone; every mute state comes back.
		std::vector<MEvent*> bounced;
		// These starting values make an empty span: if none of the track's events is chosen, end
		// stays below start and nothing is flattened.
		double start = std::numeric_limits<double>::max (), end = 0.;
		const std::vector<MEvent*> trackEvents = eventsOfTrack (*container);
		// The mute states are kept here, not in the events' remembered-mute
		// flag: that flag is stored with the event, and a bounce leaves the
		// stored events as they were.
		std::vector<bool> wasMuted;
		wasMuted.reserve (trackEvents.size ());
		for (MEvent* event : trackEvents)
		{
			// Recorded for each event before any muting, so that the index in wasMuted matches the
			// one in trackEvents when the states are put back.
			wasMuted.push_back (event->isMuted ());
			if (std::find (request.events.begin (), request.events.end (), event) != request.events.end ())
			{
				bounced.push_back (event);
				start = std::min (start, context->getGlobalStart (event));
				end = std::max (end, context->getGlobalEnd (event));
			}
			else
				event->setMuted (true);
		}
		// A range sets the length of the file even where the chosen events begin later or end
		// earlier; the gaps become silence.
		if (request.range)
		{
			start = request.rangeStart;
			end = request.rangeEnd;
		}
		PEventQueue queue;
		bool flattened = false;
		if (!bounced.empty () && end > start)
		{
			// The collector passes over muted events, which is why the others were muted above.
			// The shift by -start makes the segment times count from the beginning of the new
			// file.
			MAudioCollector collector (MAudioCollector::kSkipMuted, rate);
			flattened = collector.collectSegments (container, *context, queue, start, end, -start);
		}
		// This must come before the check of flattened, or a track that is skipped would keep its
		// events muted.
		for (size_t i = 0; i < trackEvents.size (); i++)
			if (trackEvents[i]->isMuted () != wasMuted[i])
				trackEvents[i]->setMuted (wasMuted[i]);
		if (!flattened)
			continue;
		const double length = end - start;
		// Rounded to the nearest frame: 1.25 seconds at 44100 give 55125 frames.
		const int64 totalFrames = int64 (length * rate + 0.5);

		// 5: folder and name.
		IPtr<FNPath> folder = adoptPtr (pool->newAudioFolder ());
		if (!folder)
			continue;
		// The first segment that has a source stream lends its format to the file and, if the
		// track has no usable name, its file name too.
		AudioStream* format = nullptr;
		for (CmIDLink* link = queue.getFirst (); link && !format; link = link->getNext ())
			if (auto* segment = FCast<PAudioSegment> (link))
				format = segment->getSourceStream ();
		std::u16string name = bounceFileName (bounceTextOf (container->getNodeName ()));
		if (name.empty () && format && format->getStreamPath ())
		{
			String stem;
			format->getStreamPath ()->getNameWithoutExtension (stem, true);
			stem.toWideString ();
			name = bounceFileName (bounceTextOf (stem.text16 ()));
		}
		if (name.empty ())
			name = u"Bounce";
		auto path = adoptPtr (new FNPath (String (name.c_str ()), *folder, FPath::kFile));
		FFileType type;
		if (bounceFileType (type))
		{
			path->setFileType (type);
			path->setExtension (true);
		}
		// A file of that name may be one that events play: the bounce never
		// writes over it.
		path->makeUnique ();

		// 6-7: format, time of day and sync point.
		auto file = adoptPtr (new AudioFile (path.get (), true));
		// The copied format comes first, so that the project's rate and bit depth replace those of
		// the source. What is kept from it includes the channel count, which falls back to 1 when
		// there was no source.
		if (format)
			file->copyFormatFrom (*format, false);
		const int32 bits = root->getBitDepth () > 0 ? root->getBitDepth () : 24;
		file->setSampleRate (float (rate));
		file->setSampleSize (bits);
		file->setSampleFormat (bits == 32 ? 2 : 1);
		if (file->getChannelCount () <= 0)
			file->setChannelCount (1);
		const double timeOfDay = (displayTimeOffsetSource () ? displayTimeOffsetSource () () : 0.) + start;
		file->setOriginTime (rescaleTimeOfDay (rate, timeOfDay));
		int64 syncPoint = 0;
		if (!request.range && !bounced.empty ())
			if (auto* first = FCast<MAudioEvent> (bounced.front ()))
			{
				const double clipRate = first->getClip () && first->getClip ()->getSampleRate () > 0.f
				                            ? double (first->getClip ()->getSampleRate ())
				                            : rate;
				// The snap point of the first bounced event becomes the file's sync point. With
				// the bounce starting at 2 s and a snap point 24000 frames into a 48000 Hz clip,
				// snap is 2.5 s and the sync point 120000 - 96000 = 24000. A snap point outside
				// the span leaves it at 0.
				const double snap = context->getGlobalStart (first) + first->getSnapPoint () / clipRate;
				if (snap >= start && snap < end)
					syncPoint = int64 (snap * rate + 0.5) - int64 (start * rate + 0.5);
			}
		file->setIntAttribute ("AudioSyncpoint", std::max<int64> (syncPoint, 0), false);

		// 8: room on the disk.
		const int64 frameBytes = std::max<int64> (int64 (file->getChannelCount ()) * ((bits + 7) / 8), 1);
		uint64 freeBytes = 0;
		// When the volume cannot tell its free space, the bounce goes ahead.
		if (FNFileSystem::instance ().getVolumeSpace (*folder, &freeBytes, nullptr) &&
		    freeBytes < uint64 (totalFrames) * uint64 (frameBytes) + 2048)
		{
			bounceAlert (u"There is not enough disk space for this operation!", AlertKind::kWarning);
			result = false;
			break;
		}

		// 9-11: the file, segment by segment.
		AudioAccessStream* sampleStream = file->createSampleStream (kAudioOpenReadWrite);
		if (!sampleStream)
		{
			bounceAlert (u"The bounce file could not be created!", AlertKind::kWarning);
			result = false;
			break;
		}
		// The progress dialog is given a pointer to cancelled, so the flag is declared outside the
		// block and outlives the dialog.
		bool cancelled = false, failed = false;
		{
			String fileName (path->getName ());
			fileName.toWideString ();
			std::unique_ptr<UProgressHook> progress;
			if (request.showProgress && length > 5.)
			{
				progress = makeProgressDialog (bounceText (u"Writing file..."), fileName.text16 ());
				progress->setCancelFlag (&cancelled);
				progress->begin ();
				progress->setMinimum (0);
				// The dialog counts in 32 bits. At 48000 Hz the limit is reached after about 12.4
				// hours, and from there the bar stays full while the writing goes on.
				progress->setMaximum (int32 (std::min<int64> (totalFrames, INT32_MAX)));
				progress->setValue (0);
			}
			// The writer lives only in this inner block, so it is gone before the file is finished
			// or deleted below.
			AudioAccessor writer (sampleStream, true, true);
			constexpr int32 kBlock = 10000;
			bool floating = false;
			// Asked anew for each block, because the switch to float further down changes the
			// frame size while the loop runs.
			auto frameSize = [&writer] { return size_t (std::max<int16> (writer.getFrameSize (), 1)); };
			// Eight-bit samples in format 0 are unsigned, so their silence is the middle value
			// 128; elsewhere it is zero.
			auto silenceByte = [&writer] {
				return writer.getSampleFormat () == 0 && writer.getBitsPerSample () == 8 ? uint8 (128) : uint8 (0);
			};
			std::vector<uint8> buffer;
			int64 position = 0, done = 0;
			// Fills from the current position up to the given frame and does nothing when that
			// frame has been reached already.
			auto writeSilence = [&] (int64 until) {
				while (!failed && position < until)
				{
					const int32 count = int32 (std::min<int64> (kBlock, until - position));
					buffer.assign (size_t (count) * frameSize (), silenceByte ());
					if (writer.writeFrames (count, buffer.data (), false) != count)
						failed = true;
					position += count;
				}
			};
			for (CmIDLink* link = queue.getFirst (); link && !failed && !cancelled; link = link->getNext ())
			{
				auto* segment = FCast<PAudioSegment> (link);
				if (!segment || !(segment->getLength () > 0.))
					continue;
				// Start and length are rounded to frames of the file: a segment at 1.5 s lasting 2
				// s covers frames 72000 to 168000 at 48000 Hz. The end is held to totalFrames so
				// that rounding cannot lengthen the file.
				const int64 from = std::max<int64> (int64 (segment->getStart () * rate + 0.5), 0);
				const int64 until = std::min (from + int64 (segment->getLength () * rate + 0.5), totalFrames);
				writeSilence (from);
				AudioStream* stream = segment->getStream ();
				if (stream && !failed)
				{
					AudioAccessor reader (stream, kAudioOpenRead, true);
					if (reader.isOpen ())
					{
						// The switch happens once, at the first segment with a gain, and holds for
						// the segments after it. The scaling below relies on it, as it treats the
						// buffer as floats.
						if (segment->gain != 1.f && !floating)
						{
							// From here on the file is processed as 32-bit float.
							writer.setSampleFormat (2);
							writer.setBitsPerSample (32);
							floating = true;
						}
						// This has to follow the switch to float: the reader fills the same buffer
						// that the writer takes, so both must agree on the sample layout.
						reader.setFormatFrom (static_cast<IAudioStreamAccessor*> (&writer));
						reader.setSampleRate (stream->getSampleRate ());
						reader.setPosition (int64 (segment->getOffset () * rate + 0.5));
						const int64 sourceEnd = stream->getFrameCount ();
						while (position < until && !failed && !cancelled)
						{
							const int64 left = sourceEnd - reader.getPosition ();
							if (left <= 0)
								break; // the source has played its last frame
							// The smallest of the block size, the rest of the segment and the rest
							// of the source, so a read does not ask for frames past either end.
							const int32 want = int32 (std::min<int64> ({kBlock, until - position, left}));
							buffer.resize (size_t (want) * frameSize ());
							const int32 got = reader.readFrames (want, buffer.data ());
							// There were source frames left, so getting none is an error and not
							// the end of the material.
							if (got <= 0)
							{
								failed = true;
								break;
							}
							if (segment->gain != 1.f)
							{
								auto* samples = reinterpret_cast<float*> (buffer.data ());
								const size_t count = size_t (got) * size_t (std::max<int16> (writer.getChannelCount (), 1));
								for (size_t i = 0; i < count; i++)
									samples[i] *= segment->gain;
							}
							if (writer.writeFrames (got, buffer.data (), false) != got)
							{
								failed = true;
								break;
							}
							// Advances by what was read, not by what was asked, so a short read is
							// made up in the next round.
							position += got;
							done += got;
							if (progress)
							{
								progress->setValue (int32 (std::min<int64> (done, INT32_MAX)));
								cancelled = cancelled || progress->isCanceled ();
							}
						}
					}
				}
				// A source that could not open (or ended early) stays silent.
			}
			// The tail brings the file to its full length even if the last segments were short or
			// had no source.
			if (!failed && !cancelled)
				writeSilence (totalFrames);
			if (progress)
			{
				progress->end ();
				progress->setCancelFlag (nullptr);
			}
		}
		queue.clear ();

		// 12: a failed or cancelled file goes.
		if (failed || cancelled)
		{
			file.reset ();
			FNFileSystem::instance ().deleteFile (*path);
			// A cancel by the user brings no message, but like an error it stops the remaining
			// tracks.
			if (failed)
				bounceAlert (u"There was a file error during bounce!\nThe function had to be canceled!", AlertKind::kWarning);
			result = false;
			break;
		}
		file->finishIfDirty (false);
		file.reset ();

		// 13: the clip in the pool.
		auto reopened = adoptPtr (new AudioFile (path.get (), false));
		if (!reopened->open ())
		{
			bounceAlert (u"There was a file error during bounce!\nThe function had to be canceled!", AlertKind::kWarning);
			result = false;
			break;
		}
		auto clip = adoptPtr (new PAudioClip (reopened.get ()));
		clip->setCheckMusicalMode (false);
		clip->markCreated ();
		clip->setRoot (root);
		if (!pool->addMediumToPool (clip.get ()))
		{
			bounceAlert (u"The bounced file could not be added to the pool!", AlertKind::kWarning);
			result = false;
			break;
		}
		clip->setOriginTime (timeOfDay);
		// The list gets plain pointers without a reference; the one held by clip ends with this
		// round of the loop.
		if (createdClips)
			createdClips->push_back (clip.get ());

		// 14: replacing the events.
		if (request.replaceChoice == -1)
			request.replaceChoice = bounceAlert (u"Replace events?", AlertKind::kQuestion, u"Replace", u"No") == 1 ? 1 : 2;
		// Without replacement the new clip stays in the pool and the track keeps its events.
		if (request.replaceChoice != 1)
			continue;
		auto* event = new MAudioEvent (clip.get ());
		context->setEventStartGlobal (event, start);
		context->setEventEndGlobal (event, end);
		// bounced cannot be empty here, since nothing would have been flattened without a chosen
		// event.
		if (auto* last = FCast<MAudioEvent> (bounced.back ()))
		{
			event->setDescriptionText (last->getDescriptionText ());
			event->setLane (last->getLane ());
		}
		// The old material is removed before the new event goes in. The new event covers the same
		// span, so clearing the range afterwards would hit it as well.
		if (request.range)
		{
			if (MEditMethods* methods = context->getContainerEditMethods ())
				methods->deleteRange (preparer, *context, false, nullptr, false, start, length);
		}
		else
			for (MEvent* old : bounced)
				preparer.removeEvent (old, context, false, true);
		preparer.insertEvent (event, context, true);
		if (placedEvents)
			placedEvents->push_back (event);
	}
	return result;
}

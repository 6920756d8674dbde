// Recording into an audio track: the take that the mixer channel writes
// becomes a clip over the record file and events on the track that grow
// with the recording; cycle passes become regions of the clip and, stacked,
// further events on lanes; the end trims or discards the take and records
// everything as one undo step of the project.
#include "audio/clips/paudioclip.h"
#include "audio/clips/paudioimage.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/audiostream.h"
#include "audio/tracks/maudiotrack.h"
#include "core/classfactory.h"
#include "core/fstring.h"
#include "model/data/iprojectsnapper.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/meditmethods.h"
#include "model/data/meventfilter.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kMoveTolerance = 0.01;
constexpr double kEndTolerance = 0.001;
// A finished take's end and offset are its segment's to the frame: the
// event grew with the transport's position, which misses the stop by a few
// frames; seconds carry rounding noise only (far under a frame).
constexpr double kExactTolerance = 1e-9;

/** The process-wide transport. */
class GlobalRecordTransport : public IRecordTransport
{
public:
	double getPosition () override
	{
		TGTransport* transport = TGTransport::current ();
		return transport ? transport->getPositionSeconds () : 0.;
	}
	bool isCycleActive () override
	{
		TGTransport* transport = TGTransport::current ();
		return transport && transport->isCycleActive ();
	}
	double getLeftLocator () override
	{
		TGTransport* transport = TGTransport::current ();
		return transport ? transport->getLeftLocator ().getValue () : 0.;
	}
	double getRightLocator () override
	{
		TGTransport* transport = TGTransport::current ();
		return transport ? transport->getRightLocator ().getValue () : 0.;
	}
};

GlobalRecordTransport globalTransport;
IRecordTransport* recordTransport = nullptr;
ITakeClipHandler* takeClipHandler = nullptr;

IRecordTransport& transport ()
{
	return recordTransport ? *recordTransport : globalTransport;
}

/** "Take %d" or "Take %d (incomplete)" with the number. */
String takeName (int32 number, bool incomplete)
{
	char8 text[64];
	std::snprintf (text, sizeof (text), incomplete ? "Take %d (incomplete)" : "Take %d", (int)number);
	String name;
	name.assign (text);
	name.toWideString ();
	return name;
}

/** One more than the highest priority among the node's children. */
int32 nextPriority (MDataNode* node)
{
	int32 highest = -1;
	if (auto* list = FCast<MListNode> (node))
		for (int32 i = 0; i < list->countChildren (); i++)
			if (MEvent* child = list->childAt (i))
				highest = std::max (highest, child->getPriority ());
	return highest + 1;
}

/** Every event but those of the take. */
class NotInTake : public MEventFilter
{
public:
	explicit NotInTake (const std::vector<MAudioEvent*>& take) : take (take) {}
	bool accept (MEvent* event) const override
	{
		return std::find (take.begin (), take.end (), event) == take.end ();
	}

private:
	const std::vector<MAudioEvent*>& take;
};

// The project snapper, made through the class registry (null where no
// editor registers it).
IPtr<IProjectSnapper> newTakeSnapper ()
{
	ClassFactory* factory = ClassFactory::instance (false);
	FUnknown* made = factory ? factory->createInstance (reinterpret_cast<const char*> (IProjectSnapper::iid.toTUID ()))
	                         : nullptr;
	IProjectSnapper* snapper = nullptr;
	if (made && made->queryInterface (IProjectSnapper::iid, reinterpret_cast<void**> (&snapper)) != kResultOk)
		snapper = nullptr;
	if (made)
		made->release ();
	return IPtr<IProjectSnapper>::adopt (snapper);
}

} // namespace

void MAudioTrack::setTakeClipHandler (ITakeClipHandler* handler)
{
	takeClipHandler = handler;
}

void MAudioTrack::setRecordTransport (IRecordTransport* value)
{
	recordTransport = value;
}

bool MAudioTrack::isRecording () const
{
	return recordContext != nullptr;
}

MAudioEvent* MAudioTrack::getPendingEvent (int32 index) const
{
	return index >= 0 && index < (int32)pendingEvents.size () ? pendingEvents[(size_t)index] : nullptr;
}

MRootLink* MAudioTrack::recordRoot () const
{
	if (trackEvent && trackEvent->getNodeOwner ())
		return trackEvent->getNodeOwner ();
	return getRoot ();
}

MDataNode* MAudioTrack::trackNode () const
{
	return trackEvent ? trackEvent->getChildNode () : nullptr;
}

void MAudioTrack::publishImageWriter (AudioImageWriter* writer)
{
	AudioImageWriter* old = nullptr;
	if (writer)
		writer->addRef ();
	{
		FGuard guard (writerLock);
		old = imageWriter;
		imageWriter = writer;
	}
	if (old)
		old->release ();
}

void MAudioTrack::insertRecorded (MAudioEvent* event)
{
	// The command takes over a reference of its own; the pending list keeps ours.
	event->addRef ();
	auto* insert = new MInsertCommand (event, trackNode ());
	if (insert->execute () && recordMacro)
		recordMacro->addCommand (insert);
	else
		insert->release ();
}

void MAudioTrack::dropRecorded (MAudioEvent* event)
{
	if (MDataNode* node = trackNode ())
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
		if (event->getParentNode () == node && node->removeChild (event))
			event->release (); // the node's reference
	}
	if (recordMacro)
		recordMacro->removeCommandsFor (event);
}

MAudioEvent* MAudioTrack::newPassEvent (PAudioClip* clip, double start, double offset, const char16* description)
{
	auto* event = new MAudioEvent (clip);
	event->setFlag4 (true);
	event->setStart (recordContext->toLocalTime (start));
	recordContext->setEventOffsetGlobal (event, offset);
	event->setPriority (nextPriority (trackNode ()));
	if (description)
		event->setDescriptionText (description);
	return event;
}

void MAudioTrack::addRegion (PAudioClip* clip, int32 number, bool incomplete, double clipStart, double length)
{
	auto* region = new MRegionMarker (takeName (number, incomplete).text16 ());
	region->setFlag4 (true);
	// Clip positions count in the clip's samples.
	const double rate = clip->getFrameCount () >= 0 ? (double)clip->getSampleRate () : 44100.;
	region->setStart (clipStart * rate);
	region->setLength (length * rate);
	region->setOrigin (transport ().getPosition () + transport ().getLeftLocator ());
	if (!clip->insertChild (region))
		region->release ();
}

bool MAudioTrack::beginRecording (IAudioSegment* take)
{
	// The take's event and clip are the model's: a segment of another maker
	// is refused like one without a stream.
	auto* segment = dynamic_cast<PAudioSegment*> (take);
	if (!segment || !segment->getStream ())
		return false;
	FGuard guard (recordLock);
	if (!pendingEvents.empty () || recordContext || !trackEvent || !trackNode ())
		return false;
	if (trackEvent->isLocked () || trackEvent->isFrozen ())
		return false;
	auto* root = dynamic_cast<MRoot*> (recordRoot ());
	MContext* context = root ? root->createEditContext (trackEvent, false) : nullptr;
	if (!context)
		return false;
	recordContext = context;
	segment->addRef ();
	recordSegment = segment;
	lastRecordedEvent = nullptr;

	auto clip = adoptPtr (new PAudioClip (segment->getStream ()));
	clip->setFlag1 (); // being recorded
	// The segment carries the take's clip back to the recording side, which
	// tells it "PostRecord" once the file is closed.
	segment->setAttachment (clip.get ());
	if (takeClipHandler)
		takeClipHandler->addTakeClip (root, clip.get ());
	recordFlags = 0;
	// The take's waveform grows while it is written: the image's live writer
	// fills its peak file from the recorded blocks.
	if (liveImages)
		if (PAudioImage* image = clip->getWaveformImage (true); image && image->openWriter ())
		{
			publishImageWriter (image->getWriter ());
			recordFlags |= kLiveImage;
		}
	passCount = 0;

	segment->resolveStart ();
	MAudioEvent* event = newPassEvent (clip.get (), segment->getStart (), 0., nullptr);
	pendingEvents.push_back (event);
	trackEvent->setFlag4 (true);

	recordMacro = root->getRecordMacro (true);
	insertRecorded (event);

	const int32 mode = audioRecordMode;
	if (transport ().isCycleActive () && mode != 2)
		recordFlags |= kStacked;
	if (mode != 2)
	{
		laneHandler = new MLaneRecordHandler;
		laneHandler->init (recordContext, (recordFlags & kStacked) != 0, segment->getStart (),
		                   transport ().getRightLocator ());
		event->setLane (laneHandler->getCurrentLane ());
	}
	return true;
}

bool MAudioTrack::shiftRecording (double delta)
{
	FGuard guard (recordLock);
	if (!recordContext)
		return false;
	for (MAudioEvent* event : pendingEvents)
		recordContext->setEventOffsetGlobal (event, recordContext->getGlobalOffset (event) + delta);
	return true;
}

bool MAudioTrack::addRecordedSamples (const float* samples, int32 frames)
{
	// Never recordLock: the main thread holds it around model work, and the
	// thread writing the take must not wait for that.
	AudioImageWriter* writer = nullptr;
	{
		FGuard guard (writerLock);
		writer = imageWriter;
		if (writer)
			writer->addRef ();
	}
	if (writer)
	{
		writer->addSamples (samples, frames);
		writer->release ();
	}
	return true;
}

bool MAudioTrack::updateRecording ()
{
	FGuard guard (recordLock);
	if (pendingEvents.empty () || !recordContext)
		return true;
	MAudioEvent* first = pendingEvents.front ();
	PAudioClip* clip = first->getClip ();
	// The first clip frame whose peaks came since the last update (-1 none).
	int64 newPeaks = -1;
	if ((recordFlags & kLiveImage) && clip)
	{
		int64 from = 0, to = 0;
		AudioImageWriter* writer = imageWriter;
		if (writer && writer->getNewRange (from, to))
		{
			newPeaks = from;
			clip->markChanged (2 | 0x10000);
			clip->notifyChanged (1);
		}
	}
	if (channel && channel->isRecordStartPending ())
		return false;
	if (clip)
		clip->checkFrameCount ();
	MContext& context = *recordContext;
	const double now = transport ().getPosition ();
	MAudioEvent* current = pendingEvents.back ();
	const double end = context.getGlobalEnd (current);
	if (std::fabs (end - now) < kMoveTolerance)
		return true;
	MDataNode* node = trackNode ();
	if (transport ().isCycleActive () && end > now)
	{
		// The transport jumped back to the cycle start: one pass is done.
		passCount++;
		const double left = transport ().getLeftLocator ();
		const double right = transport ().getRightLocator ();
		const double start = context.getGlobalStart (current);
		context.setEventEndGlobal (current, right);
		const double pass = start <= left ? right - left : right - start;
		if (passCount == 1 && start < left)
		{
			// The take began before the cycle: its lead-in stays an event of its own.
			const double offset = context.getGlobalOffset (current);
			context.setEventEndGlobal (current, left);
			MAudioEvent* cycled = newPassEvent (clip, left, offset + (left - start), nullptr);
			cycled->setLane (current->getLane ()); // the first pass, on the take's lane
			context.setEventEndGlobal (cycled, right);
			pendingEvents.push_back (cycled);
			insertRecorded (cycled);
			current = cycled;
		}
		addRegion (clip, passCount, false, context.getGlobalOffset (current), right - left);
		if (recordFlags & kStacked)
		{
			if (passCount == 1)
				current->setDescriptionText (takeName (1, false).text16 ());
			MAudioEvent* next = newPassEvent (clip, left, context.getGlobalOffset (current) + pass,
			                                  takeName (passCount + 1, false).text16 ());
			if (laneHandler)
				next->setLane (laneHandler->nextLane ());
			context.setEventEndGlobal (next, now);
			pendingEvents.push_back (next);
			insertRecorded (next);
		}
		else
		{
			current->setDescriptionText (takeName (passCount + 1, false).text16 ());
			if (context.getGlobalStart (current) > left)
				context.trimEventStart (current, left);
			context.setEventOffsetGlobal (current, context.getGlobalOffset (current) + pass);
			context.setEventEndGlobal (current, now);
		}
		trackEvent->extendChangedRange (left, right);
		if (node)
			node->markChanged (2);
		return true;
	}
	if (now > end)
	{
		context.setEventEndGlobal (current, now);
		trackEvent->extendChangedRange (end, now);
		// The views redraw the stretch the take grew over, from where its
		// new peaks begin when they reach back before the old end; peaks
		// of an earlier pass's event leave them to redraw as for any change.
		double from = end;
		const float rate = clip ? clip->getSampleRate () : 0.f;
		if (newPeaks >= 0 && rate > 0.f)
			from = std::min (end, context.getGlobalContentOrigin (current) + double (newPeaks) / rate);
		if (node && from >= context.getGlobalStart (current))
			node->markGrown (from, now, clip);
		else if (node)
			node->markChanged (2);
	}
	return true;
}

bool MAudioTrack::endRecording (IAudioSegment* take)
{
	FGuard guard (recordLock);
	const bool broken = take == nullptr;
	// A segment of another maker began no take here (beginRecording refuses them).
	auto* segment = dynamic_cast<PAudioSegment*> (take);
	if (!broken && !segment)
		return false;
	if (broken)
	{
		if (!recordSegment)
			return false;
		segment = recordSegment;
		// The take ends where the transport stands.
		if (recordContext)
			segment->setLength (std::max (0., transport ().getPosition () - segment->getStart ()));
	}
	IPtr<PAudioSegment> keep = IPtr<PAudioSegment>::share (segment);
	finishTake (segment, broken);
	resetTake ();
	return true;
}

void MAudioTrack::finishTake (PAudioSegment* segment, bool broken)
{
	if (pendingEvents.empty () || !recordContext)
		return;
	MContext& context = *recordContext;
	MDataNode* node = trackNode ();
	for (MAudioEvent* event : pendingEvents)
		event->setFlag4 (false);
	trackEvent->setFlag4 (false);
	if (node)
		node->markChanged (2);
	MAudioEvent* first = pendingEvents.front ();
	PAudioClip* clip = first->getClip ();
	publishImageWriter (nullptr);
	if (clip)
	{
		// The file is closed: its frames are final, and the live peaks become
		// the complete peak file (a take that does not match is built again).
		clip->checkFrameCount ();
		if (PAudioImage* image = clip->getWaveformImage (false))
			image->closeWriter (true);
	}

	bool discard = broken;
	bool emptyClip = false;
	double takeStart = segment->getStart ();
	double takeLength = segment->getLength ();
	if (!broken && clip)
	{
		clip->checkFrameCount ();
		const int64 frames = clip->getFrameCount ();
		if (frames <= 0)
			discard = emptyClip = true;
		else
		{
			const double real = context.toGlobalLength (first, (double)frames) - segment->getOffset ();
			if (real < takeLength - kExactTolerance)
				takeLength = std::max (0., real);
		}
	}
	if (!discard)
	{
		// The clip's origin: where the record file begins in the project.
		clip->setOriginTime (transport ().getDisplayOffset () + takeStart - segment->getOffset ());
		// Every cycle pass jumped back by the cycle's length: the recorded
		// length alone would put the end that many cycles past the locators.
		const double left = transport ().getLeftLocator ();
		const double right = transport ().getRightLocator ();
		const bool cycling = transport ().isCycleActive () && passCount > 0;
		const double takeEnd = takeStart + takeLength - (cycling ? passCount * (right - left) : 0.);
		MAudioEvent* last = pendingEvents.back ();
		if (std::fabs (context.getGlobalEnd (last) - takeEnd) >= kExactTolerance)
			context.setEventEndGlobal (last, takeEnd);
		const double shift = segment->getOffset () - context.getGlobalOffset (first);
		if (std::fabs (shift) >= kExactTolerance)
			for (MAudioEvent* event : pendingEvents)
				context.setEventOffsetGlobal (event, context.getGlobalOffset (event) + shift);
		snapTakeToGrid (clip, takeStart - segment->getOffset (), takeStart, takeLength);

		if (transport ().isCycleActive () && right > takeStart && right < takeStart + takeLength)
		{
			const double cycle = right - left;
			const double lastPass = takeEnd - left;
			trackEvent->extendChangedRange (left, right);
			if (lastPass < cycle - 0.05)
				addRegion (clip, passCount + 1, true, context.getGlobalOffset (last), lastPass);
			if (lastPass < 0.5 * cycle && lastPass < 5. && takeLength > cycle)
			{
				MAudioEvent* before = pendingEvents.size () >= 2 ? pendingEvents[pendingEvents.size () - 2] : nullptr;
				if (before && context.getGlobalStart (before) >= left - kEndTolerance)
				{
					// A short last pass of a stacked take goes.
					dropRecorded (last);
					pendingEvents.pop_back ();
					last->release ();
				}
				else if (context.getGlobalOffset (last) > cycle)
				{
					// The last event takes the previous pass back.
					last->setDescriptionText (takeName (passCount, false).text16 ());
					context.setEventEndGlobal (last, right);
					context.setEventOffsetGlobal (last, context.getGlobalOffset (last) - cycle);
				}
			}
		}
		else if (node)
		{
			IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kWrite));
			node->childChanged (first, true);
		}
		if (node && audioRecordMode != 0 && !pendingEvents.empty ())
			replaceUnderTake (takeStart);
		if (node)
		{
			node->markChanged (3);
			node->postChange ();
		}
	}
	else
	{
		// The take leaves no event; a clip without frames leaves the pool too.
		for (MAudioEvent* event : pendingEvents)
		{
			dropRecorded (event);
			event->release ();
		}
		pendingEvents.clear ();
		if (emptyClip && takeClipHandler && clip)
			takeClipHandler->removeTakeClip (recordRoot (), clip);
	}
}

void MAudioTrack::snapTakeToGrid (PAudioClip* clip, double fileStart, double takeStart, double takeLength)
{
	if (!clip || !recordContext)
		return;
	auto* root = dynamic_cast<MRoot*> (recordRoot ());
	IPtr<IProjectSnapper> snapper = root ? newTakeSnapper () : nullptr;
	if (!snapper || !snapper->attach (static_cast<IProject2*> (root)))
		return;
	// The clip's sync point: the first grid position of the take.
	const double grid = snapper->snap (true, takeStart);
	if (grid < takeStart + takeLength)
	{
		clip->setSyncPoint (std::llround ((grid - fileStart) * clip->getSampleRate ()));
		clip->writeSyncPointToFile ();
	}
	// Each event's snap point: the first grid position in it.
	MContext& context = *recordContext;
	for (MAudioEvent* event : pendingEvents)
	{
		const double position = snapper->snap (true, context.getGlobalStart (event));
		if (context.getGlobalEnd (event) > position)
			event->setClipSnapPoint (context.toContentTime (event, position));
	}
}

void MAudioTrack::resetTake ()
{
	publishImageWriter (nullptr);
	// A take that ended without finishing lets its live writer go.
	if (!pendingEvents.empty ())
		if (PAudioClip* clip = pendingEvents.front ()->getClip ())
			if (PAudioImage* image = clip->getWaveformImage (false))
				image->closeWriter (false);
	delete laneHandler;
	laneHandler = nullptr;
	lastRecordedEvent = pendingEvents.empty () ? nullptr : pendingEvents.back ();
	if (lastRecordedEvent)
		lastRecordedEvent->setSelected (true);
	for (MAudioEvent* event : pendingEvents)
		event->release ();
	pendingEvents.clear ();
	if (recordMacro)
	{
		// The take's commands become one step of the project's history.
		if (auto* root = dynamic_cast<MRoot*> (recordRoot ()))
			root->releaseRecordMacro (recordMacro);
		else
			recordMacro->release ();
		recordMacro = nullptr;
	}
	if (recordSegment)
	{
		recordSegment->release ();
		recordSegment = nullptr;
	}
	if (recordContext)
	{
		recordContext->release ();
		recordContext = nullptr;
		// Muted while it recorded: the track leaves its channel now.
		if (trackEvent)
			trackEvent->leaveChannelIfMuted ();
	}
	recordFlags &= ~kStacked;
}

void MAudioTrack::replaceUnderTake (double takeStart)
{
	// What lay under the take goes, cut at its edges; the take stays.
	auto* root = dynamic_cast<MRoot*> (recordRoot ());
	MDataNode* node = trackNode ();
	if (!root || !node || !recordContext || !recordMacro)
		return;
	double latestEnd = takeStart;
	for (MAudioEvent* event : pendingEvents)
		latestEnd = std::max (latestEnd, recordContext->getGlobalEnd (event));
	if (!(latestEnd > takeStart))
		return;
	NotInTake filter (pendingEvents);
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	accessor->setFilter (&filter);
	MCommandPreparer preparer (root);
	MEditMethods* methods = trackEvent->getEditMethods ();
	methods->deleteRange (preparer, *recordContext, false, accessor.get (), false, takeStart, latestEnd - takeStart);
	accessor = nullptr;
	MMacroCommand* replace = preparer.isEmpty () ? nullptr : preparer.getMacro ();
	if (!replace)
		return;
	replace->addRef ();
	if (replace->execute ())
		recordMacro->addCommand (replace);
	else
		replace->release ();
}

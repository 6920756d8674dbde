// What an audio track takes from a drop or a paste (canAccept), the events
// it makes of dropped clips, regions and audio file paths (makeInsertable),
// a clip dropped on an event (replaceMedia), the length shuffle editing
// counts for crossfaded events and the audio editable test. The edit unit's
// transfer (paste), the track list's file drop and the project window's
// media insert ask these through the track's edit methods. Main thread.
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/clips/pregionclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudiopart.h"
#include "audio/events/mregionmarker.h"
#include "audioformats/files/audiofile.h"
#include "audio/tracks/maudiotrack.h"
#include "core/queryface.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/mcontext.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "storage/fpath.h"
#include "values/interfaceservices.h"
#include "components/applicationservices.h"

#include <algorithm>

namespace
{

/** The object's FObject (borrowed: the caller's reference holds it). */
FObject* dropObjectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk)
		return nullptr;
	if (object)
		object->release ();
	return object;
}

/** What a dropped object stands for: a clip (held) and the region of it. */
struct DroppedClip
{
	IPtr<PAudioClip> clip;
	IPtr<PRegionClip> region;
};

/** A path of an audio file as a new clip; null for anything else. */
IPtr<PAudioClip> clipOfPath (FPath* path)
{
	if (!path || !isAudioFilePath (path, true))
		return {};
	return adoptPtr (new PAudioClip (path));
}

/** A region stands for its clip, a clip for itself, a path (or what the
 * converter registry turns into one) for a new clip of its file. */
DroppedClip droppedClipOf (FUnknown* unknown)
{
	DroppedClip dropped;
	FObject* object = dropObjectOf (unknown);
	if (!object)
		return dropped;
	if (auto* region = FCast<PRegionClip> (object))
	{
		if (auto* clip = FCast<PAudioClip> (region->getClip ()))
		{
			dropped.clip = IPtr<PAudioClip>::share (clip);
			dropped.region = IPtr<PRegionClip>::share (region);
		}
		return dropped;
	}
	if (auto* clip = FCast<PAudioClip> (object))
	{
		dropped.clip = IPtr<PAudioClip>::share (clip);
		return dropped;
	}
	if (auto* path = FCast<FPath> (object))
	{
		dropped.clip = clipOfPath (path);
		return dropped;
	}
	if (FCast<MEvent> (object))
		return dropped; // events are moved, never converted
	if (auto convert = interfaceServices ().convertObject)
	{
		IPtr<CmObject> converted = IPtr<CmObject>::adopt (convert (static_cast<CmObject*> (object), "FPath"));
		dropped.clip = clipOfPath (converted ? FCast<FPath> (converted.get ()) : nullptr);
	}
	return dropped;
}

bool clipInTrash (PAudioClip& clip)
{
	IMediumPoolLink* pool = clip.getPoolLink ();
	return pool && pool->isMediumInTrash (&clip);
}

} // namespace

bool MAudioEditMethods::canAccept (FUnknown* object, MContext& context)
{
	FObject* found = dropObjectOf (object);
	if (!found)
		return false;
	if (FCast<MAudioEvent> (found) || FCast<MAudioPartEvent> (found))
		return true;
	DroppedClip dropped = droppedClipOf (object);
	return dropped.clip && !clipInTrash (*dropped.clip);
}

bool MAudioEditMethods::adoptClipAttributes (MEvent* trackEvent, FUnknown* clip)
{
	auto* track = FCast<MAudioTrackEvent> (trackEvent);
	auto* audioClip = FCast<PAudioClip> (dropObjectOf (clip));
	AudioFile* file = audioClip ? audioClip->getPlainFile () : nullptr;
	if (!track || !file)
		return false;
	return track->adoptFileAttributes (file->getMediaAttributes ());
}

FUnknown* MAudioEditMethods::makeInsertable (MContext& context, FUnknown* object, double time)
{
	if (FCast<MEvent> (dropObjectOf (object)))
		return MEditMethods::makeInsertable (context, object, time);
	DroppedClip dropped = droppedClipOf (object);
	if (!dropped.clip || clipInTrash (*dropped.clip))
		return nullptr;

	// Into the project's pool (a clip of the pool already is found there).
	auto* root = FCast<MRoot> (context.getRoot ());
	IMediumPoolLink* pool = root ? borrowFace<IMediumPoolLink> (root->getPoolObject ()) : nullptr;
	const double rateBefore = dropped.clip->getSampleRate ();
	if (pool && !pool->addMediumToPool (dropped.clip.get ()))
		return nullptr;
	const double rate = dropped.clip->getSampleRate ();

	auto* event = new MAudioEvent (dropped.clip.get ());
	context.setEventStartGlobal (event, time);
	if (PRegionClip* region = dropped.region.get ())
	{
		if (rateBefore > 0. && rate > 0. && rate != rateBefore)
			region->scaleByRates (rateBefore, rate);
		// Event times count clip samples: the region's frames as they are.
		const double start = double (region->getStart ());
		event->setOffset (start);
		event->setLength (double (region->getLength ()));
		if (MRegionMarker* marker = region->getRegion ())
		{
			if (marker->getName () && marker->getName ()[0])
				event->setDescriptionText (marker->getName ());
			const double snap = marker->getSnapPoint (true) - marker->getStart ();
			if (snap > 0. && snap < double (region->getLength ()))
				event->setSnapPoint (snap);
		}
		// Within the clip's audio: the offset before its end, the end no later.
		const double frames = double (dropped.clip->getFrameCount ());
		if (frames > 0.)
		{
			event->setOffset (std::clamp (event->getOffset (), 0., frames));
			event->setLength (std::clamp (event->getLength (), 0., frames - event->getOffset ()));
		}
	}
	else
	{
		const int64 frames = dropped.clip->getFrameCount ();
		context.setEventLengthGlobal (event, rate > 0. && frames > 0 ? double (frames) / rate : 0.);
	}
	return static_cast<FObject*> (event);
}

double MAudioEditMethods::getEditLength (MContext& context, MEvent* event, CmContainer* events)
{
	const double base = MEditMethods::getEditLength (context, event, events);
	auto* audio = FCast<MAudioEvent> (event);
	MAudioEvent* next = audio ? audio->getNextCrossfadePartner () : nullptr;
	if (!next || !events || !events->contains (next))
		return base;
	return std::min (base, std::max (0., next->getStart () - audio->getStart ()));
}

bool MAudioEditMethods::isEditable (MEvent* event)
{
	if (!MEditMethods::isEditable (event) || !event->isEditable ())
		return false;
	auto* audio = FCast<MAudioEvent> (event);
	PAudioClip* clip = audio ? audio->getClip () : nullptr;
	return !clip || clip->isFileUsable ();
}

namespace
{

const char16* replaceText (const char16* text)
{
	return translateSourceText (text);
}

/** "All" 1, "Only this" 2, "Cancel" 3, closed 0. */
int32 askReplaceAll ()
{
	const char16* message = replaceText (u"Do you want to modify all events that refer to the same audio material?");
	const char16* all = replaceText (u"All");
	const char16* only = replaceText (u"Only this");
	const char16* cancel = replaceText (u"Cancel");
	MAudioEditMethods::FileWork& work = MAudioEditMethods::fileWork ();
	if (work.ask)
		return work.ask (message, all, only, cancel, nullptr);
	return runAlert (message, AlertKind::kQuestion, all, only, cancel);
}

} // namespace

bool MAudioEditMethods::replaceMedia (MCommandPreparer& preparer, MEvent* event, FUnknown* media)
{
	if (MEditMethods::replaceMedia (preparer, event, media))
		return true;
	auto* audio = FCast<MAudioEvent> (event);
	FObject* object = dropObjectOf (media);
	auto* clip = object && !FCast<MEvent> (object) ? FCast<PAudioClip> (object) : nullptr;
	MDataNode* node = audio ? audio->getParentNode () : nullptr;
	if (!audio || !clip || !node)
		return false;
	MRoot* root = preparer.getRoot ();
	IMediumPoolLink* pool = root ? borrowFace<IMediumPoolLink> (root->getPoolObject ()) : nullptr;
	if (pool && !pool->addMediumToPool (clip))
		return false;

	std::vector<MAudioEvent*> targets {audio};
	if (PAudioClip* current = audio->getClip ())
	{
		const std::vector<MAudioEvent*> users = projectEventsOf (*current);
		if (users.size () > 1)
		{
			const int32 answer = askReplaceAll ();
			if (answer == 1)
				targets = users;
			else if (answer != 2)
				return true; // cancelled: nothing changes
		}
	}
	for (MAudioEvent* target : targets)
		if (target->getClip () != clip && target->getParentNode ())
			preparer.addCommand (new MAudioClipReplaceCommand (target, target->getParentNode (), clip));
	return true;
}

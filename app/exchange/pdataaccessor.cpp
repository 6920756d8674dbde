/*
 * Gives an import or export filter access to the project through opaque handles, which the owning
 * project accessor turns into model objects and back. An accessor works in one of two modes: over
 * a model event list, where events can be read and edited, or, without a list, over playback
 * segments whose times are in seconds. Times cross the interface as records that are converted to
 * and from the event's own domain through the edit context. The accessor registers with its owner
 * on construction, and once detached it resolves no handle, so calls that need one fail or answer
 * with defaults. Audio can be handed out as it is or rendered to a new file for fades, crossfades
 * and segments.
 */
#include "app/exchange/pdataaccessor.h"

#include "app/exchange/accessortime.h"
#include "app/exchange/exchangetext.h"
#include "app/exchange/pprojectaccessor.h"
#include "audio/clips/paudioclip.h"
#include "audio/commands/mcrossfadecommands.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "objects/tarray.h"
#include "pool/ppool.h"
#include "transport/time/ttime.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Each type record names its base class. The accessor relies on that kinship: a consolidated
// segment must also pass as a PEvent in the time getters.
MetaClass PConsolidatedSegment::metaClass ("PConsolidatedSegment", nullptr, nullptr, &PEvent::metaClass, 0);
MetaClass AudioConsolidatedStream::metaClass ("AudioConsolidatedStream", nullptr, nullptr, &AudioProcessingStream::metaClass, 0);

// ---- MInsideRangeFilter ----

MInsideRangeFilter::MInsideRangeFilter (double start, double end, MEditContext* context)
: start (start), end (end), context (context)
{
	// The filter shares the context, so it keeps its own reference for its lifetime and gives it
	// back in the destructor.
	if (context)
		context->addRef ();
}

MInsideRangeFilter::~MInsideRangeFilter ()
{
	if (context)
		context->release ();
}

bool MInsideRangeFilter::accept (MEvent* event) const
{
	if (!event || !context)
		return false;
	// The event must lie wholly inside the range, with both bounds included. For a range of 10 to
	// 20, an event from 10 to 20 passes while one from 19 to 21 does not.
	return context->getGlobalStart (event) >= start && context->getGlobalEnd (event) <= end;
}

// ---- parameters ----

PExportParameters::PExportParameters () = default;

PExportParameters::~PExportParameters ()
{
	// Going through the setter with null gives back the reference held on the last type.
	setTargetFileType (nullptr);
}

void PExportParameters::setTargetFileType (FFileType* type)
{
	// The new type is counted before the old one is released, so setting the type that is already
	// held cannot drop its last reference in between.
	if (type)
		type->addRef ();
	if (targetFileType)
		targetFileType->release ();
	targetFileType = type;
}

// ---- consolidated segments and streams ----

PConsolidatedSegment::PConsolidatedSegment (const PConsolidatedSegment& other)
: PEvent (other), volume (other.volume), fadesRendered (other.fadesRendered)
{
	// The copy shares the stream with the original but counts a reference of its own, which its
	// own destructor returns.
	setStream (other.stream);
}

PConsolidatedSegment::~PConsolidatedSegment ()
{
	setStream (nullptr);
}

void PConsolidatedSegment::setStream (AudioStream* value)
{
	// Count first, release second, for the same reason as in setTargetFileType: both may be the
	// same stream.
	if (value)
		value->addRef ();
	if (stream)
		stream->release ();
	stream = value;
}

AudioConsolidatedStream::AudioConsolidatedStream (AudioStream* source, int64 startFrame, int64 frameCount)
: AudioProcessingStream (source, startFrame, frameCount)
{
}

// ---- PDataAccessor ----

namespace {

/** Fills a copy-free view of a curve rescaled into 0..1 on both axes. */
double dataAccessorUnit (double value, double low, double high)
{
	// Maps low..high onto 0..1: a value of 50 between 0 and 200 gives 0.25. An empty or reversed
	// range gives 0 instead of a division by zero.
	return high > low ? (value - low) / (high - low) : 0.;
}

bool dataAccessorFinite (double value)
{
	return std::isfinite (value);
}

/** The model event a playback segment plays (not counted), or null. */
MEvent* dataAccessorSourceEvent (PEvent* segment)
{
	FUnknown* source = segment ? segment->getSourceObject () : nullptr;
	FObject* object = nullptr;
	if (!source || source->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	// The reference gained from queryInterface is returned at once, so the result is borrowed and
	// lives only as long as something else, such as the segment, keeps the source alive. A source
	// that is no MEvent yields null.
	object->release ();
	return FCast<MEvent> (object);
}

} // namespace

// Takes over the caller's references to context and list: nothing is counted here, yet detach
// releases both. The parameter objects are only borrowed and must outlive the attached accessor. A
// null list selects segment mode.
PDataAccessor::PDataAccessor (MEditContext* context, MAccessor* eventList, PExportParameters* exportParameters,
                              PImportParameters* importParameters)
: context (context), eventList (eventList), exportParameters (exportParameters), importParameters (importParameters)
{
	// The range filter is placed on the list itself, where countEvents asks for it. Child
	// accessors receive the same export parameters, so nested lists are filtered too.
	if (eventList && exportParameters && exportParameters->rangeFilter)
		eventList->setFilter (exportParameters->rangeFilter);
	// Without a current project accessor there is no handle table to work with, so the new object
	// is detached immediately and drops what it was given.
	owner = PProjectAccessor::current ();
	if (owner)
		owner->enterDataAccessor (this);
	else
		detach ();
}

PDataAccessor::~PDataAccessor ()
{
	detach ();
}

void PDataAccessor::detach ()
{
	// Detaching happens once, whether the owner, the constructor or the destructor asks for it.
	// The flag is raised before the owner is told, so a nested call ends here.
	if (detached)
		return;
	detached = true;
	if (owner)
	{
		owner->leaveDataAccessor (this);
		owner = nullptr;
	}
	if (eventList)
	{
		eventList->release ();
		eventList = nullptr;
	}
	if (context)
	{
		context->release ();
		context = nullptr;
	}
	// Segments and produced files are counted, so clearing the lists lets go of them. The accessor
	// object itself may live on as an empty shell while a filter still holds it.
	segments.clear ();
	producedFiles.clear ();
	exportParameters = nullptr;
	importParameters = nullptr;
}

tresult PDataAccessor::queryInterface (const TUID iid, void** obj)
{
	if (!obj)
		return kInvalidArgument;
	// All of these ids lead to the same pointer, and the added reference belongs to the caller.
	if (FUnknown::iid.equals (iid) || IDataAccessor::iid.equals (iid) || IDataAccessor2::iid.equals (iid) ||
	    IDataAccessor3::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IDataAccessor3*> (this);
		return kResultOk;
	}
	// Other ids are passed on to the edit context while the accessor is live, so a filter can
	// reach the context's interfaces from here.
	if (live () && context)
		return context->queryInterface (iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

uint32 PDataAccessor::addRef ()
{
	return uint32 (++refCount);
}

uint32 PDataAccessor::release ()
{
	int32 left = --refCount;
	if (left > 0)
		return uint32 (left);
	// A detached shell whose count the filter drove to 0 goes as well.
	delete this;
	return 0;
}

CmObject* PDataAccessor::resolve (void* handle) const
{
	// A detached accessor resolves every handle to null. The null checks after each resolve
	// therefore cover the detached state as well as unknown handles.
	return live () ? owner->resolve (handle) : nullptr;
}

template <class T>
T* PDataAccessor::resolveAs (void* handle) const
{
	// A handle to an object of another type ends as null, just like one that is not known, so
	// callers need a single check.
	return FCast<T> (resolve (handle));
}

void* PDataAccessor::hand (CmObject* object) const
{
	// Counterpart of resolve: pointers leave the accessor only as handles from the owner's table,
	// which is also what keeps a handed out object alive during the run.
	return owner ? owner->hand (object) : nullptr;
}

MEvent* PDataAccessor::resolveEvent (void* handle) const
{
	return resolveAs<MEvent> (handle);
}

MRoot* PDataAccessor::getRoot () const
{
	return owner ? owner->getRoot () : nullptr;
}

void PDataAccessor::appendSegment (PEvent* segment)
{
	// The list adds its own reference, so the caller keeps and must release the one it has. Null
	// segments are dropped, which lets the walking code use entries unchecked.
	if (segment)
		segments.push_back (sharePtr (segment));
}

void PDataAccessor::replaceSegments (std::vector<IPtr<PEvent>>&& list)
{
	// The cursor goes back to the start because its old index refers to the list that was just
	// replaced.
	segments = std::move (list);
	segmentCursor = 0;
}

MEvent* PDataAccessor::sourceEventOf (PEvent* segment)
{
	return dataAccessorSourceEvent (segment);
}

// ---- walking ----

tresult PDataAccessor::getNext (void** object)
{
	if (!object)
		return kInvalidArgument;
	*object = nullptr;
	if (!live ())
		return kResultFalse;
	// With an event list the list keeps the walk position; in segment mode segmentCursor does.
	// Either way the end of the walk is kResultFalse with a null object.
	if (eventList)
	{
		MEvent* event = eventList->next ();
		if (!event)
			return kResultFalse;
		*object = hand (event);
		return kResultOk;
	}
	if (segmentCursor >= segments.size ())
		return kResultFalse;
	*object = hand (segments[segmentCursor++].get ());
	return kResultOk;
}

tresult PDataAccessor::reset ()
{
	if (!live ())
		return kResultFalse;
	// This call is made only to rewind the list; the event it yields is left for the next getNext.
	if (eventList)
		eventList->first ();
	segmentCursor = 0;
	return kResultOk;
}

tresult PDataAccessor::countEvents (int32* count)
{
	if (!count)
		return kInvalidArgument;
	*count = 0;
	if (!live ())
		return kResultFalse;
	if (!eventList)
	{
		*count = int32 (segments.size ());
		return kResultOk;
	}
	// The list's total can include events its filter turns away, so each one is tested. With five
	// events of which two fall outside the export range, the answer is 3.
	const int32 all = eventList->count ();
	for (int32 i = 0; i < all; i++)
		if (eventList->accepts (eventList->at (i)))
			(*count)++;
	return kResultOk;
}

tresult PDataAccessor::getTrack (void** track)
{
	if (!track)
		return kInvalidArgument;
	*track = nullptr;
	if (!live () || !context)
		return kResultFalse;
	// The context's own track event wins. Otherwise the search climbs through the parent contexts,
	// starting with this one, to the nearest container that is a track, which serves accessors
	// opened on nested events. Finding no track still answers kResultOk.
	MEvent* found = context->getTrackEvent ();
	for (MEditContext* c = context; !found && c; c = c->getParent ())
		if (MEvent* container = c->getContainer (); container && container->isTrack ())
			found = container;
	*track = hand (found);
	return kResultOk;
}

tresult PDataAccessor::createEvent (int32 kind, void** event)
{
	if (!event)
		return kInvalidArgument;
	*event = nullptr;
	if (!live () || !eventList)
		return kResultFalse;
	// The new event belongs to no list yet; the filter sets it up and then calls insertEvent. The
	// local reference ends with this method, and the handle table keeps the event alive from then
	// on.
	IPtr<MEvent> created;
	if (kind == 7)
	{
		auto* markerTrack = FCast<MMarkerTrackEvent> (context ? context->getTrackEvent () : nullptr);
		// The id is drawn from the marker track so that it differs from those in use there.
		// Outside a marker track there is nothing to number against and 0 is used.
		const int32 id = markerTrack ? nextFreePositionId (markerTrack) : 0;
		created = adoptPtr<MEvent> (new MMarkerEvent (0., nullptr, id));
	}
	else if (kind == 0)
		created = adoptPtr<MEvent> (new MAudioEvent);
	else
		return kResultFalse;
	*event = hand (created.get ());
	return kResultOk;
}

tresult PDataAccessor::getEventKind (void* object, int32* kind)
{
	if (!kind)
		return kInvalidArgument;
	// Uses the same codes as createEvent, 0 for audio and 7 for markers, and also names two kinds
	// that createEvent refuses. Playback segments count as audio. For other objects the kind is
	// left as it was.
	CmObject* o = resolve (object);
	if (FCast<MAudioEvent> (o) || FCast<PConsolidatedSegment> (o) || FCast<PAudioSegment> (o))
		*kind = 0;
	else if (o && o->isTypeOf ("MParameterEvent"))
		*kind = 3;
	else if (FCast<MMarkerEvent> (o))
		*kind = 7;
	else if (o && o->isTypeOf ("MVideoEvent"))
		*kind = 2;
	else
		return kResultFalse;
	return kResultOk;
}

tresult PDataAccessor::openChildren (void* handle, int32 access, Exchange::IDataAccessor** accessor)
{
	MEvent* event = resolveEvent (handle);
	if (!accessor || !event)
		return kResultFalse;
	*accessor = nullptr;
	// An event that offers no child list is no error of the caller: the answer is kResultFalse
	// with a null accessor.
	MAccessor* list = event->newChildAccessor (PProjectAccessor::listMode (access));
	if (!list)
		return kResultFalse;
	// The child owns the new list and the new context. That context is built on this one, which
	// gives getTrack its chain of parents to climb.
	auto* child = new PDataAccessor (new MEditContext (context, event), list, exportParameters, importParameters);
	*accessor = child;
	return kResultOk;
}

tresult PDataAccessor::insertEvent (void* handle)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !eventList || !context || !context->getDataNode ())
		return kResultFalse;
	// An event that already sits in a tree must be removed first. The container may not be put
	// into itself, and tracks cannot be inserted through this call.
	if (event->getParentNode () || event == context->getContainer () || event->isTrack ())
		return kResultFalse;
	// This reference stands for the event's place in the list; removeEvent gives the matching one
	// back.
	event->addRef ();
	auto command = adoptPtr (new MInsertCommand (event, context->getDataNode ()));
	return command->execute () ? kResultOk : kResultFalse;
}

tresult PDataAccessor::removeEvent (void* handle)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !eventList)
		return kResultFalse;
	if (!eventList->remove (event))
		return kResultFalse;
	// The list handed its reference over; the handle table keeps the event
	// alive until the run ends.
	event->release ();
	return kResultOk;
}

void PDataAccessor::eventChanged (MEvent* event, bool content)
{
	// Only a direct child of this accessor's node is reported. An event that is created but not
	// yet inserted, or one from another list, changes without a notice. The flag tells a content
	// change (mute, priority, crossfade) from a mere rename.
	if (context && context->getDataNode () && event->getParentNode () == context->getDataNode ())
		context->getDataNode ()->childChanged (event, content);
}

// ---- names ----

tresult PDataAccessor::setName (void* handle, const char16* name)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !eventList)
		return kResultFalse;
	if (auto* audio = FCast<MAudioEvent> (event))
	{
		// A name equal to the clip's is not stored as a description, since getName falls back to
		// the clip's name for an event that has none.
		const char16* clipName = audio->getClipName ();
		if (!(name && clipName && ConstString (name) == ConstString (clipName)))
			audio->setDescriptionText (name);
	}
	else
		event->setNodeName (name);
	eventChanged (event, false);
	return kResultOk;
}

tresult PDataAccessor::getName (void* handle, char16* name)
{
	if (!name)
		return kInvalidArgument;
	// The text is emptied first, so a failing call still leaves a terminated string.
	name[0] = 0;
	CmObject* object = resolve (handle);
	MEvent* event = FCast<MEvent> (object);
	// A playback segment has no name of its own here and takes that of the model event it plays.
	if (!event)
		if (auto* segment = FCast<PEvent> (object))
			event = dataAccessorSourceEvent (segment);
	if (!event)
		return kResultFalse;
	const char16* text = nullptr;
	if (auto* audio = FCast<MAudioEvent> (event))
	{
		text = audio->getDescriptionText ();
		if (!text || !text[0])
			text = audio->getClipName ();
		if (!text)
			return kResultFalse;
	}
	else
		text = event->getNodeName ();
	// The caller's buffer must have room for kTextUnits units, the limit of this copy.
	ExchangeText::copy16 (name, text, Exchange::kTextUnits);
	return kResultOk;
}

// ---- times ----

bool PDataAccessor::readTime (const Exchange::AccessorTime* record, bool reinterpret, TTime& out)
{
	// Nothing is written to the result for an invalid record, so callers must test the return
	// value before they use the time.
	if (!AccessorTimes::isValid (record))
		return false;
	// The record belongs to the filter and is read only, so the frame correction works on a copy.
	Exchange::AccessorTime copy = *record;
	// Only positions ask for this, from setStart and setEnd; lengths, offsets and fades pass
	// false. It also applies only to an import that goes into an existing project.
	if (reinterpret && importParameters && importParameters->intoExistingProject)
		AccessorTimes::reinterpretImportFrames (copy, importParameters->frameRateCode, getRoot ());
	out = AccessorTimes::toTime (copy, getRoot ());
	return true;
}

void PDataAccessor::applyPullFactor (Exchange::AccessorTime& record)
{
	// Scales only records of kind 0 and only when the export asks for it. With a factor of 1.001,
	// a value of 100 leaves as 100.1.
	if (exportParameters && exportParameters->applyPullFactor && record.kind == 0 && owner && getRoot ())
		record.value *= owner->getPullFactor ();
}

tresult PDataAccessor::fillTime (const TTime& time, Exchange::AccessorTime* record, bool pull)
{
	if (!record)
		return kInvalidArgument;
	// The record is input as well as output: its kind and rate select the format to fill. Kind 4
	// needs a usable rate, so zero, a negative number, infinity or NaN is replaced by 480, and the
	// caller can read back the rate that was used.
	if (record->kind == 4 && !(std::isfinite (record->rate) && record->rate > 0))
		record->rate = 480.;
	AccessorTimes::fromTime (time, *record, getRoot ());
	if (pull)
		applyPullFactor (*record);
	return kResultOk;
}

bool PDataAccessor::isMixedDomain (MEvent* event, const TTime& time)
{
	// True only when the domains differ and at least one is musical. Samples against seconds is
	// not mixed, as their ratio is fixed; beats against seconds is, because it depends on the
	// tempo at that place. The context must not be null, which callers check beforehand.
	const TTimeDomain& eventDomain = context->getEventDomain (event);
	return eventDomain.getType () != time.getType () &&
	       (eventDomain.isMusical () || TTimeDomain::isMusicalType (time.getType ()));
}

double PDataAccessor::lengthInEventDomain (MEvent* event, const TTime& time, bool before)
{
	if (!isMixedDomain (event, time))
		return time.valueIn (context->getEventDomain (event));
	// One second covers a different number of beats at different tempos, so a mixed length is
	// converted at the event's place in time. The flag selects the conversion for a span that is
	// counted backwards.
	const double seconds = time.seconds ();
	return before ? context->toLocalLengthBefore (event, seconds) : context->toLocalLength (event, seconds);
}

tresult PDataAccessor::readEventLength (void* handle, const Exchange::AccessorTime* record, bool before,
                                        tresult wrongObject, MEvent*& event, double& value)
{
	// Shared start of the length setters. The caller supplies the code for a handle that is no
	// event, since setLength and setOffset answer kResultFalse there but setSnapPoint answers
	// kInvalidArgument.
	event = resolveEvent (handle);
	if (!event || !context)
		return wrongObject;
	TTime time;
	if (!readTime (record, false, time))
		return kInvalidArgument;
	value = lengthInEventDomain (event, time, before);
	// A conversion that ends in infinity or NaN is refused here, so it never reaches the event.
	return dataAccessorFinite (value) ? kResultOk : kInvalidArgument;
}

tresult PDataAccessor::setStart (void* handle, const Exchange::AccessorTime* record)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !context)
		return kResultFalse;
	TTime time;
	if (!readTime (record, true, time))
		return kInvalidArgument;
	// The record holds a global position, while an event stores its start relative to its
	// container.
	const double local = context->toLocalTime (time.seconds ());
	if (!dataAccessorFinite (local))
		return kInvalidArgument;
	// A child of the list moves through the list, which keeps its order.
	if (eventList && event->getParentNode () == context->getDataNode ())
	{
		if (!eventList->remove (event))
			return kResultFalse;
		// Unlike in removeEvent, no release follows the removal: the reference the list handed
		// over goes back in with insert.
		event->setStart (local);
		eventList->insert (event);
	}
	else
		event->setStart (local);
	return kResultOk;
}

tresult PDataAccessor::getStart (void* handle, Exchange::AccessorTime* record)
{
	CmObject* object = resolve (handle);
	if (!record)
		return kInvalidArgument;
	// Model events are read in the context's domain and need a context. Segments carry plain
	// seconds, so the branch below works without one.
	if (auto* event = FCast<MEvent> (object); event && context)
		return fillTime (TTime (context->getDomain (), context->toDomainPosition (event->getStart ())), record, true);
	if (auto* segment = FCast<PEvent> (object))
		return fillTime (TTime (secondsDomain, segment->getStart ()), record, true);
	return kResultFalse;
}

tresult PDataAccessor::setLength (void* handle, const Exchange::AccessorTime* record)
{
	MEvent* event = nullptr;
	double length = 0;
	if (tresult result = readEventLength (handle, record, false, kResultFalse, event, length); result != kResultOk)
		return result;
	// A length of zero is allowed; only negative ones are refused.
	if (length < 0)
		return kInvalidArgument;
	event->setLength (length);
	return kResultOk;
}

tresult PDataAccessor::getLength (void* handle, Exchange::AccessorTime* record)
{
	CmObject* object = resolve (handle);
	if (!record)
		return kInvalidArgument;
	if (auto* event = FCast<MEvent> (object); event && context)
		return fillTime (TTime (context->getEventDomain (event), event->getLength ()), record, true);
	if (auto* segment = FCast<PEvent> (object))
		return fillTime (TTime (secondsDomain, segment->getLength ()), record, true);
	return kResultFalse;
}

// Takes a global position, not a length, so the record goes through the same import correction as
// in setStart. The context works out what that end means for the event.
tresult PDataAccessor::setEnd (void* handle, const Exchange::AccessorTime* record)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !context)
		return kResultFalse;
	TTime time;
	if (!readTime (record, true, time))
		return kInvalidArgument;
	context->setEventEndGlobal (event, time.seconds ());
	return kResultOk;
}

tresult PDataAccessor::getEnd (void* handle, Exchange::AccessorTime* record)
{
	CmObject* object = resolve (handle);
	if (!record)
		return kInvalidArgument;
	if (auto* event = FCast<MEvent> (object); event && context)
		return fillTime (TTime (secondsDomain, context->getGlobalEnd (event)), record, true);
	if (auto* segment = FCast<PEvent> (object))
		return fillTime (TTime (secondsDomain, segment->getEnd ()), record, true);
	return kResultFalse;
}

tresult PDataAccessor::setOffset (void* handle, const Exchange::AccessorTime* record)
{
	MEvent* event = nullptr;
	double offset = 0;
	// The offset is material lying ahead of the audible part, hence the backward conversion for
	// mixed domains.
	if (tresult result = readEventLength (handle, record, true, kResultFalse, event, offset); result != kResultOk)
		return result;
	event->setOffset (offset);
	return kResultOk;
}

tresult PDataAccessor::getOffset (void* handle, Exchange::AccessorTime* record)
{
	CmObject* object = resolve (handle);
	if (!record)
		return kInvalidArgument;
	// A negative offset is reported as 0, so a filter sees no start before the beginning of the
	// material.
	if (auto* event = FCast<MEvent> (object); event && context)
		return fillTime (TTime (context->getEventDomain (event), std::max (event->getOffset (), 0.)), record, true);
	if (auto* segment = FCast<PEvent> (object))
		return fillTime (TTime (secondsDomain, segment->getOffset ()), record, true);
	return kResultFalse;
}

// ---- flags ----

tresult PDataAccessor::setMuted (void* handle, bool muted)
{
	MEvent* event = resolveEvent (handle);
	if (!event)
		return kResultFalse;
	event->setMuted (muted);
	eventChanged (event, true);
	return kResultOk;
}

tresult PDataAccessor::isMuted (void* handle, bool* muted)
{
	if (!muted)
		return kInvalidArgument;
	// A segment or an unknown handle reads as not muted, still with kResultOk.
	MEvent* event = resolveEvent (handle);
	*muted = event && event->isMuted ();
	return kResultOk;
}

tresult PDataAccessor::setPriority (void* handle, int32 priority)
{
	MEvent* event = resolveEvent (handle);
	if (!event)
		return kResultFalse;
	event->setPriority (priority);
	eventChanged (event, true);
	return kResultOk;
}

tresult PDataAccessor::getPriority (void* handle, int32* priority)
{
	if (!priority)
		return kInvalidArgument;
	CmObject* object = resolve (handle);
	// Segments have no priority of their own and report 0.
	if (auto* event = FCast<MEvent> (object))
		*priority = event->getPriority ();
	else if (FCast<PEvent> (object))
		*priority = 0;
	else
		return kResultFalse;
	return kResultOk;
}

tresult PDataAccessor::setLane (void* handle, int32 lane)
{
	MEvent* event = resolveEvent (handle);
	if (!event)
		return kResultFalse;
	// Only audio events have a lane. For other events the call succeeds without effect, and
	// getLane reports 0 for them.
	if (auto* audio = FCast<MAudioEvent> (event))
		audio->setLane (lane);
	return kResultOk;
}

tresult PDataAccessor::getLane (void* handle, int32* lane)
{
	if (!lane)
		return kInvalidArgument;
	MEvent* event = resolveEvent (handle);
	if (!event)
		return kResultFalse;
	auto* audio = FCast<MAudioEvent> (event);
	*lane = audio ? audio->getLane () : 0;
	return kResultOk;
}

// ---- fades ----

MAudioEvent* PDataAccessor::resolveAudioEvent (CmObject* object, bool fadeOutSide)
{
	// Finds the audio event whose fade shows at one edge of the object. An event stands for
	// itself; a segment stands for its source event only if that edge is also the event's edge.
	// When an event is played as several segments, the inner cuts thus show no fade.
	if (!object)
		return nullptr;
	if (auto* audio = FCast<MAudioEvent> (object))
		return audio;
	auto* segment = FCast<PEvent> (object);
	if (!segment)
		return nullptr;
	// Fades already rendered into the consolidated audio must not be reported, or the filter would
	// apply them a second time.
	if (auto* consolidated = FCast<PConsolidatedSegment> (segment); consolidated && consolidated->fadesRendered)
		return nullptr;
	auto* event = FCast<MAudioEvent> (dataAccessorSourceEvent (segment));
	if (!event)
		return nullptr;
	tresult result = kResultOk;
	// The same holds for a segment whose stream applies a volume curve itself.
	if (FCast<AudioVolumeCurveStream> (audioOf (segment, result)))
		return nullptr;
	IPtr<MEditContext> eventContext;
	// This context fits only for a direct child of its node. For events elsewhere the root
	// supplies one for their parent, which is owned here. With neither, the edges cannot be
	// compared and the event is returned untested.
	if (context && event->getParentNode () == context->getDataNode ())
		eventContext = sharePtr (context);
	else if (MRoot* root = getRoot ())
		eventContext = adoptPtr (root->getEditContextFor (event->getParentNode (), false));
	if (!eventContext)
		return event;
	const double edge = fadeOutSide ? eventContext->getGlobalEnd (event) : eventContext->getGlobalStart (event);
	const double mine = fadeOutSide ? segment->getEnd () : segment->getStart ();
	// The edges may differ by less than a millisecond. For an event from 2 s to 6 s cut at 4 s,
	// the first segment matches at its start, but its end is 2 s off, so it yields no fade-out.
	return std::fabs (edge - mine) < 0.001 ? event : nullptr;
}

tresult PDataAccessor::hasFade (void* handle, bool* result, bool fadeOut)
{
	if (!result)
		return kInvalidArgument;
	*result = false;
	CmObject* object = resolve (handle);
	MAudioEvent* event = resolveAudioEvent (object, fadeOut);
	// The two sides answer differently for an object without a matching event: the fade-in query
	// says no with kResultOk, the fade-out query returns kInvalidArgument.
	if (!event)
		return fadeOut ? kInvalidArgument : kResultOk;
	MFade* fade = fadeOut ? static_cast<MFade*> (event->getFadeOut ()) : static_cast<MFade*> (event->getFadeIn ());
	if (!fade || !fade->getCurve ())
		return kResultOk;
	// Both records are set up alike, so their values compare directly. The fade belongs to the
	// event but the length to the object asked about: a fade of 3 on a segment of length 2 is
	// reported as none.
	Exchange::AccessorTime length{0, 1, 0, 0};
	Exchange::AccessorTime fadeLength{0, 1, 0, 0};
	if (getLength (handle, &length) != kResultOk || getFadeLength (handle, &fadeLength, fadeOut) != kResultOk)
		return kResultOk;
	*result = fadeLength.value <= length.value;
	return kResultOk;
}

tresult PDataAccessor::hasFadeIn (void* object, bool* result)
{
	return hasFade (object, result, false);
}

tresult PDataAccessor::hasFadeOut (void* object, bool* result)
{
	return hasFade (object, result, true);
}

tresult PDataAccessor::getFadeLength (void* handle, Exchange::AccessorTime* record, bool fadeOut)
{
	if (!record)
		return kInvalidArgument;
	MAudioEvent* event = resolveAudioEvent (resolve (handle), fadeOut);
	if (!event || !context)
		return kInvalidArgument;
	const double length = fadeOut ? event->getFadeOutLength () : event->getFadeInLength ();
	return fillTime (TTime (context->getEventDomain (event), length), record, true);
}

tresult PDataAccessor::getFadeInLength (void* object, Exchange::AccessorTime* time)
{
	return getFadeLength (object, time, false);
}

tresult PDataAccessor::getFadeOutLength (void* object, Exchange::AccessorTime* time)
{
	return getFadeLength (object, time, true);
}

tresult PDataAccessor::setFadeLength (void* handle, const Exchange::AccessorTime* record, bool fadeOut)
{
	// Setters accept model events only. A segment handle fails here, whereas the getters look
	// through it to its event.
	auto* event = resolveAs<MAudioEvent> (handle);
	if (!event || !context)
		return kInvalidArgument;
	TTime time;
	if (!readTime (record, false, time))
		return kInvalidArgument;
	// A fade-out length that would need a conversion between musical and linear time is declined,
	// not converted.
	if (fadeOut && isMixedDomain (event, time))
		return kResultFalse;
	const double length = lengthInEventDomain (event, time, false);
	// The fade may not exceed the event, apart from a small allowance of kMinLength that absorbs
	// rounding from the conversion.
	if (!dataAccessorFinite (length) || length < 0 || length > event->getLength () + MEvent::kMinLength)
		return kInvalidArgument;
	if (fadeOut)
	{
		// An existing fade keeps its curve object and is only given the new length, which may be
		// 0. Without one, a linear fade is created, except for length 0, where there is nothing to
		// create.
		if (event->getFadeOut ())
			event->setFadeOutLength (length);
		else if (length != 0)
			event->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (length)));
	}
	else
	{
		if (event->getFadeIn ())
			event->setFadeInLength (length);
		else if (length != 0)
			event->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (length)));
	}
	return kResultOk;
}

tresult PDataAccessor::setFadeInLength (void* event, const Exchange::AccessorTime* time)
{
	return setFadeLength (event, time, false);
}

tresult PDataAccessor::setFadeOutLength (void* event, const Exchange::AccessorTime* time)
{
	return setFadeLength (event, time, true);
}

tresult PDataAccessor::setFadeCurve (void* handle, int32 shape, int32 count, const double* xs, const double* ys,
                                     bool fadeOut)
{
	auto* event = resolveAs<MAudioEvent> (handle);
	if (!event || count < 2 || !xs || !ys)
		return kInvalidArgument;
	// All points are checked before the fade is touched, so a bad value leaves the old curve in
	// place.
	for (int32 i = 0; i < count; i++)
		if (!dataAccessorFinite (xs[i]) || !dataAccessorFinite (ys[i]))
			return kInvalidArgument;
	MFade* fade = fadeOut ? static_cast<MFade*> (event->getFadeOut ()) : static_cast<MFade*> (event->getFadeIn ());
	// A fade must exist already, so a filter has to set a non-zero fade length before it sets the
	// curve.
	if (!fade)
		return kResultFalse;
	// A fade without a curve is given a provisional length, which should bring one into being; the
	// second test makes sure that it did.
	if (!fade->getCurve ())
		fade->setLength (1.0);
	if (!fade->getCurve ())
		return kResultFalse;
	// Shape 0 is linear and any other value selects the spline.
	MInterpolator* curve = shape == 0 ? static_cast<MInterpolator*> (new MLinearInterpolator)
	                                  : static_cast<MInterpolator*> (new MFramedSpline);
	for (int32 i = 0; i < count; i++)
		curve->addPoint (MPoint (xs[i], ys[i]));
	// The interpolator is recalculated once all points are in, before the fade receives it.
	curve->recalculate ();
	fade->setCurve (curve);
	return kResultOk;
}

tresult PDataAccessor::setFadeInCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys)
{
	return setFadeCurve (event, shape, count, xs, ys, false);
}

tresult PDataAccessor::setFadeOutCurve (void* event, int32 shape, int32 count, const double* xs, const double* ys)
{
	return setFadeCurve (event, shape, count, xs, ys, true);
}

tresult PDataAccessor::getFadeCurve (void* handle, int32* shape, int32* count, double* xs, double* ys, bool fadeOut)
{
	if (!shape || !count)
		return kInvalidArgument;
	MAudioEvent* event = resolveAudioEvent (resolve (handle), fadeOut);
	if (!event)
		return kInvalidArgument;
	MInterpolator* curve = fadeOut ? event->getFadeOutCurve () : event->getFadeInCurve ();
	if (!curve)
		return kResultFalse;
	if (curve->isA (MLinearInterpolator::kFClassName))
		*shape = 0;
	else if (curve->isA (MFramedSpline::kFClassName))
		*shape = 1;
	*count = curve->getPointCount ();
	// With null arrays only shape and count are answered, so a caller can ask for the count,
	// allocate, and call again. The arrays must hold that many entries.
	if (xs && ys)
		for (int32 i = 0; i < *count; i++)
		{
			const auto& p = curve->getPoint (i);
			// Points are returned as fractions of the curve's own ranges, so the filter does not
			// depend on the fade's length or units.
			xs[i] = dataAccessorUnit (p.x, curve->getXMin (), curve->getXMax ());
			ys[i] = dataAccessorUnit (p.y, curve->getYMin (), curve->getYMax ());
		}
	return kResultOk;
}

tresult PDataAccessor::getFadeInCurve (void* object, int32* shape, int32* count, double* xs, double* ys)
{
	return getFadeCurve (object, shape, count, xs, ys, false);
}

tresult PDataAccessor::getFadeOutCurve (void* object, int32* shape, int32* count, double* xs, double* ys)
{
	return getFadeCurve (object, shape, count, xs, ys, true);
}

tresult PDataAccessor::getFadeValue (void* handle, double* value, double position, bool fadeOut)
{
	if (!value || !dataAccessorFinite (position))
		return kInvalidArgument;
	MAudioEvent* event = resolveAudioEvent (resolve (handle), fadeOut);
	if (!event)
		return kInvalidArgument;
	MInterpolator* curve = fadeOut ? event->getFadeOutCurve () : event->getFadeInCurve ();
	if (!curve)
		return kResultFalse;
	// The position is a fraction of the fade: 0.25 on a curve from 100 to 500 reads it at 200. It
	// is not clamped here.
	const double x = curve->getXMin () + position * (curve->getXMax () - curve->getXMin ());
	*value = dataAccessorUnit (curve->getValue (x), curve->getYMin (), curve->getYMax ());
	return kResultOk;
}

tresult PDataAccessor::getFadeInValue (void* object, double* value, double position)
{
	return getFadeValue (object, value, position, false);
}

tresult PDataAccessor::getFadeOutValue (void* object, double* value, double position)
{
	return getFadeValue (object, value, position, true);
}

// ---- crossfades ----

tresult PDataAccessor::createCrossfade (void* firstHandle, void* secondHandle)
{
	auto* first = resolveAs<MAudioEvent> (firstHandle);
	auto* second = resolveAs<MAudioEvent> (secondHandle);
	// The first event must not have a following partner yet, so an existing link is never replaced
	// by this call.
	if (!first || !second || first == second || first->getNextCrossfadePartner () || !context)
		return kInvalidArgument;
	// The order of the handles matters: the first event must end after the second one starts. If
	// they end at 10 and start at 8, the overlap is 2. The negated test below refuses NaN as well.
	const double overlap = context->getGlobalEnd (first) - context->getGlobalStart (second);
	if (!(overlap > 0))
		return kInvalidArgument;
	first->linkCrossfadePartner (second);
	// The overlap is one span in global time, but each event may count in another domain or lie
	// under another tempo, so it is converted once per event.
	const double firstLength = context->toLocalLengthBefore (first, overlap);
	const double secondLength = context->toLocalLength (second, overlap);
	// A side without a curve takes the crossfade preset's (a linear ramp
	// without one); both are fitted to the overlap.
	MFadeOut* fadeOut = first->getFadeOut ();
	if (!fadeOut)
		first->setFadeOut (fadeOut = new MFadeOut (getDefaultCrossfadeOutCurve ()));
	else if (!fadeOut->getCurve ())
		fadeOut->setCurve (getDefaultCrossfadeOutCurve ());
	// The length is set only when a curve is surely present, so that the curve is fitted to the
	// overlap too.
	fadeOut->setLength (firstLength);
	MFadeIn* fadeIn = second->getFadeIn ();
	if (!fadeIn)
		second->setFadeIn (fadeIn = new MFadeIn (getDefaultCrossfadeInCurve ()));
	else if (!fadeIn->getCurve ())
		fadeIn->setCurve (getDefaultCrossfadeInCurve ());
	fadeIn->setLength (secondLength);
	eventChanged (first, true);
	eventChanged (second, true);
	return kResultOk;
}

tresult PDataAccessor::getCrossfadePartner (void* handle, void** out, bool next)
{
	if (!out)
		return kInvalidArgument;
	*out = nullptr;
	// The direction also picks the edge: a following partner overlaps the end of the object, a
	// preceding one its start. An inner segment of a cut event therefore has no partner.
	MAudioEvent* event = resolveAudioEvent (resolve (handle), next);
	if (!event)
		return kInvalidArgument;
	MAudioEvent* partner = next ? event->getNextCrossfadePartner () : event->getPreviousCrossfadePartner ();
	// In list mode the partner event itself is the answer, and having no partner is a valid one.
	if (!partner || eventList)
	{
		*out = hand (partner);
		return kResultOk;
	}
	IPtr<MEditContext> partnerContext;
	if (MRoot* root = getRoot ())
		partnerContext = adoptPtr (root->getEditContextFor (partner->getParentNode (), false));
	if (!partnerContext)
		return kInvalidArgument;
	// In segment mode the filter knows segments only, so the partner's segment at the facing edge
	// is looked up. If the next partner runs from 8 to 12 and is cut at 10, the segment that
	// starts at 8 is returned.
	const double edge = next ? partnerContext->getGlobalStart (partner) : partnerContext->getGlobalEnd (partner);
	for (const auto& segment : segments)
		if (dataAccessorSourceEvent (segment.get ()) == partner)
			if (std::fabs ((next ? segment->getStart () : segment->getEnd ()) - edge) < 0.001)
			{
				*out = hand (segment.get ());
				return kResultOk;
			}
	return kInvalidArgument;
}

tresult PDataAccessor::getNextCrossfadePartner (void* object, void** partner)
{
	return getCrossfadePartner (object, partner, true);
}

tresult PDataAccessor::getPreviousCrossfadePartner (void* object, void** partner)
{
	return getCrossfadePartner (object, partner, false);
}

// ---- volume, snap point, clip ----

tresult PDataAccessor::setVolume (void* handle, float gain)
{
	auto* event = resolveAs<MAudioEvent> (handle);
	if (!event || !std::isfinite (gain) || gain < 0)
		return kInvalidArgument;
	event->setVolume (gain);
	return kResultOk;
}

tresult PDataAccessor::getVolume (void* handle, float* gain)
{
	if (!gain)
		return kInvalidArgument;
	CmObject* object = resolve (handle);
	// The consolidated segment is tested first because it carries its own volume; as a PEvent it
	// would otherwise report that of its source event.
	if (auto* consolidated = FCast<PConsolidatedSegment> (object))
		*gain = consolidated->volume;
	else if (auto* event = FCast<MAudioEvent> (object))
		*gain = event->getVolume ();
	else if (auto* segment = FCast<PEvent> (object); segment && FCast<MAudioEvent> (dataAccessorSourceEvent (segment)))
		*gain = FCast<MAudioEvent> (dataAccessorSourceEvent (segment))->getVolume ();
	else
		return kInvalidArgument;
	return kResultOk;
}

tresult PDataAccessor::setSnapPoint (void* handle, const Exchange::AccessorTime* record)
{
	MEvent* event = nullptr;
	double value = 0;
	if (tresult result = readEventLength (handle, record, false, kInvalidArgument, event, value); result != kResultOk)
		return result;
	event->setSnapPosition (value);
	// The interface answers 1 here although the point was set.
	return kResultFalse;
}

tresult PDataAccessor::getSnapPoint (void* handle, Exchange::AccessorTime* record)
{
	MEvent* event = resolveEvent (handle);
	if (!event || !context || !record)
		return kInvalidArgument;
	return fillTime (TTime (context->getEventDomain (event), event->getSnapPosition ()), record, true);
}

tresult PDataAccessor::setClip (void* handle, void* clipHandle)
{
	auto* event = resolveAs<MAudioEvent> (handle);
	auto* clip = resolveAs<PAudioClip> (clipHandle);
	if (!event || !clip)
		return kInvalidArgument;
	return event->setClip (clip) ? kResultOk : kResultFalse;
}

// ---- audio ----

CmObject* PDataAccessor::audioOf (CmObject* object, tresult& result)
{
	// The result explains a null return: kResultFalse means the right kind of object without
	// audio, kInvalidArgument an object that cannot have any. The pointer is borrowed.
	result = kResultOk;
	if (!eventList)
	{
		if (auto* consolidated = FCast<PConsolidatedSegment> (object))
			return consolidated->getStream ();
		if (auto* segment = FCast<PAudioSegment> (object))
		{
			if (AudioStream* stream = segment->getStream ())
				return stream;
			result = kResultFalse;
			return nullptr;
		}
	}
	auto* event = FCast<MAudioEvent> (object);
	if (!event)
	{
		result = kInvalidArgument;
		return nullptr;
	}
	PAudioClip* clip = event->getClip ();
	if (!clip)
	{
		result = kResultFalse;
		return nullptr;
	}
	// A clip that is exactly one whole file is handed out as that file, so the filter can refer to
	// it directly. Clips made of several files, or of part of one, stay clips.
	if (AudioCluster* cluster = clip->getCluster (); cluster && cluster->countFiles () == 1 && cluster->isWholeFile ())
		if (AudioFile* file = cluster->getFile (0))
			return file;
	return clip;
}

tresult PDataAccessor::getAudio (void* handle, void** audio)
{
	if (!audio)
		return kInvalidArgument;
	*audio = nullptr;
	CmObject* object = resolve (handle);
	if (!object)
		return kInvalidArgument;
	tresult result = kResultOk;
	CmObject* found = audioOf (object, result);
	// The file handed out states the clip's origin: the clip writes it
	// (at the file's rate, into the header at once, or held while the take
	// worker finishes the file). Set on the file alone it only marked the
	// header, at the transport's rate.
	if (FCast<AudioFile> (found))
		if (auto* event = FCast<MAudioEvent> (object); event && event->getClip ())
			event->getClip ()->setOriginTime (event->getClip ()->getOriginTime ());
	*audio = hand (found);
	return result;
}

tresult PDataAccessor::hasVolumeCurve (void* handle, bool* result)
{
	if (!result)
		return kInvalidArgument;
	// The start edge is the one tested, so a segment finds the volume curve only if it begins
	// where its event begins.
	MAudioEvent* event = resolveAudioEvent (resolve (handle), false);
	*result = event && event->getVolumeCurve ();
	return kResultOk;
}

tresult PDataAccessor::setVolumeCurve (void* handle, int32 shape, int32 count, const double* xs, const double* ys)
{
	auto* event = resolveAs<MAudioEvent> (handle);
	if (!event || count < 1 || !xs || !ys || !event->getClip ())
		return kInvalidArgument;
	// The curve spans the whole clip, so a clip without frames cannot carry one.
	const double frames = double (event->getClip ()->getFrameCount ());
	if (!(frames > 0))
		return kInvalidArgument;
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->setRange (0, frames, 0, 1);
	for (int32 i = 0; i < count; i++)
	{
		if (!dataAccessorFinite (xs[i]) || !dataAccessorFinite (ys[i]))
			return kInvalidArgument;
		// Incoming x values are fractions of the clip: 0.25 in a clip of 48000 frames is stored as
		// frame 12000.
		curve->addPoint (MPoint (xs[i] * frames, ys[i]));
	}
	curve->recalculate ();
	// Up to here the smart pointer owns the curve, so an early return for a bad point frees it.
	// Now ownership passes to the event.
	event->setVolumeCurve (curve.detach ());
	return kResultOk;
}

tresult PDataAccessor::getVolumeCurve (void* handle, int32* shape, int32* count, double* xs, double* ys)
{
	MAudioEvent* event = resolveAudioEvent (resolve (handle), false);
	MInterpolator* curve = event ? event->getVolumeCurve () : nullptr;
	// Both arrays are required here, so there is no call for the count alone as with the fade
	// curves.
	if (!curve || !shape || !count || !xs || !ys)
		return kInvalidArgument;
	*shape = 0;
	*count = curve->getPointCount ();
	// Points come back in the curve's own units; for a curve made by setVolumeCurve, x is a clip
	// frame. The position in getVolumeValue is read in the same units.
	for (int32 i = 0; i < *count; i++)
	{
		xs[i] = curve->getPoint (i).x;
		ys[i] = curve->getPoint (i).y;
	}
	return kResultOk;
}

tresult PDataAccessor::getVolumeValue (void* handle, double* value, double position)
{
	MAudioEvent* event = resolveAudioEvent (resolve (handle), false);
	MInterpolator* curve = event ? event->getVolumeCurve () : nullptr;
	if (!curve || !value || !dataAccessorFinite (position))
		return kInvalidArgument;
	*value = curve->getValue (position);
	return kResultOk;
}

// ---- writing audio for a filter ----

double PDataAccessor::clipFrames (MAudioEvent* event, double value) const
{
	// Event times are in the event's domain (samples at the project rate as
	// a rule, or musical): the clip reads frames at its own rate.
	PAudioClip* clip = event->getClip ();
	AudioCluster* audio = clip ? clip->getCluster () : nullptr;
	if (!audio || !context)
		return value;
	// Goes through seconds to the clip's rate: a length of 2 s in a clip at 44100 Hz becomes 88200
	// frames. Without audio or context the value is returned unchanged.
	return TTime (context->getEventDomain (event), value).seconds () * double (audio->getSampleRate ());
}

IPtr<AudioStream> PDataAccessor::crossfadeSource (MAudioEvent* first)
{
	MAudioEvent* partner = first->getNextCrossfadePartner ();
	PAudioClip* firstClip = first->getClip ();
	PAudioClip* partnerClip = partner ? partner->getClip () : nullptr;
	// Both clips are needed to render the overlap, and the partner must be online and have a
	// fade-in curve. Otherwise the caller gets null and writes nothing.
	if (!partner || !context || !firstClip || !partnerClip || !partnerClip->isOnline () || !partner->getFadeInCurve ())
		return nullptr;
	AudioCluster* firstAudio = firstClip->getCluster ();
	AudioCluster* partnerAudio = partnerClip->getCluster ();
	if (!firstAudio || !partnerAudio)
		return nullptr;
	double fadeOut = first->getFadeOutLength ();
	double fadeIn = partner->getFadeInLength ();
	if (first->isFlag2Clear ())
	{
		// Symmetric: both fades span the overlap of the partners.
		const double overlap = std::max (0.0, context->getGlobalEnd (first) - context->getGlobalStart (partner));
		// The common overlap replaces the stored fade lengths, converted for each event in its own
		// domain.
		fadeOut = context->toLocalLengthBefore (first, overlap);
		fadeIn = context->toLocalLength (partner, overlap);
	}
	const double fadeOutStart = context->eventEndOffsetToGlobal (first, fadeOut);
	// The crossfade covers everything from whichever begins earlier, the fade-out or the partner,
	// to whichever ends later, the fade-in or the first event.
	const double begin = std::min (fadeOutStart, context->getGlobalStart (partner));
	const double finish = std::max (context->eventOffsetToGlobal (partner, fadeIn), context->getGlobalEnd (first));
	const double rate = firstAudio->getSampleRate ();
	// A span of five frames or fewer, or an unusable rate, is not worth a file.
	if (!(rate > 0) || (finish - begin) * rate <= 5)
		return nullptr;
	const double firstVolume = first->getVolume ();
	// The partner's level is stated relative to the first event: volumes of 0.5 and 0.25 give a
	// gain of 2. If the first event is silent there is no ratio and 1 is used.
	const float gain = firstVolume != 0 ? float (partner->getVolume () / firstVolume) : 1.f;
	// Source positions are counted in the clip. With an offset of 1000 frames, a length of 5000
	// and a fade of 500, reading starts at frame 5500.
	const int64 firstFrom = std::llround (clipFrames (first, first->getOffset () + first->getLength () - fadeOut));
	const int64 partnerFrom = std::llround (clipFrames (partner, partner->getOffset ()));
	// Frames from the start of the fade-out to the start of the partner: a partner 0.5 s later at
	// 48000 Hz gives 24000. The value is negative if the partner comes first.
	const int64 delay = std::llround ((context->getGlobalStart (partner) - fadeOutStart) * rate);
	return adoptPtr<AudioStream> (new ACrossfadeStream (
	    firstAudio, firstFrom, first->getFadeOutCurve (), int32 (std::min<double> (clipFrames (first, fadeOut), INT32_MAX)),
	    partnerAudio, partnerFrom, partner->getFadeInCurve (),
	    int32 (std::min<double> (clipFrames (partner, fadeIn), INT32_MAX)), int32 (delay), gain));
}

tresult PDataAccessor::writeAudioFile (void* handle, int32 part, const char16* folderText, char16* pathOut,
                                       void** fileOut)
{
	// Both results are optional and are cleared before anything can fail.
	if (pathOut)
		pathOut[0] = 0;
	if (fileOut)
		*fileOut = nullptr;
	CmObject* object = resolve (handle);
	// For an event, part 0 writes the fade-in, 1 the fade-out and 2 the crossfade with the
	// following partner.
	if (!object || part < 0 || part > 2)
		return kResultFalse;
	IPtr<AudioStream> source;
	AudioStream* reference = nullptr;
	const char8* prefix = nullptr;
	MAudioEvent* event = FCast<MAudioEvent> (object);
	if (!event)
		if (auto* segment = FCast<PEvent> (object))
		{
			AudioStream* stream = nullptr;
			if (auto* consolidated = FCast<PConsolidatedSegment> (segment))
				stream = consolidated->getStream (), prefix = "Consolidated";
			else if (auto* playback = FCast<PAudioSegment> (segment))
				stream = playback->getStream (), prefix = "Edit";
			// A segment that plays a processing stream is written whole, whatever the part. Any
			// other segment falls back to its source event, if that is audio, and then the part
			// decides. The cluster below the stream serves as the reference for format and file
			// type.
			if (auto* processing = FCast<AudioProcessingStreamBase> (stream))
			{
				reference = FCast<AudioCluster> (processing->getSource ());
				source = sharePtr (stream);
			}
			else if (auto* sourceEvent = FCast<MAudioEvent> (dataAccessorSourceEvent (segment)))
				event = sourceEvent;
			else
				source = sharePtr (stream);
		}
	if (event)
	{
		PAudioClip* clip = event->getClip ();
		AudioCluster* audio = clip ? clip->getCluster () : nullptr;
		if (!audio)
			return kInvalidArgument;
		reference = audio;
		if (part == 0)
		{
			// A fade with no length or no curve has nothing to render.
			if (event->getFadeInLength () == 0 || !event->getFadeInCurve ())
				return kInvalidArgument;
			source = adoptPtr<AudioStream> (new AudioVolumeCurveStream (audio, int64 (clipFrames (event, event->getOffset ())),
			                                                            event->getFadeInCurve (),
			                                                            int64 (clipFrames (event, event->getFadeInLength ()))));
			prefix = "FadeIn";
		}
		else if (part == 1)
		{
			if (event->getFadeOutLength () == 0 || !event->getFadeOutCurve ())
				return kInvalidArgument;
			// The stream's 5 frames of slack past the fade, the curve over
			// the fade alone: it meets its end value at the event's end,
			// as playback renders it.
			const int64 fadeFrames = int64 (clipFrames (event, event->getFadeOutLength ()));
			source = adoptPtr<AudioStream> (new AudioVolumeCurveStream (
			    audio, int64 (clipFrames (event, event->getFadeOutStart ())), event->getFadeOutCurve (),
			    fadeFrames + 5, fadeFrames));
			prefix = "FadeOut";
		}
		else
		{
			if (event->getFadeOutLength () == 0 || !event->getFadeOutCurve ())
				return kInvalidArgument;
			source = crossfadeSource (event);
			prefix = "CrFade";
		}
	}
	if (!source)
		return kResultFalse;
	// The source is opened before a path is chosen, so an unreadable source leaves no file behind.
	AudioAccessor reader (source.get (), kAudioOpenRead, true);
	if (!reader.isOpen ())
		return kResultFalse;

	IPtr<FNPath> folder;
	// The given folder is used only if its text ends within kTextUnits; an empty or overlong one
	// falls back to the pool's audio folder.
	if (folderText && folderText[0] && ExchangeText::boundedLength16 (folderText, Exchange::kTextUnits) < Exchange::kTextUnits)
		folder = adoptPtr (new FNPath (folderText, FPath::kFolder));
	else if (PPool* pool = owner ? owner->getPool () : nullptr)
		folder = adoptPtr (pool->getAudioFolder ());
	if (!folder)
		return kResultFalse;
	char8 name[64];
	// The prefix and five digits give names like FadeIn00427. A clash is not ruled out by the
	// number, which is why makeUnique follows.
	std::snprintf (name, sizeof (name), "%s%05d", prefix, std::rand () % 100000);
	auto path = adoptPtr (new FNPath (String (name), *folder, FPath::kFile));
	// The type is chosen in order: the one set for the export, then the one matching the reference
	// audio, then the first known type.
	FFileType* type = exportParameters ? exportParameters->targetFileType : nullptr;
	if (!type && reference)
	{
		TArray<FFileType*> types;
		collectAudioFileTypes (types, 4, 0);
		if (const FFileType* own = reference->getFileType ())
			for (int32 i = 0; i < types.count () && !type; i++)
				if (types.at (i)->matches (*own))
					type = types.at (i);
	}
	if (!type)
		type = getAudioFileType (0);
	if (type)
		path->setFileType (*type);
	// The extension must be in place before the name is made unique, as the same name with another
	// extension is a different file.
	path->setExtension (true);
	path->makeUnique ();
	auto file = adoptPtr (new AudioFile (path.get (), true));
	AudioStream* format = reference ? reference : source.get ();
	// The format comes from the underlying file where there is one, otherwise from the stream
	// itself.
	if (AudioFile* original = format->getAudioFile ())
		file->copyFormatFrom (*original, false);
	else
		file->copyFormatFrom (*format, false);
	// The list keeps the file referenced until the accessor is detached. It is added before the
	// copy, so the failure branch has to take it off again.
	producedFiles.push_back (file);
	bool cancelled = false;
	if (!copyFramesToFile (reader, *file, 0, source->getFrameCount (), 8192, true, nullptr, nullptr, cancelled))
	{
		// A file written short is no result: it goes again.
		FNFileSystem::instance ().deleteFile (*path);
		producedFiles.pop_back ();
		return kResultFalse;
	}
	// The handle and path are given out only after the copy has succeeded, so a failed call leaves
	// both results empty.
	if (fileOut)
		*fileOut = hand (file.get ());
	if (pathOut)
	{
		String full;
		path->getFullPath (full);
		ExchangeText::copy16 (pathOut, full.text16 (), Exchange::kTextUnits);
	}
	return kResultOk;
}

/*
 * Implements the playback events handed to the engine, the sorted queue that links them, and the
 * chain of contexts for a producer. Events carry their own links, so one event serves one queue:
 * insertSorted takes in unlinked events, clear unlinks them again, and copying a queue clones its
 * events. An event counts its data but not its source, so the source must stay alive for as long
 * as it is read through the event.
 */
#include "model/playback/pevent.h"

#include "core/iptr.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mrootlink.h"
#include "transport/tgtransport.h"

MetaClass PEvent::metaClass ("PEvent", &PEvent::create, nullptr, &CmIDLink::metaClass, 0);
DEFINE_FCLASS (PEventQueue, &CmIDLinkedList::metaClass, 0);
DEFINE_FCLASS (MPlayContext, &MContext::metaClass, 0);

// ---- PEvent ----

PEvent::PEvent (const PEvent& source)
    : CmIDLink (source), IPlaybackObject (), tag (source.tag), source (source.source), sequence (source.sequence),
      flags (source.flags), start (source.start), length (source.length), offset (source.offset), message (source.message)
{
	setData (source.data);
}

PEvent::~PEvent ()
{
	setData (nullptr);
}

tresult PEvent::queryInterface (const TUID iid, void** object)
{
	if (IPlaybackObject::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<IPlaybackObject*> (this);
		return kResultOk;
	}
	return CmIDLink::queryInterface (iid, object);
}

void PEvent::setData (FUnknown* value)
{
	if (value == data)
		return;
	// The new object gains its reference before the old one is released, because the old one may
	// hold the last reference to it.
	if (value)
		value->addRef ();
	if (data)
		data->release ();
	data = value;
}

void PEvent::trimStart (double x)
{
	start += x;
	length -= x;
	offset += x;
}

void PEvent::trimEnd (double x)
{
	length = length - x > 0. ? length - x : 0.;
}

FUnknown* PEvent::getSourceObject ()
{
	// The model object itself, which answers the project-object query: an
	// event makes a new face for every such query, held only by the
	// reference it comes with, so a face handed out without one would be
	// gone before the caller read it.
	return source;
}

IPlaybackObject* PEvent::getNextObject ()
{
	PEvent* next = static_cast<PEvent*> (getNext ());
	return next ? static_cast<IPlaybackObject*> (next) : nullptr;
}

void PEvent::resolveStart ()
{
	// A start of -1 means not placed and is left alone. The flag goes even without a transport, so
	// a second call does not convert again.
	if ((flags & kEternalStart) && start > -1.)
		if (TGTransport* transport = TGTransport::current ())
			start = transport->projectTimeOfEternal (start);
	flags &= ~kEternalStart;
}

uint8 PEvent::getMessageByte (int32 position) const
{
	if (position < 0 || position > 3)
		return 0;
	return (uint8)(message >> (position * 8));
}

void PEvent::setMessageByte (int32 position, uint8 value)
{
	if (position < 0 || position > 3)
		return;
	// Example: position 2 and value 0x10 on 0x00407F90 give shift 16; the mask leaves 0x00007F90
	// and the result is 0x00107F90.
	const uint32 shift = (uint32)position * 8;
	message = (message & ~(0xFFu << shift)) | ((uint32)value << shift);
}

// ---- PEventQueue ----

PEventQueue::PEventQueue (const PEventQueue& other) : CmIDLinkedList ()
{
	// Must precede the cloning: each clone outlives the local pointer in cloneFrom only through
	// the reference a sharing queue takes.
	ownership = kShares;
	cloneFrom (other);
}

PEventQueue& PEventQueue::operator= (const PEventQueue& other)
{
	// Clearing first would drop the very events that are to be cloned.
	if (&other == this)
		return *this;
	clear ();
	cloneFrom (other);
	return *this;
}

void PEventQueue::cloneFrom (const PEventQueue& other)
{
	for (CmIDLink* link = other.getFirst (); link; link = link->getNext ())
	{
		IPtr<PEvent> copy = IPtr<PEvent>::adopt (new PEvent (*static_cast<PEvent*> (link)));
		insertSorted (copy.get ());
	}
}

void PEventQueue::clear ()
{
	// One by one, so every event leaves with cleared links and may be queued again.
	while (CmIDLink* link = getFirst ())
		CmIDLinkedList::remove (link);
}

bool PEventQueue::insertSorted (PEvent* event)
{
	// An event alone in this queue has no neighbours, so only the comparison with getFirst finds
	// it.
	if (!event || event->getNext () || event->getPrevious () || getFirst () == event)
		return false;
	const double start = event->getStart ();
	CmIDLink* walk = getLast ();
	// The strict comparison stops at an equal start, so arrival order is kept: a new 5 in 1, 5, 5,
	// 9 passes the 9 and goes after the second 5. With nothing at or before it, walk ends null and
	// the event goes to the front.
	while (walk && static_cast<PEvent*> (walk)->getStart () > start)
		walk = walk->getPrevious ();
	// Both links take the queue's own reference (sharing mode).
	return walk ? insertAfter (walk, event) : prepend (event);
}

// ---- MPlayContext ----

MPlayContext* MPlayContext::createFor (MEvent* event)
{
	if (!event)
		return nullptr;
	MDataNode* node = event->getChildNode ();
	MRootLink* rootLink = node ? node->getRoot () : nullptr;
	if (!rootLink)
		return nullptr;
	std::vector<MEvent*> chain;
	// Climbs from the event to the user of each parent node, inserting at the front so that the
	// chain ends up outermost first. An event without a parent node ends the climb and is not
	// added; the size limit ends it if the parents form a cycle.
	for (MEvent* current = event; current && current->getParentNode ();)
	{
		chain.insert (chain.begin (), current);
		MEvent* user = current->getParentNode ()->getPrimaryUser ();
		if (user == current || chain.size () > 4096)
			break;
		current = user;
	}
	MPlayContext* context = new MPlayContext (rootLink->getRootEvent ());
	for (MEvent* container : chain)
	{
		if (container == rootLink->getRootEvent ())
			continue;
		MPlayContext* child = new MPlayContext (context, container);
		// The parent's creating reference is dropped only once the child has been made with it,
		// which leaves the caller one reference, on the innermost context.
		context->release ();
		context = child;
	}
	return context;
}

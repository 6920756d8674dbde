#include "plugins/hosting/kpxmidieventlist.h"

KpxMidiEventList::KpxMidiEventList () : nodes (new Node[kPoolSize])
{
	resetNodes ();
}

KpxMidiEventList::~KpxMidiEventList () = default;

void KpxMidiEventList::resetNodes ()
{
	for (int32 i = 0; i < kPoolSize; i++)
	{
		nodes[i].next = i + 1 < kPoolSize ? &nodes[i + 1] : nullptr;
		nodes[i].previous = i > 0 ? &nodes[i - 1] : nullptr;
	}
	freeHead = &nodes[0];
	queueHead = queueTail = nullptr;
	queued.store (0, std::memory_order_release);
}

bool KpxMidiEventList::enter ()
{
	// One locked instruction: a thread that finds the flag up leaves it up
	// (its holder lowers it) and goes.
	return busy.exchange (1, std::memory_order_acquire) == 0;
}

void KpxMidiEventList::leave ()
{
	// A plain store: the holder is the only thread that lowers the flag.
	busy.store (0, std::memory_order_release);
}

void KpxMidiEventList::countIn (int32 events)
{
	// Inside only: no other thread writes the count now.
	queued.store (queued.load (std::memory_order_relaxed) + events, std::memory_order_release);
}

bool KpxMidiEventList::insert (const Kpx::Event& event, int64 time, intptr_t data, uint8 tag, const void* owner)
{
	if (!enter ())
		return false;
	Node* node = freeHead;
	if (!node)
	{
		leave ();
		lost.fetch_add (1, std::memory_order_acq_rel);
		return true;
	}
	freeHead = node->next;
	node->time = time;
	node->data = data;
	node->owner = owner;
	node->tag = tag;
	node->event = event;
	// The last node at or before the time, walked to from the nearer end
	// by time: events mostly come in order, so this is one step from the
	// tail for them; a block's events out of order walk half as far.
	Node* after = queueTail;
	if (after && after->time > time && time - queueHead->time < after->time - time)
	{
		Node* before = queueHead;
		while (before && before->time <= time)
			before = before->next;
		after = before ? before->previous : queueTail;
	}
	else
		while (after && after->time > time)
			after = after->previous;
	node->previous = after;
	node->next = after ? after->next : queueHead;
	if (node->next)
		node->next->previous = node;
	else
		queueTail = node;
	if (after)
		after->next = node;
	else
		queueHead = node;
	countIn (1);
	leave ();
	return true;
}

bool KpxMidiEventList::take (int64 limit, Kpx::Event& event, int64& time, uint8 tag, const void* owner)
{
	if (!enter ())
		return false;
	Node* node = queueHead;
	for (; node && node->time < limit; node = node->next)
	{
		if ((tag == 0 || node->tag == tag) && (!owner || node->owner == owner))
			break;
		if (tag == 0 && !owner)
		{
			node = nullptr; // cannot happen: the head is always eligible then
			break;
		}
	}
	if (!node || node->time >= limit)
	{
		leave ();
		return false;
	}
	if (node->previous)
		node->previous->next = node->next;
	else
		queueHead = node->next;
	if (node->next)
		node->next->previous = node->previous;
	else
		queueTail = node->previous;
	event = node->event;
	time = node->time;
	node->next = freeHead;
	node->previous = nullptr;
	freeHead = node;
	countIn (-1);
	leave ();
	return true;
}

int32 KpxMidiEventList::takeDue (int64 limit, Taken* into, int32 room)
{
	if (room <= 0 || !enter ())
		return 0;
	int32 taken = 0;
	Node* node = queueHead;
	while (node && node->time < limit && taken < room)
	{
		into[taken].event = node->event;
		into[taken].time = node->time;
		taken++;
		Node* next = node->next;
		node->next = freeHead;
		node->previous = nullptr;
		freeHead = node;
		node = next;
	}
	queueHead = node;
	if (node)
		node->previous = nullptr;
	else
		queueTail = nullptr;
	countIn (-taken);
	leave ();
	return taken;
}

bool KpxMidiEventList::clear ()
{
	if (!enter ())
		return false;
	resetNodes ();
	leave ();
	return true;
}

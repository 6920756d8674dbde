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
	if (busy.fetch_add (1, std::memory_order_seq_cst) != 0)
	{
		busy.fetch_sub (1, std::memory_order_seq_cst);
		return false;
	}
	return true;
}

void KpxMidiEventList::leave ()
{
	busy.fetch_sub (1, std::memory_order_seq_cst);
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
	// From the tail back to the last node at or before the time: events
	// mostly come in order, so this is one step for them.
	Node* after = queueTail;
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
	queued.fetch_add (1, std::memory_order_acq_rel);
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
	queued.fetch_sub (1, std::memory_order_acq_rel);
	leave ();
	return true;
}

bool KpxMidiEventList::clear ()
{
	if (!enter ())
		return false;
	resetNodes ();
	leave ();
	return true;
}

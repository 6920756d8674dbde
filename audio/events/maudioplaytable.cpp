#include "audio/events/maudioplaytable.h"

#include "model/context/mcontext.h"
#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"

#include <algorithm>

void MAudioPlayTable::childEdited (MEvent* event)
{
	// Read again at the next collection; a whole read is pending anyway
	// while the copy is not valid.
	if (valid)
		edited.push_back (event);
}

void MAudioPlayTable::childrenChanged ()
{
	valid = false;
	edited.clear ();
}

bool MAudioPlayTable::read (MAudioCollector& collector, MContext& inner, MEvent* child, Entry& entry)
{
	const double formerStart = entry.start;
	const bool wasMusical = entry.musical;
	entry.event = child;
	entry.priority = child->getPriority ();
	entry.muted = child->isMuted ();
	entry.recording = child->testFlag4 ();
	entry.musical = inner.getEventDomain (child).isMusical ();
	MAudioCollector::EventFacts gathered;
	if (collector.readChild (inner, child, entry.start, entry.end, gathered))
	{
		if (entry.facts < 0)
		{
			entry.facts = int32 (facts.size ());
			facts.push_back (gathered);
		}
		else
			facts[size_t (entry.facts)] = gathered;
	}
	else
		entry.facts = -1;
	musicalEntries += int32 (entry.musical) - int32 (wasMusical);
	return entry.start == formerStart;
}

void MAudioPlayTable::rebuild (MAudioCollector& collector, MContext& inner, MListNode& node)
{
	rebuilds++;
	entries.clear ();
	facts.clear ();
	indexOf.clear ();
	edited.clear ();
	recordingEntries.clear ();
	musicalEntries = 0;
	const int32 count = node.countChildren ();
	entries.reserve (size_t (count));
	facts.reserve (size_t (count));
	indexOf.reserve (size_t (count));
	// The children in order under one read accessor (asking a list node for
	// child i walks its list from the head).
	MListAccessor walk (&node, MAccessor::kRead);
	while (!walk.isDone ())
	{
		MEvent* child = walk.next ();
		if (!child)
			continue;
		Entry entry {child, 0, 0, 0, -1, false, false, false};
		read (collector, inner, child, entry);
		indexOf.emplace (child, int32 (entries.size ()));
		if (entry.recording)
			recordingEntries.push_back (int32 (entries.size ()));
		entries.push_back (entry);
	}
	valid = true;
}

bool MAudioPlayTable::update (MAudioCollector& collector, MContext& inner, MListNode& node)
{
	const double newOrigin = inner.toGlobalTime (0.), newUnit = inner.toGlobalTime (1.);
	if (collector.sampleRate != sampleRate || newOrigin != origin || newUnit != unit)
	{
		sampleRate = collector.sampleRate;
		origin = newOrigin;
		unit = newUnit;
		valid = false;
	}
	if (valid && size_t (node.countChildren ()) != entries.size ())
		valid = false; // children came or went unannounced
	if (valid)
	{
		// What was edited, and what is being recorded (it grows as it is
		// written), is read again.
		std::vector<MEvent*> pending;
		pending.swap (edited);
		std::vector<int32> recording;
		recording.swap (recordingEntries);
		for (int32 index : recording)
			pending.push_back (entries[size_t (index)].event);
		for (MEvent* event : pending)
		{
			auto at = indexOf.find (event);
			if (at == indexOf.end () || !read (collector, inner, event, entries[size_t (at->second)]))
			{
				valid = false;
				break;
			}
			if (entries[size_t (at->second)].recording &&
			    std::find (recordingEntries.begin (), recordingEntries.end (), at->second) == recordingEntries.end ())
				recordingEntries.push_back (at->second);
		}
	}
	if (!valid)
		rebuild (collector, inner, node);
	return musicalEntries == 0;
}

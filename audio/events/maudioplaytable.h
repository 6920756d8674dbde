// An audio track's flat copy of its events for playback collection: one
// entry per child of the track's content node, in the node's order, with
// what a collection reads of it (times in samples, partners, volume, clip,
// mute), so collecting the track walks one block of memory instead of the
// events themselves.
#pragma once

#include "audio/events/maudiocollector.h"
#include "model/data/mchildwatcher.h"

#include <unordered_map>
#include <vector>

class MEvent;
class MListNode;

/** Kept by the track's content node as its child watcher: an edit of one
 * child marks that entry to be read again, children coming or going (or the
 * node changing as a whole) mark the whole copy; the next collection reads
 * what is marked before it reads the copy, so the copy is never read stale.
 * An entry whose start moved reads the whole copy anew (the node's order
 * may have changed with it); entries of events being recorded are read at
 * every collection. The copy counts for one context origin and one sample
 * rate; another one reads it anew. Events in a musical domain (their times
 * follow the tempo track, which this node is not told of) make the copy
 * unusable: such tracks are collected from the model. Main thread. */
class MAudioPlayTable : public MChildWatcher
{
public:
	struct Entry
	{
		MEvent* event;
		double start, end; ///< global seconds
		int32 priority;
		int32 facts;       ///< index into facts for an audio event, else -1
		bool muted;
		bool recording;    ///< MEvent flag 0x4
		bool musical;
	};

	void childEdited (MEvent* event) override;
	void childrenChanged () override;

	/** Brings the copy up to date for a collection through the context (the
	 * track's inner context) at the collector's rate; false when the copy
	 * cannot serve (musical times): then the model is read. */
	bool update (MAudioCollector& collector, MContext& inner, MListNode& node);

	const std::vector<Entry>& getEntries () const { return entries; }
	const std::vector<MAudioCollector::EventFacts>& getFacts () const { return facts; }
	/** How many times the whole copy was read (for tests). */
	int32 countRebuilds () const { return rebuilds; }

private:
	void rebuild (MAudioCollector& collector, MContext& inner, MListNode& node);
	/** Reads the child into the entry (facts index kept); false when its
	 * start moved. */
	bool read (MAudioCollector& collector, MContext& inner, MEvent* child, Entry& entry);

	std::vector<Entry> entries;
	std::vector<MAudioCollector::EventFacts> facts;
	std::unordered_map<const MEvent*, int32> indexOf;
	std::vector<MEvent*> edited;
	std::vector<int32> recordingEntries;
	int32 musicalEntries = 0;
	bool valid = false;
	double sampleRate = 0;
	double origin = 0, unit = 0; ///< the context's global times of 0 and 1
	int32 rebuilds = 0;
};

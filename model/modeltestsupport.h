// Test helpers of the model: a small project root that queues changed nodes
// and delivers them in one pass when the test asks, and concrete events.
#pragma once

#include "core/fmessage.h"
#include "core/frwlock.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "model/data/mrootlink.h"
#include "model/data/mtracklink.h"
#include "model/parts/mpartevent.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/tsimplesignaturetrack.h"

#include <algorithm>
#include <string>
#include <vector>

/** A plain event without content, ordered by the mode it is given. */
class MTestNote : public MEvent
{
	DECLARE_CMCLASS (MTestNote, MEvent)
public:
	MTestNote (double start = 0, double length = 1, int32 orderMode = kOrderByStart)
	    : start (start), length (length), orderMode (orderMode)
	{
	}
	MTestNote (const MTestNote& other) = default;

	void setStart (double value) final { start = value; }
	double getStart () const override { return start; }
	void setLength (double value) final { length = value; }
	double getLength () const override { return length; }
	void setOffset (double value) final { offset = value; }
	double getOffset () const override { return offset; }
	/** No content: there is none to clear. */
	bool setChildNode (MDataNode*) final { return true; }
	void takeLoadedTimes (double start, double length, double offset, bool) final
	{
		this->start = start;
		this->length = length;
		this->offset = offset;
	}
	int32 getPriority () const override { return priority; }
	void setPriority (int32 value) override { priority = value; }
	int32 getVertical () const override { return vertical; }
	void setVertical (int32 value) override { vertical = value; }
	double getSnapPosition () const override { return snap; }
	void setSnapPosition (double value) override { snap = value; }
	int32 getOrderMode () const override { return orderMode; }
	bool isGlobalTrackEvent () const override { return global; }
	bool isRootLeaf () const override { return true; }
	void setFlags (uint32 value) { flags = value; }

	double start, length, offset = 0, snap = 0;
	int32 priority = 0, vertical = 0, orderMode;
	bool global = false;
};

/** A concrete part (audio parts order by priority; this one by start). */
class MTestPart : public MPartEvent
{
	DECLARE_CMCLASS (MTestPart, MPartEvent)
public:
	MTestPart () = default;
	MTestPart (double start, double length, MDataNode* node = nullptr)
	{
		this->start = start;
		this->length = length;
		setChildNode (node);
	}
	MTestPart (const MTestPart& other) = default;
	int32 getOrderMode () const override { return kOrderByStart; }
	void setFlags (uint32 value) { flags = value; }
};

/** A track event that keeps a changed range and logs its messages. */
class MTestTrack : public MPartEvent, public MTrackLink
{
	DECLARE_CMCLASS (MTestTrack, MPartEvent)
public:
	MTestTrack () = default;
	MTestTrack (const MTestTrack& other) : MPartEvent (other) {}
	int32 getOrderMode () const override { return kOrderByStart; }
	bool isTrack () const override { return true; }
	bool isPart () const override { return false; }
	MTrackLink* getTrackLink () override { return this; }
	int32 handleMessage (FMessage* message) override
	{
		messages.push_back (message->getId ());
		return 1;
	}

	MTrack* getTrackRecord () override { return nullptr; }
	double getTotalDelay () override { return delay; }
	bool isLaneTrack () override { return false; }
	bool tracksChangedRange () override { return true; }
	void extendChangedRange (double from, double to) override
	{
		changedFrom = changedTo < changedFrom ? from : std::min (changedFrom, from);
		changedTo = std::max (changedTo, to);
	}
	void resetChangedRange () override
	{
		changedFrom = 0;
		changedTo = -1;
	}
	uint32 getTrackRecordFlags () override { return recordFlags; }

	double delay = 0, changedFrom = 0, changedTo = -1;
	uint32 recordFlags = 0;
	std::vector<std::string> messages;
};

/** A root: a group whose content is a part node, its own root, with a model
 * lock, a queue of changed nodes that deliver () hands out in one pass,
 * and a 120 bpm tempo map with a 4/4 signature. */
class MTestRoot : public MGroupEvent, public MRootLink
{
public:
	MTestRoot ()
	{
		IPtr<MPartNode> node = IPtr<MPartNode>::adopt (new MPartNode (u"Root"));
		setChildNode (node.get ());
		length = 3600;
		attachToRoot (this);
	}
	~MTestRoot () override
	{
		for (MDataNode* node : queued)
			node->release ();
		queued.clear ();
		attachToRoot (nullptr);
	}

	int32 countInstances () override { return 1; }

	MEvent* getRootEvent () override { return this; }
	FRwLock& getModelLock () override { return lock; }
	bool queueNodeUpdate (MDataNode* node) override
	{
		if (quiet)
			return false;
		if ((node->getFlags () & MDataNode::kQueued) == 0)
		{
			node->setFlags (MDataNode::kQueued, true);
			node->addRef ();
			queued.push_back (node);
		}
		return true;
	}
	void cancelNodeUpdate (MDataNode* node) override
	{
		auto found = std::find (queued.begin (), queued.end (), node);
		if (found == queued.end ())
			return;
		queued.erase (found);
		node->setFlags (MDataNode::kQueued, false);
		node->release ();
	}
	bool isLive () const override { return !quiet; }
	bool isClosing () const override { return closing; }
	ITempoTrack* getTempoTrackInterface () override { return tempo.get (); }
	ISignatureTrack* getSignatureTrackInterface () override { return signature.get (); }
	bool isBeingRecorded (MEvent* event) override
	{
		return std::find (recording.begin (), recording.end (), event) != recording.end ();
	}

	/** Every queued node in one pass: prepared, its dependents told, done. */
	int32 deliver (UpdateHandler& handler)
	{
		std::vector<MDataNode*> nodes;
		nodes.swap (queued);
		for (MDataNode* node : nodes)
		{
			node->setFlags (MDataNode::kQueued, false);
			node->prepareDelivery ();
			handler.notify (node, FObject::kChanged, true);
			node->onChangeDone (FObject::kChanged);
			node->release ();
		}
		return (int32)nodes.size ();
	}

	FRwLock lock;
	std::vector<MDataNode*> queued;
	std::vector<MEvent*> recording;
	bool quiet = false;
	bool closing = false;
	IPtr<TLocalTempoTrack> tempo = IPtr<TLocalTempoTrack>::adopt (new TLocalTempoTrack);
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
};


// Playback events and their queues: what producers (audio segments, MIDI)
// hand the engine for one track, and the play contexts that give a producer
// the chain of containers from the root down to an event.
#pragma once

#include "model/context/mcontext.h"
#include "objects/cmilinkedlist.h"

#include <vector>

class MEvent;

/** What components outside the model see of a playback event. Slots in
 * this order after the three FUnknown ones. */
class IPlaybackObject : public FUnknown
{
public:
	/** The model object (it answers the IProjectObject2 query), or null;
	 * no reference added. */
	virtual FUnknown* getSourceObject () = 0;
	/** The next event of the queue, or null at its end. */
	virtual IPlaybackObject* getNextObject () = 0;
	virtual double getStart () = 0;
	virtual double getLength () = 0;
	virtual double getEnd () = 0;
	virtual double getOffset () = 0;
	virtual bool testState (int32 which) = 0;

	static constexpr FUID iid{0x6C1B2E40, 0x3D7A4F21, 0x9E5B0C38, 0xA4D61F72};

protected:
	~IPlaybackObject () = default;
};

/** A time span (seconds) with an offset into its content, linked into one
 * queue at a time, with the model object it plays (not counted) and shared
 * data of its producer (counted).
 *
 * Made and filled on the main thread; once in a track's queue it is read by
 * the engine under that track's lock and never changed there. */
class PEvent : public CmIDLink, public IPlaybackObject
{
	DECLARE_CMCLASS (PEvent, CmIDLink)
public:
	enum Flags : uint16
	{
		kAudioTested = 0x80,      ///< tested by audio segments
		kEternalStart = 0x800,    ///< the start is still continuous transport time
	};

	PEvent () = default;
	/** Every field but the state (0) and the links; the data gains a reference. */
	PEvent (const PEvent& source);
	PEvent& operator= (const PEvent&) = delete;
	~PEvent () override;

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return CmIDLink::addRef (); }
	uint32 release () override { return CmIDLink::release (); }

	virtual void setStart (double value) { start = value; }
	double getStart () override { return start; }
	virtual void setLength (double value) { length = value; }
	double getLength () override { return length; }
	/** length = t - start, at least 0. */
	virtual void setEnd (double t) { length = t > start ? t - start : 0.; }
	double getEnd () override { return start + length; }
	virtual void setOffset (double value) { offset = value; }
	double getOffset () override { return offset; }
	/** Cuts the front by x, the content staying in place. */
	virtual void trimStart (double x);
	/** Cuts the end by x, the length not below 0. */
	virtual void trimEnd (double x);
	FUnknown* getSourceObject () override;
	IPlaybackObject* getNextObject () override;
	virtual double playbackStart () const { return start; }
	virtual double playbackLength () const { return length; }
	virtual double playbackEnd () const { return start + length; }
	virtual double playbackOffset () const { return offset; }
	bool testState (int32 which) override { return false; }

	/** A start still in continuous transport time (flag 0x800) becomes project
	 * time through the global transport; the flag is cleared in any case. */
	void resolveStart ();
	uint32 getMessage () const { return message; }
	void setMessage (uint32 value) { message = value; }
	/** One byte of the message, position 0 (lowest) to 3; 0 outside. */
	uint8 getMessageByte (int32 position) const;
	void setMessageByte (int32 position, uint8 value);
	/** Replaces the shared data (a reference of its own). */
	void setData (FUnknown* value);
	/** The class record's factory: a new event. */
	static FUnknown* create () { return static_cast<FObject*> (new PEvent); }
	FUnknown* getData () const { return data; }

	int64 tag = 0;
	FUnknown* source = nullptr;  ///< not counted
	int32 state = 0;
	int32 sequence = 0;
	uint16 flags = 0;

protected:
	FUnknown* data = nullptr;    ///< counted
	double start = -1.;
	double length = 0.;
	double offset = 0.;
	uint32 message = 0;
};

/** The playback events of one track, ascending by start; events with equal
 * starts keep their insertion order. The queue shares its events: it holds
 * a reference on each while it is in it.
 *
 * No lock of its own: the track record's lock guards it. A copy of a queue
 * clones the events (an event's links serve one queue only). */
class PEventQueue : public CmIDLinkedList
{
	DECLARE_CMCLASS (PEventQueue, CmIDLinkedList)
public:
	PEventQueue () { ownership = kShares; }
	/** Clones of the events of the other queue, in its order. */
	PEventQueue (const PEventQueue& other);
	PEventQueue& operator= (const PEventQueue& other);

	/** Refused: events enter only through insertSorted. */
	bool add (CmObject*) override { return false; }
	bool remove (CmObject*) override { return false; }
	CmObject* find (CmObject*) const override { return nullptr; }
	bool containsEqual (CmObject*) const override { return false; }
	using CmIDLinkedList::remove;

	/** Links the event after the last one starting at or before it (one
	 * comparison when it belongs at the end) and adds the queue's reference.
	 * False for null or for an event that is linked somewhere. */
	bool insertSorted (PEvent* event);
	/** Empties the queue, releasing its references; links are cleared. */
	void clear ();

private:
	void cloneFrom (const PEventQueue& other);
};

/** A context with a class identity of its own for playback producers. */
class MPlayContext : public MContext
{
	DECLARE_CMCLASS (MPlayContext, MContext)
public:
	explicit MPlayContext (MEvent* event = nullptr) : MContext (event) {}
	MPlayContext (MContext* parent, MEvent* event) : MContext (parent, event) {}
	MPlayContext (const MPlayContext& other) = default;

	/** The play context whose container is the event, chained from the
	 * root of its content node down; null without content node or root.
	 * The caller releases it. */
	static MPlayContext* createFor (MEvent* event);
};

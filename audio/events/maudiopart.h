// Audio parts: an MAudioPartEvent sits on a track like any event and owns an
// MAudioPart, the list node of the audio events it groups; the block moves,
// sizes, splits and glues as a whole while its events keep their places in it.
#pragma once

#include "audio/clips/maudioeditmethods.h"
#include "model/parts/mpartevent.h"

/** The face of an audio part event for code outside the model. Operations
 * in this order after FUnknown's. */
class IAudioPart : public FUnknown
{
public:
	/** A new part node of the name in the event's time domain: 0; 5 when the
	 * part has one already, 2 without an event. */
	virtual tresult createPartNode (const char16* name, FUnknown* event) = 0;

	static constexpr FUID iid{0x6B73C0E8, 0x553144F3, 0xA9BB4038, 0x949E9F95};

protected:
	~IAudioPart () = default;
};

/** The node of an audio part. Class version 0. */
class MAudioPart : public MPartNode
{
	DECLARE_CMCLASS (MAudioPart, MPartNode)
public:
	explicit MAudioPart (const char16* name = nullptr) : MPartNode (name) {}
	MAudioPart (const MAudioPart& source, MEditMethods* editMethods) : MPartNode (source, editMethods) {}
	MAudioPart (const MAudioPart& source) : MPartNode (source, nullptr) {}
};

/** What may go into an audio part: clips and audio events; the audio
 * commands as on a track. One for the program. */
class MAudioPartEditMethods : public MAudioEditMethods
{
public:
	bool canAccept (FUnknown* object, MContext& context) override;
	static MAudioPartEditMethods& shared ();
};

/** Offset of the content and stacking order (zOrder, -1 new) besides the
 * part's start, length and node; the lane is the part's vertical value.
 *
 * Binary form (class version 0): MPartEvent's with the lane carried in the
 * attribute 'Lane' (the vertical field written as 0), then int32 zOrder.
 * Older files held the vertical position in that field: without 'Lane' a
 * lane read there raises zOrder by lane * 65536 and stays the lane.
 * Main thread. */
class MAudioPartEvent : public MPartEvent, public IAudioPart
{
	DECLARE_CMCLASS (MAudioPartEvent, MPartEvent)
public:
	static constexpr uint32 kLaneKey = 0x656E614C; ///< 'Lane'

	MAudioPartEvent () = default;
	/** A new part node of the name, in the domain. */
	MAudioPartEvent (const char16* name, const TTimeDomain& domain);
	/** Mode 0: a deep copy of the node; 1: no node, offset 0; 2: the same node. */
	MAudioPartEvent (const MAudioPartEvent& source, int32 mode);
	MAudioPartEvent (const MAudioPartEvent& source) : MAudioPartEvent (source, kFullCopy) {}

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return MPartEvent::addRef (); }
	uint32 release () override { return MPartEvent::release (); }

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	MEvent* createCopy (int32 kind) override;
	void setOffset (double value) override { offset = value; }
	double getOffset () const override { return offset; }
	int32 getPriority () const override { return zOrder; }
	void setPriority (int32 value) override { zOrder = value; }
	int32 getOrderMode () const override { return kOrderByPriority; }
	/** An audio part's vertical value is its lane. */
	int32 getLaneIndex () const override { return vertical; }
	void setLaneIndex (int32 value) override { vertical = value; }
	/** "audio" besides the part's kinds. */
	bool isKind (const char8* kind) const override;
	MEditMethods* getEditMethods () override { return &MAudioPartEditMethods::shared (); }
	/** The part's split; crossfade links between pieces of split audio events
	 * and copies of their partners survive. */
	bool split (MContext& context, MEvent*& first, MEvent*& second, double time) override;
	/** Another audio part: the part's join. An audio event: a copy of this
	 * part reaching over it, with a copy of it inside. */
	MEvent* mergeWith (MContext& context, MEvent* other) override;
	/** The topmost child under the time snaps it. */
	bool adjustPosition (MContext& context, double& position) override;
	/** "TestConstraints": the crossfade and fade repair of the part's events. */
	int32 handleMessage (FMessage* message) override;

	tresult createPartNode (const char16* name, FUnknown* event) override;

private:
	double offset = 0;
	int32 zOrder = -1;
};

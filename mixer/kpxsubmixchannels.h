// The channel kinds with an input bus of their own, which other channels or
// an instrument feed, sending their result to the mixer's default output:
// the group channel (KPXGroupChannel, kind 2, a submix of the channels
// routed to its bus), the effect-return channel (KPXFxChannel, kind 6, fed
// by other channels' sends) and the instrument channel (KPXSynthChannel,
// kind 3, one output of an instrument in the mixer's instrument rack).
// The mixer device makes them ("Group %d", "FX %d", "Synth"). The live
// edition shows no group or effect channels; the engine builds them all the
// same.
//
// Main thread; their changes to the graph go through replaceInputBus and
// setOutputBus, which make them inside graph edits.
#pragma once

#include "mixer/kpxchannel.h"

class ASynthSlot;
class FArchive;
class KpxOpBus;
class UValueProxy;

class KPXGroupChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXGroupChannel, KPXChannel)

	/** Node name "GroupChannel"; its bus (kind 14) carries the display name
	 * and is listed in the mixer's bus collection. */
	KPXGroupChannel (const char16* displayName = nullptr, FNode* parent = nullptr, int32 index = 0);
	~KPXGroupChannel () override;
	PDeviceNode* clone () const override { return new KPXGroupChannel (*this); }

	KpxOpBus* createOwnInputBus () override;
	/** Also names the own input bus after the channel. */
	void setDisplayName (const char16* name) override;
	/** "recordEnable" and "monitor" give none. */
	UValue* getValueByPath (const char8* path) override;
	/** Creation data of a device track: a memory stream (int32 arrangement
	 * type, -2 for generic channels; int32 channel count; fields the stream
	 * no longer holds read 0) or an ASpeakerArrangement; the bus takes the
	 * arrangement and the channel is routed to the default output. Anything
	 * else changes nothing. */
	void applyCreationData (FUnknown* object) override;

	/** The most channels creation data may ask for (a count from a stored
	 * record is bounded, never trusted). */
	static constexpr int32 kMaxCreationChannels = 64;
	/** Reads the stream's fields from its start, each only when four bytes
	 * are left (else 0); false for anything but a memory stream. */
	static bool readCreationFields (FUnknown* object, int32* fields, int32 count);
	/** The arrangement the first two fields name (channel count bounded). */
	static void arrangementOf (int32 type, int32 channels, ASpeakerArrangement& arrangement);

protected:
	/** A kind of its own (the effect return) with its node name. */
	KPXGroupChannel (const char8* nodeName, int32 kind, const char16* displayName, FNode* parent, int32 index);
	/** A copy shares the bus and does not list it. */
	KPXGroupChannel (const KPXGroupChannel& other) : KPXChannel (other), listsBus (false) {}
	bool listsBus = false;
	/** Shared by the kinds: the channel's bus shaped, installed again and the
	 * channel routed to the default output. */
	void takeArrangement (const ASpeakerArrangement& arrangement);
};

class KPXFxChannel : public KPXGroupChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXFxChannel, KPXGroupChannel)

	/** Node name "FxChannel"; its bus (kind 17) "FxBus" until the channel is
	 * named, listed in the bus collection. */
	KPXFxChannel (const char16* displayName = nullptr, FNode* parent = nullptr, int32 index = 0);
	PDeviceNode* clone () const override { return new KPXFxChannel (*this); }

	KpxOpBus* createOwnInputBus () override;
	/** "hasTarget" answers false. */
	bool queryFeature (const char8* name) override;
	/** As the group's, from a memory stream only (an arrangement object
	 * changes nothing); the bus is named after the channel. A third field
	 * of 1 or more loads the effect class of that number (1-based, among
	 * the "Audio Module Class" classes) into the first insert slot, switched
	 * on, and names the channel and its bus "<name>-<class name>"; a number
	 * that names no class loads nothing. */
	void applyCreationData (FUnknown* object) override;
	/** Every remote parameter is the first insert's plug-in's: bits 16 to
	 * 21 of 0x13 give tag 4100, of 0x12 the low 16 bits + 4201, any other
	 * number is the tag itself; false (target none) without a plug-in
	 * there. The channel's own volume and mute are not remote targets. */
	bool mapRemoteParameter (int32 number, int32& tag, PDeviceNode*& target) const override;
	/** The inserts stay as they are: the switch goes to the processing
	 * channel, which then leaves the chain out of the latency measurement
	 * (the threshold is not used). */
	void connectPlugins (bool on, int32 thresholdSamples) override;

protected:
	KPXFxChannel (const KPXFxChannel& other) = default;

private:
	void loadNumberedEffect (int32 pluginNumber);
};

class KPXSynthChannel : public KPXChannel
{
public:
	DECLARE_ABSTRACT_CMCLASS (KPXSynthChannel, KPXChannel)

	/** The node name is the caller's ("Synth" from the mixer); its bus (kind
	 * 15) "SynthChannel" is not listed in the bus collection. */
	KPXSynthChannel (const char16* displayName = nullptr, FNode* parent = nullptr, int32 index = 0,
	                 const char8* nodeName = "Synth");
	~KPXSynthChannel () override;
	/** The copy refers to the same freeze player and proxy and holds
	 * references of its own to them. */
	PDeviceNode* clone () const override { return new KPXSynthChannel (*this); }

	KpxOpBus* createOwnInputBus () override;
	/** "editSynth": the rack's "slot<n>:edit" of the slot that holds the
	 * channel (as the base when none does); "recordEnable" and "monitor"
	 * give none; "instAudioConnected" the proxy (made on first use). */
	UValue* getValueByPath (const char8* path) override;
	/** The slot of the mixer's instrument rack whose output this channel
	 * is, its position into index when asked (untouched when none); null
	 * without a mixer, a rack or such a slot. */
	ASynthSlot* findSynthSlot (int32* index = nullptr) const;
	/** Reads one object of class "KpxOpFreezePlayer" from the archive as
	 * the stored freeze player; true (an archive without one leaves none). */
	bool readFreezePlayer (FArchive& archive);

	/** The freeze player read with the channel's binary form (any object of
	 * class "KpxOpFreezePlayer"); the slot takes it over. */
	void setStoredFreezePlayer (CmObject* player);
	/** The stored freeze player, forgotten here: the caller owns the
	 * reference. */
	CmObject* takeFreezePlayer ();

protected:
	KPXSynthChannel (const KPXSynthChannel& other);

private:
	CmObject* storedFreezePlayer = nullptr; ///< a reference held
	UValueProxy* instAudioConnected = nullptr; ///< a reference held
};

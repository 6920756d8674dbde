// The processing-side bases of our own plug-ins: written against the same
// interfaces as outside plug-ins, so the hosting drives both alike.
// ComponentBase keeps the host context and the peer connection and turns
// "TextMessage" messages into receiveText; Component adds the four bus lists
// and the component interface; AudioEffect adds the process set-up and the
// bus arrangements. What a processor does not override answers the defaults.
//
// Threads: no locks and no thread affinity; the host serialises the calls
// to one object. process runs on the audio thread in derived classes.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/iptr.h"

#include <vector>

namespace Kpx {

/** The three FUnknown operations of an FObject with interface faces: every
 * face forwards to the one object and its one count. */
#define KPX_FOBJECT_FUNKNOWN                                                                                           \
	uint32 addRef () override                                                                                          \
	{                                                                                                                  \
		return FObject::addRef ();                                                                                     \
	}                                                                                                                  \
	uint32 release () override                                                                                         \
	{                                                                                                                  \
		return FObject::release ();                                                                                    \
	}

/** Answers the interface when iid is its ID (adding a reference). */
template <class Face, class Object> bool answerInterface (Object* object, const TUID iid, void** obj)
{
	if (!FUID (iid).operator== (Face::iid))
		return false;
	object->addRef ();
	*obj = static_cast<Face*> (object);
	return true;
}

/** The writable bits of a speaker arrangement: its channel count. */
int32 countSpeakers (SpeakerArrangement arrangement);
/** The speaker's channel index in the arrangement (-1 and 1 when absent). */
tresult getSpeakerIndex (SpeakerArrangement arrangement, SpeakerArrangement speaker, int32& index);

class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint
{
public:
	DECLARE_FCLASS (ComponentBase, FObject)

	ComponentBase () = default;
	~ComponentBase () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	/** A "TextMessage" arrived with this text. 0 here. */
	virtual tresult receiveText (const char8* text) { return kResultOk; }

	/** 1 when a context is kept already; else keeps it (none accepted). */
	tresult initialize (FUnknown* context) override;
	/** Drops the context; disconnects and drops the peer. */
	tresult terminate () override;
	tresult connect (IConnectionPoint* other) override;
	tresult disconnect (IConnectionPoint* other) override;
	tresult notify (IMessage* message) override;

	/** The peer's answer; 1 without message or peer. */
	tresult sendMessage (IMessage* message);
	/** A new message from the host (the caller's reference), or null. */
	IMessage* allocateMessage ();
	/** "TextMessage" with the text under "Text". */
	tresult sendTextMessage (const char8* text);

	FUnknown* getHostContext () const { return hostContext.get (); }
	IConnectionPoint* getPeer () const { return peer.get (); }

protected:
	IPtr<FUnknown> hostContext;
	IPtr<IConnectionPoint> peer;
};

/** One bus of a component. */
class Bus : public FObject
{
public:
	static constexpr const char* kFClassName = "Kpx::Bus";
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return classNameEquals (name, kFClassName) || (recursive && FObject::isTypeOf (name, true));
	}

	Bus (const char16* name, int32 busType, int32 flags);

	/** Name, type and flags into info (channelCount as the subclass says). */
	virtual bool getInfo (BusInfo& info);

	String name;
	int32 busType;
	int32 flags;
	bool active = false;
};

class AudioBus : public Bus
{
public:
	static constexpr const char* kFClassName = "Kpx::AudioBus";
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return classNameEquals (name, kFClassName) || (recursive && Bus::isTypeOf (name, true));
	}

	AudioBus (const char16* name, int32 busType, int32 flags, SpeakerArrangement arrangement);
	bool getInfo (BusInfo& info) override;

	SpeakerArrangement arrangement;
};

class EventBus : public Bus
{
public:
	static constexpr const char* kFClassName = "Kpx::EventBus";
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return classNameEquals (name, kFClassName) || (recursive && Bus::isTypeOf (name, true));
	}

	EventBus (const char16* name, int32 busType, int32 flags, int32 channelCount);
	bool getInfo (BusInfo& info) override;

	int32 channelCount;
};

/** The buses of one media type and direction. */
class BusList : public FObject
{
public:
	static constexpr const char* kFClassName = "Kpx::BusList";
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return classNameEquals (name, kFClassName) || (recursive && FObject::isTypeOf (name, true));
	}

	BusList (int32 mediaType, int32 direction) : mediaType (mediaType), direction (direction) {}

	int32 count () const { return (int32)buses.size (); }
	/** The bus, or null outside 0..count-1. */
	Bus* at (int32 index) const;
	void append (Bus* bus) { buses.push_back (IPtr<Bus>::adopt (bus)); }
	void removeAll () { buses.clear (); }

	int32 mediaType;
	int32 direction;

private:
	std::vector<IPtr<Bus>> buses;
};

class Component : public ComponentBase, public IComponent
{
public:
	DECLARE_FCLASS (Component, ComponentBase)

	Component ();

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	tresult initialize (FUnknown* context) override { return ComponentBase::initialize (context); }
	/** Releases all buses (audio first), then as ComponentBase. */
	tresult terminate () override;

	tresult getControllerClassId (TUID classId) override;
	tresult setIoMode (int32 mode) override { return kNotImplemented; }
	int32 getBusCount (int32 mediaType, int32 direction) override;
	tresult getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info) override;
	tresult getRoutingInfo (RoutingInfo& input, RoutingInfo& output) override { return kNotImplemented; }
	tresult activateBus (int32 mediaType, int32 direction, int32 index, TBool state) override;
	tresult setActive (TBool state) override { return kResultOk; }
	tresult setState (IBStream* state) override { return kNotImplemented; }
	tresult getState (IBStream* state) override { return kNotImplemented; }

	/** The new bus (borrowed: its list holds it). */
	AudioBus* addAudioInput (const char16* name, SpeakerArrangement arrangement, int32 busType = 0, int32 flags = 1);
	AudioBus* addAudioOutput (const char16* name, SpeakerArrangement arrangement, int32 busType = 0, int32 flags = 1);
	EventBus* addEventInput (const char16* name, int32 channelCount = 16, int32 busType = 0, int32 flags = 1);
	EventBus* addEventOutput (const char16* name, int32 channelCount = 16, int32 busType = 0, int32 flags = 1);
	tresult removeAudioBusses ();
	tresult removeEventBusses ();
	tresult removeAllBusses ();
	/** Null for a media type other than 0 and 1. */
	BusList* getBusList (int32 mediaType, int32 direction);
	tresult renameBus (int32 mediaType, int32 direction, int32 index, const char16* newName);
	AudioBus* getAudioInput (int32 index);
	AudioBus* getAudioOutput (int32 index);
	EventBus* getEventInput (int32 index);
	EventBus* getEventOutput (int32 index);

	void setControllerClass (const FUID& id) { controllerClass = id; }

protected:
	Bus* findBus (int32 mediaType, int32 direction, int32 index);

	FUID controllerClass;
	BusList audioInputs {kAudio, kInput};
	BusList audioOutputs {kAudio, kOutput};
	BusList eventInputs {kEvent, kInput};
	BusList eventOutputs {kEvent, kOutput};
};

class AudioEffect : public Component, public IAudioProcessor
{
public:
	DECLARE_FCLASS (AudioEffect, Component)

	AudioEffect ();

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	/** The i-th audio bus takes the i-th entry; always 0. */
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override;
	tresult getBusArrangement (int32 direction, int32 index, SpeakerArrangement& arrangement) override;
	/** 0 for 32-bit samples only. */
	tresult canProcessSampleSize (int32 sampleSizeKind) override;
	uint32 getLatencySamples () override { return 0; }
	/** 1 (set-up kept) for a refused sample size. */
	tresult setupProcessing (ProcessSetup& setup) override;
	tresult setProcessing (TBool state) override { return kNotImplemented; }
	tresult process (ProcessData& data) override { return kNotImplemented; }
	uint32 getTailSamples () override { return 0; }

	const ProcessSetup& getProcessSetup () const { return processSetup; }

protected:
	ProcessSetup processSetup;
};

} // namespace Kpx

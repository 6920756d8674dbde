/*
 * Implements the shared base of plug-in halves and, on top of it, the component with its bus lists
 * and the audio effect with its processing setup. Interface queries climb that chain: each class
 * answers its own interfaces and passes the rest to its base. The host context given to initialize
 * is needed later to create messages, and connect sets the one peer that receives them. Buses are
 * kept in four lists, by media type and direction, and terminate drops them before the connection
 * ends.
 */
#include "plugins/sdk/kpxcomponent.h"

#include "plugins/sdk/kpxclass.h"

#include <bit>
#include <cstring>

namespace Kpx {

// Each speaker is one bit, so the number of set bits is the channel count: binary 1011 gives 3.
int32 countSpeakers (SpeakerArrangement arrangement)
{
	return std::popcount (arrangement);
}

tresult getSpeakerIndex (SpeakerArrangement arrangement, SpeakerArrangement speaker, int32& index)
{
	// The speaker must be exactly one bit, and the arrangement must contain it; otherwise the
	// index is -1.
	if (speaker == 0 || (arrangement & speaker) != speaker || std::popcount (speaker) != 1)
	{
		index = -1;
		return kResultFalse;
	}
	// The index is the number of arrangement bits below the speaker's bit. For arrangement 1011
	// and speaker 1000 (binary) the mask is 0111, two bits remain, and the index is 2.
	index = std::popcount (arrangement & (speaker - 1));
	return kResultOk;
}

namespace {

void copyName128 (String128 target, const String& name)
{
	// At most 127 characters are copied, which leaves the last of the 128 places for the
	// terminating zero. The clamp below keeps that write inside the array, and a negative count
	// gives an empty name.
	int32 n = name.copyTo16 (target, 0, 127);
	target[n < 0 ? 0 : (n > 127 ? 127 : n)] = 0;
}

} // namespace

//------------------------------------------------------------------------------------------------
// ComponentBase

DEFINE_ABSTRACT_FCLASS (ComponentBase, nullptr, 1);

ComponentBase::~ComponentBase () = default;

tresult ComponentBase::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IPluginBase> (this, iid, obj) || answerInterface<IConnectionPoint> (this, iid, obj))
		return kResultOk;
	return FObject::queryInterface (iid, obj);
}

tresult ComponentBase::initialize (FUnknown* context)
{
	// A second call is refused while a context is held; terminate clears it and makes initialize
	// possible again. A null context is accepted but leaves nothing held.
	if (hostContext)
		return kResultFalse;
	hostContext = IPtr<FUnknown>::share (context);
	return kResultOk;
}

tresult ComponentBase::terminate ()
{
	hostContext = nullptr;
	if (peer)
	{
		// The other side may answer by calling disconnect on this object, which clears peer. The
		// local reference keeps the other side alive until its call has returned.
		IPtr<IConnectionPoint> old = peer;
		old->disconnect (static_cast<IConnectionPoint*> (this));
		peer = nullptr;
	}
	return kResultOk;
}

tresult ComponentBase::connect (IConnectionPoint* other)
{
	if (!other)
		return kInvalidArgument;
	// There is one peer at a time, and an existing one is not replaced. Only this side is set; the
	// other half needs its own connect call.
	if (peer)
		return kResultFalse;
	peer = IPtr<IConnectionPoint>::share (other);
	return kResultOk;
}

tresult ComponentBase::disconnect (IConnectionPoint* other)
{
	// Only the connected peer itself, compared by address, can end the connection.
	if (peer && peer.get () == other)
	{
		peer = nullptr;
		return kResultOk;
	}
	return kResultFalse;
}

tresult ComponentBase::notify (IMessage* message)
{
	if (!message)
		return kInvalidArgument;
	const char8* id = message->getMessageID ();
	// Text messages are the only ones handled here; any other ID answers kResultFalse, so a
	// derived class can treat its own messages first and pass the rest on.
	if (!id || std::strcmp (id, "TextMessage") != 0)
		return kResultFalse;
	IAttributeList* attributes = message->getAttributes ();
	char16 buffer[256] = {};
	// The size argument is the buffer's units as the list counts bytes: the
	// text read is at most 127 characters.
	if (!attributes || attributes->getString ("Text", buffer, 256) != kResultOk)
		return kResultFalse;
	buffer[255] = 0;
	String text (buffer);
	text.toMultiByte ();
	char8 narrow[256] = {};
	// At most 255 bytes are copied into a buffer filled with zeros, so the text is terminated even
	// when it is cut.
	text.copyTo8 (narrow, 0, 255);
	return receiveText (narrow);
}

tresult ComponentBase::sendMessage (IMessage* message)
{
	if (!message || !peer)
		return kResultFalse;
	// The peer is called directly and its result returned. The message still belongs to the
	// caller.
	return peer->notify (message);
}

IMessage* ComponentBase::allocateMessage ()
{
	if (!hostContext)
		return nullptr;
	// The context may be any object, so it is asked for the host interface first. That reference
	// is released again below, while the message goes to the caller, who has to release it.
	IHostApplication* host = nullptr;
	if (hostContext->queryInterface (IHostApplication::iid, (void**)&host) != kResultOk || !host)
		return nullptr;
	IMessage* message = nullptr;
	if (host->createInstance (IMessage::iid.toTUID (), IMessage::iid.toTUID (), (void**)&message) != kResultOk)
		message = nullptr;
	host->release ();
	return message;
}

tresult ComponentBase::sendTextMessage (const char8* text)
{
	IMessage* message = allocateMessage ();
	if (!message)
		return kResultFalse;
	message->setMessageID ("TextMessage");
	// A null text is sent as an empty one. The attribute list takes wide characters, hence the
	// conversion.
	String wide (text ? text : "");
	wide.toWideString ();
	if (IAttributeList* attributes = message->getAttributes ())
		attributes->setString ("Text", wide.text16 ());
	// Without a peer the message is dropped and the call fails. It is released right after
	// delivery, so a receiver that wants to keep it must add its own reference.
	tresult result = peer ? peer->notify (message) : kResultFalse;
	message->release ();
	return result;
}

//------------------------------------------------------------------------------------------------
// Buses

Bus::Bus (const char16* name, int32 busType, int32 flags) : name (name ? name : u""), busType (busType), flags (flags)
{
}

// Fills in what every bus has. The media type and direction come from Component::getBusInfo, the
// channel count from the derived class.
bool Bus::getInfo (BusInfo& info)
{
	copyName128 (info.name, name);
	info.busType = busType;
	info.flags = (uint32)flags;
	return true;
}

AudioBus::AudioBus (const char16* name, int32 busType, int32 flags, SpeakerArrangement arrangement)
: Bus (name, busType, flags), arrangement (arrangement)
{
}

bool AudioBus::getInfo (BusInfo& info)
{
	// The count is worked out from the arrangement on each call, so it follows a later
	// setBusArrangements.
	info.channelCount = countSpeakers (arrangement);
	return Bus::getInfo (info);
}

EventBus::EventBus (const char16* name, int32 busType, int32 flags, int32 channelCount)
: Bus (name, busType, flags), channelCount (channelCount)
{
}

bool EventBus::getInfo (BusInfo& info)
{
	info.channelCount = channelCount;
	return Bus::getInfo (info);
}

Bus* BusList::at (int32 index) const
{
	return index >= 0 && index < count () ? buses[index].get () : nullptr;
}

//------------------------------------------------------------------------------------------------
// Component

DEFINE_ABSTRACT_FCLASS (Component, &ComponentBase::metaClass, 1);

Component::Component () = default;

tresult Component::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IComponent> (this, iid, obj))
		return kResultOk;
	return ComponentBase::queryInterface (iid, obj);
}

tresult Component::terminate ()
{
	// Bus pointers handed out earlier must not be used after this unless the holder has its own
	// reference.
	removeAudioBusses ();
	removeEventBusses ();
	return ComponentBase::terminate ();
}

tresult Component::getControllerClassId (TUID classId)
{
	// Fails until a valid controller class has been set. The target must have room for 16 bytes.
	if (!controllerClass.isValid () || !classId)
		return kResultFalse;
	std::memcpy (classId, controllerClass.toTUID (), 16);
	return kResultOk;
}

BusList* Component::getBusList (int32 mediaType, int32 direction)
{
	// Any direction other than kInput selects the outputs, and an unknown media type has no list.
	if (mediaType == kAudio)
		return direction == kInput ? &audioInputs : &audioOutputs;
	if (mediaType == kEvent)
		return direction == kInput ? &eventInputs : &eventOutputs;
	return nullptr;
}

Bus* Component::findBus (int32 mediaType, int32 direction, int32 index)
{
	BusList* list = getBusList (mediaType, direction);
	return list ? list->at (index) : nullptr;
}

int32 Component::getBusCount (int32 mediaType, int32 direction)
{
	BusList* list = getBusList (mediaType, direction);
	return list ? list->count () : 0;
}

tresult Component::getBusInfo (int32 mediaType, int32 direction, int32 index, BusInfo& info)
{
	Bus* bus = findBus (mediaType, direction, index);
	// An unknown media type and an index out of range both end here, before info is touched.
	if (!bus)
		return kResultFalse;
	info.mediaType = mediaType;
	info.direction = direction;
	return bus->getInfo (info) ? kResultOk : kResultFalse;
}

tresult Component::activateBus (int32 mediaType, int32 direction, int32 index, TBool state)
{
	Bus* bus = findBus (mediaType, direction, index);
	if (!bus)
		return kResultFalse;
	bus->active = state != 0;
	return kResultOk;
}

AudioBus* Component::addAudioInput (const char16* name, SpeakerArrangement arrangement, int32 busType, int32 flags)
{
	auto* bus = new AudioBus (name, busType, flags, arrangement);
	// The list keeps the bus, and the returned pointer is for setting it up further. Buses are
	// numbered in the order they are added.
	audioInputs.append (bus);
	return bus;
}

AudioBus* Component::addAudioOutput (const char16* name, SpeakerArrangement arrangement, int32 busType, int32 flags)
{
	auto* bus = new AudioBus (name, busType, flags, arrangement);
	audioOutputs.append (bus);
	return bus;
}

EventBus* Component::addEventInput (const char16* name, int32 channelCount, int32 busType, int32 flags)
{
	auto* bus = new EventBus (name, busType, flags, channelCount);
	eventInputs.append (bus);
	return bus;
}

EventBus* Component::addEventOutput (const char16* name, int32 channelCount, int32 busType, int32 flags)
{
	auto* bus = new EventBus (name, busType, flags, channelCount);
	eventOutputs.append (bus);
	return bus;
}

tresult Component::removeAudioBusses ()
{
	audioInputs.removeAll ();
	audioOutputs.removeAll ();
	return kResultOk;
}

tresult Component::removeEventBusses ()
{
	eventInputs.removeAll ();
	eventOutputs.removeAll ();
	return kResultOk;
}

tresult Component::removeAllBusses ()
{
	removeAudioBusses ();
	return removeEventBusses ();
}

tresult Component::renameBus (int32 mediaType, int32 direction, int32 index, const char16* newName)
{
	Bus* bus = findBus (mediaType, direction, index);
	if (!bus)
		return kResultFalse;
	bus->name.assign (newName ? newName : u"");
	return kResultOk;
}

namespace {
template <class T> T* busAs (Bus* bus)
{
	// The class is checked before the cast, so a null pointer or a bus of another kind gives null
	// and not a wrongly typed pointer.
	return bus && bus->isTypeOf (T::kFClassName, true) ? static_cast<T*> (bus) : nullptr;
}
} // namespace

AudioBus* Component::getAudioInput (int32 index)
{
	return busAs<AudioBus> (audioInputs.at (index));
}

AudioBus* Component::getAudioOutput (int32 index)
{
	return busAs<AudioBus> (audioOutputs.at (index));
}

EventBus* Component::getEventInput (int32 index)
{
	return busAs<EventBus> (eventInputs.at (index));
}

EventBus* Component::getEventOutput (int32 index)
{
	return busAs<EventBus> (eventOutputs.at (index));
}

//------------------------------------------------------------------------------------------------
// AudioEffect

DEFINE_ABSTRACT_FCLASS (AudioEffect, &Component::metaClass, 1);

// Defaults that hold until setupProcessing is called: realtime, 32-bit samples, blocks of 1024 and
// a rate of 44100.
AudioEffect::AudioEffect () : processSetup {kRealtime, kSample32, 1024, 0, 44100.0} {}

tresult AudioEffect::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IAudioProcessor> (this, iid, obj))
		return kResultOk;
	return Component::queryInterface (iid, obj);
}

tresult AudioEffect::setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
                                         int32 outputCount)
{
	// i counts the arrangements used, index the buses passed. With two input buses and one
	// arrangement the first bus changes and the second keeps its own; surplus arrangements are
	// ignored. The answer is kResultOk in every case, so a derived class that supports only some
	// arrangements has to check them itself.
	int32 i = 0;
	for (int32 index = 0; index < audioInputs.count () && i < inputCount && inputs; index++)
		if (AudioBus* bus = busAs<AudioBus> (audioInputs.at (index)))
			bus->arrangement = inputs[i++];
	i = 0;
	for (int32 index = 0; index < audioOutputs.count () && i < outputCount && outputs; index++)
		if (AudioBus* bus = busAs<AudioBus> (audioOutputs.at (index)))
			bus->arrangement = outputs[i++];
	return kResultOk;
}

tresult AudioEffect::getBusArrangement (int32 direction, int32 index, SpeakerArrangement& arrangement)
{
	AudioBus* bus = busAs<AudioBus> ((direction == kInput ? audioInputs : audioOutputs).at (index));
	if (!bus)
		return kResultFalse;
	arrangement = bus->arrangement;
	return kResultOk;
}

tresult AudioEffect::canProcessSampleSize (int32 sampleSizeKind)
{
	// setupProcessing asks this method too, so an override that accepts another sample size widens
	// both.
	return sampleSizeKind == kSample32 ? kResultOk : kResultFalse;
}

tresult AudioEffect::setupProcessing (ProcessSetup& setup)
{
	if (canProcessSampleSize (setup.sampleSizeKind) != kResultOk)
		return kResultFalse;
	// Reached only for a supported sample size, so a refused setup leaves the old values whole.
	// Four of the five values set by the constructor are taken over; the remaining one is kept.
	processSetup.processMode = setup.processMode;
	processSetup.sampleSizeKind = setup.sampleSizeKind;
	processSetup.maxSamplesPerBlock = setup.maxSamplesPerBlock;
	processSetup.sampleRate = setup.sampleRate;
	return kResultOk;
}

} // namespace Kpx

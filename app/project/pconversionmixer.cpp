/*
 * Answers the conversion's questions by looking the mixer up afresh on each call; the only state
 * kept between calls is the list of taken effect returns. Objects leave as FUnknown pointers and
 * come back the same way, so two small helpers translate between them and device nodes. The
 * pending returns are worked out anew for each question as the mixer's effect channels less the
 * taken ones, so an index is good only until the next removal. One start-up and one shut-down
 * procedure install the shared instance and take it out again.
 */
#include "app/project/pconversionmixer.h"

#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "model/tracks/mdevicetrack.h"

#include <algorithm>

namespace
{
// The pointer returned is borrowed: the reference that queryInterface added is given back before
// the cast, so callers must not release it. A device that is no FObject, or no PDeviceNode, gives
// null.
PDeviceNode* conversionNodeOf (FUnknown* device)
{
	FObject* object = nullptr;
	if (!device || device->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the mixer holds it
	return FCast<PDeviceNode> (object);
}

// Handing every node out through the same FObject cast gives one node one FUnknown address, which
// removePendingEffectReturn needs when it compares pointers.
FUnknown* conversionUnknown (PDeviceNode* node)
{
	return node ? static_cast<FObject*> (node) : nullptr;
}

ASlotFolder* conversionRack ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? mixer->getInstrumentRack () : nullptr;
}
} // namespace

PConversionMixer::PConversionMixer () = default;
PConversionMixer::~PConversionMixer () = default;

PConversionMixer& PConversionMixer::instance ()
{
	static PConversionMixer mixer;
	return mixer;
}

int32 PConversionMixer::countInstrumentChannels ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? mixer->getSynthChannelCount () : 0;
}

FUnknown* PConversionMixer::getInstrumentChannel (int32 index)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return conversionUnknown (mixer ? mixer->getSynthChannel (index) : nullptr);
}

int32 PConversionMixer::countInstrumentSlots ()
{
	ASlotFolder* rack = conversionRack ();
	return rack ? rack->count () : 0;
}

FUnknown* PConversionMixer::getSlotInstrument (int32 slot)
{
	ASlotFolder* rack = conversionRack ();
	ASlot* found = rack && slot >= 0 && slot < rack->count () ? rack->getSlot (slot) : nullptr;
	return conversionUnknown (found ? found->getSlotDevice () : nullptr);
}

// The order matters: the taken list is pruned against the full channel list, and only then are the
// taken channels struck from that list. The other way round, every taken channel would look gone
// from the mixer and be released.
std::vector<KPXChannel*> PConversionMixer::pendingReturns ()
{
	std::vector<KPXChannel*> current;
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0, n = mixer ? mixer->getFxChannelCount () : 0; i < n; i++)
		if (KPXChannel* channel = mixer->getFxChannel (i))
			current.push_back (channel);
	// Taken channels the mixer no longer has are let go.
	std::erase_if (taken, [&current] (const IPtr<FObject>& held) {
		return std::find (current.begin (), current.end (), FCast<KPXChannel> (held.get ())) == current.end ();
	});
	// With channels A, B and C and B taken, the result is A, C, so C moves from index 2 to index
	// 1.
	std::erase_if (current, [this] (KPXChannel* channel) {
		return std::any_of (taken.begin (), taken.end (),
		                    [channel] (const IPtr<FObject>& held) { return held.get () == static_cast<FObject*> (channel); });
	});
	return current;
}

void PConversionMixer::reset ()
{
	taken.clear ();
}

int32 PConversionMixer::countPendingEffectReturns ()
{
	return int32 (pendingReturns ().size ());
}

FUnknown* PConversionMixer::getPendingEffectReturn (int32 index)
{
	const std::vector<KPXChannel*> pending = pendingReturns ();
	return index >= 0 && index < int32 (pending.size ()) ? conversionUnknown (pending[size_t (index)]) : nullptr;
}

void PConversionMixer::removePendingEffectReturn (FUnknown* channel)
{
	// Only a pending channel can match, so a channel already taken is not added twice and a
	// foreign or null one is ignored.
	for (KPXChannel* pending : pendingReturns ())
		if (conversionUnknown (pending) == channel)
		{
			taken.push_back (IPtr<FObject>::share (pending));
			return;
		}
}

String PConversionMixer::getFirstInsertName (FUnknown* effectReturn)
{
	auto* channel = FCast<KPXChannel> (conversionNodeOf (effectReturn));
	ASlotFolder* inserts = channel ? channel->getInsertFolder () : nullptr;
	ASlot* first = inserts && inserts->count () > 0 ? inserts->getSlot (0) : nullptr;
	PDeviceNode* plugin = first ? first->getSlotDevice () : nullptr;
	return plugin ? getName (conversionUnknown (plugin)) : String ();
}

FUnknown* PConversionMixer::getOutputChannel ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return conversionUnknown (mixer && mixer->getOutputChannelCount () > 0 ? mixer->getOutputChannel (0) : nullptr);
}

String PConversionMixer::getName (FUnknown* device)
{
	PDeviceNode* node = conversionNodeOf (device);
	if (!node)
		return String ();
	if (!node->getDisplayName ().isEmpty ())
		return node->getDisplayName ();
	return String (node->getName ());
}

String PConversionMixer::getPath (FUnknown* device)
{
	String path;
	if (PDeviceNode* node = conversionNodeOf (device))
		node->getPathText (path);
	return path;
}

int32 PConversionMixer::getDeviceKind (FUnknown* device)
{
	// The general detection goes first; only what it leaves unknown is looked at here.
	if (const int32 kind = MDeviceTrackEvent::detectDeviceKind (device); kind != MDeviceTrackEvent::kUnknown)
		return kind;
	// The studio leaves the mixer's objects to us: channels by their kind,
	// an instrument slot's plug-in as an instrument.
	PDeviceNode* node = conversionNodeOf (device);
	if (auto* channel = FCast<KPXChannel> (node))
		switch (channel->getKind ())
		{
			case KPXChannel::kGroupChannel: return MDeviceTrackEvent::kGroup;
			case KPXChannel::kInputChannel:
			case KPXChannel::kOutputChannel: return MDeviceTrackEvent::kIOChannel;
			case KPXChannel::kSynthChannel:
			case KPXChannel::kInstrumentChannel: return MDeviceTrackEvent::kInstrumentChannel;
			case KPXChannel::kTetherChannel: return MDeviceTrackEvent::kTether;
			case KPXChannel::kEffectChannel: return MDeviceTrackEvent::kEffect;
			default: return MDeviceTrackEvent::kUnknown;
		}
	// A null node skips the search, since it would otherwise equal the null device of an empty
	// slot.
	if (ASlotFolder* rack = node ? conversionRack () : nullptr)
		for (int32 i = 0; i < rack->count (); i++)
			if (ASlot* slot = rack->getSlot (i); slot && slot->getSlotDevice () == node)
				return MDeviceTrackEvent::kInstrumentAutomation;
	return MDeviceTrackEvent::kUnknown;
}

// Older projects convert with the program's mixer: its instrument channels
// and slots, effect returns and output channel, whatever of them exist.
ONE_TIME_STARTUP (installConversionMixer, "ConversionMixer", 75)
{
	// A conversion mixer that is already installed stays in place.
	if (!OldProjects::conversionMixer ())
		OldProjects::conversionMixer () = &PConversionMixer::instance ();
	return true;
}

ONE_TIME_SHUTDOWN (uninstallConversionMixer, "ConversionMixer", 10)
{
	// Clears the entry only when it is this instance, so another mixer installed meanwhile is left
	// alone.
	if (OldProjects::conversionMixer () == &PConversionMixer::instance ())
		OldProjects::conversionMixer () = nullptr;
	// The instance is a function-local static, so without this the held channels would be released
	// only during static destruction.
	PConversionMixer::instance ().reset ();
	return true;
}

#include "mixer/kpxmixerdevice.h"

#include "core/onetimeprocedure.h"
#include "engine/operators/kpxopeffect.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/pdefaultoutputcontroller.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include "engine/graph/kpxengineenvironment.h"
#include "transport/tgtransport.h"
#include "transport/tscrubclockprovider.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxdirectmonitoring.h"
#include "engine/signal/kpxpanlaw.h"
#include "engine/record/kpxrecorder.h"
#include "devices/studio/pstudio.h"
#include "transport/solo/psolomanager.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/updatehandler.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

DEFINE_ABSTRACT_FCLASS (KPXMixerDevice, &PMixerDevice::metaClass, 1);
DEFINE_DEVICE_CLASS (KPXChannelsNode, &PDeviceNode::metaClass, 1);

namespace {

KPXMixerDevice* theMixer = nullptr;
KpxMixerClipboard* theClipboard = nullptr;

/** The kinds in the global mixer order. */
constexpr int32 kMixerOrder[] = {7, 4, 1, 3, 5, 2, 6, 8};

/** The number behind a fixed-length prefix ("outputChannel3": 3); -1 when
 * the name does not start with the prefix or no number follows. */
int32 numberAfter (const char8* name, const char8* prefix)
{
	const size_t length = std::strlen (prefix);
	if (!name || std::strncmp (name, prefix, length) != 0)
		return -1;
	int32 number = 0;
	return String (name + length).scanInt32 (number, 0, false) ? number : -1;
}

} // namespace

//------------------------------------------------------------------------
// KPXChannelsNode
//------------------------------------------------------------------------

FNode* KPXChannelsNode::findChild (const char8* name) const
{
	if (!name)
		return nullptr;
	if (FNode* child = FNode::findChildNamed (name))
		return child;
	// Instrument channels were saved under either of two names.
	std::string alias (name);
	if (alias.rfind ("SynthChannel", 0) == 0)
		alias.replace (0, std::strlen ("SynthChannel"), "Synth");
	else if (alias.rfind ("Synth", 0) == 0)
		alias.replace (0, std::strlen ("Synth"), "SynthChannel");
	else
		return nullptr;
	return FNode::findChildNamed (alias.c_str ());
}

//------------------------------------------------------------------------
// KpxMixerClipboard
//------------------------------------------------------------------------

void KpxMixerClipboard::set (int32 newKind, FAttributes* newContent)
{
	if (content)
		content->release ();
	kind = newKind;
	content = newContent;
}

void KpxMixerClipboard::clear ()
{
	set (0, nullptr);
}

KpxMixerClipboard* KpxMixerClipboard::instance ()
{
	return theClipboard;
}

//------------------------------------------------------------------------
// Construction and destruction
//------------------------------------------------------------------------

KPXMixerDevice::KPXMixerDevice (KpxProcessRoot* root)
: PMixerDevice ("KPX Mixer"), processRoot (root ? root : KpxProcessRoot::instance ())
{
	previousMixer = theMixer;
	theMixer = this;
	IKpxPreviewHost::setCurrent (this);
	// Side-chain buses of plug-ins join the bus collection of the mixer of
	// the time, so channels can route to them.
	KpxOpEffect::setSideChainListing ([] (KpxOpBus* bus, bool add) {
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			add ? mixer->getBusCollection ().addBus (bus) : mixer->getBusCollection ().removeBus (bus);
	});
	seenOverloadReports = KpxEngineEnvironment::current ().overloadReports.load (std::memory_order_relaxed);
	if (!theClipboard)
		theClipboard = ownClipboard = new KpxMixerClipboard;
	if (PTiroxManager* manager = PTiroxManager::instance ())
	{
		manager->setProcessor (processRoot);
		manager->openPorts ();
	}
	takePreferredSettings ();
	mixerVolumeValue = new KPXVolumeValue;
	instrumentRack =
	    new ASlotFolder ("KPX Instruments", KpxEditionFeatures::getCount ("kNumSynthFx"), 0, ASlotFolder::kSynthSlots);
	showStartupStatus (getTranslatedLiteral ("KPX Connections"));
	if (processRoot)
	{
		// Suspended and resumed once, so the root starts from the device
		// layer's rate and block size.
		processRoot->beginGraphEdit ();
		processRoot->endGraphEdit ();
	}
	meterPosition.setValue (1);
	listenPosition.setValue (1);
	loading = false;
	refreshRouting ();
	showStartupStatus (u"");
}

KPXMixerDevice::~KPXMixerDevice ()
{
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	// The device stops running our root: the layer's reference keeps the
	// root alive, but not the channels and time services it borrows.
	if (PTiroxManager* manager = PTiroxManager::instance ())
		manager->removeProcessor (processRoot);
	// The studio's panels on the mixer ask it no more (they borrow it).
	if (PStudio* studio = PStudio::current ())
		while (studio->unregisterDevicePanel (nullptr, this))
			;
	// The preview channel goes first, quietly: its owner is told nothing
	// while the mixer goes.
	previewOwner = nullptr;
	closePreviewChannel ();
	// The device silenced: no monitoring outlives the mixer.
	if (directMonitoringRoot)
		directMonitoringRoot->reset ();
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->detachDirectMonitoring ();
	setDirectMonitoringRoot (nullptr);
	loading = true;
	// Views bound to the default output's values let go of them before the
	// channels go.
	if (defaultOutputController)
	{
		defaultOutputController->detachMixer ();
		std::exchange (defaultOutputController, nullptr)->release ();
	}
	if (instrumentRack)
		instrumentRack->reset ();
	clearExportChannels ();
	removeAllChannels ();
	for (std::vector<KPXChannel*>& list : kindLists)
		list.clear ();
	routedSources.clear ();
	defaultInputBus = nullptr;
	defaultOutputBus = nullptr;
	busCollection.removeAll ();
	if (copiedSettings)
		copiedSettings->release ();
	if (mixerVolumeValue)
		mixerVolumeValue->release ();
	if (allRecordEnable)
		allRecordEnable->release ();
	if (cpuLoadText)
		cpuLoadText->release ();
	if (recordEnableCount)
		recordEnableCount->release ();
	if (instrumentRack)
		instrumentRack->release ();
	if (theMixer == this)
	{
		theMixer = previousMixer;
		IKpxPreviewHost::setCurrent (previousMixer);
	}
	if (ownClipboard)
	{
		if (theClipboard == ownClipboard)
			theClipboard = nullptr;
		delete ownClipboard;
	}
	// The clock goes only once no block can still be reading it: an edit
	// waits for the running block to end (its end is paid at the root's
	// next idle step, as every channel removal's).
	uninstallScrubClock (true);
	if (scrubClock)
	{
		if (processRoot)
		{
			processRoot->beginGraphEdit ();
			processRoot->markGraphChanged ();
		}
		std::exchange (scrubClock, nullptr)->release ();
	}
}

//------------------------------------------------------------------------
// The open step
//------------------------------------------------------------------------

void KPXMixerDevice::tellTransportDevice ()
{
	PStudio* studio = PStudio::current ();
	PDevice* transport = studio ? studio->findDeviceByClass ("TransportDevice") : nullptr;
	if (!transport)
		return;
	auto message = adoptPtr (new FMessage (kShuttleClockMessage));
	transport->handleMessage (message.get ());
}

bool KPXMixerDevice::openPorts ()
{
	if (!scrubClock)
		scrubClock = new TScrubClockProvider;
	if (!scrubClockInstalled)
	{
		replacedScrubClock = TScrubClockProvider::getTransportClock ();
		TScrubClockProvider::setTransportClock (scrubClock);
		scrubClockInstalled = true;
		tellTransportDevice ();
	}
	return PMixerDevice::openPorts ();
}

void KPXMixerDevice::uninstallScrubClock (bool tell)
{
	if (!scrubClockInstalled)
		return;
	scrubClockInstalled = false;
	if (TScrubClockProvider::getTransportClock () == scrubClock)
		TScrubClockProvider::setTransportClock (replacedScrubClock);
	replacedScrubClock = nullptr;
	if (tell)
		tellTransportDevice ();
}

bool KPXMixerDevice::closePorts ()
{
	uninstallScrubClock (true);
	return PMixerDevice::closePorts ();
}

tresult KPXMixerDevice::queryInterface (const TUID _iid, void** obj)
{
	if (IMixerVolume::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMixerVolume*> (this);
		return kResultOk;
	}
	if (Kpx::IChannelManager::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IChannelManager*> (this);
		return kResultOk;
	}
	if (IListenModeHandler::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IListenModeHandler*> (this);
		return kResultOk;
	}
	if (IStreamedDeviceState::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStreamedDeviceState*> (this);
		return kResultOk;
	}
	return PMixerDevice::queryInterface (_iid, obj);
}

// Last of the shut-down (after the processing root went, priority 50): the
// current mixer is forgotten. One that outlives the run (a reference still
// held: the program's run that recorded and saved leaves one) kept its
// root, which the shut-down released; a second run of the program in the
// same process asked the mixer of the first for its root and met the
// freed one (KpxDeck::loadSettings). Its destructor, should it come,
// restores nothing: it is no longer the current one.
ONE_TIME_SHUTDOWN (forgetCurrentMixerHook, "KPXMixerDevice", 99)
{
	if (theMixer)
	{
		theMixer = nullptr;
		IKpxPreviewHost::setCurrent (nullptr);
	}
	return true;
}

KPXMixerDevice* KPXMixerDevice::getInstance ()
{
	return theMixer;
}

KpxProcessRoot* KPXMixerDevice::currentProcessRoot ()
{
	return theMixer && theMixer->processRoot ? theMixer->processRoot : KpxProcessRoot::instance ();
}

//------------------------------------------------------------------------
// Channels
//------------------------------------------------------------------------

std::vector<KPXChannel*>* KPXMixerDevice::listOf (int32 kind)
{
	return kind >= kFirstKind && kind <= kLastKind ? &kindLists[kind - 1] : nullptr;
}

const std::vector<KPXChannel*>* KPXMixerDevice::listOf (int32 kind) const
{
	return kind >= kFirstKind && kind <= kLastKind ? &kindLists[kind - 1] : nullptr;
}

namespace {

/** Held while a channel comes or goes: first the transport's task lock (its
 * ticks may name the channel), then the recording lock (the recorder's
 * passes may read it), always in this order so neither waits on the other
 * the other way round; let go in reverse on every way out. Main thread. */
struct ChannelChangeHold
{
	TGTransport* transport = TGTransport::current ();
	ChannelChangeHold ()
	{
		if (transport)
			transport->lockTasks ();
		KPXRecorder::lockRecording (true);
	}
	~ChannelChangeHold ()
	{
		KPXRecorder::lockRecording (false);
		if (transport)
			transport->unlockTasks ();
	}
	ChannelChangeHold (const ChannelChangeHold&) = delete;
	ChannelChangeHold& operator= (const ChannelChangeHold&) = delete;
};

} // namespace

bool KPXMixerDevice::addChannel (PMixerChannel* channel, int32 flags)
{
	ChannelChangeHold hold;
	auto* kpx = FCast<KPXChannel> (channel);
	if (!PMixerDevice::addChannel (channel, flags))
		return false;
	if (kpx)
	{
		kpx->registerSolo (*PSoloManager::instance ());
		kpx->setPanLawMode (panLawMode);
	}
	if (std::vector<KPXChannel*>* list = kpx ? listOf (kpx->getKind ()) : nullptr)
	{
		if (std::find (list->begin (), list->end (), kpx) == list->end ())
			list->push_back (kpx);
		postChange (kKindChanged + kpx->getKind ());
		if (kpx->getKind () == KPXChannel::kOutputChannel)
			refreshDefaultOutputProxies ();
	}
	// While the device monitors, a new channel takes part at once: its nodes
	// now, its paths at the next idle step.
	if (kpx && directMonitoringRoot)
	{
		kpx->attachDirectMonitoring ();
		noteMonitoringPathsChanged ();
	}
	return true;
}

bool KPXMixerDevice::removeChannel (PMixerChannel* channel)
{
	// The transport's ticks and the recorder's passes stay out while a
	// channel goes (they may name it).
	ChannelChangeHold hold;
	auto* kpx = FCast<KPXChannel> (channel);
	// The main output an exclusive preview bypassed gets its inserts and
	// equaliser back now: the mixer keeps no pointer to a channel it let
	// go (the channel may live on, or its place be another's).
	if (kpx && kpx == previewBypassed)
		restorePreviewBypass ();
	std::vector<KPXChannel*>* list = kpx ? listOf (kpx->getKind ()) : nullptr;
	if (list)
		list->erase (std::remove (list->begin (), list->end (), kpx), list->end ());
	if (kpx && getDefaultInputChannel () == nullptr && defaultInputBus && kpx->getOutputBus () == defaultInputBus)
	{
		setDefaultInputBus (nullptr);
		chooseDefaultInput = true;
	}
	if (kpx && kpx->getInputBus () && kpx->getInputBus () == defaultOutputBus)
	{
		setDefaultOutputBus (nullptr);
		chooseDefaultOutput = true;
	}
	// The default output's values move to the new first output channel (or
	// to none) before this one goes: none keeps a removed channel's value.
	if (kpx && kpx->getKind () == KPXChannel::kOutputChannel)
		refreshDefaultOutputProxies ();
	// The channel's processing leaves the graph when it goes (inside a graph
	// edit of its own), which its last reference may be this one.
	const int32 kind = kpx ? kpx->getKind () : -1;
	if (kpx && indexOfChannel (channel) >= 0)
		kpx->unregisterSolo (*PSoloManager::instance ());
	const bool removed = PMixerDevice::removeChannel (channel);
	if (removed && list)
		postChange (kKindChanged + kind);
	// Paths that passed through it go with its nodes; the others anew.
	if (removed)
		noteMonitoringPathsChanged ();
	// A listening channel that goes ends its listening.
	if (removed && listenDisplay.getValue () != 0)
		updateListenDisplay ();
	return removed;
}

void KPXMixerDevice::removeAllChannels (const CmObjectFilter* keep)
{
	const bool wasLoading = std::exchange (loading, true);
	// By index in mixer order: a kept channel moves the index on, a removed
	// one leaves the next at the same index. Bounded, whatever a filter does.
	int32 index = 0;
	for (int32 removals = 0; removals < 500000;)
	{
		KPXChannel* channel = getChannel (index);
		if (!channel)
			break;
		if (keep && keep->matches (channel))
			index++;
		else if (removeChannel (channel))
			removals++;
		else
			index++;
	}
	if (!keep)
		while (countChannels () > 0)
			removeChannel (PMixerDevice::getChannel (countChannels () - 1));
	loading = wasLoading;
	refreshRouting ();
}

void KPXMixerDevice::resetMixer ()
{
	if (processRoot)
		processRoot->beginGraphEdit ();
	if (instrumentRack)
		instrumentRack->reset ();
	for (int32 kind : {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kEffectChannel,
	                   KPXChannel::kTetherChannel})
		while (KPXChannel* channel = getChannelOfKind (kind, 0))
			if (!removeChannel (channel))
				break;
	UpdateHandler* updates = UpdateHandler::instance ();
	if (updates)
		updates->flushDeferred (nullptr);
	for (int32 i = 0; KPXChannel* channel = getChannel (i); i++)
	{
		channel->resetToDefaults ();
		if (updates)
			updates->flushDeferred (nullptr);
	}
	if (processRoot)
		processRoot->markGraphChanged ();
}

KPXChannel* KPXMixerDevice::getChannel (int32 index) const
{
	if (index < 0)
		return nullptr;
	for (int32 kind : kMixerOrder)
	{
		const std::vector<KPXChannel*>& list = kindLists[kind - 1];
		if (index < static_cast<int32> (list.size ()))
			return list[index];
		index -= static_cast<int32> (list.size ());
	}
	return nullptr;
}

int32 KPXMixerDevice::countAllChannels () const
{
	int32 count = 0;
	for (const std::vector<KPXChannel*>& list : kindLists)
		count += static_cast<int32> (list.size ());
	return count;
}

int32 KPXMixerDevice::getGlobalIndex (const KPXChannel* channel) const
{
	int32 base = 0;
	for (int32 kind : kMixerOrder)
	{
		const std::vector<KPXChannel*>& list = kindLists[kind - 1];
		auto at = std::find (list.begin (), list.end (), channel);
		if (at != list.end ())
			return base + static_cast<int32> (at - list.begin ());
		base += static_cast<int32> (list.size ());
	}
	return -1;
}

int32 KPXMixerDevice::getChannelCountOfKind (int32 kind) const
{
	const std::vector<KPXChannel*>* list = listOf (kind);
	return list ? static_cast<int32> (list->size ()) : 0;
}

KPXChannel* KPXMixerDevice::getChannelOfKind (int32 kind, int32 index) const
{
	const std::vector<KPXChannel*>* list = listOf (kind);
	return list && index >= 0 && index < static_cast<int32> (list->size ()) ? (*list)[index] : nullptr;
}

KPXChannel* KPXMixerDevice::findChannelByBus (const KpxOpBus* bus, bool byInput) const
{
	if (!bus)
		return nullptr;
	for (int32 kind : kMixerOrder)
		for (KPXChannel* channel : kindLists[kind - 1])
			if (KpxOpBus* own = byInput ? channel->getInputBus () : channel->getOutputBus (); own && own->containsBus (bus))
				return channel;
	return nullptr;
}

//------------------------------------------------------------------------
// Keeping routings and bus displays consistent
//------------------------------------------------------------------------

namespace {

/** Whether the bus is the outer bus or one of its direct child buses. */
bool within (const KpxOpBus* bus, const KpxOpBus* outer)
{
	return bus && outer && outer->containsBus (bus);
}

/** The bus to choose in place of one within from: to itself, or for a
 * child bus the first child of to with the same shape (to when none). */
KpxOpBus* counterpart (const KpxOpBus* bus, const KpxOpBus* from, KpxOpBus* to)
{
	if (bus == from)
		return to;
	const ASpeakerArrangement* shape = bus->getOutputConnection (0);
	for (int32 i = 0; shape && i < to->getChildBusCount (); i++)
		if (KpxOpBus* child = to->getChildBus (i))
			if (const ASpeakerArrangement* other = child->getOutputConnection (0); other && other->equals (*shape))
				return child;
	return to;
}

} // namespace

void KPXMixerDevice::refreshBusDisplays (KpxOpBus* bus)
{
	for (int32 kind : kMixerOrder)
		for (KPXChannel* channel : kindLists[kind - 1])
		{
			if (!bus || within (channel->getInputBus (), bus))
				channel->getInputBusValue ().notifyChanged (UValueFlags::kValueChanged);
			if (!bus || within (channel->getOutputBus (), bus))
				channel->getOutputBusValue ().notifyChanged (UValueFlags::kValueChanged);
		}
}

void KPXMixerDevice::removeChildBus (KpxOpBus* child)
{
	auto* parent = child ? FCast<KpxOpBus> (child->getParent ()) : nullptr;
	auto* removed = FCast<KpxOpChildBus> (child);
	if (!parent || !removed)
		return;
	IPtr<KpxOpBus> held = sharePtr (child);
	if (processRoot)
		processRoot->beginGraphEdit ();
	// The routings into the child go with it: the program's, not the user's
	// choice (a pick of the child stays the user's, to be told of as gone).
	KPXChannel::ProgramRoutingScope routing;
	for (int32 kind : kMixerOrder)
	{
		std::vector<KPXChannel*> channels (kindLists[kind - 1]);
		for (KPXChannel* channel : channels)
		{
			if (child->containsBus (channel->getInputBus ()))
				channel->getInputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
			else if (child->containsBus (channel->getOutputBus ()))
				channel->getOutputBusValue ().setValueAndNotify (KPXBusValue::kNoBus);
		}
	}
	// Listen taps, sends, output slots and whatever else sends into the
	// child go as well: the parent frees it below.
	KpxOpBus::dropSendersToBus (child);
	// So do the tracks reading it (a recorder's child: their input).
	KpxOpBus::dropReadersOfBus (child);
	parent->removeChildBus (removed);
	if (processRoot)
		processRoot->markGraphChanged ();
	postChange (kOutputBusesChanged);
}

bool KPXMixerDevice::redirectRouting (KPXChannel* from, KPXChannel* to)
{
	if (!from || !to || from->getKind () != to->getKind ())
		return false;
	KpxOpBus* fromOutput = from->getOutputBus ();
	KpxOpBus* fromInput = from->getInputBus ();
	KpxOpBus* toOutput = to->getOutputBus ();
	KpxOpBus* toInput = to->getInputBus ();
	for (int32 kind : kMixerOrder)
	{
		std::vector<KPXChannel*> channels (kindLists[kind - 1]);
		for (KPXChannel* channel : channels)
		{
			if (KpxOpBus* input = channel->getInputBus (); toOutput && within (input, fromOutput))
				channel->getInputBusValue ().setValueAndNotify (counterpart (input, fromOutput, toOutput)->getBusId ());
			if (KpxOpBus* output = channel->getOutputBus (); toInput && within (output, fromInput))
				channel->getOutputBusValue ().setValueAndNotify (counterpart (output, fromInput, toInput)->getBusId ());
		}
	}
	return true;
}

//------------------------------------------------------------------------
// Default input and output
//------------------------------------------------------------------------

KPXChannel* KPXMixerDevice::getDefaultInputChannel () const
{
	if (!defaultInputBus)
		return nullptr;
	for (KPXChannel* channel : kindLists[6])
		if (channel->getOutputBus () == defaultInputBus)
			return channel;
	return nullptr;
}

KpxOpBus* KPXMixerDevice::getDefaultInputDeviceBus () const
{
	KPXChannel* channel = getDefaultInputChannel ();
	return channel ? channel->getInputBus () : nullptr;
}

KPXChannel* KPXMixerDevice::setDefaultInputByDeviceBus (KpxOpBus* deviceBus)
{
	for (KPXChannel* channel : kindLists[6])
		if (deviceBus && channel->getInputBus () == deviceBus)
		{
			setDefaultInputBus (channel->getOutputBus ());
			return channel;
		}
	return nullptr;
}

KPXChannel* KPXMixerDevice::getDefaultOutputChannel () const
{
	if (!defaultOutputBus)
		return nullptr;
	for (KPXChannel* channel : kindLists[7])
		if (channel->getInputBus () == defaultOutputBus)
			return channel;
	return nullptr;
}

KPXChannel* KPXMixerDevice::getMainOutputChannel () const
{
	KpxOpBus* bus = getMainOutputBus ();
	if (!bus)
		return nullptr;
	for (KPXChannel* channel : kindLists[7])
		if (channel->getInputBus () == bus)
			return channel;
	return nullptr;
}

KpxOpBus* KPXMixerDevice::getDefaultOutputOperator () const
{
	KPXChannel* channel = getDefaultOutputChannel ();
	return channel ? channel->getOutputBus () : nullptr;
}

KPXChannel* KPXMixerDevice::setDefaultOutputByOutputOperator (KpxOpBus* deviceBus)
{
	for (KPXChannel* channel : kindLists[7])
		if (deviceBus && channel->getOutputBus () == deviceBus)
		{
			setDefaultOutputBus (channel->getInputBus ());
			return channel;
		}
	return nullptr;
}

void KPXMixerDevice::setDefaultInputBus (KpxOpBus* bus)
{
	defaultInputBus = sharePtr (bus);
	postChange (kDefaultInputChanged);
}

void KPXMixerDevice::setDefaultOutputBus (KpxOpBus* bus)
{
	if (defaultOutputBus == bus)
		return;
	defaultOutputBus = sharePtr (bus);
	postChange (kDefaultOutputChanged);
	refreshDefaultOutputProxies ();
}

//------------------------------------------------------------------------
// Sources, pins, slots
//------------------------------------------------------------------------

void KPXMixerDevice::addRoutedSource (CmObject* source)
{
	if (source && std::find (routedSources.begin (), routedSources.end (), source) == routedSources.end ())
		routedSources.push_back (source);
}

void KPXMixerDevice::removeRoutedSource (CmObject* source)
{
	routedSources.erase (std::remove (routedSources.begin (), routedSources.end (), source), routedSources.end ());
}

KPXChannel* KPXMixerDevice::getRoutedSourceChannel (int32 index) const
{
	return index >= 0 && index < getRoutedSourceCount () ? FCast<KPXChannel> (routedSources[index]) : nullptr;
}

int32 KPXMixerDevice::countInputDevicePins () const
{
	int32 pins = 0;
	for (KPXChannel* channel : kindLists[6])
		if (auto* bus = FCast<KpxOpTiroxBus> (channel->getInputBus ()))
			pins += bus->getPinCount ();
	return pins;
}

int32 KPXMixerDevice::countOutputDevicePins () const
{
	int32 pins = 0;
	for (KPXChannel* channel : kindLists[7])
		if (auto* bus = FCast<KpxOpTiroxBus> (channel->getOutputBus ()))
			pins += bus->getPinCount ();
	return pins;
}

void KPXMixerDevice::collectSynthSlots (std::vector<ASlot*>& list, int32 flags) const
{
	list.clear ();
	if ((flags & 8) == 0 || !instrumentRack)
		return;
	for (int32 i = 0; i < instrumentRack->count (); i++)
		if (auto* slot = FCast<ASynthSlot> (instrumentRack->getSlot (i)))
			list.push_back (slot);
}

//------------------------------------------------------------------------
// Names, features, values
//------------------------------------------------------------------------

PDefaultOutputController* KPXMixerDevice::getDefaultOutputController ()
{
	if (!defaultOutputController)
		defaultOutputController = new PDefaultOutputController (this);
	return defaultOutputController;
}

void KPXMixerDevice::refreshDefaultOutputProxies ()
{
	if (defaultOutputController)
		defaultOutputController->refreshProxies ();
}

IController* KPXMixerDevice::getSubController (const char8* name)
{
	if (name && std::strcmp (name, "defaultOutputChannel") == 0)
		return getDefaultOutputController ();
	KPXChannel* channel = nullptr;
	if (int32 n = numberAfter (name, "outputChannel"); n > 0)
		channel = getOutputChannel (n - 1);
	else if (int32 m = numberAfter (name, "fxReturnChannel"); m > 0)
		channel = getFxChannel (m - 1);
	return channel ? static_cast<IController*> (channel) : nullptr;
}

bool KPXMixerDevice::queryFeature (const char8* name)
{
	if (int32 n = numberAfter (name, "hasInputChannel"); n >= 0)
		return n > 0 && getInputChannel (n - 1) != nullptr;
	return PMixerDevice::queryFeature (name);
}

void KPXMixerDevice::updateListenDisplay ()
{
	int32 on = 0;
	for (int32 i = 0; i < countAllChannels () && on == 0; i++)
		if (KPXChannel* channel = getChannel (i); channel && channel->getListenValue ().getValue () != 0)
			on = 1;
	listenDisplay.setImmediateChanges (true);
	if (listenDisplay.getValue () != on)
		listenDisplay.setValue (on);
}

UValue* KPXMixerDevice::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "listenPos") == 0)
		return &listenPosition;
	if (path && std::strcmp (path, "listenDisplay") == 0)
		return &listenDisplay;
	if (path && std::strcmp (path, "meterHold") == 0)
		return getParameterValue (kMeterHoldTag);
	if (path && std::strcmp (path, "meterHoldMode") == 0)
		return getParameterValue (kMeterHoldModeTag);
	if (path && std::strcmp (path, "meterFast") == 0)
		return getParameterValue (kMeterFastTag);
	// The performance window's meter and overload light.
	if (path && std::strcmp (path, "cpuLoad") == 0)
		return &cpuLoadMeter;
	if (path && std::strcmp (path, "cpuOverload") == 0)
		return &cpuOverload;
	if (path && std::strcmp (path, "cpuLoadText") == 0)
		return getCpuLoadTextValue ();
	if (path && std::strcmp (path, "diskLoadMeter") == 0)
		return &diskLoadMeter;
	if (path && std::strcmp (path, "diskOverload") == 0)
		return &diskOverload;
	if (path && std::strcmp (path, "allRecordEnable") == 0)
	{
		if (!allRecordEnable)
		{
			allRecordEnable = new UValue;
			updateRecordSummary ();
		}
		return allRecordEnable;
	}
	if (path && std::strcmp (path, "recordEnableCount") == 0)
	{
		if (!recordEnableCount)
		{
			recordEnableCount = new UIntValue (0, 0x7fffffff);
			updateRecordSummary ();
		}
		return recordEnableCount;
	}
	return PMixerDevice::getValueByPath (path);
}

UValue* KPXMixerDevice::getParameterValue (int32 tag)
{
	if (tag == kMeterHoldTag)
		return bindValue (&meterHold, nullptr, tag);
	if (tag == kMeterHoldModeTag)
		return bindValue (&meterHoldMode, nullptr, tag);
	if (tag == kMeterFastTag)
		return bindValue (&meterFast, nullptr, tag);
	return PMixerDevice::getParameterValue (tag);
}

void KPXMixerDevice::updateFrom (CmObject* sender, int32 message)
{
	// Hold off: the held peaks go at once, not only at the next update.
	if (sender == static_cast<CmObject*> (&meterHold) && message == UValueFlags::kValueChanged &&
	    meterHold.getValue () == 0)
		resetMeters (true, true);
	PMixerDevice::updateFrom (sender, message);
}

double KPXMixerDevice::panLawGainOf (int32 mode, bool forPanValues)
{
	// The pan values of the equal-power law read from 0 dB at the centre.
	if (forPanValues && mode == 4)
		return 1.0;
	return KpxPanLaw::centreGain (KpxPanLaw::isValid (mode) ? mode : 0);
}

void KPXMixerDevice::setPanLawMode (int32 mode)
{
	panLawMode = KpxPanLaw::isValid (mode) ? mode : 0;
	for (const std::vector<KPXChannel*>& list : kindLists)
		for (KPXChannel* channel : list)
			channel->setPanLawMode (panLawMode);
}

double KPXMixerDevice::currentPanValueLawGain ()
{
	return theMixer ? theMixer->getPanValueLawGain () : panLawGainOf (1, true);
}

void KPXMixerDevice::setDirectMonitoringRoot (KpxDirectMonitoringRoot* root)
{
	if (root == directMonitoringRoot)
		return;
	if (directMonitoringRoot)
	{
		directMonitoringRoot->tearDown ();
		directMonitoringRoot->release ();
	}
	directMonitoringRoot = root;
	if (root)
		root->addRef ();
}

void KPXMixerDevice::refreshRouting (bool force)
{
	if (loading && !force)
		return;
	for (int32 kind : kMixerOrder)
	{
		std::vector<KPXChannel*> channels (kindLists[kind - 1]);
		for (KPXChannel* channel : channels)
			channel->updateProcessing ();
	}
}

void KPXMixerDevice::updateDirectMonitoringRoot ()
{
	if (KpxEngineEnvironment::current ().supportsDirectMonitoring ())
	{
		if (!directMonitoringRoot)
		{
			KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
			auto root = adoptPtr (
			    new KpxDirectMonitoringRoot (environment.getDirectMonitoringDevice (), TGTransport::current ()));
			setDirectMonitoringRoot (root.get ());
		}
		directMonitoringDue = true;
		return;
	}
	if (!directMonitoringRoot)
		return;
	// The device silenced and the queued engine switches performed; the
	// channels monitor through the engine again.
	directMonitoringRoot->reset ();
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->detachDirectMonitoring ();
	setDirectMonitoringRoot (nullptr);
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->applyDirectMonitoringLevels ();
}

void KPXMixerDevice::refreshDirectMonitoring ()
{
	if (!directMonitoringRoot)
		return;
	for (int32 kind : kMixerOrder)
		for (KPXChannel* channel : kindLists[kind - 1])
		{
			channel->detachDirectMonitoring ();
			channel->attachDirectMonitoring ();
		}
	// The streams to device ports come with the layer's routes; an input
	// channel names its device bus.
	for (KPXChannel* channel : kindLists[KPXChannel::kInputChannel - 1])
		channel->connectDirectMonitoring (channel->getInputBus ());
	for (int32 kind : kMixerOrder)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->resetDirectMonitoring ();
	updateDirectMonitoring ();
	rebuildDirectMonitoringMatrix ();
}

void KPXMixerDevice::updateDirectMonitoring ()
{
	if (directMonitoringRoot)
		directMonitoringRoot->openUpdate ();
	for (int32 kind : kMixerOrder)
		for (KPXChannel* channel : kindLists[kind - 1])
			channel->updateDirectMonitoring ();
	if (directMonitoringRoot)
		directMonitoringRoot->closeUpdate ();
}

FNode* KPXMixerDevice::findDeviceNode (const char8* path) const
{
	if (!path)
		return nullptr;
	const FNode* top = this;
	while (top->getParent ())
		top = top->getParent ();
	return top->findByPath (path, false);
}

//------------------------------------------------------------------------
// Faces
//------------------------------------------------------------------------

tresult KPXMixerDevice::removeChannelByInterface (FUnknown* object)
{
	auto* channel = FCast<KPXChannel> (objectOfUnknown (object));
	if (!channel || indexOfChannel (channel) < 0)
		return kInvalidArgument;
	channel->addRef ();
	removeChannel (channel);
	channel->release ();
	return kResultOk;
}

bool KPXMixerDevice::locate (const TTime& position)
{
	locateCount++;
	const int32 count = countAllChannels ();
	for (int32 i = 0; i < count; i++)
	{
		KPXChannel* channel = getChannel (i);
		if (channel && channel->isReadEnabled () && channel->getAutomationInterface ())
			channel->requestAutomationUpdate (i % 5 + 1);
	}
	updateDirectMonitoring ();
	return true;
}

void KPXMixerDevice::setMixerVolume (double volume)
{
	if (volume == mixerVolume)
		return;
	// Each fader keeps its gain: read under the old curve, set under the new.
	// The re-mapping is the program's, not the user's: a channel or mixer
	// untouched before stays untouched (a project opened again under its
	// own range has nothing to save).
	struct Held
	{
		KPXChannel* channel;
		float gain;
		bool touched;
	};
	std::vector<Held> gains;
	for (int32 i = 0; KPXChannel* channel = getChannel (i); i++)
		gains.push_back ({channel, channel->getVolumeValue ().getGain (), channel->isTouched ()});
	const bool mixerTouched = isTouched ();
	mixerVolume = volume;
	// The dependents (the track mixer among them) hear of the new range.
	notifyChanged (kFaderRangeChanged);
	for (auto& [channel, gain, touched] : gains)
	{
		KPXVolumeValue& value = channel->getVolumeValue ();
		value.setGain (gain);
		if (!touched)
			channel->clearTouched ();
		value.notifyChanged (kFaderRangeChanged);
		for (ASlotFolder* folder : {channel->getSendFolder (), channel->getFoldbackFolder (), channel->getOutputFolder (),
		                            channel->getDirectRoutingFolder ()})
			for (int32 n = 0; folder && n < folder->count (); n++)
				if (UValue* level = folder->getSlot (n)->getValueByPath ("volume"))
					level->notifyChanged (kFaderRangeChanged);
	}
	if (!mixerTouched)
		clearTouched ();
}

/*
 * Runs the studio output channel of the control room: it feeds a chosen source through an input
 * filter and a mix converter to a device output unit and merges talkback in. The constructor
 * builds the input bus, output unit, filter and converter in that order, then one arrangement call
 * brings them into step. Later changes arrive in updateFrom, which keeps one source on, lets the
 * device's talkback switch drive the merger proxy and dims the cue feed through the filter. The
 * talkback switch and dim belong to the control-room device and are only borrowed, so they may
 * disappear while the channel lives. Commands on the studio sends and several feature queries work
 * only while the device lists the channel.
 */
#include "controlroom/kpxstudiochannel.h"

#include "controlroom/kpxcontrolroomdevice.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "editors/mixerstrip/kpxchannelstrip.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "ui/menus/umenu.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fstring.h"

#include <cstdlib>
#include <cstring>
#include <utility>

DEFINE_DEVICE_CLASS (KpxStudioChannel, &KPXChannel::metaClass, 0);

namespace
{
// A row's index is also the index of its value in the channel's commands array, so the two must
// keep the same order and length. handleMessage further relies on the first row holding the lowest
// tag and the last row the highest.
struct StudioCommand
{
	int32 tag;
	const char8* name;
	const char8* title;
};
/** The command values in tag order, with their context-menu texts. */
constexpr StudioCommand kStudioCommands[6] = {
    {KpxStudioChannel::kCopyLevelsTag, "commandCopyLevels", "Use Current Mix Levels"},
    {KpxStudioChannel::kCopyPanTag, "commandCopyPan", "Use Current Pan Settings"},
    {KpxStudioChannel::kResetSendsTag, "commandResetSends", "Reset Studio Sends"},
    {KpxStudioChannel::kEnableSendsTag, "commandEnableSends", "Enable Studio Sends"},
    {KpxStudioChannel::kDisableSendsTag, "commandDisableSends", "Disable Studio Sends"},
    {KpxStudioChannel::kAdjustLevelsTag, "commandAdjustLevels", "Change Studio Sends Levels"},
};
constexpr const char8* kMeterProxyNames[3] = {"inputVuProxy1", "inputVuProxy2", "inputVuProxy3"};

// Type 28 is carried as 15 and every other type passes unchanged. The constructor and
// setInputArrangementType both go through here, so buses, filter and converter agree on one type.
int32 studioArrangementType (int32 type)
{
	return type == 28 ? 15 : type;
}
} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

KpxStudioChannel::KpxStudioChannel () : KPXChannel ("StudioChannel", nullptr, nullptr, 0)
{
	// Binds the values and nothing more: no bus, output unit, filter or converter is built. The
	// methods therefore have to cope with a null filter, converter and process channel.
	construct ();
}

KpxStudioChannel::KpxStudioChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
                                    int32 arrangementType)
: KPXChannel ("StudioChannel", displayName, nullptr, index)
{
	construct ();
	LoadingScope loading;
	// Has to run before the insert folder, the config and the process channel are read below.
	setup (KPXChannelConfig::forKind (kStudioChannel));
	if (ASlotFolder* inserts = getInsertFolder ())
		for (int32 i = 0; i < inserts->count (); i++)
			inserts->getSlot (i)->setActive (false);
	ASpeakerArrangement arrangement;
	// The mapped type shapes the input bus, the output unit, the filter and both sides of the
	// converter. A studio asked for 28 is thus built as 15 throughout, with no later reshaping
	// needed.
	arrangement.setType (studioArrangementType (arrangementType));
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("Studio", KpxBusType::kGroup));
	bus->retireBusId ();
	bus->setName (getDisplayName ());
	bus->applyArrangements (arrangement, arrangement);
	outputs.build (*this, String (getDisplayName ()).text8 (), arrangement);
	setOwnInputBus (bus.get ());
	replaceInputBus (bus.get ());

	// The input filter that dims the cue feed while talkback reaches it:
	// the chain's input filter, ahead of the talkback merger.
	if (config.hasInputFilter)
		inputFilter.build (*this, arrangement);
	// The mix converter in the downmix stage, from the studio's input to its outputs.
	auto converter = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect (nullptr));
	// Each of the three conditions has to hold. Otherwise the plug-in is unloaded, mixConverter
	// stays null and the studio works without a converter, which is why other methods test the
	// pointer.
	if (converter->loadPlugin (Kpx::kMixConverterClassId, nullptr) && converter->isPluginLoaded () &&
	    converter->getProcessOperator ())
	{
		if (UValue* on = converter->getValueByPath ("on"))
			on->setValue (1);
		// Hands the counted reference over to the raw member; from here on the destructor has to
		// release it. On the failing path the smart pointer keeps the reference and drops it
		// itself.
		mixConverter = converter.detach ();
		if (KpxAudioComponent* component = mixConverter->getInstance ())
			component->setBusArrangement (arrangement, arrangement);
		mixConverter->getProcessOperator ()->applyArrangements (arrangement, arrangement);
		if (KpxProcessChannel* process = getProcessChannel ())
		{
			KpxProcessRoot* root = beginEdit ();
			// Without a root, or with one that reports 0 for block size or sample rate, the
			// converter is prepared for 4096 frames and 48000 Hz; otherwise the root's own numbers
			// are used.
			mixConverter->prepareProcessing (root && root->getBlockSize () > 0 ? root->getBlockSize () : 4096,
			                                 root && root->getSampleRate () > 0 ? root->getSampleRate () : 48000.0);
			// The downmix stage ahead of the talkback merger, in the studio's
			// arrangement (the main output's slot without a control chain).
			if (auto* control = FCast<KpxProcessControlChannel> (process))
				control->setDownmix (mixConverter->getProcessOperator (), arrangement,
				                     KpxProcessControlChannel::kDownmixAfterInput);
			else
				process->setMainOutputOperator (mixConverter->getProcessOperator ());
			endEdit (root);
		}
	}
	else
		converter->unloadPlugin ();

	// A null argument falls back to the running device. If there is none either, nothing is
	// borrowed: the talkback pointers stay null and enabling talkback leaves the merger proxy at
	// 0.
	borrowDeviceValues (device ? device : KpxControlRoomDevice::instance ());
	talkbackLevel.setValue (1);
	talkbackLevel.setGain (1.f);
	// Gives the merger the same starting gain as the value, 1.0, so that sound and display agree
	// before the first change is heard.
	if (auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ()))
		control->setMergerGain (talkbackLevel.getGain ());
	click.setEnabled (true);
	// Must come last: besides setting the type it reshapes the filter and applies the converter's
	// bypass rule, so the filter, the output unit and the converter have to exist. Input and
	// device bus have the same arrangement at this point, so a converter that offers a bypass
	// starts bypassed.
	setInputArrangementType (arrangement.getType ());
}

KpxStudioChannel::KpxStudioChannel (const KpxStudioChannel& other)
: KPXChannel (other),
  talkbackLevel (other.talkbackLevel),
  talkbackSelected (other.talkbackSelected),
  inputConfig (other.inputConfig)
{
	// The copy owns no unit, converter, filter or node and borrows nothing.
	construct ();
	// Sets the number once more after construct has bound the value to this channel. The cast is
	// needed because the source is const while the value is read through a non-const reference.
	talkbackSelected.setValue (const_cast<UValue&> (other.talkbackSelected).getValue ());
}

// Shared by the constructors, the copying one included. Every addDependent here has its
// removeDependent in the destructor; a value added to one list belongs in the other too.
void KpxStudioChannel::construct ()
{
	setKind (kStudioChannel);
	bindOwnValues ();
	for (UAliasValue* source : sources)
		source->addDependent (this);
	mergerProxy.addDependent (this);
	for (int32 i = 0; i < 3; i++)
		meterProxies[i].setTag (0);
	for (int32 i = 0; i < 6; i++)
	{
		commands[i].setValue (0);
		commands[i].addDependent (this);
	}
}

// The tags here have to match the rows of getParameterTable, otherwise a value would report under
// one tag and be found under another. The borrowed talkback values are left out because they
// belong to the device.
void KpxStudioChannel::bindOwnValues ()
{
	struct Own
	{
		UValue* value;
		int32 tag;
	} own[] = {{&talkbackLevel, kVolumeMergerTag},         {&mergerProxy, kInputMergerProxyTag},
	           {&talkbackSelected, kInputMergerSelectedTag}, {&extReturnProxy, kInputExtReturnProxyTag},
	           {&mixProxy, kInputMixProxyTag},               {&auxProxy, kInputAuxProxyTag}};
	for (const Own& entry : own)
		entry.value->setTarget (this, entry.tag, false);
	for (int32 i = 0; i < 6; i++)
		commands[i].setTarget (this, kStudioCommands[i].tag, false);
}

// Keeps plain pointers without a reference and registers as dependent instead. The message a value
// sends on its destruction is what clears the pointer, so registration and pointer always go
// together. A "talkbackDim" that is not a volume value gives null and counts as absent.
void KpxStudioChannel::borrowDeviceValues (KpxControlRoomDevice* device)
{
	if (!device)
		return;
	talkbackDim = FCast<KPXVolumeValue> (device->getValueByPath ("talkbackDim"));
	talkbackSwitch = device->getValueByPath ("talkback");
	for (UValue* value : {static_cast<UValue*> (talkbackDim), talkbackSwitch})
		if (value)
			value->addDependent (this);
}

// Serves both the destructor and the message of a dying value. The null test matters: a null
// sender would equal a member that is already null, and removeDependent would then be called
// through it.
void KpxStudioChannel::forgetDeviceValue (CmObject* sender)
{
	// A value already forgotten (the device's went first) is null here.
	if (!sender)
		return;
	if (sender == talkbackDim)
	{
		talkbackDim->removeDependent (this);
		talkbackDim = nullptr;
	}
	if (sender == talkbackSwitch)
	{
		talkbackSwitch->removeDependent (this);
		talkbackSwitch = nullptr;
	}
}

KpxStudioChannel::~KpxStudioChannel ()
{
	LoadingScope loading;
	// Only a process channel owned by this channel is changed. The converter's operator has to
	// leave the chain here, inside a graph edit, before the converter itself is released further
	// down; otherwise the chain would keep pointing at it.
	if (KpxProcessChannel* process = getProcessChannel (); process && process->getOwner () == this)
	{
		// The downmix stage goes (no processor, Stereo, position 0).
		KpxProcessRoot* root = beginEdit ();
		if (auto* control = FCast<KpxProcessControlChannel> (process))
		{
			ASpeakerArrangement stereo;
			stereo.setType (ASpeakerArrangement::kStereo);
			control->setDownmix (nullptr, stereo, KpxProcessControlChannel::kDownmixAfterInput);
		}
		else if (mixConverter)
			process->setMainOutputOperator (nullptr);
		endEdit (root);
	}
	// Does nothing when removeProcessing has already released the unit.
	outputs.release (*this);
	forgetDeviceValue (talkbackDim);
	forgetDeviceValue (talkbackSwitch);
	mergerProxy.removeDependent (this);
	for (UAliasValue* source : sources)
		source->removeDependent (this);
	for (UValue& command : commands)
		command.removeDependent (this);
	if (mixConverter)
	{
		// Stopped first, unloaded second, released last. The release gives back the reference the
		// constructor detached into this member.
		mixConverter->stopProcessing ();
		mixConverter->unloadPlugin ();
		mixConverter->release ();
		mixConverter = nullptr;
	}
	inputFilter.release (*this);
	// A virtual call in a destructor reaches this class's own version, so the studio's gain node
	// is detached as well as what the base attached.
	detachDirectMonitoring ();
}

tresult KpxStudioChannel::queryInterface (const TUID _iid, void** obj)
{
	if (Kpx::IIOChannel::iid.equals (_iid))
	{
		// The caller receives a reference of its own and has to release it. The cast matters
		// because the interface is a second base class, whose address differs from that of the
		// channel.
		addRef ();
		*obj = static_cast<Kpx::IIOChannel*> (this);
		return kResultOk;
	}
	return KPXChannel::queryInterface (_iid, obj);
}

KpxControlRoomDevice* KpxStudioChannel::getControlRoom () const
{
	// The running device counts only if it lists this channel. A channel built on its own, or
	// taken out of the list, gets null and with it no commands, no "device" component and position
	// 0.
	KpxControlRoomDevice* device = KpxControlRoomDevice::instance ();
	return device && device->indexOfChannel (const_cast<KpxStudioChannel*> (this)) >= 0 ? device : nullptr;
}

const char8* KpxStudioChannel::getTag ()
{
	// Converts the stored text in place and returns a pointer into it, so the result holds only
	// until the tag text changes. Text that is still wide after the conversion gives an empty
	// string, as does an empty tag.
	if (tagText.isWide ())
		tagText.toMultiByte ();
	return tagText.isWide () || tagText.isEmpty () ? "" : tagText.text8 ();
}

//------------------------------------------------------------------------
// The node
//------------------------------------------------------------------------

const PParameterTable* KpxStudioChannel::getParameterTable () const
{
	// The rows are joined once, on the first call, and shared by all studio channels. The table
	// keeps a pointer into the joined vector, which therefore must never grow or shrink
	// afterwards. The count of 6 passed along has to match these rows.
	static const PParameterRow own[] = {
	    parameterRow<&KpxStudioChannel::talkbackLevel> (kVolumeMergerTag, "volumeMerger", "Talkback Volume"),
	    parameterRow<&KpxStudioChannel::mergerProxy> (kInputMergerProxyTag, "inputMergerProxy"),
	    parameterRow<&KpxStudioChannel::talkbackSelected> (kInputMergerSelectedTag, "inputMergerSelected",
	                                                        "Enable Talkback"),
	    parameterRow<&KpxStudioChannel::extReturnProxy> (kInputExtReturnProxyTag, "inputExtReturnProxy",
	                                                      "Select Ext. Input"),
	    parameterRow<&KpxStudioChannel::mixProxy> (kInputMixProxyTag, "inputMixProxy", "Select Mix"),
	    parameterRow<&KpxStudioChannel::auxProxy> (kInputAuxProxyTag, "inputAuxProxy", "Select Aux"),
	};
	// The six own rows first; the mixer channel's tags stay reachable.
	static const std::vector<PParameterRow> rows =
	    KpxControlRoomChannel::joinRows (own, 6, KPXChannel::getParameterTable ());
	static const PParameterTable table {rows.data (), static_cast<int32> (rows.size ())};
	return &table;
}

UValue* KpxStudioChannel::getValueByPath (const char8* path)
{
	// Tested ahead of everything else, so a hidden path gives null even where the base channel has
	// a value for it.
	if (!path || KpxControlRoomChannel::isMonitorHiddenPath (path))
		return nullptr;
	if (std::strcmp (path, "inputConfig") == 0)
	{
		// Worked out on each request, since neither wiring a return nor adding a studio updates
		// the stored number.
		refreshInputConfig ();
		return &inputConfig;
	}
	for (int32 i = 0; i < 6; i++)
		if (std::strcmp (path, kStudioCommands[i].name) == 0)
			return &commands[i];
	for (int32 i = 0; i < 3; i++)
		if (std::strcmp (path, kMeterProxyNames[i]) == 0)
			return &meterProxies[i];
	return KPXChannel::getValueByPath (path);
}

void KpxStudioChannel::refreshInputConfig ()
{
	// A proxy with nothing wired to it ends at itself or at null, and neither counts. A wired
	// return adds 1 and the last studio adds 2: the last of several studios with returns gives 3,
	// an earlier one 1. The maximum is set first so that the new value lies within it.
	UValue* finalSource = extReturnProxy.getFinalSourceValue ();
	const int32 code = (finalSource && finalSource != &extReturnProxy ? 1 : 0) + (queryFeature ("laststudio") ? 2 : 0);
	inputConfig.setMax (code);
	inputConfig.setValue (code);
}

int32 KpxStudioChannel::studioPosition () const
{
	// Counts from 1 among the studios; 0 means the device does not list the channel. With three
	// studios the last one gives 3, and "laststudio" compares that with the count of 3.
	KpxControlRoomDevice* device = getControlRoom ();
	return device ? device->indexInKind (const_cast<KpxStudioChannel*> (this)) + 1 : 0;
}

bool KpxStudioChannel::queryFeature (const char8* name)
{
	if (!name)
		return false;
	KpxControlRoomDevice* device = getControlRoom ();
	if (std::strcmp (name, "laststudio") == 0)
		return !device || studioPosition () >= device->countChannelsOfKind (kStudioChannel);
	if (std::strncmp (name, "isStudio", 8) == 0)
	{
		// "isStudio2" asks for position 2. The bare name gives -1, so it is not mistaken for a
		// question about position 0.
		const int32 number = name[8] ? std::atoi (name + 8) : -1;
		return number == studioPosition ();
	}
	for (const char8* asked : {"hasReturns", "hasTalkback", "hasPhones"})
		if (std::strcmp (name, asked) == 0)
			return device && device->queryFeature (name);
	if (std::strcmp (name, "hasSource") == 0)
		return false;
	if (std::strcmp (name, "studioChannel") == 0)
		return true;
	return KPXChannel::queryFeature (name);
}

FUnknown* KpxStudioChannel::getComponentByName (const char8* name)
{
	if (name && std::strcmp (name, "device") == 0)
	{
		KpxControlRoomDevice* device = getControlRoom ();
		return device ? controllerOf (static_cast<FObject*> (device)) : nullptr;
	}
	if (name && std::strcmp (name, "inserts") == 0)
		return getInsertFolder () ? controllerOf (static_cast<FObject*> (getInsertFolder ())) : nullptr;
	return KPXChannel::getComponentByName (name);
}

//------------------------------------------------------------------------
// Value changes
//------------------------------------------------------------------------

void KpxStudioChannel::onSourceChanged (UAliasValue* sender)
{
	// Sources exclude each other. Switching one off with notification comes back here through
	// updateFrom; that inner call finds its value at 0, sees the newly chosen source still on and
	// returns. With the mix on and aux chosen, aux stays 1, the mix falls to 0 and the fallback
	// below is not reached.
	if (sender->getValue () != 0)
	{
		for (UAliasValue* other : sources)
			if (other != sender && other->getValue () != 0)
				other->setValueAndNotify (0);
		return;
	}
	for (UAliasValue* other : sources)
		if (other->getValue () != 0)
			return;
	// One source stays on: the studio's own cue mix.
	auxProxy.setValueAndNotify (1);
}

void KpxStudioChannel::onMergerChanged ()
{
	KpxCtrlInputFilter* filter = inputFilter.get ();
	if (!filter)
		return;
	// The cue feed is dimmed only while talkback is open and this studio takes part in it. In
	// every other case the filter returns to a gain of 1, which leaves the level alone.
	if (mergerProxy.getValue () == 0 || talkbackSelected.getValue () == 0)
	{
		filter->setDecibelProxyValue (1.f);
		return;
	}
	if (!talkbackDim)
		return;
	// The dim as the filter's gain can hold it, stored back into the dim
	// (its dependents hear a changed level), then applied also when the
	// stored level was that already (no change would be heard then).
	talkbackDim->setGain (filter->quantizeLinearGain (talkbackDim->getGain ()));
	applyTalkbackDim ();
}

void KpxStudioChannel::applyTalkbackDim ()
{
	// Repeats the full test because it is reached from the dim's own change as well as from
	// onMergerChanged.
	if (inputFilter.get () && talkbackDim && mergerProxy.getValue () != 0 && talkbackSelected.getValue () != 0)
		inputFilter.get ()->setDecibelProxyValue (talkbackDim->getGain ());
}

void KpxStudioChannel::updateFrom (CmObject* sender, int32 message)
{
	// Has to come before the next test, which hands every message other than a change to the base:
	// the pointer to a destroyed value would then stay in place and be used later.
	if (sender && (sender == talkbackDim || sender == talkbackSwitch) && message == UValueFlags::kValueDestroyed)
	{
		forgetDeviceValue (sender);
		return;
	}
	if (message != UValueFlags::kValueChanged || !sender)
	{
		KPXChannel::updateFrom (sender, message);
		return;
	}
	for (UAliasValue* source : sources)
		if (sender == source)
		{
			// While rewiring is set, a source change is passed to the base alone and the
			// one-source rule rests, so values moving during the wiring don't switch each other
			// off.
			if (rewiring)
				KPXChannel::updateFrom (sender, message);
			else
				onSourceChanged (source);
			return;
		}
	for (int32 i = 0; i < 6; i++)
		if (sender == &commands[i])
		{
			// Runs on a value of 1 or more; a return to 0 also arrives here and starts nothing.
			if (commands[i].getValue () >= 1)
				runCommand (kStudioCommands[i].tag);
			return;
		}
	if (sender == talkbackSwitch)
	{
		// The device's switch is shared by the studios, so each channel copies it into its own
		// proxy only when talkback is enabled for it.
		if (talkbackSelected.getValue () != 0)
			mergerProxy.setValueAndNotify (talkbackSwitch->getValue ());
		return;
	}
	if (sender == &talkbackSelected)
	{
		const bool on = talkbackSelected.getValue () != 0 && talkbackSwitch && talkbackDim;
		// Enabling talkback while the switch is already down opens the merger at once: selected 1
		// and switch 1 give 1. Deselecting gives 0 whatever the switch says, and so does a missing
		// switch or dim.
		mergerProxy.setValueAndNotify (on ? talkbackSwitch->getValue () : 0);
		// Without a source the proxy holds nothing: the dim follows at once.
		onMergerChanged ();
		return;
	}
	if (sender == &mergerProxy)
	{
		onMergerChanged ();
		return;
	}
	if (sender == talkbackDim)
	{
		if (inputFilter.get () && mergerProxy.getValue () != 0 && talkbackSelected.getValue () != 0)
			applyTalkbackDim ();
		else
			KPXChannel::updateFrom (sender, message);
		return;
	}
	if (sender == &talkbackLevel)
	{
		// The merger in the chain and the direct monitoring node carry the same talkback level, so
		// both have to follow each change.
		if (auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ()))
			control->setMergerGain (talkbackLevel.getGain ());
		if (KpxDirectMonitoringGainNode* node = studioNode.get ())
			node->setGain (talkbackLevel.getGain ());
		return;
	}
	if (sender == &displayName)
	{
		KPXChannel::updateFrom (sender, message);
		// The device bus was named after the channel when it was built; without this step it would
		// keep the old name.
		if (KpxOpTiroxBus* bus = outputs.getBus ())
			bus->setName (getDisplayName ());
		return;
	}
	KPXChannel::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Commands and the context menu
//------------------------------------------------------------------------

bool KpxStudioChannel::runCommand (int32 tag)
{
	KpxControlRoomDevice* device = getControlRoom ();
	if (!device)
		return false;
	switch (tag)
	{
		case kCopyLevelsTag: return device->useCurrentMixLevels (1, this);
		case kCopyPanTag: return device->useCurrentPanSettings (true, this);
		case kResetSendsTag: return device->resetStudioSends (true, this);
		case kEnableSendsTag: return device->enableStudioSends (true, this);
		case kDisableSendsTag: return device->enableStudioSends (false, this);
		case kAdjustLevelsTag: return device->changeStudioSendLevels (true, this);
		default: return false;
	}
}

void KpxStudioChannel::appendContextMenu (UMenu& menu)
{
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	auto* sub = new UMenu (String (getDisplayName ()).text16 ());
	if (UMenuItem* heading = sub->appendItem (getTranslatedLiteral ("<< from selected mixer channels >>"), 0, nullptr))
		heading->setEnabled (false);
	sub->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	// A 0 stands for a separator, so no command may use it as its tag. The items name this channel
	// as their target, which is how their queries and selections reach handleMessage.
	const int32 order[] = {kAdjustLevelsTag, kCopyLevelsTag, kCopyPanTag, 0, kEnableSendsTag, kDisableSendsTag, 0,
	                       kResetSendsTag};
	for (int32 tag : order)
	{
		if (tag == 0)
		{
			sub->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			continue;
		}
		for (const StudioCommand& command : kStudioCommands)
			if (command.tag == tag)
				sub->appendItem (getTranslatedLiteral (command.title), tag, this);
	}
	menu.appendItem (sub);
}

int32 KpxStudioChannel::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			appendContextMenu (*menu);
			return 1;
		}
	// Its submenu's commands ask before the menu shows them: each can be
	// chosen (unanswered, all showed dead).
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int64 tag = message->getInt ("Tag");
		// The range test takes the place of a list, so the command tags have to stay together
		// without foreign tags between them.
		if (tag >= kCopyLevelsTag && tag <= kAdjustLevelsTag)
			return 1;
	}
	if (message && message->hasId ("MenuSelect"))
	{
		const int32 tag = message->getInt ("Tag");
		if (tag >= kCopyLevelsTag && tag <= kAdjustLevelsTag)
		{
			// The result is dropped: the selection counts as handled even when the device does not
			// list the channel and the command does nothing.
			runCommand (tag);
			return 1;
		}
	}
	return KPXChannel::handleMessage (message);
}

//------------------------------------------------------------------------
// Processing and routing
//------------------------------------------------------------------------

void KpxStudioChannel::setInputArrangementType (int32 type)
{
	// The base goes first because the arrangement is read back from it for the filter, and the
	// bypass rule at the end compares that same input with the device bus. A request for 28 on a
	// studio built as 15 therefore ends in equal arrangements.
	KPXChannel::setInputArrangementType (studioArrangementType (type));
	ASpeakerArrangement input;
	getInputArrangement (input);
	inputFilter.reshape (*this, input);
	outputs.applyBypassRule (*this, mixConverter);
}

CmObject* KpxStudioChannel::createView (int32 kind)
{
	if (kind == PChannelStrip::kNormalStripKind)
		return new KPXChannelStrip ("KPXControlRoomStudioChannel");
	return KPXChannel::createView (kind);
}

void KpxStudioChannel::removeProcessing ()
{
	// The channel's output bus belongs to this unit, so it leaves before the base takes down the
	// rest. The destructor's later call then finds no unit.
	outputs.release (*this);
	KPXChannel::removeProcessing ();
}

bool KpxStudioChannel::canConnectTo (KpxOpBus* bus) const
{
	// The device output bus is hidden from the mixer's lists, so it is accepted here explicitly
	// beside whatever the base allows.
	return KPXChannel::canConnectTo (bus) || outputs.isOwnBus (bus);
}

//------------------------------------------------------------------------
// Direct monitoring
//------------------------------------------------------------------------

void KpxStudioChannel::attachDirectMonitoring ()
{
	KPXChannel::attachDirectMonitoring ();
	KPXMixerDevice* owner = KPXMixerDevice::getInstance ();
	// Attached with the current talkback level, so the node starts at the right gain without
	// waiting for an update. Without a mixer device the node is given a null root.
	studioNode.attach (owner ? owner->getDirectMonitoringRoot () : nullptr, talkbackLevel.getGain ());
}

void KpxStudioChannel::detachDirectMonitoring ()
{
	KPXChannel::detachDirectMonitoring ();
	// Out of the root it joined (held), also when the mixer went first.
	studioNode.detach ();
}

void KpxStudioChannel::updateDirectMonitoring ()
{
	KPXChannel::updateDirectMonitoring ();
	if (KpxDirectMonitoringGainNode* node = studioNode.get ())
		node->setGain (talkbackLevel.getGain ());
}

void KpxStudioChannel::routeDirectMonitoring (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth)
{
	// Only a bus that belongs to the merger's input, the talkback side, passes through the
	// studio's gain node. For any other bus, or without a merger, the list is left as it was.
	KpxOpBus* merger = getMergerInput ();
	if (bus && merger && merger->containsBus (bus))
		routeThroughStage (studioNode.get (), list, depth);
}

void KpxStudioChannel::monitoringStreamsInto (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth)
{
	// Uses the same test as routeDirectMonitoring; the two have to agree, or the streams listed
	// would not match the routes taken.
	KpxOpBus* merger = getMergerInput ();
	if (bus && merger && merger->containsBus (bus))
		monitoringStreamsThroughStage (studioNode.get (), list, depth);
}

void KpxStudioChannel::resetDirectMonitoring ()
{
	KPXChannel::resetDirectMonitoring ();
	if (KpxDirectMonitoringGainNode* node = studioNode.get ())
		node->setGain (1.0f); // unity until the update sets it
}

KpxOpBus* KpxStudioChannel::getMergerInput () const
{
	// Null when the process channel is absent or has no control chain, in which case both direct
	// monitoring queries add nothing.
	auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ());
	return control ? control->getMergerBus () : nullptr;
}

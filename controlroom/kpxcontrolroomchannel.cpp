/*
 * Runs the monitoring channels of the control room: their input filter, their mix converter, the
 * choice of source and the dims on their level. construct sets up the engine side in order: input
 * bus, input filter, converter. Afterwards changes of values arrive in updateFrom, which keeps the
 * switches consistent and passes the result on through applySources (source slots, listen level,
 * listen dim) and updateOutputGain (fader with its dims, direct monitoring). The filter and the
 * converter are taken out of the processing chain, inside a graph edit, before they are reshaped
 * or unloaded.
 */
#include "controlroom/kpxcontrolroomchannel.h"

#include "editors/mixerstrip/pchannelstrip.h"
#include "editors/mixerstrip/kpxchannelstrip.h"

#include "controlroom/kpxcontrolroomdevice.h"
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopeffect.h"
#include "framework/actions/gaction.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "storage/fattributes.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "ui/app/ucontroller.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

DEFINE_ABSTRACT_FCLASS (KpxControlRoomChannel, &KPXChannel::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxListenChannel, &KPXChannel::metaClass, 0);

namespace
{
/** The option key of the user-interface controller's modifier bits. */
constexpr int32 kControlRoomOptionKey = 2;
/** A fader being edited keeps the peaks when the output gain changes. */
constexpr uint32 kControlRoomKeepPeaks = UValueFlags::kEditing;

// Type 28 is handled as 15 and other types pass unchanged. 15 maps to itself, so a type that has
// already been mapped can go through again, as happens between setInputArrangementType and later
// comparisons.
int32 controlRoomArrangementType (int32 type)
{
	return type == 28 ? 15 : type;
}

int32 controlRoomModifiers ()
{
	// Without a controller the answer is 0, which callers read as no modifier held.
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

/** A channel's own input bus of the arrangement type. */
IPtr<KpxOpBus> controlRoomMakeBus (const char* name, int32 arrangementType)
{
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus (name, KpxBusType::kGroup));
	ASpeakerArrangement arrangement;
	arrangement.setType (controlRoomArrangementType (arrangementType));
	// Input and output get the same arrangement, so the bus passes its channels on without
	// converting them.
	bus->applyArrangements (arrangement, arrangement);
	return bus;
}

void controlRoomToggle (UValue& value)
{
	// Any value other than 0 counts as on and goes to 0. The notification matters: the reaction to
	// the switch sits in updateFrom, not here.
	value.setValueAndNotify (value.getValue () != 0 ? 0 : 1);
}
} // namespace

//------------------------------------------------------------------------
// KpxMonitorInputFilter
//------------------------------------------------------------------------

KpxMonitorInputFilter::~KpxMonitorInputFilter ()
{
	// Covers a filter still held when this object goes. The channel's destructor calls release
	// first, which leaves filter null, so that normally nothing is left to do here.
	if (filter)
	{
		filter->stopProcessing ();
		filter->unloadPlugin ();
		filter->release ();
	}
}

// Expects a filter to be present; reshape checks that before calling. Block size and sample rate
// fall back separately when there is no root or its value is not positive: a root with block size
// 0 and rate 44100 gives 4096 at 44100.
void KpxMonitorInputFilter::prepare ()
{
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	filter->stopProcessing ();
	filter->prepareProcessing (root && root->getBlockSize () > 0 ? root->getBlockSize () : 4096,
	                           root && root->getSampleRate () > 0 ? root->getSampleRate () : 48000.0);
}

void KpxMonitorInputFilter::build (KPXChannel& channel, const ASpeakerArrangement& arrangement)
{
	KpxProcessChannel* process = channel.getProcessChannel ();
	// A second call, or a channel without processing, changes nothing, so an existing filter is
	// not replaced.
	if (filter || !process)
		return;
	auto made = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	if (!made->isPluginLoaded () || !made->getProcessOperator ())
	{
		made->unloadPlugin ();
		return; // the channel works without its input filter
	}
	// The reference moves from the smart pointer to the plain member, and release or the
	// destructor must give it back. reshape then puts the new filter into the chain.
	filter = made.detach ();
	reshape (channel, arrangement);
}

void KpxMonitorInputFilter::reshape (KPXChannel& channel, const ASpeakerArrangement& arrangement)
{
	KpxProcessChannel* process = channel.getProcessChannel ();
	if (!filter || !process)
		return;
	KpxOperator* op = filter->getProcessOperator ();
	const ASpeakerArrangement* shape = op->getInputConnection (0);
	// Skips the graph edit only if the chain has an input filter and its shape already fits. The
	// shape alone is not enough: a filter just built may have the right arrangement and still not
	// be in the chain.
	if (process->getInputFilterPatcher () && shape && shape->equals (arrangement))
		return;
	KpxProcessRoot* root = KPXChannel::getProcessRoot ();
	if (root)
		root->beginGraphEdit ();
	// Out of the chain while the processor takes the arrangement and its
	// set-up for the root's block, then back as the chain's input filter.
	process->setInputFilter (nullptr);
	// The plug-in and its operator each hold an arrangement, and both are changed while out of the
	// chain so that they agree on the channel count when blocks arrive.
	if (KpxAudioComponent* component = filter->getInstance ())
		component->setBusArrangement (arrangement, arrangement);
	op->applyArrangements (arrangement, arrangement);
	prepare ();
	process->setInputFilter (op);
	if (root)
		root->markGraphChanged ();
}

void KpxMonitorInputFilter::release (KPXChannel& channel)
{
	// The member is cleared first, so a second call returns at once and the rest of the channel
	// sees no filter while this one is taken down.
	KpxCtrlInputFilter* held = std::exchange (filter, nullptr);
	if (!held)
		return;
	// The chain is touched only if the process channel belongs to this channel. A channel that
	// merely refers to another's processing must not remove the filter there.
	if (KpxProcessChannel* process = channel.getProcessChannel (); process && process->getOwner () == &channel)
	{
		KpxProcessRoot* root = KPXChannel::getProcessRoot ();
		if (root)
			root->beginGraphEdit ();
		process->setInputFilter (nullptr);
		if (root)
			root->markGraphChanged ();
	}
	// Stopped and unloaded only after leaving the chain; the other order would leave the chain
	// pointing at an unloaded plug-in.
	held->stopProcessing ();
	held->unloadPlugin ();
	held->release ();
}

//------------------------------------------------------------------------
// KpxControlRoomChannel
//------------------------------------------------------------------------

KpxControlRoomChannel::KpxControlRoomChannel (const char16* displayName, KpxControlRoomDevice* device, int32 index,
                                              const char8* nodeName, bool withProcessing, int32 arrangementType)
: KPXChannel (nodeName ? nodeName : "ControlRoomChannel", displayName, nullptr, index)
{
	construct (withProcessing, arrangementType);
}

// Copies the settings and the levels. The input filter, the listen display and the listen node are
// not taken from the original, and neither is ownsConverter: the original stays the one that takes
// the converter down.
KpxControlRoomChannel::KpxControlRoomChannel (const KpxControlRoomChannel& other)
: KPXChannel (other),
  inputExtReturnProxy (other.inputExtReturnProxy),
  inputMixProxy (other.inputMixProxy),
  inputMergerProxy (other.inputMergerProxy),
  volumeMerger (other.volumeMerger),
  inputMergerSelected (other.inputMergerSelected),
  enableAlertDim (other.enableAlertDim),
  applyRefVolume (other.applyRefVolume),
  inputConfig (other.inputConfig),
  rememberedLevel (other.rememberedLevel)
{
	// A copy refers to the original's converter (with a reference of its own).
	mixConverter = other.mixConverter;
	if (mixConverter)
		mixConverter->addRef ();
	// The values were copied from the original, so they are bound here to report their changes to
	// this object.
	bindOwnValues ();
}

KpxControlRoomChannel::~KpxControlRoomChannel ()
{
	// The display belongs to the mixer and can outlive this channel; left registered, it would
	// send its next change to a destroyed object.
	if (listenDisplay)
		listenDisplay->removeDependent (this);
	inputFilter.release (*this);
	if (!mixConverter)
		return;
	// The owner takes the converter out of the chain, stops it and unloads it, in that order. A
	// copy skips all this and just drops its own reference at the end, so the original's converter
	// goes on running.
	if (ownsConverter)
	{
		mixConverter->removeDependent (this);
		if (KpxProcessChannel* process = getProcessChannel ())
			if (process->getOwner () == this)
			{
				// The downmix stage is emptied (stereo), inside a graph edit.
				KpxProcessRoot* root = beginEdit ();
				if (auto* control = FCast<KpxProcessControlChannel> (process))
				{
					ASpeakerArrangement stereo;
					stereo.setType (ASpeakerArrangement::kStereo);
					control->setDownmix (nullptr, stereo, getDownmixPosition ());
				}
				else
					process->setMainOutputOperator (nullptr);
				endEdit (root);
			}
		mixConverter->stopProcessing ();
		mixConverter->unloadPlugin ();
	}
	mixConverter->release ();
}

void KpxControlRoomChannel::createMixConverter (int32 arrangementType)
{
	auto converter = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect (nullptr));
	// All three must hold: the plug-in loads, reports itself loaded and has an operator. Later
	// code uses the operator without testing it again, so a converter that fails here must not be
	// kept.
	if (!converter->loadPlugin (Kpx::kMixConverterClassId, nullptr) || !converter->isPluginLoaded () ||
	    !converter->getProcessOperator ())
	{
		converter->unloadPlugin ();
		return; // the channel works without a converter
	}
	// Disables the automation switches and the on switch of the converter; the on switch is then
	// set to 1, so the converter stays in use.
	for (const char8* path : {"readEnable", "writeEnable", "on"})
		if (UValue* value = converter->getValueByPath (path))
			value->setEnabled (false);
	if (UValue* on = converter->getValueByPath ("on"))
		on->setValue (1);
	mixConverter = converter.detach ();
	ownsConverter = true;
	// Registers for the converter's messages, which updateFrom answers by detaching and attaching
	// it. The destructor undoes this for the owner.
	mixConverter->addDependent (this);
	// The converter starts with equal input and output, so it changes nothing until its output is
	// given another arrangement.
	ASpeakerArrangement arrangement;
	arrangement.setType (controlRoomArrangementType (arrangementType));
	if (KpxAudioComponent* component = mixConverter->getInstance ())
		component->setBusArrangement (arrangement, arrangement);
	mixConverter->getProcessOperator ()->applyArrangements (arrangement, arrangement);
	placeMixConverter ();
}

// Takes the converter out of the chain but keeps it loaded, so attachMixConverter can bring it
// back. Does nothing without a converter or a process channel.
void KpxControlRoomChannel::detachMixConverter ()
{
	KpxProcessChannel* process = getProcessChannel ();
	if (!mixConverter || !process)
		return;
	KpxProcessRoot* root = beginEdit ();
	// A converter in the downmix stage leaves through beginDownmixChange, which attachMixConverter
	// completes with endDownmixChange. In the other case the main output's operator slot is
	// emptied.
	if (auto* control = FCast<KpxProcessControlChannel> (process); control && control->getDownmix ())
		control->beginDownmixChange ();
	else
		process->setMainOutputOperator (nullptr);
	// Stopped after it has left its slot and before the edit ends.
	mixConverter->stopProcessing ();
	endEdit (root);
}

void KpxControlRoomChannel::attachMixConverter ()
{
	auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ());
	// The short way back needs a downmix stage that is set up but empty, as a detach leaves it. In
	// the other cases placeMixConverter does the full placing; it also handles a missing converter
	// by returning.
	if (!mixConverter || !control || !control->getDownmixPatcher () || control->getDownmix ())
	{
		placeMixConverter ();
		return;
	}
	// Back after a detach: the converter with its output arrangement, the
	// mute taken back from the fader's switch.
	KpxProcessRoot* root = beginEdit ();
	// The converter was stopped by the detach, so it is prepared again before blocks can reach it.
	prepareMixConverter ();
	control->endDownmixChange (mixConverter->getProcessOperator ());
	endEdit (root);
}

KpxOpBus* KpxControlRoomChannel::getMergerInput () const
{
	// Null when the process channel is not a control channel; callers have to test the result.
	auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ());
	return control ? control->getMergerBus () : nullptr;
}

int32 KpxControlRoomChannel::getDownmixPosition () const
{
	return KpxProcessControlChannel::kDownmixAfterPostSplitter;
}

void KpxControlRoomChannel::getDownmixArrangement (ASpeakerArrangement& arrangement) const
{
	// Emptied first, so that without a converter or an output connection the caller gets an empty
	// arrangement and not what it passed in.
	arrangement.removeAll ();
	KpxOperator* op = mixConverter ? mixConverter->getProcessOperator () : nullptr;
	if (const ASpeakerArrangement* out = op ? op->getOutputConnection (0) : nullptr)
		arrangement.assign (*out);
}

void KpxControlRoomChannel::prepareMixConverter ()
{
	// Does not test mixConverter; both callers have done so. Stopping comes first because the
	// converter may still be running with an earlier block size or rate.
	mixConverter->stopProcessing ();
	KpxProcessRoot* root = getProcessRoot ();
	const int32 block = root && root->getBlockSize () > 0 ? root->getBlockSize () : 4096;
	const double rate = root && root->getSampleRate () > 0 ? root->getSampleRate () : 48000.0;
	mixConverter->prepareProcessing (block, rate);
}

void KpxControlRoomChannel::placeMixConverter ()
{
	KpxProcessChannel* process = getProcessChannel ();
	if (!mixConverter || !process)
		return;
	// The downmix stage of the control chain (the main output's operator
	// slot without one), set up for the root's block before it takes blocks.
	KpxProcessRoot* root = beginEdit ();
	prepareMixConverter ();
	if (auto* control = FCast<KpxProcessControlChannel> (process))
	{
		// The stage is told the converter's output arrangement, not its input: a converter turning
		// surround into stereo is announced as stereo.
		ASpeakerArrangement arrangement;
		getDownmixArrangement (arrangement);
		control->setDownmix (mixConverter->getProcessOperator (), arrangement, getDownmixPosition ());
	}
	else
		process->setMainOutputOperator (mixConverter->getProcessOperator ());
	endEdit (root);
}

void KpxControlRoomChannel::construct (bool withProcessing, int32 arrangementType)
{
	setKind (kControlRoomChannel);
	volumeMerger.setPrecision (1);
	// Set silently and before the values are bound, so the start value triggers no update on a
	// channel that is still being built.
	volumeMerger.setGainSilently (1.f);
	bindOwnValues ();
	if (withProcessing)
	{
		// The loading scope lasts to the end of this block, over the set-up of the bus, the filter
		// and the converter.
		LoadingScope loading;
		// Starts from the standard record of this kind and strips it: no outputs, sends, studio
		// sends, EQ or compressor. The controlChannel flag is set because the merger and the
		// downmix stage used in this class are reached through a KpxProcessControlChannel.
		KPXChannelConfig record = KPXChannelConfig::forKind (kControlRoomChannel);
		record.outputCount = 0;
		record.sendCount = 0;
		record.studioSendCount = 0;
		record.hasEQ = record.hasCompressor = false;
		record.hasInputFilter = true;
		record.controlChannel = true;
		setup (record);
		auto bus = controlRoomMakeBus ("ControlRoomChannel", arrangementType);
		setOwnInputBus (bus.get ());
		replaceInputBus (bus.get ());
		outputBus.setValue (0);
		readListenSetting ("KpxControlRoomChannel");
		ASpeakerArrangement arrangement;
		arrangement.setType (controlRoomArrangementType (arrangementType));
		// The input bus has to be in place by now; filter and converter get the same arrangement
		// as the bus, so the chain starts without a conversion.
		inputFilter.build (*this, arrangement);
		createMixConverter (arrangementType);
	}
	// The main mix is the source at the start, which meets the rule that one source is on.
	inputMixProxy.setValue (1);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
	{
		// Kept as a plain pointer without a reference. updateFrom clears it when the display
		// announces its end, so the destructor does not touch a display that is gone.
		listenDisplay = &mixer->getListenDisplayValue ();
		listenDisplay->addDependent (this);
	}
	// Gives the reference switch a level to return to even if the fader has not been moved yet.
	rememberedLevel = volume.getGain ();
	// The metronome click can be switched on for the control room.
	click.setEnabled (true);
	bindParameterValues ();
	updateOutputGain ();
}

void KpxControlRoomChannel::readListenSetting (const char8* className)
{
	// The listen switch remembered in the settings; on when absent.
	int32 listen = 1;
	String key;
	// For className "KpxControlRoomChannel" the key is "KpxControlRoomChannel:ListenEnable".
	key.format ("%s:ListenEnable", className);
	if (FDefaults* group = FDefaultPool::instance ().findGroup (KpxControlRoomDevice::kSettingsGroup, 0, false))
		group->getInt (key.text8 (), listen);
	// Both values are set here directly, because the step in updateFrom that makes the proxy
	// follow the switch runs only on a change message.
	inputMergerSelected.setValue (listen != 0 ? 1 : 0);
	inputMergerProxy.setValue (inputMergerSelected.getValue ());
}

void KpxControlRoomChannel::bindOwnValues ()
{
	// Pairs a value with the tag it reports under. getParameterTable lists the same seven values
	// with the same tags, so a new value has to be added in both places.
	struct Own
	{
		UValue* value;
		int32 tag;
	} own[] = {{&volumeMerger, kVolumeMergerTag},
	           {&inputMergerProxy, kInputMergerProxyTag},
	           {&inputMergerSelected, kInputMergerSelectedTag},
	           {&enableAlertDim, kEnableAlertDimTag},
	           {&inputExtReturnProxy, kInputExtReturnProxyTag},
	           {&inputMixProxy, kInputMixProxyTag},
	           {&applyRefVolume, kApplyRefVolumeTag}};
	for (const Own& entry : own)
		entry.value->setTarget (this, entry.tag, false);
}

KpxControlRoomDevice* KpxControlRoomChannel::getControlRoom () const
{
	// The channels reach the process-wide control room (the folder is their parent).
	return KpxControlRoomDevice::instance ();
}

std::vector<PParameterRow> KpxControlRoomChannel::joinRows (const PParameterRow* own, int32 count,
                                                             const PParameterTable* base)
{
	// Builds one contiguous list because a parameter table is a pointer and a count. Without a
	// base table the list holds just the own rows.
	std::vector<PParameterRow> list (own, own + count);
	if (base)
		list.insert (list.end (), base->rows, base->rows + base->count);
	return list;
}

const PParameterTable* KpxControlRoomChannel::getParameterTable () const
{
	static const PParameterRow own[] = {
	    parameterRow<&KpxControlRoomChannel::volumeMerger> (kVolumeMergerTag, "volumeMerger", "Listen Volume"),
	    parameterRow<&KpxControlRoomChannel::inputMergerProxy> (kInputMergerProxyTag, "inputMergerProxy"),
	    parameterRow<&KpxControlRoomChannel::inputMergerSelected> (kInputMergerSelectedTag, "inputMergerSelected",
	                                                                "Enable Listen"),
	    parameterRow<&KpxControlRoomChannel::inputExtReturnProxy> (kInputExtReturnProxyTag, "inputExtReturnProxy",
	                                                                "Select Ext. Input"),
	    parameterRow<&KpxControlRoomChannel::inputMixProxy> (kInputMixProxyTag, "inputMixProxy", "Select Mix"),
	    parameterRow<&KpxControlRoomChannel::enableAlertDim> (kEnableAlertDimTag, "enableAlertDim", "Enable Main Dim"),
	    parameterRow<&KpxControlRoomChannel::applyRefVolume> (kApplyRefVolumeTag, "applyRefVolume",
	                                                           "Apply Ref. Volume"),
	};
	// The own rows first, then the mixer channel's (made once).
	static const std::vector<PParameterRow> rows =
	    joinRows (own, static_cast<int32> (std::size (own)), KPXChannel::getParameterTable ());
	// The table points into the storage of rows, so rows must be complete before this line and
	// must not change afterwards. Both are static, so the returned address stays valid and later
	// calls cost nothing.
	static const PParameterTable table {rows.data (), static_cast<int32> (rows.size ())};
	return &table;
}

//------------------------------------------------------------------------
// Gains and sources
//------------------------------------------------------------------------

float KpxControlRoomChannel::getProcessGain ()
{
	// The dims multiply. A fader at 0.5 with an alert dim of 0.25 and a talkback dim of 0.5, both
	// active, gives 0.0625. Without a control room device the fader alone counts.
	float gain = volume.getGain ();
	KpxControlRoomDevice* device = getControlRoom ();
	if (enableAlertDim.getValue () != 0 && device)
		gain *= device->getAlertDimValue ().getGain ();
	if (device && device->getTalkbackValue ().getValue () != 0)
		gain *= device->getTalkbackDimValue ().getGain ();
	return gain;
}

void KpxControlRoomChannel::updateOutputGain ()
{
	applyParameterBlock ();
	updateDirectMonitoring ();
	// Each step of a fader drag comes through here, so resetting the meters without this test
	// would wipe the peaks during the whole drag.
	if ((volume.getFlags () & kControlRoomKeepPeaks) == 0)
		resetMeters (false, true);
}

float KpxControlRoomChannel::getInputDimGain ()
{
	KpxControlRoomDevice* device = getControlRoom ();
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	// The listen input being on is not enough: the dim applies only while the mixer's listen
	// display shows that something is listening. If one condition is missing the result is 1, no
	// dimming.
	const bool listening = mixer && mixer->getListenDisplayValue ().getValue () != 0;
	if (inputMergerProxy.getValue () != 0 && listening && device)
		return device->getListenDimValue ().getGain ();
	return 1.f;
}

void KpxControlRoomChannel::applySources ()
{
	KpxControlRoomDevice* device = getControlRoom ();
	if (!device)
		return;
	// The listen dim acts on the input filter (the whole input, ahead of the
	// merger); without one, on the main mix's slot into the channel.
	const float dim = getInputDimGain ();
	// The dim is applied in one place only. With a dim of 0.5 and a filter, the slot stays at 1
	// and the filter gets 0.5; without a filter the slot gets 0.5. Both together would dim to
	// 0.25.
	if (KPXChannel* main = KpxControlRoomDevice::findMainOutputChannel ())
		if (KpxProcessChannel* process = main->getProcessChannel ())
		{
			process->setOutputEnabled (getSourceSlot (), inputMixProxy.getValue () != 0);
			process->setOutputLevel (getSourceSlot (), inputFilter.get () ? 1.f : dim);
		}
	if (KpxCtrlInputFilter* filter = inputFilter.get ())
		filter->setDecibelProxyValue (dim);
	// The listen level is the merger's; the listen input switches the
	// listen channel's slot that feeds it.
	if (auto* control = FCast<KpxProcessControlChannel> (getProcessChannel ()))
		control->setMergerGain (volumeMerger.getGain ());
	// The listen channel feeds this channel through the slot with the same number as the main mix
	// does, so both sources are switched by getSourceSlot.
	if (KpxListenChannel* listenChannel = device->getListenChannel ())
		if (KpxProcessChannel* listen = listenChannel->getProcessChannel ())
			listen->setOutputEnabled (getSourceSlot (), inputMergerProxy.getValue () != 0);
}

void KpxControlRoomChannel::setInputArrangementType (int32 type)
{
	// Mapped before use, so that the comparison with the old type below works: a request for 28 on
	// a channel already at 15 counts as no change.
	type = controlRoomArrangementType (type);
	ASpeakerArrangement before;
	// Must be read before the base class call, which replaces the arrangement.
	getInputArrangement (before);
	KPXChannel::setInputArrangementType (type);
	ASpeakerArrangement input;
	getInputArrangement (input);
	// Called even when the type is unchanged; reshape itself returns early if the filter already
	// fits.
	inputFilter.reshape (*this, input);
	if (!mixConverter || before.getType () == type)
		return;
	// The converter takes the new input (and passes it on until a downmix
	// slot gives it another output).
	detachMixConverter ();
	ASpeakerArrangement arrangement;
	arrangement.setType (type);
	if (KpxAudioComponent* component = mixConverter->getInstance ())
		component->setBusArrangement (arrangement, arrangement);
	// Input and output are both set to the new type, so an earlier downmix output is given up at
	// this point.
	mixConverter->getProcessOperator ()->applyArrangements (arrangement, arrangement);
	attachMixConverter ();
	// The result is not used; the call is made for its effect, after the converter is back with
	// its new arrangement.
	getSpeakerArrangementValue ();
}

void KpxControlRoomChannel::updateArrangementText (KpxSpeakerArrStringValue& text)
{
	KPXChannel::updateArrangementText (text);
	KpxOperator* op = mixConverter ? mixConverter->getProcessOperator () : nullptr;
	const ASpeakerArrangement* output = op ? op->getOutputConnection (0) : nullptr;
	if (!output)
		return;
	// Must come before the text is extended: the part after the arrow is read back from
	// text.getText () and has to be the output's name by then.
	text.setArrangementType (output->getType ());
	// What the merger takes in, converted to what the converter puts out.
	KpxOpBus* merger = getMergerInput ();
	const ASpeakerArrangement* input = merger ? merger->getOutputConnection (0) : nullptr;
	// With no merger input, or the same arrangement on both sides, the output's name stands alone;
	// otherwise the text reads input name, "->", output name.
	if (!input || input->equals (*output))
		return;
	// The name may be null for a type without one; the text then starts with the arrow.
	const char16* from = speakerArrangementName (input->getType (), false);
	String shown (from ? from : u"");
	shown.append (u"->");
	shown.append (text.getText ());
	text.setText (shown);
}

//------------------------------------------------------------------------
// Direct monitoring
//------------------------------------------------------------------------

void KpxControlRoomChannel::attachDirectMonitoring ()
{
	KPXChannel::attachDirectMonitoring ();
	// A listen node that is already there is kept, so attaching twice does not add a second one.
	if (listenNode.get ())
		return;
	KPXMixerDevice* owner = KPXMixerDevice::getInstance ();
	// Without a mixer there is no root to join, so whether a node came out of this is tested again
	// before updating.
	listenNode.attach (owner ? owner->getDirectMonitoringRoot () : nullptr, volumeMerger.getGain ());
	if (listenNode.get ())
		updateDirectMonitoring ();
}

void KpxControlRoomChannel::detachDirectMonitoring ()
{
	KPXChannel::detachDirectMonitoring ();
	// Out of the root it joined (held), also when the mixer went first.
	listenNode.detach ();
}

void KpxControlRoomChannel::updateDirectMonitoring ()
{
	KPXChannel::updateDirectMonitoring ();
	KpxDirectMonitoringGainNode* listen = listenNode.get ();
	if (!getMonitorNode () && !listen)
		return;
	// The fader's node carries the output gain with its dims (kept off
	// while muted), the listen node the listen level.
	setDirectMonitorGain (getProcessGain ());
	if (listen)
		listen->setGain (volumeMerger.getGain ());
	if (getMonitorNode ())
		applyDirectMonitoring ();
	// What the listen channel sends into the merger reaches the ports
	// through this channel: its routes follow.
	if (KpxControlRoomDevice* device = getControlRoom ())
		if (KpxListenChannel* channel = device->getListenChannel ())
			channel->updateDirectMonitoring ();
}

void KpxControlRoomChannel::resetDirectMonitoring ()
{
	KPXChannel::resetDirectMonitoring ();
	if (KpxDirectMonitoringGainNode* listen = listenNode.get ())
		listen->setGain (1.0f); // unity until the update sets it
}

void KpxControlRoomChannel::routeDirectMonitoring (KpxOpBus* bus, KpxDirectMonitoringTargets& list, int32 depth)
{
	// The test for a null bus is needed: without a merger getMergerInput returns null too, and a
	// null bus would then count as a match. Other buses are not routed here.
	if (bus && bus == getMergerInput ())
		routeThroughStage (listenNode.get (), list, depth);
}

void KpxControlRoomChannel::monitoringStreamsInto (KpxOpBus* bus, KpxDirectMonitoringStreams& list, int32 depth)
{
	// The counterpart of routeDirectMonitoring with the same test: it collects the streams that
	// come into the merger through the listen node.
	if (bus && bus == getMergerInput ())
		monitoringStreamsThroughStage (listenNode.get (), list, depth);
}

//------------------------------------------------------------------------
// Value changes
//------------------------------------------------------------------------

void KpxControlRoomChannel::onSourceSwitch (UValue* sender)
{
	// Keeps the two sources exclusive. Switching one on switches the other off, and that
	// notification comes back here with value 0. The inner call finds the first source on and
	// leaves it alone, so the exchange ends there.
	UValue* list[] = {&inputExtReturnProxy, &inputMixProxy};
	if (sender->getValue () != 0)
	{
		for (UValue* other : list)
			if (other != sender && other->getValue () != 0)
				other->setValueAndNotify (0);
	}
	else
	{
		// Switching off the last source turns the main mix on. Switching off the main mix itself
		// therefore brings it straight back, unless the external input is on.
		bool anyOn = false;
		for (UValue* other : list)
			anyOn = anyOn || other->getValue () != 0;
		if (!anyOn)
			inputMixProxy.setValueAndNotify (1);
	}
	applySources ();
}

void KpxControlRoomChannel::onApplyRefVolume ()
{
	KpxControlRoomDevice* device = getControlRoom ();
	// Setting the fader below sends a change of volume to updateFrom. The flag marks it as ours;
	// without it the change would count as a user's move, end the reference level and overwrite
	// rememberedLevel.
	settingFader = true;
	if (applyRefVolume.getValue () != 0)
	{
		// The reference level is meant as an exact level, and getProcessGain would still multiply
		// it by the dim.
		enableAlertDim.setValueAndNotify (0);
		if (device)
		{
			// An exact comparison: the option key together with another modifier does not count.
			// With it the present fader level becomes the reference; the fader does not move.
			if (controlRoomModifiers () == kControlRoomOptionKey)
				device->getRefVolumeValue ().setGain (volume.getGain ());
			else
			{
				// With the fader at 0.5 and a reference of 0.8, switching on remembers 0.5 and
				// moves the fader to 0.8; switching off returns it to 0.5.
				rememberedLevel = volume.getGain ();
				volume.setGain (device->getRefVolumeValue ().getGain ());
			}
		}
	}
	else
		volume.setGain (rememberedLevel);
	settingFader = false;
	updateOutputGain ();
}

void KpxControlRoomChannel::updateFrom (CmObject* sender, int32 message)
{
	// Messages of the converter are handled first and end here, whatever their number, so they do
	// not reach the base class.
	if (sender && sender == mixConverter)
	{
		// 1027 and 1028 work as a pair: the first takes the converter out of the chain, the second
		// puts it back and refreshes the arrangement value.
		if (message == 1027)
			detachMixConverter ();
		else if (message == 1028)
		{
			attachMixConverter ();
			getSpeakerArrangementValue ();
		}
		return;
	}
	if (sender && sender == listenDisplay)
	{
		// The mixer's listen display goes before its channels.
		if (message == 2)
		{
			// The display is going away: unregister and forget it, so neither applySources nor the
			// destructor uses it through this pointer.
			listenDisplay->removeDependent (this);
			listenDisplay = nullptr;
		}
		else
			applySources ();
		return;
	}
	// From here on sender is not null and the message is a value change; the comparisons below
	// rely on that.
	if (message != UValueFlags::kValueChanged || !sender)
	{
		KPXChannel::updateFrom (sender, message);
		return;
	}
	if (sender == &inputExtReturnProxy || sender == &inputMixProxy)
	{
		// While wiring is set, changes of the source switches are taken without any reaction.
		if (!wiring)
			onSourceSwitch (static_cast<UValue*> (sender));
		return;
	}
	if (sender == &inputMergerSelected)
	{
		// The listen input follows the switch; the dim applies while a
		// channel listens (the mixer's listen display).
		if (inputMergerProxy.getValue () != inputMergerSelected.getValue ())
			inputMergerProxy.setValueAndNotify (inputMergerSelected.getValue ());
		return;
	}
	if (sender == &volumeMerger && listenNode.get ())
		updateDirectMonitoring (); // the listen level on the listen node
	if (sender == &inputMergerProxy || sender == &volumeMerger)
	{
		// The listen input on: the listen dim as the filter's gain can hold
		// it is stored back into the device's dim (whose change comes back
		// here through applySources, guarded).
		KpxControlRoomDevice* device = getControlRoom ();
		if (sender == &inputMergerProxy && inputMergerProxy.getValue () != 0 && inputFilter.get () && device &&
		    !applyingDim)
		{
			KPXVolumeValue& dim = device->getListenDimValue ();
			// The device's dim is replaced by the nearest level the filter can represent, so the
			// value shown and the gain applied agree. Equal levels are not written, which spares a
			// further notification.
			const float level = inputFilter.get ()->quantizeLinearGain (dim.getGain ());
			if (level != dim.getGain ())
			{
				// Held only around setGain, whose notification can lead back into this branch.
				applyingDim = true;
				dim.setGain (level);
				applyingDim = false;
			}
		}
		applySources ();
		return;
	}
	if (sender == &enableAlertDim)
	{
		updateOutputGain ();
		return;
	}
	if (sender == &applyRefVolume)
	{
		onApplyRefVolume ();
		return;
	}
	if (sender == &volume)
	{
		// The user's fader move ends the reference level without restoring.
		if (!settingFader && applyRefVolume.getValue () != 0)
		{
			// setValue is used without notification, since onApplyRefVolume would move the fader
			// back. With a remembered 0.5 and a reference of 0.8, dragging to 0.6 ends the
			// reference and leaves both fader and rememberedLevel at 0.6.
			applyRefVolume.setValue (0);
			rememberedLevel = volume.getGain ();
		}
		else if (!settingFader)
			rememberedLevel = volume.getGain ();
		updateOutputGain ();
		notifyChanged ();
		return;
	}
	if (sender == &displayName)
	{
		// The base class comes first; then the own input bus, if there is one, takes over the new
		// name.
		KPXChannel::updateFrom (sender, message);
		if (KpxOpBus* bus = getOwnInputBus ())
			bus->setName (getDisplayName ());
		return;
	}
	KPXChannel::updateFrom (sender, message);
}

bool KpxControlRoomChannel::isMonitorHiddenPath (const char8* path)
{
	// Compares whole names, so a longer path that only begins with "solo" is not hidden. path must
	// not be null; both callers test it first.
	for (const char8* hidden : {"solo", "recordEnable", "monitor", "writeEnable", "readEnable", "selected"})
		if (std::strcmp (path, hidden) == 0)
			return true;
	return false;
}

UValue* KpxControlRoomChannel::getValueByPath (const char8* path)
{
	// A hidden path gets the same answer as an unknown one, so callers cannot tell that the base
	// channel has the value.
	if (!path || isMonitorHiddenPath (path))
		return nullptr;
	if (std::strcmp (path, "inputConfig") == 0)
	{
		// Worked out anew on each request from where the external input's switch reports to: this
		// channel gives 0, another object gives 8. A value set from outside does not last past the
		// next request.
		inputConfig.setValue (inputExtReturnProxy.getTargetObject () != this ? 8 : 0);
		return &inputConfig;
	}
	// "inputVuProxy" has 12 characters, so path[12] is the digit: "inputVuProxy2" gives '2' - '0'
	// = 2. The two full comparisons before it limit the index to 1 and 2.
	if (std::strcmp (path, "inputVuProxy1") == 0 || std::strcmp (path, "inputVuProxy2") == 0)
		return &getInputVuProxy (path[12] - '0');
	return KPXChannel::getValueByPath (path);
}

CmObject* KpxControlRoomChannel::createView (int32 kind)
{
	if (kind == PChannelStrip::kNormalStripKind)
		return new KPXChannelStrip ("KPXControlRoomMasterChannel");
	return KPXChannel::createView (kind);
}

bool KpxControlRoomChannel::queryFeature (const char8* name)
{
	if (!name)
		return false;
	// "hasStudio#" is 10 characters long, so the prefix test accepts whatever number follows. The
	// device answers these questions; without one the answer is no.
	if (std::strcmp (name, "hasReturns") == 0 || std::strncmp (name, "hasStudio#", 10) == 0)
	{
		KpxControlRoomDevice* device = getControlRoom ();
		return device && device->queryFeature (name);
	}
	if (std::strcmp (name, "hasSource") == 0)
		return false;
	// The control-room channel itself (the phones are one of its kind too).
	if (std::strcmp (name, "controlRoomChannel") == 0)
		return getKind () == kControlRoomChannel;
	return KPXChannel::queryFeature (name);
}

//------------------------------------------------------------------------
// Stored form
//------------------------------------------------------------------------

template <class F> void KpxControlRoomChannel::forEachStoredSwitch (F&& visit)
{
	// Storing and loading share this list, so their keys cannot drift apart. Renaming a key makes
	// stored switches unreadable. inputMergerProxy is left out because loading derives it from
	// inputMergerSelected.
	for (auto [key, value] : {std::pair<const char8*, UValue*> {"mute", &mute},
	                          {"inputMergerSelected", &inputMergerSelected},
	                          {"inputExtReturnProxy", &inputExtReturnProxy},
	                          {"inputMixProxy", &inputMixProxy},
	                          {"enableAlertDim", &enableAlertDim},
	                          {"applyRefVolume", &applyRefVolume}})
		visit (key, *value);
}

bool KpxControlRoomChannel::storeAttributes (FAttributes& attributes)
{
	bool written = KPXChannel::storeAttributes (attributes);
	attributes.setFloat ("volume", volume.getGain ());
	attributes.setFloat ("volumeMerger", volumeMerger.getGain ());
	forEachStoredSwitch ([&] (const char8* key, UValue& value) { attributes.setInt (key, value.getValue ()); });
	// Stored as well so that a channel saved with the reference level on can still return to the
	// user's level after loading.
	attributes.setFloat ("rememberedLevel", rememberedLevel);
	return written;
}

bool KpxControlRoomChannel::loadAttributes (FAttributes& attributes)
{
	bool read = KPXChannel::loadAttributes (attributes);
	double gain = 0;
	// A missing attribute leaves the present value in place. The gains are set silently, because
	// updateFrom would treat a fader change as a user's move and overwrite rememberedLevel.
	if (attributes.getDouble ("volume", gain))
		volume.setGainSilently (static_cast<float> (gain));
	// Only the upper end is limited: a stored level above kMaxMergerGain is cut to it.
	if (attributes.getDouble ("volumeMerger", gain))
		volumeMerger.setGainSilently (static_cast<float> (std::min (gain, double (kMaxMergerGain))));
	forEachStoredSwitch ([&] (const char8* key, UValue& value) {
		// Switches are set without notification and reduced to 0 or 1, so no reaction runs on a
		// half-loaded state, such as the reference switch moving the fader.
		int32 on = 0;
		if (attributes.getInt32 (key, on))
			value.setValue (on != 0 ? 1 : 0);
	});
	// One source is always on.
	if (inputMixProxy.getValue () == 0 && inputExtReturnProxy.getValue () == 0)
		inputMixProxy.setValue (1);
	inputMergerProxy.setValue (inputMergerSelected.getValue ());
	if (attributes.getDouble ("rememberedLevel", gain))
		rememberedLevel = static_cast<float> (gain);
	// Makes up once, with all values in place, for the reactions that were held back during
	// loading.
	updateOutputGain ();
	applySources ();
	return read;
}

//------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------

bool KpxControlRoomChannel::runCommand (const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, "Switch: Source Select") == 0)
	{
		// Only the main mix has a source here: it stays on.
		UValue* list[] = {&inputExtReturnProxy, &inputMixProxy};
		// A source without an entry of true is passed over by the search below.
		bool bound[] = {false, true};
		int32 on = -1;
		for (int32 i = 0; i < 2; i++)
			if (list[i]->getValue () != 0)
				on = i;
		// Looks for the next usable source after the current one, wrapping round. With the main
		// mix on (on = 1), step 1 gives index 0, which is not bound, and step 2 gives index 1
		// again, so the main mix is set once more. With none on, the steps try 0, then 1.
		for (int32 step = 1; step <= 2; step++)
		{
			int32 next = ((on < 0 ? -1 : on) + step) % 2;
			if (bound[next])
			{
				list[next]->setValueAndNotify (1);
				break;
			}
		}
		return true;
	}
	// Ties a command name to the switch it flips. The names are compared exactly, including the
	// "Switch: " in front.
	struct Toggle
	{
		const char8* command;
		UValue* value;
	} toggles[] = {{"Switch: Activate Speakers", &mute},
	               {"Switch: Click Active", &click},
	               {"Switch: Listen Enable", &inputMergerSelected},
	               {"Switch: Reference Level Active", &applyRefVolume},
	               {"Switch: Dim Active", &enableAlertDim}};
	for (const Toggle& toggle : toggles)
		if (std::strcmp (name, toggle.command) == 0)
		{
			// Only flips the value; its notification makes updateFrom do the work, so a command
			// and a click on the switch take the same path.
			controlRoomToggle (*toggle.value);
			return true;
		}
	if (std::strcmp (name, "Switch: Listen Cancel") == 0)
	{
		// Switches off whatever the state was, unlike the toggles, so repeating the command is
		// harmless.
		inputMergerSelected.setValueAndNotify (0);
		return true;
	}
	// False tells handleMessage to hand the message to the base channel.
	return false;
}

int32 KpxControlRoomChannel::handleMessage (FMessage* message)
{
	// A message is consumed only if it is an "Interpret" message, carries an action of the
	// category "Control Room" and runCommand knows its name. In the other cases the base class
	// gets it unchanged.
	if (message && message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (String (action->getCategory ()) == String ("Control Room") &&
			    runCommand (String (action->getName ()).text8 ()))
				return 1;
	return KPXChannel::handleMessage (message);
}

//------------------------------------------------------------------------
// KpxListenChannel
//------------------------------------------------------------------------

KpxListenChannel::KpxListenChannel (const char16* displayName, FNode* parent, int32 index, int32 arrangementType)
: KPXChannel ("ListenChannel", displayName, nullptr, index)
{
	setKind (kListenKind);
	// Left out of the path titles of parameters.
	setNodeFlag (kHidden, true);
	// The loading scope lasts to the end of the constructor, so the set-up and the exchange of the
	// bus both fall inside it.
	LoadingScope loading;
	setup (KPXChannelConfig::forKind (kListenKind));
	// The bus is made after setup and replaces the input bus that the channel has by then; the
	// parameters are applied last, to the final chain.
	auto bus = controlRoomMakeBus ("Listen", arrangementType);
	setOwnInputBus (bus.get ());
	replaceInputBus (bus.get ());
	applyParameterBlock ();
}

KpxListenChannel::~KpxListenChannel () = default;

UValue* KpxListenChannel::getValueByPath (const char8* path)
{
	// Uses the same list of hidden paths as the control-room channel, so both kinds of monitoring
	// channel hide the same values.
	if (!path || KpxControlRoomChannel::isMonitorHiddenPath (path))
		return nullptr;
	return KPXChannel::getValueByPath (path);
}


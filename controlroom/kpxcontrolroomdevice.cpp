/*
 * Owns the control room's channels and keeps them wired to the mixer: createChannel and
 * removeChannel change the channel list, and connectChannels then brings bus types, output slots,
 * meters and listen taps into line with the main output's input arrangement. Opening the ports
 * reads the settings, makes the listen channel and, when enabled, restores or builds the default
 * configuration. Value changes arrive in updateFrom, which goes by the value's tag, so switches,
 * menus and key commands act by setting values. The mix converter's controller is shared with the
 * control-room channel, whose converter it drives while that channel exists. Changes of the
 * channels and routes are made inside a GraphEdit, which may nest.
 */
#include "controlroom/kpxcontrolroomdevice.h"

#include "controlroom/kpxcontrolroomchannel.h"
#include "controlroom/kpxstudiochannel.h"
#include "controlroom/levelstudiosendcontroller.h"
#include "controlroom/mixconvertcontroller.h"
#include "controlroom/ui/kpxcontrolroomwindow.h"
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/menus/umenu.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "storage/fattributes.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"

#include <cstdlib>
#include <cstring>
#include <utility>

DEFINE_DEVICE_CLASS (KpxControlRoomDevice, &PMixerDevice::metaClass, 0);

namespace
{
// Set by the default constructor alone, so a copied device leaves it as it is. It is a borrowed
// pointer: the destructor clears it when it still names the dying device, and the shutdown hook
// clears it in any case.
KpxControlRoomDevice* controlRoomInstance = nullptr;
// When set, it answers the questions of confirm in place of the alert; a result of 1 means yes and
// any other value means no.
KpxControlRoomDevice::ConfirmHandler controlRoomConfirm = nullptr;
// Runs the dialog of changeStudioSendLevels. With none set the call counts as cancelled and the
// levels are put back.
KpxControlRoomDevice::LevelDialogRunner controlRoomLevelDialog = nullptr;

/** The kinds in the control-room order. */
constexpr int32 kControlRoomOrder[] = {9, 10, 11, 18, 17, 13, 12, 14, 15, 16};

/** The initial gains of the dims and the reference level. */
constexpr float kControlRoomTalkbackDim = 0.01f;
// The gains are linear: 0.1 is -20 dB, the 0.01 of the talkback dim is -40 dB and 0.0316 is about
// -30 dB.
constexpr float kControlRoomListenDim = 0.1f;
constexpr float kControlRoomAlertDim = 0.0316f;
constexpr float kControlRoomRefVolume = 0.1f;

// Any value but 0 counts as on, so 5 goes to 0 and 0 goes to 1. The change is notified because the
// work is done by whoever reacts to the value.
void controlRoomToggleValue (UValue& value)
{
	value.setValueAndNotify (value.getValue () != 0 ? 0 : 1);
}

// Works the value like a push button: the rise to 1 is announced, the return to 0 goes through the
// plain setter. The reaction therefore runs for the press and the value is ready for the next one.
void controlRoomPulse (UValue& value)
{
	value.setValueAndNotify (1);
	value.setValue (0);
}

// Without a controller there is no event state to reset. runCommand calls this before it changes
// values, so code that reads the event state while reacting finds 0 there.
void controlRoomClearModifiers ()
{
	if (UController* controller = UController::instance ())
		controller->setEventStateValue (0);
}
} // namespace

// Forgets the device without deleting it; from then on instance returns null, so late callers have
// to test for it.
ONE_TIME_SHUTDOWN (clearControlRoomHook, "KpxControlRoomDevice", 55)
{
	controlRoomInstance = nullptr;
	return true;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

KpxControlRoomDevice::GraphEdit::GraphEdit (KpxProcessRoot* theRoot) : root (theRoot)
{
	// The edit lasts as long as the object, which makes the scope of a GraphEdit variable the
	// extent of the graph change, also on an early return. A null root turns both ends into
	// nothing.
	if (root)
		root->beginGraphEdit ();
}

KpxControlRoomDevice::GraphEdit::~GraphEdit ()
{
	if (root)
		root->markGraphChanged ();
}

// Starting values are set before tags and targets are bound, so setting them does not run the
// device's own reactions, such as the question and the rebuild that follow a change of the disable
// switch.
KpxControlRoomDevice::KpxControlRoomDevice () : PMixerDevice ("KPX Control Room")
{
	setDisplayName (u"KPX Control Room");
	// The "Control Room" commands reach the device from the menus and keys
	// until it closes.
	GCommandManager::instance ().addHandler (this);
	// The control room starts out disabled. openPorts lets the stored setting turn it on before it
	// decides whether to build the configuration.
	disableControlRoom.setValue (1);
	for (KPXVolumeValue* dim : {&talkbackDim, &listenDim, &alertDim, &refVolume})
		dim->setPrecision (1);
	setDimGain (talkbackDim, kControlRoomTalkbackDim);
	setDimGain (listenDim, kControlRoomListenDim);
	setDimGain (alertDim, kControlRoomAlertDim);
	setDimGain (refVolume, kControlRoomRefVolume);
	controlRoomArrangement.setValue (ASpeakerArrangement::kStereo);
	// Stays locked until openPorts or onDisableChanged sets it to the enabled state, as there is
	// no channel to arrange before that.
	controlRoomArrangement.setEnabled (false);
	useVolumeInTransport.setValue (1);
	// These values are not rows of the parameter table, so they get their tag and target here.
	// updateFrom tells its senders apart by tag: a value added to this list needs a tag of its
	// own, and a line in getValueByPath to be found by name.
	struct View
	{
		UValue* value;
		int32 tag;
	} views[] = {{&extended1, kExtended1Tag},
	             {&extended2, kExtended2Tag},
	             {&leftview, kLeftViewTag},
	             {&rightview, kRightViewTag},
	             {&showInsert, kShowInsertTag},
	             {&returnSelect, kReturnSelectTag},
	             {&monitorSourceSelect, kMonitorSourceSelectTag},
	             {&outputSelect, kOutputSelectTag},
	             {&outputIncrem, kOutputIncremTag},
	             {&currentSpeaker, kCurrentSpeakerTag},
	             {&folddownType, kFolddownTypeTag},
	             {&folddownCount, kFolddownCountTag},
	             {&showConnection, kShowConnectionTag},
	             {&useVolumeInTransport, kUseVolumeInTransportTag},
	             {&useHeadphoneForPreview, kUseHeadphoneForPreviewTag}};
	for (const View& view : views)
		view.value->setTarget (this, view.tag, false);
	// The device holds one reference and gives it back in the destructor. It listens to the preset
	// selection to keep the downmix type and speaker count current; that dependency has to be
	// undone before the release.
	mixConvert = new MixConvertController;
	mixConvert->getPresetSelectValue ().addDependent (this);
	bindParameterValues ();
	// Done last, so that instance returns a device whose values are bound. A later
	// default-constructed device takes the place of an earlier one.
	controlRoomInstance = this;
}

// Takes over values and presets but does not become instance and does not register for the
// commands. Its channels' engine side is not built here.
KpxControlRoomDevice::KpxControlRoomDevice (const KpxControlRoomDevice& other) : PMixerDevice (other), isCopy (true)
{
	for (auto [to, from] : {std::pair<KPXVolumeValue*, const KPXVolumeValue*> {&talkbackDim, &other.talkbackDim},
	                        {&listenDim, &other.listenDim},
	                        {&alertDim, &other.alertDim},
	                        {&refVolume, &other.refVolume}})
		to->setValue (const_cast<KPXVolumeValue*> (from)->getValue ());
	disableControlRoom.setValue (const_cast<UValue&> (other.disableControlRoom).getValue ());
	talkback.setValue (const_cast<UValue&> (other.talkback).getValue ());
	controlRoomArrangement.setValue (const_cast<UIntValue&> (other.controlRoomArrangement).getValue ());
	// A copy owns its own speaker presets and downmix slots.
	if (other.mixConvert)
		mixConvert = static_cast<MixConvertController*> (other.mixConvert->clone ());
	speakerPresets = other.speakerPresets;
	hasSpeakerPresets = other.hasSpeakerPresets;
	bindParameterValues ();
}

// Whoever could still call the device is cut off first: the command manager, the mixer's metering
// and the open views. After that the converter's controller is let go.
KpxControlRoomDevice::~KpxControlRoomDevice ()
{
	GCommandManager::instance ().removeHandler (this);
	// The mixer can be gone before the control room, in which case there is no list to leave.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->removeMeteredDevice (this);
	// Open views forget the device before it goes.
	for (UBaseView* view : {window, overview})
		if (view)
			view->updateFrom (this, 2);
	// Both pointers are borrowed, since openWindow gave its reference to the window, so they are
	// dropped here without a release.
	window = overview = nullptr;
	if (mixConvert)
	{
		// The controller is counted and may outlive this release in other hands, so it must first
		// stop notifying the device and stop pointing to the channel's converter.
		mixConvert->getPresetSelectValue ().removeDependent (this);
		mixConvert->setEffect (nullptr);
		mixConvert->release ();
	}
	// A dying copy is not the registered device and must leave the pointer to the real one alone.
	if (controlRoomInstance == this)
		controlRoomInstance = nullptr;
}

KpxControlRoomDevice* KpxControlRoomDevice::instance ()
{
	return controlRoomInstance;
}

// Hands back the previous handler, so a caller that sets one for a while can put the old one back
// afterwards.
KpxControlRoomDevice::ConfirmHandler KpxControlRoomDevice::setConfirmHandler (ConfirmHandler handler)
{
	return std::exchange (controlRoomConfirm, handler);
}

// A set handler gets the untranslated question and not the button's text. Without one the alert is
// shown, and only its first button, the one named by the caller, gives 1 and so true.
bool KpxControlRoomDevice::confirm (const char8* question, const char8* button)
{
	if (controlRoomConfirm)
		return controlRoomConfirm (question) == 1;
	return runAlert (getTranslatedLiteral (question), 1, getTranslatedLiteral (button), getTranslatedLiteral ("Cancel")) ==
	       1;
}

void KpxControlRoomDevice::setDimGain (KPXVolumeValue& value, float gain)
{
	// The default follows the initial gain (kept as a gain).
	value.setGainSilently (gain);
	value.setDefaultValue (gain);
}

const PParameterTable* KpxControlRoomDevice::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&KpxControlRoomDevice::disableControlRoom> (kDisableTag, "disableControlRoom",
	                                                              "Disable Control Room"),
	    parameterRow<&KpxControlRoomDevice::talkback> (kTalkbackTag, "talkback", "Talkback"),
	    parameterRow<&KpxControlRoomDevice::talkbackDim> (kTalkbackDimTag, "talkbackDim", "Talkback Dim"),
	    parameterRow<&KpxControlRoomDevice::listenDim> (kListenDimTag, "listenDim", "Listen Dim"),
	    parameterRow<&KpxControlRoomDevice::alertDim> (kAlertDimTag, "alertDim", "Main Dim"),
	    parameterRow<&KpxControlRoomDevice::refVolume> (kRefVolumeTag, "refVolume", "Ref. Volume"),
	    parameterRow<&KpxControlRoomDevice::folddownIncrem> (kFolddownIncremTag, "folddownIncrem",
	                                                          "Cycle Downmix Preset Selection"),
	    parameterRow<&KpxControlRoomDevice::controlRoomArrangement> (kArrangementTag, "controlRoomArrangement",
	                                                                  "Control Room Configuration"),
	};
	// The count is taken from the array, so a new row needs no second change here. The table is
	// built once and shared by all devices; the rows name members, not values of one device.
	static const PParameterTable table {rows, static_cast<int32> (sizeof (rows) / sizeof (rows[0]))};
	return &table;
}

UValue* KpxControlRoomDevice::getParameterValue (int32 tag)
{
	// The selected channel and the automation switches are not the control room's.
	if (tag == kSelectedChannelTag || tag == 4013 || tag == 4014)
		return nullptr;
	return PMixerDevice::getParameterValue (tag);
}

//------------------------------------------------------------------------
// Channels
//------------------------------------------------------------------------

KPXChannel* KpxControlRoomDevice::getChannelOfKind (int32 kind, int32 n) const
{
	// The countdown of n is last in the condition, so it moves for channels of the wanted kind
	// alone. With n = 1 the first match lowers it to 0 and the second match is returned. A
	// negative n never meets 0 and gives null.
	for (int32 i = 0; i < countChannels (); i++)
		if (auto* channel = FCast<KPXChannel> (getChannel (i)); channel && channel->getKind () == kind && n-- == 0)
			return channel;
	return nullptr;
}

int32 KpxControlRoomDevice::countChannelsOfKind (int32 kind) const
{
	int32 count = 0;
	for (int32 i = 0; i < countChannels (); i++)
		if (auto* channel = FCast<KPXChannel> (getChannel (i)); channel && channel->getKind () == kind)
			count++;
	return count;
}

int32 KpxControlRoomDevice::indexInKind (KPXChannel* channel) const
{
	if (!channel)
		return -1;
	// The loop needs no bound of its own: past the last channel of the kind getChannelOfKind
	// returns null, which ends the search with -1 for a channel that is not in this device.
	for (int32 n = 0;; n++)
	{
		KPXChannel* found = getChannelOfKind (channel->getKind (), n);
		if (!found)
			return -1;
		if (found == channel)
			return n;
	}
}

KPXChannel* KpxControlRoomDevice::getChannelInOrder (int32 index) const
{
	if (index < 0)
		return nullptr;
	// The index is reduced by the size of each kind passed over. With one listen channel (17) and
	// one control-room channel (14), index 0 stops at 17; index 1 becomes 0 there and is met at
	// 14, which comes later in the order. An index past the end gives null, which callers use to
	// end their loops.
	for (int32 kind : kControlRoomOrder)
	{
		int32 count = countChannelsOfKind (kind);
		if (index < count)
			return getChannelOfKind (kind, index);
		index -= count;
	}
	return nullptr;
}

KpxControlRoomChannel* KpxControlRoomDevice::getControlRoomChannel () const
{
	return FCast<KpxControlRoomChannel> (getChannelOfKind (kControlRoom, 0));
}

KpxListenChannel* KpxControlRoomDevice::getListenChannel () const
{
	return FCast<KpxListenChannel> (getChannelOfKind (kListen, 0));
}

// Null without a mixer as well as without a main output. The channel belongs to the mixer, not to
// this device's list, so the routines here treat it apart from their own channels.
KPXChannel* KpxControlRoomDevice::findMainOutputChannel ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? mixer->getMainOutputChannel () : nullptr;
}

// Safe to repeat: when the channel of the kind exists it is returned, the name and the arrangement
// given are not applied to it, and just the wiring is brought up to date.
KPXChannel* KpxControlRoomDevice::createChannel (int32 kind, const char16* name, int32 arrangementType)
{
	KPXChannel* channel = nullptr;
	if (kind == kControlRoom)
		channel = getControlRoomChannel ();
	else if (kind == kListen)
		channel = getListenChannel ();
	else
		return nullptr; // every other kind has reached its maximum of 0
	if (!channel)
	{
		// Covers the making and adding of the channel. It ends with this block, and
		// connectChannels below opens an edit of its own.
		GraphEdit edit (KPXChannel::getProcessRoot ());
		// The control-room channel's index starts at 10000: with the listen channel already
		// present it gets 10001, while a listen channel made first gets 0.
		const int32 index = countChannels () + (kind == kControlRoom ? 10000 : 0);
		if (kind == kControlRoom)
			channel = new KpxControlRoomChannel (name, this, index, nullptr, true, arrangementType);
		else
			channel = new KpxListenChannel (name, nullptr, index, arrangementType);
		if (!addChannel (channel))
			return nullptr;
		// Its nodes join the mixer's direct-monitoring root (when the
		// device layer monitors directly).
		channel->attachDirectMonitoring ();
		// The converter was made with the channel. It has to be handed over before
		// connectChannels, which selects downmix slots only when the controller has an effect.
		if (auto* room = FCast<KpxControlRoomChannel> (channel); room && mixConvert)
			mixConvert->setEffect (room->getMixConverter ());
	}
	connectChannels ();
	return channel;
}

// Everything that points at the channel is undone first, while its buses still exist: listen taps,
// output slots, studio sends and the converter's controller. Only then does it leave the list and
// lose its processing.
bool KpxControlRoomDevice::removeChannel (PMixerChannel* channel)
{
	auto* kpx = FCast<KPXChannel> (channel);
	if (!kpx || indexOfChannel (channel) < 0)
		return false;
	GraphEdit edit (KPXChannel::getProcessRoot ());
	// The mixer's channels tap into this channel's input bus and would keep a pointer to it. Taps
	// that lead to another bus are left as they are.
	if (kpx == getListenChannel ())
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			for (int32 i = 0; i < mixer->countAllChannels (); i++)
				if (KPXChannel* other = mixer->getChannel (i); other && other->getListenBus () == kpx->getOwnInputBus ())
					other->setListenBus (nullptr);
	// Needs just the main output's process channel, whereas dropRoutesInto below walks the slots
	// of its output folder and does nothing without one.
	if (kpx == getControlRoomChannel ())
		if (KPXChannel* main = findMainOutputChannel ())
			if (KpxProcessChannel* process = main->getProcessChannel ())
				if (process->getOutputTarget (0) == kpx->getOwnInputBus ())
					process->setOutputTarget (0, nullptr);
	dropRoutesInto (kpx);
	// The controller would otherwise go on addressing a converter that goes with its channel. A
	// controller set to another effect is not touched.
	if (auto* room = FCast<KpxControlRoomChannel> (kpx); room && mixConvert && mixConvert->getEffect () &&
	                                                    mixConvert->getEffect () == room->getMixConverter ())
		mixConvert->setEffect (nullptr);
	// The list may hold the last other reference, and two more calls on the channel follow its
	// removal from the list.
	IPtr<KPXChannel> keep = sharePtr (kpx);
	if (!PMixerDevice::removeChannel (channel))
		return false;
	kpx->detachDirectMonitoring ();
	kpx->removeProcessing ();
	// While all channels are being removed the rewiring would be repeated for each of them;
	// removeAllChannels does it once at the end.
	if (!removingAll)
		connectChannels ();
	return true;
}

// With keepListen the listen channel survives, as it does when the control room is disabled, so
// the mixer's listen taps keep their bus. Closing the ports removes it too.
void KpxControlRoomDevice::removeAllChannels (bool keepListen)
{
	// Opened around the whole loop; the edits of removeChannel and connectChannels lie inside it.
	GraphEdit edit (KPXChannel::getProcessRoot ());
	removingAll = true;
	// Runs from the end because a removal shifts the channels behind it; going forwards would skip
	// the one after each removed channel.
	for (int32 i = countChannels () - 1; i >= 0; i--)
	{
		auto* channel = FCast<KPXChannel> (getChannel (i));
		if (channel && !(keepListen && channel->getKind () == kListen))
			removeChannel (channel);
	}
	removingAll = false;
	connectChannels ();
	notifyChanged ();
}

namespace
{
/** Output slot index of the channel feeds the bus (null: none); nothing
 * without the channel or the slot, or when it already does. Inside the
 * caller's graph edit. */
void controlRoomRoute (KPXChannel* channel, int32 slot, KpxOpBus* bus)
{
	KpxProcessChannel* process = channel ? channel->getProcessChannel () : nullptr;
	if (process && process->getOutputTarget (slot) != bus)
		process->setOutputTarget (slot, bus);
}

/** The switch ("on") of a channel's output slot; null without one. */
UValue* controlRoomSlotSwitch (KPXChannel* channel, int32 slot)
{
	ASlotFolder* outputs = channel ? channel->getOutputFolder () : nullptr;
	ASlot* held = outputs ? outputs->getSlot (slot) : nullptr;
	return held ? held->getValueByPath ("on") : nullptr;
}

/** A source meter proxy tied to the channel's summed meter ("allMeter");
 * untied (at rest) without the channel. */
void tieMeter (UValue* proxy, KPXChannel* source)
{
	if (auto* meter = FCast<UValueProxy> (proxy))
		meter->setSource (source ? source->getValueByPath ("allMeter") : nullptr);
}
} // namespace

void KpxControlRoomDevice::connectStudios (KPXChannel* main, int32 reference)
{
	KPXChannel* talkback = getChannelOfKind (kTalkback, 0);
	KPXChannel* dispatcher = getChannelOfKind (kExternalDispatcher, 0);
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	for (int32 i = 0; i < countChannelsOfKind (kStudio); i++)
	{
		auto* studio = FCast<KpxStudioChannel> (getChannelOfKind (kStudio, i));
		KPXChannel* foldback = getChannelOfKind (kFoldback, i);
		if (!studio)
			continue;
		// Brackets the rewiring of this studio. The check for a source that is on comes after it
		// is taken back, so switching the aux source on there is handled as an ordinary change.
		studio->setRewiring (true);
		// The studio and its cue mix take the main output's type before their slots are connected,
		// so the buses are in their final shape when the routes are made.
		studio->setInputArrangementType (reference);
		if (foldback)
			foldback->setInputArrangementType (reference);
		// The studio's three sources and the talkback into its merger.
		KpxOpBus* input = studio->getOwnInputBus ();
		controlRoomRoute (foldback, 0, input);
		controlRoomRoute (main, i + 1, input);
		controlRoomRoute (dispatcher, i + 1, input);
		controlRoomRoute (talkback, i, studio->getMergerInput ());
		// The source values follow the "on" switches of the feeding slots themselves, so choosing
		// a source and switching its slot are one and the same. A channel that is absent leaves
		// its source untied.
		studio->getSourceValue (KpxStudioChannel::kAuxSource).setSource (controlRoomSlotSwitch (foldback, 0));
		studio->getSourceValue (KpxStudioChannel::kMixSource).setSource (controlRoomSlotSwitch (main, i + 1));
		studio->getSourceValue (KpxStudioChannel::kExternalSource).setSource (controlRoomSlotSwitch (dispatcher, i + 1));
		studio->getInputMergerProxy ().setSource (controlRoomSlotSwitch (talkback, i));
		// Its meters of the external input, the cue mix and the main mix.
		tieMeter (studio->getValueByPath ("inputVuProxy1"), dispatcher);
		tieMeter (studio->getValueByPath ("inputVuProxy2"), foldback);
		tieMeter (studio->getValueByPath ("inputVuProxy3"), main);
		// Studio send i of every mixer channel feeds the studio's cue mix.
		KpxOpBus* cue = foldback ? foldback->getOwnInputBus () : nullptr;
		// Without a cue mix the bus is null: send i is then cleared, and the connection test is
		// skipped since there is nothing to connect to. A channel that cannot connect to the cue
		// mix keeps its present target.
		for (int32 c = 0; mixer && c < mixer->countAllChannels (); c++)
			if (KPXChannel* channel = mixer->getChannel (c); channel && channel->getFoldbackFolder ())
				if (channel->getFoldbackTarget (i) != cue && (!cue || channel->canConnectTo (cue)))
					channel->setFoldbackTarget (i, cue);
		studio->setRewiring (false);
		// A studio with all three sources off would be silent, so the cue mix is turned on. Any
		// source already on, whichever it is, is left as chosen.
		bool anyOn = false;
		for (int32 source = 0; source < 3; source++)
			anyOn = anyOn || studio->getSourceValue (source).getValue () != 0;
		if (!anyOn)
			studio->getSourceValue (KpxStudioChannel::kAuxSource).setValueAndNotify (1);
	}
}

void KpxControlRoomDevice::dropRoutesInto (KPXChannel* removed)
{
	// A channel can be fed at two places: its own input bus and, for control-room and studio
	// channels, the bus of its merger. The second entry stays null for the others.
	KpxOpBus* buses[2] = {removed->getOwnInputBus (), nullptr};
	if (auto* room = FCast<KpxControlRoomChannel> (removed))
		buses[1] = room->getMergerInput ();
	else if (auto* studio = FCast<KpxStudioChannel> (removed))
		buses[1] = studio->getMergerInput ();
	auto drop = [&buses] (KPXChannel* channel) {
		KpxProcessChannel* process = channel ? channel->getProcessChannel () : nullptr;
		ASlotFolder* outputs = channel ? channel->getOutputFolder () : nullptr;
		// The target is tested for null before it is compared, since otherwise an empty slot would
		// match the empty second entry and be written for nothing.
		for (int32 i = 0; process && outputs && i < outputs->count (); i++)
			if (KpxOpBus* target = process->getOutputTarget (i); target && (target == buses[0] || target == buses[1]))
				process->setOutputTarget (i, nullptr);
	};
	for (int32 i = 0; i < countChannels (); i++)
		drop (FCast<KPXChannel> (getChannel (i)));
	// The main output belongs to the mixer, so the loop over this device's channels does not reach
	// it.
	drop (findMainOutputChannel ());
	// What removed sends goes too (its own slots into the other channels).
	drop (removed);
	// Studio sends lead to an input bus, so only the first entry matters here; without that bus
	// there is nothing to look for.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance (); mixer && buses[0])
		for (int32 c = 0; c < mixer->countAllChannels (); c++)
			if (KPXChannel* channel = mixer->getChannel (c); channel && channel->getFoldbackFolder ())
				for (int32 n = 0; n < channel->getFoldbackFolder ()->count (); n++)
					if (channel->getFoldbackTarget (n) == buses[0])
						channel->setFoldbackTarget (n, nullptr);
}

void KpxControlRoomDevice::tieSourceMeters (KpxControlRoomChannel& channel, KPXChannel* main)
{
	// The main mix's meter is the main output's summed meter; the external
	// input's would be the dispatcher's, which this edition does not make.
	tieMeter (&channel.getInputVuProxy (1), getChannelOfKind (kExternalDispatcher, 0));
	tieMeter (&channel.getInputVuProxy (2), main);
}

// Brings the whole wiring into line with the channels present. It has to run after a channel is
// added or removed; calling it again with nothing changed is harmless, as routes and taps are
// compared before they are set. While stored attributes are being loaded it does nothing and
// returns false.
bool KpxControlRoomDevice::connectChannels ()
{
	if (loadingAttributes)
		return false;
	GraphEdit edit (KPXChannel::getProcessRoot ());
	KPXChannel* main = findMainOutputChannel ();
	KpxControlRoomChannel* room = getControlRoomChannel ();
	KpxListenChannel* listenChannel = getListenChannel ();
	// Stays stereo when there is no main output or when its input reports a negative type.
	int32 reference = ASpeakerArrangement::kStereo;
	if (main)
	{
		ASpeakerArrangement input;
		main->getInputArrangement (input);
		if (input.getType () >= 0)
			reference = input.getType ();
	}
	// The listen bus takes the main output's type before the slots and taps that use it are
	// connected.
	if (listenChannel)
		listenChannel->setInputArrangementType (reference);
	if (room)
	{
		// Keeps the source list from reacting while slots and meters change one by one;
		// applySources then runs once over the finished routes.
		room->setWiring (true);
		ASpeakerArrangement current;
		room->getInputArrangement (current);
		const bool typeChanged = current.getType () != reference;
		// The downmix slots of the old input are kept before it changes.
		if (typeChanged && mixConvert && !opening && mixConvert->countNamedSlots () > 0)
		{
			// The current slot is captured before the set is stored, or its latest edits would be
			// lost. Going from stereo to 5.1, the stereo slots are stored under stereo here, the
			// bus is reshaped next, and the slots for 5.1 are selected after that. While the ports
			// open this step is left out.
			mixConvert->captureSlot (mixConvert->getPresetSelectValue ().getValue ());
			mixConvert->storePresetsForType (current.getType ());
		}
		if (typeChanged)
			room->setInputArrangementType (reference);
		// The slots of the new input (stored or built), or the first ones.
		if (mixConvert && mixConvert->getEffect () && (typeChanged || mixConvert->countNamedSlots () == 0))
			mixConvert->selectPresetsForType (reference, false);
		// Read back because the channel may take another type than it was given: a reference of 28
		// counts as 15, and 15 is then what the configuration value shows.
		ASpeakerArrangement now;
		room->getInputArrangement (now);
		// Must stay the plain setter: a notified change of this value calls connectChannels, which
		// would lead straight back here.
		controlRoomArrangement.setValue (now.getType ());
		// The main mix reaches the control room through the main output's
		// first output slot.
		if (main)
			if (KpxProcessChannel* process = main->getProcessChannel ())
				if (process->getOutputTarget (0) != room->getOwnInputBus ())
					process->setOutputTarget (0, room->getOwnInputBus ());
		// The listen channel's first output slot feeds the control room's merger.
		controlRoomRoute (listenChannel, 0, room->getMergerInput ());
		tieSourceMeters (*room, main);
		room->setWiring (false);
		// Comes after the wiring flag is cleared and the merger is fed, since it applies the
		// switches, the listen level and the listen dim to the taps and channels just connected.
		room->applySources ();
	}
	else
		controlRoomRoute (listenChannel, 0, nullptr);
	// The phones: the second output slots of the main output and listen
	// channels (the listen slot into the phones' merger).
	if (auto* phones = FCast<KpxControlRoomChannel> (getChannelOfKind (kPhones, 0)))
	{
		phones->setWiring (true);
		phones->setInputArrangementType (reference);
		controlRoomRoute (main, 1, phones->getOwnInputBus ());
		controlRoomRoute (listenChannel, 1, phones->getMergerInput ());
		tieSourceMeters (*phones, main);
		phones->setWiring (false);
		phones->applySources ();
	}
	else
		controlRoomRoute (listenChannel, 1, nullptr);
	connectStudios (main, reference);
	// Every mixer channel listens into the listen bus.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		for (int32 i = 0; i < mixer->countAllChannels (); i++)
			if (KPXChannel* channel = mixer->getChannel (i))
			{
				// Null without a listen channel, which clears the taps and needs no connection
				// test.
				KpxOpBus* bus = listenChannel ? listenChannel->getOwnInputBus () : nullptr;
				// A channel the control room feeds would close a loop.
				if (channel->getProcessChannel () && channel->getProcessChannel ()->hasListen () &&
				    channel->getListenBus () != bus && (!bus || channel->canConnectTo (bus)))
					channel->setListenBus (bus);
			}
	return true;
}

// Tries the stored presets named "Default" first and ends with the first that can be restored. If
// none can, it builds a stereo control room and stores that, so the next start finds it as a
// preset.
void KpxControlRoomDevice::buildDefaultConfiguration ()
{
	FPresetList* list = FPresetPool::instance ().getList (String (kPresetList).text16 (), 1, nullptr);
	for (int32 i = 0; list && i < list->countPresets (false); i++)
	{
		const char16* name = list->getPresetName (i);
		// A preset that fails to restore does not end the search; the loop goes on to the next one
		// of that name.
		if (name && String (name).compare (String ("Default"), false) == 0)
			if (restorePreset (this, list->getPresetObject (i)))
				return;
	}
	createChannel (kControlRoom, u"Control Room", ASpeakerArrangement::kStereo);
	createChannel (kSpeakerSet, u"Monitor 1", ASpeakerArrangement::kStereo); // refused in this edition
	if (mixConvert)
		mixConvert->selectPresetsForType (mixConvert->getInputArrangement ().getType (), false);
	// Ends at the null that getChannelInOrder returns past the last channel, so no count is
	// needed. The channels are updated in the control-room order, not in the order they were
	// added.
	for (int32 i = 0; KPXChannel* channel = getChannelInOrder (i); i++)
		channel->updateProcessing ();
	storeDefaultPreset (false);
}

// Normally refuses while disabled, so that an emptied control room does not replace the stored
// one. Disabling passes force, because the switch is already set at that point although the
// channels are still there.
bool KpxControlRoomDevice::storeDefaultPreset (bool force)
{
	if (!force && !isEnabled ())
		return false;
	FPresetList* list = FPresetPool::instance ().getList (String (kPresetList).text16 (), 1, nullptr);
	if (!list)
		return false;
	// Made before the old preset is removed: if it fails, the stored configuration stays as it
	// was.
	FAttributes* data = createPresetAttributes (this);
	if (!data)
		return false;
	// Counts down because each removal shifts the presets behind it. All presets of the name go,
	// which leaves exactly the one added below.
	for (int32 i = list->countPresets (false) - 1; i >= 0; i--)
		if (const char16* name = list->getPresetName (i); name && String (name).compare (String ("Default"), false) == 0)
			list->removePreset (i);
	list->addPreset (data, u"Default", true, -1);
	return true;
}

bool KpxControlRoomDevice::swapStudios (int32 a, int32 b)
{
	const int32 studios = countChannelsOfKind (kStudio);
	if (a == b || a < 0 || b < 0 || a >= studios || b >= studios)
		return false;
	// Studios are never created in this edition.
	connectChannels ();
	return true;
}

//------------------------------------------------------------------------
// Life cycle
//------------------------------------------------------------------------

bool KpxControlRoomDevice::openPorts ()
{
	// While this is set, connectChannels does not capture and store the downmix slots of the
	// former input type, since nothing has been edited yet.
	opening = true;
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	// An empty settings group means a first start: the control room is written down as disabled
	// and, with the constructor's value unchanged, stays off until it is enabled.
	if (group && group->getValues ().countAttributes () == 0)
		group->setInt ("disable", 1);
	else if (group)
		applySettings ();
	returnSelect.setValue (0);
	outputSelect.setValue (0);
	monitorSourceSelect.setValue (0);
	// Made even when the control room is disabled, so the mixer's channels have a bus for their
	// listen taps.
	createChannel (kListen, u"Listen", ASpeakerArrangement::kStereo);
	if (isEnabled ())
	{
		if (mixConvert)
			mixConvert->setRebuild (true);
		buildDefaultConfiguration ();
		if (mixConvert)
			mixConvert->setRebuild (false);
	}
	// The slots may have been set without a notice; this one makes updateFrom take over the
	// downmix type, the speaker count and the meters.
	if (mixConvert)
		mixConvert->getPresetSelectValue ().notifyChanged ();
	controlRoomArrangement.setEnabled (isEnabled ());
	opening = false;
	// The mixer's idle step meters the control room's channels with its own.
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->addMeteredDevice (this);
	return PMixerDevice::openPorts ();
}

// Uses plain setters for the switches, so the disable state changes without a question and without
// building channels: openPorts looks at the result itself and builds when needed.
void KpxControlRoomDevice::applySettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
	if (!group)
		return;
	int32 disable = 0;
	group->getInt ("disable", disable);
	// Compared as on or off, not as numbers, so a stored 2 and a value of 1 count as equal.
	if ((disable != 0) != (disableControlRoom.getValue () != 0))
		disableControlRoom.setValue (disable != 0 ? 1 : 0);
	for (auto [key, value] : {std::pair<const char8*, UValue*> {"extended1", &extended1},
	                          {"extended2", &extended2},
	                          {"leftview", &leftview},
	                          {"rightview", &rightview},
	                          {"showInsert", &showInsert}})
	{
		int32 on = 0;
		// A key that is not stored leaves the switch at its present value.
		if (group->getInt (key, on))
			value->setValue (on != 0 ? 1 : 0);
	}
	double gain = 0;
	// Stored as linear gains, not decibels, in the form saveSettings writes; without a stored key
	// the gain from the constructor stays.
	if (group->getFloat ("listenDimGain", gain))
		listenDim.setGain (static_cast<float> (gain));
	if (group->getFloat ("talkbackDimGain", gain))
		talkbackDim.setGain (static_cast<float> (gain));
}

bool KpxControlRoomDevice::closePorts ()
{
	// Commands and metering are stopped before the channels go, so neither reaches the device
	// while its channels are being taken down.
	GCommandManager::instance ().removeHandler (this);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->removeMeteredDevice (this);
	// Must come before the base class closes, while the mixer and the graph can still be unwired.
	// The listen channel goes as well.
	removeAllChannels (false);
	speakerPresets.clear ();
	hasSpeakerPresets = false;
	return PMixerDevice::closePorts ();
}

// Writes the keys that applySettings reads, so a new view switch has to be added in both. The
// disable state is not written here: onDisableChanged stores it at the moment it changes.
void KpxControlRoomDevice::saveSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (!group)
		return;
	for (auto [key, value] : {std::pair<const char8*, UValue*> {"extended1", &extended1},
	                          {"extended2", &extended2},
	                          {"leftview", &leftview},
	                          {"rightview", &rightview},
	                          {"showInsert", &showInsert}})
		group->setInt (key, value->getValue ());
	group->setFloat ("listenDimGain", listenDim.getGain ());
	group->setFloat ("talkbackDimGain", talkbackDim.getGain ());
	// Read again when the channel is next built. While the control room is disabled there is no
	// such channel and the stored value is kept.
	if (KpxControlRoomChannel* room = getControlRoomChannel ())
		group->setInt ("KpxControlRoomChannel:ListenEnable", room->getInputMergerSelectedValue ().getValue ());
	// Without force, so while the control room is disabled the preset stored at the moment of
	// disabling is kept.
	storeDefaultPreset (false);
}

// Goes through the notified value, so enabling and disabling take the same path as a click on the
// switch, including the question before disabling.
void KpxControlRoomDevice::setEnabled (bool on)
{
	disableControlRoom.setValueAndNotify (on ? 0 : 1);
}

// Runs after the switch has changed. The setting is stored at once, and the channels are then
// either stored and removed or built anew.
void KpxControlRoomDevice::onDisableChanged ()
{
	const bool disabling = disableControlRoom.getValue () != 0;
	if (disabling && !confirm ("Are you sure you want to disable the Control Room?", "Disable"))
	{
		// The refusal is undone with the plain setter, so the return to 0 is not taken as a new
		// request to enable.
		disableControlRoom.setValue (0);
		return;
	}
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setInt ("disable", disabling ? 1 : 0);
	if (disabling)
	{
		// Has to precede the removal, as the preset is made from the channels still present.
		storeDefaultPreset (true);
		removeAllChannels (true);
	}
	else
		buildDefaultConfiguration ();
	controlRoomArrangement.setEnabled (isEnabled ());
}

//------------------------------------------------------------------------
// Studio sends
//------------------------------------------------------------------------

KpxControlRoomDevice::LevelDialogRunner KpxControlRoomDevice::setLevelDialogRunner (LevelDialogRunner runner)
{
	return std::exchange (controlRoomLevelDialog, runner);
}

namespace
{
/** The studio index of a studio channel of the device, -1 for none. */
int32 controlRoomStudioIndex (KpxControlRoomDevice& device, KPXChannel* studio)
{
	return studio ? device.indexInKind (studio) : -1;
}
} // namespace

// Asks only when no single studio is named and there are at least two. With index -1 and three
// studios the question appears; with index 0, or with one studio, the action goes ahead.
bool KpxControlRoomDevice::proceedForStudios (int32 index, const char8* question, const char8* button)
{
	return index >= 0 || countChannelsOfKind (kStudio) <= 1 || confirm (question, button);
}

// Index -1 stands for all studios. A declined question also returns true, meaning that the request
// was handled, not that the sends changed; the methods below do the same.
bool KpxControlRoomDevice::enableStudioSends (bool on, KPXChannel* studio)
{
	const int32 index = controlRoomStudioIndex (*this, studio);
	// With fewer than two studios the request acts without asking, as reset,
	// pan and levels do (the design did nothing then).
	if (!proceedForStudios (index,
	                        on ? "Are you sure you want to Enable all Studio Sends?"
	                           : "Are you sure you want to Disable all Studio Sends?",
	                        on ? "Enable" : "Disable"))
		return true;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->enableStudioSends (index, true, on);
	return true;
}

bool KpxControlRoomDevice::resetStudioSends (bool selectedOnly, KPXChannel* studio)
{
	const int32 index = controlRoomStudioIndex (*this, studio);
	if (!proceedForStudios (index, "Are you sure you want to Reset all Studio Sends?", "Reset"))
		return true;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
	{
		mixer->assignStudioSends (index, selectedOnly, 7, 0, 0.5f, 0.5f);
		// After the values are set back the sends are also switched off, for the same studios and
		// the same choice of channels.
		mixer->enableStudioSends (index, selectedOnly, false);
	}
	return true;
}

bool KpxControlRoomDevice::useCurrentPanSettings (bool, KPXChannel* studio)
{
	const int32 index = controlRoomStudioIndex (*this, studio);
	if (!proceedForStudios (index, "Are you sure you want to assign Channel Pan to all Studio Sends?", "Assign"))
		return true;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->assignStudioSendPans (index, true);
	return true;
}

bool KpxControlRoomDevice::useCurrentMixLevels (int32 prePost, KPXChannel* studio)
{
	const int32 index = controlRoomStudioIndex (*this, studio);
	if (!proceedForStudios (index, "Are you sure you want to assign Channel Volume to all Studio Sends?", "Assign"))
		return true;
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		mixer->assignStudioSendLevels (index, true, prePost);
	return true;
}

bool KpxControlRoomDevice::changeStudioSendLevels (bool selectedOnly, KPXChannel* studio)
{
	// The controller holds the channels whose sends it collected while the
	// dialog runs (the design borrowed the send values across it).
	auto controller = IPtr<LevelStudioSendController>::adopt (
	    new LevelStudioSendController (controlRoomStudioIndex (*this, studio), selectedOnly));
	// Without a runner, or when the dialog is cancelled, the levels are restored to what the
	// controller collected before the dialog ran.
	const bool confirmed = controlRoomLevelDialog && controlRoomLevelDialog (*controller);
	if (!confirmed)
		controller->restoreLevels ();
	return true;
}

//------------------------------------------------------------------------
// Views
//------------------------------------------------------------------------

bool KpxControlRoomDevice::openWindow (int32 kind)
{
	if (kind != 0 && kind != 1)
		return false;
	// Enabling goes through the notified switch, so the channels are built before the view is
	// made. Declining leaves both the switch and the windows as they were.
	if (!isEnabled ())
	{
		if (!confirm ("The Control Room is disabled! Do you want to enable it?", "Enable"))
			return false;
		disableControlRoom.setValueAndNotify (0);
	}
	// A reference to the member for this kind, so the assignment further down stores the view in
	// the right one. One view per kind exists at a time; an open one is brought forward instead.
	UBaseView*& slot = kind == 0 ? window : overview;
	if (slot)
	{
		slot->activateWindow ();
		return true;
	}
	UBaseView* view = kind == 0 ? static_cast<UBaseView*> (new KpxControlRoomWindow (this))
	                            : static_cast<UBaseView*> (new KpxControlRoomOverview (this));
	UWindow* opened = view->setWindowType (UBaseView::kPanel, true, true);
	if (!opened)
	{
		// No window took the view, so the reference from its creation is the one to give back, and
		// the member stays null.
		view->release ();
		return false;
	}
	opened->setTitle (getTranslatedLiteral (kind == 0 ? "Control Room Mixer" : "Control Room Overview"));
	// Kept without a reference of its own, so forgetView has to be told when the view goes.
	slot = view;
	view->release (); // the window holds the view
	return true;
}

// Clears the borrowed pointer, after which openWindow makes a new view and the destructor no
// longer notifies the old one.
void KpxControlRoomDevice::forgetView (UBaseView* view)
{
	if (view && view == window)
		window = nullptr;
	if (view && view == overview)
		overview = nullptr;
}

//------------------------------------------------------------------------
// Values, features, commands
//------------------------------------------------------------------------

void KpxControlRoomDevice::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	KpxControlRoomChannel* room = getControlRoomChannel ();
	// Recognised by address, since this value belongs to the converter's controller and its tag is
	// not one of the device's. The test has to stay ahead of the switch on tags.
	if (mixConvert && value == &mixConvert->getPresetSelectValue ())
	{
		if (message == UValueFlags::kValueChanged)
		{
			const ASpeakerArrangement& output = mixConvert->getOutputArrangement ();
			folddownType.setValue (output.getType ());
			folddownCount.setValue (output.countSpeakers ());
			// A slot with another number of output speakers needs meters of that width.
			if (room)
				room->updateMeterArrays ();
		}
		return;
	}
	if (!value || message != UValueFlags::kValueChanged)
	{
		PMixerDevice::updateFrom (sender, message);
		return;
	}
	switch (value->getTag ())
	{
		case kDisableTag: onDisableChanged (); return;
		case kTalkbackTag:
		case kTalkbackDimTag:
		case kAlertDimTag:
			// Talkback and these dims are factors of the channel's output gain. With the fader at
			// 1, the main dim at 0.0316 and talkback on at 0.01, the gain becomes 0.000316, about
			// -70 dB.
			if (room)
				room->updateOutputGain ();
			return;
		case kListenDimTag:
			// The listen dim is no part of the output gain: it sits on the channel's input, ahead
			// of the merger, and is set along with the sources.
			if (room)
				room->applySources ();
			return;
		case kRefVolumeTag: return;
		case kOutputIncremTag:
			if (outputIncrem.getValue () != 0)
			{
				int32 next = outputSelect.getValue () + 1;
				if (next == countChannelsOfKind (kSpeakerSet))
					next = 0;
				outputSelect.setValueAndNotify (next);
				outputIncrem.setValue (0);
			}
			return;
		case kFolddownIncremTag:
			if (folddownIncrem.getValue () != 0 && mixConvert)
			{
				UIntValue& select = mixConvert->getPresetSelectValue ();
				const int32 current = select.getValue ();
				// Steps through the named slots and starts over: with four slots the selection
				// goes 0, 1, 2, 3, 0. With no slot it stays at 0.
				select.setValueAndNotify (current < mixConvert->countNamedSlots () - 1 ? current + 1 : 0);
			}
			// Set back by the plain setter, also when there was nothing to step, so the next press
			// is a change again and this reset does not count as one.
			folddownIncrem.setValue (0);
			return;
		case kShowConnectionTag: showConnection.setValue (0); return;
		case kArrangementTag: connectChannels (); return;
		case kUseVolumeInTransportTag:
		{
			const bool flag = useVolumeInTransport.getValue () > 0;
			// Compares on and off only, so a change from 1 to 2 sends no notice.
			if (flag != useVolumeInTransportFlag)
			{
				useVolumeInTransportFlag = flag;
				notifyChanged ();
			}
			return;
		}
		case kUseHeadphoneForPreviewTag: phonesAsPreview = useHeadphoneForPreview.getValue () > 0; return;
		default: break;
	}
	PMixerDevice::updateFrom (sender, message);
}

UValue* KpxControlRoomDevice::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	struct Named
	{
		const char8* name;
		UValue* value;
	} views[] = {{"extended1", &extended1},
	             {"extended2", &extended2},
	             {"leftview", &leftview},
	             {"rightview", &rightview},
	             {"showInsert", &showInsert},
	             {"showTalkback", &talkback},
	             {"returnSelect", &returnSelect},
	             {"monitorSourceSelect", &monitorSourceSelect},
	             {"outputSelect", &outputSelect},
	             {"outputIncrem", &outputIncrem},
	             {"currentSpeaker", &currentSpeaker},
	             {"folddownType", &folddownType},
	             {"folddownCount", &folddownCount},
	             {"showKPXConnection", &showConnection},
	             {"useVolumeInTransport", &useVolumeInTransport},
	             {"useHeadPhoneForPreview", &useHeadphoneForPreview}};
	// The device's own names are tried first, then the base class, then the control-room channel,
	// then the converter. A name known in two places gives the earlier one, so a new name here can
	// hide a channel's value.
	for (const Named& view : views)
		if (std::strcmp (path, view.name) == 0)
			return view.value;
	if (UValue* value = PMixerDevice::getValueByPath (path))
		return value;
	if (KpxControlRoomChannel* room = getControlRoomChannel ())
		if (UValue* value = room->getValueByPath (path))
			return value;
	if (mixConvert)
	{
		// The prefix has 12 characters and one separator follows, so "mixconvertor:solo:front"
		// looks up "solo:front". The length test keeps the start of the rest inside the string, at
		// its end mark at the latest. "speakersolo" works the same way with 11.
		if (std::strncmp (path, "mixconvertor", 12) == 0 && std::strlen (path) >= 13)
			return mixConvert->findValue (path + 13);
		if (std::strncmp (path, "speakersolo", 11) == 0 && std::strlen (path) >= 12)
			return mixConvert->findValue (path + 12);
	}
	return nullptr;
}

bool KpxControlRoomDevice::queryFeature (const char8* name)
{
	if (!name)
		return false;
	for (auto [feature, value] : {std::pair<const char8*, UValue*> {"extended1", &extended1},
	                              {"extended2", &extended2},
	                              {"leftview", &leftview},
	                              {"rightview", &rightview},
	                              {"showInsert", &showInsert},
	                              {"showTalkback", &talkback}})
		if (std::strcmp (name, feature) == 0)
			return value->getValue () != 0;
	// True as soon as one channel of the kind exists. Studios are counted by their cue mixes, as
	// connectStudios pairs studio i with cue mix i.
	for (auto [feature, kind] : {std::pair<const char8*, int32> {"hasReturns", kExternalInput},
	                             {"hasOutputs", kSpeakerSet},
	                             {"hasStudios", kFoldback},
	                             {"hasTalkback", kTalkback},
	                             {"hasPhones", kPhones}})
		if (std::strcmp (name, feature) == 0)
			return countChannelsOfKind (kind) > 0;
	// The number after the sign is a minimum: "hasStudio#2" is true from two cue mixes on. The
	// sign keeps these names apart from the plain ones above, which are compared whole.
	for (auto [feature, kind] : {std::pair<const char8*, int32> {"hasReturn#", kExternalInput},
	                             {"hasStudio#", kFoldback},
	                             {"hasOutput#", kSpeakerSet}})
		if (std::strncmp (name, feature, std::strlen (feature)) == 0)
			return countChannelsOfKind (kind) >= std::atoi (name + std::strlen (feature));
	if (std::strcmp (name, "hasMonitorSources") == 0)
		return false;
	for (const char8* flag : {"hasStudioClicks", "hasProducerClicks", "hasSignalIndicators", "hasReferenceLevel",
	                          "hasSpeakerSolos", "hasMixConvertor", "hasListen"})
		if (std::strcmp (name, flag) == 0)
			return true;
	if (std::strcmp (name, "isEnabled") == 0)
		return isEnabled ();
	return PMixerDevice::queryFeature (name);
}

IController* KpxControlRoomDevice::getChannelController (const char8* name)
{
	if (!name)
		return nullptr;
	// Both names lead to the one controller, which holds the downmix slots as well as the speaker
	// solos. The device keeps its reference; the caller gets a borrowed pointer.
	if (mixConvert && (std::strcmp (name, "mixconvertor") == 0 || std::strcmp (name, "speakersolo") == 0))
		return static_cast<IController*> (mixConvert);
	if (std::strcmp (name, "controlRoomChannel") == 0)
		if (KpxControlRoomChannel* room = getControlRoomChannel ())
			return static_cast<IController*> (room);
	// Talkbacks, phones, external inputs, speaker sets and studios are not
	// made in this edition.
	return nullptr;
}

bool KpxControlRoomDevice::runCommand (const char8* name)
{
	if (!name)
		return false;
	// The channel is asked first, so a name it knows never reaches the device's own commands.
	if (KpxControlRoomChannel* room = getControlRoomChannel (); room && room->runCommand (name))
		return true;
	controlRoomClearModifiers ();
	struct Toggle
	{
		const char8* command;
		UValue* value;
	} toggles[] = {{"Switch: Talkback Active", &talkback},   {"Section: Routing", &extended2},
	               {"Section: Extended", &extended1},        {"Section: Show Left Strip", &leftview},
	               {"Section: Show Right Strip", &rightview}, {"Views: Meter", &showInsert}};
	for (const Toggle& toggle : toggles)
		if (std::strcmp (name, toggle.command) == 0)
		{
			controlRoomToggleValue (*toggle.value);
			return true;
		}
	if (std::strcmp (name, "Switch: Speakers Select") == 0)
	{
		// The step itself happens in updateFrom when it sees the 1.
		controlRoomPulse (outputIncrem);
		return true;
	}
	// The speaker solos act on the mix converter's values (a missing one does nothing).
	if (std::strncmp (name, "Speaker Solo: ", 14) != 0)
		return false;
	if (!mixConvert)
		return false;
	// The prefix is 14 characters long with its colon and space, so "Speaker Solo: Front" leaves
	// "Front".
	const char8* solo = name + 14;
	if (std::strcmp (solo, "Cancel") == 0)
	{
		if (UValue* value = mixConvert->findValue ("solo:cancel"))
			value->setValueAndNotify (0);
		return true;
	}
	for (auto [command, key] : {std::pair<const char8*, const char8*> {"Front", "solo:front"},
	                            {"Rear", "solo:rear"},
	                            {"Left-Right", "solo:LR"}})
		if (std::strcmp (solo, command) == 0)
		{
			if (UValue* value = mixConvert->findValue (key))
			{
				// These values rest at 0, so the toggle announces a 1 and the plain setter takes
				// it back: each command acts as a press, not as a lasting switch.
				controlRoomToggleValue (*value);
				value->setValue (0);
			}
			return true;
		}
	for (auto [command, key] : {std::pair<const char8*, const char8*> {"Left", "speaker:front:left"},
	                            {"Right", "speaker:front:right"},
	                            {"Center", "speaker:front:center"},
	                            {"Surround Left", "speaker:rear:left"},
	                            {"Surround Right", "speaker:rear:right"},
	                            {"LFE", "speaker:subbass"},
	                            {"Left of Center", "speaker:front:midleft"},
	                            {"Right of Center", "speaker:front:midright"},
	                            {"Solo to Center", "solo-to-center"},
	                            {"Rear to Front", "rear-to-front"}})
		if (std::strcmp (solo, command) == 0)
		{
			controlRoomClearModifiers ();
			// Unlike the group solos above, these switches keep their new state, so a second
			// command turns them off again.
			if (UValue* value = mixConvert->findValue (key))
				controlRoomToggleValue (*value);
			return true;
		}
	return false;
}

void KpxControlRoomDevice::appendAllStudiosMenu (UMenu& menu)
{
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	auto* sub = new UMenu (getTranslatedLiteral ("All Studios"));
	// A line of text saying what the entries act on; disabled so that it cannot be chosen.
	if (UMenuItem* heading = sub->appendItem (getTranslatedLiteral ("<< from selected mixer channels >>"), 0, nullptr))
		heading->setEnabled (false);
	sub->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	// Tag -1: a separator.
	static constexpr struct
	{
		const char8* title;
		// The tag is what handleMessage receives, so it is tied to the cases there and not to the
		// position in the menu: the first entry carries 5.
		int32 tag;
	} kEntries[] = {{"Change Studio Sends Levels", 5}, {"Use Current Mix Levels", 0}, {"Use Current Pan Settings", 4},
	                {nullptr, -1},                       {"Enable Studio Sends", 1},   {"Disable Studio Sends", 2},
	                {nullptr, -1},                       {"Reset Studio Sends", 3}};
	for (const auto& entry : kEntries)
	{
		if (entry.tag < 0)
			sub->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		else
			sub->appendItem (getTranslatedLiteral (entry.title), entry.tag, this);
	}
	menu.appendItem (sub);
}

int32 KpxControlRoomDevice::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu") && message->hasAttribute ("loopfix"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			appendAllStudiosMenu (*menu);
			return 2;
		}
	// The "All Studios" menu's entries (for all studios, selected channels)
	// ask before the menu shows them: each can be chosen.
	if (message && message->hasId ("MenuCanSelect"))
	{
		const int64 tag = message->getInt ("Tag");
		// Covers the six tags of the menu's entries. A new entry with a higher tag needs this
		// range widened, or it falls to the base class's answer.
		if (tag >= 0 && tag <= 5)
			return 1;
	}
	if (message && message->hasId ("MenuSelect") && message->hasAttribute ("Tag"))
	{
		// A null studio stands for all of them, so with two or more studios the actions that use
		// proceedForStudios ask first. After running one the message still goes on to the base
		// class.
		switch (static_cast<int32> (message->getInt ("Tag")))
		{
			case 0: useCurrentMixLevels (1, nullptr); break;
			case 1: enableStudioSends (true, nullptr); break;
			case 2: enableStudioSends (false, nullptr); break;
			case 3: resetStudioSends (true, nullptr); break;
			case 4: useCurrentPanSettings (false, nullptr); break;
			case 5: changeStudioSendLevels (true, nullptr); break;
			default: break;
		}
	}
	if (message && message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (String (action->getCategory ()) == String ("Control Room"))
				return runCommand (String (action->getName ()).text8 ()) ? 1 : 0;
	return PMixerDevice::handleMessage (message);
}

// The insert slot (see aslotfolder.h): loading plug-in classes with the
// discard question, deactivation and unloading, the enable rule, the stored
// forms and the older binary form.
#include "mixer/aslotfolder.h"

#include "mixer/aslotview.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxarrangementvalue.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace {

KpxSlotClassFactory gKpxSlotClassFactory = nullptr;
KpxSlotMenus gKpxSlotMenus;
KpxSlotDeviceMaker gKpxSlotDeviceMaker = nullptr;
APluginSlot::RoutingEditorOpener gRoutingEditorOpener = nullptr;
constexpr const char8* kPluginSlotRequestedInput = "Requested Plugin Input Arrangement";
constexpr const char8* kPluginSlotRequestedOutput = "Requested Plugin Output Arrangement";
std::atomic<bool> gPluginSlotWarnDiscard {true};
std::atomic<bool> gPluginSlotOpenEditor {true};

int32 pluginSlotAskDiscard (const char16* text, bool& notAgain)
{
	return runAlert (text, AlertKind::kQuestion, getTranslatedLiteral ("Discard"), getTranslatedLiteral ("Keep"), nullptr, &notAgain);
}

APluginSlot::DiscardQuestion gPluginSlotDiscardQuestion = &pluginSlotAskDiscard;

/** The legacy names some older identifiers carry. */
void pluginSlotMendIdentifier (std::string& identifier)
{
	static const std::pair<const char*, const char*> kRenames[] = {
	    {"MIDIGate", "MIDI Gate"}, {"DX22 HR", "DX22HR"}, {"SMPTE Generator", "SMPTEGenerator"}};
	for (const auto& [from, to] : kRenames)
	{
		const size_t at = identifier.find (from);
		if (at != std::string::npos)
			identifier.replace (at, std::strlen (from), to);
	}
}

} // namespace

KpxSlotClassFactory setKpxSlotClassFactory (KpxSlotClassFactory factory)
{
	return std::exchange (gKpxSlotClassFactory, factory);
}

KpxSlotClassFactory getKpxSlotClassFactory ()
{
	return gKpxSlotClassFactory;
}

KpxSlotMenus setKpxSlotMenus (const KpxSlotMenus& menus)
{
	return std::exchange (gKpxSlotMenus, menus);
}

const KpxSlotMenus& getKpxSlotMenus ()
{
	return gKpxSlotMenus;
}

KpxSlotDeviceMaker setKpxSlotDeviceMaker (KpxSlotDeviceMaker maker)
{
	return std::exchange (gKpxSlotDeviceMaker, maker);
}

KpxSlotDeviceMaker getKpxSlotDeviceMaker ()
{
	return gKpxSlotDeviceMaker;
}

//------------------------------------------------------------------------
// APluginSlot
//------------------------------------------------------------------------

APluginSlot::APluginSlot (ASlotFolder* folder, int32 index)
: ASlot (folder, index, true), requestedInput (new ASpeakerArrangement), requestedOutput (new ASpeakerArrangement)
{
	kind = kInsertKind;
	setNodeFlag (4, true);
	setNodeFlag (8, true);
	makeMenus ();
	bindSwitches ();
	resetState ();
}

APluginSlot::APluginSlot (ASlotFolder* folder, int32 index, int32 slotKind)
: ASlot (folder, index, false), requestedInput (new ASpeakerArrangement), requestedOutput (new ASpeakerArrangement)
{
	kind = slotKind;
	setNodeFlag (4, true);
	setNodeFlag (8, true);
	makeMenus ();
	bindSwitches ();
	resetState ();
}

APluginSlot::APluginSlot (const APluginSlot& other)
: ASlot (other),
  lastClassId (other.lastClassId),
  requestedInput (new ASpeakerArrangement (*other.requestedInput)),
  requestedOutput (new ASpeakerArrangement (*other.requestedOutput))
{
	makeMenus ();
	bindSwitches ();
	showEffectType (lastClassId);
}

void APluginSlot::bindSwitches ()
{
	// The table binds a value to the slot on its first lookup: the on
	// switch is bound at once, so that every change of it, the slot's own
	// ones too, reaches the channel (1003, 1004); so is the edit switch,
	// whose change the slot hands to its device (a plug-in chosen from a
	// strip's menu opened no editor while nothing had looked it up).
	getParameterValue (kOnTag);
	getParameterValue (kEditTag);
}

APluginSlot::~APluginSlot ()
{
	if (boundEdit)
		boundEdit->removeDependent (this);
	if (PDeviceNode* held = getSlotDevice ())
		held->removeDependent (this);
	requestedInput->release ();
	requestedOutput->release ();
	if (inputArrangement)
	{
		inputArrangement->setTarget (nullptr, 0, false);
		inputArrangement->release ();
	}
	if (searchText)
		searchText->release ();
	if (effectType)
	{
		effectType->setTarget (nullptr, 0, false);
		effectType->release ();
	}
}

KPXArrangementValue* APluginSlot::inputArrangementValue ()
{
	// Made on first use: made with every insert slot of every new channel,
	// these menus were a tenth of the engine's stop that builds the
	// channels. Made late, it takes the patcher's state at once (its
	// partner, menu and selection), as one made with the slot would have.
	if (!inputArrangement && getPatcher ())
	{
		inputArrangement = new KPXArrangementValue (getPatcher (), 0, 1);
		inputArrangement->setTarget (this, 0, false);
		inputArrangement->updateFrom (getPatcher (), kChanged);
	}
	return inputArrangement;
}

void APluginSlot::makeMenus ()
{
	if (!gKpxSlotMenus.makeEffectType)
		return;
	effectType = gKpxSlotMenus.makeEffectType (getKind ());
	if (effectType)
		effectType->setTarget (this, kEffectTypeTag, false);
}

UValue* APluginSlot::getParameterValue (int32 tag)
{
	if (tag == kEffectTypeTag)
		return effectType;
	return ASlot::getParameterValue (tag);
}

UValue* APluginSlot::getValueByPath (const char8* path)
{
	if (path && std::strcmp (path, "effectType") == 0)
		return effectType;
	if (path && std::strcmp (path, "inputArrangement") == 0)
		return inputArrangementValue ();
	if (path && std::strcmp (path, "inputSignal") == 0)
		return boundSignal;
	if (path && std::strcmp (path, "search") == 0)
	{
		if (!searchText && effectType && gKpxSlotMenus.makeSearch)
			searchText = gKpxSlotMenus.makeSearch (effectType);
		return searchText;
	}
	if (UValue* value = ASlot::getValueByPath (path))
		return value;
	PDeviceNode* held = getSlotDevice ();
	return held && path ? held->getValueByPath (path) : nullptr;
}

CmObject* APluginSlot::createSubView (CmObject* element, CmObject* description)
{
	auto* nameText = FCast<CmString> (static_cast<FObject*> (element));
	const char8* name = nameText ? nameText->text8 () : nullptr;
	if (name && std::strcmp (name, "Presets") == 0)
	{
		PDeviceNode* held = getSlotDevice ();
		return held ? held->createSubView (element, description) : nullptr;
	}
	if (name && std::strcmp (name, "KpxFxPresetView") == 0)
	{
		int32 r[4] = {};
		USkinElement::rectOf (element, r);
		auto* control = dynamic_cast<FControlNode*> (USkinElement::nodeOf (element));
		const char8* shown = control ? control->getAttribute ("template") : nullptr;
		return new ASlotView (URect (r[0], r[1], r[2], r[3]), this, shown && *shown ? shown : nullptr);
	}
	return ASlot::createSubView (element, description);
}

void APluginSlot::showEffectType (const FUID& classId)
{
	if (!effectType)
		return;
	int32 entry = 0;
	FComponentRegistry* registry = classId.isValid () ? FComponentRegistry::instance () : nullptr;
	if (FComponentDescription* description =
	        registry ? registry->findById (reinterpret_cast<const char*> (classId.toTUID ())) : nullptr)
		entry = description->getRuntimeNumber () + 1;
	if (entry > effectType->getMax ())
		effectType->setMax (entry);
	effectType->setValue (entry);
}

namespace {
/** Whether the hosted plug-in's buses carry these speakers already. */
bool carriesSpeakers (KpxOperator& hosted, const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	const ASpeakerArrangement* in = hosted.getInputConnection (0);
	const ASpeakerArrangement* out = hosted.getOutputConnection (0);
	return in && out && KPXArrangementValue::sameSpeakers (*in, input) && KPXArrangementValue::sameSpeakers (*out, output);
}
} // namespace

APluginSlot::RoutingEditorOpener APluginSlot::setRoutingEditorOpener (RoutingEditorOpener opener)
{
	return std::exchange (gRoutingEditorOpener, opener);
}

void APluginSlot::inputArrangementChosen ()
{
	// The routing editor: the menu shows what the plug-in carries again,
	// then the editor runs over the slot's routing.
	if (inputArrangement->getValue () == KPXArrangementValue::kRoutingEditorTag)
	{
		inputArrangement->syncSelection (false);
		if (getPatcher () && getPatcher ()->getInsert () && gRoutingEditorOpener)
			gRoutingEditorOpener (this);
		return;
	}
	ASpeakerArrangement chosen;
	KpxOpPatcher* routing = getPatcher ();
	KpxOperator* hosted = routing ? routing->getInsert () : nullptr;
	if (inputArrangement->getChosenArrangement (chosen) != 0 || !hosted)
		return;
	if (carriesSpeakers (*hosted, chosen, chosen))
	{
		inputArrangement->syncSelection (false);
		return;
	}
	askSpeakers (chosen, chosen);
	inputArrangement->syncSelection (true);
}

bool APluginSlot::askSpeakers (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	setRequestedArrangements (input, output);
	KpxOpPatcher* routing = getPatcher ();
	KpxOperator* hosted = routing ? routing->getInsert () : nullptr;
	if (!hosted || carriesSpeakers (*hosted, input, output))
		return false;
	// The channel takes the plug-in out (1012) and closes its edit once the
	// plug-in carries the asked speakers (1013); the speakers left out run
	// around it.
	hosted->addRef ();
	changed (ASlotChange::kBusesChanging);
	routing->setInsertArrangements (input, output);
	routing->setInsert (hosted, false, true);
	changed (ASlotChange::kArrangementChanged);
	hosted->release ();
	return true;
}

bool APluginSlot::rotateRouting (int32 inputSteps, int32 outputSteps)
{
	KpxOpPatcher* routing = getPatcher ();
	if (!routing || !routing->getInsert () || isTemporarilyDisabled () || isDeactivated () || isUnloaded () ||
	    !routing->rotatePatch (inputSteps, outputSteps))
		return false;
	changed (ASlotChange::kRoutingChanged);
	return true;
}

bool APluginSlot::resetRouting ()
{
	KpxOpPatcher* routing = getPatcher ();
	if (!routing || !routing->getInsert () || !routing->getPrevious () || isTemporarilyDisabled () || isDeactivated () ||
	    isUnloaded ())
		return false;
	routing->reconnect (false);
	changed (ASlotChange::kRoutingChanged);
	return true;
}

void APluginSlot::effectTypeChosen ()
{
	FUID classId;
	const int32 entry = effectType->getValue ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (entry > 0 && registry)
		if (FComponentDescription* description = registry->findByRuntimeNumber ("Audio Module Class", entry - 1))
			classId = description->getClassId ();
	if (entry > 0 && !classId.isValid ())
	{
		showEffectType (lastClassId);
		return;
	}
	const bool openEditor = openEditorAfterLoading ();
	openEditorAfterLoading () = false;
	PDeviceNode* loaded = loadPluginClass (classId, false, false, false);
	if (loaded)
	{
		if (!isOn ())
			on.setValueAndNotify (1);
		afterPluginSelected ();
		if (openEditor && edit.getValue () == 0)
			edit.setValueAndNotify (1);
	}
	openEditorAfterLoading () = openEditor;
	// A refused change shows the plug-in held again.
	showEffectType (lastClassId);
}

const PParameterTable* APluginSlot::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&APluginSlot::on> (kOnTag, "on", "On", nullptr, false, true),
	    parameterRow<&APluginSlot::edit> (kEditTag, "edit", "Edit"),
	    parameterRow<&APluginSlot::bypass> (kBypassTag, "bypass", "Bypass", nullptr, false, true),
	    parameterRow<&APluginSlot::tempDisabled> (kTempDisabledTag, "tempDisabled", "Temporarily Disabled"),
	};
	static const PParameterTable table {rows, 4};
	return &table;
}

std::atomic<bool>& APluginSlot::warnDiscard ()
{
	return gPluginSlotWarnDiscard;
}

std::atomic<bool>& APluginSlot::openEditorAfterLoading ()
{
	return gPluginSlotOpenEditor;
}

bool APluginSlot::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return false;
	const struct
	{
		const char8* key;
		const char8* title;
		std::atomic<bool>* flag;
	} rows[] = {
	    {"WarnDiscardEffect", "Warn Before Removing Modified Effects", &gPluginSlotWarnDiscard},
	    {"OpenEditorAfterInstanciate", "Open Effect Editor After Loading it", &gPluginSlotOpenEditor},
	};
	for (const auto& row : rows)
	{
		auto* preference = new GPrefBoolValue (getTranslatedLiteral (row.title), row.flag);
		preference->setKey ("KPX", row.key);
		manager->addPreference (preference, {String ("KPX")});
		preference->release ();
	}
	return true;
}

ONE_TIME_STARTUP (registerPluginSlotPreferences, "APluginSlot", 50)
{
	APluginSlot::registerPreferences ();
	return true;
}

APluginSlot::DiscardQuestion APluginSlot::setDiscardQuestion (DiscardQuestion question)
{
	return std::exchange (gPluginSlotDiscardQuestion, question ? question : &pluginSlotAskDiscard);
}

void APluginSlot::setBypass (bool flag)
{
	setBypassed (flag);
	// The channel runs or skips the plug-in as the strip shows it.
	changed (ASlotChange::kBypassChanged);
	if (ASlotFolder* owner = getFolder ())
	{
		owner->updateBypassState ();
		owner->updateActiveState (false);
	}
}

bool APluginSlot::isPreFader (FUnknown* /*folder*/)
{
	return getFolder () && getFolder ()->isPreFaderSlot (static_cast<const ASlot*> (this));
}

void APluginSlot::setOwnerTitle (const String& ownerName)
{
	// The owner text titles the plug-in's editor and its MIDI ports; the
	// device keeps the plug-in's name, which the inserts' list, the discard
	// question and the stored "Plugin Name" show.
	IKpxSlotDevice* held = heldDevice ();
	if (!held)
		return;
	String title;
	title.formatWide (getTranslatedLiteral ("%s: Ins. %d"), ownerName.text16 (), (int)(getIndex () + 1));
	held->setSlotOwnerTitle (title.text16 ());
}

String APluginSlot::discardName () const
{
	String text;
	if (ASlotFolder* owner = getFolder ())
	{
		const String shown = owner->getShownName ();
		if (!shown.isEmpty ())
		{
			text.assign (shown);
			text.append (" - ");
		}
	}
	if (PDeviceNode* held = getSlotDevice ())
		text.append (held->getDisplayName ());
	return text;
}

void APluginSlot::setRequestedArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	requestedInput->assign (input);
	requestedOutput->assign (output);
}

void APluginSlot::applyRequestedArrangements ()
{
	if (KpxOpPatcher* routing = getPatcher ();
	    routing && (requestedInput->countSpeakers () > 0 || requestedOutput->countSpeakers () > 0))
		routing->setInsertArrangements (*requestedInput, *requestedOutput);
}

void APluginSlot::setDevice (PDeviceNode* device, bool destroyOld)
{
	if (device != getSlotDevice ())
	{
		requestedInput->removeAll ();
		requestedOutput->removeAll ();
	}
	PDeviceNode* held = getSlotDevice ();
	// The slot hears its device's own switch (1029, 1030); it stops before
	// the device is told it leaves.
	if (held && held != device)
	{
		held->removeDependent (this);
		// The old device's values may go with it.
		if (boundEdit)
			boundEdit->removeDependent (this);
		boundEdit = boundSignal = nullptr;
	}
	ASlot::setDevice (device, destroyOld);
	if (device && device != held)
		device->addDependent (this);
	rebindProxies ();
}

void APluginSlot::rebindProxies ()
{
	PDeviceNode* held = getSlotDevice ();
	UValue* deviceEdit = held ? held->getParameterValue (kEditTag) : nullptr;
	boundSignal = held ? held->getParameterValue (kInputSignalTag) : nullptr;
	if (deviceEdit != boundEdit)
	{
		if (boundEdit)
			boundEdit->removeDependent (this);
		boundEdit = deviceEdit;
		if (boundEdit)
			boundEdit->addDependent (this);
	}
	if (boundEdit && edit.getValue () != boundEdit->getValue ())
		edit.setValue (boundEdit->getValue ());
}

void APluginSlot::installDevice (PDeviceNode* device)
{
	setDevice (device, true);
	stateFlags &= ~kMissingFlag;
	if (IKpxSlotDevice* face = heldDevice (); face && face->isSlotPluginMissing ())
		stateFlags |= kMissingFlag;
	if (ASlotFolder* owner = getFolder ())
		setOwnerTitle (owner->getOwnerName ());
	updateEnableState ();
	changed (ASlotChange::kPluginAssigned);
	bindInputArrangement ();
	setPluginContext ();
}

void APluginSlot::tellRackOfNewPlugin ()
{
	// A plug-in made anew runs unbypassed: it lifts the rack's bypass (the
	// others all bypassed, or none there before). A plug-in moved in keeps
	// its own, which the move sets and the rack then follows.
	if (ASlotFolder* owner = getFolder ())
		owner->updateBypassState ();
}

void APluginSlot::startUnbypassed ()
{
	// The bypass belongs to the plug-in it was set on: a plug-in newly made
	// for the slot starts unbypassed, told to the strip (the value's
	// dependents) and read by the channel as the plug-in joins it.
	if (!isBypassed ())
		return;
	setBypassed (false);
	if (ASlotFolder* owner = getFolder ())
		owner->updateBypassState ();
}

void APluginSlot::bindInputArrangement ()
{
	if (IKpxSlotDevice* face = heldDevice ())
		face->followSlotInputArrangement ();
}

int32 APluginSlot::hostContextOfChannelKind (int32 kind)
{
	static constexpr int32 codes[] = {-1, 3, 4, 6, 6, 5, 4, 1, 2, 10, 1, -1, 12, -1, 9, 11, 13};
	return kind >= 0 && kind < int32 (std::size (codes)) ? codes[kind] : -1;
}

void APluginSlot::setPluginContext ()
{
	IKpxSlotDevice* face = heldDevice ();
	if (!face)
		return;
	ASlotFolder* owner = getFolder ();
	KPXChannel* channel = owner ? owner->getChannel () : nullptr;
	const int32 code = channel ? hostContextOfChannelKind (channel->getKind ()) : -1;
	if (code >= 0)
		face->setSlotHostContext (code, getIndex () >= owner->getPreFaderCount ());
}

bool APluginSlot::removePlugin ()
{
	if (!getSlotDevice ())
		return true;
	stateFlags |= kDetaching;
	changed (ASlotChange::kPluginRemoved);
	setDevice (nullptr, true);
	leftEmpty ();
	return true;
}

void APluginSlot::leftEmpty ()
{
	stateFlags &= ~(int32 (kDetaching) | kMissingFlag);
	// The bypass was the plug-in's: the empty slot shows none, and a plug-in
	// put in later does not start bypassed by it. Told like the user's
	// switch (the strip, the channel and the rack's bypass follow).
	if (isBypassed ())
		setBypass (false);
	changed (ASlotChange::kSelection);
	lastClassId = FUID ();
	showEffectType (lastClassId);
	updateEnableState ();
}

void APluginSlot::reset ()
{
	// The channel's insert patcher holds the plug-in's operator, which the
	// device owns: told first (1007), it unlinks the operator before the
	// device and its operator are destroyed.
	removePlugin ();
	ASlot::reset ();
}

PDeviceNode* APluginSlot::detachDevice ()
{
	PDeviceNode* held = getSlotDevice ();
	if (!held)
		return nullptr;
	held->addRef (); // the caller's, before the children let it go
	stateFlags |= kDetaching;
	changed (ASlotChange::kPluginRemoved);
	setDevice (nullptr, false);
	held->release (); // the children's reference the slot handed over
	leftEmpty ();
	return held;
}

bool APluginSlot::installPlugin (PDeviceNode* device, const ASpeakerArrangement* input, const ASpeakerArrangement* output)
{
	if (!device || getSlotDevice ())
		return false;
	if (input)
		requestedInput->assign (*input);
	if (output)
		requestedOutput->assign (*output);
	installDevice (device);
	if (IKpxSlotDevice* face = heldDevice ())
	{
		FUID id;
		if (face->getSlotClassId (id))
			lastClassId = id;
	}
	showEffectType (lastClassId);
	return true;
}

PDeviceNode* APluginSlot::loadPluginClass (const FUID& classId, bool switchOn, bool openEditor, bool force)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FComponentDescription* description =
	    classId.isValid () && registry ? registry->findById (reinterpret_cast<const char*> (classId.toTUID ())) : nullptr;
	// A known class that is switched off loads nothing.
	if (description && !description->isActive ())
		return nullptr;
	bool editorWasOpen = false;
	if (PDeviceNode* held = getSlotDevice ())
	{
		setTouched ();
		if (!force && warnDiscard () && held->isTouched ())
		{
			bool keep = isDeactivated () && !isMissing ();
			if (!keep)
			{
				String question;
				question.format (String (getTranslatedLiteral ("Discard all changes to \"%s\"?")).text8 (),
				                 discardName ().text8 ());
				bool notAgain = false;
				// "Keep" (2) keeps it, and so does the question closed
				// unanswered (Escape, 0): only "Discard" throws the changes
				// away (closed, it discarded them unasked).
				const int32 answer = gPluginSlotDiscardQuestion (question.text16 (), notAgain);
				keep = answer == 2 || answer == 0;
				if (!keep && notAgain)
					warnDiscard () = false;
			}
			if (keep)
				return nullptr;
		}
		if (isOn ())
			setOn (false);
		editorWasOpen = edit.getValue () > 0;
		removePlugin ();
	}
	if (!classId.isValid ())
	{
		lastClassId = FUID ();
		return nullptr;
	}
	if (!gKpxSlotClassFactory)
		return nullptr;
	const int32 ioMode = description && (description->classFlags & 2) && getKind () == kInstrumentKind2 ? 0 : -1;
	PDeviceNode* device = gKpxSlotClassFactory (classId, getKind (), ioMode);
	if (!device)
	{
		lastClassId = FUID ();
		return nullptr;
	}
	startUnbypassed ();
	installDevice (device);
	device->release (); // the slot's children hold it now
	tellRackOfNewPlugin ();
	lastClassId = classId;
	showEffectType (lastClassId);
	if (switchOn && !isOn ())
	{
		on.setValueAndNotify (1);
	}
	if ((stateFlags & kLegacyLoading) == 0)
	{
		if (IKpxSlotDevice* face = heldDevice ())
			face->resetSlotPlugin ();
		setTouched ();
	}
	if (openEditorAfterLoading () && (editorWasOpen || openEditor))
		edit.setValueAndNotify (1);
	return getSlotDevice ();
}

PDeviceNode* APluginSlot::loadPlugin (const char8* identifier, String& name)
{
	name.assign (identifier ? identifier : "");
	if (!getSlotDevice () && (!identifier || !*identifier))
		return nullptr;
	removePlugin ();
	KpxSlotPluginFactory factory = getKpxSlotPluginFactory ();
	PDeviceNode* device = identifier && *identifier && factory ? factory (identifier, getKind (), name) : nullptr;
	if (!device)
		return nullptr;
	startUnbypassed ();
	installPlugin (device);
	device->release (); // the slot holds it now
	tellRackOfNewPlugin ();
	return device;
}

//------------------------------------------------------------------------
// States
//------------------------------------------------------------------------

void APluginSlot::updateEnableState ()
{
	const bool disabled = (stateFlags & (kMissingFlag | kDeactivatedFlag | kTempDisabledFlag | kUnloadedFlag)) != 0;
	on.setEnabled (!disabled);
	edit.setEnabled (!disabled);
	bypass.setEnabled ((stateFlags & kMissingFlag) == 0 && !disabled);
	if (PDeviceNode* held = getSlotDevice ())
		for (int32 tag : {4096, 4097, 4100})
			if (UValue* value = held->getParameterValue (tag))
				value->setEnabled (!disabled);
	tempDisabled.setValue (disabled ? 1 : 0);
	if (effectType)
		effectType->setEnabled (!disabled || !getSlotDevice ());
}

void APluginSlot::setDeactivated (bool deactivate, bool unload, bool keepOnMemory)
{
	IKpxSlotDevice* face = heldDevice ();
	if (deactivate)
	{
		if (isDeactivated ())
			return;
		if (!keepOnMemory)
			stateFlags = isOn () ? (stateFlags | kWasOnFlag) : (stateFlags & ~kWasOnFlag);
		if (isOn ())
			on.setValueAndNotify (0);
		stateFlags |= kDeactivatedFlag;
		updateEnableState ();
		if (edit.getValue () != 0)
			edit.setValueAndNotify (0);
		if (face)
			face->setSlotDeviceDisabled (true);
		if (unload)
			unloadPlugin ();
		return;
	}
	if (!isDeactivated ())
		return;
	stateFlags &= ~kDeactivatedFlag;
	if (isUnloaded ())
		reloadPlugin ();
	stateFlags &= ~kUnloadedFlag;
	updateEnableState ();
	if (face)
		face->setSlotDeviceDisabled (false);
	if ((stateFlags & kWasOnFlag) && !isOn ())
		on.setValueAndNotify (1);
}

void APluginSlot::unloadPlugin ()
{
	IKpxSlotDevice* face = heldDevice ();
	const bool unloaded = face && face->unloadSlotPlugin ();
	stateFlags = unloaded ? (stateFlags | kUnloadedFlag) : (stateFlags & ~kUnloadedFlag);
	updateEnableState ();
}

void APluginSlot::reloadPlugin ()
{
	IKpxSlotDevice* face = heldDevice ();
	if (isUnloaded () && face && face->reloadSlotPlugin ())
		stateFlags &= ~kUnloadedFlag;
	updateEnableState ();
}

void APluginSlot::setTemporarilyDisabled (bool mark)
{
	stateFlags = mark ? (stateFlags | kTempDisabledFlag) : (stateFlags & ~kTempDisabledFlag);
	if (isOn () == mark)
	{
		setOn (!mark);
		changed (mark ? ASlotChange::kSwitchedOff : ASlotChange::kSwitchedOn);
	}
	updateEnableState ();
}

void APluginSlot::resetState ()
{
	setTouched ();
	clearTouched ();
	if (PDeviceNode* held = getSlotDevice ())
		held->clearTouched ();
	stateFlags &= ~(kDeactivatedFlag | kLegacyUnloadMark | kWasOnFlag);
	// An empty request stays as it is: a slot restored empty (most of a
	// project's) tells no one of a change that did not happen.
	for (ASpeakerArrangement* requested : {requestedInput, requestedOutput})
		if (requested->countSpeakers () > 0)
			requested->removeAll ();
	setDeactivated (false, false, false);
	updateEnableState ();
}

void APluginSlot::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == getSlotDevice () && (message == kDeviceOnChanging || message == kDeviceOnChanged))
	{
		// The plug-in's own switch: the channel opens its edit on 1009 and
		// lets the patcher follow the operator on 1010.
		changed (message == kDeviceOnChanging ? ASlotChange::kActiveChanging : ASlotChange::kChangeDone);
		return;
	}
	if (sender && sender == boundEdit && message == kChanged)
	{
		// The device's editor opened or closed on its own: the slot's
		// switch shows it without telling the device again.
		if (edit.getValue () != boundEdit->getValue ())
			edit.setValue (boundEdit->getValue ());
		return;
	}
	if (effectType && sender == effectType && message == kChanged)
	{
		effectTypeChosen ();
		return;
	}
	if (inputArrangement && sender == inputArrangement && message == kChanged)
	{
		inputArrangementChosen ();
		return;
	}
	if (sender == &tempDisabled && message == kChanged)
	{
		// The user's mark; what the value shows afterwards is the enable rule's.
		setTemporarilyDisabled (tempDisabled.getValue () != 0);
		return;
	}
	ASlot::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------

bool APluginSlot::storeAttributes (FAttributes& set)
{
	PDeviceNode* held = getSlotDevice ();
	if (held)
	{
		set.setString ("Plugin isA", held->getClassName ());
		auto own = IPtr<FAttributes>::adopt (new FAttributes);
		if (held->storeAttributes (*own))
			set.setObject ("Plugin", own.detach (), true);
		if (KpxOpPatcher* routing = getPatcher ())
		{
			auto patch = IPtr<FAttributes>::adopt (new FAttributes);
			if (routing->storeAttributes (*patch))
				set.setObject ("Patcher", patch.detach (), true);
		}
		set.setInt ("WasEnableBeforeFreeze", (stateFlags & kWasOnFlag) ? 1 : 0);
		// The speakers asked of the plug-in, as it carries them (as asked
		// while it runs in no channel).
		if (requestedInput->countSpeakers () > 0 || requestedOutput->countSpeakers () > 0)
		{
			KpxOpEffect* hosted = getEffectOperator ();
			const ASpeakerArrangement* input = hosted ? hosted->getInputConnection (0) : nullptr;
			const ASpeakerArrangement* output = hosted ? hosted->getOutputConnection (0) : nullptr;
			auto keep = [&set] (const char8* key, const ASpeakerArrangement* carried, const ASpeakerArrangement& asked) {
				ASpeakerArrangement speakers (carried && carried->countSpeakers () > 0 ? *carried : asked);
				if (speakers.countSpeakers () == 0)
					return;
				auto own = IPtr<FAttributes>::adopt (new FAttributes);
				if (speakers.storeAttributes (*own))
					set.setObject (key, own.detach (), true);
			};
			keep (kPluginSlotRequestedInput, input, *requestedInput);
			keep (kPluginSlotRequestedOutput, output, *requestedOutput);
		}
	}
	int32 state = kStoredEmpty;
	if (held)
		state = !isDeactivated () ? kStoredActive : (isUnloaded () ? kStoredUnloaded : kStoredDeactivated);
	set.setInt ("State", state);
	set.setInt ("On", isOn () ? 1 : 0);
	set.setInt ("Bypass", isBypassed () ? 1 : 0);
	return true;
}

bool APluginSlot::restoresUnchanged (FAttributes& set)
{
	// Only this class's own restore: a synth slot reads more.
	if (getClassInfo () != &APluginSlot::metaClass)
		return false;
	// Exactly the three entries an empty slot writes, in its order, each 0
	// (the set first: it is read in place, without a search by name).
	if (set.countAttributes () != 3)
		return false;
	int32 i = 0;
	for (const char8* key : {"State", "On", "Bypass"})
	{
		FStringIDAttribute* entry = set.entryAt (i++);
		if (!entry || entry->getKind () != FAttributeValue::kInteger || entry->getRawInt () != 0 ||
		    std::strcmp (entry->getKey (), key) != 0)
			return false;
	}
	return restsEmpty ();
}

bool APluginSlot::restsEmpty ()
{
	if (getClassInfo () != &APluginSlot::metaClass)
		return false;
	constexpr int32 kMarks = kDetaching | kMissingFlag | kDeactivatedFlag | kUnloadedFlag | kLegacyUnloadMark | kWasOnFlag;
	return isEmpty () && !getSlotDevice () && !isOn () && !isBypassed () && !isTemporarilyDisabled () &&
	       edit.getValue () == 0 && (stateFlags & kMarks) == 0 && !lastClassId.isValid () &&
	       requestedInput->countSpeakers () == 0 && requestedOutput->countSpeakers () == 0 && !isTouched ();
}

bool APluginSlot::restoreAttributes (FAttributes& set, bool /*fromClipboard*/)
{
	return restoreWithMode (set, 0);
}

bool APluginSlot::restorePluginState (FAttributes& set)
{
	IKpxSlotDevice* face = heldDevice ();
	if (!face)
		return false;
	const bool restored = face->restoreSlotAttributes (set, 2);
	if (restored)
		on.setValueAndNotify (on.getValue ());
	return restored;
}

bool APluginSlot::restoreWithMode (FAttributes& set, int32 mode)
{
	int64 state = 0;
	if (!set.getInt64 ("State", state))
		return false;
	bool flag = false;
	if (state <= 0)
	{
		resetState ();
		updateEnableState ();
		if (FAttributes* patch = set.getSubAttributes ("Patcher"); patch && getPatcher () && getPatcher ()->loadAttributes (*patch))
			changed (ASlotChange::kRoutingChanged);
		// Projects of today keep their switches in the state set.
		if (set.getBool ("On", flag))
			setOn (flag);
		if (set.getBool ("Bypass", flag))
			setBypassed (flag);
		announceSwitch ();
		return true;
	}
	String className;
	set.getString ("Plugin isA", className);
	FAttributes* own = set.getSubAttributes ("Plugin");
	PDeviceNode* held = getSlotDevice ();
	const bool reuse = held && className.compare (ConstString (held->getClassName ())) == 0 &&
	                   className.compare (ConstString ("KpxCtrlExternalEffect")) != 0;
	IPtr<PDeviceNode> made;
	if (!reuse)
	{
		// Only slot devices: a file names the class, and the plug-in
		// library's maker makes nothing else from it.
		if (className.isEmpty () || !gKpxSlotDeviceMaker)
			return false;
		made = IPtr<PDeviceNode>::adopt (gKpxSlotDeviceMaker (className.text8 ()));
		if (!made)
			return false;
	}
	PDeviceNode* device = reuse ? held : made.get ();
	IKpxSlotDevice* face = nullptr;
	if (device->queryInterface (IKpxSlotDevice::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
		face->release (); // borrowed: the slot or made holds the device
	if (face)
		face->setInSlot (true, getKind ());
	changed (ASlotChange::kPluginRemoved);
	if (!reuse && held)
	{
		setDevice (nullptr, true);
		changed (ASlotChange::kSelection);
	}
	FUID id;
	const bool restored = face && own && face->restoreSlotAttributes (*own, mode) && face->getSlotClassId (id);
	if (!restored)
	{
		if (face && !reuse)
			face->shutDownInSlot ();
		made = nullptr;
		if (reuse)
			setDevice (nullptr, true);
		lastClassId = FUID ();
		stateFlags &= ~(kMissingFlag | kUnloadedFlag);
		changed (ASlotChange::kSelection);
		updateEnableState ();
		return false;
	}
	stateFlags = face->isSlotPluginUnloaded () ? (stateFlags | kUnloadedFlag) : (stateFlags & ~kUnloadedFlag);
	stateFlags = state >= kStoredDeactivated ? (stateFlags | kDeactivatedFlag) : (stateFlags & ~kDeactivatedFlag);
	if (!reuse)
		setDevice (made.get (), true);
	// The speakers asked of the plug-in, applied as the channel links it (1006).
	requestedInput->removeAll ();
	requestedOutput->removeAll ();
	if (FAttributes* asked = set.getSubAttributes (kPluginSlotRequestedInput))
		requestedInput->loadAttributes (*asked);
	if (FAttributes* asked = set.getSubAttributes (kPluginSlotRequestedOutput))
		requestedOutput->loadAttributes (*asked);
	lastClassId = id;
	showEffectType (lastClassId);
	stateFlags &= ~kMissingFlag;
	if (face->isSlotPluginMissing ())
	{
		stateFlags |= kMissingFlag;
		addMissingMessage (String (device->getDisplayName ()));
	}
	else if (face->didSlotPluginFailToStart ())
		addMissingMessage (String (device->getDisplayName ()), true);
	if (ASlotFolder* owner = getFolder ())
		setOwnerTitle (owner->getOwnerName ());
	const bool wasOn = isOn ();
	if (wasOn)
		setOn (false);
	changed (ASlotChange::kPluginAssigned);
	bindInputArrangement ();
	int64 wasEnabled = 1;
	set.getInt64 ("WasEnableBeforeFreeze", wasEnabled);
	stateFlags = wasEnabled >= 1 ? (stateFlags | kWasOnFlag) : (stateFlags & ~kWasOnFlag);
	if (set.getBool ("On", flag))
		setOn (flag && !isDeactivated ());
	else if (wasOn)
		setOn (true);
	if (set.getBool ("Bypass", flag))
		setBypassed (flag);
	if (face)
		face->setSlotDeviceDisabled (isDeactivated ());
	updateEnableState ();
	if (FAttributes* patch = set.getSubAttributes ("Patcher"); patch && getPatcher () && getPatcher ()->loadAttributes (*patch))
		changed (ASlotChange::kRoutingChanged);
	// The switch was held off while the plug-in joined its channel and set
	// quietly since: the channel bypasses or runs it as stored.
	announceSwitch ();
	return true;
}

void APluginSlot::announceSwitch ()
{
	changed (isOn () ? ASlotChange::kSwitchedOn : ASlotChange::kSwitchedOff);
}

void APluginSlot::addMissingMessage (const String& pluginName, bool refusedToStart)
{
	UApplication* application = UApplication::getCurrent ();
	if (!application)
		return;
	// Not installed, or installed but it would not start (its licence, its
	// set-up): then the device keeps the settings for the next try.
	String text;
	if (getKind () == kInstrumentKind2)
	{
		String channel ("???");
		if (ASlotFolder* owner = getFolder (); owner && !owner->getChannelName ().isEmpty ())
			channel.assign (owner->getChannelName ());
		text.formatWide (getTranslatedLiteral (refusedToStart ? "The plug-in \"%s\" could not be started for Instrument "
		                                                        "Track \"%s\"; it is unloaded and its settings are kept."
		                                                      : "The plug-in \"%s\" could not be found for Instrument Track \"%s\"!"),
		                 pluginName.text16 (), channel.text16 ());
	}
	else if (getKind () == kInstrumentKind)
		text.formatWide (getTranslatedLiteral (refusedToStart ? "The plug-in \"%s\" could not be started for KPX Synth "
		                                                        "%d; it is unloaded and its settings are kept."
		                                                      : "The plug-in \"%s\" could not be found for KPX Synth %d!"),
		                 pluginName.text16 (), int (getIndex () + 1));
	else
		text.formatWide (getTranslatedLiteral (refusedToStart ? "The plug-in \"%s\" could not be started for Insert %d "
		                                                        "Channel \"%s\"; it is unloaded and its settings are kept."
		                                                      : "The plug-in \"%s\" could not be found for Insert %d Channel \"%s\"!"),
		                 pluginName.text16 (), int (getIndex () + 1),
		                 getFolder () ? String (getFolder ()->getChannelName ()).text16 () : u"");
	application->addWarning (text.text16 ());
}

bool APluginSlot::storedSlotHasPlugin (FAttributes& set)
{
	int64 state = 0;
	return set.getInt64 ("State", state) && state > 0;
}

bool APluginSlot::store (FArchive& archive)
{
	return archive.checkStatus () == FArchive::kOk;
}

bool APluginSlot::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0;
	int32 size = 0;
	if (!stream || !stream->readInt32 (version) || !stream->readInt32 (size))
		return false;
	const int64 start = stream->tell ();
	const int64 total = stream->seek (0, 2);
	stream->seek (start, 0);
	// Every size inside the block: reading never passes its end, and the
	// stream goes on there whatever the record held.
	const int64 end = std::min<int64> (total, start + std::max (size, 0));
	auto left = [&] () { return end - stream->tell (); };
	resetState ();
	// A caller's own legacy load (an instrument's record around this one)
	// keeps its mark past this record.
	const bool outerLoad = (stateFlags & kLegacyLoading) != 0;
	stateFlags |= kLegacyLoading;
	bool ok = true;
	int16 hasPlugin = 0;
	ok = left () >= 2 && stream->readInt16 (hasPlugin);
	String identifierText;
	if (ok && hasPlugin > 0)
		ok = readStringFromArchive (identifierText, archive) && stream->tell () <= end && !identifierText.isEmpty ();
	int32 onValue = 0, bypassValue = 0, stateKind = 0, stateSize = 0;
	if (ok && hasPlugin > 0)
		ok = left () >= 16 && stream->readInt32 (onValue) && stream->readInt32 (bypassValue) &&
		     stream->readInt32 (stateKind) && stream->readInt32 (stateSize);
	if (ok && hasPlugin > 0)
	{
		stateFlags |= kWasOnFlag;
		std::string identifier (identifierText.text8 ());
		pluginSlotMendIdentifier (identifier);
		String pluginName;
		PDeviceNode* device = loadPlugin (identifier.c_str (), pluginName);
		if (!device)
		{
			// Not installed: told once, and a placeholder of the class holds
			// the stored state in the slot (the project keeps it when saved).
			addMissingMessage (pluginName);
			KpxSlotMissingRegistrar registrar = getKpxSlotMissingRegistrar ();
			if (registrar && registrar (identifier.c_str (), getKind () == kInstrumentKind))
				device = loadPlugin (identifier.c_str (), pluginName);
			ok = device != nullptr;
		}
		ok = ok && stateSize >= 0 && stateSize <= left ();
		if (ok && stateSize > 0)
		{
			auto bytes = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			ok = bytes->copyFrom (stream, uint32 (stateSize));
			bytes->rewind ();
			if (ok)
				if (IKpxSlotDevice* face = heldDevice ())
					face->restoreSlotState (bytes.get ());
		}
		for (int32 i = 0; ok && i < 2; ++i)
		{
			ASpeakerArrangement unused;
			ok = unused.load (archive) && stream->tell () <= end;
		}
		if (ok)
		{
			on.setValueAndNotify (onValue != 0 ? 1 : 0);
			bypass.setValueAndNotify (bypassValue != 0 ? 1 : 0);
		}
	}
	int16 hasPatch = 0;
	if (ok && hasPlugin > 0 && left () >= 2 && stream->readInt16 (hasPatch) && hasPatch != 0 && getPatcher ())
	{
		ok = getPatcher ()->load (archive) && stream->tell () <= end;
		if (ok)
			changed (ASlotChange::kRoutingChanged);
	}
	if (ok && hasPlugin > 0 && version >= 2)
	{
		String unused;
		ok = readStringFromArchive (unused, archive) && stream->tell () <= end;
	}
	if (ok && hasPlugin > 0 && version >= 3)
	{
		int16 a = 0, b = 0, c = 0;
		ok = left () >= 6 && stream->readInt16 (a) && stream->readInt16 (b) && stream->readInt16 (c);
		if (ok)
			stateFlags = c > 0 ? (stateFlags | kLegacyUnloadMark) : (stateFlags & ~kLegacyUnloadMark);
	}
	if (!outerLoad)
		stateFlags &= ~kLegacyLoading;
	stream->seek (end, 0);
	updateEnableState ();
	return archive.checkStatus () == FArchive::kOk;
}

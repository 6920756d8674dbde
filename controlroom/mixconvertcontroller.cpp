/*
 * Keeps kSlots stored states of one borrowed converter effect and switches the effect between
 * them. Radios, arrangement menus and slot names all lead to presetSelect, whose change brings
 * updateFrom to applySelection: the effect's state is captured into the slot being left, then the
 * new slot's state is restored. Whole sets of slots are kept in a preset list under the input
 * arrangement's type; when none is found, selectPresetsForType makes defaults on a temporary
 * effect. Capturing and applying do nothing until setEffect has supplied an effect.
 */
#include "controlroom/mixconvertcontroller.h"

#include "engine/operators/kpxopeffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/classfactory.h"
#include "objects/cmstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fstream.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/umenu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

DEFINE_UVALUE_CLASS (OutputArrangementValue, &UMenuValue::metaClass, 0);
MetaClass MixConvertController::metaClass (
    "MixConvertController", [] () -> FUnknown* { return static_cast<CmObject*> (new MixConvertController); }, nullptr,
    &FController::metaClass, 0);

namespace
{
/** The names skins bind the processor's speaker solos by, in map order. */
constexpr const char8* kMixConvertNames[] = {
    "solo-to-center",       "rear-to-front",        "solo:front",          "solo:rear",
    "solo:LR",              "solo:cancel",          "speaker:front:left",  "speaker:front:right",
    "speaker:front:center", "speaker:subbass",      "speaker:rear:left",   "speaker:rear:right",
    "speaker:front:midleft", "speaker:front:midright", "speaker:rear:center", "speaker:side:left",
    "speaker:side:right",   "outputArrangement"};

/** The tag of the hosted processor's parameter with that ID. */
constexpr int32 kMixConvertFirstPluginTag = 4201;

// Stands in when there is no operator or connection to ask; being static, it can be returned by
// reference from the arrangement getters.
const ASpeakerArrangement& mixConvertStereo ()
{
	static const ASpeakerArrangement stereo = [] {
		ASpeakerArrangement a;
		a.setType (ASpeakerArrangement::kStereo);
		return a;
	}();
	return stereo;
}

FPresetList* mixConvertPresets ()
{
	return FPresetPool::instance ().getList (String (MixConvertController::kPresetList).text16 (), 1, nullptr);
}

/** The first entry whose name reads as the number. */
int32 mixConvertFindEntry (FPresetList* list, int32 type)
{
	// strtoll reads leading digits only, so "12" and "12 x" both match 12, and a non-empty name
	// that starts with no number reads as 0. A null list gives -1.
	for (int32 i = 0; list && i < list->countPresets (false); i++)
		if (const char16* name = list->getPresetName (i))
		{
			String text (name);
			if (text.length () > 0 && std::strtoll (text.text8 (), nullptr, 10) == type)
				return i;
		}
	return -1;
}

/** A slot state of its own: the processor state's bytes copied (a copy of
 * the set itself would share its byte block with the source, and the next
 * capture into either would change both). */
FAttributes* mixConvertCopy (FAttributes* source)
{
	// The caller owns the one reference to the new set and must release it or pass it on. A null
	// source, or one without "Data", gives an empty set, not null.
	auto* copy = new FAttributes;
	if (const int32 size = source ? source->getBinaryDataSize ("Data") : 0; size > 0)
		copy->putBinary ("Data", source->getBinaryData ("Data"), size, true);
	return copy;
}

bool mixConvertEmpty (FAttributes* state)
{
	return !state || state->countAttributes () == 0;
}

// Compares the speakers position by position, so the same speakers in another order count as a
// different shape.
bool mixConvertSameShape (const ASpeakerArrangement& a, const ASpeakerArrangement& b)
{
	if (a.countSpeakers () != b.countSpeakers ())
		return false;
	for (int32 i = 0; i < a.countSpeakers (); i++)
		if (a.getSpeakerType (i) != b.getSpeakerType (i))
			return false;
	return true;
}
} // namespace

//------------------------------------------------------------------------
// OutputArrangementValue
//------------------------------------------------------------------------

OutputArrangementValue::OutputArrangementValue (MixConvertController* owner, int32 index)
: UMenuValue (nullptr, 0), controller (owner), slot (index)
{
}

bool OutputArrangementValue::hasSlot () const
{
	return controller && slot >= 0 && slot < MixConvertController::kSlots;
}

// Fills the menu afresh each time it opens, because its entries come from a parameter of the
// effect, and the effect holds the state of one slot at a time.
void OutputArrangementValue::beforePopup ()
{
	menu->removeAll ();
	// A menu value left from elsewhere (a copy, a skin's stale binding) may
	// name no slot of the controller: it selects and names nothing.
	if (!hasSlot ())
		return;
	UIntValue& select = controller->getPresetSelectValue ();
	if (select.getValue () != slot)
	{
		// A plain selection: not the mixer's open/close pass.
		if (UController* ui = UController::instance ())
			ui->setEventStateValue (0);
		// The notification leads through updateFrom to applySelection, which loads this slot's
		// state into the effect. It has to come before the parameter is read below, or the menu
		// would check the arrangement of the slot selected before.
		select.setValueAndNotify (slot);
	}
	// Null when no effect is attached or the plug-in did not report the name, as findValue has no
	// value of its own called that. The menu then stays empty.
	UValue* parameter = controller->findValue ("outputArrangement");
	if (!parameter)
		return;
	// One item per value, titled by the parameter's own text for it
	// (formatValue walks with the parameter's updates off and puts the
	// current value back).
	const int32 current = parameter->getValue ();
	const int32 low = parameter->getMin ();
	const int32 high = parameter->getMax ();
	for (int32 v = low; v <= high; v++)
	{
		String title;
		parameter->formatValue (v, title);
		menu->appendItem (title.text16 (), v + 1, nullptr, v == current ? uint32 (UMenuItem::kChecked) : 0u);
	}
	setMin (low);
	setMax (high);
	UIntValue::setValue (current);
}

void OutputArrangementValue::afterPopup ()
{
	menu->removeAll ();
}

// Passes the choice to the effect's parameter and takes the slot's name from it. The parameter is
// set before toString, so the name is the text of the new arrangement and not of the old one.
// Without a slot or parameter nothing changes.
void OutputArrangementValue::setValueAndNotify (int32 newValue)
{
	UValue* parameter = hasSlot () ? controller->findValue ("outputArrangement") : nullptr;
	if (!parameter)
		return;
	setValue (newValue);
	parameter->setValueAndNotify (newValue);
	String text;
	parameter->toString (text);
	controller->getPresetNameValue (slot).setText (text);
}

//------------------------------------------------------------------------
// MixConvertController
//------------------------------------------------------------------------

MixConvertController::MixConvertController () : reference (new ASpeakerArrangement)
{
	edit.setTarget (this, kEditTag, false);
	presetSelect.setTarget (this, kPresetSelectTag, false);
	// Each group of values takes kSlots consecutive tags, and updateFrom subtracts the group's
	// base to get the slot: kPresetRadioTag + 2 is slot 2. The bases must therefore lie at least
	// kSlots apart.
	for (int32 i = 0; i < kSlots; i++)
	{
		presetRadios[i].setTarget (this, kPresetRadioTag + i, false);
		outArrSelect[i] = new OutputArrangementValue (this, i);
		outArrSelect[i]->setTarget (this, kOutArrSelectTag + i, false);
		presetNames[i].setTarget (this, kPresetNameTag + i, false);
		// From here to the destructor each slot holds a set of its own, perhaps empty but never
		// null; captureSlot and clearSlots use the pointers without a check. Code that replaces a
		// set releases the old one first.
		slotStates[i] = new FAttributes;
	}
	presetRadios[0].setValue (1);
}

MixConvertController::MixConvertController (const MixConvertController& other)
: FController (other),
  effect (other.effect),
  reference (new ASpeakerArrangement),
  parameterMap (other.parameterMap),
  activeSlot (other.activeSlot),
  rebuild (other.rebuild)
{
	reference->assign (*other.reference);
	edit.setTarget (this, kEditTag, false);
	presetSelect.setTarget (this, kPresetSelectTag, false);
	presetSelect.setValue (const_cast<UIntValue&> (other.presetSelect).getValue ());
	for (int32 i = 0; i < kSlots; i++)
	{
		presetRadios[i].setTarget (this, kPresetRadioTag + i, false);
		presetRadios[i].setValue (const_cast<UValue&> (other.presetRadios[i]).getValue ());
		// The menu values are made anew rather than shared, since each one keeps a pointer to its
		// controller and would otherwise act on the original.
		outArrSelect[i] = new OutputArrangementValue (this, i);
		outArrSelect[i]->setTarget (this, kOutArrSelectTag + i, false);
		presetNames[i].setTarget (this, kPresetNameTag + i, false);
		presetNames[i].setText (const_cast<UStringValue&> (other.presetNames[i]).getText ());
		// The copy owns its own slot states.
		slotStates[i] = mixConvertCopy (other.slotStates[i]);
		outputTypes[i] = other.outputTypes[i];
	}
	// A copy borrows the effect as the original does, and hears of its end.
	if (effect)
		effect->addDependent (this);
}

MixConvertController::~MixConvertController ()
{
	// Comes first so that the effect no longer lists this controller as a dependent while its
	// members are being taken down.
	detachEffect ();
	for (FAttributes*& state : slotStates)
	{
		state->release ();
		state = nullptr;
	}
	for (OutputArrangementValue*& value : outArrSelect)
	{
		value->release ();
		value = nullptr;
	}
	delete reference;
}

// Drops every tie to the effect: the dependency, the parameter ids and the source of edit, which
// is a value of the effect. The effect is borrowed, so it is not released. The slot states stay,
// being byte copies that do not need it. With no effect attached, only the map and the source are
// cleared.
void MixConvertController::detachEffect ()
{
	if (effect)
		effect->removeDependent (this);
	effect = nullptr;
	parameterMap.clear ();
	edit.setSource ((UValue*)nullptr);
}

// Null just detaches. A new effect does not receive a slot's state here; that waits for the next
// selection or load.
void MixConvertController::setEffect (KpxCtrlInternalEffect* newEffect)
{
	if (newEffect == effect)
		return;
	detachEffect ();
	effect = newEffect;
	if (!effect)
		return;
	effect->addDependent (this);
	buildParameterMap ();
	edit.setSource (effect->getValueByPath ("edit"));
}

// Asks the plug-in's own controller for the id behind each name. A name it does not know gets no
// entry, so findValue goes on to this controller's own values; without the lookup interface the
// whole map stays empty.
void MixConvertController::buildParameterMap ()
{
	parameterMap.clear ();
	KpxEditController* controller = effect ? effect->getController () : nullptr;
	Kpx::IEditController* face = controller ? controller->getController () : nullptr;
	Kpx::IParameterNameLookup* lookup = nullptr;
	if (!face || face->queryInterface (Kpx::IParameterNameLookup::iid.toTUID (), (void**)&lookup) != kResultOk ||
	    !lookup)
		return;
	for (const char8* name : kMixConvertNames)
	{
		Kpx::ParamID id = 0;
		if (lookup->findParameterId (name, id) == kResultOk)
			parameterMap[name] = static_cast<int32> (id);
	}
	// Gives back the reference obtained through queryInterface; the map keeps plain numbers and
	// does not need the interface.
	lookup->release ();
}

UValue* MixConvertController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	// The plug-in's parameters come before the controller's own names. The value's tag is the id
	// added to the first tag, so id 17 is looked up as 4201 + 17 = 4218.
	if (effect)
		if (auto found = parameterMap.find (name); found != parameterMap.end () && found->second >= 0)
			if (UValue* value = effect->getParameterValue (kMixConvertFirstPluginTag + found->second))
				return value;
	if (std::strcmp (name, "edit") == 0)
		return &edit;
	if (std::strcmp (name, "presetSelect") == 0)
		return &presetSelect;
	for (int32 i = 0; i < kSlots; i++)
	{
		// Names count from 1 and slots from 0: "presetSelect1" is slot 0. The longest prefix has
		// 12 characters, so 24 bytes hold even a ten-digit number and the terminator.
		char text[24];
		std::snprintf (text, sizeof (text), "presetSelect%d", static_cast<int> (i + 1));
		if (std::strcmp (name, text) == 0)
			return &presetRadios[i];
		std::snprintf (text, sizeof (text), "outArrSelect%d", static_cast<int> (i + 1));
		if (std::strcmp (name, text) == 0)
			return outArrSelect[i];
		std::snprintf (text, sizeof (text), "presetName%d", static_cast<int> (i + 1));
		if (std::strcmp (name, text) == 0)
			return &presetNames[i];
	}
	return nullptr;
}

CmObject* MixConvertController::createView (CmObject* element, CmObject* description)
{
	// Only the first 12 characters are compared, so a longer name that begins this way is passed
	// to the effect too.
	auto* name = FCast<CmString> (element);
	if (!effect || !name || !name->text8 () || std::strncmp (name->text8 (), "MixConvertCR", 12) != 0)
		return nullptr;
	return effect->createSubView (element, description);
}

bool MixConvertController::queryFeature (const char8* name)
{
	if (!name || std::strncmp (name, "hasPreset#", 10) != 0)
		return false;
	// Skips whatever stands before the number, a minus sign included: "hasPreset#-2" reads as 2.
	// With no digit at all strtol gives 0, which is below the first preset and answers false.
	const char8* digits = name + 10;
	while (*digits && (*digits < '0' || *digits > '9'))
		digits++;
	const long number = std::strtol (digits, nullptr, 10);
	return number >= 1 && number <= kSlots;
}

const ASpeakerArrangement& MixConvertController::getInputArrangement () const
{
	KpxOpEffect* op = effect ? effect->getProcessOperator () : nullptr;
	const ASpeakerArrangement* input = op ? op->getInputConnection (0) : nullptr;
	return input ? *input : mixConvertStereo ();
}

const ASpeakerArrangement& MixConvertController::getOutputArrangement () const
{
	KpxOpEffect* op = effect ? effect->getProcessOperator () : nullptr;
	const ASpeakerArrangement* output = op ? op->getOutputConnection (0) : nullptr;
	return output ? *output : mixConvertStereo ();
}

// Tells the plug-in instance and the operator the same pair, so the two agree on the channel
// layout. It acts on whatever effect points to, which during selectPresetsForType is the temporary
// one.
void MixConvertController::setOperatorArrangements (const ASpeakerArrangement& input,
                                                    const ASpeakerArrangement& output)
{
	if (!effect)
		return;
	if (KpxAudioComponent* component = effect->getInstance ())
		component->setBusArrangement (input, output);
	if (KpxOpEffect* op = effect->getProcessOperator ())
		op->applyArrangements (input, output);
}

// Kept for loadAttributes, which compares it with the current input and rebuilds the slots when
// the speakers differ.
void MixConvertController::setReferenceArrangement (const ASpeakerArrangement& arrangement)
{
	reference->assign (arrangement);
}

void MixConvertController::clearSlots ()
{
	for (int32 i = 0; i < kSlots; i++)
	{
		slotStates[i]->clear ();
		outputTypes[i] = 0;
		presetNames[i].setText (String ());
	}
	// With no active slot the next applySelection skips its capture, so the effect's present state
	// is not written into a slot just cleared.
	activeSlot = -1;
}

//------------------------------------------------------------------------
// Slots
//------------------------------------------------------------------------

void MixConvertController::captureSlot (int32 index)
{
	if (!effect || index < 0 || index >= kSlots)
		return;
	FAttributes& state = *slotStates[index];
	// Cleared before the store is tried: if the effect fails to store, the slot is left empty, and
	// applySlot refuses it rather than restoring an outdated state.
	state.clear ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	if (!effect->storeComponentState (stream.get ()))
		return;
	// The memory stream's attribute form ("Data"), its bytes copied into the
	// slot: the stream's own form borrows them, and the stream goes now.
	state.putBinary ("Data", stream->getData (), static_cast<int32> (stream->getSize ()), true);
}

bool MixConvertController::applySlot (int32 index)
{
	if (!effect || index < 0 || index >= kSlots || mixConvertEmpty (slotStates[index]))
		return false;
	FAttributes& state = *slotStates[index];
	// Reading starts from the first attribute again, so the same slot can be applied repeatedly.
	state.resetCursors ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->loadAttributes (state);
	stream->rewind ();
	return effect->restoreComponentState (stream.get ());
}

void MixConvertController::applySelection ()
{
	const int32 w = presetSelect.getValue ();
	// Plain setValue, because a notifying change of a radio would come back through updateFrom as
	// a new selection.
	for (int32 i = 0; i < kSlots; i++)
		presetRadios[i].setValue (i == w ? 1 : 0);
	if (!effect)
		return;
	// The capture must precede applySlot, which overwrites the effect's state. Going from slot 0
	// to 2 saves the effect into 0, loads 2 and makes 2 active. Selecting the active slot again
	// captures nothing and reloads its stored state.
	if (activeSlot != w && activeSlot >= 0 && activeSlot < kSlots)
		captureSlot (activeSlot);
	// The result is ignored on purpose of the flow: an empty slot leaves the effect as it is,
	// still becomes active, and receives the effect's state when it is left.
	applySlot (w);
	activeSlot = w;
}

void MixConvertController::updateFrom (CmObject* sender, int32 message)
{
	// Messages from the effect are handled apart from those of the values. Message 2 drops the
	// borrowed pointer, so the destructor does not reach for the effect later.
	if (sender && sender == effect)
	{
		if (message == 1028 && effect->getProcessOperator ())
		{
			const int32 w = presetSelect.getValue ();
			const int32 type = getOutputArrangement ().getType ();
			// A name is filled in only where the type has changed and the slot has none, so an
			// existing name is kept. The new type is recorded after this test, which needs the old
			// one.
			if (type != outputTypes[w] && presetNames[w].getText ().isEmpty ())
				if (const char16* name = speakerArrangementName (type, false))
					presetNames[w].setText (String (name));
			outputTypes[w] = type;
			presetSelect.notifyChanged ();
		}
		else if (message == 2)
			detachEffect ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message != UValueFlags::kValueChanged)
	{
		FController::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	if (tag >= kPresetRadioTag && tag < kPresetRadioTag + kSlots)
		presetSelect.setValueAndNotify (tag - kPresetRadioTag);
	else if (tag == kPresetSelectTag)
	{
		// Inside the mixer's open/close of the selected channels (the event
		// state reads Option) a selection rebuilds the default slots for
		// the input instead of switching slots.
		UController* ui = UController::instance ();
		if (ui && ui->getEventStateValue () == kOpenCloseEventState && effect && effect->getProcessOperator ())
		{
			const int32 w = presetSelect.getValue ();
			for (int32 i = 0; i < kSlots; i++)
				presetRadios[i].setValue (i == w ? 1 : 0);
			// Must be reset before the call below: selectPresetsForType ends by notifying
			// presetSelect's target, this controller, and with the state still set that would
			// enter this branch again, without end.
			ui->setEventStateValue (0);
			selectPresetsForType (getInputArrangement ().getType (), true);
			return;
		}
		applySelection ();
	}
	else if (tag >= kOutArrSelectTag && tag < kOutArrSelectTag + kSlots)
	{
		// Skipped when the slot is already selected, as selecting it again would reload its stored
		// state over the arrangement just chosen.
		if (presetSelect.getValue () != tag - kOutArrSelectTag)
			presetSelect.setValueAndNotify (tag - kOutArrSelectTag);
	}
	else if (tag >= kPresetNameTag && tag < kPresetNameTag + kSlots && effect)
	{
		if (presetSelect.getValue () != tag - kPresetNameTag)
			presetSelect.setValueAndNotify (tag - kPresetNameTag);
	}
}

// Fills the slots from the set stored for the type, or with defaults when there is none or
// forceDefaults is set, and then has the selected slot applied.
void MixConvertController::selectPresetsForType (int32 type, bool forceDefaults)
{
	bool found = false;
	FPresetList* list = mixConvertPresets ();
	if (!forceDefaults && list)
	{
		const int32 entry = mixConvertFindEntry (list, type);
		auto* stored = entry >= 0 ? FCast<FAttributes> (list->getPresetObject (entry)) : nullptr;
		if (stored)
		{
			// The set belongs to the preset list and is read through its cursors, so they are
			// rewound before the walk and again after it for the next reader.
			stored->resetCursors ();
			String name;
			for (int32 j = 0; stored->nextString ("Preset Name", name); j++)
			{
				if (j >= kSlots)
					continue;
				slotStates[j]->clear ();
				if (IPtr<CmObject> object = IPtr<CmObject>::adopt (stored->nextObject ("Preset Attributes")))
					if (auto* set = FCast<FAttributes> (object.get ()))
					{
						slotStates[j]->release ();
						slotStates[j] = mixConvertCopy (set);
						presetNames[j].setText (name);
						// One state that can be read is enough to do without the defaults.
						found = true;
					}
			}
			stored->resetCursors ();
		}
	}
	if (!found)
	{
		// The defaults, made on a temporary instance of the converter.
		auto temporary = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect (nullptr));
		// If the converter cannot be loaded, no defaults are made and nothing is stored, but the
		// selection is still notified at the end.
		if (temporary->loadPlugin (Kpx::kMixConverterClassId, nullptr) && temporary->isPluginLoaded () &&
		    temporary->getProcessOperator ())
		{
			// captureSlot and setOperatorArrangements work on the effect member, so pointing it at
			// the temporary instance lets them build the defaults without disturbing the attached
			// effect. Nothing may leave this block before the member is put back, or it would
			// point at a released object.
			KpxCtrlInternalEffect* attached = std::exchange (effect, temporary.get ());
			const int32 d = type == 28 ? 15 : type;
			ASpeakerArrangement input;
			input.setType (d);
			const int32 n = input.countSpeakers ();
			int32 next = 0;
			// Sets the arrangements before capturing, so that the stored state describes this very
			// conversion, then moves on to the next slot.
			auto make = [&] (int32 outputType) {
				ASpeakerArrangement output;
				output.setType (outputType);
				setOperatorArrangements (input, output);
				captureSlot (next);
				outputTypes[next] = outputType;
				const char16* title = speakerArrangementName (outputType, false);
				presetNames[next].setText (String (title ? title : u""));
				next++;
			};
			// Slot 0 always keeps the input's own arrangement. Six speakers then give stereo in
			// slot 1 and mono in slot 2; two speakers give mono in slot 1; a single speaker adds
			// nothing.
			make (d);
			if (n > 2)
				make (ASpeakerArrangement::kStereo);
			if (n >= 2)
				make (ASpeakerArrangement::kMonoType);
			if (n > 6 && input.hasSpeaker (3))
				make (input.hasSpeaker (4) ? 15 : 14);
			// The remaining slots repeat slot 0 with an empty name, so they can be applied but
			// countNamedSlots stops before them.
			for (; next < kSlots; next++)
			{
				slotStates[next]->release ();
				slotStates[next] = mixConvertCopy (slotStates[0]);
				outputTypes[next] = outputTypes[0];
				presetNames[next].setText (String ());
			}
			effect = attached;
			temporary->unloadPlugin ();
			storePresetsForType (d);
		}
	}
	// The selection itself has not moved, but its slot has new contents; the notification makes
	// applySelection load them into the attached effect.
	presetSelect.notifyTarget ();
}

void MixConvertController::writePresetAttributes (FAttributes& attributes)
{
	// Writes one name and one state per slot, in slot order and under repeated keys. The readers
	// pair them by stepping through both keys together, so an empty slot must be written too.
	attributes.setInt ("Preset Count", kSlots);
	for (int32 i = 0; i < kSlots; i++)
	{
		String name (presetNames[i].getText ());
		// An unnamed slot is stored as a single space, which countNamedSlots also takes as no
		// name.
		if (name.isEmpty ())
			name.assign (" ");
		attributes.addString ("Preset Name", name.text16 ());
		attributes.appendObject ("Preset Attributes", mixConvertCopy (slotStates[i]), true);
	}
}

void MixConvertController::storePresetsForType (int32 type)
{
	FPresetList* list = mixConvertPresets ();
	if (!list)
		return;
	auto* set = new FAttributes;
	writePresetAttributes (*set);
	set->makeOwnedCopies ();
	// The old entry goes first, since a lookup returns the first match and would keep finding it.
	// The new one is named by the plain number, which mixConvertFindEntry parses back: type 5 is
	// stored as "5".
	const int32 entry = mixConvertFindEntry (list, type);
	if (entry >= 0)
		list->removePreset (entry);
	char name[16];
	std::snprintf (name, sizeof (name), "%d", static_cast<int> (type));
	list->addPreset (set, String (name).text16 (), true, -1);
}

// Counts up to the first unnamed slot, not all the named ones: names A, B, none, D give 2.
int32 MixConvertController::countNamedSlots ()
{
	int32 count = 0;
	for (int32 i = 0; i < kSlots; i++)
	{
		const String& name = presetNames[i].getText ();
		if (name.isEmpty () || name == String ("?") || name == String (" "))
			break;
		count++;
	}
	return count;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------

bool MixConvertController::storeAttributes (FAttributes& attributes)
{
	// A slot only has the state of its last capture, so later edits in the effect are fetched
	// before writing.
	if (effect)
		captureSlot (presetSelect.getValue ());
	writePresetAttributes (attributes);
	return true;
}

bool MixConvertController::loadAttributes (FAttributes& attributes)
{
	if (!effect || !effect->getProcessOperator ())
		return false;
	attributes.resetCursors ();
	ASpeakerArrangement input;
	// A copy, because the getter may return a reference into the operator whose arrangements are
	// set just below.
	input.assign (getInputArrangement ());
	// The stored states fit the reference arrangement. When the input has other speakers, or a
	// rebuild is asked for, they are passed over and the slots are filled for the current input
	// instead.
	const bool rebuildNow = rebuild || !mixConvertSameShape (input, *reference);
	setOperatorArrangements (input, input);
	String name;
	for (int32 i = 0; attributes.nextString ("Preset Name", name); i++)
	{
		if (i >= kSlots)
			continue;
		slotStates[i]->clear ();
		if (!rebuildNow)
		{
			if (IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.nextObject ("Preset Attributes")))
				if (auto* set = FCast<FAttributes> (object.get ()))
				{
					slotStates[i]->release ();
					slotStates[i] = mixConvertCopy (set);
				}
			if (!mixConvertEmpty (slotStates[i]))
			{
				presetSelect.setValue (i);
				if (i == 0)
				{
					applySlot (0);
					activeSlot = 0;
				}
				const int32 type = getOutputArrangement ().getType ();
				outputTypes[i] = type < 0 ? getInputArrangement ().getType () : type;
			}
			else
				outputTypes[i] = 0;
		}
		presetNames[i].setText (name);
	}
	// The rebuild looks for a stored set of this input type before making defaults, and its
	// notification applies the selected slot. Otherwise a silent change to 0 is enough, as slot 0
	// was applied in the loop if it held a state.
	if (rebuildNow)
		selectPresetsForType (getInputArrangement ().getType (), false);
	else
		presetSelect.setValue (0);
	return true;
}

bool MixConvertController::readLegacyPresets (FArchive& archive, const ASpeakerArrangement* referenceArrangement)
{
	FStream* stream = archive.getStream ();
	int32 unused = 0;
	int32 size = 0;
	if (stream && stream->readInt32 (unused) && stream->readInt32 (size) && size > 0)
	{
		// The entries (names and stored streams) are not taken: skip the block.
		const int64 start = stream->tell ();
		// Seeking to the end gives the stream's length, which caps the skip: from position 100 a
		// size of 50 in a stream of 120 bytes stops at 120, not 150.
		const int64 total = stream->seek (0, 2);
		stream->seek (std::min<int64> (start + size, total), 0);
	}
	if (effect && effect->getProcessOperator ())
	{
		ASpeakerArrangement input;
		input.assign (getInputArrangement ());
		setOperatorArrangements (input, input);
		// With no reference, or one whose speakers differ from the input, the defaults are made
		// anew even if the preset list has a set for this type; otherwise the slots stay and slot
		// 0 is selected without a notification.
		if (!referenceArrangement || !mixConvertSameShape (*referenceArrangement, input))
			selectPresetsForType (input.getType (), true);
		else
			presetSelect.setValue (0);
	}
	return true;
}

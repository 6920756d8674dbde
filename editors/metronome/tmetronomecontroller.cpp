/*
 * Backs the metronome's settings dialog. The dialog asks for values by name; each table value is
 * made on first request from one row of a table, filled from the "Metronome" settings group and
 * kept in a slot with the row's index. Changes to sound settings go to the audio click at once
 * through updateFrom, while the store is written only by apply, which then has the metronome read
 * it again. A close request writes back just the output names read at construction. Pre-roll and
 * post-roll values come from the transport device instead.
 */
#include "editors/metronome/tmetronomecontroller.h"

#include "editors/metronome/tmetronome.h"
#include "editors/transport/transportdevice.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "engine/record/kpxaudioclick.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/filesystemservices.h"
#include "storage/fnpath.h"
#include "transport/time/tmusicalvalues.h"
#include "ui/desktop/uwindow.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

MetaClass TMetronomeController::metaClass (
    "TMetronomeController", [] () -> FUnknown* { return static_cast<CmObject*> (new TMetronomeController); }, nullptr,
    &FController::metaClass, 0);

namespace {

constexpr const char8* kGroup = "Metronome";
// Stands in for an output name that is missing or empty in the store.
constexpr const char8* kNotConnected = "Not Connected";

// Decides which value class makeValue builds and how apply casts and writes it, so a new kind
// needs a case in makeValue and, unless it stores a plain integer, one in apply.
enum ValueKind
{
	kSwitch,
	kInteger,
	kPathText,
	kNameText,
	kButton,
	kRational,
	kList,
	kFloat,
};

// A row's index is also the index of its value in the controller's values array.
struct MetronomeValueSpec
{
	const char8* name;
	ValueKind kind;
	// updateFrom compares this with the controller's tag constants, so the numbers in the table
	// must agree with them.
	int32 tag;          // 0: the controller is not the value's target
	const char8* key;   // null: not stored; the numerator's key of a rational
	const char8* key2;  // the denominator's key of a rational
	// For a rational this is the numerator's default and fallback2 the denominator's. Path texts
	// and floats do not use it.
	int32 fallback;
	int32 fallback2;
	// Applied to kInteger rows only.
	int32 min, max;
};

// The order is the order apply writes the settings in.
const MetronomeValueSpec kMetronomeValues[] = {
    {"midiClick", kSwitch, 1001, "MidiClick", nullptr, 1, 0, 0, 1},
    {"audioClick", kSwitch, 1006, "AudioClick", nullptr, 1, 0, 0, 1},
    {"beep", kSwitch, 1007, "Beep", nullptr, 1, 0, 0, 1},
    {"beepVolume", kInteger, 1008, "BeepVolume", nullptr, 16383, 0, 0, 32767},
    {"beepVolumeHi", kInteger, 1023, "BeepVolumeHi", nullptr, 16383, 0, 0, 32767},
    {"beepPitchLo", kInteger, 1021, "BeepPitchLo", nullptr, 16383, 0, 0, 32767},
    {"beepPitchHi", kInteger, 1022, "BeepPitchHi", nullptr, 16383, 0, 0, 32767},
    {"custom", kSwitch, 1009, "CustomClick", nullptr, 0, 0, 0, 1},
    {"highSound", kPathText, 0, "HighSound", nullptr, 0, 0, 0, 0},
    {"highSoundDisp", kNameText, 0, nullptr, nullptr, 0, 0, 0, 0},
    {"highBrowse", kButton, 1010, nullptr, nullptr, 0, 0, 0, 1},
    {"highSoundVol", kInteger, 1011, "HighSoundVolume", nullptr, 16383, 0, 0, 32767},
    {"lowSound", kPathText, 0, "LowSound", nullptr, 0, 0, 0, 0},
    {"lowSoundDisp", kNameText, 0, nullptr, nullptr, 0, 0, 0, 0},
    {"lowBrowse", kButton, 1012, nullptr, nullptr, 0, 0, 0, 1},
    {"lowSoundVol", kInteger, 1013, "LowSoundVolume", nullptr, 16383, 0, 0, 32767},
    {"precount", kSwitch, 1014, "Precount", nullptr, 1, 0, 0, 1},
    {"precountBars", kInteger, 0, "PrecountBars", nullptr, 2, 0, 1, 16},
    {"useSignatureOption", kInteger, 1016, "UseSignatureOption", nullptr, 0, 0, 0, 2},
    {"useFixedSignature", kSwitch, 0, nullptr, nullptr, 0, 0, 0, 1},
    {"signature", kRational, 0, "SignatureN", "SignatureD", 4, 4, 0, 0},
    {"useCountBase", kSwitch, 1017, "UseCountBase", nullptr, 0, 0, 0, 1},
    {"countBase", kRational, 0, "CountBaseN", "CountBaseD", 1, 4, 0, 0},
    {"inPlay", kSwitch, 0, "InPlay", nullptr, 1, 0, 0, 1},
    {"inRecord", kSwitch, 0, "InRecord", nullptr, 1, 0, 0, 1},
    {"prerollClickMode", kSwitch, 1024, "prerollClickMode", nullptr, 0, 0, 0, 1},
    {"useHighBeep", kList, 0, "useHighBeep", nullptr, 0, 0, 0, 3},
    {"prerollClicks", kInteger, 0, "prerollClicks", nullptr, 3, 0, 1, 20},
    {"prerollInterval", kFloat, 0, "prerollInterval", nullptr, 0, 0, 0, 0},
};
// Rows index the values array directly, so a longer table would write past its end.
static_assert (std::size (kMetronomeValues) <= TMetronomeController::kValueCount);

// Disabled together while the pre-roll click mode is on. A name that is not in the table would be
// passed over without notice, because existing returns null for it.
const char8* const kCountInControls[] = {"precount", "precountBars", "useSignatureOption", "useFixedSignature",
                                         "useCountBase"};

// With create false the result can be null and reading leaves no empty group behind; the writers
// pass true.
FDefaults* metronomeSettings (bool create)
{
	return FDefaultPool::instance ().findGroup (kGroup, 0, create);
}

// The fallback is put in first and stands if there is no group. For a missing key this counts on
// getInt leaving the value alone.
int32 metronomeSetting (const char8* key, int32 fallback)
{
	int32 value = fallback;
	if (FDefaults* group = metronomeSettings (false))
		group->getInt (key, value);
	return value;
}

/** A stored text object (a path or a string), as text; empty when absent. */
String storedText (const char8* key)
{
	String text;
	FDefaults* group = metronomeSettings (false);
	CmObject* object = group ? group->getObject (key) : nullptr;
	// Either type of object is read; apply itself writes a CmString. An object of another type
	// gives an empty text.
	if (auto* path = FCast<FPath> (object))
		path->getFullPath (text);
	else if (auto* string = FCast<CmString> (object))
		text = *string;
	return text;
}

String nameWithoutExtension (const String& fullPath)
{
	String name;
	if (!fullPath.isEmpty ())
		FPath (fullPath, 0).getNameWithoutExtension (name, false);
	return name;
}

String storedOutputName (const char8* key)
{
	String text = storedText (key);
	if (text.isEmpty ())
		text = String (kNotConnected);
	return text;
}

} // namespace

TMetronomeController::TMetronomeController () : metronome (TMetronome::instance ())
{
	// The loaded names are kept beside the current ones because a close request stores the loaded
	// ones again.
	loadedOutputDevice = storedOutputName ("OutputDevice");
	loadedOutputPort = storedOutputName ("OutputPort");
	outputDevice = loadedOutputDevice;
	outputPort = loadedOutputPort;
}

// The copy shares the value objects instead of cloning them. Each one taken over gets a reference,
// since each controller's destructor releases what is in its slots.
TMetronomeController::TMetronomeController (const TMetronomeController& other)
    : FController (other), metronome (other.metronome), outputDevice (other.outputDevice),
      outputPort (other.outputPort), loadedOutputDevice (other.loadedOutputDevice),
      loadedOutputPort (other.loadedOutputPort)
{
	for (int32 i = 0; i < kValueCount; i++)
		if ((values[i] = other.values[i]))
			values[i]->addRef ();
}

TMetronomeController::~TMetronomeController ()
{
	for (UValue*& value : values)
		if (value)
		{
			// Someone else may still hold the value after the release, so it must first stop
			// pointing at this controller.
			value->setTarget (nullptr, 0, false);
			value->release ();
			value = nullptr;
		}
}

// Gives the table row of a name, which is also its slot, or -1 for null and unknown names.
int32 TMetronomeController::indexOf (const char8* name) const
{
	if (!name)
		return -1;
	for (int32 i = 0; i < (int32)std::size (kMetronomeValues); i++)
		if (std::strcmp (kMetronomeValues[i].name, name) == 0)
			return i;
	return -1;
}

// Never makes a value: null means an unknown name or one that was not asked for yet.
// updateEnabledStates depends on this, because it is called from makeValue and creating values
// there would recurse.
UValue* TMetronomeController::existing (const char8* name)
{
	const int32 index = indexOf (name);
	return index < 0 ? nullptr : values[index];
}

UValue* TMetronomeController::findValue (const char8* name)
{
	// The rolls are the transport device's: its pre- and post-roll times
	// and the switches that put them to use (the fields are enabled while
	// their switch is on).
	if (TransportDevice* transport = name ? TransportDevice::instance () : nullptr)
	{
		const std::pair<const char8*, int32> rolls[] = {{"preroll", TransportDevice::kPreRollTag},
		                                                {"postroll", TransportDevice::kPostRollTag},
		                                                {"usePreRoll", TransportDevice::kUsePreRollTag},
		                                                {"usePostRoll", TransportDevice::kUsePostRollTag}};
		for (const auto& [rollName, tag] : rolls)
			if (std::strcmp (name, rollName) == 0)
				return transport->getParameterValue (tag);
	}
	// Without a transport device the roll names get this far too and give null, as the table has
	// no rows for them.
	const int32 index = indexOf (name);
	if (index < 0)
		return nullptr;
	// Made once and kept, so asking again returns the same object with any unsaved change in it.
	// The controller keeps the reference; callers get a plain pointer.
	if (!values[index])
		values[index] = makeValue (index);
	return values[index];
}

// Expects a valid row whose slot is still empty, and returns a value with one reference that the
// slot takes over.
UValue* TMetronomeController::makeValue (int32 index)
{
	const MetronomeValueSpec& spec = kMetronomeValues[index];
	UValue* value = nullptr;
	switch (spec.kind)
	{
		case kSwitch:
		case kButton:
			value = new UValue;
			// Buttons have no key and start at their fallback of 0.
			value->setValue (spec.key ? metronomeSetting (spec.key, spec.fallback) : spec.fallback);
			break;
		case kInteger:
			// Typed counts outside the range are refused and told, not clamped.
			value = new UIntEntryValue (spec.min, spec.max, spec.fallback,
			                            std::strcmp (spec.name, "precountBars") == 0    ? u"the count-in"
			                            : std::strcmp (spec.name, "prerollClicks") == 0 ? u"the click count"
			                                                                             : nullptr);
			value->setValue (metronomeSetting (spec.key, spec.fallback));
			break;
		case kPathText:
			value = new UStringValue;
			static_cast<UStringValue*> (value)->setText (storedText (spec.key));
			value->setEnabled (false); // shown, not edited
			break;
		case kNameText:
		{
			// "highSoundDisp" shows the name of "highSound"'s stored path.
			const char8* key = std::strncmp (spec.name, "high", 4) == 0 ? "HighSound" : "LowSound";
			value = new UStringValue;
			static_cast<UStringValue*> (value)->setText (nameWithoutExtension (storedText (key)));
			break;
		}
		case kRational:
		{
			auto* signature = new TSignatureValue;
			// Numerator and denominator lie under separate keys, each with its own default, so 4/4
			// results when nothing is stored.
			signature->setRational (metronomeSetting (spec.key, spec.fallback), metronomeSetting (spec.key2, spec.fallback2));
			value = signature;
			break;
		}
		case kList:
		{
			static const char16* const entries[] = {u"Off", u"First Click", u"Last Click", u"First and Last Click",
			                                        nullptr};
			auto* list = new UStringListValue;
			// The position in the list is the number stored: 0 for "Off" up to 3 for "First and
			// Last Click". Reordering the entries would change the meaning of stored settings. The
			// null at the end stops the loop.
			for (const char16* const* entry = entries; *entry; entry++)
				list->appendString (getTranslatedLiteral (String (*entry).text8 ()));
			list->setValue (metronomeSetting (spec.key, spec.fallback));
			value = list;
			break;
		}
		case kFloat:
		{
			auto* interval = new UFloatValue (0.f, 60.f);
			// The default interval is set here; the table's integer fallback plays no part.
			double stored = 1.0;
			if (FDefaults* group = metronomeSettings (false))
				group->getFloat (spec.key, stored);
			interval->setFloat ((float)stored);
			value = interval;
			break;
		}
	}
	// The target comes after the stored value has been filled in, so the controller is not yet the
	// target while loading.
	if (spec.tag)
		value->setTarget (this, spec.tag, false);
	// Runs for the mode value as well as for the controls it governs, so the states come out right
	// whichever of them the dialog asks for first.
	if (spec.tag == kPrerollClickModeTag || std::find_if (std::begin (kCountInControls), std::end (kCountInControls),
	                                                      [&] (const char8* n) { return std::strcmp (n, spec.name) == 0; }) !=
	                                             std::end (kCountInControls))
	{
		// A count-in control made while the pre-roll click mode is on starts disabled.
		values[index] = value;
		// Finds values through their slots, which is why the slot was filled just above and not
		// left to findValue.
		updateEnabledStates ();
	}
	return value;
}

// Turns the metronome's level into a factor: 127 gives 1 and 64 about 0.504. Without a metronome
// the factor is 1, so the volumes pass unchanged.
double TMetronomeController::clickLevel () const
{
	return metronome ? (double)metronome->getClickLevel () / 127. : 1.;
}

void TMetronomeController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	int32 index = -1;
	// Testing value first matters: a null sender would otherwise match an empty slot.
	for (int32 i = 0; value && i < kValueCount; i++)
		if (values[i] == value)
			index = i;
	// Foreign senders and other kinds of message are the base class's business; changes handled
	// below are not passed on to it.
	if (index < 0 || message != UValueFlags::kValueChanged)
	{
		FController::updateFrom (sender, message);
		return;
	}
	KpxAudioClick* click = KpxAudioClick::instance ();
	// Volumes and pitches run from 0 to 32767, so the default of 16383 becomes roughly 0.5.
	// Volumes are also multiplied by the click level, pitches are not.
	const double normalised = (double)value->getValue () / 32767.;
	const double level = clickLevel ();
	switch (kMetronomeValues[index].tag)
	{
		// "beep" and "custom" set the same flag in opposite senses: beep on turns samples off,
		// custom on turns them on. Whichever changed last decides.
		case kBeepTag:
			if (click)
				click->setUseSamples (value->getValue () == 0);
			break;
		case kCustomTag:
			if (click)
				click->setUseSamples (value->getValue () != 0);
			break;
		case kBeepVolumeTag:
			if (click)
				click->setNormalLevel (normalised * level);
			break;
		case kBeepVolumeHiTag:
			if (click)
				click->setAccentLevel (normalised * level);
			break;
		case kBeepPitchLoTag:
			if (click)
				click->setNormalPitch (normalised);
			break;
		case kBeepPitchHiTag:
			if (click)
				click->setAccentPitch (normalised);
			break;
		case kHighSoundVolTag:
		case kLowSoundVolTag:
			// The click keeps one level per click (accented and normal) for
			// beeps and sounds alike: the sound volume sets it while sounds play.
			if (click && metronomeSetting ("CustomClick", 0))
				kMetronomeValues[index].tag == kHighSoundVolTag ? (void)click->setAccentLevel (normalised * level)
				                                                 : (void)click->setNormalLevel (normalised * level);
			break;
		case kHighBrowseTag:
			browse (true);
			break;
		case kLowBrowseTag:
			browse (false);
			break;
		case kPrerollClickModeTag:
			updateEnabledStates ();
			break;
		// The other tagged values, such as "midiClick" or "precount", have no immediate effect and
		// reach the metronome through apply.
		default:
			break;
	}
}

// If the mode value was never made, the mode counts as off and the controls are enabled. Controls
// not made yet are skipped; makeValue calls this again when they are.
void TMetronomeController::updateEnabledStates ()
{
	UValue* mode = existing ("prerollClickMode");
	const bool enabled = !(mode && mode->getValue () != 0);
	for (const char8* name : kCountInControls)
		if (UValue* value = existing (name))
			value->setEnabled (enabled);
}

// The selector opens in the folder remembered under "Media Path", the key browse stores to. The
// caller takes over the returned reference, and null means that nothing was chosen.
FNPath* TMetronomeController::chooseSoundFile ()
{
	auto start = IPtr<FNPath>::adopt (new FNPath);
	start->loadDefaultPath ("Media Path");
	return runFileSelector (getTranslatedLiteral ("Choose Metronome Sound"), nullptr, 0, start.get (), nullptr, nullptr);
}

void TMetronomeController::browse (bool high)
{
	FNPath* chosen = chooseSoundFile ();
	if (!chosen)
		return;
	// Adopting the path releases it when the function ends.
	auto hold = IPtr<FNPath>::adopt (chosen);
	chosen->storeDefaultPath ("Media Path");
	soundChosen (high, *chosen);
}

// Needs both text values of the sound to exist, otherwise not even the sample is loaded. The new
// sound is heard at once, but its path reaches the store only with apply.
void TMetronomeController::soundChosen (bool high, const FPath& path)
{
	auto* full = FCast<UStringValue> (existing (high ? "highSound" : "lowSound"));
	auto* shown = FCast<UStringValue> (existing (high ? "highSoundDisp" : "lowSoundDisp"));
	if (!full || !shown)
		return;
	String text;
	path.getFullPath (text);
	full->setText (text);
	shown->setText (nameWithoutExtension (text));
	if (KpxAudioClick* click = KpxAudioClick::instance ())
	{
		// The path is const here, so the loaders get the address of a local copy.
		FPath copy (path);
		high ? (void)click->loadAccentSample (&copy) : (void)click->loadNormalSample (&copy);
	}
}

// Writes the values that were made to the store, in table order, then has the metronome reload.
// Most settings whose value was never asked for keep what is stored.
void TMetronomeController::apply ()
{
	FDefaults* group = metronomeSettings (true);
	for (int32 i = 0; i < (int32)std::size (kMetronomeValues); i++)
	{
		const MetronomeValueSpec& spec = kMetronomeValues[i];
		UValue* value = values[i];
		// Buttons, display names and "useFixedSignature" have no key and exist only in the dialog.
		if (!spec.key)
			continue;
		if (!value)
		{
			// These two are written whether or not the dialog showed them.
			if (spec.tag == kUseSignatureOptionTag || spec.tag == kPrerollClickModeTag)
				group->setInt (spec.key, 0);
			continue;
		}
		switch (spec.kind)
		{
			case kPathText:
				// Stored as a string object, which storedText reads back as well as a path object.
				group->setObject (spec.key, new CmString (static_cast<UStringValue*> (value)->getText ()));
				break;
			case kRational:
			{
				int32 n = 0;
				int32 d = 0;
				static_cast<URationalValue*> (value)->getRational (&n, &d);
				group->setInt (spec.key, n);
				group->setInt (spec.key2, d);
				break;
			}
			case kFloat:
				group->setFloat (spec.key, (double)static_cast<UFloatValue*> (value)->getFloat ());
				break;
			default:
				// Switches, plain integers and the list, whose value is the index of the chosen
				// entry.
				group->setInt (spec.key, value->getValue ());
				break;
		}
	}
	updateEnabledStates ();
	// Has to follow the writes, because resetDevice takes its settings from the store.
	if (metronome)
		metronome->resetDevice ();
}

// Reacts to three messages and then passes every message, null included, to the base class, whose
// result is returned.
int32 TMetronomeController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("Before Open"))
	{
		// A message without a window leaves the remembered one as it was.
		if (auto* w = FCast<UWindow> (asCmObject (message->getObject ("Window"))))
			window = w;
		updateEnabledStates ();
	}
	else if (message && message->hasId ("MsgCloseRequest"))
	{
		if (auto* w = FCast<UWindow> (asCmObject (message->getObject ("Window"))))
			window = w;
		// Closing stores the output names only. Other edits that were not applied stay out of the
		// store.
		FDefaults* group = metronomeSettings (true);
		group->setObject ("OutputDevice", new CmString (loadedOutputDevice));
		group->setObject ("OutputPort", new CmString (loadedOutputPort));
		if (metronome)
			metronome->resetDevice ();
	}
	else if (message && message->hasId ("modal apply"))
		apply ();
	return FController::handleControllerMessage (message);
}

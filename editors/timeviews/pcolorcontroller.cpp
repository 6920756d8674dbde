/*
 * Builds the colour sets on demand and hands out borrowed pointers to them. Start-up reads the
 * factory colours and puts each set the settings lack into the settings group; the getters then go
 * through one lookup that prefers the root's own set and otherwise shares the settings set with
 * the root. One process-wide state holds the controller, the factory colours and the started flag,
 * so a getter has to pass through instance () before it reads the settings. Nothing here takes a
 * lock.
 */
#include "editors/timeviews/pcolorcontroller.h"

#include "components/fdefaults.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "model/root/mroot.h"
#include "ui/graphics/ucolorset.h"
#include "ui/skins/skinresources.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

DEFINE_ABSTRACT_FCLASS (PColorController, &CmObject::metaClass, 1);

namespace
{

// The standard colours: five hue groups of six shades each.
constexpr uint32 kStandardColors[30] = {
    0x5A5A00, 0x8C8C00, 0xBEBE00, 0xFFFF00, 0xFFFF64, 0xFFFFC8, // yellow
    0x005A00, 0x008C00, 0x00BE00, 0x00FF00, 0x64FF64, 0xC8FFC8, // green
    0x5A0000, 0x8C0000, 0xBE0000, 0xFF0000, 0xFF6464, 0xFFC8C8, // red
    0x5A005A, 0x8C008C, 0xBE00BE, 0xFF00FF, 0xFF64FF, 0xFFC8FF, // magenta
    0x00005A, 0x00008C, 0x0000BE, 0x0000FF, 0x6464FF, 0xC8C8FF, // blue
};

struct ControllerState
{
	IPtr<PColorController> controller;
	IPtr<DefaultColors> defaults;
	bool started = false;
};

ControllerState& state ()
{
	static ControllerState held;
	return held;
}

FDefaults* settingsGroup (bool create)
{
	return FDefaultPool::instance ().findGroup (PColorController::kSettingsGroup, 0, create);
}

/** The settings set of that name; a value of another class counts as none. */
UColorSet* settingsSet (const char8* name)
{
	FDefaults* group = settingsGroup (true);
	return group ? FCast<UColorSet> (group->getObject (name, UColorSet::kFClassName)) : nullptr;
}

UColorSet* rootSet (MRoot* root, uint32 key, const char8* name)
{
	// Called for its side effect too: the first call runs startup (), which fills the settings
	// that settingsSet () reads below.
	if (!PColorController::instance ())
		return nullptr;
	if (root)
		if (auto* held = FCast<UColorSet> (root->getObject (key)))
			return held;
	// Reached without a root, or when the root's value is absent or of another class; such a value
	// is then replaced by the settings set.
	UColorSet* settings = settingsSet (name);
	if (root && settings)
		root->setAttributeObject (key, settings, 2); // shared: the root holds a reference
	return settings;
}

UColorSet* newNamedSet (const char8* name)
{
	// A named local, because text16 () points into it and the text must last through the
	// constructor call.
	const String wide (name);
	return new UColorSet (wide.text16 ());
}

// Names count from 1 while indexes count from 0: index 0 becomes "Color 1", index 15 "Color 16".
void addNumbered (UColorSet& set, const DefaultColors& colors)
{
	for (int32 i = 0; i < colors.size (); i++)
	{
		String entry;
		entry.format ("Color %d", int (i + 1));
		set.addColor (entry, colors.getColor (i));
	}
}

// Made when the skin is there; our skin loads on a thread of its own, so
// otherwise the first getter makes the sets.
OneTimeProcedure colorControllerStartup (
    true, [] () { return UIWizard::current ().getDescription () ? PColorController::startup () : true; },
    "PColorController", 50);
OneTimeProcedure colorControllerShutdown (false, [] () { return PColorController::shutdown (); },
                                          "PColorController", 50);

} // namespace

//------------------------------------------------------------------------
// DefaultColors
//------------------------------------------------------------------------
DefaultColors::DefaultColors (const char8* collectionName) : CmArray (0, 10)
{
	ownership = kOwns;
	UIDescription* skin = UIWizard::current ().getDescription ();
	UPropertyCollection* collection =
	    skin && collectionName ? skin->getPropertyCollection (collectionName) : nullptr;
	// Text that is no colour becomes this fallback and keeps its place, but a null value is
	// skipped and later ones move up: "#FF0000", null, "#00FF00" gives two entries, green at index
	// 1.
	const UColor fallback (kFallbackARGB);
	for (int32 i = 0, n = collection ? collection->count () : 0; i < n; i++)
		if (const char8* value = collection->getValueAt (i))
			add (new UColor (value, fallback));
	if (size () == 0)
		addGenerated ();
}

DefaultColors::DefaultColors (const char8* const* values, int32 count) : CmArray (0, 10)
{
	ownership = kOwns;
	const UColor fallback (kFallbackARGB);
	for (int32 i = 0; values && i < count; i++)
		if (values[i])
			add (new UColor (values[i], fallback));
	if (size () == 0)
		addGenerated ();
}

void DefaultColors::addGenerated ()
{
	for (int32 i = 0; i < kGeneratedCount; i++)
	{
		auto* colour = new UColor (0xFF000000u);
		// i = 11 gives hue 242, the last within 255; i = 12 gives 264, the first to wrap.
		colour->setHueSatLum (i * 22, 50, 50); // hues past 255 wrap on the setter's scale
		add (colour);
	}
}

// Returns a copy. An index outside the list, such as -1 or 16 of 16, also ends at the fallback.
UColor DefaultColors::getColor (int32 index) const
{
	if (auto* colour = FCast<UColor> (at (index)))
		return *colour;
	return UColor (kFallbackARGB);
}

//------------------------------------------------------------------------
// PColorController
//------------------------------------------------------------------------
PColorController::PColorController (const PColorController& other)
: CmObject (other), kept (other.kept), standardColors (other.standardColors)
{
}

PColorController::~PColorController () = default;

UColorSet* PColorController::getStandardColorSet ()
{
	if (!standardColors)
	{
		standardColors = IPtr<UColorSet>::adopt (new UColorSet (u"Standard Colors"));
		standardColors->deferChanges (true);
		// The table holds plain RGB, so the OR makes the entries opaque: index 15 (third group,
		// fourth shade) is 0xFF0000 and becomes 0xFFFF0000.
		for (uint32 rgb : kStandardColors)
			standardColors->addColor (String (), UColor (0xFF000000u | rgb));
		standardColors->setFixedSize (true);
		standardColors->deferChanges (false);
	}
	// Borrowed. A copy of the controller made after this call shares the set; one made before
	// builds its own.
	return standardColors.get ();
}

PColorController* PColorController::instance ()
{
	if (!state ().started)
		startup ();
	return state ().controller.get ();
}

// Unlike instance (), this only reads the state and starts nothing.
DefaultColors* PColorController::getDefaultColors ()
{
	return state ().defaults.get ();
}

bool PColorController::startup ()
{
	ControllerState& held = state ();
	held.defaults = IPtr<DefaultColors>::adopt (new DefaultColors ("ProjectEventColors"));
	held.controller = IPtr<PColorController>::adopt (new PColorController);
	held.started = true;

	FDefaults* group = settingsGroup (true);
	// The controller and the default colours exist by now, so instance () still answers without
	// settings.
	if (!group)
		return true;
	// The order matters: the first four take the project colours, and index 4 must stay the note
	// expression set, which has a collection of its own.
	const char8* const names[] = {kEventColors, kScoreColors, kSymbolColors, kSoundSlotColors, kNoteExpressionColors};
	// An entry left null means the settings already hold that set, so the loops below pass over
	// it.
	UColorSet* made[5] = {};
	for (int32 i = 0; i < 5; i++)
		if (!FCast<UColorSet> (group->getObject (names[i], UColorSet::kFClassName)))
			made[i] = newNamedSet (names[i]);
	for (int32 i = 0; i < 4; i++)
		if (made[i])
			addNumbered (*made[i], *held.defaults);
	if (made[4])
		addNumbered (*made[4], DefaultColors ("NoteExpressionColors"));
	for (int32 i = 0; i < 5; i++)
		if (made[i])
		{
			// Must follow the filling above, so that the stored defaults contain the colours.
			made[i]->storeAsDefault ();
			group->setObject (names[i], made[i]); // the group owns it
		}
	return true;
}

bool PColorController::shutdown ()
{
	// Sets in the settings group are not touched here.
	ControllerState& held = state ();
	held.controller.reset ();
	held.defaults.reset ();
	held.started = false;
	return true;
}

//------------------------------------------------------------------------
// Getters
//------------------------------------------------------------------------
UColorSet* getEventColorSet (MRoot* root)
{
	// The key and the name belong together; stored projects find their set by the key, so changing
	// it would leave theirs unfound.
	return rootSet (root, PColorController::kEventColorKey, PColorController::kEventColors);
}

UColorSet* getScoreColorSet (MRoot* root)
{
	return rootSet (root, PColorController::kScoreColorKey, PColorController::kScoreColors);
}

UColorSet* getSoundSlotColorSet (MRoot* root)
{
	return rootSet (root, PColorController::kSoundSlotColorKey, PColorController::kSoundSlotColors);
}

UColorSet* getNoteExpressionColorSet (MRoot* root)
{
	return rootSet (root, PColorController::kNoteExpressionColorKey, PColorController::kNoteExpressionColors);
}

UColorSet* getSymbolColorSet ()
{
	// There is no root key for this set, so projects share the one in the settings.
	return PColorController::instance () ? settingsSet (PColorController::kSymbolColors) : nullptr;
}

#include "model/tempo/pmarkerattributes.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fvariant.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmarkertrackhelpers.h"
#include "model/tempo/muserattributecommands.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "objects/archivestring.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "values/ucolumnlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

DEFINE_FCLASS (PMarkerAttributeDef, &CmObject::metaClass, 0);

// Two FUnknown bases: the records hand out the FObject.
MetaClass PMarkerAttributeSettings::metaClass (
    "PMarkerAttributeSettings", [] () -> FUnknown* { return static_cast<FObject*> (new PMarkerAttributeSettings); },
    nullptr, &CmObject::metaClass, 1);
MetaClass PUserAttributeSettingsAccessor::metaClass (
    "PUserAttributeSettingsAccessor",
    [] () -> FUnknown* { return static_cast<FObject*> (new PUserAttributeSettingsAccessor); }, nullptr,
    &CmObject::metaClass, 0);

namespace
{

// Made by the class ID of its interface, handed out as that interface.
MetaClass userAttributeAccessorById (
    nullptr,
    [] () -> FUnknown* {
	    return static_cast<IUserAttributeSettingsAccessor*> (new PUserAttributeSettingsAccessor);
    },
    reinterpret_cast<const char*> (IUserAttributeSettingsAccessor::iid.toTUID ()), nullptr, 0);

struct BuiltInAttribute
{
	const char8* key;
	const char16* name;
	int32 type;
};

constexpr BuiltInAttribute kBuiltIns[PMarkerAttributeSettings::kBuiltInCount] = {
    {"STR_MAComment", u"Comment", kMarkerAttributeText},
    {"STR_MAScriptNote", u"Script Note", kMarkerAttributeText},
    {"STR_MASceneNo", u"Scene No.", kMarkerAttributeText},
    {"STR_MASceneLocalization", u"Scene Localization", kMarkerAttributeText},
    {"STR_MAReel", u"Reel", kMarkerAttributeText},
    {"BOL_MARecDone", u"Rec Done", kMarkerAttributeYesNo},
    {"STR_MATakeNo", u"Take No.", kMarkerAttributeText},
    {"STR_MACharacter", u"Character", kMarkerAttributeText},
    {"STR_MAActorsName", u"Actor's Name", kMarkerAttributeText},
    {"STR_MADialog", u"Dialog", kMarkerAttributeText},
    {"STR_MADialogTranslation1", u"Dialog Translation 1", kMarkerAttributeText},
    {"STR_MADialogTranslation2", u"Dialog Translation 2", kMarkerAttributeText},
    {"STR_MASheetId", u"Sheet ID", kMarkerAttributeText},
    {"STR_MAQuality", u"Quality", kMarkerAttributeText},
    {"BOL_MADeNoiseReq", u"Denoise Required", kMarkerAttributeYesNo},
    {"BOL_MAADRReq", u"ADR Required", kMarkerAttributeYesNo},
    {"STR_MAFoleyCategory", u"Foley Category", kMarkerAttributeText},
    {"STR_MAShoeType", u"Shoe Type", kMarkerAttributeText},
    {"STR_MASurfacetype", u"Surface Type", kMarkerAttributeText},
    {"STR_MAClothType", u"Cloth Type", kMarkerAttributeText},
    {"STR_MAPropType", u"Prop Type", kMarkerAttributeText},
    {"STR_MAGender", u"Gender", kMarkerAttributeText},
    {"STR_MASFXCategory", u"SFX Category", kMarkerAttributeText},
    {"BOL_MAReplacementOfPFX", u"Replacement of PFX", kMarkerAttributeYesNo},
    {"BOL_MAadditionToPFX", u"Addition to PFX", kMarkerAttributeYesNo},
    {"BOL_MAMETrackOnly", u"M&E Track only", kMarkerAttributeYesNo},
    {"STR_MABGCategory", u"BG Category", kMarkerAttributeText},
};

constexpr const char8* kCategoryKeys[] = {"General", "ADR", "Dialog Spotting", "Foley", "SFX", "Background",
                                          "User Defined"};
constexpr const char16* kCategoryTitles[] = {u"General", u"ADR", u"Dialog Spotting", u"Foley", u"SFX",
                                             u"Background", u"User Defined"};
constexpr int32 kCategoryCount = 7;

// The first index of each category after 0.
constexpr int32 kCategoryStarts[] = {6, 13, 16, 22, 26, 27};

constexpr const char8* kUserPrefix = "User:";

FDefaults* settingsGroup (bool create)
{
	return FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, create);
}

bool sameIdString (PMarkerAttributeDef* def, const char8* idString)
{
	return def && idString && std::strcmp (def->getIDString (), idString) == 0;
}

} // namespace

const char16* markerAttributeTypeName (int32 type)
{
	switch (type)
	{
	case kMarkerAttributeInvalid: return translateSourceText (u"Invalid");
	case kMarkerAttributeText: return translateSourceText (u"Text");
	case kMarkerAttributeNumber: return translateSourceText (u"Number");
	case kMarkerAttributeYesNo: return translateSourceText (u"Yes/No");
	default: return nullptr;
	}
}

// ---- PMarkerAttributeDef ----

PMarkerAttributeDef::PMarkerAttributeDef () : name (u"New Attribute"), idString ("INVALID_ID_STRING") {}

PMarkerAttributeDef::PMarkerAttributeDef (const char16* name, int32 type, int32 userNumber) : type (type)
{
	setName (name);
	char8 text[32];
	std::snprintf (text, sizeof (text), "User:%i", userNumber);
	idString.assign (text);
}

PMarkerAttributeDef::PMarkerAttributeDef (const char16* name, int32 type, const char8* key) : type (type)
{
	setName (name);
	if (key && std::strcmp (key, kUserPrefix) == 0)
		idString.assign (key);
	else
	{
		idString.assign (kUserPrefix);
		idString.append (key ? key : "");
	}
}

const char8* PMarkerAttributeDef::getIDString ()
{
	if (idString.isWide ())
		idString.toMultiByte ();
	const char8* text = idString.text8 ();
	return text ? text : "";
}

int32 PMarkerAttributeDef::getUserNumber ()
{
	const char8* text = getIDString ();
	if (std::strncmp (text, kUserPrefix, 5) != 0 || text[5] < '0' || text[5] > '9')
		return 0;
	char8* end = nullptr;
	const long number = std::strtol (text + 5, &end, 10);
	return end && *end == 0 && number > 0 && number < 0x7FFFFFFF ? (int32)number : 0;
}

bool PMarkerAttributeDef::store (FArchive& archive)
{
	return archive.getStream ()->writeInt32 (type) && writeStringToArchive (name, archive) &&
	       writeStringToArchive (idString, archive) && archive.checkStatus () == 0;
}

bool PMarkerAttributeDef::load (FArchive& archive)
{
	int32 storedType = 0;
	String storedName, storedId;
	if (!archive.getStream ()->readInt32 (storedType) || !readStringFromArchive (storedName, archive) ||
	    !readStringFromArchive (storedId, archive))
		return false;
	type = storedType;
	name = storedName;
	idString = storedId;
	return archive.checkStatus () == 0;
}

bool PMarkerAttributeDef::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Type", type);
	attributes.setString ("Name", name);
	attributes.setString ("IDString", idString);
	return true;
}

bool PMarkerAttributeDef::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("Type", type);
	attributes.getString ("Name", name);
	attributes.getString ("IDString", idString);
	return true;
}

// ---- PMarkerAttributeSettings ----

PMarkerAttributeSettings::PMarkerAttributeSettings (MRoot* root) : root (root)
{
	definitions.reserve (kBuiltInCount + 10);
	for (const BuiltInAttribute& b : kBuiltIns)
		definitions.push_back (IPtr<PMarkerAttributeDef>::adopt (new PMarkerAttributeDef (b.name, b.type, b.key)));
	restoreUserAttributeDefaults (false);
	loadColumnDefaults ();
}

PMarkerAttributeSettings::PMarkerAttributeSettings (const PMarkerAttributeSettings& other)
: CmObject (other), IUserAttributeSettings (), viewOptions (other.viewOptions), lastUserNumber (other.lastUserNumber),
  root (other.root)
{
	for (const IPtr<PMarkerAttributeDef>& def : other.definitions)
		definitions.push_back (IPtr<PMarkerAttributeDef>::adopt (new PMarkerAttributeDef (*def)));
}

PMarkerAttributeSettings::~PMarkerAttributeSettings ()
{
	storeColumnDefaults ();
}

tresult PMarkerAttributeSettings::queryInterface (const TUID _iid, void** obj)
{
	if (IUserAttributeSettings::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IUserAttributeSettings*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

PMarkerAttributeDef* PMarkerAttributeSettings::definitionAt (int32 index) const
{
	return index >= 0 && index < (int32)definitions.size () ? definitions[(size_t)index].get () : nullptr;
}

const char8* PMarkerAttributeSettings::getIDString (int32 index)
{
	PMarkerAttributeDef* def = definitionAt (index);
	return def ? def->getIDString () : nullptr;
}

int32 PMarkerAttributeSettings::getCategory (int32 index)
{
	if (!definitionAt (index))
		return -1;
	int32 category = 0;
	while (category < 6 && index >= kCategoryStarts[category])
		category++;
	return category;
}

int32 PMarkerAttributeSettings::getType (int32 index)
{
	PMarkerAttributeDef* def = definitionAt (index);
	return def ? def->getType () : -1;
}

const char16* PMarkerAttributeSettings::getName (int32 index)
{
	PMarkerAttributeDef* def = definitionAt (index);
	if (!def)
		return nullptr;
	return index < kBuiltInCount ? translateSourceText (def->getName ().text16 ()) : def->getName ().text16 ();
}

const char16* PMarkerAttributeSettings::getCategoryTitle (int32 category)
{
	return category >= 0 && category < kCategoryCount ? translateSourceText (kCategoryTitles[category]) : nullptr;
}

const char8* PMarkerAttributeSettings::getCategoryKey (int32 category)
{
	return category >= 0 && category < kCategoryCount ? kCategoryKeys[category] : nullptr;
}

int32 PMarkerAttributeSettings::countAttributes (bool userOnly) const
{
	const int32 n = (int32)definitions.size ();
	return userOnly ? n - kBuiltInCount : n;
}

const char8* PMarkerAttributeSettings::getIDStringAt (int32 index, bool userOnly)
{
	return getIDString (userOnly ? index + kBuiltInCount : index);
}

PMarkerAttributeDef* PMarkerAttributeSettings::findDefinition (const char8* idString, bool userOnly)
{
	const int32 index = idString ? indexOf (idString) : -1;
	return index >= (userOnly ? kBuiltInCount : 0) ? definitionAt (index) : nullptr;
}

int32 PMarkerAttributeSettings::indexOf (const char8* idString)
{
	for (size_t i = 0; idString && i < definitions.size (); i++)
		if (sameIdString (definitions[i].get (), idString))
			return (int32)i;
	return -1;
}

int32 PMarkerAttributeSettings::getTypeOf (const char8* idString)
{
	PMarkerAttributeDef* def = findDefinition (idString, false);
	return def ? def->getType () : -1;
}

const char16* PMarkerAttributeSettings::getNameOf (const char8* idString)
{
	PMarkerAttributeDef* def = findDefinition (idString, false);
	return def ? def->getName ().text16 () : nullptr;
}

const char8* PMarkerAttributeSettings::findIDString (const char16* name, int32 type, bool userOnly)
{
	if (!name)
		return nullptr;
	const ConstString wanted (name);
	for (size_t i = userOnly ? kBuiltInCount : 0; i < definitions.size (); i++)
		if (definitions[i]->getType () == type && definitions[i]->getName () == wanted)
			return definitions[i]->getIDString ();
	return nullptr;
}

// ---- user attributes ----

const char8* PMarkerAttributeSettings::addUserAttribute (const char16* name, int32 type)
{
	if (name && containsNameAndType (name, type))
		return nullptr;
	lastUserNumber++;
	auto def = IPtr<PMarkerAttributeDef>::adopt (new PMarkerAttributeDef (name ? name : u"", type, lastUserNumber));
	definitions.push_back (def);
	if (viewOptions)
		viewOptions->addVisibleAttributeColumns (def->getName ().text16 (), type);
	return def->getIDString ();
}

namespace
{

// An entry's value as stored (a text copied wide and owned); false for an
// absent entry or one of another kind. The value was cleared by the caller.
bool markerEntryRawValue (FStringIDAttribute* entry, FVariant& value)
{
	if (!entry)
		return false;
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger: value = FVariant (entry->getInt ()); return true;
	case FAttributeValue::kFloat: value = FVariant (entry->getFloat ()); return true;
	case FAttributeValue::kText:
	{
		String text;
		if (entry->isText16 ())
			text.assign (entry->getText16 ());
		else
			text.assign (entry->getText8 ());
		text.toWideString ();
		const char16* chars = text.text16 () ? text.text16 () : u"";
		const size_t n = std::char_traits<char16>::length (chars);
		auto* copy = static_cast<char16*> (std::malloc ((n + 1) * sizeof (char16)));
		std::memcpy (copy, chars, (n + 1) * sizeof (char16));
		value.type = FVariant::kString16 | FVariant::kOwner;
		value.string16 = copy;
		return true;
	}
	default: return false;
	}
}

} // namespace

bool PMarkerAttributeSettings::removeUserAttribute (const char8* idString, MRemoveUserAttributeCommand* command)
{
	if (!idString)
		return false;
	const int32 index = indexOf (idString);
	if (index < kBuiltInCount)
		return false;
	// The definition's own text: idString may be it.
	const String key (idString);
	if (root)
	{
		std::vector<MMarkerTrackEvent*> tracks;
		collectMarkerTracks (root, tracks);
		// The current marker track too while it is hidden (not in the track list).
		if (auto* current = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		    current && std::find (tracks.begin (), tracks.end (), current) == tracks.end ())
			tracks.push_back (current);
		std::vector<MMarkerEvent*> markers;
		for (MMarkerTrackEvent* track : tracks)
			collectMarkers (track, markers);
		if (command)
			command->reserveValues ((int32)markers.size ());
		// One pass over each marker's entries finds the value, hands it to
		// the command and removes it, as the set's own removal would.
		for (MMarkerEvent* marker : markers)
		{
			FAttributes* set = marker->getUserAttributes ();
			CmArray* entries = set ? set->getValues () : nullptr;
			const int32 count = entries ? entries->size () : 0;
			for (int32 i = 0; i < count; i++)
			{
				auto* entry = static_cast<FStringIDAttribute*> (entries->at (i));
				if (!entry->matches (key.text8 ()))
					continue;
				if (command)
				{
					// As stored: undo puts back exactly what was there.
					FVariant value;
					markerEntryRawValue (entry, value);
					command->takeValue (marker, value);
				}
				entries->removeAt (i);
				break;
			}
		}
	}
	definitions.erase (definitions.begin () + index);
	if (viewOptions)
		viewOptions->removeAttributeColumns (index);
	return true;
}

bool PMarkerAttributeSettings::renameUserAttribute (const char8* idString, const char16* newName)
{
	PMarkerAttributeDef* def = newName ? findDefinition (idString, true) : nullptr;
	if (!def || containsNameAndType (newName, def->getType ()))
		return false;
	def->setName (newName);
	if (viewOptions)
		viewOptions->setAttributeColumnTitle (indexOf (def->getIDString ()), newName);
	return true;
}

bool PMarkerAttributeSettings::setUserAttributeType (const char8* idString, int32 newType)
{
	if (newType < kMarkerAttributeText || newType > kMarkerAttributeYesNo)
		return false;
	PMarkerAttributeDef* def = findDefinition (idString, true);
	if (!def || containsNameAndType (def->getName ().text16 (), newType))
		return false;
	def->setType (newType);
	if (viewOptions)
		viewOptions->announceChange ();
	return true;
}

void PMarkerAttributeSettings::makeUniqueName (String& name)
{
	const String given (name);
	String candidate (given);
	auto taken = [this] (const String& text) {
		for (const IPtr<PMarkerAttributeDef>& def : definitions)
			if (def->getName () == text)
				return true;
		return false;
	};
	for (int32 counter = 2; taken (candidate) && counter < 0x7FFFFFFF; counter++)
	{
		candidate = given;
		char8 suffix[24];
		std::snprintf (suffix, sizeof (suffix), " - %i", counter);
		candidate.append (suffix);
	}
	name = candidate;
}

void PMarkerAttributeSettings::storeUserAttributeDefaults ()
{
	FDefaults* group = settingsGroup (true);
	if (!group)
		return;
	auto* list = new CmLinkedList;
	list->ownership = CmContainer::kShares;
	for (size_t i = kBuiltInCount; i < definitions.size (); i++)
		list->append (definitions[i].get ());
	group->setObject (kUserListKey, list);
	storeColumnDefaults ();
}

void PMarkerAttributeSettings::restoreUserAttributeDefaults (bool undoable)
{
	FDefaults* group = settingsGroup (true);
	if (!group)
		return;
	auto* stored = FCast<CmLinkedList> (group->getObject (kUserListKey));
	if (!stored)
	{
		stored = new CmLinkedList;
		stored->ownership = CmContainer::kShares;
		group->setObject (kUserListKey, stored);
	}
	// The stored entries, held while the catalogue changes (the list may hold
	// this catalogue's own definitions).
	std::vector<IPtr<PMarkerAttributeDef>> entries;
	for (int32 i = 0, n = stored->size (); i < n; i++)
		if (auto* entry = FCast<PMarkerAttributeDef> (stored->at (i)))
			entries.push_back (IPtr<PMarkerAttributeDef>::share (entry));
	std::vector<String> obsolete;
	for (size_t i = kBuiltInCount; i < definitions.size (); i++)
	{
		bool kept = false;
		for (const IPtr<PMarkerAttributeDef>& entry : entries)
			kept = kept || (entry->getType () == definitions[i]->getType () &&
			                entry->getName () == definitions[i]->getName ());
		if (!kept)
			obsolete.emplace_back (definitions[i]->getIDString ());
	}
	auto macro = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	for (const String& id : obsolete)
		if (undoable)
			macro->addCommand (new MRemoveUserAttributeCommand (id.text8 (), this));
		else
			removeUserAttribute (id.text8 (), nullptr);
	// What the catalogue will hold once the removals are done: in the
	// undoable form they run only with the macro.
	std::vector<std::pair<String, int32>> added;
	for (const IPtr<PMarkerAttributeDef>& entry : entries)
	{
		bool present = false;
		for (size_t i = 0; i < definitions.size () && !present; i++)
			present = definitions[i]->getType () == entry->getType () &&
			          definitions[i]->getName () == entry->getName () &&
			          !(undoable && i >= kBuiltInCount &&
			            std::find (obsolete.begin (), obsolete.end (), String (definitions[i]->getIDString ())) !=
			                obsolete.end ());
		for (const auto& one : added)
			present = present || (one.second == entry->getType () && one.first == entry->getName ());
		if (present)
			continue;
		added.emplace_back (entry->getName (), entry->getType ());
		if (undoable)
			macro->addCommand (new MAddUserAttributeCommand (entry->getName ().text16 (), entry->getType (), this));
		else
			addUserAttribute (entry->getName ().text16 (), entry->getType ());
	}
	if (macro->countCommands () > 0)
		macro->submit (getTranslatedLiteral ("Restore Marker Attribute Defaults"), root);
}

// ---- column setup ----

PMarkerViewOptions* PMarkerAttributeSettings::ensureViewOptions ()
{
	if (!viewOptions)
		loadColumnDefaults ();
	return viewOptions.get ();
}

UColumnList* PMarkerAttributeSettings::getListColumns ()
{
	PMarkerViewOptions* options = ensureViewOptions ();
	return options ? options->getListColumns () : nullptr;
}

UColumnList* PMarkerAttributeSettings::getDetailsColumns ()
{
	PMarkerViewOptions* options = ensureViewOptions ();
	return options ? options->getDetailsColumns () : nullptr;
}

UColumnList* PMarkerAttributeSettings::getInspectorColumns ()
{
	PMarkerViewOptions* options = ensureViewOptions ();
	return options ? options->getInspectorColumns () : nullptr;
}

UValue* PMarkerAttributeSettings::getShowIdValue ()
{
	PMarkerViewOptions* options = ensureViewOptions ();
	return options ? options->getShowIdValue () : nullptr;
}

void PMarkerAttributeSettings::loadColumnDefaults ()
{
	FDefaults* group = settingsGroup (true);
	if (!group)
	{
		// Without the settings store the catalogue still has its columns.
		viewOptions = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
		viewOptions->buildDefaultColumns (*this);
		return;
	}
	if (auto* stored = FCast<PMarkerViewOptions> (group->getObject (kColumnsKey, "PMarkerViewOptions")))
	{
		viewOptions = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions (*stored));
		viewOptions->syncWithSettings (*this);
		return;
	}
	viewOptions = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
	viewOptions->buildDefaultColumns (*this);
	// A copy: the stored default must not follow this project's changes.
	group->setObject (kColumnsKey, new PMarkerViewOptions (*viewOptions));
}

void PMarkerAttributeSettings::storeColumnDefaults ()
{
	FDefaults* group = viewOptions ? settingsGroup (true) : nullptr;
	if (!group)
		return;
	auto* copy = new PMarkerViewOptions (*viewOptions);
	copy->adaptToStoredUserAttributes (*this);
	group->setObject (kColumnsKey, copy);
}

#define VD_MARKER_VISIBILITY(Name, Test)                                                                               \
	bool PMarkerAttributeSettings::is##Name (int32 n) { return viewOptions && viewOptions->is##Name (n); }             \
	void PMarkerAttributeSettings::set##Name (int32 n, bool visible)                                                   \
	{                                                                                                                  \
		if (viewOptions)                                                                                               \
			viewOptions->set##Name (n, visible);                                                                       \
	}
VD_MARKER_VISIBILITY (DetailsColumnVisible, 0)
VD_MARKER_VISIBILITY (DetailsAttributeColumnVisible, 0)
VD_MARKER_VISIBILITY (ListColumnVisible, 0)
VD_MARKER_VISIBILITY (ListAttributeColumnVisible, 0)
#undef VD_MARKER_VISIBILITY

// ---- stored forms ----

void PMarkerAttributeSettings::removeUserDefinitions ()
{
	while ((int32)definitions.size () > kBuiltInCount)
		definitions.pop_back ();
}

void PMarkerAttributeSettings::raiseLastUserNumber ()
{
	for (size_t i = kBuiltInCount; i < definitions.size (); i++)
		if (definitions[i]->getUserNumber () > lastUserNumber)
			lastUserNumber = definitions[i]->getUserNumber ();
}

bool PMarkerAttributeSettings::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("LastUserID", lastUserNumber);
	attributes.setInt ("NrUserAttributes", countAttributes (true));
	for (size_t i = kBuiltInCount; i < definitions.size (); i++)
		attributes.appendObject ("UserAttributes", definitions[i].get (), false);
	if (viewOptions)
		attributes.setObject ("ViewOptions", viewOptions.get (), false);
	return true;
}

bool PMarkerAttributeSettings::loadAttributes (FAttributes& attributes)
{
	removeUserDefinitions ();
	attributes.getInt32 ("LastUserID", lastUserNumber);
	const int32 n = attributes.countList ("UserAttributes");
	attributes.resetList ("UserAttributes");
	for (int32 i = 0; i < n; i++)
		if (CmObject* object = attributes.nextObject ("UserAttributes"))
		{
			if (auto* def = FCast<PMarkerAttributeDef> (object))
				definitions.push_back (IPtr<PMarkerAttributeDef>::adopt (def));
			else
				object->release ();
		}
	raiseLastUserNumber ();
	auto stored = IPtr<CmObject>::adopt (attributes.getObject ("ViewOptions"));
	if (auto* options = FCast<PMarkerViewOptions> (stored.get ()))
	{
		viewOptions = IPtr<PMarkerViewOptions>::share (options);
		viewOptions->syncWithSettings (*this);
	}
	else
	{
		loadColumnDefaults ();
		viewOptions->syncWithSettings (*this);
	}
	return true;
}

bool PMarkerAttributeSettings::store (FArchive& archive)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	return storeAttributes (*set) && set->store (archive);
}

bool PMarkerAttributeSettings::load (FArchive& archive)
{
	if (archive.getClassVersion ("PMarkerAttributeSettings") != 0)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		if (set->load (archive))
			loadAttributes (*set);
		return archive.checkStatus () == 0;
	}
	FStream* stream = archive.getStream ();
	removeUserDefinitions ();
	int32 storedLast = 0, count = 0;
	if (!stream->readInt32 (storedLast) || !stream->readInt32 (count))
		return false;
	lastUserNumber = storedLast;
	// A definition takes at least its type and two string lengths: a count
	// beyond what the bytes can hold is refused before anything is read.
	const int64 left = streamBytesLeft (*stream);
	if (count < 0 || (left >= 0 && int64 (count) > left / 12))
	{
		archive.recordError (FArchive::kStreamFailure, "PMarkerAttributeSettings");
		return false;
	}
	for (int32 i = 0; i < count; i++)
	{
		auto def = IPtr<PMarkerAttributeDef>::adopt (new PMarkerAttributeDef);
		if (!def->load (archive))
		{
			raiseLastUserNumber ();
			return false;
		}
		definitions.push_back (def);
	}
	raiseLastUserNumber ();
	auto options = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
	const bool read = options->load (archive);
	viewOptions = read ? options : IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
	if (!read)
		viewOptions->ensureColumnLists ();
	viewOptions->syncWithSettings (*this);
	return read && archive.checkStatus () == 0;
}

// ---- the project's catalogue ----

PMarkerAttributeSettings* getMarkerAttributeSettings (MRoot* root)
{
	if (!root)
		return nullptr;
	if (auto* held = FCast<PMarkerAttributeSettings> (root->getObject (PMarkerAttributeSettings::kRootKey)))
	{
		if (!held->getRoot ())
			held->setRoot (root);
		return held;
	}
	auto* made = new PMarkerAttributeSettings (root);
	root->setAttributeObject (PMarkerAttributeSettings::kRootKey, made, 1); // the root takes over the reference
	return made;
}

tresult PUserAttributeSettingsAccessor::queryInterface (const TUID _iid, void** obj)
{
	if (IUserAttributeSettingsAccessor::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IUserAttributeSettingsAccessor*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

IUserAttributeSettings* PUserAttributeSettingsAccessor::getUserAttributeSettings (FUnknown* project,
                                                                                   const char8* category)
{
	if (!project)
		return nullptr;
	FObject* object = nullptr;
	if (project->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the caller keeps the project
	auto* root = FCast<MRoot> (object);
	if (!root || !category || std::strcmp (category, "marker") != 0)
		return nullptr;
	return static_cast<IUserAttributeSettings*> (getMarkerAttributeSettings (root));
}

// ---- values on markers ----


bool hasMarkerUserValue (MMarkerEvent* marker, const char8* idString)
{
	FAttributes* set = marker && idString ? marker->getUserAttributes () : nullptr;
	return set && set->hasAttribute (idString);
}

bool getMarkerUserRawValue (MMarkerEvent* marker, const char8* idString, FVariant& value)
{
	value.clear ();
	FAttributes* set = marker && idString ? marker->getUserAttributes () : nullptr;
	return markerEntryRawValue (set ? set->findEntry (idString) : nullptr, value);
}

bool getMarkerUserValue (MMarkerEvent* marker, const char8* idString, FVariant& value,
                         PMarkerAttributeSettings* settings)
{
	value.clear ();
	FAttributes* set = marker && idString ? marker->getUserAttributes () : nullptr;
	FStringIDAttribute* entry = set ? set->findEntry (idString) : nullptr;
	if (!entry)
		return false;
	const int32 type = settings ? settings->getTypeOf (idString) : kMarkerAttributeText;
	const bool isText = entry->getKind () == FAttributeValue::kText;
	String text;
	if (isText)
		set->getString (idString, text);
	switch (type)
	{
	case kMarkerAttributeYesNo:
		if (isText)
		{
			const char16* chars = text.text16 ();
			value = FVariant (int64 (chars && chars[0] != 0 && chars[0] != u'0' ? 1 : 0));
		}
		else
			value = FVariant (int64 (set->getInt64Value (idString) != 0 ? 1 : 0));
		break;
	case kMarkerAttributeNumber:
	{
		double number = 0;
		if (!set->getDouble (idString, number))
			number = 0;
		value = FVariant (number);
		break;
	}
	case kMarkerAttributeText:
	{
		if (!isText)
		{
			char8 formatted[64];
			if (entry->getKind () == FAttributeValue::kFloat)
				std::snprintf (formatted, sizeof (formatted), "%g", set->getDoubleValue (idString));
			else
				std::snprintf (formatted, sizeof (formatted), "%lld", (long long)set->getInt64Value (idString));
			text.assign (formatted);
		}
		text.toWideString ();
		const char16* chars = text.text16 () ? text.text16 () : u"";
		const size_t n = std::char_traits<char16>::length (chars);
		auto* copy = static_cast<char16*> (std::malloc ((n + 1) * sizeof (char16)));
		std::memcpy (copy, chars, (n + 1) * sizeof (char16));
		// Handed over as it is (the assignment would copy it again).
		value.type = FVariant::kString16 | FVariant::kOwner;
		value.string16 = copy;
		break;
	}
	default: value = FVariant (int64 (1)); break;
	}
	return true;
}

void setMarkerUserValue (MMarkerEvent* marker, const char8* idString, const FVariant& value)
{
	FAttributes* set = marker && idString ? marker->getUserAttributes () : nullptr;
	if (!set)
		return;
	switch (value.kind ())
	{
	case FVariant::kInteger: set->setInt (idString, value.intValue); break;
	case FVariant::kFloat: set->setFloat (idString, value.floatValue); break;
	case FVariant::kString8: set->setText8 (idString, value.string8); break;
	case FVariant::kString16: set->setText16 (idString, value.string16); break;
	default: set->removeAttribute (idString); break;
	}
}

bool removeMarkerUserValue (MMarkerEvent* marker, const char8* idString)
{
	FAttributes* set = marker && idString ? marker->getUserAttributes () : nullptr;
	return set && set->removeAttribute (idString);
}

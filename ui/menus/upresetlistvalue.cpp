/*
 * Maps a tree of preset lists, followed by the action entries of hooks, onto one integer range and
 * applies a preset or performs an action when an index is set. flatLists fixes the order of the
 * lists; countPresets, resolve and offsetOf walk it to translate between the flat index and a list
 * with a position. A menu choice arrives in handleMessage as a tag and goes to setValue, which
 * hands a preset to applyCurrent and applyObject, or an action to its hook. The member current is
 * shared by nearly all of this: storing, removing and renaming work on the preset it names.
 * Ownership of preset objects depends on whether a list is file-backed (kind 2).
 */
#include "ui/menus/upresetlistvalue.h"

#include "ui/menus/umenu.h"
#include "ui/views/ucommondialog.h"

#include "components/applicationservices.h"
#include "components/fpreset.h"
#include "components/fpresetlist.h"
#include "core/fmessage.h"
#include "core/queryface.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"

#include <algorithm>

DEFINE_UVALUE_CLASS (UPresetListValue, &UIntValue::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPresetControllerHook, nullptr, 0);

UPresetListValue::UPresetListValue () : UIntValue (-1, -1) {}

UPresetListValue::UPresetListValue (CmObject* theOwner, FPresetList* theList, IPresetStorage* theStorage,
                                    int32 flags)
: UIntValue (-1, -1),
  owner (theOwner),
  list (theList),
  storage (theStorage),
  flags16 ((flags & ~kModeMask & 0xFFFF) | kStorageMode),
  emptyText (u"-")
{
	if (list)
		list->addRef ();
}

UPresetListValue::UPresetListValue (CmObject* object, FPresetList* theList, int32 flags)
: UIntValue (-1, -1), list (theList), flags16 (flags & 0xFFFF), emptyText (u"-")
{
	if (list)
		list->addRef ();
	pointer = new FPresetPointer;
	pointer->setPresetWithOwner (object, this);
	// The first lookup of the current preset runs with updates off. The earlier state is
	// remembered so that a value which already had them off keeps them off.
	const bool wasOff = (getFlags () & UValueFlags::kUpdatesOff) != 0;
	enableUpdates (false);
	findCurrentFromObject ();
	enableUpdates (!wasOff);
}

UPresetListValue::UPresetListValue (const UPresetListValue& other)
: UIntValue (other),
  owner (other.owner),
  list (other.list),
  storage (other.storage),
  nameCallback (other.nameCallback),
  current (other.current),
  flags16 (other.flags16),
  emptyText (other.emptyText),
  hooks (other.hooks)
{
	if (list)
		list->addRef ();
	// The copy gets a pointer object of its own because the pointer names its value as owner;
	// sharing it would tie the copy to the other value.
	if (other.pointer)
	{
		pointer = new FPresetPointer;
		pointer->setPresetWithOwner (other.pointer->getPreset (), this);
	}
}

UPresetListValue::~UPresetListValue ()
{
	hooks.clear ();
	if (pointer)
	{
		// Detaches the object while this value, the pointer's owner, still exists.
		pointer->setPreset (nullptr);
		pointer->release ();
	}
	// A file-backed list is given back to the pool's registry, which drops
	// it with its last holder (a plain release left the pool naming a list
	// that was gone).
	if (list && list->getKind () == 2)
		list->releaseList ();
	else if (list)
		list->release ();
}

void UPresetListValue::addHook (IPresetValueHook* hook)
{
	if (hook)
		hooks.push_back (IPtr<IPresetValueHook>::adopt (hook));
}

CmObject* UPresetListValue::getObject () const
{
	return pointer ? pointer->getPreset () : nullptr;
}

std::vector<FPresetList*> UPresetListValue::flatLists () const
{
	std::vector<FPresetList*> order;
	if (list)
		order.push_back (list);
	// The vector grows while it is walked, so the loop uses an index and rereads the size. With A
	// holding B and C, and B holding D, the order is A, B, C, D.
	for (size_t i = 0; i < order.size (); i++)
	{
		FPresetList* level = order[i];
		const int32 subLists = level->countSubLists ();
		for (int32 s = 0; s < subLists; s++)
			if (FPresetList* sub = level->getSubList (s); sub && std::find (order.begin (), order.end (), sub) == order.end ())
				order.push_back (sub);
	}
	return order;
}

int32 UPresetListValue::countPresets () const
{
	int32 total = 0;
	for (FPresetList* level : flatLists ())
		total += std::max (level->countPresets (false), 0);
	return total;
}

// Takes each list's count off the index until the rest fits. With lists of 3, 2 and 4 presets,
// index 4 becomes 1 in the second list. On failure the output arguments are untouched, which
// storePreset relies on.
bool UPresetListValue::resolve (int32 index, FPresetList*& subList, int32& position) const
{
	if (index < 0)
		return false;
	for (FPresetList* level : flatLists ())
	{
		const int32 n = std::max (level->countPresets (false), 0);
		if (index < n)
		{
			subList = level;
			position = index;
			return true;
		}
		index -= n;
	}
	return false;
}

// The inverse of resolve: with lists of 3, 2 and 4 presets, the third list starts at 5.
int32 UPresetListValue::offsetOf (const FPresetList* subList) const
{
	int32 offset = 0;
	for (FPresetList* level : flatLists ())
	{
		if (level == subList)
			return offset;
		offset += std::max (level->countPresets (false), 0);
	}
	return -1;
}

int32 UPresetListValue::getMin ()
{
	return (getFlags () & UValueFlags::kUpdatesOff) ? 0 : -1;
}

// Each hook adds its entries plus one separator. Five presets and one hook with three entries give
// 4 + 4 = 8. With no presets and no hooks the result is -1, which equals the minimum while updates
// are on.
int32 UPresetListValue::getMax ()
{
	int32 top = countPresets () - 1;
	for (const auto& hook : hooks)
		top += hook->countEntries () + 1;
	return top;
}

// With five presets and a first hook of three entries, 5 is the separator, 6 to 8 are the entries
// and 9 is the next hook's separator. Index 7 therefore gives entry 7 - 5 - 1 = 1.
bool UPresetListValue::findHookEntry (int32 index, int32& hook, int32& entry) const
{
	int32 position = countPresets ();
	for (size_t i = 0; i < hooks.size (); i++)
	{
		const int32 entries = hooks[i]->countEntries ();
		if (index == position)
			return false; // the separator before the block
		if (index <= position + entries)
		{
			hook = static_cast<int32> (i);
			entry = index - position - 1;
			return true;
		}
		position += entries + 1;
	}
	return false;
}

void UPresetListValue::setValue (int32 index)
{
	if (getFlags () & UValueFlags::kUpdatesOff)
	{
		current = index;
		return;
	}
	// The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
	// requires.
	index = std::clamp (index, getMin (), std::max (getMax (), getMin ()));
	// This branch also takes -1: applyCurrent then resolves nothing, so the selection is cleared
	// without touching the object.
	if (index < countPresets ())
	{
		const bool changedIndex = index != current;
		current = index;
		applyCurrent ();
		if (changedIndex)
			notifyChanged (kChanged);
		return;
	}
	int32 hook = 0;
	int32 entry = 0;
	if (findHookEntry (index, hook, entry))
	{
		// The hook may outlive this call's value through a copy; keep it.
		IPtr<IPresetValueHook> keep = hooks[static_cast<size_t> (hook)];
		keep->performEntry (entry, *this);
	}
}

// Expects a preset taken from the list. A file-backed list passes a reference along with it that
// must be given back here, while any other list keeps its own.
void UPresetListValue::applyObject (CmObject* preset)
{
	switch (getMode ())
	{
		case kCopyMode:
			if (pointer)
			{
				// A file-backed list hands out a new object; any other keeps
				// its own, which the pointer must not share.
				CmObject* object = list->getKind () == 2 ? preset : preset->clone ();
				pointer->setPresetWithOwner (object, this);
				// Gives up the reference from the clone or from the file-backed list. Returning
				// here skips the release at the end, which would otherwise drop a file-backed
				// preset twice.
				object->release ();
				return;
			}
			break;
		case kAttributesMode:
			if (CmObject* object = getObject ())
			{
				FAttributes* attributes = FCast<FAttributes> (static_cast<FObject*> (preset));
				if (attributes)
					object->loadAttributes (*attributes);
				else
				{
					// A preset that is not an attribute set is loaded as an empty set, so
					// loadAttributes still runs.
					FAttributes none;
					object->loadAttributes (none);
				}
				object->notifyChanged (kChanged);
			}
			break;
		default:
			if (storage)
				storage->restorePreset (owner, preset);
			break;
	}
	// Reached by the attributes and storage modes, which only read from the preset and do not keep
	// it in this value.
	if (list->getKind () == 2)
		preset->release ();
}

void UPresetListValue::applyCurrent ()
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	if (!resolve (current, subList, position))
		return;
	// For a file-backed list this returns a new reference, which applyObject consumes.
	CmObject* preset = subList->getPresetObject (position);
	if (!preset)
	{
		runAlert (getTranslatedLiteral ("Preset is invalid!"), getTranslatedLiteral ("OK"));
		// Drops the selection so that the value does not go on showing a preset that could not be
		// loaded.
		current = -1;
		notifyChanged (kChanged);
		return;
	}
	applyObject (preset);
}

// Compares the pointed object with the presets in the list and takes the first match, so equal
// presets at 1 and 3 select 1. Without a match the selection becomes -1. File-backed lists are
// left out, and a message is sent only when the index really changes.
void UPresetListValue::findCurrentFromObject ()
{
	CmObject* object = getObject ();
	if (!list || !object || list->getKind () == 2)
		return;
	CmArray objects;
	// The array must not own what it collects, because the objects still belong to the list.
	objects.ownership = CmContainer::kBorrows;
	list->collectPresetObjects (objects);
	int32 found = -1;
	for (int32 i = 0; i < objects.count (); i++)
		if (CmObject* candidate = objects.at (i); candidate && (candidate == object || candidate->isEqual (object)))
		{
			found = i;
			break;
		}
	if (found != current)
	{
		current = found;
		notifyChanged (kChanged);
	}
}

void UPresetListValue::updateFrom (CmObject* sender, int32 message)
{
	// Attributes mode is excluded: its presets are attribute sets rather than copies of the
	// object, so comparing them with the object would find no match and clear the selection.
	if (pointer && sender && sender == pointer->getPreset () && getMode () != kAttributesMode)
		findCurrentFromObject ();
	UIntValue::updateFrom (sender, message);
}

void UPresetListValue::toString (String& text)
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	if (current < 0 || !list)
	{
		text.assign (emptyText);
		return;
	}
	if (!resolve (current, subList, position))
	{
		// An index past the presets can be current because setValue stores it unchecked while
		// updates are off. It is shown as the hook entry or separator at that position.
		int32 hook = 0;
		int32 entry = 0;
		if (findHookEntry (current, hook, entry))
			text.assign (hooks[static_cast<size_t> (hook)]->getEntryTitle (entry));
		else
			text.assign (UMenu::kSeparatorTitle);
		return;
	}
	const char16* name = subList->getPresetName (position);
	String shown;
	if (name && *name)
		shown.assign (name);
	else
		shown.format (String (getTranslatedLiteral ("Preset %d")).text8 (), (int)(current + 1));
	if (subList != list && !(flags16 & kNoFolderPrefix))
	{
		text.assign (subList->getName ().text16 ());
		text.append (u" - ");
		text.append (shown.text16 ());
	}
	else
		text.assign (shown);
}

// The counter runs on across lists, so it equals the flat index when a name matches. The match
// goes through setValue and is therefore applied like a choice from the menu, and with duplicate
// names the first one wins.
void UPresetListValue::fromString (const char16* text)
{
	const String wanted (text ? text : u"");
	int32 index = 0;
	for (FPresetList* level : flatLists ())
	{
		const int32 n = level->countPresets (false);
		for (int32 i = 0; i < n; i++, index++)
			if (const char16* name = level->getPresetName (i); name && wanted == String (name))
			{
				setValue (index);
				return;
			}
	}
	setValue (-1);
}

int32 UPresetListValue::handleMessage (FMessage* message)
{
	// Menu items carry their index as the tag, so presets and hook entries both arrive here and
	// setValue tells them apart.
	if (message && message->hasId ("MenuSelect"))
		setValue (static_cast<int32> (message->getInt ("Tag")));
	return 1;
}

void UPresetListValue::setEmptyText (const char16* text)
{
	emptyText.assign (text ? text : u"");
}

// Looks for the name in one list only, so the same name may exist in another sub-list. An empty
// name gives -3, which makes the dialog loop in storePreset ask again and ends a store under a
// given or callback name.
int32 UPresetListValue::checkName (FPresetList* subList, const String& name, bool askOverwrite)
{
	if (name.isEmpty ())
		return -3;
	const int32 n = subList->countPresets (false);
	for (int32 i = 0; i < n; i++)
	{
		const char16* existing = subList->getPresetName (i);
		if (!existing || !(name == String (existing)))
			continue;
		// With a name callback set, a taken name is refused without an alert, even when the name
		// was passed in by the caller.
		if (nameCallback)
			return -2;
		String message;
		if (askOverwrite && subList->isPresetModifiable (i))
		{
			message.format (String (getTranslatedLiteral (
			                            "There already is a preset named\n\"%s\"!\nDo you want to overwrite it?"))
			                    .text8 (),
			                name.text8 ());
			return runAlert (message.text16 (), getTranslatedLiteral ("Overwrite"),
			                 getTranslatedLiteral ("Cancel")) == 1
			           ? i
			           : -2;
		}
		message.format (String (getTranslatedLiteral (
		                            "There already is a preset named\n\"%s\"!\nIt is read only. You cannot overwrite it!"))
		                    .text8 (),
		                name.text8 ());
		// The first button returns to the name dialog through -3; cancelling gives -2 and ends the
		// attempt.
		return runAlert (message.text16 (), getTranslatedLiteral ("OK"), getTranslatedLiteral ("Cancel")) == 1 ? -3
		                                                                                                         : -2;
	}
	return -1;
}

bool UPresetListValue::storePreset (const char16* title, const char16* givenName)
{
	if (!list)
		return false;
	const int32 mode = getMode ();
	FAttributes* data = nullptr;
	if (mode == kStorageMode)
	{
		// In storage mode the data is captured before a name is asked for, so from here on each
		// early return has to release it.
		if (!storage || !(data = storage->createPresetAttributes (owner)))
			return false;
	}
	else if (!getObject ())
		return false;
	auto dropData = [&data] () {
		if (data)
			data->release ();
		data = nullptr;
	};

	FPresetList* subList = list;
	int32 position = 0;
	// The target is the sub-list holding the current preset. With nothing selected, or an action
	// position current, it is the top list.
	if (!resolve (current, subList, position))
		subList = list;

	String name;
	int32 result = -3;
	if (givenName || nameCallback)
	{
		if (givenName)
			name.assign (givenName);
		else if (!nameCallback->getNewPresetName (*this, name))
		{
			dropData ();
			return false;
		}
		result = checkName (subList, name, true);
	}
	else
	{
		// Suggests the current preset's name only if that preset can be written; for a read-only
		// one the field starts blank.
		if (!isPresetWritable () || !getPresetName (name))
			name.assign (u"");
		// The result starts at -3, so the dialog appears at least once and comes back after an
		// empty name or an acknowledged read-only clash.
		while (result == -3)
		{
			// A blank name is refused in the dialog and told; it stays open.
			if (!UCommonDialog::askName (title ? title : getTranslatedLiteral ("Type In Preset Name"),
			                             getTranslatedLiteral ("Name"), name.text16 (), name, u"the preset"))
			{
				result = -2;
				break;
			}
			result = checkName (subList, name, true);
		}
	}
	// Only -1 (the name is free) and indexes from 0 up (overwrite) go on to store.
	if (result < -1)
	{
		dropData ();
		return false;
	}

	CmObject* stored = data;
	if (mode == kAttributesMode)
	{
		auto* attributes = new FAttributes;
		if (!getObject ()->storeAttributes (*attributes))
		{
			attributes->release ();
			return false;
		}
		stored = attributes;
	}
	else if (mode == kCopyMode)
		stored = subList->getKind () == 2 ? getObject () : getObject ()->clone ();

	int32 at = -1;
	if (result >= 0)
	{
		// Overwriting removes the old preset and inserts the new one at the same position:
		// replacing preset 2 inserts at 2, and the ones after it keep their indexes.
		subList->removePreset (result);
		at = result;
	}
	// A file-backed list writes the object and leaves the reference to us;
	// any other takes it over.
	int32 where = subList->addPreset (stored, name.text16 (), true, at);
	if (subList->getKind () == 2)
	{
		// In copy mode the stored object is the live one, on which no reference was taken here;
		// attribute sets made for this call are released.
		if (stored != getObject ())
			stored->release ();
		// A folder keeps its presets sorted by name and answers its count.
		where = -1;
		for (int32 i = 0, n = subList->countPresets (false); i < n && where < 0; i++)
			if (const char16* existing = subList->getPresetName (i); existing && name == String (existing))
				where = i;
	}
	if (where >= 0)
		current = where + std::max (offsetOf (subList), 0);
	notifyChanged (kChanged);
	return true;
}

bool UPresetListValue::removePreset ()
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	if (!resolve (current, subList, position))
		return false;
	const bool removed = subList->removePreset (position);
	// The selection is cleared even when the list refuses the removal; the return value tells the
	// two cases apart.
	setValue (-1);
	if (current != -1) // updates off: setValue only stored it
		current = -1;
	return removed;
}

bool UPresetListValue::getPresetName (String& out) const
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	const char16* name = resolve (current, subList, position) ? subList->getPresetName (position) : nullptr;
	if (!name)
		return false;
	out.assign (name);
	return true;
}

bool UPresetListValue::isPresetWritable () const
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	return resolve (current, subList, position) && subList->isPresetModifiable (position);
}

bool UPresetListValue::renamePreset (const char16* givenName)
{
	FPresetList* subList = nullptr;
	int32 position = 0;
	String old;
	if (!resolve (current, subList, position) || !getPresetName (old) || !subList->isPresetModifiable (position))
		return false;
	String name (old);
	if (givenName)
		name.assign (givenName);
	else if (!UCommonDialog::askName (getTranslatedLiteral ("Type In Preset Name"), getTranslatedLiteral ("Name"),
	                                  old.text16 (), name, u"the preset"))
		return false;
	// An unchanged name counts as success and must leave before checkName, which would find the
	// preset's own name and report it as taken.
	if (name == old)
		return true;
	if (checkName (subList, name, false) != -1)
		return false;
	subList->renamePreset (position, name.text16 ());
	notifyChanged (kChanged);
	return true;
}

// The tag is passed by reference, so numbering runs on through nested folders. Only presets
// advance it: a preset, a folder of two and another preset get tags 0, then 1 and 2, then 3.
void UPresetListValue::appendFolderItems (UMenu& menu, FPresetList& level, int32& tag)
{
	// Depth first, items in their own order: a sub-list becomes a submenu
	// where it stands.
	const int32 items = level.count (true, true, false);
	for (int32 i = 0; i < items; i++)
	{
		FPresetItem* item = level.getItem (i, true, true);
		if (!item)
			continue;
		if (FPresetList* sub = item->asList ())
		{
			auto* subMenu = new UMenu (sub->getName ().text16 ());
			appendFolderItems (*subMenu, *sub, tag);
			menu.appendItem (subMenu);
			continue;
		}
		const FString& name = item->getName ();
		if (auto* entry = menu.appendItem (name.text16 () ? name.text16 () : u"", tag, this))
			entry->setChecked (tag == current);
		tag++;
	}
}

UMenu* UPresetListValue::buildPresetMenu ()
{
	auto* menu = new UMenu;
	if (list && (flags16 & kFolderMenu))
	{
		int32 tag = 0;
		appendFolderItems (*menu, *list, tag);
	}
	else if (list)
	{
		// Breadth first like the flat index: each level's sub-lists as
		// submenus first, then its own presets.
		std::vector<std::pair<FPresetList*, UMenu*>> levels {{list, menu}};
		int32 tag = 0;
		for (size_t l = 0; l < levels.size (); l++)
		{
			// The pair is copied out rather than referenced, because emplace_back below may
			// reallocate the vector and leave a reference dangling.
			auto [level, levelMenu] = levels[l];
			const int32 subLists = level->countSubLists ();
			for (int32 s = 0; s < subLists; s++)
				if (FPresetList* sub = level->getSubList (s))
				{
					auto* subMenu = new UMenu (sub->getName ().text16 ());
					levelMenu->appendItem (subMenu);
					levels.emplace_back (sub, subMenu);
				}
			// Tags are handed out list by list in queue order, which is the order of flatLists. A
			// list of three with a sub-list of two gives 0 to 2 and 3 to 4, although the submenu
			// stands above the three items.
			const int32 presets = level->countPresets (false);
			for (int32 i = 0; i < presets; i++, tag++)
			{
				const char16* name = level->getPresetName (i);
				if (auto* item = levelMenu->appendItem (name ? name : u"", tag, this))
					item->setChecked (tag == current);
			}
		}
	}
	// Uses the same layout as findHookEntry: after five presets, the first hook's entries get tags
	// 6, 7 and 8. The separator has no target, so choosing it sends nothing to this value.
	int32 position = countPresets ();
	for (const auto& hook : hooks)
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		for (int32 i = 0; i < hook->countEntries (); i++)
			menu->appendItem (hook->getEntryTitle (i), position + 1 + i, this);
		position += hook->countEntries () + 1;
	}
	return menu;
}

//------------------------------------------------------------------------
tresult UPresetControllerHook::queryInterface (const TUID _iid, void** obj)
{
	// The hook interface has to be tried first, since FObject does not know about it; other
	// identifiers fall through to the base class.
	if (answerFace<IPresetValueHook> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

const char16* UPresetControllerHook::getEntryTitle (int32 index)
{
	switch (index)
	{
		case 0: return getTranslatedLiteral (ellipsis ? "Save Preset..." : "Save Preset");
		case 1: return getTranslatedLiteral ("Remove Preset");
		case 2: return getTranslatedLiteral ("Rename Preset");
		default: return u"";
	}
}

// The cases must stay in step with the titles in getEntryTitle and the count of three, because an
// entry is identified by its position alone. Storing without arguments takes the name from the
// value's callback or, if there is none, from the dialog.
void UPresetControllerHook::performEntry (int32 index, UPresetListValue& value)
{
	switch (index)
	{
		case 0: value.storePreset (); break;
		case 1: value.removePreset (); break;
		case 2:
			if (value.isPresetWritable ())
				value.renamePreset ();
			break;
		default: break;
	}
}

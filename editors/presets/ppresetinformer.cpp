/*
 * Presents device nodes, their preset banks and the presets as a tree, and lets an editable
 * variant rename and remove them. A node yields its bank; a bank yields its sub-banks and then
 * fresh PBrowsePreset objects holding the bank, a name and an index. Recall and the mark of the
 * current preset start from such a preset entry and search its ancestors for the device concerned.
 * The editable variant mirrors its edit switch in the informer flags and reports refused renames
 * through a callback.
 */
#include "editors/presets/ppresetinformer.h"

#include "devices/ports/pdevicenode.h"
#include "devices/presets/ppresetbank.h"
#include "editors/presets/ppresetchoice.h"
#include "devices/presets/ppresetchoicevalue.h"

#include "core/iptr.h"
#include "framework/tree/gtree.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

DEFINE_FCLASS (PPresetInformerBase, &GTreeInformer::metaClass, 0);
DEFINE_FCLASS (PDeviceBankInformer, &PPresetInformerBase::metaClass, 0);

namespace {

constexpr int32 kInformerTreeFlags = 1; // the entries take their objects

/** The topmost node above the bank, following node parents. */
FNode* topmostNodeOf (FNode* node)
{
	while (node && node->getParent ())
		node = node->getParent ();
	return node;
}

} // namespace

//------------------------------------------------------------------------
// PPresetInformerBase
//------------------------------------------------------------------------

PPresetInformerBase::PPresetInformerBase (CmObject* rootObject, int32 informerFlags)
: GTreeInformer (nullptr, informerFlags)
{
	auto shown = adoptPtr (new GTree (nullptr, rootObject, kInformerTreeFlags));
	// A null root is allowed and has no reference to add. For a real one the extra reference is
	// needed because the entries take their objects: without it the root entry would use up the
	// caller's reference.
	if (rootObject)
		rootObject->addRef (); // the root entry takes it over
	attachTree (shown.get ());
}

const char16* PPresetInformerBase::getObjectName (CmObject* object)
{
	if (auto* node = FCast<PDeviceNode> (object))
		return node->getDisplayName ().text16 ();
	if (auto* preset = FCast<PBrowsePreset> (object))
		return preset->name.text16 ();
	if (auto* bank = FCast<PPresetBank> (object))
	{
		// std::map does not move its elements on insertion, so a text handed out for one bank
		// survives the insertion of another. It is assigned again on each call, so a renamed bank
		// shows its new name, but a pointer from an earlier call for the same bank may be stale.
		String& name = bankNames[bank];
		name.assign (bank->getName () ? bank->getName () : "");
		return name.text16 ();
	}
	if (auto* text = FCast<CmString> (object))
		return text->text16 ();
	return nullptr;
}

// Returns 1 with a bitmap, or -1 with bitmap set to null. The latter covers an object without an
// icon, a missing skin and a bitmap the skin does not have.
int32 PPresetInformerBase::getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap)
{
	bitmap = nullptr;
	const char8* name = FCast<PPresetBank> (object) ? "bmDevtreePresetSlotOpen"
	                    : FCast<PBrowsePreset> (object) ? "bmDevtreePresetOpen"
	                                                    : nullptr;
	if (!name)
		return -1;
	UIDescription* skin = UIWizard::current ().getDescription ();
	bitmap = skin ? skin->getBitmap (name) : nullptr;
	return bitmap ? 1 : -1;
}

bool PPresetInformerBase::isFolder (CmObject* object, GTreeEntry* parent)
{
	return FCast<PPresetBank> (object) != nullptr || FCast<PDeviceNode> (object) != nullptr;
}

// References must balance here, because the entries take over what the list holds: an existing
// bank is referenced before it is added, a new preset arrives with its first reference. A node
// without a bank returns true with an empty list; false means that the object is neither node nor
// bank.
bool PPresetInformerBase::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	hints |= kInOrder;
	if (auto* node = FCast<PDeviceNode> (object))
	{
		if (PPresetBank* bank = node->getPresetBank (false))
		{
			bank->addRef ();
			list.add (bank);
		}
		return true;
	}
	auto* bank = FCast<PPresetBank> (object);
	if (!bank)
		return false;
	collectSubBanks (list, bank);
	// The index counts the bank's own presets, not the list position. With two sub-banks and three
	// presets the list gets five objects, and the presets carry 0, 1 and 2.
	for (int32 i = 0; i < bank->countPresets (); i++)
	{
		String name;
		bank->getPresetName (i, name);
		list.add (new PBrowsePreset (bank, name, i)); // the entry takes the new object
	}
	return true;
}

void PPresetInformerBase::collectSubBanks (CmContainer& list, PPresetBank* bank)
{
	for (int32 i = 0; i < bank->countSubBanks (); i++)
		if (PPresetBank* sub = bank->getSubBank (i))
		{
			sub->addRef ();
			list.add (sub);
		}
}

int32 PPresetInformerBase::hasChildObjects (CmObject* object, bool foldersOnly)
{
	if (FCast<PDeviceNode> (object))
		return 1;
	if (auto* bank = FCast<PPresetBank> (object))
		return bank->countSubBanks () > 0 || (!foldersOnly && bank->countPresets () > 0) ? 1 : 0;
	return 0;
}

bool PPresetInformerBase::setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView)
{
	if (folderView)
		return false;
	columns.addColumn (100, getTranslatedLiteral ("Patch Banks"));
	return true;
}

// Recall and the mark of the current preset both get their device here, so an override redirects
// both.
PDeviceNode* PPresetInformerBase::ownerDevice (GTreeEntry* entry)
{
	return FCast<PDeviceNode> (findAncestorObject (entry, "PDeviceNode"));
}

PPresetBank* PPresetInformerBase::bankOfEntry (GTreeEntry* entry)
{
	return FCast<PPresetBank> (findAncestorObject (entry, "PPresetBank"));
}

bool PPresetInformerBase::selectPresetOfEntry (GTreeEntry* entry)
{
	auto* preset = entry ? FCast<PBrowsePreset> (entry->getObject ()) : nullptr;
	PDeviceNode* device = preset ? ownerDevice (entry) : nullptr;
	return device && preset->bank && preset->bank->recall (preset->index, device);
}

bool PPresetInformerBase::isCurrentPresetEntry (GTreeEntry* entry)
{
	auto* preset = entry ? FCast<PBrowsePreset> (entry->getObject ()) : nullptr;
	PDeviceNode* device = preset ? ownerDevice (entry) : nullptr;
	if (!device || !preset->bank)
		return false;
	// The device's choice value, when there is one, takes precedence over the bank's current
	// index. Either is compared with the preset's global index: a preset with own index 2 and
	// global index 10 is marked when the current number is 10.
	const int32 current = device->getPresetChoiceValue () ? device->getPresetChoiceValue ()->getValue ()
	                                                       : preset->bank->getCurrentIndex (device);
	return current == preset->bank->getGlobalIndex (preset->index);
}

GTreeEntry* PPresetInformerBase::getSelectedEntry (int32* count)
{
	CmArray selected;
	collectSelection (selected, 0);
	if (count)
		*count = selected.size ();
	return selected.size () > 0 ? dynamic_cast<GTreeEntry*> (selected.at (0)) : nullptr;
}

//------------------------------------------------------------------------
// PDeviceBankInformer
//------------------------------------------------------------------------

PDeviceBankInformer::PDeviceBankInformer (CmObject* rootObject)
: PPresetInformerBase (rootObject, kBankEditorFlags)
{
	// With a bank or null as root, editing starts on. The call below runs in either case, so that
	// the informer flags agree with the switch.
	if (auto* node = FCast<PDeviceNode> (rootObject))
		if (PPresetBank* bank = node->getPresetBank (false); bank && !bank->canRenameBank ())
			editEnabled = false;
	setEditEnabled (editEnabled);
}

void PDeviceBankInformer::setEditEnabled (bool on)
{
	editEnabled = on;
	setFlags (on ? (getFlags () & ~kReadOnlyFlags) : (getFlags () | kReadOnlyFlags));
}

bool PDeviceBankInformer::isUsableName (const String& name, String* why)
{
	auto refuse = [&] (const char8* format) {
		if (why)
		{
			why->assign (getTranslatedLiteral (format));
			why->replaceText (u"%s", name.text16 ());
		}
		return false;
	};
	if (name.isEmpty ())
		return refuse ("A name is needed.");
	// These two are compared whole, as the character loop below lets dots pass: ".." is refused
	// here, "..a" is usable, and "../a" fails on its slash.
	if (name.compare (ConstString (u".")) == 0 || name.compare (ConstString (u"..")) == 0)
		return refuse ("\"%s\" cannot be a name: it would leave the bank's folder.");
	for (const char16* c = name.text16 (); *c; c++)
		if (*c == u'/' || *c == u'\\' || *c == u':' || *c < 0x20)
			return refuse ("\"%s\" cannot be a name: it holds a path separator or a control character.");
	return true;
}

void PDeviceBankInformer::tell (const String& text)
{
	if (report)
		report (text);
}

bool PDeviceBankInformer::renameObject (GTreeEntry* entry, const char16* text)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	if (!object || !text)
		return false;
	const String name (text);
	String why;
	if ((FCast<PPresetBank> (object) || FCast<PBrowsePreset> (object)) && !isUsableName (name, &why))
	{
		tell (why);
		return false;
	}
	PPresetBank* changed = nullptr;
	if (auto* bank = FCast<PPresetBank> (object))
	{
		if (!bank->renameBank (text))
		{
			String failed (getTranslatedLiteral ("The bank could not be renamed \"%s\": it keeps its name."));
			failed.replaceText (u"%s", text);
			tell (failed);
			return false;
		}
		changed = bank;
	}
	else if (auto* preset = FCast<PBrowsePreset> (object))
	{
		// The bank comes from the parent entry, so a preset entry that does not sit directly under
		// a bank is not renamed.
		GTreeEntry* parent = entry->getParentEntry ();
		auto* bank = parent ? FCast<PPresetBank> (parent->getObject ()) : nullptr;
		if (!bank)
			return false;
		if (!bank->renamePreset (preset->index, text))
		{
			String failed (getTranslatedLiteral ("The preset could not be renamed \"%s\": its bank keeps the names, or "
			                                     "the name is taken."));
			failed.replaceText (u"%s", text);
			tell (failed);
			return false;
		}
		// The entry's object holds its own copy of the name, which getObjectName returns. It must
		// follow the bank's, or the tree would go on showing the old text.
		preset->name.assign (text);
		changed = bank;
	}
	else
		return false;
	if (FNode* top = topmostNodeOf (changed))
		top->notifyChanged (kChanged);
	return true;
}

int32 PDeviceBankInformer::removeEntries (CmContainer& entries)
{
	if (!editEnabled)
		return -1;
	GTreeEntry* commonParent = nullptr;
	PPresetBank* bank = nullptr;
	CmArray presets;
	presets.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < entries.size (); i++)
	{
		auto* entry = dynamic_cast<GTreeEntry*> (entries.at (i));
		if (!entry)
			continue;
		GTreeEntry* parent = entry->getParentEntry ();
		if (i > 0 && parent != commonParent)
			return -1; // entries of different parents: nothing is removed
		commonParent = parent;
		auto* preset = FCast<PBrowsePreset> (entry->getObject ());
		if (!preset || !preset->bank)
			continue;
		bank = preset->bank;
		// A preset that cannot be removed or loaded is left out while the others still go to the
		// bank. With none left, the call returns -1.
		if (bank->canRemovePreset (preset->index))
			if (CmObject* state = bank->loadPreset (preset->index))
				presets.add (state); // the list takes the loaded reference
	}
	if (!bank || presets.size () == 0 || !bank->removePresets (presets))
		return -1;
	// PBrowsePreset objects keep the index they were collected with, so the parent is refreshed
	// once the bank has lost presets.
	if (commonParent)
		refreshEntry (commonParent, true, true);
	return 1;
}

void PDeviceBankInformer::selectionChanged (CmObject* viewer, int32 message)
{
	postChange (kChanged);
}

/*
 * Keeps a preset bank on top of a file-backed list from FPresetPool. A root bank fetches its list
 * by bankId and folder and holds a reference on it; sub-banks borrow theirs from the parent's
 * list. Storing turns a device node into an attribute set with createPreset and adds it to the
 * list; recall goes back through loadPreset and applyPreset. A new bank ID needs the old list and
 * children dropped before buildSubBanks runs. The stored forms carry name, type and ID, while the
 * presets stay in the list.
 */
#include "devices/presets/phostpresets.h"

#include "ports/pdevicenode.h"

#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"
#include "storage/fpath.h"
#include "storage/fsimplearchive.h"
#include "storage/fstream.h"

#include <cstring>
#include <string>

// The parent record is that of FAttributes, so FCast<FAttributes> accepts these presets in
// loadPreset and applyPreset.
MetaClass FAttribPreset::metaClass (
    "FAttribPreset", [] () -> FUnknown* { return static_cast<CmObject*> (new FAttribPreset); }, nullptr,
    &FAttributes::metaClass, 0);
DEFINE_FCLASS (PHostPresets, &PPresetBank::metaClass, 0);

namespace {

// Passed to the pool when a root bank fetches its list. The bank's storageType plays no part
// there; it is just kept, stored and handed to sub-banks.
constexpr int32 kFileBacked = 2;
constexpr uint32 kNewestVersion = 100;

/** The object's binary archive form (class names included); false when it
 * cannot be written. */
bool archived (CmObject* object, FMemoryStream& out)
{
	// The stream gets the class name along with the content, which is what lets indexOfPreset tell
	// two classes with equal entries apart.
	FSimpleArchive archive (&out, true);
	return archive.writeObjectEx (object, false) && archive.checkStatus () == 0;
}

bool sameBytes (FMemoryStream& a, FMemoryStream& b)
{
	// Comparing the sizes first keeps memcmp inside both buffers, and two empty streams are equal
	// without touching their data pointers.
	return a.getSize () == b.getSize () &&
	       (a.getSize () == 0 || std::memcmp (a.getData (), b.getData (), static_cast<size_t> (a.getSize ())) == 0);
}

} // namespace

//------------------------------------------------------------------------
// construction
//------------------------------------------------------------------------

PHostPresets::PHostPresets (const char16* name, const char8* id, int32 type, const FPath* base) : storageType (type)
{
	// ID and folder must be set before buildSubBanks, which fetches the list from them. A null ID
	// becomes empty, and then no list is fetched.
	bankId.assign (id ? id : "");
	if (base)
		folder = new FPath (*base);
	setBankName (name);
	buildSubBanks ();
}

// The list is borrowed, so ownsList stays false. It must be set before buildSubBanks runs: the
// parent is attached later by addChild, so the parent test in getPresetList cannot yet recognise a
// sub-bank.
PHostPresets::PHostPresets (FPresetList* subList, PHostPresets* parent)
: storageType (parent->storageType), bankId (parent->bankId), list (subList)
{
	String name;
	if (subList)
		name.assign (subList->getName ());
	setBankName (name.text16 ());
	buildSubBanks ();
}

PHostPresets::PHostPresets (const PHostPresets& other)
: PPresetBank (other), storageType (other.storageType), bankId (other.bankId), bankName (other.bankName),
  list (other.list), ownsList (other.ownsList)
{
	if (other.folder)
		folder = new FPath (*other.folder);
	// The copy releases the list in its own destructor, so an owned list needs one more reference
	// here. A borrowed one is shared as it is.
	if (list && ownsList)
		list->acquire ();
}

PHostPresets::~PHostPresets ()
{
	dropList ();
	if (folder)
		folder->release ();
}

// Leaves the bank without a list; a root bank with a non-empty ID fetches one again on the next
// getPresetList.
void PHostPresets::dropList ()
{
	if (list && ownsList)
		list->releaseList ();
	list = nullptr;
	ownsList = false;
}

void PHostPresets::setBankName (const char16* name)
{
	// bankName keeps the full 16-bit text and is what gets stored; the object's own name is a
	// narrow copy. Null counts as an empty name.
	bankName.assign (name ? name : u"");
	FString narrow;
	narrow.assign (bankName);
	setName (narrow.text8 ());
}

FPresetList* PHostPresets::getPresetList ()
{
	// Three conditions guard the fetch: no list yet, no host bank as parent, and an ID to look up.
	// A failed fetch leaves list null, so the next call tries again.
	if (!list && !FCast<PHostPresets> (getParent ()) && !bankId.isEmpty ())
	{
		String id;
		id.assign (bankId);
		list = FPresetPool::instance ().getList (id.text16 (), kFileBacked, folder);
		ownsList = list != nullptr;
	}
	return list;
}

// Recursive through the sub-bank constructor, which calls this again for its own list, so the
// whole folder tree is wrapped. It adds children and removes none.
void PHostPresets::buildSubBanks ()
{
	FPresetList* own = getPresetList ();
	for (int32 i = 0; own && i < own->countSubLists (); i++)
		if (FPresetList* sub = own->getSubList (i))
			addChild (new PHostPresets (sub, this));
}

//------------------------------------------------------------------------
// presets
//------------------------------------------------------------------------

int32 PHostPresets::countPresets ()
{
	FPresetList* own = getPresetList ();
	return own ? own->countPresets (false) : 0;
}

bool PHostPresets::getPresetName (int32 index, String& out)
{
	FPresetList* own = getPresetList ();
	const char16* name = own ? own->getPresetName (index) : nullptr;
	if (!name)
		return false;
	out.assign (name);
	return true;
}

// The caller receives a reference and must release it. An object that is not an attribute set is
// released here and answered as null.
CmObject* PHostPresets::loadPreset (int32 index)
{
	FPresetList* own = getPresetList ();
	if (!own || index < 0 || index >= own->countPresets (false))
		return nullptr;
	CmObject* object = own->getPresetObject (index);
	if (object && !FCast<FAttributes> (object))
	{
		object->release ();
		return nullptr;
	}
	return object;
}

bool PHostPresets::removePreset (int32 index)
{
	FPresetList* own = getPresetList ();
	if (!own || !own->removePreset (index))
		return false;
	presetsChanged (getGlobalIndex (index) >= 0 ? getGlobalIndex (index) : 0, -1);
	return true;
}

// Both successful branches hand the caller a reference of its own, so callers can adopt the result
// without knowing whether it is new or shared.
FAttributes* PHostPresets::createPreset (CmObject* object)
{
	if (auto* node = FCast<PDeviceNode> (object))
	{
		auto* preset = new FAttribPreset;
		if (!node->storeSnapshot (*preset, nullptr))
		{
			preset->release ();
			return nullptr;
		}
		return preset;
	}
	if (auto* set = FCast<FAttributes> (object))
	{
		set->addRef ();
		return set;
	}
	return nullptr;
}

bool PHostPresets::applyPreset (CmObject* preset, PDeviceNode* node)
{
	auto* set = FCast<FAttributes> (preset);
	if (!set || !node)
		return false;
	// Lists in a set are read through cursors, so a set that was read before must start over or
	// the node would miss entries.
	set->resetCursors ();
	return node->restoreSnapshot (*set);
}

bool PHostPresets::storePreset (CmObject* object, const char16* name)
{
	FPresetList* own = getPresetList ();
	// Without a name there is nobody to ask for one here: nothing is stored,
	// and the answer says so.
	if (!object || !own || !name || !*name)
		return false;
	IPtr<FAttributes> preset = adoptPtr (createPreset (object));
	if (!preset)
		return false;
	// A negative position means nothing was added, as when the name is taken; listeners are told
	// after a successful add.
	const int32 position = own->addPreset (preset.get (), name, true, -1);
	if (position < 0)
		return false;
	presetsChanged (getGlobalIndex (position) >= 0 ? getGlobalIndex (position) : 0, 1);
	return true;
}

bool PHostPresets::replacePreset (int32 index, CmObject* object, const char16* name)
{
	FPresetList* own = getPresetList ();
	String oldName;
	if (!object || !own || !getPresetName (index, oldName))
		return false;
	// Both names are copied before the list changes, because the steps below look presets up by
	// name. A null or empty name keeps the old one.
	const std::u16string finalName = name && *name ? name : oldName.text16 ();
	// The new preset is written under a free name first; the old one goes
	// only once the new one is there.
	std::u16string interim;
	// For "Warm" the tries are "Warm (new)", "Warm (new2)" and so on up to "Warm (new999)". Each
	// inserted space is overwritten by a digit, so none remains. If all are taken, nothing has
	// been written and the replace fails.
	for (int32 n = 1; n < 1000 && interim.empty (); n++)
	{
		std::u16string candidate = finalName + u" (new";
		if (n > 1)
			for (char c : std::to_string (n))
				candidate.insert (candidate.end (), 1, char16 (' ')), candidate.back () = char16 (c);
		candidate += u")";
		bool taken = false;
		for (int32 i = 0; i < own->countPresets (false) && !taken; i++)
			if (const char16* existing = own->getPresetName (i))
				taken = std::u16string_view (existing) == candidate;
		if (!taken)
			interim = candidate;
	}
	if (interim.empty ())
		return false;
	IPtr<FAttributes> preset = adoptPtr (createPreset (object));
	if (!preset || own->addPreset (preset.get (), interim.c_str (), true, -1) < 0)
		return false;
	// Adding and removing can move entries, so positions are looked up by name after each change
	// instead of reusing index.
	auto find = [own] (const std::u16string& text) {
		for (int32 i = 0; i < own->countPresets (false); i++)
			if (const char16* existing = own->getPresetName (i); existing && std::u16string_view (existing) == text)
				return i;
		return -1;
	};
	const int32 oldAt = find (oldName.text16 ());
	if (oldAt < 0 || !own->removePreset (oldAt))
	{
		// The old preset stays; the new one goes again.
		if (int32 newAt = find (interim); newAt >= 0)
			own->removePreset (newAt);
		return false;
	}
	const int32 newAt = find (interim);
	if (newAt >= 0 && finalName != interim)
		own->renamePreset (newAt, finalName.c_str ());
	presetsChanged (0, 0);
	return true;
}

// Loads and archives each preset in turn until one matches, so the cost grows with the bank. The
// first of several equal presets wins, and entries that cannot be loaded are skipped.
int32 PHostPresets::indexOfPreset (CmObject* preset)
{
	if (!preset)
		return -1;
	FMemoryStream wanted;
	if (!archived (preset, wanted))
		return -1;
	for (int32 i = 0; i < countPresets (); i++)
	{
		IPtr<CmObject> candidate = adoptPtr (loadPreset (i));
		if (!candidate)
			continue;
		FMemoryStream bytes;
		if (archived (candidate.get (), bytes) && sameBytes (wanted, bytes))
			return i;
	}
	return -1;
}

bool PHostPresets::recall (int32 index, PDeviceNode* target)
{
	if (!target)
		return false;
	IPtr<CmObject> preset = adoptPtr (loadPreset (index));
	if (!preset || !applyPreset (preset.get (), target))
		return false;
	if (index < 0)
		return true;
	// The base class sets the node's preset choice last, so a failed load or apply leaves the
	// choice as it was.
	return PPresetBank::recall (index, target);
}

bool PHostPresets::canRemovePreset (int32 index)
{
	FPresetList* own = getPresetList ();
	return own && index >= 0 && index < countPresets () && own->isPresetModifiable (index);
}

PHostPresets* PHostPresets::createSubBank (const char16* name)
{
	FPresetList* own = getPresetList ();
	FPresetList* sub = own && name ? own->newSubList (name) : nullptr;
	if (!sub)
		return nullptr;
	// The constructor wraps the list and inherits type and ID; addChild then makes it part of the
	// tree. The returned pointer is borrowed from this bank.
	auto* bank = new PHostPresets (sub, this);
	addChild (bank);
	return bank;
}

//------------------------------------------------------------------------
// stored forms
//------------------------------------------------------------------------

bool PHostPresets::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("Bank Name", bankName);
	attributes.setInt ("Storage Type", storageType);
	attributes.setString ("Bank ID", bankId);
	return true;
}

bool PHostPresets::loadAttributes (FAttributes& attributes)
{
	String text;
	if (attributes.getString ("Bank Name", text))
		setBankName (text.text16 ());
	attributes.getInt32 ("Storage Type", storageType);
	if (attributes.getString ("Bank ID", text))
	{
		dropList ();
		removeAllChildren ();
		bankId.assign (text);
	}
	buildSubBanks ();
	return true;
}

bool PHostPresets::store (FArchive& archive)
{
	// The order of the four writes is the format, and load reads them in the same order. The first
	// failed write ends the chain with false.
	FStream* stream = archive.getStream ();
	return stream && stream->writeInt32 (0) && writeStringToArchive (bankName, archive) &&
	       stream->writeInt32 (storageType) && writeStringToArchive (bankId, archive);
}

bool PHostPresets::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = 0;
	if (!stream->readInt32 (version))
		version = 0;
	// The cast turns negative versions into huge ones: -1 becomes 4294967295 and is refused like
	// 101, while 100 passes. Nothing has been changed yet at this point.
	if (static_cast<uint32> (version) > kNewestVersion)
		return false;
	String name, id;
	if (readStringFromArchive (name, archive))
		setBankName (name.text16 ());
	int32 type = 0;
	storageType = stream->readInt32 (type) ? type : 0;
	// The old list must go before the new ID is used, since getPresetList keeps returning a list
	// it already has. An unreadable ID becomes empty, which gives a bank without presets.
	dropList ();
	removeAllChildren ();
	bankId.assign (readStringFromArchive (id, archive) ? id : String ());
	buildSubBanks ();
	return true;
}

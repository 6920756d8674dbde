/*
 * Ties a list node to a media file through a counted path and derives the node's name from that
 * file. Edits to the path, origin time or online state are flagged and announced, and onChangeDone
 * passes finished changes on to the dependents, the pool and the base class. The online state is
 * cached in descriptorFlags until setContent or a load clears it. Two storage forms exist, a
 * binary stream and named attribute sets; both skip session-only attributes. The dependents, the
 * deletion rules and the content counter are shared by all descriptors.
 */
#include "audio/clips/pmediadescriptor.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "objects/archivestring.h"
#include "storage/archiveobjects.h"
#include "objects/cmdate.h"
#include "objects/cmorderedarray.h"
#include "objects/cmtime.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <atomic>
#include "storage/filetime.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"
#include "transport/time/ttimevalue.h"

#include <cmath>
#include <string>
#include <vector>

MetaClass PMediaDescriptor::metaClass (
    "PMediaDescriptor", [] () -> FUnknown* { return static_cast<FObject*> (new PMediaDescriptor); }, nullptr,
    &MListNode::metaClass, 1);

namespace {

// Attributes with these bits (kept out of attribute sets, or pointers) are
// not stored.
constexpr uint16 kNotPersistent = 0x040 | 0x200;

// One forbidden bit is enough to leave an entry out. Both storage forms and setMediaAttribute use
// this test, so they agree on what is stored. A null entry counts as not persistent.
bool isPersistent (FStringIDAttribute* entry)
{
	return entry && (entry->getFlags () & kNotPersistent) == 0;
}

} // namespace

// Takes its own reference, so the caller keeps the one it had. The path may be null, which leaves
// the name empty.
PMediaDescriptor::PMediaDescriptor (FPath* path) : path (path)
{
	if (path)
		path->addRef ();
	updateName (false);
}

// Both descriptors point to the same path object, each with a reference of its own, so a change
// made inside that object shows in both.
PMediaDescriptor::PMediaDescriptor (const PMediaDescriptor& other)
: MListNode (other), Korvathen::IMedium (), path (other.path), assetOID (other.assetOID), originTime (other.originTime)
{
	if (path)
		path->addRef ();
	updateName (false);
}

PMediaDescriptor::~PMediaDescriptor ()
{
	if (path)
		path->release ();
}

// The reference is added before the pointer is handed out, and the caller has to release it. Other
// interfaces are left to the base class.
tresult PMediaDescriptor::queryInterface (const TUID iid, void** obj)
{
	if (Korvathen::IMedium::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<Korvathen::IMedium*> (this);
		return kResultOk;
	}
	return MListNode::queryInterface (iid, obj);
}

// Two descriptors are equal when their paths are, whatever their names, attributes or origin
// times.
bool PMediaDescriptor::isEqual (const CmObject* other) const
{
	auto* descriptor = other ? FCast<PMediaDescriptor> (const_cast<CmObject*> (other)) : nullptr;
	if (!descriptor)
		return false;
	if (descriptor == this)
		return true;
	// With a path missing, only two descriptors that both lack one are equal.
	if (!path || !descriptor->path)
		return path == descriptor->path;
	return path->isEqual (descriptor->path);
}

// With notify the name goes through setName; without it the field is written directly, as the
// constructors and the load methods need while the object is still being set up.
void PMediaDescriptor::updateName (bool notify)
{
	String text;
	if (path)
	{
		path->getNameWithoutExtension (text, false);
		// The number shown is one higher than the one held: historyNumber 1 with the file "Take"
		// reads "Take (2)", and 0 adds nothing.
		if (historyNumber > 0)
		{
			String number;
			number.format (" (%d)", historyNumber + 1);
			text.append (number);
		}
	}
	text.toWideString ();
	if (notify)
		setName (text.text16 () ? text.text16 () : u"");
	else
		name.assign (text);
}

void PMediaDescriptor::setHistoryNumber (int32 number)
{
	if (number == historyNumber)
		return;
	historyNumber = number;
	updateName (true);
}

namespace {
// One counter for all descriptors, raised by setContent and renameFile. A reader that sees a new
// number knows that some medium changed its file, but not which. It wraps around, so compare for
// inequality and not for order.
std::atomic<uint32> contentGeneration {0};
} // namespace

uint32 PMediaDescriptor::getContentGeneration ()
{
	// Relaxed order is enough for the number itself, but it makes no other data visible to the
	// reading thread.
	return contentGeneration.load (std::memory_order_relaxed);
}

// A descriptor made here has a single path, so an index other than 0 is ignored. A null path is
// accepted and empties the name if there was a path before.
void PMediaDescriptor::setContent (FPath* newPath, int32 index)
{
	if (index != 0)
		return;
	contentGeneration.fetch_add (1, std::memory_order_relaxed);
	// The name comes from the file's name alone: a path moved to another
	// folder (a folder renamed, a take relocated) keeps it unasked.
	const bool sameName = path && newPath && (path == newPath || path->getName () == newPath->getName ());
	// The new path is counted before the old one is released: when both are the same object,
	// releasing first could destroy it.
	if (newPath)
		newPath->addRef ();
	if (path)
		path->release ();
	path = newPath;
	// The cached online state belonged to the old file; without this isOnline would go on
	// returning it.
	descriptorFlags &= ~kChecked;
	if (!sameName)
		updateName (true);
}

// A path that is no FNPath, or is relative, counts as missing without a look at the disk.
bool PMediaDescriptor::fileExists (int32 index)
{
	auto* native = FCast<FNPath> (getContentPath (index));
	return native && native->isAbsolute () && FNFileSystem::instance ().fileExists (*native);
}

// Online means that every file exists; the loop stops at the first one missing. This always asks
// the disk, unlike isOnline.
bool PMediaDescriptor::checkOnline ()
{
	bool online = path != nullptr;
	for (int32 i = 0; online && i < countFiles (); i++)
		online = fileExists (i);
	// A change needs an earlier check to compare with, so the first check after setContent or a
	// load notifies nobody.
	bool changed = (descriptorFlags & kChecked) && ((descriptorFlags & kOnline) != 0) != online;
	// The flags are updated before the notification, so a listener that calls isOnline gets the
	// new state.
	descriptorFlags = (descriptorFlags | kChecked) & ~kOnline;
	if (online)
		descriptorFlags |= kOnline;
	if (changed)
	{
		markChanged (0x1001);
		notifyChanged ();
	}
	return online;
}

bool PMediaDescriptor::isOnline ()
{
	if (!path)
		return false;
	// Answers from the last check. A file that vanished since then is noticed only at the next
	// checkOnline.
	if (descriptorFlags & kChecked)
		return (descriptorFlags & kOnline) != 0;
	return checkOnline ();
}

bool PMediaDescriptor::removeFile (bool toTrash)
{
	if (!path)
		return false;
	// A file that is already gone counts as removed, so false means no path or a failed deletion.
	if (!FNFileSystem::instance ().fileExists (*path))
		return true;
	return toTrash ? FNFileSystem::instance ().moveToTrash (*path) : FNFileSystem::instance ().deleteFile (*path);
}

namespace {

// Made on first use, so the rules can be set from start-up code in any order. Until then both are
// unset, which is why removeUnusedFiles tests each one before calling it.
PMediaDescriptor::FileDeletionRules& deletionRules ()
{
	static PMediaDescriptor::FileDeletionRules rules;
	return rules;
}

} // namespace

void PMediaDescriptor::setFileDeletionRules (const FileDeletionRules& rules)
{
	deletionRules () = rules;
}

// All files are checked before the first deletion. True can therefore also mean that the files
// were kept on purpose.
bool PMediaDescriptor::removeUnusedFiles ()
{
	const FileDeletionRules& rules = deletionRules ();
	for (int32 i = 0; i < countFiles (); i++)
		if (FPath* content = getContentPath (i); content && rules.isFileUsedElsewhere && rules.isFileUsedElsewhere (*content, this))
			return true; // a file another medium plays keeps the medium's files
	// Without a moveToTrash rule the file is deleted outright.
	return removeFile (rules.moveToTrash && rules.moveToTrash ());
}

bool PMediaDescriptor::renameFile (const String& newName)
{
	auto* native = path ? FCast<FNPath> (path) : nullptr;
	if (!native)
		return false;
	String wide (newName);
	wide.toWideString ();
	if (!FNFileSystem::instance ().renameElement (*native, wide.text16 ()))
		return false;
	// Reached only after a successful rename, so a failure leaves both the counter and the name as
	// they were.
	contentGeneration.fetch_add (1, std::memory_order_relaxed);
	updateName (true);
	return true;
}

void PMediaDescriptor::setOriginTime (double seconds)
{
	originTime = seconds;
	markChanged (0x2000);
	notifyChanged ();
}

// Frames divided by the rate: 88200 frames at 44100 Hz are 2 seconds. A rate of 0 or less gives 0
// instead of a division by zero.
double PMediaDescriptor::getLengthSeconds ()
{
	double rate = getSampleRate ();
	return rate > 0 ? TTime (TTimeDomain (TTimeDomain::kSamples, rate), double (getFrameCount ())).valueIn (secondsDomain)
	                : 0;
}

bool PMediaDescriptor::getLengthText (String& text)
{
	double seconds = getLengthSeconds ();
	// Below a minute the milliseconds stay: 12.5 gives "12.500 s".
	if (seconds < 60)
	{
		text.format ("%.3lf s", seconds);
		return true;
	}
	// The compact clock text ("1:30.500") without its milliseconds.
	TTimeValue value (secondsDomain);
	value.setOption1 (true);
	value.setTimeValue (seconds);
	String clock;
	value.getCompactText (clock);
	clock.toMultiByte ();
	std::string shown (clock.text8 () ? clock.text8 () : "");
	// Cuts the point and three digits, so 90.9 seconds show as "1:30 m", not rounded up. The test
	// keeps the size from wrapping when the text is shorter.
	shown.resize (shown.size () > 4 ? shown.size () - 4 : 0);
	text.format (seconds < 3600 ? "%s m" : "%s h", shown.c_str ());
	return true;
}

bool PMediaDescriptor::getDateText (String& text)
{
	if (!path)
		return false;
	// The file system returns both dates in one call; only the modification date is shown.
	CmTime modified, created;
	if (!FNFileSystem::instance ().getDates (*path, modified, created))
		return false;
	String date, clock;
	modified.toDate ().formatLocalized (date, 0);
	modified.formatLocalized (clock, false);
	text.assign (date);
	text.append (" ");
	text.append (clock);
	return true;
}

// ---- the pool ----

namespace {

// Holds plain pointers without references, so a dependent has to be removed before it is
// destroyed.
std::vector<IMediumDependent*>& dependents ()
{
	static std::vector<IMediumDependent*> list;
	return list;
}

} // namespace

IMediumPoolLink* PMediaDescriptor::getPoolLink () const
{
	return pool ? borrowFace<IMediumPoolLink> (pool) : nullptr;
}

void PMediaDescriptor::addMediumDependent (IMediumDependent* dependent)
{
	if (dependent)
		dependents ().push_back (dependent);
}

// Takes out one entry per call, so a dependent added twice is called twice and needs two removals.
void PMediaDescriptor::removeMediumDependent (IMediumDependent* dependent)
{
	auto& list = dependents ();
	for (auto it = list.begin (); it != list.end (); ++it)
		if (*it == dependent)
		{
			list.erase (it);
			return;
		}
}

// The first refusal ends the round, and later dependents are not asked. The loop runs over a copy,
// so a dependent may add or remove entries from its callback without invalidating the iteration.
bool PMediaDescriptor::askDependents (FUnknown* edit)
{
	for (IMediumDependent* dependent : std::vector<IMediumDependent*> (dependents ()))
		if (!dependent->canModifyMedium (this, edit))
			return false;
	return true;
}

bool PMediaDescriptor::testDependentConstraints (GAction* action)
{
	bool result = true;
	for (IMediumDependent* dependent : std::vector<IMediumDependent*> (dependents ()))
		result = dependent->testConstraints (this, action) && result;
	return result;
}

// Brings the pool in line with the use of the medium before anyone is told, then informs the
// dependents, the pool and last the base class. While the root is closing, only the base class
// hears of it.
void PMediaDescriptor::onChangeDone (int32 message)
{
	MRootLink* link = getRoot ();
	bool ran = false;
	if (link && !link->isClosing ())
	{
		ran = true;
		if (getChanges () & kInstancesChanged)
		{
			auto* root = FCast<MRoot> (link->getRootEvent ());
			IMediumPoolLink* rootPool = root ? borrowFace<IMediumPoolLink> (root->getPoolObject ()) : nullptr;
			if (countInstances () > 0)
			{
				// A medium that gains its first instance outside a pool joins the pool of its
				// root.
				if (!pool && rootPool)
					rootPool->addMediumToPool (this);
				// Asked for only now, because addMediumToPool may have given the medium its pool.
				// A recorded medium in use again is taken back from the trash; one without
				// instances goes there in the branch below.
				IMediumPoolLink* own = getPoolLink ();
				if (own && (descriptorFlags & kRecorded) && own->isMediumInTrash (this))
					own->replaceMediumEntry (this);
			}
			else if (IMediumPoolLink* own = getPoolLink ();
			         own && (descriptorFlags & kRecorded) && !own->isMediumInTrash (this))
				own->moveToTrash (this);
		}
		for (IMediumDependent* dependent : std::vector<IMediumDependent*> (dependents ()))
			dependent->mediumChanged (this);
	}
	// The pool is looked up again, as the steps above may have changed it. It is told when there
	// is no root at all or when the root is not closing.
	if (IMediumPoolLink* own = getPoolLink (); own && (!link || ran))
		own->mediumChanged (this, message);
	MListNode::onChangeDone (message);
}

tresult PMediaDescriptor::renameInPool (const char16* newName, int32 mode)
{
	IMediumPoolLink* own = getPoolLink ();
	// Having no pool gets a code of its own, apart from kResultFalse for a rename that the pool
	// turned down.
	if (!own)
		return 4;
	return own->renameMediumFile (this, newName, false) ? kResultOk : kResultFalse;
}

FUnknown* PMediaDescriptor::getMediaPool ()
{
	IMediumPoolLink* own = getPoolLink ();
	return own ? own->getMediaPoolFace () : nullptr;
}

// ---- Korvathen::IMedium ----

IPath2* PMediaDescriptor::getPath ()
{
	auto* native = path ? FCast<FNPath> (path) : nullptr;
	return native ? static_cast<IPath2*> (native) : nullptr;
}

tresult PMediaDescriptor::setPath (FUnknown* object)
{
	// Anything but an FNPath is refused and leaves the current content alone. setContent takes its
	// own reference, so the caller's is untouched.
	auto* native = object ? FCast<FNPath> (asCmObject (object)) : nullptr;
	if (!native)
		return kResultFalse;
	setContent (native, 0);
	return kResultOk;
}

tresult PMediaDescriptor::setMediaAttribute (const char8* key, const FVariant& value, bool persistent)
{
	// A number or object kept for the session only is never stored (0x40,
	// kept out of attribute sets, and 0x80); texts are always stored. An
	// existing attribute keeps its own flags, except that a persistent set
	// (and every text) makes it stored from now on: an attribute first kept
	// for the session and then set to be kept was lost at the next save.
	const int32 kind = value.kind ();
	const bool text = kind == FVariant::kString8 || kind == FVariant::kString16;
	const bool known = text || kind == FVariant::kInteger || kind == FVariant::kFloat ||
	                   (kind == FVariant::kObject && value.object && asCmObject (value.object));
	// The value may be the attribute's own (a text or object lent by
	// getMediaAttribute): held here while the attribute is made anew.
	const std::string text8 = kind == FVariant::kString8 && value.string8 ? value.string8 : "";
	const std::u16string text16 = kind == FVariant::kString16 && value.string16 ? value.string16 : u"";
	IPtr<CmObject> object =
	    IPtr<CmObject>::share (kind == FVariant::kObject && value.object ? asCmObject (value.object) : nullptr);
	FStringIDAttribute* existing = findAttribute (key);
	// Only a value that can be written gets this far, so an unsupported kind or a null object
	// leaves the old attribute in place. Example: a session-only 3 set to a persistent 5 is
	// removed here, then written as new with flags 0.
	if (known && existing && (persistent || text) && !isPersistent (existing))
	{
		// Made anew as a stored attribute (its place moves to the end).
		removeAttribute (key);
		existing = nullptr;
	}
	const bool exists = existing != nullptr;
	int32 flags = (persistent || exists) ? 0 : (1 | 2);
	switch (kind)
	{
		case FVariant::kInteger: setInt (key, value.intValue, flags); break;
		case FVariant::kFloat: setFloat (key, value.floatValue, flags); break;
		case FVariant::kString8: setString (key, text8.c_str (), 0, 0); break;
		case FVariant::kString16: setString (key, text16.c_str (), 0, 0); break;
		case FVariant::kObject:
		{
			if (object)
				setAttributeObject (key, object.get (), CmContainer::kShares, flags);
			else
				return 3;
			break;
		}
		default: return 3;
	}
	return kResultOk;
}

tresult PMediaDescriptor::getMediaAttribute (const char8* key, FVariant& value)
{
	FStringIDAttribute* entry = findAttribute (key);
	if (!entry)
		return kResultFalse;
	// Cleared only once the key is found; for an unknown key the caller's value stays as it was.
	value.clear ();
	switch (entry->getKind ())
	{
		case FAttributeValue::kInteger: value = FVariant (entry->getInt ()); return kResultOk;
		case FAttributeValue::kFloat: value = FVariant (entry->getFloat ()); return kResultOk;
		// Texts and objects are lent: they stay the attribute's.
		case FAttributeValue::kText:
			if (entry->isText16 ())
			{
				value.type = FVariant::kString16;
				value.string16 = entry->getText16 ();
			}
			else
			{
				value.type = FVariant::kString8;
				value.string8 = entry->getText8 ();
			}
			return kResultOk;
		case FAttributeValue::kObject:
			if (CmObject* object = entry->getObjectValue ())
			{
				value.type = FVariant::kObject;
				value.object = static_cast<FObject*> (object);
				return kResultOk;
			}
			return kResultFalse;
		default: return 3;
	}
}

tresult PMediaDescriptor::removeMediaAttribute (const char8* key)
{
	if (!hasAttribute (key))
		return kResultFalse;
	return removeAttribute (key) ? kResultOk : kResultFalse;
}

// ---- persistence ----

bool PMediaDescriptor::store (FArchive& archive)
{
	// load reads these fields in exactly this order, so a change here needs the same change there.
	if (!MListNode::store (archive))
		return false;
	FStream* stream = archive.getStream ();
	archive.writeObject (path);
	writeStringToArchive (assetOID, archive);
	stream->writeInt16 (0);
	stream->writeInt32 (historyNumber);
	stream->writeDouble (originTime);
	// The count is written before the entries and must use the same filter as the loop below, or
	// load would read past or stop short of them.
	int32 count = 0;
	for (int32 i = 0; i < countAttributes (); i++)
		count += isPersistent (attributeAt (i)) ? 1 : 0;
	stream->writeInt32 (count);
	bool ok = true;
	for (int32 i = 0; i < countAttributes (); i++)
		if (isPersistent (attributeAt (i)))
			ok = attributeAt (i)->store (archive) && ok;
	descriptorFlags |= kSaved;
	return ok && archive.checkStatus () == 0;
}

bool PMediaDescriptor::load (FArchive& archive)
{
	if (!MListNode::load (archive))
		return false;
	// The pool link and the flags belong to the state before loading, so the online state is
	// checked afresh.
	pool = nullptr;
	descriptorFlags = 0;
	FStream* stream = archive.getStream ();
	if (path)
		path->release ();
	CmObject* object = archive.readObject ("FPath");
	path = object ? FCast<FPath> (object) : nullptr;
	// An object of another class is given back, and the medium goes on without a path.
	if (object && !path)
		object->release ();
	int16 reserved = 0;
	if (!readStringFromArchive (assetOID, archive) || !stream->readInt16 (reserved) || !stream->readInt32 (historyNumber) ||
	    !stream->readDouble (originTime))
		return false;
	descriptorFlags |= kSaved;
	updateName (false);
	// With both versions at 0 the data ends here and has no attribute list.
	if (archive.getClassVersion ("PMediaDescriptor") <= 0 && archive.getVersion () <= 0)
		return archive.checkStatus () == 0;
	int32 count = 0;
	if (!stream->readInt32 (count) || count < 0)
		return false;
	// Every attribute takes at least its name length and flags.
	int64 left = streamBytesLeft (*stream);
	// With 60 bytes left at most 10 entries can follow, so a damaged count fails here before the
	// container is sized by it. A negative remainder is not used as a limit.
	if (left >= 0 && int64 (count) > left / 6)
		return false;
	auto* entries = ensureContainer (count);
	entries->removeAll ();
	for (int32 i = 0; i < count; i++)
	{
		auto* entry = new FStringIDAttribute;
		// An entry that fails or has no name is dropped. Loading goes on after clearing the error,
		// unless the stream itself failed or a length was negative, since the position can then no
		// longer be relied on.
		if (entry->load (archive) && entry->getKey ()[0] != 0)
			entries->add (entry);
		else
		{
			entry->release ();
			int32 result = archive.checkStatus ();
			if (result == FArchive::kStreamFailure || result == FArchive::kNegativeLength)
				return false;
			archive.clearError ();
		}
	}
	return archive.checkStatus () == 0;
}

bool PMediaDescriptor::storeAttributes (FAttributes& attributes)
{
	bool ok = MListNode::storeAttributes (attributes);
	if (path)
	{
		// The attribute set takes over one reference, so the descriptor adds one to keep its own.
		path->addRef ();
		attributes.setObject ("Path", path, true);
	}
	// Defaults are left out; loadAttributes sets the same defaults before it reads.
	if (historyNumber > 0)
		attributes.setInt ("History Number", historyNumber);
	if (originTime != 0)
		attributes.setFloat ("Origin Time", originTime);
	if (!assetOID.isEmpty ())
	{
		String wide (assetOID);
		wide.toWideString ();
		attributes.setText16 ("AssetOID", wide.text16 ());
	}
	auto* additional = new FAttributes;
	for (int32 i = 0; i < countAttributes (); i++)
	{
		FStringIDAttribute* entry = attributeAt (i);
		if (!isPersistent (entry))
			continue;
		switch (entry->getKind ())
		{
			case FAttributeValue::kInteger: additional->setInt (entry->getKey (), entry->getInt ()); break;
			case FAttributeValue::kFloat: additional->setFloat (entry->getKey (), entry->getFloat ()); break;
			case FAttributeValue::kText:
				if (entry->isText16 ())
					additional->setText16 (entry->getKey (), entry->getText16 ());
				else
					additional->setText8 (entry->getKey (), entry->getText8 ());
				break;
			case FAttributeValue::kObject:
				if (CmObject* object = entry->getObjectValue ())
				{
					object->addRef ();
					additional->setObject (entry->getKey (), object, true);
				}
				break;
			default: break;
		}
	}
	// The set goes over to its new owner only when it holds something; otherwise it is released
	// here.
	if (additional->countAttributes () > 0)
		attributes.setObject ("Additional Attributes", additional, true);
	else
		additional->release ();
	descriptorFlags |= kSaved;
	return ok;
}

bool PMediaDescriptor::loadAttributes (FAttributes& attributes)
{
	bool ok = MListNode::loadAttributes (attributes);
	pool = nullptr;
	descriptorFlags = 0;
	// Reset first, because storeAttributes writes neither number when it is 0 and the old one
	// would survive.
	historyNumber = 0;
	originTime = 0;
	if (path)
		path->release ();
	path = FCast<FPath> (attributes.getObject ("Path", "FPath"));
	attributes.getInt32 ("History Number", historyNumber);
	attributes.getDouble ("Origin Time", originTime);
	String text;
	if (attributes.getString ("AssetOID", text))
		assetOID.assign (text);
	else
		assetOID.assign ("");
	if (FAttributes* additional = attributes.getSubAttributes ("Additional Attributes"))
		for (int32 i = 0; i < additional->countAttributes (); i++)
		{
			const char* key = additional->getAttributeName (i);
			FStringIDAttribute* entry = additional->entryAt (i);
			if (!key || !entry)
				continue;
			switch (entry->getKind ())
			{
				case FAttributeValue::kInteger: setInt (key, entry->getInt ()); break;
				case FAttributeValue::kFloat: setFloat (key, entry->getFloat ()); break;
				case FAttributeValue::kText:
					if (entry->isText16 ())
						setString (key, entry->getText16 ());
					else
						setString (key, entry->getText8 ());
					break;
				case FAttributeValue::kObject:
					// The object is shared with the set it was read from, not copied.
					if (CmObject* object = entry->getObjectValue ())
						setAttributeObject (key, object, CmContainer::kShares);
					break;
				default: break;
			}
		}
	descriptorFlags |= kSaved;
	// Comes last, since the name is built from the path and the history number read above.
	updateName (false);
	return ok;
}

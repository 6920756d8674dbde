/*
 * Carries what the nodes of the device tree share: parameters, paths, presets, views, locks and
 * change marks. A table describes a node's parameters, and lookups by tag, key or path end in
 * bindValue, which ties a value to its node on first use. Locks and the clearing of marks travel
 * down the tree, while requests for views, the bypass state and the enclosing device travel up.
 * Marks and structure changes move one process-wide counter, so a reader can tell cheaply that
 * something changed. The destructor withdraws the node from the messenger and the update handler
 * before its memory goes.
 */
#include "ports/pdevicenode.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "core/wideliteralcache.h"
#include "ports/pautomation.h"
#include "ports/pdevice.h"
#include "ports/pstudiolink.h"
#include "ports/presets/ppresetbank.h"
#include "ports/presets/ppresetchoicevalue.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

// A node has several FUnknown bases: its record hands out the FObject face.
// It has no factory of its own: nodes are made by their classes.
DEFINE_ABSTRACT_FCLASS (PDeviceNode, &FNode::metaClass, 0);

namespace {

/** The process-wide replacements of display names. */
std::map<std::u16string, std::u16string>& deviceNames ()
{
	// Made on first use, so a name can be registered during static initialisation in any order of
	// the source files.
	static std::map<std::u16string, std::u16string> names;
	return names;
}

bool pathStartsWith (const char8* text, const char8* prefix)
{
	return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

/** Marks may come from any thread a plug-in edits on. */
std::atomic<uint32> gPDeviceNodeTouches {0};

/** A mark set or cleared, a node added or removed: touchCount moves on. */
void pdevicenodeMarksChanged ()
{
	// Relaxed order is enough for a bare counter that publishes no other data. It wraps at 32
	// bits, so two counts may be compared for a difference but not for which is greater.
	gPDeviceNodeTouches.fetch_add (1, std::memory_order_relaxed);
}

} // namespace

//------------------------------------------------------------------------
// PParameterTable
//------------------------------------------------------------------------

const PParameterRow* PParameterTable::findTag (int32 tag) const
{
	// The search is linear and the first row wins, so a tag that appears twice hides its later
	// row.
	for (int32 i = 0; i < count; i++)
		if (rows[i].tag == tag)
			return rows + i;
	return nullptr;
}

const PParameterRow* PParameterTable::findKey (const char8* key) const
{
	if (!key)
		return nullptr;
	for (int32 i = 0; i < count; i++)
		if (rows[i].key && std::strcmp (rows[i].key, key) == 0)
			return rows + i;
	return nullptr;
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

PDeviceNode::PDeviceNode () : PDeviceNode (nullptr, nullptr, nullptr)
{
}

PDeviceNode::PDeviceNode (const char8* name, const char16* displayText, FNode* parentNode)
: FNode (name, parentNode), className (name ? name : "")
{
	writeEnable.setCapability (UValueFlags::kCapLinkedChannels, true);
	readEnable.setCapability (UValueFlags::kCapLinkedChannels, true);
	// The list runs from the most special class to the most general one. addClassId inserts in
	// front, so index 0 is the id that buildNodePath writes.
	classIds.push_back (kClassId);
	classIds.push_back (kBaseClassId);
	// A display text passed in is used as it stands. A name alone goes through translation for
	// display, while className keeps the untranslated form.
	if (displayText)
		displayName.setText (displayText);
	else if (name)
	{
		String wide (name);
		displayName.setText (translateSourceText (wide.text16 ()));
	}
}

PDeviceNode::PDeviceNode (const PDeviceNode& other)
: FNode (other),
  IController (),
  IDevice2 (),
  displayName (other.displayName),
  className (other.className),
  automation (other.automation),
  writeEnable (other.writeEnable),
  readEnable (other.readEnable),
  disableAutomation (other.disableAutomation),
  observer (other.observer),
  nodeFlags (other.nodeFlags),
  presetChoice (other.presetChoice),
  classIds (other.classIds),
  touched (other.touched)
{
	// The pointers were copied above, and both nodes release them in their destructors, so the
	// copy needs a reference of its own to each. The observer is a plain pointer and gets none.
	if (automation)
		automation->addRef ();
	if (disableAutomation)
		disableAutomation->addRef ();
	if (presetChoice)
		presetChoice->addRef ();
	// Values bound to the original point at it; the copy's own values are
	// bound to the copy again on their first lookup.
	for (UValue* value : {static_cast<UValue*> (&displayName), &writeEnable, &readEnable})
		if (value->getTargetObject () == &other)
			value->setTarget (nullptr, value->getTag (), false);
}

// For values reached through the parameter table, so it may run only once those members of the
// copy exist. A value still aimed at the original loses its target but keeps its tag; bindValue
// then ties it to the copy on the next lookup. Values with another target are left alone.
void PDeviceNode::unbindCopiedValues (const PDeviceNode& original)
{
	const PParameterTable* table = getParameterTable ();
	for (int32 i = 0; table && i < table->count; i++)
		if (UValue* value = table->rows[i].value (*this); value && value->getTargetObject () == &original)
			value->setTarget (nullptr, value->getTag (), false);
}

// The order matters: queued messages go first, the announcements are made while the members are
// still whole, the update handler then forgets the node, and only after that are the counted
// objects released.
PDeviceNode::~PDeviceNode ()
{
	// Messages posted to the node (a mixer's own, a channel's news for its
	// device) never reach it after it went.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
	if (PStudioLink* studio = PStudioLink::current ())
		studio->notifyDeviceListeners (this, kDestroyed);
	// The base version is called by name because the node's own notifyChanged would tell the
	// studio's device listeners a second time.
	FObject::notifyChanged (kDestroyed);
	// Dependents are kept by address: those that did not let go on the
	// announcement are forgotten here, so a node made later at the same
	// address (the next mixer) never calls a dependent that has gone since.
	// Nor does a change it posted (a renamed channel removed before the next
	// flush): the queue would deliver it to the memory the node leaves.
	if (UpdateHandler::current ())
		if (UpdateHandler* handler = UpdateHandler::instance ())
		{
			handler->removeDependent (static_cast<FObject*> (this), nullptr);
			handler->cancelDeferred (static_cast<FObject*> (this));
		}
	if (presetChoice)
		presetChoice->release ();
	if (disableAutomation)
		disableAutomation->release ();
	if (automation)
		automation->release ();
	clearDeviceEditSteps (this);
}

tresult PDeviceNode::queryInterface (const TUID _iid, void** obj)
{
	// Each interface is a separate base at its own address, so the cast must name the one asked
	// for. The caller owes a release for each success.
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	if (IDevice2::iid.equals (_iid) || IDevice2::firstIid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDevice2*> (this);
		return kResultOk;
	}
	return FNode::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// Changes and messages
//------------------------------------------------------------------------

void PDeviceNode::notifyChanged (int32 message)
{
	// Only the end of the node is passed to the studio's listeners here; onChangeDone passes on
	// the messages it is called with.
	if (message == kDestroyed)
		if (PStudioLink* studio = PStudioLink::current ())
			studio->notifyDeviceListeners (this, kDestroyed);
	FNode::notifyChanged (message);
}

void PDeviceNode::onChangeDone (int32 message)
{
	if (PStudioLink* studio = PStudioLink::current ())
		studio->notifyDeviceListeners (this, message);
}

void PDeviceNode::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != UValueFlags::kValueChanged)
		return;
	// The preset choice and the automation switch are told apart by address, not by tag, since the
	// choice is bound with tag 0. They must be tested before the two tags below.
	if (presetChoice && value == presetChoice)
	{
		int32 local = 0;
		PPresetBank* bank = presetChoice->getBank ();
		// The choice counts over nested banks. findBankOfPreset turns its number into the bank
		// that holds the preset and the index local to that bank.
		if (PPresetBank* holder = bank ? bank->findBankOfPreset (presetChoice->getValue (), local) : nullptr)
			holder->recall (local, this);
		return;
	}
	if (disableAutomation && value == disableAutomation)
	{
		if (automation)
		{
			// The switch is set from what the automation reports afterwards, so it shows the real
			// state even when the request had no effect. Without automation it falls back to 0.
			automation->setAutomationDisabled (value->getValue () > 0);
			value->setValue (automation->isAutomationDisabled () ? 1 : 0);
		}
		else
			value->setValue (0);
		return;
	}
	if (value->getTag () == kWriteEnableTag || value->getTag () == kReadEnableTag)
		handleSwitchEdit (value);
}

int32 PDeviceNode::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	// The class name passed to getCmObject is what the static_cast relies on, so the two must name
	// the same class.
	auto stringOf = [message] { return static_cast<CmString*> (message->getCmObject ("String", CmString::kFClassName)); };
	if (message->hasId ("Get Value Name") || message->hasId ("Get Value ID"))
	{
		auto* value = static_cast<UValue*> (message->getCmObject ("Value", UValue::kFClassName));
		CmString* out = stringOf ();
		// The results have three meanings: 0 for a message not handled here, 1 for an answer
		// given, and -1 for a known question that could not be answered.
		if (!value || !out)
			return -1;
		if (message->hasId ("Get Value Name"))
			return getParameterTitle (value->getTag (), *out) ? 1 : -1;
		// A title needs only the tag, but a key is given out only for a value that belongs to this
		// very node.
		if (value->getTargetObject () != this)
			return -1;
		return getParameterKey (value->getTag (), *out) ? 1 : -1;
	}
	if (message->hasId ("Get Class ID"))
	{
		CmString* out = stringOf ();
		if (!out)
			return -1;
		if (isTypeOf ("PMixerChannel"))
			out->assign ("Channel");
		else
			out->assign (className);
		return 1;
	}
	// A change of window type closes one window and opens another. MsgWindowTypeChange sets the
	// flag first, so the close in between leaves the windowed mark alone; MsgWindowized then
	// clears the flag, and the next ordinary close removes the mark again.
	if (message->hasId ("Before Close"))
	{
		if (!(nodeFlags & kWindowTypeChange))
			markDeviceWindowed (this, false);
		return 1;
	}
	if (message->hasId ("MsgWindowTypeChange"))
	{
		nodeFlags |= kWindowTypeChange;
		return 1;
	}
	if (message->hasId ("MsgWindowized"))
	{
		if (!(nodeFlags & kWindowTypeChange))
			markDeviceWindowed (this, true);
		nodeFlags &= ~kWindowTypeChange;
		return 1;
	}
	return 0;
}

bool PDeviceNode::setObject (FUnknown* object, const char8* name, bool owned)
{
	// The node keeps no object, but an owned one arrives with a reference handed over, which would
	// leak if a refusal did not release it.
	if (object && owned)
		object->release ();
	return false;
}

//------------------------------------------------------------------------
// The tree
//------------------------------------------------------------------------

FNode* PDeviceNode::findChild (const char8* name) const
{
	// Node names are tried over all children before any display name, so a child whose display
	// name happens to equal another's node name cannot hide it.
	if (FNode* child = FNode::findChild (name))
		return child;
	if (!name)
		return nullptr;
	ConstString wanted (name);
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* node = FCast<PDeviceNode> (getChild (i)); node && node->getDisplayName ().compare (wanted) == 0)
			return node;
	return nullptr;
}

namespace {
IDeviceAutomation* nearestAutomation (FNode* from)
{
	// The search starts at the given node itself, so a node with its own automation is served by
	// that one and not by one further up.
	for (FNode* node = from; node; node = node->getParent ())
		if (auto* device = FCast<PDeviceNode> (node); device && device->getAutomationInterface ())
			return device->getAutomationInterface ();
	return nullptr;
}
} // namespace

bool PDeviceNode::addChild (FNode* child)
{
	if (!FNode::addChild (child))
		return false;
	pdevicenodeMarksChanged ();
	// The automation hears of the child only after it is in the tree, so it can walk the child's
	// parents and siblings.
	if (auto* node = FCast<PDeviceNode> (child))
		if (IDeviceAutomation* owner = nearestAutomation (this))
			owner->childAdded (node);
	return true;
}

bool PDeviceNode::insertChild (FNode* child, int32 index)
{
	const bool inserted = FNode::insertChild (child, index);
	pdevicenodeMarksChanged ();
	return inserted;
}

bool PDeviceNode::removeChild (FNode* child)
{
	// The automation is told before the removal, while the child still has its place in the tree.
	// The index test keeps a node that is no child of this one from being reported.
	if (auto* node = FCast<PDeviceNode> (child); node && indexOfChild (node) >= 0)
		if (IDeviceAutomation* owner = nearestAutomation (this))
			owner->childRemoved (node);
	pdevicenodeMarksChanged ();
	return FNode::removeChild (child);
}

void PDeviceNode::removeAllChildren ()
{
	FNode::removeAllChildren ();
	pdevicenodeMarksChanged ();
}

bool PDeviceNode::isBypassed ()
{
	// A plain node has no bypass of its own and takes the state of its parents; the top of the
	// tree answers false.
	auto* parentNode = FCast<PDeviceNode> (getParent ());
	return parentNode && parentNode->isBypassed ();
}

PDevice* PDeviceNode::getDevice ()
{
	// The request climbs until a PDevice answers with itself. A node outside any device gets null.
	auto* parentNode = FCast<PDeviceNode> (getParent ());
	return parentNode ? parentNode->getDevice () : nullptr;
}

void PDeviceNode::setDisplayName (const char16* text)
{
	if (!displayName.getTargetObject ())
		displayName.setTarget (this, kNameTag, false);
	// The lookup below builds a u16string from the text, which a null pointer does not allow.
	if (!text)
		text = u"";
	// Only an exact match of the whole text is replaced, and a replacement registered as empty
	// leaves the text as it is.
	auto found = deviceNames ().find (text);
	if (found != deviceNames ().end () && !found->second.empty ())
		text = found->second.c_str ();
	displayName.setText (text);
}

void PDeviceNode::registerDeviceName (const char16* text, const char16* replacement)
{
	// emplace does not overwrite, so the first replacement registered for a text stays in force.
	if (text)
		deviceNames ().emplace (text, replacement ? replacement : u"");
}

const FUID* PDeviceNode::getClassId (int32 index) const
{
	return index >= 0 && index < (int32)classIds.size () ? &classIds[(size_t)index] : nullptr;
}

bool PDeviceNode::hasClassId (const FUID& id) const
{
	for (const FUID& own : classIds)
		if (own == id)
			return true;
	return false;
}

void PDeviceNode::addClassId (const FUID& id)
{
	classIds.insert (classIds.begin (), id);
}

IDevice2* PDeviceNode::getChildDevice (int32 index)
{
	auto* node = FCast<PDeviceNode> (getChild (index));
	return node ? static_cast<IDevice2*> (node) : nullptr;
}

void PDeviceNode::setTouched ()
{
	touched = true;
	pdevicenodeMarksChanged ();
}

uint32 PDeviceNode::touchCount ()
{
	return gPDeviceNodeTouches.load (std::memory_order_relaxed);
}

bool PDeviceNode::isTouched () const
{
	if (touched)
		return true;
	// A node counts as touched when anything below it is, so the search goes down the subtree and
	// stops at the first mark.
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* node = FCast<PDeviceNode> (getChild (i)); node && node->isTouched ())
			return true;
	return false;
}

void PDeviceNode::clearTouched ()
{
	touched = false;
	pdevicenodeMarksChanged ();
	// The whole subtree is cleared, because one mark left below would make isTouched true again
	// for this node.
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* node = FCast<PDeviceNode> (getChild (i)))
			node->clearTouched ();
}

void PDeviceNode::copyNodeName (PDeviceNode* node, String& out)
{
	if (node)
		out.assign (node->getDisplayName ());
}

//------------------------------------------------------------------------
// Parameters
//------------------------------------------------------------------------

int32 PDeviceNode::countParameters ()
{
	const PParameterTable* table = getParameterTable ();
	return table ? table->count : 0;
}

int32 PDeviceNode::getParameterTag (int32 index)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->at (index) : nullptr;
	// -1 means no such parameter, so no row may use it as its tag; getParameterTagAndFlag relies
	// on this.
	return row ? row->tag : -1;
}

const char16* PDeviceNode::getParameterTitleText (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findTag (tag) : nullptr;
	if (!row)
		return u"";
	if (row->title)
		return getTranslatedLiteral (row->title);
	// Keys are literals of the table: their 16-bit copies are kept for good.
	return row->key ? WideLiteralCache::instance ().widen (row->key) : u"";
}

const char16* PDeviceNode::getParameterShortTitleText (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findTag (tag) : nullptr;
	if (row && row->shortTitle)
		return getTranslatedLiteral (row->shortTitle);
	// The text falls back step by step: short title, title, key, and at last the empty string, so
	// the result is not null for an unknown tag.
	return getParameterTitleText (tag);
}

bool PDeviceNode::getParameterTitle (int32 tag, String& out)
{
	const PParameterTable* table = getParameterTable ();
	// Tests for the row itself, since the text alone cannot tell an unknown tag from a row without
	// title and key. For an unknown tag, out keeps its old content.
	if (!table || !table->findTag (tag))
		return false;
	out.assign (getParameterTitleText (tag));
	return true;
}

bool PDeviceNode::getParameterShortTitle (int32 tag, String& out)
{
	const PParameterTable* table = getParameterTable ();
	if (!table || !table->findTag (tag))
		return false;
	out.assign (getParameterShortTitleText (tag));
	return true;
}

const char8* PDeviceNode::getParameterKeyText (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findTag (tag) : nullptr;
	return row ? row->key : nullptr;
}

bool PDeviceNode::getParameterKey (int32 tag, String& out)
{
	const char8* key = getParameterKeyText (tag);
	// Unlike the titles, out is emptied when there is no key, and an empty key counts as none.
	out.assign (key ? key : "");
	return key && *key;
}

bool PDeviceNode::getParameterFlag (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findTag (tag) : nullptr;
	return row && row->automatable;
}

bool PDeviceNode::getParameterLinkFlag (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findTag (tag) : nullptr;
	return row && row->linked;
}

bool PDeviceNode::getParameterTagAndFlag (int32 index, int32& tag)
{
	tag = getParameterTag (index);
	return tag != -1 && getParameterFlag (tag);
}

UValue* PDeviceNode::bindValue (UValue* value, const PParameterRow* row, int32 tag)
{
	if (!value)
		return nullptr;
	// Bound once, found often: the setters run only while a flag is missing.
	const uint32 flags = value->getFlags ();
	if (row && row->automatable && !(flags & UValueFlags::kNotifyTargetOnEdits))
		value->setFlag2000 (true);
	if (row && row->linked && !(flags & UValueFlags::kLinkedChannels))
		value->setCapability (UValueFlags::kCapLinkedChannels, true);
	// Only a value without a target is bound. One that another node already owns keeps its owner,
	// even when this node's table lists it too.
	if (!value->getTargetObject ())
		value->setTarget (this, tag, false);
	return value;
}

UValue* PDeviceNode::getParameterValue (int32 tag)
{
	const PParameterTable* table = getParameterTable ();
	// The table comes first, so a node can supply its own row for the write or read switch; the
	// built-in values serve the nodes that have none.
	if (const PParameterRow* row = table ? table->findTag (tag) : nullptr)
		return bindValue (row->value (*this), row, tag);
	if (tag == kWriteEnableTag)
		return getWriteEnableValue ();
	if (tag == kReadEnableTag)
		return getReadEnableValue ();
	return nullptr;
}

UValue* PDeviceNode::findParameterValueByKey (const char8* key)
{
	const PParameterTable* table = getParameterTable ();
	const PParameterRow* row = table ? table->findKey (key) : nullptr;
	return row ? bindValue (row->value (*this), row, row->tag) : nullptr;
}

void PDeviceNode::setParameterValueAndNotify (int32 tag, int32 value)
{
	if (UValue* parameter = getParameterValue (tag))
		parameter->setValueAndNotify (value);
}

int32 PDeviceNode::getParameterIntValue (int32 tag)
{
	UValue* value = getParameterValue (tag);
	return value ? value->getValue () : 0;
}

const char8* PDeviceNode::getParameterControlKey (int32 tag)
{
	switch (tag)
	{
		// Volume has a control key only on nodes marked as automation owners, whereas the other
		// tags answer alike on each node.
		case kVolumeTag: return (nodeFlags & kAutomationOwner) ? "volume" : nullptr;
		case kPanTag:
		case kPan2Tag: return "pan";
		case kMuteTag: return "mute";
		case kWriteEnableTag:
		case kReadEnableTag: return "automation";
		default: return nullptr;
	}
}

bool PDeviceNode::parameterKeyEquals (int32 tag, const char8* key)
{
	const char8* own = getParameterControlKey (tag);
	return own && key && std::strcmp (own, key) == 0;
}

void PDeviceNode::bindParameterValues ()
{
	// Called for its side effect: each lookup passes through bindValue, which sets targets and
	// flags before anybody has asked for the values.
	for (int32 i = 0; i < countParameters (); i++)
		getParameterValue (getParameterTag (i));
}

int32 PDeviceNode::normalizedToInteger (UValue* value, double position)
{
	// The range times the position, truncated; a product that falls short of
	// a whole number by no more than float rounding counts as that number
	// (0.7 of 10 is 7, not 6).
	const double range = (double)value->getMax () - (double)value->getMin ();
	double product = range * position;
	const double nearest = std::floor (product + 0.5);
	// The tolerance is 1e-6 for products up to 1 and grows with larger ones. A float 0.7 times 10
	// gives about 6.9999999, which is within 7e-6 of 7 and becomes 7; 6.5 is half a step away and
	// is floored to 6.
	if (std::fabs (product - nearest) <= std::max (1e-6, std::fabs (product) * 1e-6))
		product = nearest;
	// The minimum is added after the floor, so ranges below zero count up from their lower end:
	// from -10 to 10, position 0.26 gives 5.2, then 5, then -5.
	return (int32)((double)value->getMin () + std::floor (product));
}

bool PDeviceNode::setParameterValueNotify (int32 tag, float normalized)
{
	UValue* value = getParameterValue (tag);
	// A number that is none (a remote's or a file's NaN or infinity) sets nothing.
	if (!value || value->isEditing () || !value->isEnabled () || !std::isfinite (normalized))
		return false;
	// Old and new value are compared by their text, so a move too small to show sends no message
	// and returns false, though the new value stays.
	String before, after;
	value->toString (before);
	// Updates are off while the value is set, so listeners get the one message sent at the end and
	// none for a change that does not show.
	value->enableUpdates (false);
	if (value->getValueType () == UValueFlags::kFloatType)
		value->setNormalized (normalized);
	else
		value->setValue (normalizedToInteger (value, normalized));
	value->enableUpdates (true);
	value->toString (after);
	if (before.compare (after) == 0)
		return false;
	value->notifyChanged (UValueFlags::kValueChanged);
	return true;
}

//------------------------------------------------------------------------
// Value paths
//------------------------------------------------------------------------

UValue* PDeviceNode::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	// Tested before the general bracket below, because a tag path begins with one too.
	if (pathStartsWith (path, "[Tag:"))
	{
		const char8* digits = path + 5;
		if (*digits >= '0' && *digits <= '9')
		{
			int64 tag = 0;
			// The 64-bit number can take one digit past the limit without overflow, and the loop
			// then stops. "2147483648" ends one above the largest tag and is not looked up.
			while (*digits >= '0' && *digits <= '9' && tag <= 0x7FFFFFFF)
				tag = tag * 10 + (*digits++ - '0');
			if (tag <= 0x7FFFFFFF)
				if (UValue* value = getParameterValue ((int32)tag))
					return value;
		}
	}
	else if (*path == '[')
	{
		const char8* rest = path;
		if (PDeviceNode* node = resolveNodePath (this, rest))
			if (rest != path)
				if (UValue* value = node->getValueByPath (rest))
					return value;
	}
	// The fixed names are tried before the table, so a row whose key equals one of them is not
	// reached by its path.
	if (std::strcmp (path, "readEnable") == 0)
		return getReadEnableValue ();
	if (std::strcmp (path, "writeEnable") == 0)
		return getWriteEnableValue ();
	if (std::strcmp (path, "preset") == 0)
		return presetChoice;
	if (std::strcmp (path, "deviceName") == 0)
		return &displayName;
	if (std::strcmp (path, "disableAutomation") == 0)
		return getDisableAutomationValue ();
	return findParameterValueByKey (path);
}

IValue2* PDeviceNode::getValueInterfaceByPath (const char8* path)
{
	return UValue::getValueInterface (getValueByPath (path));
}

IValue2* PDeviceNode::getValueInterfaceByTag (int32 tag)
{
	return UValue::getValueInterface (getParameterValue (tag));
}

bool PDeviceNode::parseClassId (const char8* text, FUID& out)
{
	char digits[33];
	for (int i = 0; i < 32; i++)
	{
		// A terminating zero is no hex digit, so a text shorter than 32 characters ends the loop
		// before anything behind it is read. Null is treated like an empty text.
		char c = text ? text[i] : 0;
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
			return false;
		digits[i] = c;
	}
	digits[32] = 0;
	return out.fromString (digits);
}

// Follows the segments at the front of the path and moves the caller's pointer past them. "[id]"
// only checks that the present node has the class, while "[id,n]" steps to its n-th child of that
// class. The pointer moves after a complete segment, so on failure it stays at the segment that
// did not fit. An empty path gives the node itself.
PDeviceNode* PDeviceNode::resolveNodePath (PDeviceNode* node, const char8*& path, FUID* outClassId)
{
	if (!node || !path || !*path)
		return node;
	if (pathStartsWith (path, "[Tag:"))
		return node;
	if (*path != '[')
		return nullptr;
	while (*path == '[')
	{
		// A bracket, 32 digits and a separator take 34 characters, so anything shorter cannot be a
		// segment, and position 33 may be read below.
		if (std::strlen (path) <= 33)
			return nullptr;
		FUID id;
		if (!parseClassId (path + 1, id))
			return nullptr;
		const char8* cursor = path + 33;
		if (*cursor == ']')
		{
			if (!node->hasClassId (id))
				return nullptr;
			cursor++;
		}
		else if (*cursor == ',')
		{
			cursor++;
			int32 number = 0, digits = 0;
			// Four digits are the limit, so the number stays at 9999 or less. A fifth digit is not
			// the closing bracket and makes the path fail.
			while (*cursor >= '0' && *cursor <= '9' && digits < 4)
			{
				number = number * 10 + (*cursor++ - '0');
				digits++;
			}
			if (digits == 0 || *cursor != ']')
				return nullptr;
			cursor++;
			PDeviceNode* found = nullptr;
			// The number counts down on children of the class only: for 1, the first match lowers
			// it to 0 and the second is taken.
			for (int32 i = 0; i < node->countChildren () && !found; i++)
				if (auto* child = FCast<PDeviceNode> (node->getChild (i)); child && child->hasClassId (id) && number-- == 0)
					found = child;
			if (!found)
				return nullptr;
			node = found;
		}
		else
			return nullptr;
		if (outClassId)
			*outClassId = id;
		path = cursor;
		// A tag at the end is not a node segment; it is left in the path for getValueByPath to
		// read.
		if (pathStartsWith (path, "[Tag:"))
			break;
	}
	return node;
}

bool PDeviceNode::buildNodePath (PDeviceNode* root, String& out, PDeviceNode* node)
{
	out.assign ("");
	std::vector<PDeviceNode*> chain;
	for (PDeviceNode* walk = node; walk != root; walk = FCast<PDeviceNode> (walk->getParent ()))
	{
		// The top was passed without meeting root, so node does not lie below it. When node is
		// root itself, the path is empty and the result true.
		if (!walk)
			return false;
		chain.push_back (walk);
	}
	for (auto it = chain.rbegin (); it != chain.rend (); ++it)
	{
		PDeviceNode* step = *it;
		const FUID* id = step->getClassId (0);
		if (!id)
			continue;
		// Counts the earlier siblings by the same hasClassId test that resolveNodePath uses to
		// count down, so a written path leads back to the same node. Among siblings of classes A,
		// B, A the last one gets index 1.
		int32 earlier = 0;
		FNode* parentNode = step->getParent ();
		for (int32 i = 0; parentNode && i < parentNode->countChildren (); i++)
		{
			FNode* sibling = parentNode->getChild (i);
			if (sibling == step)
				break;
			if (auto* device = FCast<PDeviceNode> (sibling); device && device->hasClassId (*id))
				earlier++;
		}
		char digits[FUID::kStringSize];
		id->toString (digits);
		String segment;
		segment.format ("[%s,%d]", digits, (int)earlier);
		out.append (segment);
	}
	return true;
}

void PDeviceNode::buildNamePath (PDeviceNode* node, String& out, const char16* separator, PDeviceNode* stopAt)
{
	out.assign (u"");
	std::vector<PDeviceNode*> chain;
	// A node without a parent is not added, so the name of the tree's root stays out of the path.
	for (PDeviceNode* walk = node; walk && walk != stopAt && walk->getParent ();
	     walk = FCast<PDeviceNode> (walk->getParent ()))
		chain.push_back (walk);
	for (auto it = chain.rbegin (); it != chain.rend (); ++it)
	{
		if (it != chain.rbegin ())
			out.append (separator ? separator : u"\\");
		out.append ((*it)->getDisplayName ());
	}
}

bool PDeviceNode::buildParameterDisplayName (PDeviceNode* node, int32 tag, String& out, PDeviceNode* stopAt)
{
	String title;
	if (!node || !node->getParameterTitle (tag, title))
		return false;
	std::vector<PDeviceNode*> chain;
	for (PDeviceNode* walk = node; walk && walk != stopAt; walk = FCast<PDeviceNode> (walk->getParent ()))
		chain.push_back (walk);
	String prefix;
	for (auto it = chain.rbegin (); it != chain.rend (); ++it)
	{
		PDeviceNode* step = *it;
		// Hidden nodes and these two containers add nothing to the name. Device Root, Mixer,
		// Channels and Drums with the title Volume give "Mixer:Drums - Volume"; if no node is
		// left, the title stands alone.
		if ((step->getNodeFlags () & kHidden) || step->getClassNameString () == ConstString ("Channels") ||
		    step->getClassNameString () == ConstString ("Device Root"))
			continue;
		if (!prefix.isEmpty ())
			prefix.append (u":");
		prefix.append (step->getDisplayName ());
	}
	out.assign (prefix);
	if (!prefix.isEmpty ())
		out.append (u" - ");
	out.append (title);
	return true;
}

int32 PDeviceNode::countSubtreeParameters (PDeviceNode* node)
{
	if (!node)
		return 0;
	int32 count = node->countParameters ();
	// A child that is no device node is cast to null and counts 0, but nothing below it is visited
	// either.
	for (int32 i = 0; i < node->countChildren (); i++)
		count += countSubtreeParameters (FCast<PDeviceNode> (node->getChild (i)));
	return count;
}

bool PDeviceNode::findParameterByFlatIndex (PDeviceNode* node, int32 index, PDeviceNode*& outNode, int32& outTag)
{
	if (!node || index < 0)
		return false;
	const int32 own = node->countParameters ();
	if (index < own)
	{
		outNode = node;
		outTag = node->getParameterTag (index);
		return true;
	}
	// Numbers run through the node's own parameters first, then through each child's subtree in
	// order. With 3 of its own and subtrees of 2 and 4, index 6 becomes 3, then 1, and so means
	// the second parameter of the second subtree.
	index -= own;
	for (int32 i = 0; i < node->countChildren (); i++)
	{
		auto* child = FCast<PDeviceNode> (node->getChild (i));
		if (!child)
			continue;
		const int32 inChild = countSubtreeParameters (child);
		if (index < inChild)
			return findParameterByFlatIndex (child, index, outNode, outTag);
		index -= inChild;
	}
	return false;
}

PDeviceNode* PDeviceNode::findValueOwnerNode (UValue* value)
{
	auto* node = value ? FCast<PDeviceNode> (value->getTargetObject ()) : nullptr;
	if (!node)
		return nullptr;
	// The target is the node that bound the value, which may answer with a more exact owner;
	// without one, the target itself counts.
	PDeviceNode* owner = node->findParameterOwner (value);
	return owner ? owner : node;
}

bool PDeviceNode::restoreParametersFromAttributes (FAttributes& attributes, const char8* name, PDeviceNode* node,
                                                   int32 mode)
{
	FAttributes* sub = node ? attributes.getSubAttributes (name) : nullptr;
	return sub && node->restoreSettings (*sub, mode);
}

//------------------------------------------------------------------------
// Presets, views, features, locks
//------------------------------------------------------------------------

PPresetChoiceValue* PDeviceNode::getPresetChoiceValue ()
{
	// Made on the first request. While there is no bank it stays null, and the next call tries
	// again.
	if (!presetChoice)
		if (PPresetBank* bank = getPresetBank (false))
			setPresetChoiceValue (new PPresetChoiceValue (this, bank, bank->getCurrentIndex (this)));
	return presetChoice;
}

void PDeviceNode::setPresetChoiceValue (PPresetChoiceValue* value)
{
	// The setter takes over one reference with each call. For the value already held that
	// reference is surplus and is dropped, while the node keeps the one it has.
	if (value == presetChoice)
	{
		if (value)
			value->release ();
		return;
	}
	if (presetChoice)
		presetChoice->release ();
	presetChoice = value;
	if (presetChoice)
		presetChoice->setTarget (this, 0, false);
}

namespace {
PDeviceNode::SubViewMaker gSubViewMaker = nullptr;
} // namespace

PDeviceNode::SubViewMaker PDeviceNode::setSubViewMaker (SubViewMaker maker)
{
	// The maker is shared by the whole process, so the earlier one is returned for a caller that
	// wants to put it back.
	SubViewMaker before = gSubViewMaker;
	gSubViewMaker = maker;
	return before;
}

CmObject* PDeviceNode::createSubView (CmObject* element, CmObject* description)
{
	return gSubViewMaker ? gSubViewMaker (this, element, description) : nullptr;
}

CmObject* PDeviceNode::createView (int32 kind)
{
	// The request climbs until a class with views of its own answers; the top of the tree gives
	// null.
	auto* parentNode = FCast<PDeviceNode> (getParent ());
	return parentNode ? parentNode->createView (kind) : nullptr;
}

bool PDeviceNode::queryFeature (const char8* name)
{
	// Asking has a side effect: the preset choice is made here if a bank exists and it was not
	// there yet.
	return name && std::strcmp (name, "HasPresetValue") == 0 && getPresetChoiceValue () != nullptr;
}

void PDeviceNode::setLocked (bool on, int32 kind)
{
	if (kind == 0)
	{
		// Locking switches writing off and tells the automation only when it was on. Unlocking
		// enables the switch again but does not turn writing back on.
		if (on && writeEnable.getValue () > 0)
		{
			writeEnable.setValue (0);
			if (automation)
				automation->writeEnableChanged (false);
		}
		writeEnable.setEnabled (!on);
	}
	else if (kind == 1)
	{
		const bool was = (nodeFlags & kLocked) != 0;
		setNodeFlag (kLocked, on);
		// Setting the same state twice announces nothing. A real change is posted for the
		// dependents and also handed to the observer directly.
		if (was != on)
		{
			postChange (kLockChanged);
			if (observer)
				observer->updateFrom (this, kLockChanged);
		}
	}
	// The children are locked even when this node's own state did not change, so one added since
	// the last call catches up.
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* child = FCast<PDeviceNode> (getChild (i)))
			child->setLocked (on, kind);
}

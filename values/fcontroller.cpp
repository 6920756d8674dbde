/*
 * Implements controllers that keep named objects, forward to another controller or combine several
 * children. FController holds its named objects in a vector made on first use, each either owned
 * or borrowed. UDelegatingController passes its calls to one replaceable delegate. FControllerList
 * adds named children: a lookup by name tries them before the named objects, and a message visits
 * them in order until one ends it. Lookups return borrowed pointers, while a successful
 * queryInterface adds a reference that the caller must release.
 */
#include "values/fcontroller.h"

#include "core/updatehandler.h"
#include "values/uvalue.h"
#include "values/valueservices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// The cast to FObject picks one path to FUnknown, which the controller also reaches through its
// interfaces.
MetaClass FController::metaClass (
    "FController", [] () -> FUnknown* { return static_cast<FObject*> (new FController); }, nullptr, &CmObject::metaClass,
    1);
MetaClass FControllerEntry::metaClass ("FControllerEntry", nullptr, nullptr, nullptr, 1);
MetaClass FControllerList::metaClass (
    "FControllerList", [] () -> FUnknown* { return static_cast<FObject*> (new FControllerList); }, nullptr,
    &FController::metaClass, 1);

//------------------------------------------------------------------------
FController::FController (const FController& other) : CmObject (other), IController (), IHostController ()
{
	if (!other.objects)
		return;
	// Copying the vector copies only the pointers. Owned objects then need one more reference
	// each, because both controllers release theirs on destruction; borrowed ones stay uncounted
	// in both.
	objects = std::make_unique<std::vector<NamedObject>> (*other.objects);
	for (NamedObject& entry : *objects)
		if (entry.owned && entry.object)
			entry.object->addRef ();
}

FController::~FController ()
{
	// Guards on this controller (ControllerGuard, GuardPtr) clear now, and no
	// dependent left behind is called for the next object at this address.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
	// Skin values declared "local" to this controller go with it.
	if (auto gone = valueServices ().controllerGone)
		gone (this);
	if (!objects)
		return;
	// Only owned entries hold a reference to give back; releasing a borrowed one would take a
	// reference that belongs to someone else.
	for (NamedObject& entry : *objects)
		if (entry.owned && entry.object)
			entry.object->release ();
}

tresult FController::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	if (IHostController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IHostController*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

FUnknown* FController::getObject (const char8* name)
{
	if (!objects || !name)
		return nullptr;
	for (NamedObject& entry : *objects)
		if (entry.name == name)
			return entry.object;
	return nullptr;
}

// Stores, replaces or, with a null object, removes the entry of this name; a null name counts as
// "". With `owned` set the controller takes over a reference the caller already holds: none is
// added here, but one is released when the entry is replaced or removed. The answer is true in
// every case, even when there was nothing to remove.
bool FController::setObject (FUnknown* object, const char8* name, bool owned)
{
	if (!name)
		name = "";
	if (!objects)
	{
		// Removing from a controller without objects needs no vector, so none is made.
		if (!object)
			return true;
		objects = std::make_unique<std::vector<NamedObject>> ();
	}
	for (auto it = objects->begin (); it != objects->end (); ++it)
		if (it->name == name)
		{
			// Setting the same object again must not release it, since the entry goes on pointing
			// to it.
			if (it->owned && it->object && it->object != object)
				it->object->release ();
			if (!object)
			{
				objects->erase (it);
				return true;
			}
			it->object = object;
			it->owned = owned;
			return true;
		}
	if (object)
		objects->push_back ({name, object, owned});
	return true;
}

FUnknown* FController::queryValue (const char8* name)
{
	UValue* value = findValue (name);
	return value ? static_cast<IValue2*> (UValue::getValueInterface (value)) : nullptr;
}

int32 FController::countObjects () const
{
	return objects ? (int32)objects->size () : 0;
}

// The text belongs to the entry, so it must not be kept across a `setObject` call, which may move
// or erase entries.
const char8* FController::getObjectName (int32 index) const
{
	if (index < 0 || index >= countObjects ())
		return nullptr;
	return (*objects)[(size_t)index].name.c_str ();
}

FUnknown* FController::getObjectAt (int32 index) const
{
	if (index < 0 || index >= countObjects ())
		return nullptr;
	return (*objects)[(size_t)index].object;
}

// Finds the first number after the prefix, skipping characters that do not start one. With prefix
// "Track", "Track 12" gives 12 and "Track-3" gives -3; "Tracks7" fails at the "s" and then gives
// 7. Without a number, or with another prefix, the answer is false and `index` is -1.
bool FController::parseIndexedName (const char8* text, const char8* prefix, int32& index)
{
	index = -1;
	if (!text || !prefix)
		return false;
	size_t length = std::strlen (prefix);
	if (std::strncmp (text, prefix, length) != 0)
		return false;
	for (const char8* p = text + length; *p; p++)
	{
		char* end = nullptr;
		long number = std::strtol (p, &end, 10);
		if (end != p)
		{
			if (number > INT32_MAX || number < INT32_MIN)
				return false;
			index = (int32)number;
			return true;
		}
	}
	return false;
}

// A failed parse and a parsed -1 both give -1; a caller that must tell them apart uses
// `parseIndexedName`.
int32 FController::indexFromName (const char8* text, const char8* prefix)
{
	int32 index = -1;
	parseIndexedName (text, prefix, index);
	return index;
}

// `rest` changes only on success. Text equal to the prefix succeeds with an empty rest.
bool FController::stripPrefix (const char8* text, const char8* prefix, String& rest)
{
	if (!text || !prefix)
		return false;
	size_t length = std::strlen (prefix);
	if (std::strncmp (text, prefix, length) != 0)
		return false;
	rest.assign (text + length);
	return true;
}

//------------------------------------------------------------------------
UDelegatingController::UDelegatingController (IController* newDelegate)
{
	setDelegate (newDelegate);
}

UDelegatingController::~UDelegatingController ()
{
	setDelegate (nullptr);
}

void UDelegatingController::setDelegate (IController* newDelegate)
{
	// The new delegate gains its reference before the old one loses its own. Setting the same
	// delegate again could otherwise destroy it in between. The member is switched before the
	// release, so code run by that release already sees the new delegate.
	if (newDelegate)
		newDelegate->addRef ();
	if (IController* old = std::exchange (delegate, newDelegate))
		old->release ();
}

tresult UDelegatingController::queryInterface (const TUID _iid, void** obj)
{
	if (FUnknown::iid.equals (_iid) || IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	// Other interfaces are answered by the delegate itself, so the caller then holds a pointer to
	// the delegate and not to this wrapper. A later `setDelegate` does not redirect such a
	// pointer.
	if (delegate)
		return delegate->queryInterface (_iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

int32 UDelegatingController::handleMessage (FMessage* message)
{
	return delegate ? delegate->handleMessage (message) : 0;
}

UValue* UDelegatingController::findValue (const char8* name)
{
	return delegate ? delegate->findValue (name) : nullptr;
}

bool UDelegatingController::testCondition (const char8* name)
{
	return delegate ? delegate->testCondition (name) : false;
}

FUnknown* UDelegatingController::getObject (const char8* name)
{
	return delegate ? delegate->getObject (name) : nullptr;
}

CmObject* UDelegatingController::createView (CmObject* element, CmObject* description)
{
	return delegate ? delegate->createView (element, description) : nullptr;
}

// Without a delegate the view passes through unchanged; a null answer would lose the view just
// made.
CmObject* UDelegatingController::viewCreated (CmObject* view, CmObject* element)
{
	return delegate ? delegate->viewCreated (view, element) : view;
}

void UDelegatingController::notify (CmObject* view, CmObject* templateElement)
{
	if (delegate)
		delegate->notify (view, templateElement);
}

//------------------------------------------------------------------------
FControllerEntry::FControllerEntry (const ConstString& name, IController* controller)
: name (name), controller (controller)
{
	if (controller)
		controller->addRef ();
}

// Each copy holds its own reference, matching the release in its destructor.
FControllerEntry::FControllerEntry (const FControllerEntry& other)
: CmObject (other), name (other.name), controller (other.controller)
{
	if (controller)
		controller->addRef ();
}

FControllerEntry::~FControllerEntry ()
{
	if (controller)
		controller->release ();
}

//------------------------------------------------------------------------
FControllerList::FControllerList (const FControllerList& other)
: FController (other), dottedPaths (other.dottedPaths)
{
	// The entries are copied but the controllers are shared: both lists point to the same
	// children, and adding or removing in one leaves the other alone.
	for (FControllerEntry* entry : other.entries)
		entries.push_back (new FControllerEntry (*entry));
}

FControllerList::~FControllerList ()
{
	for (FControllerEntry* entry : entries)
		entry->release ();
}

IController* FControllerList::addController (const char8* name, IController* controller)
{
	return insertController (countControllers (), name, controller);
}

IController* FControllerList::insertController (int32 index, const char8* name, IController* controller)
{
	// An index out of range is clamped: with 3 entries, -5 inserts at the front and 99 at the end.
	// The entry adds its own reference to the controller, so the caller keeps the one it had.
	const auto at = entries.begin () + std::clamp<int32> (index, 0, countControllers ());
	entries.insert (at, new FControllerEntry (ConstString (name ? name : ""), controller));
	return controller;
}

void FControllerList::removeController (IController* controller)
{
	for (auto it = entries.begin (); it != entries.end (); ++it)
		if ((*it)->getController () == controller)
		{
			// The entry leaves the list before it is released, as the release may destroy the
			// controller, and code run then must not find it here. Only the first entry with this
			// controller goes; a second one needs another call.
			FControllerEntry* entry = *it;
			entries.erase (it);
			entry->release ();
			return;
		}
}

IController* FControllerList::getControllerAt (int32 index) const
{
	if (index < 0 || index >= countControllers ())
		return nullptr;
	return entries[(size_t)index]->getController ();
}

const char8* FControllerList::getNameAt (int32 index) const
{
	if (index < 0 || index >= countControllers ())
		return "";
	const char8* text = entries[(size_t)index]->getName ().text8 ();
	return text ? text : "";
}

// With `dottedPaths` on, "a.b" asks this list for "a" and then asks that controller for "b". If
// the path leads to no controller, the whole text is still compared with the entry names, so a
// child named "a.b" can be found too.
IController* FControllerList::findController (const char8* name)
{
	if (!name || !*name)
		return nullptr;
	if (dottedPaths && std::strchr (name, '.'))
	{
		IController* current = this;
		FUnknown* result = nullptr;
		const char8* part = name;
		while (current)
		{
			const char8* dot = std::strchr (part, '.');
			std::string piece (part, dot ? (size_t)(dot - part) : std::strlen (part));
			// A piece holds no dot, so when this list's own `getObject` calls `findController`
			// again, it goes straight to the entry names.
			result = current->getObject (piece.c_str ());
			if (!result || !dot)
				break;
			IController* next = nullptr;
			if (result->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&next)) != kResultOk)
				next = nullptr;
			if (next)
				next->release (); // borrowed: the object stays held by its owner
			current = next;
			part = dot + 1;
			// The path goes on but this object is no controller, so it must not pass for the
			// answer to the whole path.
			if (!current)
				result = nullptr;
		}
		if (result)
		{
			IController* found = nullptr;
			if (result->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&found)) == kResultOk &&
			    found)
			{
				found->release ();
				return found;
			}
		}
	}
	for (FControllerEntry* entry : entries)
		if (entry->getName ().compare (ConstString (name)) == 0)
			return entry->getController ();
	return nullptr;
}

FUnknown* FControllerList::getObject (const char8* name)
{
	// A child hides a named object of the same name.
	if (IController* child = findController (name))
		return child;
	return FController::getObject (name);
}

int32 FControllerList::handleControllerMessage (FMessage* message)
{
	// The same message back from a child ends there; any other message
	// gets its pass, however deep.
	if (std::find (passing.begin (), passing.end (), message) != passing.end ())
		return 0;
	// Marks the message as under way, so a child that sends it back to this list gets 0 instead of
	// starting an endless round.
	passing.push_back (message);
	bool continued = false;
	// A copy: a child may change the list while it handles the message.
	std::vector<FControllerEntry*> pass (entries);
	// The extra references keep entries, and through them their controllers, alive if a child
	// removes them during the pass. A removed child still gets this message; one added meanwhile
	// does not.
	for (FControllerEntry* entry : pass)
		entry->addRef ();
	int32 answer = 0;
	for (FControllerEntry* entry : pass)
	{
		IController* child = entry->getController ();
		int32 result = child ? child->handleMessage (message) : 0;
		// 1 ends the pass at once, while 2 is remembered and the pass goes on. Children answering
		// 0, 2, 0 give 2 in all; 2 followed by 1 gives 1.
		if (result == 1)
		{
			answer = 1;
			break;
		}
		if (result == 2)
			continued = true;
	}
	for (FControllerEntry* entry : pass)
		entry->release ();
	passing.erase (std::find (passing.begin (), passing.end (), message));
	return answer == 1 ? 1 : (continued ? 2 : 0);
}

// True as soon as one child says so; later children are then not asked. An empty list gives false.
bool FControllerList::testChildConditions (const char8* name)
{
	for (FControllerEntry* entry : entries)
		if (IController* child = entry->getController ())
			if (child->testCondition (name))
				return true;
	return false;
}

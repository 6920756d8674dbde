/*
 * Implements the lists held as values in attribute sets and the placeholders that stand for
 * records until their objects are wanted. Lists keep either their own elements or borrowed ones,
 * and their destructors and copies follow that choice. A reader builds FXmlInstance and
 * FXmlReference nodes first, then calls resolvePlaceholderReferences, which links references to
 * instances by ID except where a link would close a cycle of counted references. After that,
 * getObject on a reference passes through its target to the instance, which creates the object
 * from its stored attributes.
 */
#include "storage/fattrlist.h"

#include "core/classfactory.h"
#include "objects/cmarray.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

DEFINE_ABSTRACT_FCLASS (FAttrList, &CmObject::metaClass, 0);
DEFINE_FCLASS (FIntList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FFloatList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FStringList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FObjectList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FSubList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FAttrBuffer, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FXmlObject, &CmObject::metaClass, 0);
DEFINE_FCLASS (FXmlReference, &FXmlObject::metaClass, 0);
DEFINE_FCLASS (FXmlInstance, &FXmlObject::metaClass, 0);

namespace {

// Gives the caller a block to be freed with std::free. Null and empty texts both become a block of
// one zero character, so a list element made from them still reads as a terminated text; null
// comes back for them only when malloc fails.
const char16* attrListCopyText16 (const char16* text)
{
	String copy (text ? text : u"");
	if (copy.isEmpty ())
	{
		auto* empty = static_cast<char16*> (std::malloc (sizeof (char16)));
		if (empty)
			*empty = 0;
		return empty;
	}
	return static_cast<const char16*> (copy.detachBuffer ());
}

// The arrays of object and set lists double as they fill (a list read from a
// document may hold tens of thousands of elements; a fixed step would copy
// them over and over). Their stored forms are the codecs', not the array's.
CmArray* newArray (bool owning)
{
	auto* array = new CmArray (0, -1);
	array->ownership = owning ? CmContainer::kOwns : CmContainer::kBorrows;
	return array;
}

} // namespace

// ---- FStringList ----

FStringList::FStringList (const FStringList& other) : FAttrList (other), owned (true)
{
	// The base copy brings the source's read position along; the copy is read from its beginning.
	cursor = 0;
	// Texts are duplicated even when the source only borrows them, because this list is marked as
	// owned and its destructor frees each one.
	for (int32 i = 0; i < other.texts.count (); i++)
		texts.add (attrListCopyText16 (const_cast<FStringList&> (other).texts.at (i)));
}

FStringList::~FStringList ()
{
	if (owned)
		for (int32 i = 0; i < texts.count (); i++)
			std::free (const_cast<char16*> (texts.at (i)));
}

// Ownership belongs to the whole list, not to single texts. Once setOwned has turned it on,
// pointers added earlier without a copy are freed too, so they must come from the C allocator;
// passing false later does not turn it off.
void FStringList::add (const char16* text, bool copy, bool setOwned)
{
	if (setOwned)
		owned = true;
	texts.add (copy || !text ? attrListCopyText16 (text) : text);
}

// ---- FObjectList / FSubList ----

FObjectList::FObjectList (bool owning) : objects (newArray (owning)) {}

FObjectList::FObjectList (const FObjectList& other) : FAttrList (other), objects (new CmArray (*other.objects)) {}

FObjectList::~FObjectList ()
{
	objects->release ();
}

int32 FObjectList::count () const
{
	return objects->size ();
}

// A null object is skipped, so count can be lower than the number of calls.
void FObjectList::add (CmObject* object)
{
	if (object)
		objects->add (object);
}

CmObject* FObjectList::at (int32 index) const
{
	return objects->at (index);
}

bool FObjectList::isOwning () const
{
	return objects->ownership == CmContainer::kOwns;
}

FSubList::FSubList () : sets (newArray (true)) {}

FSubList::FSubList (const FSubList& other) : FAttrList (other), sets (new CmArray (*other.sets)) {}

FSubList::~FSubList ()
{
	sets->release ();
}

int32 FSubList::count () const
{
	return sets->size ();
}

void FSubList::add (FAttributes* set)
{
	if (set)
		sets->add (set);
}

FAttributes* FSubList::at (int32 index) const
{
	// The cast relies on add, which accepts nothing but FAttributes; code that reaches the public
	// array directly must keep to that.
	return static_cast<FAttributes*> (sets->at (index));
}

// ---- placeholders ----

bool FXmlObject::isEqual (const CmObject* other) const
{
	// Something other than a placeholder has no ID to compare, so only the very same object counts
	// as equal.
	const auto* that = FCast<FXmlObject> (other);
	return that ? that->id == id : other == this;
}

int32 FXmlObject::compare (const CmObject* other) const
{
	const auto* that = FCast<FXmlObject> (other);
	if (!that)
		return CmObject::compare (other);
	return (int32)((uint32)id - (uint32)that->id);
}

uint32 FXmlObject::hash (uint32 size) const
{
	// IDs 80 to 95 all give 5 before the remainder; with a size of 7 they land in slot 5. A size
	// of 0 gives slot 0 instead of dividing by zero.
	return size ? (uint32)((id / 16) % size) : 0;
}

FXmlReference::FXmlReference (const FXmlReference& other) : FXmlObject (other)
{
	setTarget (other.target);
}

FXmlReference::~FXmlReference ()
{
	if (target)
		target->release ();
}

void FXmlReference::setTarget (FXmlObject* newTarget)
{
	// The new target is counted before the old one is released: when both are the same object and
	// this holds its last reference, the reverse order would destroy it.
	if (newTarget)
		newTarget->addRef ();
	if (target)
		target->release ();
	target = newTarget;
}

CmObject* FXmlReference::getObject ()
{
	return target ? target->getObject () : nullptr;
}

FAttributes* FXmlReference::getAttributes ()
{
	return target ? target->getAttributes () : nullptr;
}

bool FXmlReference::isClass (const char8* name)
{
	return target && target->isClass (name);
}

FXmlInstance::FXmlInstance (uint64 id, FAttributes* attributes, const char8* className)
: FXmlObject (id), attributes (attributes), className (className ? className : "")
{
}

FXmlInstance::FXmlInstance (const FXmlInstance& other)
: FXmlObject (other), object (other.object), attributes (other.attributes), className (other.className)
{
	// Both instances now point to the same object and attributes, and each destructor releases its
	// share. Copies made before creation each create an object of their own from the shared
	// attributes.
	if (object)
		object->addRef ();
	if (attributes)
		attributes->addRef ();
}

FXmlInstance::~FXmlInstance ()
{
	if (attributes)
		attributes->release ();
	if (object)
		object->release ();
}

CmObject* FXmlInstance::getObject ()
{
	// Null attributes mean that creation was already tried, so a failed attempt keeps answering
	// null. Without a class name nothing is tried and the attributes stay.
	if (object || !attributes || className.isEmpty ())
		return object;
	object = createCmObjectByName (className.text8 ());
	if (object)
	{
		// An object that refuses its attributes is dropped, so callers never see one half loaded.
		if (!object->loadAttributes (*attributes))
		{
			object->release ();
			object = nullptr;
		}
	}
	else
		AttributeErrorHookScope::report (FArchive::kUnknownClass, className.text8 ());
	// Creation is tried once.
	attributes->release ();
	attributes = nullptr;
	return object;
}

bool FXmlInstance::isClass (const char8* name)
{
	return name && className.compare (ConstString (name)) == 0;
}

// ---- resolving references without cycles ----

namespace {

// The objects a placeholder graph node leads to: a set's object entries, a
// list's elements, an instance's stored attributes, a reference's target.
void childrenOf (CmObject* node, const std::unordered_map<FXmlReference*, FXmlInstance*>& targets,
                 std::vector<CmObject*>& out)
{
	out.clear ();
	if (auto* set = FCast<FAttributes> (node))
	{
		for (int32 i = 0, n = set->countAttributes (); i < n; i++)
			if (FStringIDAttribute* entry = set->entryAt (i))
				if (CmObject* object = entry->getObjectValue ())
					out.push_back (object);
	}
	else if (auto* objects = FCast<FObjectList> (node))
	{
		for (int32 i = 0, n = objects->count (); i < n; i++)
			if (CmObject* object = objects->at (i))
				out.push_back (object);
	}
	else if (auto* sets = FCast<FSubList> (node))
	{
		for (int32 i = 0, n = sets->count (); i < n; i++)
			if (FAttributes* set = sets->at (i))
				out.push_back (set);
	}
	else if (auto* instance = FCast<FXmlInstance> (node))
	{
		if (FAttributes* stored = instance->getAttributes ())
			out.push_back (stored);
	}
	else if (auto* reference = FCast<FXmlReference> (node))
	{
		// The planned target comes before the current one, so the search sees the graph as it
		// would be with each link made, although setTarget has not been called yet.
		auto found = targets.find (reference);
		if (found != targets.end ())
			out.push_back (found->second);
		else if (reference->getTarget ())
			out.push_back (reference->getTarget ());
	}
}

// The strongly connected components of the graph reachable from the roots
// (Tarjan's algorithm without recursion, so deep documents need no stack).
std::unordered_map<CmObject*, int32> componentsFrom (const std::vector<CmObject*>& roots,
                                                    const std::unordered_map<FXmlReference*, FXmlInstance*>& targets)
{
	struct Frame
	{
		CmObject* node;
		std::vector<CmObject*> children;
		size_t next;
	};
	// order numbers nodes as they are first met; low is the smallest such number known to be
	// reachable within the open component.
	std::unordered_map<CmObject*, int32> order, low, component;
	std::unordered_set<CmObject*> onStack;
	std::vector<CmObject*> stack;
	std::vector<Frame> frames;
	int32 counter = 0, components = 0;
	auto enter = [&] (CmObject* node) {
		order[node] = low[node] = counter++;
		stack.push_back (node);
		onStack.insert (node);
		frames.push_back ({node, {}, 0});
		childrenOf (node, targets, frames.back ().children);
	};
	for (CmObject* root : roots)
	{
		if (order.count (root))
			continue;
		enter (root);
		while (!frames.empty ())
		{
			Frame& frame = frames.back ();
			if (frame.next < frame.children.size ())
			{
				// The index moves on before the child is entered, so this frame resumes with its
				// next child.
				CmObject* child = frame.children[frame.next++];
				if (!order.count (child))
					enter (child); // frame may move: not used below
				else if (onStack.count (child))
					low[frame.node] = std::min (low[frame.node], order[child]);
				continue;
			}
			// The node is taken out first, since popping the frame leaves the reference to it
			// dangling.
			CmObject* node = frame.node;
			frames.pop_back ();
			if (!frames.empty ())
				low[frames.back ().node] = std::min (low[frames.back ().node], low[node]);
			// The node heads its component, and everything above it on the stack belongs to it.
			// For a reference (0), its instance (1) and a set (2) that holds the reference again,
			// low falls to 0 for all three and they share one component.
			if (low[node] == order[node])
			{
				CmObject* member = nullptr;
				do
				{
					member = stack.back ();
					stack.pop_back ();
					onStack.erase (member);
					component[member] = components;
				} while (member != node);
				components++;
			}
		}
	}
	return component;
}

} // namespace

void resolvePlaceholderReferences (const std::vector<FXmlReference*>& references,
                                   const std::unordered_map<uint64, FXmlInstance*>& instances)
{
	std::unordered_map<FXmlReference*, FXmlInstance*> targets;
	std::vector<CmObject*> roots;
	for (FXmlReference* reference : references)
	{
		// A reference whose ID has no instance is left as it is.
		auto found = instances.find (reference->getID ());
		if (found == instances.end ())
			continue;
		targets[reference] = found->second;
		roots.push_back (reference);
	}
	if (targets.empty ())
		return;
	// With every reference in place, a reference whose target lies in its own
	// component closes a cycle. Refusing all of those leaves no cycle: the
	// other edges inside a component are the document's nesting, a tree.
	std::unordered_map<CmObject*, int32> component = componentsFrom (roots, targets);
	// Both lookups find an entry, as each reference is a root and its target is its child. If
	// instance 5 stores a reference to 5, that one is refused, while a reference to 5 from outside
	// the cycle gets its target.
	for (const auto& [reference, target] : targets)
		if (component[reference] != component[target])
			reference->setTarget (target);
}


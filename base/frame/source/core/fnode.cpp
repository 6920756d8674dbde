/*
 * Implements a tree of named nodes and a byte stream that records the names from a root down to
 * one node. A node keeps its children in an array made on first use, and the children point back
 * at it; adding or inserting a child sets that link and numbers its name if a sibling already has
 * it. Paths join names with a backslash and leave the root out, and the lookup walks down one name
 * at a time. Loading puts children back through the ordinary adding method, so they are linked and
 * named in the same way.
 */
#include "core/fnode.h"

#include <vector>

#include "core/classfactory.h"
#include "objects/archivestring.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"

#include <cstring>
#include <string>

DEFINE_FCLASS (FTree, &CmObject::metaClass, 0);
DEFINE_FCLASS (FNode, &CmObject::metaClass, 0);
// FNodeID has several FUnknown faces: the record hands out its FObject.
MetaClass FNodeID::metaClass (
    "FNodeID", [] () -> FUnknown* { return static_cast<FObject*> (new FNodeID); }, nullptr, &FMemoryStream::metaClass,
    0);

//------------------------------------------------------------------------
// FNode
//------------------------------------------------------------------------

FNode::FNode (const char8* name, FNode* parent) : parent (parent)
{
	setName (name);
}

FNode::FNode (const FNode& other) : CmObject (other), FStringIDAttributeList (other), name (other.name), parent (other.parent)
{
	for (int32 i = 0; i < other.countChildren (); i++)
		if (FNode* child = other.getChild (i))
		{
			// A class that is copied only through its own means answers null.
			auto* copy = static_cast<FNode*> (child->clone ());
			if (!copy)
				continue;
			// The cloned child still points at the parent of its original, so it is turned to this
			// node. It goes straight into the array: names that were distinct in the original need
			// no new check.
			copy->parent = this;
			ensureChildren ()->add (copy);
		}
}

FNode::~FNode ()
{
	removeAllChildren ();
	delete children;
}

CmArray* FNode::ensureChildren ()
{
	if (!children)
		children = new CmArray (5, 5);
	return children;
}

bool FNode::sameName (const FNode& other) const
{
	return name.compare (other.name) == 0;
}

const char8* FNode::getName () const
{
	return name.text8 ();
}

void FNode::setName (const char8* newName)
{
	if (!newName)
		newName = "";
	// Without a parent there are no siblings to compare with. An empty or null name leaves the old
	// one as it is.
	if (!parent)
	{
		if (*newName)
			name.assign (newName);
		return;
	}
	FNode* holder = parent->findChildNamed (newName);
	if (!holder || holder == this)
	{
		// The name is free, or this node already holds it, so it is taken unchanged.
		name.assign (newName);
		return;
	}
	// The first free "name n" from 2 on, in one pass over the siblings: a
	// sibling named the name, a blank and a number as "%d" writes it takes
	// that number. With n siblings one of 2 .. n + 2 is free.
	const size_t length = std::strlen (newName);
	const int32 count = parent->countChildren ();
	std::vector<bool> taken (size_t (count) + 3, false);
	for (int32 c = 0; c < count; c++)
	{
		const FNode* sibling = parent->getChild (c);
		const char8* other = sibling ? sibling->getName () : nullptr;
		if (!other || std::strncmp (other, newName, length) != 0 || other[length] != ' ')
			continue;
		const char8* digits = other + length + 1;
		// A leading zero is passed over, since "Track 02" does not block "Track 2".
		if (*digits < '1' || *digits > '9')
			continue;
		int64 number = 0;
		const char8* d = digits;
		// Stops as soon as the number is out of range, so a long row of digits cannot overflow.
		// Text after the digits, as in "Track 2b", fails the end test below.
		for (; *d >= '0' && *d <= '9' && number <= count + 2; d++)
			number = number * 10 + (*d - '0');
		if (*d == 0 && number >= 2 && number <= count + 2)
			taken[size_t (number)] = true;
	}
	// With siblings "Track", "Track 2" and "Track 4", count is 3 and the numbers 2 to 5 are tried:
	// 2 is taken, so the name becomes "Track 3".
	for (int32 i = 2; i <= count + 2; i++)
		if (!taken[size_t (i)])
		{
			// "%s %d", built without the formatter (a reader adding many
			// unnamed children names each of them so).
			std::string candidate (newName, length);
			candidate += ' ';
			candidate += std::to_string (i);
			name.assign (candidate.c_str ());
			return;
		}
}

bool FNode::getPath (String& out, FNode* relativeTo) const
{
	// Ends the recursion with an empty text, so the root or relativeTo does not appear. For root,
	// A and B below each other, B gives "A\B", and "B" relative to A. If relativeTo is not on the
	// way up, the path starts below the root.
	if (!parent || this == relativeTo)
	{
		out.assign ("");
		return true;
	}
	parent->getPath (out, relativeTo);
	if (out.isEmpty ())
		out.assign (name);
	else
	{
		out.append ("\\");
		out.append (name);
	}
	return true;
}

FNode* FNode::findChild (const char8* childName) const
{
	return findChildNamed (childName);
}

FNode* FNode::findChildNamed (const char8* childName) const
{
	if (!children || !childName)
		return nullptr;
	for (int32 i = 0; i < children->size (); i++)
	{
		auto* child = static_cast<FNode*> (children->at (i));
		if (child && std::strcmp (child->getName (), childName) == 0)
			return child;
	}
	return nullptr;
}

int32 FNode::countChildren () const
{
	return children ? children->size () : 0;
}

FNode* FNode::getChild (int32 index) const
{
	if (!children || index < 0 || index >= children->size ())
		return nullptr;
	return static_cast<FNode*> (children->at (index));
}

void FNode::setParent (FNode* child, FNode* newParent)
{
	if (!child)
		return;
	// Set before the name check, because setName looks for siblings through the parent. The child
	// need not be in the new parent's array yet.
	child->parent = newParent;
	if (newParent)
	{
		FNode* holder = newParent->findChildNamed (child->getName ());
		if (holder && holder != child)
		{
			// A copy, so that setName does not read its argument from the very string it
			// overwrites.
			String own (child->name);
			child->setName (own.text8 ());
		}
	}
}

bool FNode::addChild (FNode* child)
{
	if (!child)
		return false;
	ensureChildren ();
	// A node that is already a child counts as success, but no further reference is taken over;
	// loadAttributes depends on knowing this case.
	if (children->indexOf (child) >= 0)
		return true;
	setParent (child, this);
	return children->add (child);
}

bool FNode::insertChild (FNode* child, int32 index)
{
	ensureChildren ();
	if (child)
		setParent (child, this);
	// A negative index appends: with three children, -1 becomes 3.
	if (index < 0)
		index = children->size ();
	return children->insertAt (index, child);
}

bool FNode::removeChild (FNode* child)
{
	if (!child || !children)
		return false;
	child->parent = nullptr;
	return children->remove (child);
}

int32 FNode::indexOfChild (const FNode* child) const
{
	return children ? children->indexOf (const_cast<FNode*> (child)) : -1;
}

void FNode::removeAllChildren ()
{
	if (!children)
		return;
	while (children->size () > 0)
	{
		int32 last = children->size () - 1;
		CmObject* element = children->at (last);
		// Taken out of the array before its release, so a destructor that runs then does not meet
		// the element in the list.
		children->removeAt (last);
		if (!element)
			continue;
		// A child that somebody else still holds must not point at us any more.
		if (auto* node = FCast<FNode> (element))
		{
			// The extra pair of calls reads the count: release returns what is left. If the array
			// held the sole reference that is 1; with another holder it is at least 2, and the
			// back pointer is cleared.
			element->addRef ();
			if (element->release () > 1)
				node->parent = nullptr;
		}
		// Gives up the array's own reference, which destroys the child unless somebody else holds
		// it.
		element->release ();
	}
}

int32 FNode::getIndex () const
{
	return parent ? parent->indexOfChild (this) : -1;
}

FNode* FNode::findByPath (const char8* path, bool emptyIsSelf) const
{
	if (!path || !*path)
		return emptyIsSelf ? const_cast<FNode*> (this) : nullptr;
	const char8* separator = std::strchr (path, '\\');
	// The other separator counts only when no backslash is left in the path.
	if (!separator)
		separator = std::strchr (path, static_cast<char8> (0xB4));
	if (!separator)
		return findChild (path);
	std::string first (path, separator - path);
	FNode* child = findChild (first.c_str ());
	// The rest must name something: emptyIsSelf is false from here on, so "A\" finds nothing even
	// if A exists.
	return child ? child->findByPath (separator + 1, false) : nullptr;
}

void FNode::collectNodes (CmContainer* into, bool recursive, bool includeSelf)
{
	if (!into)
		return;
	if (includeSelf)
		into->add (this);
	for (int32 i = 0; i < countChildren (); i++)
	{
		FNode* child = getChild (i);
		if (!child)
			continue;
		// Descendants go in before their parent, but the starting node goes in first. A root with
		// A, which holds A1, and B gives root, A1, A, B.
		if (recursive)
			child->collectNodes (into, true, false);
		into->add (child);
	}
}

bool FNode::makeChildNamesUnique ()
{
	bool unique = true;
	for (int32 i = 0; i < countChildren (); i++)
		for (int32 j = i + 1; j < countChildren (); j++)
		{
			FNode* a = getChild (i);
			FNode* b = getChild (j);
			// The later of two equal names is changed, through setName, which knows the siblings.
			// The result tells whether the names were already unique on entry, so false means that
			// some were changed.
			if (a && b && a->sameName (*b))
			{
				unique = false;
				String stem (b->name);
				stem.trim (2);
				b->setName (stem.text8 ());
			}
		}
	return unique;
}

void FNode::sortChildren ()
{
	if (children)
		children->sort ();
}

bool FNode::isAncestorOf (const FNode* node) const
{
	// Starts at the node's parent, so a node is not its own ancestor, and null gives false.
	for (const FNode* up = node ? node->parent : nullptr; up; up = up->parent)
		if (up == this)
			return true;
	return false;
}

int32 FNode::countLeaves () const
{
	// A node without children is itself a leaf, so the result is at least 1 for such a node. A
	// root with B and with A, which holds two childless nodes, gives 3.
	if (countChildren () == 0)
		return 1;
	int32 leaves = 0;
	for (int32 i = 0; i < countChildren (); i++)
		if (const FNode* child = getChild (i))
			leaves += child->countLeaves ();
	return leaves;
}

bool FNode::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("IDString", name);
	for (int32 i = 0; i < countChildren (); i++)
		if (FNode* child = getChild (i))
			attributes.appendObject ("Children", child, false);
	return true;
}

bool FNode::loadAttributes (FAttributes& attributes)
{
	int32 count = attributes.countList ("Children");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = attributes.nextObject ("Children");
		if (!object)
			continue;
		auto* child = FCast<FNode> (object);
		// The index is tested first because addChild also returns true for a node already present,
		// without taking the reference. That case, like an object that is no node, has to reach
		// the release below.
		if (child && indexOfChild (child) < 0 && addChild (child))
			continue; // the node holds the reference now
		object->release ();
	}
	String text;
	// Assigned directly, without the sibling check of setName; a duplicate is numbered when the
	// parent adds this node.
	if (attributes.getString ("IDString", text))
		name.assign (text);
	return true;
}

//------------------------------------------------------------------------
// FNodeID
//------------------------------------------------------------------------

FNodeID::FNodeID ()
{
	byteOrder = kBigEndian;
}

FNodeID::FNodeID (const FNodeID& other) : FMemoryStream (other)
{
	byteOrder = other.byteOrder;
}

bool FNodeID::appendElement (const ConstString& elementName)
{
	// Reading moves the position, so writing goes to the end first. An element is the tag followed
	// by its string.
	seek (0, IBStream::kSeekEnd);
	return writeInt32 (kElementTag) && writeStringToStream (elementName, *this);
}

bool FNodeID::setNode (const FNode* node)
{
	setSize (0);
	rewind ();
	if (!node)
		return false;
	const FNode* chain[256];
	int32 depth = 0;
	// Collected from the node upwards and written in reverse, so the root's name comes first. At
	// most 256 nodes are kept, the ones nearest to the node.
	for (const FNode* up = node; up && depth < 256; up = up->getParent ())
		chain[depth++] = up;
	for (int32 i = depth - 1; i >= 0; i--)
		if (!appendElement (String (chain[i]->getName ())))
			return false;
	return true;
}

bool FNodeID::getPath (String& out, bool includeFirst)
{
	rewind ();
	int32 tag = 0;
	if (!readInt32 (tag))
		return false;
	if (tag != kElementTag)
	{
		// A tag that matches only with its bytes reversed shows that the stream was written in the
		// other order. Switching byteOrder makes the reads that follow come out right, and the
		// stream keeps that setting.
		uint32 swapped = __builtin_bswap32 (static_cast<uint32> (tag));
		if (swapped != static_cast<uint32> (kElementTag))
			return false;
		byteOrder = byteOrder == kLittleEndian ? kBigEndian : kLittleEndian;
	}
	String element;
	if (!readStringFromStream (element, *this))
		return false;
	out.assign (includeFirst ? element : String (""));
	// The first element is required, the rest is optional: a missing or different tag, or a string
	// that cannot be read, ends the path, and what was gathered so far is returned with true.
	while (readInt32 (tag) && tag == kElementTag)
	{
		if (!readStringFromStream (element, *this))
			break;
		// The first name may have been left out, and then no separator may lead: root, A and B
		// give "A\B", or "root\A\B" with includeFirst.
		if (!out.isEmpty ())
			out.append ("\\");
		out.append (element);
	}
	return true;
}

bool FNodeID::equals (const FNodeID& other) const
{
	// Compares the raw bytes, so the same path written in two byte orders is not equal. Two empty
	// streams are equal without touching their data.
	return getSize () == other.getSize () &&
	       (getSize () == 0 || std::memcmp (getData (), other.getData (), static_cast<size_t> (getSize ())) == 0);
}

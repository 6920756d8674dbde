/*
 * Keeps an ordered tree in which a node holds one reference for each child entry and a plain,
 * uncounted link to its parent. The child array appears on the first childList () call and
 * borrows, so the code that drops children must release them by hand. Index and name lookups go
 * through getChild (), which turns a bad index into null. Copying, collecting, leaf counting and
 * path building recurse over the tree, while findPath () loops. Loading rebuilds the children
 * through addChild (), which also restores their parent links.
 */
#include "values/unode.h"

#include "objects/cmarray.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (UNode, &CmObject::metaClass, 0);
DEFINE_FCLASS (UTree, &CmObject::metaClass, 0);

UNode::UNode () = default;

UNode::UNode (const char16* text, UNode* parentNode) : name (text ? text : u""), parent (parentNode) {}

UNode::UNode (const UNode& other) : CmObject (other), name (other.name), parent (other.parent)
{
	for (int32 i = 0; i < other.countChildren (); i++)
		if (UNode* child = other.getChild (i))
		{
			UNode* copy = child->clone ();
			// The copy constructor took over the old parent link, so the clone still names the
			// source's parent until this line redirects it.
			copy->parent = this;
			childList ().add (copy);
		}
}

UNode::~UNode ()
{
	if (!children)
		return;
	// The array only borrows its entries, so releasing it alone would leave the children's
	// references behind.
	for (int32 i = children->size () - 1; i >= 0; i--)
		if (CmObject* child = children->at (i))
			child->release ();
	children->release ();
}

CmArray& UNode::childList ()
{
	if (!children)
	{
		// Borrowing: the node manages the references itself, so that
		// removeChild can hand the caller's reference back.
		children = new CmArray (5, 5);
		children->ownership = CmContainer::kBorrows;
	}
	return *children;
}

bool UNode::hasSameName (const UNode* other) const
{
	return other && name == other->name;
}

bool UNode::setParent (UNode* node)
{
	parent = node;
	return true;
}

int32 UNode::countChildren () const
{
	return children ? children->size () : 0;
}

UNode* UNode::getChild (int32 index) const
{
	if (!children || index < 0 || index >= children->size ())
		return nullptr;
	return static_cast<UNode*> (children->at (index));
}

int32 UNode::indexOfChild (const UNode* child) const
{
	return children && child ? children->indexOf (const_cast<UNode*> (child)) : -1;
}

int32 UNode::getIndex () const
{
	return parent ? parent->indexOfChild (this) : -1;
}

bool UNode::addChild (UNode* child)
{
	if (!child)
		return false;
	CmArray& list = childList ();
	// A repeated add makes no second entry and takes no second reference, which keeps one
	// reference per entry.
	if (list.indexOf (child) >= 0)
		return true;
	child->parent = this;
	return list.add (child);
}

bool UNode::insertChild (UNode* child, int32 index)
{
	if (!child)
		return false;
	CmArray& list = childList ();
	child->parent = this;
	// The size as index means append: with three children, -1 becomes 3.
	return list.insertAt (index < 0 ? list.size () : index, child);
}

bool UNode::removeChild (UNode* child)
{
	if (!child || !children)
		return false;
	child->parent = nullptr;
	// The entry goes without a release, which is how the list's reference passes to the caller.
	return children->removeAt (children->indexOf (child));
}

void UNode::removeAllChildren ()
{
	if (!children)
		return;
	for (int32 i = children->size () - 1; i >= 0; i--)
	{
		CmObject* child = children->at (i);
		if (!child)
			break;
		// The entry leaves the list before its release, so the list never holds a pointer to a
		// destroyed node. Going from the end, no remaining entry shifts.
		children->removeAt (i);
		child->release ();
	}
}

UNode* UNode::findChild (const char16* childName) const
{
	const ConstString wanted (childName ? childName : u"");
	for (int32 i = 0; i < countChildren (); i++)
		if (UNode* child = getChild (i); child && child->name == wanted)
			return child;
	return nullptr;
}

bool UNode::isAncestorOf (const UNode* node) const
{
	// The walk starts at the parent, so a node is not its own ancestor.
	for (const UNode* up = node ? node->parent : nullptr; up; up = up->parent)
		if (up == this)
			return true;
	return false;
}

void UNode::collectNodes (CmContainer& container, bool deep, bool includeSelf)
{
	auto take = [&container] (UNode* node) {
		// A container that does not borrow needs a reference of its own, besides the one the
		// parent's list holds.
		if (container.ownership != CmContainer::kBorrows)
			node->addRef ();
		container.add (node);
	};
	if (includeSelf)
		take (this);
	for (int32 i = 0; i < countChildren (); i++)
		if (UNode* child = getChild (i))
		{
			// includeSelf is false here because the child itself is taken just below; true would
			// list it twice.
			if (deep)
				child->collectNodes (container, true, false);
			take (child);
		}
}

int32 UNode::countLeaves () const
{
	// A missing array marks a leaf, while an existing empty one sums to 0. For R with A and C, and
	// B under A, B and C give 1 each, so R gives 2.
	if (!children)
		return 1;
	int32 leaves = 0;
	for (int32 i = 0; i < children->size (); i++)
		if (CmObject* child = children->at (i); child && child->isTypeOf (kFClassName, true))
			leaves += static_cast<UNode*> (child)->countLeaves ();
	return leaves;
}

bool UNode::getPath (String& out, const UNode* stopNode) const
{
	// The recursion ends here; a stop node that is not on the way up has no effect, and the path
	// then starts below the root.
	if (!parent || this == stopNode)
	{
		out.assign (u"");
		return true;
	}
	parent->getPath (out, stopNode);
	// An empty result means the parent is where the path starts, so no separator leads the name.
	if (!out.isEmpty ())
	{
		const char16 separator[2] = {kPathSeparator, 0};
		out.append (separator);
		out.append (name);
	}
	else
		out.assign (name);
	return true;
}

UNode* UNode::findPath (const char16* path, bool selfWhenEmpty)
{
	// Walks down one name at a time (no recursion, so a long path cannot
	// exhaust the stack).
	UNode* node = this;
	const char16* rest = path ? path : u"";
	bool self = selfWhenEmpty;
	for (;;)
	{
		if (!*rest)
			return self ? node : nullptr;
		const char16* separator = rest;
		while (*separator && *separator != kPathSeparator)
			separator++;
		String first (rest, (int32)(separator - rest));
		node = node->findChild (first.text16 ());
		// Covers both ends of the walk: the last name was looked up, or a name was missing and
		// node is null.
		if (!*separator || !node)
			return node;
		rest = separator + 1;
		// Only a path that is empty from the start may give the node itself: "A\" finds A, then
		// meets an empty rest and gives null.
		self = false;
	}
}

bool UNode::storeAttributes (FAttributes& attributes)
{
	attributes.setString ("String", name);
	for (int32 i = 0; i < countChildren (); i++)
		if (UNode* child = getChild (i))
			attributes.appendObject ("Children", child, false);
	return true;
}

bool UNode::loadAttributes (FAttributes& attributes)
{
	const int32 count = attributes.countList ("Children");
	attributes.resetList ("Children");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = attributes.nextObject ("Children", kFClassName);
		auto* child = FCast<UNode> (object);
		if (!child)
		{
			if (object)
				object->release ();
			// Children added so far stay, and the name is still read below.
			break;
		}
		if (child == this || child->isAncestorOf (this) || indexOfChild (child) >= 0)
		{
			// A stored form that names a node twice or inside itself would
			// make a cycle of references: the entry is left out.
			child->release ();
			continue;
		}
		addChild (child);
	}
	attributes.resetList ("Children");
	String text;
	// Without a stored "String" the node keeps its present name.
	if (attributes.getString ("String", text))
		name = text;
	return true;
}

/*
 * Keeps element pointers sorted in a balanced tree whose nodes are linked both ways: child links
 * serve searches, parent links serve splits, merges and iterators. Insertion goes down to a leaf
 * and passes medians up while nodes overflow; removal takes an element out of a leaf and repairs
 * underfull nodes upward, so the leaves stay equally deep. Removal by compare and removal by
 * pointer differ only in how they find the element. An iterator is just a node and a position, so
 * changing the tree can invalidate it; removeCurrent repositions an iterator of its own tree.
 */
#include "objects/cmbtree.h"

#include <memory>
#include <new>
#include <vector>

DEFINE_FCLASS (CmBTree, &CmContainer::metaClass, 0);

/** A node: up to order elements (one more than allowed, while a split is
 * pending) and order + 1 children, both in the same block as the node.
 * A leaf has no children; leafness is tested by child 0. */
struct CmBTree::Node
{
	int32 count;
	Node* parent;
	CmObject** elements;
	Node** children;

	bool isLeaf () const { return children[0] == nullptr; }

	// Precondition: this node is a child of parentNode, as the scan has no other end. It matches
	// by pointer, because compare cannot tell equal separators apart.
	int32 indexIn (const Node* parentNode) const
	{
		int32 i = 0;
		while (parentNode->children[i] != this)
			i++;
		return i;
	}

	/** Child position of object: to the right of every element it compares
	 * greater than or equal to. */
	int32 childPosition (CmObject* object) const
	{
		if (count == 0 || object->compare (elements[0]) < 0)
			return 0;
		// Scanning from the right passes over equal elements: among 2 5 5 8, another 5 gets
		// position 3, behind the last 5.
		for (int32 i = count - 1; i >= 0; i--)
			if (object->compare (elements[i]) >= 0)
				return i + 1;
		return 0;
	}

	void insertElement (int32 position, CmObject* element, Node* rightChild)
	{
		// Runs from the end down so that no slot is overwritten before it is copied. The child at
		// position stays, since it lies left of the new element. A node with order - 1 elements
		// still has room for this one, but must be split afterwards.
		for (int32 j = count; j > position; j--)
		{
			elements[j] = elements[j - 1];
			children[j + 1] = children[j];
		}
		elements[position] = element;
		children[position + 1] = rightChild;
		if (rightChild)
			rightChild->parent = this;
		count++;
	}

	/** Removes element position and the child to its right. */
	void eraseElement (int32 position)
	{
		// Child 0 is not touched, so a caller that gives child 0 away must first move child 1 into
		// its place.
		for (int32 j = position; j < count - 1; j++)
		{
			elements[j] = elements[j + 1];
			children[j + 1] = children[j + 2];
		}
		count--;
		elements[count] = nullptr;
		children[count + 1] = nullptr;
	}

	/** Appends an element and the child to its right. */
	void appendElement (CmObject* element, Node* rightChild)
	{
		elements[count] = element;
		children[count + 1] = rightChild;
		if (rightChild)
			rightChild->parent = this;
		count++;
	}
};

CmBTree::CmBTree (int32 order) : order (order < 3 ? 3 : order) {}

CmBTree::CmBTree (const CmBTree& other) : CmContainer (other), order (other.order)
{
	copyFrom (other);
}

CmBTree::CmBTree (const CmContainer& other) : order (3)
{
	copyFrom (other);
}

CmBTree& CmBTree::operator= (const CmBTree& other)
{
	if (&other != this)
	{
		// The order may change only while there are no nodes, because it fixes the array sizes of
		// each node allocated.
		removeAll ();
		order = other.order;
		copyFrom (other);
	}
	return *this;
}

CmBTree::~CmBTree ()
{
	CmBTree::removeAll ();
}

int32 CmBTree::minimum () const
{
	// The fewest elements a node other than the root may keep: 1 for orders 3 and 4, 2 for orders
	// 5 and 6. A merge joins least - 1 elements, a separator and least elements; that sum, 2 *
	// least, never exceeds order - 1.
	return order % 2 == 0 ? order / 2 - 1 : order / 2;
}

CmBTree::Node* CmBTree::newNode () const
{
	// For order 3 this is room for 3 element pointers followed by 4 child pointers, behind the
	// node itself.
	size_t bytes = sizeof (Node) + sizeof (CmObject*) * order + sizeof (Node*) * (order + 1);
	void* block = ::operator new (bytes, std::nothrow);
	if (!block)
		return nullptr;
	auto* node = new (block) Node {0, nullptr, nullptr, nullptr};
	node->elements = reinterpret_cast<CmObject**> (node + 1);
	node->children = reinterpret_cast<Node**> (node->elements + order);
	for (int32 i = 0; i < order; i++)
		node->elements[i] = nullptr;
	// The nulls are needed: isLeaf reads child 0, and freeNodes visits the child slots of leaves
	// too.
	for (int32 i = 0; i <= order; i++)
		node->children[i] = nullptr;
	return node;
}

namespace {

// Frees the node with its arrays, which share the block; the elements are not released here.
void freeNode (CmBTree::Node* node)
{
	::operator delete (node);
}

} // namespace

void CmBTree::freeNodes (Node* node)
{
	if (!node)
		return;
	for (int32 i = 0; i <= node->count; i++)
		freeNodes (node->children[i]);
	for (int32 i = 0; i < node->count; i++)
		releaseElement (node->elements[i]);
	freeNode (node);
}

void CmBTree::removeAll ()
{
	// Detached first, so that the tree already reads as empty while its elements are released.
	Node* old = root;
	root = nullptr;
	countField = 0;
	freeNodes (old);
}

bool CmBTree::add (CmObject* element)
{
	if (!element)
		return false;
	Node* leaf = root;
	while (leaf && !leaf->isLeaf ())
		leaf = leaf->children[leaf->childPosition (element)];

	// Every node the insertion will split, and a new root, are had up front,
	// so that a failed allocation leaves the tree as it was.
	size_t needed = leaf ? 0 : 1;
	// Counts one new node for each full node on the way up, and a second one if the root itself is
	// full; the first node with room ends the chain. With order 3, a lone root holding 2 elements
	// needs 2 nodes.
	for (Node* node = leaf; node && node->count == order - 1; node = node->parent)
		needed += node->parent ? 1 : 2;
	std::vector<Node*> spare;
	spare.reserve (needed);
	for (size_t i = 0; i < needed; i++)
	{
		Node* node = newNode ();
		if (!node)
		{
			for (Node* made : spare)
				freeNode (made);
			return false;
		}
		spare.push_back (node);
	}

	if (!leaf)
	{
		root = spare.back ();
		root->appendElement (element, nullptr);
	}
	else
	{
		leaf->insertElement (leaf->childPosition (element), element, nullptr);
		for (Node* node = leaf; node->count == order;)
		{
			// Split: the median moves up, the elements after it (with their
			// children) move into a new right node.
			int32 middle = node->count / 2;
			// With order 3, a leaf 1 2 3 has middle 1: 2 moves up, 1 stays and 3 goes right. Order
			// 4 leaves 2 elements on the left and 1 on the right, which still meets the minimum.
			CmObject* median = node->elements[middle];
			Node* right = spare.back ();
			spare.pop_back ();
			right->children[0] = node->children[middle + 1];
			if (right->children[0])
				right->children[0]->parent = right;
			for (int32 j = middle + 1; j < node->count; j++)
				right->appendElement (node->elements[j], node->children[j + 1]);
			for (int32 j = middle; j < node->count; j++)
			{
				node->elements[j] = nullptr;
				node->children[j + 1] = nullptr;
			}
			node->count = middle;

			Node* parent = node->parent;
			if (!parent)
			{
				// The new level goes above all the leaves, which keeps them equally deep.
				root = spare.back ();
				spare.pop_back ();
				root->children[0] = node;
				node->parent = root;
				root->appendElement (median, right);
				break;
			}
			// At the node's own place among the parent's children, which keeps
			// runs of equal elements in insertion order.
			parent->insertElement (node->indexIn (parent), median, right);
			node = parent;
		}
	}
	countField++;
	retainElement (element);
	return true;
}

CmObject* CmBTree::find (CmObject* key) const
{
	for (Node* node = root; key && node;)
	{
		// The whole node is checked before descending, so an equal element here wins over equal
		// ones further down. If none is equal, only one child can hold a match.
		for (int32 i = 0; i < node->count; i++)
			if (key->compare (node->elements[i]) == 0)
				return node->elements[i];
		if (node->isLeaf ())
			break;
		node = node->children[node->childPosition (key)];
	}
	return nullptr;
}

bool CmBTree::remove (CmObject* element)
{
	for (Node* node = root; element && node;)
	{
		for (int32 i = 0; i < node->count; i++)
			if (element->compare (node->elements[i]) == 0)
			{
				removeFrom (node, i);
				return true;
			}
		if (node->isLeaf ())
			break;
		node = node->children[node->childPosition (element)];
	}
	return false;
}

namespace {

/** Finds this very element: descends into every child whose range can hold
 * elements comparing equal to it. */
bool locate (CmBTree::Node* node, CmObject* element, CmBTree::Node*& found, int32& position)
{
	for (int32 i = 0; i < node->count; i++)
		if (node->elements[i] == element)
		{
			found = node;
			position = i;
			return true;
		}
	if (node->isLeaf ())
		return false;
	for (int32 i = 0; i <= node->count; i++)
	{
		// With separators 3 5 5 8 and an element equal to 5, the child before 3 is skipped, the
		// next three are searched, and 8 ends the loop.
		if (i > 0 && element->compare (node->elements[i - 1]) < 0)
			break;
		if (i < node->count && element->compare (node->elements[i]) > 0)
			continue;
		if (locate (node->children[i], element, found, position))
			return true;
	}
	return false;
}

} // namespace

bool CmBTree::removeCurrent (CmIterator& iterator)
{
	auto* own = dynamic_cast<CmBTreeIterator*> (&iterator);
	// An iterator that is done yields a null element here, which removeObject refuses.
	if (!own || &own->tree != this || own->done ())
		return removeObject (iterator.current ());
	// A removal may merge or free the iterator's node: note the element
	// after the current one and find it again afterwards.
	CmBTreeIterator after (*own);
	after.next ();
	CmObject* successor = after.current ();
	if (!removeObject (own->current ()))
		return false;
	if (successor)
		own->seek (successor);
	else
		own->node = nullptr;
	return true;
}

bool CmBTree::removeObject (CmObject* element)
{
	Node* node = nullptr;
	int32 position = 0;
	if (!element || !root || !locate (root, element, node, position))
		return false;
	removeFrom (node, position);
	return true;
}

void CmBTree::removeFrom (Node* node, int32 position)
{
	releaseElement (node->elements[position]);
	countField--;
	if (!node->isLeaf ())
	{
		// Replace by the in-order successor and remove that from its leaf.
		Node* leaf = node->children[position + 1];
		while (!leaf->isLeaf ())
			leaf = leaf->children[0];
		// The pointer only changes its slot, so it is neither released nor retained again.
		node->elements[position] = leaf->elements[0];
		node = leaf;
		position = 0;
	}
	node->eraseElement (position);

	const int32 least = minimum ();
	// The root is exempt from the minimum. A merge takes an element from the parent, so the check
	// moves up; borrowing leaves the parent's count unchanged and ends the loop.
	while (node != root && node->count < least)
	{
		Node* parent = node->parent;
		int32 i = node->indexIn (parent);
		if (i < parent->count)
		{
			Node* sibling = parent->children[i + 1];
			// Borrowing and merging both begin by bringing the separator down together with the
			// sibling's first child, whose subtree lies between the two.
			node->appendElement (parent->elements[i], sibling->children[0]);
			if (sibling->count > least)
			{
				parent->elements[i] = sibling->elements[0];
				sibling->children[0] = sibling->children[1];
				sibling->eraseElement (0);
				break;
			}
			// With order 3 and a root 2 over leaves 1 and 3, removing 1 makes the empty leaf take
			// 2 and then 3; the sibling is freed and the root is left without elements.
			for (int32 j = 0; j < sibling->count; j++)
				node->appendElement (sibling->elements[j], sibling->children[j + 1]);
			freeNode (sibling);
			parent->eraseElement (i);
		}
		else
		{
			Node* sibling = parent->children[i - 1];
			if (sibling->count > least)
			{
				Node* moved = sibling->children[sibling->count];
				// Child 0 has to move as well, which insertElement would not do, so the shift is
				// written out here.
				node->children[node->count + 1] = node->children[node->count];
				for (int32 j = node->count; j > 0; j--)
				{
					node->elements[j] = node->elements[j - 1];
					node->children[j] = node->children[j - 1];
				}
				node->elements[0] = parent->elements[i - 1];
				node->children[0] = moved;
				if (moved)
					moved->parent = node;
				node->count++;
				parent->elements[i - 1] = sibling->elements[sibling->count - 1];
				sibling->children[sibling->count] = nullptr;
				sibling->elements[--sibling->count] = nullptr;
				break;
			}
			sibling->appendElement (parent->elements[i - 1], node->children[0]);
			for (int32 j = 0; j < node->count; j++)
				sibling->appendElement (node->elements[j], node->children[j + 1]);
			freeNode (node);
			parent->eraseElement (i - 1);
		}
		node = parent;
	}

	// The root is empty after its last two children merged or after the last element went. Its
	// remaining child, or null, takes over; the parent link must be cleared because climbing stops
	// at null.
	if (root->count == 0)
	{
		Node* old = root;
		root = old->children[0];
		if (root)
			root->parent = nullptr;
		freeNode (old);
	}
}

int32 CmBTree::countEqual (CmObject* key) const
{
	int32 result = 0;
	// Walks the whole tree, since equal elements may be spread over several subtrees.
	CmBTreeIterator it (*this);
	while (key && !it.done ())
		if (key->compare (it.next ()) == 0)
			result++;
	return result;
}

int32 CmBTree::depth () const
{
	int32 levels = 0;
	for (Node* node = root; node; node = node->children[0])
		levels++;
	return levels;
}

CmIterator* CmBTree::newIterator () const
{
	return new CmBTreeIterator (*this);
}

//------------------------------------------------------------------------
// CmBTreeIterator
//------------------------------------------------------------------------

CmBTreeIterator::CmBTreeIterator (const CmBTree& tree) : tree (tree)
{
	first ();
}

CmObject* CmBTreeIterator::current () const
{
	return node ? node->elements[position] : nullptr;
}

void CmBTreeIterator::first ()
{
	node = tree.root;
	while (node && !node->isLeaf ())
		node = node->children[0];
	position = 0;
}

void CmBTreeIterator::last ()
{
	node = tree.root;
	while (node && !node->isLeaf ())
		node = node->children[node->count];
	position = node ? node->count - 1 : 0;
}

CmObject* CmBTreeIterator::next ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->elements[position];
	if (!node->isLeaf ())
	{
		CmBTree::Node* child = node->children[position + 1];
		while (!child->isLeaf ())
			child = child->children[0];
		node = child;
		position = 0;
	}
	else if (position + 1 < node->count)
		position++;
	else
	{
		CmBTree::Node* child = node;
		node = nullptr;
		// Climbs for as long as the node is its parent's last child; the element that follows
		// child i is element i. From leaf 3 under root 2 there is none, so node stays null and the
		// iterator is done.
		for (CmBTree::Node* parent = child->parent; parent; child = parent, parent = parent->parent)
		{
			int32 i = child->indexIn (parent);
			if (i < parent->count)
			{
				node = parent;
				position = i;
				break;
			}
		}
	}
	return element;
}

CmObject* CmBTreeIterator::previous ()
{
	if (!node)
		return nullptr;
	CmObject* element = node->elements[position];
	if (!node->isLeaf ())
	{
		CmBTree::Node* child = node->children[position];
		while (!child->isLeaf ())
			child = child->children[child->count];
		node = child;
		position = child->count - 1;
	}
	else if (position > 0)
		position--;
	else
	{
		CmBTree::Node* child = node;
		node = nullptr;
		for (CmBTree::Node* parent = child->parent; parent; child = parent, parent = parent->parent)
		{
			// The element just before child i is element i - 1, so climbing goes on while the node
			// is a first child.
			int32 i = child->indexIn (parent);
			if (i > 0)
			{
				node = parent;
				position = i - 1;
				break;
			}
		}
	}
	return element;
}

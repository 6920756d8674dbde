// A small general tree of named nodes. A UNode has a name (compared
// case-sensitively), a borrowed link to its parent and an ordered list of
// children, one reference each (made on the first insertion and kept once
// made, even empty). Nodes are found by name, by index or by a path of
// names below a node ("A\B": the root's own name is never part of a path).
// The attribute form is "String" (the name), then the children, in order,
// in the object list "Children"; a stored tree is its root's form, nested.
// UTree is the base of tree objects that hand out a root node. A copy of a
// node copies its whole subtree: copies never share children.
//
// Main thread only (or one thread at a time).
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class CmArray;
class CmContainer;

class UNode : public CmObject
{
public:
	DECLARE_CMCLASS (UNode, CmObject)

	static constexpr char16 kPathSeparator = u'\\';

	UNode ();
	/** Sets the parent link only: the caller adds the node to the parent. */
	UNode (const char16* name, UNode* parent);
	/** The name, the parent link and copies of every child. */
	UNode (const UNode& other);
	/** Releases the children from the last to the first. */
	~UNode () override;

	const String& getName () const { return name; }
	void setName (const char16* text) { name.assign (text ? text : u""); }
	bool hasSameName (const UNode* other) const;
	UNode* getParent () const { return parent; }
	/** The link only; true. */
	bool setParent (UNode* node);

	int32 countChildren () const;
	/** Null outside the range. */
	UNode* getChild (int32 index) const;
	/** The position of that very node, -1 when absent. */
	int32 indexOfChild (const UNode* child) const;
	/** This node's position in its parent, -1 without one. */
	int32 getIndex () const;
	/** Takes over the caller's reference; a node already among the children
	 * stays where it is (true); null: false. */
	bool addChild (UNode* child);
	/** Takes over the caller's reference; a negative index appends. Does not
	 * look for the node first. False for null or an index past the end. */
	bool insertChild (UNode* child, int32 index);
	/** Clears the child's parent link and takes it out; the caller gets the
	 * reference back. Whether it was there. */
	bool removeChild (UNode* child);
	/** Releases every child, the last first; their parent links stay. */
	void removeAllChildren ();
	/** The first child of the name, null when none. */
	UNode* findChild (const char16* childName) const;
	bool hasChild (const char16* childName) const { return findChild (childName) != nullptr; }
	/** Whether this node is the node's parent or a further ancestor. */
	bool isAncestorOf (const UNode* node) const;
	/** Adds this node (includeSelf), then the children in order; with deep
	 * each child after its own descendants (post-order). The container
	 * takes the nodes as its mode says (a reference added when it owns). */
	void collectNodes (CmContainer& container, bool deep, bool includeSelf);
	/** 1 for a node that never had children, 0 for an emptied list, else
	 * the sum over the children. */
	int32 countLeaves () const;
	/** The names from below the root (or the stop node) down to this node,
	 * joined by the separator; empty for a root or the stop node. True. */
	bool getPath (String& out, const UNode* stopNode) const;
	/** The node the path names below this one; an empty path gives this
	 * node with selfWhenEmpty, else null. */
	UNode* findPath (const char16* path, bool selfWhenEmpty);

	/** "String" and the object list "Children". True. */
	bool storeAttributes (FAttributes& attributes) override;
	/** The "UNode" objects of "Children" in order until the first other
	 * entry, then "String". True. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	String name;
	UNode* parent = nullptr;
	CmArray* children = nullptr;

	CmArray& childList ();
};

class UTree : public CmObject
{
public:
	DECLARE_CMCLASS (UTree, CmObject)

	UTree () = default;
	UTree (const UTree& other) = default;

	/** The root node (borrowed); null here. */
	virtual UNode* getRoot () { return nullptr; }
};

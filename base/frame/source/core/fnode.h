// Named node trees: FTree, FNode and FNodeID. A node has a name unique among
// its siblings, a parent, children and named attributes; it is found by a
// path of names separated by backslashes, and FNodeID is the stored form of
// such a path (how older projects and plug-in editor states name a device).
// No lock: trees are built and changed on the main thread.
#pragma once

#include "components/fattributevalue.h"
#include "objects/cmobject.h"
#include "storage/fmemorystream.h"

class CmArray;
class CmContainer;
class FNode;

/** A tree: the studio's device tree and the remote-control trees derive from
 * it and answer their root node. */
class FTree : public CmObject
{
public:
	DECLARE_CMCLASS (FTree, CmObject)

	/** The root node; none here. */
	virtual FNode* getRoot () { return nullptr; }
};

/** A node owns its children: adding a child takes over the caller's
 * reference, removing one hands it back, clearing or destroying the node
 * releases every child. The parent link is not counted. */
class FNode : public CmObject, public FStringIDAttributeList
{
public:
	DECLARE_CMCLASS (FNode, CmObject)

	FNode () = default;
	/** A node with a parent link and a name set by setName (a clash with a
	 * child already in the parent gives a free numbered name). It is not
	 * added to the parent's children. */
	FNode (const char8* name, FNode* parent);
	/** The attributes (a deep copy), the name and the parent link; the
	 * children are cloned into children of the copy (never shared; a child
	 * whose clone answers null is left out). */
	FNode (const FNode& other);
	FNode& operator= (const FNode&) = delete;
	~FNode () override;

	/** Case-sensitive equality of the names. */
	virtual bool sameName (const FNode& other) const;
	/** The name as 8-bit text (the name converts itself). */
	virtual const char8* getName () const;
	/** null: the empty name. Under a parent whose other child carries the name,
	 * the first free "name N" (N from 2); without a parent an empty name
	 * keeps the current one. */
	virtual void setName (const char8* name);
	/** The names from below relativeTo down to this node, joined by
	 * backslashes; the root's name is never part of it. True. */
	virtual bool getPath (String& out, FNode* relativeTo = nullptr) const;
	virtual FNode* findChild (const char8* name) const;
	virtual FNode* getParent () const { return parent; }
	virtual int32 countChildren () const;
	virtual FNode* getChild (int32 index) const;
	/** False for null; true at once for a child already there; otherwise
	 * links and appends it (the child may get a free numbered name). */
	virtual bool addChild (FNode* child);
	/** Links and inserts (a negative index appends); no check for a child
	 * already there. */
	virtual bool insertChild (FNode* child, int32 index);
	/** Clears the child's parent link and removes it; the caller gets its
	 * reference back. False when it was not a child. */
	virtual bool removeChild (FNode* child);
	/** By identity; -1 when absent. */
	virtual int32 indexOfChild (const FNode* child) const;
	/** Releases every child (from the last), unlinking those others still hold. */
	virtual void removeAllChildren ();
	/** This node's index among its parent's children; -1 without a parent. */
	virtual int32 getIndex () const;

	/** Sets the child's parent; under a parent that has a child of the same
	 * name the child gets a free numbered name. */
	static void setParent (FNode* child, FNode* parent);
	FNode* findChildNamed (const char8* name) const;
	bool hasChildNamed (const char8* name) const { return findChildNamed (name) != nullptr; }
	/** Names separated by backslashes (a byte 0xB4 when the path holds no
	 * backslash); empty: this node with emptyIsSelf, else null. */
	FNode* findByPath (const char8* path, bool emptyIsSelf) const;
	/** Adds nodes to into: this node first with includeSelf, then each child
	 * after the nodes below it (when recursive). */
	void collectNodes (CmContainer* into, bool recursive, bool includeSelf);
	/** Gives later children with an earlier child's name a new free name;
	 * true when no duplicate was found. */
	bool makeChildNamesUnique ();
	/** Sorts the children by their comparison. */
	void sortChildren ();
	/** This node is the parent or a further ancestor of node. */
	bool isAncestorOf (const FNode* node) const;
	/** 1 without children; else the sum over the children. */
	int32 countLeaves () const;

	/** "IDString" and the child list "Children" (not owning). */
	bool storeAttributes (FAttributes& attributes) override;
	/** Adds every FNode of "Children", then reads "IDString" into the name
	 * as it is. */
	bool loadAttributes (FAttributes& attributes) override;

protected:
	CmArray* ensureChildren ();

	FString name;
	FNode* parent = nullptr;
	CmArray* children = nullptr;
};

/** The stored path of a node: path elements, each the tag 'CONT' and an
 * archive string, from the root's name down. Written big-endian; read in
 * either byte order. */
class FNodeID : public FMemoryStream
{
public:
	DECLARE_CMCLASS (FNodeID, FMemoryStream)

	static constexpr int32 kElementTag = 0x434F4E54; // 'CONT'

	FNodeID ();
	/** The other's byte order and whole contents. */
	FNodeID (const FNodeID& other);

	/** Appends one path element. */
	bool appendElement (const ConstString& name);
	/** The elements of node's path from its root down. */
	bool setNode (const FNode* node);
	/** The names joined by backslashes, the first (the root's) only with
	 * includeFirst. False when the contents do not begin with an element in
	 * either byte order. */
	bool getPath (String& out, bool includeFirst);
	/** Same size and bytes. */
	bool equals (const FNodeID& other) const;
};

/*
 * Builds small node trees by hand and checks sibling naming, path lookup, subtree order,
 * unlinking, cloning and both stored forms. Each child starts with the one reference its maker
 * holds; addChild or insertChild takes it over, so a test releases by hand only what removeChild
 * gives back. The raw child pointers kept in the tests are borrowed and stay good only while the
 * parent, mostly a stack object, lives. Sibling order is compared as one string, so a failure
 * shows the whole list.
 */
#include "core/fnode.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "vdtest/binaryattributes.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/bytes.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node made for the caller (who passes it on to a parent).
FNode* node (const char* name)
{
	// No parent is linked yet, so the name is taken as given; a number can be added only once the
	// node joins a parent.
	auto* n = new FNode;
	n->setName (name);
	return n;
}

std::string names (const FNode& parent)
{
	std::string out;
	for (int32 i = 0; i < parent.countChildren (); i++)
		out += std::string (parent.getChild (i)->getName ()) + ";";
	return out;
}

std::string pathOf (const FNode* n, FNode* relativeTo = nullptr)
{
	String path;
	EXPECT_TRUE (n->getPath (path, relativeTo));
	return vdtest::utf8 (path);
}

TEST (FNode, SiblingsGetFreeNumberedNames)
{
	FNode parent;
	parent.setName ("Mixer");
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE (parent.addChild (node ("Input")));
	EXPECT_EQ (names (parent), "Input;Input 2;Input 3;");
	// This is "Input 2". Taking it out frees the number 2, and the search for a free name starts
	// at 2 again, so the next "Input" becomes "Input 2" although it is appended behind "Input 3".
	FNode* second = parent.getChild (1);
	EXPECT_TRUE (parent.removeChild (second));
	EXPECT_EQ (second->getParent (), nullptr);
	second->release (); // handed back to us
	parent.addChild (node ("Input"));
	EXPECT_EQ (names (parent), "Input;Input 3;Input 2;");

	FNode* first = parent.getChild (0);
	EXPECT_TRUE (parent.addChild (first)) << "already a child";
	EXPECT_EQ (parent.countChildren (), 3);
	EXPECT_TRUE (parent.insertChild (node ("Bus"), -1));
	EXPECT_EQ (names (parent), "Input;Input 3;Input 2;Bus;");
	// The clash check looks at all siblings, not just those before the insert position: the "Bus"
	// at the end makes this one "Bus 2" at index 0.
	EXPECT_TRUE (parent.insertChild (node ("Bus"), 0));
	EXPECT_EQ (names (parent), "Bus 2;Input;Input 3;Input 2;Bus;");
	EXPECT_EQ (parent.getChild (2)->getIndex (), 2);
	EXPECT_EQ (parent.getIndex (), -1);

	// Only a sibling named as "%d" writes the number takes it.
	FNode take;
	for (const char8* name : {"Out", "Out 02", "Out 2x", "Out 3", "Out -4", "Out 99999999999"})
		take.addChild (node (name));
	// "Out 02" and "Out 2x" are not the text "Out 2", so 2 is free for this node. The next one
	// finds 2 and 3 taken and gets 4.
	take.addChild (node ("Out"));
	take.addChild (node ("Out"));
	EXPECT_EQ (names (take), "Out;Out 02;Out 2x;Out 3;Out -4;Out 99999999999;Out 2;Out 4;");

	FNode stranger;
	stranger.setName ("Stranger");
	// Sets only the link; the parent's child list does not contain the stack object, so the parent
	// will not release it.
	FNode::setParent (&stranger, &parent);
	EXPECT_FALSE (parent.removeChild (&stranger));
	EXPECT_EQ (stranger.getParent (), nullptr) << "the link is cleared anyway";
	EXPECT_FALSE (parent.removeChild (nullptr));
	EXPECT_FALSE (parent.addChild (nullptr));

	FNode loner;
	loner.setName ("Solo");
	loner.setName ("");
	EXPECT_STREQ (loner.getName (), "Solo") << "without a parent an empty name changes nothing";
}

TEST (FNode, PathsAndLookups)
{
	FNode root;
	root.setName ("Device Root");
	FNode* a = node ("A");
	root.addChild (a);
	FNode* b = node ("B");
	a->addChild (b);
	EXPECT_EQ (pathOf (b), "A\\B");
	EXPECT_EQ (pathOf (a), "A");
	EXPECT_EQ (pathOf (&root), "");
	// The relativeTo node is left out of the path just as the root is.
	EXPECT_EQ (pathOf (b, a), "B");

	EXPECT_EQ (root.findByPath ("A\\B", false), b);
	EXPECT_EQ (root.findByPath ("A\\", false), nullptr);
	EXPECT_EQ (root.findByPath ("", true), &root);
	EXPECT_EQ (root.findByPath ("", false), nullptr);
	// The literal is split because B is a hex digit: "\xB4B" would be read as a single escape.
	EXPECT_EQ (root.findByPath ("A\xB4" "B", false), b) << "0xB4 stands in for a backslash";
	EXPECT_EQ (root.findByPath ("A\\C", false), nullptr);
	EXPECT_TRUE (root.hasChildNamed ("A"));
	// Only direct children are searched; B is a grandchild.
	EXPECT_FALSE (root.hasChildNamed ("B"));
	EXPECT_TRUE (root.isAncestorOf (b));
	EXPECT_FALSE (b->isAncestorOf (&root));
	EXPECT_FALSE (a->isAncestorOf (a));
}

TEST (FNode, CollectingCountingSortingAndDuplicates)
{
	FNode root;
	root.setName ("root");
	FNode* a = node ("a");
	FNode* b = node ("b");
	root.addChild (a);
	root.addChild (b);
	a->addChild (node ("a1"));
	a->addChild (node ("a2"));
	CmArray collected;
	root.collectNodes (&collected, true, true);
	std::string order;
	for (int32 i = 0; i < collected.size (); i++)
		order += std::string (static_cast<FNode*> (collected.at (i))->getName ()) + ";";
	EXPECT_EQ (order, "root;a1;a2;a;b;") << "each node after the nodes below it";
	// Inner nodes add nothing of their own: a1 and a2 give 2 for a, and b gives 1.
	EXPECT_EQ (root.countLeaves (), 3);

	a->removeAllChildren ();
	EXPECT_EQ (a->countLeaves (), 1);

	// Duplicates read from a file are renamed: stripped of the number, then free.
	FNode plain;
	plain.setName ("plain");
	auto* x = node ("Vox");
	auto* y = node ("Vox");
	plain.addChild (x);
	plain.addChild (y); // becomes Vox 2
	IPtr<FAttributes> renamed = IPtr<FAttributes>::adopt (new FAttributes);
	renamed->setText8 ("IDString", "Vox");
	// Loading bypasses the clash check in setName, which is how two siblings come to share a name
	// here.
	y->loadAttributes (*renamed); // the stored name is taken as it is
	EXPECT_EQ (names (plain), "Vox;Vox;");
	// False reports that a duplicate was found, and by then it is already renamed; the second call
	// answers true because none is left.
	EXPECT_FALSE (plain.makeChildNamesUnique ());
	EXPECT_EQ (names (plain), "Vox;Vox 2;");
	EXPECT_TRUE (plain.makeChildNamesUnique ());
}

TEST (FNode, ChildrenHeldElsewhereAreUnlinkedWhenTheParentGoes)
{
	// Declared outside the block to outlive the parent. The shared reference keeps the child alive
	// when the parent releases its own, so a parent link left in place would dangle.
	IPtr<FNode> kept;
	{
		FNode parent;
		parent.setName ("parent");
		FNode* child = node ("child");
		parent.addChild (child);
		kept = IPtr<FNode>::share (child);
	}
	EXPECT_EQ (kept->getParent (), nullptr);
}

TEST (FNode, CopiesCloneTheSubtreeAndAttributeFormRoundTrips)
{
	FNode root;
	root.setName ("root");
	FNode* a = node ("a");
	root.addChild (a);
	a->addChild (node ("a1"));
	a->setInt ("gain", 3);
	IPtr<FNode> copy = IPtr<FNode>::adopt (a->clone ());
	EXPECT_STREQ (copy->getName (), "a");
	// The clone keeps the link to root but is not in root's child list, so the IPtr alone owns it
	// and the stored form below still has one child.
	EXPECT_EQ (copy->getParent (), &root);
	ASSERT_EQ (copy->countChildren (), 1);
	EXPECT_NE (copy->getChild (0), a->getChild (0)) << "children are never shared";
	EXPECT_EQ (copy->getChild (0)->getParent (), copy.get ());
	ASSERT_TRUE (copy->findAttribute ("gain"));

	IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (root.storeAttributes (*set));
	// The child list in the set refers to root's own nodes. Going through bytes yields new ones,
	// so loaded does not take in nodes that root owns.
	IPtr<FAttributes> read = vdtest::throughBinaryForm (*set);
	ASSERT_TRUE (read);
	FNode loaded;
	EXPECT_TRUE (loaded.loadAttributes (*read));
	EXPECT_STREQ (loaded.getName (), "root");
	ASSERT_EQ (loaded.countChildren (), 1);
	EXPECT_STREQ (loaded.getChild (0)->getName (), "a");
	EXPECT_EQ (loaded.getChild (0)->getParent (), &loaded);
	EXPECT_EQ (names (*loaded.getChild (0)), "a1;");

	for (const char* name : {"FTree", "FNode", "FNodeID"})
		EXPECT_TRUE (IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (name))) << name;
}

TEST (FNodeID, StoredPathsReadInBothByteOrders)
{
	using namespace vdtest;
	// 'CONT' and an archive string per element, written big-endian.
	Bytes bigEndian = join ({be32 (0x434F4E54), counted ("Device Root"), be32 (0x434F4E54), counted ("Mixer"),
	                         be32 (0x434F4E54), counted ("Input 1")});
	FNode root;
	root.setName ("Device Root");
	FNode* mixer = node ("Mixer");
	root.addChild (mixer);
	FNode* input = node ("Input 1");
	mixer->addChild (input);
	FNodeID id;
	EXPECT_EQ (id.byteOrder, kBigEndian);
	ASSERT_TRUE (id.setNode (input));
	EXPECT_EQ (vdtest::bytesOf (id), std::vector<uint8> (bigEndian.begin (), bigEndian.end ()));

	String path;
	EXPECT_TRUE (id.getPath (path, false));
	EXPECT_EQ (utf8 (path), "Mixer\\Input 1");
	// The path without its first name is the form findByPath expects when called on the root,
	// whose own name is never looked up.
	EXPECT_EQ (root.findByPath (path.text8 (), true), input);
	EXPECT_TRUE (id.getPath (path, true));
	EXPECT_EQ (utf8 (path), "Device Root\\Mixer\\Input 1");

	// The same elements written little-endian give the same path.
	FNodeID little;
	little.byteOrder = kLittleEndian;
	for (const char* name : {"Device Root", "Mixer", "Input 1"})
		little.appendElement (String (name));
	// The bytes stay little-endian, so the first tag now reads as 0x544E4F43 instead of
	// 0x434F4E54; that is how getPath can tell the order.
	little.byteOrder = kBigEndian; // as a reader would get it
	EXPECT_TRUE (little.getPath (path, false));
	EXPECT_EQ (utf8 (path), "Mixer\\Input 1");

	IPtr<FNodeID> copy = IPtr<FNodeID>::adopt (id.clone ());
	EXPECT_TRUE (copy->equals (id));
	// Bytes are compared, not paths: the same names in the other byte order are not equal.
	EXPECT_FALSE (copy->equals (little));

	FNodeID garbage;
	// Neither this value nor its byte-swapped form 0x78563412 is the element tag.
	garbage.writeInt32 (0x12345678);
	EXPECT_FALSE (garbage.getPath (path, true));
	FNodeID empty;
	EXPECT_FALSE (empty.getPath (path, true));
}

} // namespace

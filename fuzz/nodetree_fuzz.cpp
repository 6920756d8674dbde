// Node trees from outside bytes: the attribute form of a root node, nested
// to any depth (binary or XML, in the shared mode layout). What was read is
// used as the trees that derive from it use it: walked by paths and
// collections, copied, stored again.
//
// Input: one mode byte (bit 1 the XML form), then the bytes.
#include "fuzzobjects.h"
#include "attributesetinput.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "ui/base/unode.h"

#include <cstdint>

namespace nodetree_fuzz
{

constexpr const char8* kRoot = "NodeTree";

void useTree (UNode& root)
{
	CmArray all;
	root.collectNodes (all, true, true);
	root.countLeaves ();
	for (int32 i = 0; i < all.size () && i < 64; i++)
	{
		auto* node = FCast<UNode> (all.at (i));
		String path;
		node->getPath (path, nullptr);
		if (root.findPath (path.text16 (), true) == nullptr)
			root.findPath (path.text16 (), false);
		node->getIndex ();
		root.isAncestorOf (node);
		root.findChild (node->getName ().text16 ());
	}
	IPtr<UNode> copy = adoptPtr (root.clone ());
	FAttributes again;
	copy->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	copy->removeAllChildren ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	IPtr<UNode> root = adoptPtr (new UNode);
	root->loadAttributes (*stored);
	useTree (*root);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<UNode> root = adoptPtr (new UNode (u"root", nullptr));
	auto* a = new UNode (u"Audio", nullptr);
	root->addChild (a);
	a->addChild (new UNode (u"Inputs", nullptr));
	a->addChild (new UNode (u"Outputs\\Main", nullptr));
	root->addChild (new UNode (u"MIDI", nullptr));
	FAttributes set;
	root->storeAttributes (set);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, set));
}

} // namespace nodetree_fuzz

VD_FUZZ_TARGET (nodetree, nodetree_fuzz::fuzzOne, nodetree_fuzz::writeSeeds)

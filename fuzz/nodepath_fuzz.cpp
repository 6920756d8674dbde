// Stored node paths (FNodeID) from older projects and plug-in editor states:
// the bytes are read as a path in either byte order and resolved in a small
// tree.
//
// Input: one byte-order byte, then the stored path's bytes.
#include "fuzzobjects.h"

#include "core/fnode.h"
#include "core/fstring.h"

namespace nodepath_fuzz {

FNode* child (FNode& parent, const char* name)
{
	auto* node = new FNode;
	node->setName (name);
	parent.addChild (node);
	return node;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	uint8_t order = input.byte ();
	vdfuzz::Bytes bytes = input.rest ();
	FNodeID id;
	id.byteOrder = (order & 1) ? kBigEndian : kLittleEndian;
	id.writeRaw (bytes.data (), (int64)bytes.size ());

	FNode root;
	root.setName ("Device Root");
	FNode* mixer = child (root, "Mixer");
	child (*mixer, "Input 1");
	String path;
	for (bool includeFirst : {false, true})
		if (id.getPath (path, includeFirst))
		{
			path.toMultiByte ();
			root.findByPath (path.text8 (), true);
		}
	FNodeID copy (id);
	copy.equals (id);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FNode root;
	root.setName ("Device Root");
	FNode* mixer = child (root, "Mixer");
	FNode* input = child (*mixer, "Input 1");
	for (int16 order : {kBigEndian, kLittleEndian})
	{
		FNodeID id;
		id.byteOrder = order;
		id.setNode (input);
		vdfuzz::Bytes seed {(uint8_t)(order == kBigEndian ? 1 : 0)};
		vdfuzz::Bytes body = vdfuzz::bytesOf (id);
		seed.insert (seed.end (), body.begin (), body.end ());
		seeds.push_back (seed);
	}
}

} // namespace nodepath_fuzz

VD_FUZZ_TARGET (nodepath, nodepath_fuzz::fuzzOne, nodepath_fuzz::writeSeeds)

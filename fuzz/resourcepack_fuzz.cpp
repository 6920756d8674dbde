// The resource-pack reader: a crafted pack read from memory, its tree
// listed and every entry read through its window (packed entries through
// the decompressor), as the skin loader and the virtual file system do.
//
// Input: one mode byte (bit 0 reads the entries in pieces of 7 bytes, else
// of 64 KiB), then the pack's bytes.
#include "fuzzobjects.h"

#include "components/zlibengine.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fresourcearchive.h"

#include <cstring>
#include <vector>

namespace resourcepack_fuzz {

void readTree (FResourceArchive& pack, FFileArchiveNode* folder, int32 pieceSize, int64& budget)
{
	for (FFileArchiveNode* node = folder->getFirstChild (); node && budget > 0; node = node->getNextSibling ())
	{
		if (node->isFolder ())
		{
			readTree (pack, node, pieceSize, budget);
			continue;
		}
		FPath path;
		pack.nodeToPath (node, path);
		FStream* stream = pack.openStream (path, kStreamRead, nullptr);
		if (!stream)
			continue;
		pack.getStreamSize (stream);
		std::vector<char> buffer ((size_t)pieceSize);
		for (int64 got; budget > 0 && (got = stream->readRaw (buffer.data (), pieceSize)) > 0;)
			budget -= got;
		pack.closeStream (stream);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	ZLibEngine::registerEngine ();
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeRaw (body.data (), (int64)body.size ());
	stream->rewind ();
	auto pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (stream.get ()));
	if (!pack->open ())
		return 0;
	String tree;
	pack->dumpTree (tree);
	int64 budget = (int64)64 << 20;
	readTree (*pack, pack->getRoot (), (mode & 1) ? 7 : 65536, budget);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const vdfuzz::Bytes mode (1, 0);
	seeds.push_back (vdfuzz::resourcePackOf ({}, false, mode));
	seeds.push_back (vdfuzz::resourcePackOf ({{"skin.xml", "<skin/>"}, {"img/knob.png", "PNG"}}, false, mode));
	seeds.push_back (vdfuzz::resourcePackOf ({{"skin.xml", std::string (300, 's')}, {"img/knob.png", "noise\x01\x7F"}}, true, mode));
}

} // namespace resourcepack_fuzz

VD_FUZZ_TARGET (resourcepack, resourcepack_fuzz::fuzzOne, resourcepack_fuzz::writeSeeds)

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

namespace {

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

// A pack in memory: the header, the data of the files and the directory.
vdfuzz::Bytes packOf (const std::vector<std::pair<const char*, std::string>>& files, bool compress)
{
	ZLibEngine::registerEngine ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (stream.get ()));
	if (compress)
		pack->setCompressionEngine (&kZLibEngineClassId);
	uint8_t mode = 0;
	stream->writeRaw (&mode, 1);
	stream->writeRaw (FResourceArchive::kHeaderLine, FResourceArchive::kHeaderSize);
	FResourceEntry* root = pack->createEntry (true);
	FResourceEntry* folder = pack->createEntry (true);
	folder->setName (u"img");
	for (const auto& [name, content] : files)
	{
		auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		source->writeRaw (content.data (), (int64)content.size ());
		source->rewind ();
		FResourceEntry* entry = pack->createEntry (false);
		entry->setName (String (name));
		// Offsets count from the pack's start, after the mode byte.
		pack->storeData (source.get (), stream.get (), entry, nullptr);
		entry->offset -= 1;
		(std::strchr (name, '.') && name[0] == 'k' ? folder : root)->addChild (entry);
	}
	root->addChild (folder);
	pack->setRoot (root);
	pack->writeDirectory ();
	return vdfuzz::bytesOf (*stream);
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	seeds.push_back (packOf ({}, false));
	seeds.push_back (packOf ({{"skin.xml", "<skin/>"}, {"knob.png", "PNG"}}, false));
	seeds.push_back (packOf ({{"skin.xml", std::string (300, 's')}, {"knob.png", "noise\x01\x7F"}}, true));
}

} // namespace

VD_FUZZ_TARGET (resourcepack, fuzzOne, writeSeeds)

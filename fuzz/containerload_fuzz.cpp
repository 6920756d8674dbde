// Object bodies loaded straight from a stream, as their owners load them:
// containers, dictionaries, buffers, bit sets, texts, patterns, paths, on a
// seekable memory stream and on a one-way stream that cannot tell its end.
//
// Input: the class (index into kClasses), one mode byte (bit 0 one-way
// stream, bit 1 big-endian), then the body.
#include "fuzzobjects.h"

#include "objects/cmobject.h"
#include "storage/archiveobjects.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/onewaystream.h"

#include <cstring>
#include <iterator>

namespace containerload_fuzz {

const char* const kClasses[] = {
    "CmArray",      "CmOrderedArray", "CmLinkedList",  "CmDLinkedList",      "CmStack",     "CmQueue",
    "CmHashTable",  "CmBTree",        "CmDictionary",  "CmBTreeDictionary", "CmHashDictionary",
    "CmAssociation", "CmBitSet",      "CmBuffer",      "CmString",           "CmRegularExpression",
    "CmRingBuffer", "CmDate",         "CmTime",        "CmRational",         "FMemoryStream",
    "FFileType",    "FNPath",         "FMessage",      "FAttributes",
};
constexpr size_t kClassCount = std::size (kClasses);

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const char* className = kClasses[input.byte () % kClassCount];
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();

	FStream* stream = nullptr;
	if (mode & 1)
		stream = new vdtest::OneWayStream (body);
	else
	{
		auto* memory = new FMemoryStream;
		memory->writeRaw (body.data (), (int64)body.size ());
		memory->rewind ();
		stream = memory;
	}
	stream->byteOrder = (mode & 2) ? kBigEndian : kLittleEndian;

	if (CmObject* object = createCmObjectByName (className))
	{
		{
			FNewArchive archive (stream, false);
			object->load (archive);
		}
		// Whatever the load left, failed or not, must be usable.
		vdfuzz::exercise (object);
		object->release ();
	}
	stream->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	std::vector<CmObject*> objects = vdfuzz::sampleObjects ();
	for (CmObject* object : objects)
		for (size_t index = 0; index < kClassCount; index++)
		{
			if (std::strcmp (object->getClassName (), kClasses[index]) != 0)
				continue;
			for (uint8_t mode : {0, 1, 3})
			{
				FMemoryStream stream;
				stream.byteOrder = (mode & 2) ? kBigEndian : kLittleEndian;
				const uint8_t header[] = {(uint8_t)index, mode};
				stream.writeRaw (header, 2);
				FNewArchive archive (&stream, true);
				object->store (archive);
				seeds.push_back (vdfuzz::bytesOf (stream));
			}
		}
	vdfuzz::releaseAll (objects);
}

} // namespace containerload_fuzz

VD_FUZZ_TARGET (containerload, containerload_fuzz::fuzzOne, containerload_fuzz::writeSeeds)

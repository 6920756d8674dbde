// The binary object archive (projects, pools, presets): records read from
// crafted bytes, used while the archive lives and after it ended.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an expected class), then the
// archive bytes.
#include "fuzzobjects.h"

#include "objects/cmobject.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

namespace {

constexpr const char* kExpected = "CmContainer";

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0); // borrowed memory must not be empty
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	stream.byteOrder = (mode & 1) ? kBigEndian : kLittleEndian;

	std::vector<CmObject*> loaded;
	{
		FNewArchive archive (&stream, false);
		vdfuzz::readObjects (archive, (mode & 2) ? kExpected : nullptr, true, loaded);
	}
	// What the program keeps must stay whole once the archive is gone.
	for (CmObject* object : loaded)
		vdfuzz::exercise (object);
	vdfuzz::releaseAll (loaded);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	std::vector<CmObject*> objects = vdfuzz::sampleObjects ();
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream all;
		all.byteOrder = mode ? kBigEndian : kLittleEndian;
		all.writeRaw (&mode, 1);
		FNewArchive together (&all, true);
		for (CmObject* object : objects)
		{
			FMemoryStream one;
			one.byteOrder = all.byteOrder;
			one.writeRaw (&mode, 1);
			FNewArchive alone (&one, true);
			alone.writeObject (object);
			seeds.push_back (vdfuzz::bytesOf (one));
			together.writeObject (object);
		}
		// The same objects again: back references to every one of them.
		for (CmObject* object : objects)
			together.writeObject (object);
		seeds.push_back (vdfuzz::bytesOf (all));
	}
	vdfuzz::releaseAll (objects);
}

} // namespace

VD_FUZZ_TARGET (objectarchive, fuzzOne, writeSeeds)

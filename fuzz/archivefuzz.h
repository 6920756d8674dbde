// The shared body of the object-archive fuzz targets: both archive kinds read
// the same input layout and are seeded from the same sample objects.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an expected class, further
// bits as the target reads them), then the archive bytes.
#pragma once

#include "fuzzobjects.h"
#include "streaminput.h"

#include "objects/cmobject.h"
#include "storage/fmemorystream.h"

namespace vdfuzz {

/** Reads records from crafted bytes with an archive of type Archive; what was
 * loaded is used again after the archive ended, as the program keeps it. */
template <class Archive>
int fuzzArchive (const uint8_t* data, size_t size, bool (*sharedFor) (uint8_t mode))
{
	ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	std::vector<CmObject*> loaded;
	{
		Archive archive (&stream, false);
		readObjects (archive, (mode & 2) ? "CmContainer" : nullptr, sharedFor (mode), loaded);
	}
	// What the program keeps must stay whole once the archive is gone.
	for (CmObject* object : loaded)
		exercise (object);
	releaseAll (loaded);
	return 0;
}

/** Seeds in both byte orders: each sample object alone, and all of them in
 * one archive followed by back references to every one. */
template <class Archive>
void writeArchiveSeeds (std::vector<Bytes>& seeds)
{
	std::vector<CmObject*> objects = sampleObjects ();
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream all;
		beginModeSeed (all, mode);
		Archive together (&all, true);
		for (CmObject* object : objects)
		{
			FMemoryStream one;
			beginModeSeed (one, mode);
			Archive alone (&one, true);
			alone.writeObject (object);
			seeds.push_back (bytesOf (one));
			together.writeObject (object);
		}
		for (CmObject* object : objects)
			together.writeObject (object);
		seeds.push_back (bytesOf (all));
	}
	releaseAll (objects);
}

} // namespace vdfuzz

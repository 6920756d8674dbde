// The chunk file and the container of named roots behind project and pool
// files: the table of roots read from crafted bytes, every root loaded and
// used, and the chunks walked as a lister does.
//
// Input: the file's bytes.
#include "fuzzobjects.h"

#include "objects/cmobject.h"
#include "storage/fcontainerfile.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace containerfile_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Bytes body (data, data + size);
	body.push_back (0);
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	stream.byteOrder = kBigEndian;

	// The chunks one after the other, as far as their sizes lead.
	{
		RiffFile chunks (&stream);
		int32 formType = 0, formSize = 0, id = 0, chunkSize = 0;
		if (chunks.readFormHeader (formType, formSize))
			for (int i = 0; i < 1000 && chunks.readChunkHeader (id, chunkSize); i++)
				if (chunkSize < 0 || chunks.seek (chunkSize, 1) < 0)
					break;
	}

	std::vector<CmObject*> loaded;
	{
		FContainerFile container (&stream);
		if (container.readOwnForm ())
		{
			std::vector<std::string> names;
			for (int32 i = 0; i < container.countRoots (); i++)
			{
				container.getRootName (i);
				container.getRootClassName (i);
				names.push_back (container.getRoot (i)->name.text8 ());
			}
			for (const std::string& name : names)
				if (CmObject* object = container.loadRoot (name.c_str ()))
				{
					vdfuzz::exercise (object);
					loaded.push_back (object);
				}
		}
	}
	// A root may be found under two names: each was loaded once.
	std::sort (loaded.begin (), loaded.end ());
	loaded.erase (std::unique (loaded.begin (), loaded.end ()), loaded.end ());
	vdfuzz::releaseAll (loaded);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	std::vector<CmObject*> objects = vdfuzz::sampleObjects ();
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FContainerFile container (&stream);
		for (size_t i = 0; i < objects.size (); i++)
			container.addRoot (("root " + std::to_string (i)).c_str (), objects[i]);
		container.write (FContainerFile::kProjectForm);
	}
	seeds.push_back (vdfuzz::bytesOf (stream));
	vdfuzz::releaseAll (objects);
}

} // namespace containerfile_fuzz

VD_FUZZ_TARGET (containerfile, containerfile_fuzz::fuzzOne, containerfile_fuzz::writeSeeds)

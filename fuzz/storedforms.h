// The two stored forms of a model object in a fuzz input: after the mode
// byte, an object record of the binary archive (bit 1 clear) or an XML
// attribute document of one named set (bit 1 set). Reading, and writing
// seeds in the same layout.
#pragma once

#include "fuzzobjects.h"
#include "streaminput.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace vdfuzz {

/** The object of class T the input holds in either form, or null. */
template <class T> IPtr<T> readStoredObject (ModeStream& in, const char8* setName)
{
	if (in.mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			reader.readSet (setName, *set);
		}
		auto object = IPtr<T>::adopt (new T);
		object->loadAttributes (*set);
		return object;
	}
	FNewArchive archive (&in.stream, false);
	return IPtr<T>::adopt (FCast<T> (archive.readObject (T::kFClassName)));
}

/** A seed of the object in the form bit 1 of the mode names. */
inline void writeStoredSeed (std::vector<Bytes>& seeds, CmObject* object, uint8_t mode, const char8* setName)
{
	FMemoryStream stream;
	beginModeSeed (stream, mode);
	if (mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		object->storeAttributes (*set);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (setName, *set);
	}
	else
	{
		FNewArchive writer (&stream, true);
		writer.writeObject (object);
	}
	seeds.push_back (bytesOf (stream));
}

} // namespace vdfuzz

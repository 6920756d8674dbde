// Test helpers of the model's stored forms: the records of the binary
// object archive built as the archive numbers them, and big-endian round trips.
#pragma once

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "storage/fmemorystream.h"
#include "storage/fattributes.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace modeltest {

using vdtest::Bytes;

inline Bytes beDouble (double value) { return vdtest::be64 (std::bit_cast<uint64> (value)); }

// The records of the binary object archive, built as it numbers them:
// class entries and object bodies are referred to by their positions.
struct Records
{
	Bytes bytes;
	std::map<const MetaClass*, int32> classes;
	/** Class versions written instead of the records' own (older files). */
	std::map<const MetaClass*, int16> versions;

	void add (const Bytes& more) { bytes.insert (bytes.end (), more.begin (), more.end ()); }
	int32 here () const { return (int32)bytes.size (); }
	void entry (int32 tag, const MetaClass* metaClass)
	{
		classes.emplace (metaClass, here ());
		auto version = versions.find (metaClass);
		add (vdtest::join ({vdtest::be32 (tag), vdtest::counted (metaClass->getClassName ()),
		                    vdtest::be16 (version != versions.end () ? version->second : metaClass->getVersion ())}));
	}
	void header (const MetaClass* metaClass)
	{
		if (auto known = classes.find (metaClass); known != classes.end ())
			return add (vdtest::be32 ((int64)((uint32)known->second | 0x80000000u)));
		for (const MetaClass* base = metaClass->getParent (); base && !classes.count (base); base = base->getParent ())
			entry (-2, base);
		entry (-1, metaClass);
	}
	/** The length field's position: what later references to the object carry. */
	int32 open (const MetaClass* metaClass)
	{
		header (metaClass);
		int32 at = here ();
		add (Bytes (4, 0));
		return at;
	}
	void close (int32 at)
	{
		Bytes length = vdtest::be32 (here () - at - 4);
		std::copy (length.begin (), length.end (), bytes.begin () + at);
	}
};

// The 16-bit name of a node: length, UTF-8 bytes, zero, byte-order mark.
inline Bytes name16 (const char* text)
{
	return vdtest::join ({vdtest::be32 ((int64)std::strlen (text) + 4), vdtest::chars (text, true), Bytes {0xEF, 0xBB, 0xBF}});
}

inline Bytes storedSeconds () { return vdtest::join ({vdtest::be32 (1), beDouble (1.)}); }


inline std::vector<uint8> storeBigEndian (CmObject* object)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (object));
	}
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

template <class T> IPtr<T> loadBigEndian (const std::vector<uint8>& bytes)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	stream.writeBytes (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
	FNewArchive reader (&stream, false);
	return IPtr<T>::adopt (FCast<T> (reader.readObject (T::kFClassName)));
}

// Attribute documents: a set written as the XML document "T" and read back.
inline std::string xmlOf (FAttributes& set)
{
	FMemoryStream stream;
	{
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		EXPECT_TRUE (archive.writeSet ("T", set));
	}
	return std::string (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
}

/** Object IDs in an attribute document are addresses: each becomes "#". */
inline std::string withoutIds (const std::string& xml)
{
	std::string out;
	for (size_t i = 0; i < xml.size ();)
	{
		if (xml.compare (i, 4, "ID=\"") != 0)
		{
			out += xml[i++];
			continue;
		}
		out += "ID=\"#";
		for (i += 4; i < xml.size () && xml[i] >= '0' && xml[i] <= '9'; i++)
			;
	}
	return out;
}

inline IPtr<FAttributes> xmlBack (const std::string& document)
{
	FMemoryStream stream;
	stream.writeRaw (document.data (), (int64)document.size ());
	stream.rewind ();
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	FXmlArchive archive (&stream, FXmlArchive::kRead);
	return archive.readSet ("T", *set) ? set : IPtr<FAttributes> ();
}

} // namespace modeltest

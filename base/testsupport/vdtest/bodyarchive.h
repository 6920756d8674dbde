// Test helpers for object bodies: an archive whose object-record operations
// are not used (CmObject::store and CmObject::load are called directly), and
// functions that store a body into bytes and load it back from bytes.
#pragma once

#include "objects/cmobject.h"
#include "storage/farchive.h"
#include "storage/fmemorystream.h"

#include <string>
#include <vector>

namespace vdtest {

class BodyArchive : public FArchive
{
public:
	using FArchive::FArchive;

	bool writeObjectEx (CmObject*, bool) override { return false; }
	CmObject* readObjectEx (const char*, bool) override { return nullptr; }
	bool writeClassHeader (const MetaClass*) override { return false; }
	const MetaClass* readClassHeader () override { return nullptr; }
};

/** The bytes a memory stream holds. */
inline std::vector<uint8> bytesOf (const FMemoryStream& stream)
{
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

/** The bytes as upper-case hexadecimal text, two digits a byte (for pinning
 * stored forms). */
inline std::string hexOf (const std::vector<uint8>& bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (uint8 b : bytes)
		out.append ({digits[b >> 4], digits[b & 15]});
	return out;
}

/** A stream holding the bytes, positioned at its start. */
inline void fill (FMemoryStream& stream, const std::vector<uint8>& bytes)
{
	stream.writeBytes (bytes.data (), static_cast<int64> (bytes.size ()));
	stream.rewind ();
}

/** The body object.store writes in the given byte order; ok receives its result. */
inline std::vector<uint8> storeBody (CmObject& object, int16 byteOrder, bool* ok = nullptr)
{
	FMemoryStream stream;
	stream.byteOrder = byteOrder;
	BodyArchive archive (&stream, true);
	const bool stored = object.store (archive);
	if (ok)
		*ok = stored;
	return bytesOf (stream);
}

/** object.load from the bytes in the given byte order. */
inline bool loadBody (CmObject& object, const std::vector<uint8>& bytes, int16 byteOrder = kLittleEndian)
{
	FMemoryStream stream;
	fill (stream, bytes);
	stream.byteOrder = byteOrder;
	BodyArchive archive (&stream, false);
	return object.load (archive);
}

} // namespace vdtest

// What the fuzz targets share: sample objects of many classes for the seeds,
// the writers' bytes of them, and the uses a loaded object meets in the
// program (clone, store again, attribute form, getters).
#pragma once

#include "fuzztarget.h"

#include "core/ftypes.h"

#include <string>
#include <utility>
#include <vector>

class CmObject;
class FAttributes;
class FStream;
namespace Graphics
{
class IBitmap;
}

namespace vdfuzz {

/** New sample objects (one reference each, the caller's): containers,
 * dictionaries, value objects, attribute sets, messages. */
std::vector<CmObject*> sampleObjects ();
/** Releases every object of the list. */
void releaseAll (std::vector<CmObject*>& objects);
/** An attribute set with every kind of entry the codecs know. */
FAttributes* sampleAttributes ();

/** The bytes of a memory stream. */
Bytes bytesOf (FStream& stream);
/** The bytes of a memory stream after a first byte that picks the reader
 * (the input form of targets that read several forms). */
Bytes withMode (uint8_t mode, FStream& stream);

/** A resource pack written by our pack writer (the files' paths may hold
 * folders, "img/knob.png"; packed with zlib when compress), after the
 * prefix bytes; offsets count from the pack's own start. */
Bytes resourcePackOf (const std::vector<std::pair<std::string, std::string>>& files, bool compress,
                      const Bytes& prefix = {});

/** The files our own PNG and JPEG encoders (every encoder of ours with
 * everyType) write of the bitmap, appended to seeds, each after the prefix
 * bytes. */
void appendEncodedImages (Graphics::IBitmap* bitmap, std::vector<Bytes>& seeds, const Bytes& prefix = {},
                          bool everyType = false);

/** Uses a loaded object the way the program does: clone, the binary archive
 * form, the attribute form, and for sets every getter. */
void exercise (CmObject* object);
/** Every getter on every entry of a set, placeholders resolved. */
void exerciseSet (FAttributes& set);

} // namespace vdfuzz

class FArchive;

namespace vdfuzz {

/** Reads up to 16 records with the expected class (null: any); every object
 * read is exercised at once and appended to loaded (the caller releases). */
void readObjects (FArchive& archive, const char* expected, bool shared, std::vector<CmObject*>& loaded);
/** Reads as readObjects does (not shared) and hands every object of class T
 * to use, then releases what was read. */
template <class T, class Use>
void useReadObjects (FArchive& archive, const char* expected, Use&& use)
{
	std::vector<CmObject*> loaded;
	readObjects (archive, expected, false, loaded);
	for (CmObject* object : loaded)
		if (auto* typed = dynamic_cast<T*> (object))
			use (*typed);
	releaseAll (loaded);
}

} // namespace vdfuzz

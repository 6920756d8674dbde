// An older archive's zoom memory ("PZoomLocations") from crafted bytes: a
// record count, then per record a text, two times and two integers, all
// read and dropped. The count is not trusted: reading stops at the end of
// the bytes. A musical time's track records are read as well. Then the
// object is used as an archive's reader keeps it (cloned, stored again).
//
// Input: one mode byte (bit 0 big-endian), then the bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "core/iptr.h"
#include "editors/timeedit/pzoommemory.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimedomain.h"

namespace zoomlocations_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto locations = IPtr<PZoomLocations>::adopt (new PZoomLocations);
	{
		FNewArchive archive (&in.stream, false);
		locations->load (archive);
	}
	vdfuzz::exercise (locations.get ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char16* names[] = {u"Verse", u"", u"Chorus wide"};
	for (uint8_t mode : {0, 1})
		for (int32 count : {0, 1, 3})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			{
				FNewArchive archive (&stream, true);
				archive.getStream ()->writeInt32 (count);
				for (int32 i = 0; i < count; i++)
				{
					writeStringToArchive (ConstString (names[i]), archive);
					TTime (secondsDomain, 10. * i).store (archive);
					TTime (secondsDomain, 10. * i + 4.).store (archive);
					archive.getStream ()->writeInt32 (i);
					archive.getStream ()->writeInt32 (-i);
				}
			}
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
}

} // namespace zoomlocations_fuzz

VD_FUZZ_TARGET (zoomlocations, zoomlocations_fuzz::fuzzOne, zoomlocations_fuzz::writeSeeds)

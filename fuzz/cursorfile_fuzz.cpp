// Cursor files (".cur") that skins bring: any bytes give either no cursor or
// one that can be made current, and every offset and count the file gives is
// held against the file's size.
//
// Input: a mode byte (bit 0: a stream window that starts inside a larger
// stream, so offsets count from the window's start), then the file's bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "storage/fmemorystream.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/ucursortestsupport.h"

namespace cursorfile_fuzz
{

int loadOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	uint8_t mode = input.byte ();
	vdfuzz::Bytes file = input.rest ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	const uint8_t lead[3] = {1, 2, 3};
	if (mode & 1)
		stream->writeRaw (lead, 3);
	stream->writeRaw (file.data (), static_cast<int64> (file.size ()));
	stream->seek ((mode & 1) ? 3 : 0, 0);
	stream->setFileType (UCursor::getFileType ());
	auto cursor = IPtr<UCursor>::adopt (UCursor::loadCursorFile (stream.get ()));
	if (cursor)
	{
		cursor->set ();
		auto copy = IPtr<UCursor>::adopt (cursor->clone ());
		HeadlessServices::reset (); // the current cursor is process-wide
	}
	return 0;
}

// Cursor files written by the test writer: one image, a small image before a
// large one, and an icon-typed file.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	using uitest::CursorImage;
	const std::vector<std::vector<CursorImage>> files = {
	    {CursorImage{32, 32, 3, 4, 0xF0}},
	    {CursorImage{16, 16, 1, 1, 0x0F}, CursorImage{32, 32, 31, 31, 0xAA}},
	};
	for (uint8_t mode : {0, 1})
		for (const auto& images : files)
		{
			vdfuzz::Bytes seed {mode};
			std::vector<uint8> bytes = uitest::writeCursorFile (images);
			seed.insert (seed.end (), bytes.begin (), bytes.end ());
			seeds.push_back (seed);
		}
	vdfuzz::Bytes icon {0};
	std::vector<uint8> bytes = uitest::writeCursorFile ({CursorImage{}}, 1);
	icon.insert (icon.end (), bytes.begin (), bytes.end ());
	seeds.push_back (icon);
}

} // namespace cursorfile_fuzz

VD_FUZZ_TARGET (cursorfile, cursorfile_fuzz::loadOne, cursorfile_fuzz::writeSeeds)

// The check the open of a project makes of each wave file in its record
// folders before it removes one as a take prepared and never recorded into
// (a program stopped between takes leaves them): crafted bytes as a file.
// A file it answers for must be a RIFF wave file that ends with its data
// chunk's header; any byte after it, or no such chunk, keeps the file. With
// it, the journal's readers of a take outside the project: its finished
// mark and its "bext" stamp's moment.
//
// Input: the file's bytes.
#include "fuzzobjects.h"

#include "live/vxtakejournal.h"
#include "vdtest/tempfolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace preparedtake_fuzz {

std::string scratchFile ()
{
	static vdtest::TempFolder folder;
	return (folder.path () / "Take_02.wav").string ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	const std::string file = scratchFile ();
	std::ofstream (file, std::ios::binary | std::ios::trunc)
	    .write (reinterpret_cast<const char*> (data), std::streamsize (size));
	// The marks the journal reads of a take outside the project: a finished
	// file's mark ("data:hash"), the earliest moment its "bext" stamp can
	// stand for; neither reads past the file.
	if (const std::string mark = VXTakeJournal::finishedMarkOf (file); !mark.empty ())
	{
		const size_t colon = mark.find (':');
		if (colon == std::string::npos || mark.size () - colon - 1 != 16 || size < 20)
			__builtin_trap ();
	}
	int64 made = 0;
	if (VXTakeJournal::originationUtcOf (file, made) && size < 12 + 8 + 338)
		__builtin_trap ();
	if (!VXTakeJournal::holdsNoFrame (file))
		return 0;
	// Answered empty: a wave file whose last eight bytes are a data header.
	if (size < 20 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WAVE", 4) != 0 ||
	    std::memcmp (data + size - 8, "data", 4) != 0)
		__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto wave = [] (const std::vector<std::pair<std::string, std::string>>& chunks) {
		std::string body = "WAVE";
		for (const auto& [id, bytes] : chunks)
		{
			const uint32_t n = uint32_t (bytes.size ());
			body += id + std::string (reinterpret_cast<const char*> (&n), 4) + bytes;
			if (n & 1)
				body += '\0';
		}
		const uint32_t n = uint32_t (body.size ());
		const std::string file = "RIFF" + std::string (reinterpret_cast<const char*> (&n), 4) + body;
		return vdfuzz::Bytes (file.begin (), file.end ());
	};
	const std::string format (16, '\x01');
	seeds.push_back (wave ({{"fmt ", format}, {"bext", std::string (602, ' ')}, {"data", ""}}));
	// A take's stamp in its "bext" (date and time after 320 bytes), and a
	// finished take: samples last.
	std::string stamped (602, '\0');
	stamped.replace (320, 18, "2026:10:2502:50:00");
	seeds.push_back (wave ({{"fmt ", format}, {"bext", stamped}, {"data", std::string (64, '\x03')}}));
	stamped.replace (320, 18, "2026-13-2524:61:00");
	seeds.push_back (wave ({{"fmt ", format}, {"bext", stamped}, {"data", std::string (9, '\x03')}}));
	seeds.push_back (wave ({{"fmt ", format}, {"data", std::string (6, '\x02')}}));
	seeds.push_back (wave ({{"fmt ", format}, {"junk", std::string (3, 'j')}, {"data", ""}}));
	vdfuzz::Bytes cut = wave ({{"fmt ", format}, {"data", ""}});
	cut.resize (cut.size () - 3);
	seeds.push_back (cut);
}

} // namespace preparedtake_fuzz

VD_FUZZ_TARGET (preparedtake, preparedtake_fuzz::fuzzOne, preparedtake_fuzz::writeSeeds)

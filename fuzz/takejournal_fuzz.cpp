// The journal of the takes being recorded, read at the next open of a
// project after a crash: parsed from crafted bytes; what parses is written
// again and reads back the same.
//
// Input: the journal's text.
#include "fuzzobjects.h"

#include "live/vxtakejournal.h"

#include <filesystem>
#include <string>

namespace takejournal_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	const std::string text (reinterpret_cast<const char*> (data), size);
	std::vector<VXTakeJournal::Entry> entries;
	if (!VXTakeJournal::parse (text, entries))
		return 0;
	if (entries.size () > VXTakeJournal::kMaxEntries)
		__builtin_trap ();
	// No path that leaves the project's folder; a take outside it only by
	// an absolute path with no "..".
	for (const VXTakeJournal::Entry& entry : entries)
	{
		if (entry.file.empty () || entry.file.front () == '/' || entry.offset < 0)
			__builtin_trap ();
		for (const auto& part : std::filesystem::path (entry.file))
			if (part == "..")
				__builtin_trap ();
		if (!entry.outside.empty ())
		{
			if (entry.outside.front () != '/')
				__builtin_trap ();
			for (const auto& part : std::filesystem::path (entry.outside))
				if (part == ".." || part == ".")
					__builtin_trap ();
		}
	}
	std::vector<VXTakeJournal::Entry> again;
	if (!VXTakeJournal::parse (VXTakeJournal::format (entries), again) || again.size () != entries.size ())
		__builtin_trap ();
	// A take outside keeps its origination in UTC and its finished mark.
	for (size_t i = 0; i < entries.size (); i++)
		if (again[i].outside != entries[i].outside || again[i].originUtc != entries[i].originUtc ||
		    again[i].finished != entries[i].finished)
			__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	std::vector<VXTakeJournal::Entry> entries = {
	    {0, 0., 0.5, "Audio/Concert - Track 001_01.wav", "Track 001"},
	    {3, 12.25, 2., "Audio/K\xc3\xbc" "che_02.wav", "K\xc3\xbc" "che", 1893456000u},
	};
	for (size_t n = 0; n <= entries.size (); n++)
	{
		const std::string text =
		    VXTakeJournal::format (std::vector<VXTakeJournal::Entry> (entries.begin (), entries.begin () + long (n)));
		seeds.emplace_back (text.begin (), text.end ());
	}
	// A take outside the project's folder: its absolute path in the seventh.
	{
		std::vector<VXTakeJournal::Entry> outside = entries;
		outside[1].file = "K\xc3\xbc" "che_02.wav";
		outside[1].outside = "/media/Disk 2/Takes/K\xc3\xbc" "che_02.wav";
		const std::string text = VXTakeJournal::format (outside);
		seeds.emplace_back (text.begin (), text.end ());
		// Its origination in UTC, and the mark of its file once finished.
		outside[1].originUtc = 1798761600;
		outside[1].finished = "9600:0123456789abcdef";
		const std::string marked = VXTakeJournal::format (outside);
		seeds.emplace_back (marked.begin (), marked.end ());
	}
	// A later program's journal: its lines carry fields after the sixth.
	std::string later = VXTakeJournal::format (entries);
	for (size_t at = later.find ('\n', later.find ('\n') + 1); at != std::string::npos;
	     at = later.find ('\n', at + 3))
		later.insert (at, "\t7");
	seeds.emplace_back (later.begin (), later.end ());
	for (const char* bad : {"VXTakes 1\n0\t0\t0\t../../etc/passwd\tx\n", "VXTakes 1\n0\t0\t0\ta.wav\n",
	                        "VXTakes 1\n0\t0\t0\tAudio/./a.wav\tx\t1\t\t\n", "VXTakes 1\n0\tnan\t0\ta.wav\tx\n",
	                        "VXTakes 1\n-1\t0\t0\ta.wav\tx\n", "VXTakes 2\n", "VXTakes 1\n0\t0\t0\ta.wav\tx\n",
	                        "VXTakes 1\n0\t0\t0\ta.wav\tx\t-5\n", "VXTakes 1\n0\t0\t0\ta.wav\tx\t4294967296\n"})
		seeds.emplace_back (bad, bad + std::string (bad).size ());
}

} // namespace takejournal_fuzz

VD_FUZZ_TARGET (takejournal, takejournal_fuzz::fuzzOne, takejournal_fuzz::writeSeeds)

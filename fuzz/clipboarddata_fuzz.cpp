// Data of the system clipboard and of drags from other programs, as the
// desktop platform reads it: URI lists of files, the private target's object
// token, text and rich text bytes.
//
// Input: one mode byte (0 URI list, 1 object token, 2 text), then the bytes
// of the target's data.
#include "fuzztarget.h"

#include "platform/linux/desktop/common/clipboardformats.h"

#include <string>

namespace clipboarddata_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 3;
	vdfuzz::Bytes bytes = input.rest ();
	if (mode == 0)
	{
		// What is read writes again and reads back the same.
		std::vector<std::string> paths = ClipboardFormats::parseUriList (bytes.data (), bytes.size ());
		std::string again = ClipboardFormats::formatUriList (paths);
		if (ClipboardFormats::parseUriList (again.data (), again.size ()) != paths)
			__builtin_trap ();
	}
	else if (mode == 1)
		ClipboardFormats::parseObjectToken (bytes.data (), bytes.size ());
	else
	{
		std::string text = ClipboardFormats::sanitizeUtf8 (bytes.data (), bytes.size ());
		if (ClipboardFormats::sanitizeUtf8 (text.data (), text.size ()) != text)
			__builtin_trap ();
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (uint8_t mode, const std::string& bytes) {
		vdfuzz::Bytes seed {mode};
		seed.insert (seed.end (), bytes.begin (), bytes.end ());
		seeds.push_back (seed);
	};
	add (0, ClipboardFormats::formatUriList ({"/home/user/Takes/take 1.wav", "/caf\xC3\xA9/a,b%"}));
	add (0, "# comment\r\nfile://localhost/x\r\nhttp://elsewhere/y\n");
	add (1, ClipboardFormats::formatObjectToken (7));
	add (2, "text \xC3\xA9 and \xFF bad");
}

} // namespace clipboarddata_fuzz
VD_FUZZ_TARGET (clipboarddata, clipboarddata_fuzz::fuzzOne, clipboarddata_fuzz::writeSeeds)

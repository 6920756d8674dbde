// Texts from files: numbers parsed from 8-bit and 16-bit text, conversions
// between code pages, and paths built, walked and read back through the
// module interface.
//
// Input: one mode byte (bit 0 16-bit text, bits 1-3 the code page), then
// the text's bytes (16-bit units little-endian).
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "core/textcodec.h"
#include "storage/fnpath.h"
#include "storage/fpath.h"

#include <iterator>

namespace textparse_fuzz {

// Drives String and path code with one text per run and checks no returned value, so the calls
// themselves are the test. fuzzOne builds the text as the mode byte says, scans it for numbers
// before and after a code page conversion, then hands four paths made from the unconverted text to
// usePath. writeSeeds shares the code page table and byte layout with fuzzOne, so the two must
// change together.
const int32 kCodePages[] = {kCodePageDefault, kCodePageMacRoman, kCodePageShiftJISX0213, kCodePageWindowsLatin1,
                            kCodePageMacCentralEurope, kCodePageUTF8, 20127, kCodePageDefault};

void parseNumbers (const ConstString& text)
{
	int64 i64 = 0;
	uint64 u64 = 0;
	int32 i32 = 0;
	uint32 u32 = 0;
	uint8 hex = 0;
	double real = 0;
	for (bool retry : {false, true})
	{
		text.scanInt64 (i64, 0, retry);
		text.scanUInt64 (u64, 0, retry);
		text.scanInt32 (i32, 1, retry);
		text.scanUInt32 (u32, 0, retry);
		text.scanHexByte (hex, 0, retry);
		text.scanFloat (real, 0, retry);
	}
}

void usePath (FPath& path)
{
	char16 buffer[IPath2::kPathBufferSize];
	path.getFullPathText (buffer);
	path.getNameText (buffer);
	path.getFolderText (buffer);
	path.getExtensionText (buffer);
	path.getNameWithoutExtensionText (buffer);
	path.hash (1021);
	FileTypeInfo info {};
	path.getFileTypeInfo (&info);
	// Taken before descend, so compare sees two equal paths and isInside is then asked in both
	// directions, with the child added.
	FPath copy (path);
	path.compare (&copy);
	path.isInside (copy);
	copy.descend (ConstString (u"child"), FPath::kFile);
	copy.isInside (path);
	// Stops at the first failed ascend, and after four levels at the latest, however deep the path
	// is.
	for (int i = 0; i < 4 && copy.ascend (); i++)
		copy.getNameText (buffer);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	// The mask yields 0 to 7, so the table must keep eight entries.
	const int32 codePage = kCodePages[(mode >> 1) & 7];
	vdfuzz::Bytes bytes = input.rest ();

	String text;
	if (mode & 1)
	{
		// An odd last byte is dropped: 5 bytes give 2 units.
		std::vector<char16> units (bytes.size () / 2);
		for (size_t i = 0; i < units.size (); i++)
			units[i] = (char16)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
		text = String (units.data (), (int32)units.size (), false);
	}
	else
		text = String ((const char8*)bytes.data (), (int32)bytes.size (), false);

	parseNumbers (text);
	// Converts a copy, since the paths below still need the text in its first form.
	String converted (text);
	if (converted.isWide ())
		converted.toMultiByte (codePage);
	else
		converted.toWideString (codePage);
	parseNumbers (converted);

	// Paths: the text whole, and the text as a name in a folder.
	FPath path (text, FPath::kFile);
	usePath (path);
	FPath named (text, ConstString (u"/folder/"), FPath::kFolder);
	usePath (named);
	// Here the text is the folder and the name is fixed, the reverse of the path before.
	FPath nested (ConstString (u"name.wav"), text, FPath::kFile);
	usePath (nested);
	FNPath native;
	native.setPath (text, FPath::kFile);
	usePath (native);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char16* samples[] = {u"/home/user/Takes/take 1.wav", u"-12345", u"0x7F", u"3.25e-7",
	                           u"Caf\u00e9/\u4e2d.aif", u"relative/a/../b.txt", u"/"};
	// Mode 0x0A has bit 0 clear and (0x0A >> 1) & 7 = 5, so it selects kCodePageUTF8.
	for (const char16* sample : samples)
		for (uint8_t mode : {0, 1, 0x0A})
		{
			String text (sample);
			vdfuzz::Bytes seed {mode};
			if (mode & 1)
				for (const char16* u = sample; *u; u++)
				{
					// Low byte first, as fuzzOne joins them: 0x4E2D becomes 2D 4E.
					seed.push_back ((uint8_t)*u);
					seed.push_back ((uint8_t)(*u >> 8));
				}
			else
			{
				// Encodes with the code page that fuzzOne will pick from the same mode byte.
				text.toMultiByte (kCodePages[(mode >> 1) & 7]);
				const char8* bytes = text.text8 ();
				seed.insert (seed.end (), bytes, bytes + text.length ());
			}
			seeds.push_back (seed);
		}
}

} // namespace textparse_fuzz

VD_FUZZ_TARGET (textparse, textparse_fuzz::fuzzOne, textparse_fuzz::writeSeeds)

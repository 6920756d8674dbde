// The text stream viewer on outside bytes (any text file or log the user
// opens): the line index, the tokens of every line as drawing cuts them,
// keyword look-ups and find, read back as the viewer reads them.
//
// Input: the stream's bytes.
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "ui/texteditor/utextstreamviewer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace textstreamviewer_fuzz
{

int fuzzOne (const uint8_t* data, size_t size)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream (const_cast<uint8_t*> (data), (int64)size));
	UTextStreamViewer viewer (URect (0, 0, 400, 300), nullptr);
	viewer.setStream (stream.get ());
	const char8* words[] = {"if", "else", "0", nullptr};
	viewer.setKeywordList (IPtr<UKeywordList>::adopt (new UKeywordList (words)).get ());
	const std::function<int32 (const char16*)> measure = [] (const char16* text) {
		return (int32)std::char_traits<char16>::length (text);
	};
	std::u16string first;
	for (int32 line = 0; line < viewer.countLines () && line < 256; line++)
		viewer.readLineTokens (
		    line,
		    [&] (const char16* text, int32 length, bool, int32) {
			    if (first.empty ())
				    first.assign (text, length);
		    },
		    &measure);
	viewer.findText (first.empty () ? u"x" : first.c_str (), 0);
	viewer.getLineStart (viewer.countLines () - 1);
	IPtr<UTextStreamViewer> copy = IPtr<UTextStreamViewer>::adopt (viewer.clone ());
	copy->countLines ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (const char* text : {"A\r\nB\n\nC", "abc12 d.e\r\n\tif x\r\r", "line\n\rnext\x01\xff end", ""})
		seeds.emplace_back (text, text + std::char_traits<char>::length (text));
}

} // namespace textstreamviewer_fuzz

VD_FUZZ_TARGET (textstreamviewer, textstreamviewer_fuzz::fuzzOne, textstreamviewer_fuzz::writeSeeds)

// The forgiving XML tokenizer under every XML reader (skins, presets,
// settings): start and end tags, attributes, character data and comments of
// crafted text, with nested parses and skipped elements as readers use them.
//
// Input: one mode byte (bit 0 buffered, bit 1 decode references, bit 2 line
// breaks as spaces, bit 3 wide high values), then the document.
#include "fuzzobjects.h"

#include "components/fparslow.h"
#include "components/fxmlwriter.h"
#include "objects/cmarray.h"
#include "storage/fmemorystream.h"

#include <vector>

namespace xmltokenizer_fuzz {

class Collector : public FParslow
{
public:
	using FParslow::FParslow;

	bool startElement (const char8* name, CmArray& attributes, bool isEmpty, void* context) override
	{
		if (!context)
			return true; // skipping
		for (int32 i = 0; i < attributes.size (); i++)
			if (auto* attribute = FCast<FXmlAttribute> (attributes.at (i)))
			{
				// What readers do with values: decode them and read numbers.
				String value (attribute->value);
				int64 number = 0;
				value.scanInt64 (number, 0, true);
				value.text16 ();
			}
		if (isEmpty)
			return true;
		// Readers parse some elements with a context of their own and skip
		// what they do not know.
		const char first = name[0];
		if (first == 's')
			skipElement ();
		else if (first == 'n')
			return parse (context);
		return true;
	}
	void characters (const char8* text, int32 length, void*) override
	{
		if (length <= 0)
			return;
		std::vector<char8> decoded ((size_t)length + 1);
		decodeText (options, decoded.data (), text, length);
	}
	void comment (const char8* text, void*, bool) override { String copy (text); }
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	auto* stream = new FMemoryStream (body.data (), (int64)body.size () - 1);
	{
		Collector parser (stream, mode & 1);
		parser.options = (mode >> 1) & 0x07;
		int context = 0;
		parser.parse (&context);
		parser.getErrorText ();
		String line;
		parser.getLineText (line);
	}
	stream->release ();

	// The entity decoder on its own, as attribute values meet it.
	std::vector<char8> value (body.begin (), body.end ());
	value.back () = 0;
	bool highByte = false;
	FParslow::decodeEntities (value.data (), highByte, mode & 0x10);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (uint8_t mode : {0x00, 0x03, 0x0F})
	{
		FMemoryStream stream;
		stream.writeRaw (&mode, 1);
		FXmlWriter writer (&stream);
		writer.writeComment ("written by the writer");
		const char* names[] = {"name", "value"};
		const char* values[] = {"a & b", "\"quoted\" <x>"};
		writer.startElement ("root", 2, names, values, false);
		writer.startElement ("nested", 2, names, values, false);
		writer.writeText ("text with &amp; and \xE9", -1);
		writer.startElement ("empty", 0, nullptr, nullptr, true);
		writer.endElement ("nested");
		writer.startElement ("skipped", 0, nullptr, nullptr, false);
		writer.startElement ("inner", 2, names, values, true);
		writer.endElement ("skipped");
		writer.endElement ("root");
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace xmltokenizer_fuzz

VD_FUZZ_TARGET (xmltokenizer, xmltokenizer_fuzz::fuzzOne, xmltokenizer_fuzz::writeSeeds)

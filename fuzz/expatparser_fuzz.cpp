// The expat-based reader and the document tree: crafted text parsed with
// stops, suspends and resumes chosen by the input, read into a tree, written
// back (plain and re-indented) and read again; what was written must read.
//
// Input: one mode byte (bit 0 suspend at every fourth start tag, bit 1 stop
// at the tenth, bit 2 force ISO-8859-1, bit 3 re-indent), then the document.
#include "fuzzobjects.h"

#include "components/fparslow2.h"
#include "components/xmldocument.h"
#include "core/stringobject.h"
#include "storage/fmemorystream.h"

#include <cstdlib>
#include <string>

namespace expatparser_fuzz {

class Handler : public XmlHandler
{
public:
	void startElement (INewParslow* parser, const char* name, const char** attributes) override
	{
		starts++;
		for (const char** a = attributes; a[0] && a[1]; a += 2)
			bytes += (int64)std::string (a[1]).size ();
		if ((mode & 1) && starts % 4 == 0)
			parser->suspend ();
		if ((mode & 2) && starts == 10)
			parser->stop ();
	}
	void characterData (INewParslow*, const char*, int32 length) override { bytes += length; }
	void comment (INewParslow*, const char* text) override { bytes += (int64)std::string (text).size (); }

	uint8_t mode = 0;
	int32 starts = 0;
	int64 bytes = 0;
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);

	{
		FMemoryStream stream (body.data (), (int64)body.size () - 1);
		auto* handler = new Handler;
		handler->mode = mode;
		FParslow2 parser (handler, (mode & 4) ? "ISO-8859-1" : nullptr);
		handler->release ();
		bool ok = parser.parse (&stream);
		// Resume as long as the handler suspends (bounded by the document).
		for (int32 rounds = 0; ok && rounds < 100000 && parser.resume (&stream); rounds++)
			;
		StringObject text;
		parser.getErrorText (&text);
		parser.reset (nullptr);
	}

	FMemoryStream source (body.data (), (int64)body.size () - 1);
	Xml::Document document;
	if (!document.load (&source))
		return 0;
	FMemoryStream written;
	if (!document.save (&written, (mode & 8) != 0))
		std::abort ();
	written.rewind ();
	Xml::Document again;
	if (!again.load (&written))
		std::abort (); // our own output must read
	if (Xml::Element* root = document.getRootElement ())
	{
		String text;
		root->getText (text);
		Xml::Element copy (*root);
		copy.formatIndentation (1);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* documents[] = {
	    "<a x=\"1\">hi<!--c--><b/></a>",
	    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<about>\n\t<group name=\"Team\">\n\t\t<name>A &amp; B</name>\n\t</group>\n</about>\n",
	    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r><r a='&#10;\xE9'><![CDATA[<x>]]>&#x263A;</r>",
	    "<LinkCollection><link url=\"u\" title=\"t\"/><link url=\"v\"/></LinkCollection>trailing",
	    "<a><b><c><d><e><f><g><h><i><j><k/></j></i></h></g></f></e></d></c></b></a>",
	};
	for (uint8_t mode : {0, 1, 2, 12})
		for (const char* text : documents)
		{
			vdfuzz::Bytes seed {mode};
			seed.insert (seed.end (), text, text + std::string (text).size ());
			seeds.push_back (seed);
		}
}

} // namespace expatparser_fuzz

VD_FUZZ_TARGET (expatparser, expatparser_fuzz::fuzzOne, expatparser_fuzz::writeSeeds)

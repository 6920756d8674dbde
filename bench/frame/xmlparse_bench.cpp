// Reading XML: expat called directly (what a user would pick instead), the
// same document through FParslow2 and its handler interface, and into the
// Xml::Document tree. Bytes per second over one generated document of about
// 1 MiB.
#include "components/fparslow2.h"
#include "components/xmldocument.h"
#include "storage/fmemorystream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

// Built on the first call and kept for the life of the process. Callers fetch it before their
// timed loops, so building it is not measured and all of them work on the same bytes.
const std::string& document ()
{
	static const std::string text = [] {
		std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<session>\n";
		// The size is tested before each track, so the text runs past 1,048,576 bytes by part of
		// the last track plus the closing tag.
		for (int i = 0; out.size () < (1u << 20); i++)
		{
			// The escaped characters here and in the note make the parser decode entities as well
			// as copy text.
			out += "\t<track id=\"" + std::to_string (i) + "\" name=\"Track &amp; " + std::to_string (i) + "\">\n";
			out += "\t\t<event start=\"" + std::to_string (i * 480) + "\" length=\"480\"/>\n";
			out += "\t\t<note>Take " + std::to_string (i) + " was fine &lt;ok&gt;</note>\n";
			out += "\t</track>\n";
		}
		return out + "</session>\n";
	}();
	return text;
}

// The caller owns the returned stream and must release it. It is handed over rewound, ready to be
// read.
FMemoryStream* streamOf (const std::string& text)
{
	auto* stream = new FMemoryStream;
	stream->writeRaw (text.data (), (int64)text.size ());
	stream->rewind ();
	return stream;
}

struct Counts
{
	int64 elements = 0;
	int64 bytes = 0;
};

void XMLCALL rawStart (void* data, const XML_Char*, const XML_Char**)
{
	static_cast<Counts*> (data)->elements++;
}
void XMLCALL rawEnd (void*, const XML_Char*) {}
// Expat may deliver one run of text in several calls, without a terminating null, so the lengths
// are summed. The whitespace between elements counts too.
void XMLCALL rawText (void* data, const XML_Char*, int length)
{
	static_cast<Counts*> (data)->bytes += length;
}

void expatDirect (benchmark::State& state)
{
	const std::string& text = document ();
	for (auto _ : state)
	{
		Counts counts;
		// A parser that has taken its final buffer cannot go on to another document, so each pass
		// makes and frees its own, inside the measured time.
		XML_Parser parser = XML_ParserCreate (nullptr);
		XML_SetUserData (parser, &counts);
		XML_SetElementHandler (parser, rawStart, rawEnd);
		XML_SetCharacterDataHandler (parser, rawText);
		// XML_TRUE marks this as the last buffer, so an element left open would be reported as an
		// error.
		bool ok = XML_Parse (parser, text.data (), (int)text.size (), XML_TRUE) == XML_STATUS_OK;
		XML_ParserFree (parser);
		benchmark::DoNotOptimize (counts.elements);
		if (!ok)
			state.SkipWithError ("parse failed");
	}
	state.SetBytesProcessed (state.iterations () * (int64)text.size ());
}
BENCHMARK (expatDirect);

class CountingHandler : public XmlHandler
{
public:
	void startElement (INewParslow*, const char*, const char**) override { counts.elements++; }
	void characterData (INewParslow*, const char*, int32 length) override { counts.bytes += length; }
	Counts counts;
};

void parslow2Stream (benchmark::State& state)
{
	const std::string& text = document ();
	FMemoryStream* stream = streamOf (text);
	auto* handler = new CountingHandler;
	for (auto _ : state)
	{
		stream->rewind ();
		// The parser is new in each pass but the handler is shared, so its counts add up over the
		// run.
		FParslow2 parser (handler);
		if (!parser.parse (stream))
			state.SkipWithError ("parse failed");
	}
	benchmark::DoNotOptimize (handler->counts.elements);
	handler->release ();
	stream->release ();
	state.SetBytesProcessed (state.iterations () * (int64)text.size ());
}
BENCHMARK (parslow2Stream);

void documentTree (benchmark::State& state)
{
	const std::string& text = document ();
	FMemoryStream* stream = streamOf (text);
	for (auto _ : state)
	{
		stream->rewind ();
		// The tree lives for one pass, so tearing it down is timed along with building it.
		Xml::Document tree;
		if (!tree.load (stream))
			state.SkipWithError ("load failed");
	}
	stream->release ();
	state.SetBytesProcessed (state.iterations () * (int64)text.size ());
}
BENCHMARK (documentTree);

void documentSave (benchmark::State& state)
{
	FMemoryStream* stream = streamOf (document ());
	Xml::Document tree;
	tree.load (stream);
	stream->release ();
	int64 written = 0;
	for (auto _ : state)
	{
		FMemoryStream out;
		if (!tree.save (&out, false))
			state.SkipWithError ("save failed");
		// The same tree is saved each time, so the last size stands for every pass. The rate is
		// based on bytes written, not on the source text's length.
		written = out.getSize ();
	}
	state.SetBytesProcessed (state.iterations () * written);
}
BENCHMARK (documentSave);

} // namespace

// The XML form of attribute sets writing and reading a document of 20,000
// list items (the shape of a large settings or project document), beside
// libxml2's text writer producing the same elements and attributes (numbers
// formatted alike), and expat and libxml2 parsing the same bytes.
#include "ratios.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one fixed set of items and pushes it through competing writers and readers, so each
// figure refers to the same content. itemAt feeds makeDocument for the attribute-set side and also
// the libxml2 and set-only loops. Every reader starts from writtenDocument, which uses the same
// writeOurs that the write benchmark times. Preparation stays outside the timed loops, while
// creating and releasing parsers, buffers and results stays inside. The names given at
// registration are repeated in kRows, which feeds the ratio table.
constexpr int kItems = 20000;

struct Item
{
	std::string name;
	int64 start, length, color;
	double gain;
};

// Depends on i alone, so separate calls give equal data to every side. The name carries <, > and
// &, which makes the writers escape and the parsers unescape. For i = 17 it gives start 8160,
// length 243, color 1 and gain 0.85; gains run from 0.5 to 0.95.
Item itemAt (int i)
{
	return {"Take " + std::to_string (i) + " <Vocals & Guitar>", i * 480LL, 240 + i % 7, i % 16, 0.5 + (i % 10) * 0.05};
}

// Fills the set that writeOurs serialises. The names and the order of the entries are mirrored by
// hand in XmlWriteLibxml2 and XmlReadSetOnly, so a change here has to be made there too or the
// comparisons stop being like for like.
IPtr<FAttributes> makeDocument ()
{
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	document->setText8 ("Title", "Session");
	auto* list = new FSubList;
	for (int i = 0; i < kItems; i++)
	{
		const Item item = itemAt (i);
		auto* set = new FAttributes;
		set->appendText8 ("Name", item.name.c_str ());
		set->appendInt ("Start", item.start);
		set->appendInt ("Length", item.length);
		set->appendInt ("Color", item.color);
		set->appendFloat ("Gain", item.gain);
		list->add (set);
	}
	document->appendObjectEntry ("Events", list, true);
	return document;
}

// Clears the stream first, so after any number of calls it holds exactly one document. There is no
// benchmark state here to report to, so a failed write ends the process rather than yielding a
// figure.
void writeOurs (FAttributes& document, FMemoryStream& stream)
{
	stream.clear ();
	FXmlArchive archive (&stream, FXmlArchive::kWrite);
	if (!archive.writeSet ("Document", document))
		std::abort ();
}

void XmlWrite (benchmark::State& state)
{
	auto document = makeDocument ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	for (auto _ : state)
		writeOurs (*document, *stream);
	// The size is that of the last document, which stands for every iteration because each one
	// starts from a cleared stream.
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (XmlWrite)->Name ("Xml/Write/ours")->Unit (benchmark::kMillisecond);

// The same elements through libxml2's text writer into its memory buffer,
// indented by three blanks per level.
void XmlWriteLibxml2 (benchmark::State& state)
{
	// Made ahead of the loop so that composing the names is not timed.
	std::vector<Item> items;
	for (int i = 0; i < kItems; i++)
		items.push_back (itemAt (i));
	size_t bytes = 0;
	for (auto _ : state)
	{
		// Buffer and writer are made and freed in each iteration, so their allocation counts
		// towards the time.
		xmlBufferPtr buffer = xmlBufferCreate ();
		xmlTextWriterPtr writer = xmlNewTextWriterMemory (buffer, 0);
		xmlTextWriterSetIndent (writer, 1);
		xmlTextWriterSetIndentString (writer, BAD_CAST "   ");
		xmlTextWriterStartDocument (writer, nullptr, "UTF-8", nullptr);
		xmlTextWriterStartElement (writer, BAD_CAST "Document");
		xmlTextWriterStartElement (writer, BAD_CAST "string");
		xmlTextWriterWriteAttribute (writer, BAD_CAST "name", BAD_CAST "Title");
		xmlTextWriterWriteAttribute (writer, BAD_CAST "value", BAD_CAST "Session");
		xmlTextWriterEndElement (writer);
		xmlTextWriterStartElement (writer, BAD_CAST "list");
		xmlTextWriterWriteAttribute (writer, BAD_CAST "name", BAD_CAST "Events");
		xmlTextWriterWriteAttribute (writer, BAD_CAST "type", BAD_CAST "list");
		for (const Item& item : items)
		{
			xmlTextWriterStartElement (writer, BAD_CAST "item");
			xmlTextWriterStartElement (writer, BAD_CAST "string");
			xmlTextWriterWriteAttribute (writer, BAD_CAST "name", BAD_CAST "Name");
			xmlTextWriterWriteAttribute (writer, BAD_CAST "value", BAD_CAST item.name.c_str ());
			xmlTextWriterEndElement (writer);
			const std::pair<const char*, int64> ints[] = {
			    {"Start", item.start}, {"Length", item.length}, {"Color", item.color}};
			for (const auto& [name, value] : ints)
			{
				xmlTextWriterStartElement (writer, BAD_CAST "int");
				xmlTextWriterWriteAttribute (writer, BAD_CAST "name", BAD_CAST name);
				// The cast matches %lld whichever 64-bit type int64 is.
				xmlTextWriterWriteFormatAttribute (writer, BAD_CAST "value", "%lld", (long long)value);
				xmlTextWriterEndElement (writer);
			}
			xmlTextWriterStartElement (writer, BAD_CAST "float");
			xmlTextWriterWriteAttribute (writer, BAD_CAST "name", BAD_CAST "Gain");
			// Up to 50 significant digits with trailing zeros dropped: 0.5 stays "0.5", while a
			// gain near 0.55, which binary cannot hold exactly, prints a long tail of digits.
			xmlTextWriterWriteFormatAttribute (writer, BAD_CAST "value", "%.50g", item.gain);
			xmlTextWriterEndElement (writer);
			xmlTextWriterEndElement (writer);
		}
		// Also closes the list and Document elements, which are still open at this point.
		xmlTextWriterEndDocument (writer);
		// The writer goes before the buffer is read, so nothing it held back is missing from the
		// length. It does not own the buffer, which is freed separately below.
		xmlFreeTextWriter (writer);
		bytes = xmlBufferLength (buffer);
		benchmark::DoNotOptimize (xmlBufferContent (buffer));
		xmlBufferFree (buffer);
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)bytes);
}
BENCHMARK (XmlWriteLibxml2)->Name ("Xml/Write/libxml2")->Unit (benchmark::kMillisecond);

// Gives the readers their input. The attribute set is let go on return and only the bytes remain,
// with the stream still positioned where writing ended.
IPtr<FMemoryStream> writtenDocument ()
{
	auto document = makeDocument ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	writeOurs (*document, *stream);
	return stream;
}

// Each iteration reads into a new set and releases it at the end of the loop body, so the time
// covers building and freeing the result.
void XmlRead (benchmark::State& state)
{
	auto stream = writtenDocument ();
	for (auto _ : state)
	{
		// Both the initial write and each read leave the position advanced; without this the
		// archive would not start at the beginning of the document.
		stream->rewind ();
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		FXmlArchive archive (stream.get (), FXmlArchive::kRead);
		if (!archive.readSet ("Document", *set))
			state.SkipWithError ("read failed");
		benchmark::DoNotOptimize (set.get ());
	}
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (XmlRead)->Name ("Xml/Read/ours")->Unit (benchmark::kMillisecond);

// The attribute set alone: the same entries appended by hand from texts
// already split, then released, the least any reader of the document pays
// for its result.
void XmlReadSetOnly (benchmark::State& state)
{
	// Needed for its size only, so that bytes per second can be set beside the real readers.
	auto stream = writtenDocument ();
	std::vector<Item> items;
	std::vector<std::string> starts, lengths, colors, gains;
	for (int i = 0; i < kItems; i++)
	{
		items.push_back (itemAt (i));
		// Numbers are kept as text because a reader gets them as text; the conversion back is part
		// of the timed loop. Item 17 gives "8160", "243", "1" and "0.850000".
		starts.push_back (std::to_string (items.back ().start));
		lengths.push_back (std::to_string (items.back ().length));
		colors.push_back (std::to_string (items.back ().color));
		gains.push_back (std::to_string (items.back ().gain));
	}
	for (auto _ : state)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		set->appendText8 ("Title", "Session");
		auto* list = new FSubList;
		for (int i = 0; i < kItems; i++)
		{
			auto* item = new FAttributes;
			item->appendText8 ("Name", items[i].name.c_str ());
			item->appendInt ("Start", std::strtoll (starts[i].c_str (), nullptr, 10));
			item->appendInt ("Length", std::strtoll (lengths[i].c_str (), nullptr, 10));
			item->appendInt ("Color", std::strtoll (colors[i].c_str (), nullptr, 10));
			item->appendFloat ("Gain", std::strtod (gains[i].c_str (), nullptr));
			list->add (item);
		}
		set->appendObjectEntry ("Events", list, true);
		benchmark::DoNotOptimize (set.get ());
	}
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (XmlReadSetOnly)->Name ("Xml/Read/set only")->Unit (benchmark::kMillisecond);

// expat's parse of the same bytes, its handlers counting elements and
// attributes.
void XmlReadExpat (benchmark::State& state)
{
	auto stream = writtenDocument ();
	long counted = 0;
	for (auto _ : state)
	{
		// A parser that has been given its final chunk takes no further input, so each iteration
		// needs its own.
		XML_Parser parser = XML_ParserCreate (nullptr);
		XML_SetUserData (parser, &counted);
		XML_SetElementHandler (
		    parser,
		    [] (void* data, const XML_Char*, const XML_Char** attributes) {
			    long& n = *static_cast<long*> (data);
			    // The array alternates names and values and ends with a null pointer, hence the
			    // step of two. The initial n++ counts the element itself: one with a name and a
			    // value attribute adds 3.
			    for (n++; *attributes; attributes += 2)
				    n++;
		    },
		    [] (void*, const XML_Char*) {});
		// The whole document goes in as one chunk, marked final by the last argument. The length
		// is passed as an int, which bounds how large the document may grow.
		if (XML_Parse (parser, reinterpret_cast<const char*> (stream->getData ()), (int)stream->getSize (), 1) !=
		    XML_STATUS_OK)
			state.SkipWithError ("expat failed");
		XML_ParserFree (parser);
	}
	// The count runs on over all iterations; using it here keeps the handlers' work from being
	// optimised away.
	benchmark::DoNotOptimize (counted);
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (XmlReadExpat)->Name ("Xml/Read/expat")->Unit (benchmark::kMillisecond);

// libxml2 parsing the same bytes into its document tree.
void XmlReadLibxml2 (benchmark::State& state)
{
	auto stream = writtenDocument ();
	for (auto _ : state)
	{
		// No base URL or encoding is passed, so the parser takes the encoding from the document
		// itself. XML_PARSE_NONET forbids network access during the parse.
		xmlDocPtr doc = xmlReadMemory (reinterpret_cast<const char*> (stream->getData ()), (int)stream->getSize (),
		                               nullptr, nullptr, XML_PARSE_NONET);
		if (!doc)
			state.SkipWithError ("libxml2 failed");
		// Freeing the tree is timed, as releasing the set is in XmlRead. A null document is
		// accepted.
		xmlFreeDoc (doc);
	}
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (XmlReadLibxml2)->Name ("Xml/Read/libxml2")->Unit (benchmark::kMillisecond);

// Constructed during static initialisation, which is what adds the rows. The second and third
// texts repeat the Name () strings above, so renaming a benchmark means changing its rows as well.
// If ours took 10 ms and expat 5 ms, the second row would come to 0.5.
const RatioRows kRows {
    {"XML write: ours to libxml2 text writer", "Xml/Write/ours", "Xml/Write/libxml2"},
    {"XML read: ours to expat parse", "Xml/Read/ours", "Xml/Read/expat"},
    {"XML read: ours to libxml2 tree", "Xml/Read/ours", "Xml/Read/libxml2"},
    {"XML read: ours to the set alone", "Xml/Read/ours", "Xml/Read/set only"},
};

} // namespace

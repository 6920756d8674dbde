// The binary object archive writing and reading 100,000 small objects (the
// events of a large project: four integer fields and an attribute set of a
// name, a colour and a gain) through a memory stream, beside a plain
// length-prefixed encoding of the same data into a byte vector, and memcpy of
// the archive's bytes.
#include "ratios.h"

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <vector>

// Times an object archive against a plain encoding and a bare memcpy, with an event class of its
// own as the load. BenchEvent writes itself in store and reads itself back in load, which have to
// keep the same field order. makeEvents and plainEvents build the same values in two shapes, so
// both sides carry equal data. Each benchmark prepares its input before its loop. The names given
// at registration are those kRows uses to pair the results, and the order of registration matters
// for the one-process group.
class BenchEvent : public CmObject
{
public:
	DECLARE_CMCLASS (BenchEvent, CmObject)
	BenchEvent () = default;
	// attributes is left out and stays null in the copy, so two events never release the same set.
	BenchEvent (const BenchEvent& other)
	: CmObject (other), start (other.start), length (other.length), pitch (other.pitch), velocity (other.velocity)
	{
	}
	~BenchEvent () override
	{
		if (attributes)
			attributes->release ();
	}

	int32 start = 0, length = 0, pitch = 0, velocity = 0;
	// Owned: the event holds one reference, given up in the destructor and when load brings a new
	// set.
	FAttributes* attributes = nullptr;

	bool store (FArchive& archive) override
	{
		// The && chain stops at the first write that fails. This order is the stored format, so a
		// change here needs the same change in load.
		FStream* s = archive.getStream ();
		return s->writeInt32 (start) && s->writeInt32 (length) && s->writeInt32 (pitch) && s->writeInt32 (velocity) &&
		       archive.writeObject (attributes);
	}
	bool load (FArchive& archive) override
	{
		FStream* s = archive.getStream ();
		if (!s->readInt32 (start) || !s->readInt32 (length) || !s->readInt32 (pitch) || !s->readInt32 (velocity))
			return false;
		// The old set is let go only after the four integers were read, so a read that fails on
		// them leaves it in place.
		if (attributes)
			attributes->release ();
		attributes = FCast<FAttributes> (archive.readObject ("FAttributes"));
		return attributes != nullptr;
	}
};
DEFINE_FCLASS (BenchEvent, &CmObject::metaClass, 1);

namespace {

constexpr int kEvents = 100000;

// Values come from the index, so each run stores the same data. Event 25 gets start 12,000, length
// 244, pitch 61, velocity 95, the name Note 25, colour 9 and gain 0.75.
std::vector<IPtr<BenchEvent>> makeEvents ()
{
	std::vector<IPtr<BenchEvent>> events;
	events.reserve (kEvents);
	for (int i = 0; i < kEvents; i++)
	{
		auto e = IPtr<BenchEvent>::adopt (new BenchEvent);
		e->start = i * 480;
		e->length = 240 + i % 7;
		e->pitch = 36 + i % 48;
		e->velocity = 100 - i % 20;
		e->attributes = new FAttributes;
		e->attributes->setText8 ("Name", ("Note " + std::to_string (i)).c_str ());
		e->attributes->setInt ("Color", i % 16);
		e->attributes->setFloat ("Gain", 0.5 + (i % 10) * 0.05);
		events.push_back (e);
	}
	return events;
}

// The same data plainly: per event its byte length, the four fields, and the
// three attribute entries each as a length-prefixed name, a kind byte and a
// length-prefixed text or an 8-byte number.
struct PlainEntry
{
	std::string name;
	char kind; // 't' text, 'i' integer, 'f' float
	// kind decides which of text, integer and real holds the value; the other two stay empty or
	// zero.
	std::string text;
	int64 integer;
	double real;
};
struct PlainEvent
{
	int32 start, length, pitch, velocity;
	std::vector<PlainEntry> entries;
};

// Uses the formulas of makeEvents; change both together, or the two sides no longer encode the
// same data.
std::vector<PlainEvent> plainEvents ()
{
	std::vector<PlainEvent> events;
	for (int i = 0; i < kEvents; i++)
		events.push_back ({i * 480,
		                   240 + i % 7,
		                   36 + i % 48,
		                   100 - i % 20,
		                   {{"Name", 't', "Note " + std::to_string (i), 0, 0},
		                    {"Color", 'i', "", i % 16, 0},
		                    {"Gain", 'f', "", 0, 0.5 + (i % 10) * 0.05}}});
	return events;
}

template <class T>
void put (std::vector<char>& out, T value)
{
	// An offset, since resize may move the buffer.
	const size_t at = out.size ();
	out.resize (at + sizeof (T));
	std::memcpy (out.data () + at, &value, sizeof (T));
}

void putText (std::vector<char>& out, const std::string& text)
{
	put (out, (int32)text.size ());
	out.insert (out.end (), text.begin (), text.end ());
}

void encodePlain (const std::vector<PlainEvent>& events, std::vector<char>& out)
{
	out.clear ();
	for (const PlainEvent& e : events)
	{
		// The length is not known yet, so a zero holds its place and the real value is written
		// over it once the entries are out.
		const size_t lengthAt = out.size ();
		put (out, (int32)0);
		put (out, e.start);
		put (out, e.length);
		put (out, e.pitch);
		put (out, e.velocity);
		put (out, (int32)e.entries.size ());
		for (const PlainEntry& entry : e.entries)
		{
			putText (out, entry.name);
			out.push_back (entry.kind);
			if (entry.kind == 't')
				putText (out, entry.text);
			else if (entry.kind == 'i')
				put (out, entry.integer);
			else
				put (out, entry.real);
		}
		// The 4 bytes of the length itself are not counted. Event 25 has 16 bytes of fields, 4 for
		// the entry count and entries of 20, 18 and 17 bytes, so its length is 75 and it takes 79
		// bytes in all.
		const int32 length = (int32)(out.size () - lengthAt - 4);
		std::memcpy (out.data () + lengthAt, &length, 4);
	}
}

// Reads at p and moves the caller's pointer on; nothing here knows where the data ends, so the
// bytes have to come whole from encodePlain.
template <class T>
T get (const char*& p)
{
	T value;
	std::memcpy (&value, p, sizeof (T));
	p += sizeof (T);
	return value;
}

std::string getText (const char*& p)
{
	const int32 n = get<int32> (p);
	std::string text (p, (size_t)n);
	p += n;
	return text;
}

void decodePlain (const std::vector<char>& in, std::vector<PlainEvent>& events)
{
	events.clear ();
	const char* p = in.data ();
	const char* end = p + in.size ();
	// Events are read whole, so p lands exactly on end after the last one; an empty input gives no
	// events.
	while (p < end)
	{
		get<int32> (p); // the length lets a reader skip what it does not know
		PlainEvent e;
		e.start = get<int32> (p);
		e.length = get<int32> (p);
		e.pitch = get<int32> (p);
		e.velocity = get<int32> (p);
		const int32 count = get<int32> (p);
		for (int32 i = 0; i < count; i++)
		{
			// A braced list is evaluated left to right, so the name is read before the kind byte;
			// as arguments in parentheses the order would not be fixed.
			PlainEntry entry {getText (p), *p++, "", 0, 0};
			if (entry.kind == 't')
				entry.text = getText (p);
			else if (entry.kind == 'i')
				entry.integer = get<int64> (p);
			else
				entry.real = get<double> (p);
			e.entries.push_back (std::move (entry));
		}
		events.push_back (std::move (e));
	}
}

void writeArchive (const std::vector<IPtr<BenchEvent>>& events, FMemoryStream& stream)
{
	stream.clear ();
	// A new archive for each pass carries nothing over from the one before, and it is gone before
	// the caller looks at the stream.
	FNewArchive archive (&stream, true);
	for (const auto& e : events)
		archive.writeObject (e.get ());
}

void ArchiveWrite (benchmark::State& state)
{
	auto events = makeEvents ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	for (auto _ : state)
		writeArchive (events, *stream);
	state.SetItemsProcessed (state.iterations () * kEvents);
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (ArchiveWrite)->Name ("Archive/Write/archive")->Unit (benchmark::kMillisecond);

void ArchiveRead (benchmark::State& state)
{
	auto events = makeEvents ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	writeArchive (events, *stream);
	for (auto _ : state)
	{
		// Writing and each earlier pass leave the stream at its end.
		stream->rewind ();
		FNewArchive archive (stream.get (), false);
		// writeArchive stores no count, so the reader has to ask for as many objects as were
		// written.
		for (int i = 0; i < kEvents; i++)
		{
			// The object comes with a reference that is released below at once, so the freeing is
			// timed too and the events of a pass do not pile up.
			CmObject* object = archive.readObject ("BenchEvent");
			benchmark::DoNotOptimize (object);
			if (!object)
				state.SkipWithError ("read failed");
			else
				object->release ();
		}
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
	state.SetBytesProcessed (state.iterations () * stream->getSize ());
}
BENCHMARK (ArchiveRead)->Name ("Archive/Read/archive")->Unit (benchmark::kMillisecond);

void PlainWrite (benchmark::State& state)
{
	auto events = plainEvents ();
	std::vector<char> bytes;
	for (auto _ : state)
	{
		encodePlain (events, bytes);
		benchmark::DoNotOptimize (bytes.data ());
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (PlainWrite)->Name ("Archive/Write/plain-encoding")->Unit (benchmark::kMillisecond);

void PlainRead (benchmark::State& state)
{
	auto events = plainEvents ();
	std::vector<char> bytes;
	encodePlain (events, bytes);
	// Kept across passes: decodePlain clears it, so freeing the events of the pass before is timed
	// from the second pass on.
	std::vector<PlainEvent> read;
	for (auto _ : state)
	{
		decodePlain (bytes, read);
		benchmark::DoNotOptimize (read.data ());
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}
BENCHMARK (PlainRead)->Name ("Archive/Read/plain-encoding")->Unit (benchmark::kMillisecond);

// memcpy of as many bytes as the archive holds, in both rows.
void ArchiveMemcpy (benchmark::State& state)
{
	auto events = makeEvents ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	writeArchive (events, *stream);
	std::vector<char> copy ((size_t)stream->getSize ());
	for (auto _ : state)
	{
		std::memcpy (copy.data (), stream->getData (), copy.size ());
		benchmark::ClobberMemory ();
	}
}
// One function under two names, so the write rows and the read rows each have a memcpy to compare
// with.
BENCHMARK (ArchiveMemcpy)->Name ("Archive/Write/memcpy")->Unit (benchmark::kMillisecond);
BENCHMARK (ArchiveMemcpy)->Name ("Archive/Read/memcpy")->Unit (benchmark::kMillisecond);

// In one process, in this order: the plain reader and libxml2's parser, a
// large archive read, then the same two again. A large read must leave the
// process as fast as it found it: the rows compare each reader after the
// archive read with itself before it (and with itself in a process of its own).
std::string smallDocument ()
{
	std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Document>\n";
	for (int i = 0; i < kEvents / 5; i++)
		xml += "   <item name=\"Note " + std::to_string (i) + "\" start=\"" + std::to_string (i * 480) +
		       "\" gain=\"0.55000000000000004440892098500626161694526672363281\"/>\n";
	return xml + "</Document>\n";
}

void Libxml2ParseInProcess (benchmark::State& state)
{
	const std::string xml = smallDocument ();
	for (auto _ : state)
	{
		xmlDocPtr doc = xmlReadMemory (xml.data (), (int)xml.size (), nullptr, nullptr, XML_PARSE_NONET);
		if (!doc)
			state.SkipWithError ("libxml2 failed");
		// Freeing the tree is part of each pass. xmlFreeDoc accepts null, so a failed parse needs
		// no branch here.
		xmlFreeDoc (doc);
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)xml.size ());
}

// The library runs benchmarks in the order they are registered, so moving one of these lines
// changes what before and after mean.
BENCHMARK (PlainRead)->Name ("InOneProcess/PlainRead/before")->Unit (benchmark::kMillisecond);
BENCHMARK (Libxml2ParseInProcess)->Name ("InOneProcess/Libxml2Parse/before")->Unit (benchmark::kMillisecond);
BENCHMARK (ArchiveRead)->Name ("InOneProcess/ArchiveRead")->Unit (benchmark::kMillisecond);
BENCHMARK (PlainRead)->Name ("InOneProcess/PlainRead/after archive read")->Unit (benchmark::kMillisecond);
BENCHMARK (Libxml2ParseInProcess)->Name ("InOneProcess/Libxml2Parse/after archive read")->Unit (benchmark::kMillisecond);
BENCHMARK (Libxml2ParseInProcess)->Name ("Alone/Libxml2Parse")->Unit (benchmark::kMillisecond);

// Each row is a label, the measured name and the reference name, spelled exactly as registered
// above. A one-process row near 1 says that the large read left that reader's speed unchanged.
const RatioRows kRows {
    {"Archive write: archive to plain encoding", "Archive/Write/archive", "Archive/Write/plain-encoding"},
    {"Archive write: archive to memcpy", "Archive/Write/archive", "Archive/Write/memcpy"},
    {"Archive read: archive to plain encoding", "Archive/Read/archive", "Archive/Read/plain-encoding"},
    {"Archive read: archive to memcpy", "Archive/Read/archive", "Archive/Read/memcpy"},
    {"One process: plain reader after a large read to before it", "InOneProcess/PlainRead/after archive read",
     "InOneProcess/PlainRead/before"},
    {"One process: plain reader after a large read to its own process",
     "InOneProcess/PlainRead/after archive read", "Archive/Read/plain-encoding"},
    {"One process: libxml2 parse after a large read to before it", "InOneProcess/Libxml2Parse/after archive read",
     "InOneProcess/Libxml2Parse/before"},
    {"One process: libxml2 parse after a large read to its own process",
     "InOneProcess/Libxml2Parse/after archive read", "Alone/Libxml2Parse"},
};

} // namespace


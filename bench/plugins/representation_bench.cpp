// Remote representation documents read into their tree, against an expat
// parse of the same document that builds nothing: 10 pages of 8 cells of two
// layers with displays, as the builders make them, in a file with its
// plug-in record; also read and written again (record and representation)
// per round.
#include "plugins/builtin/remoterepresentation.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include "expatbaseline.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds the pages with the program's own classes and has them write themselves, so the text the
// benchmarks read has the form the writer produces.
std::string benchRepresentationText ()
{
	RepresentationIdentity identity;
	RepresentationIdentity::setField (identity.vendor, "Reedwick");
	RepresentationIdentity::setField (identity.name, "RW5MC");
	auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 8));
	root->setLayerCount (2);
	for (int32 p = 0; p < 10; p++)
	{
		auto* page = FCast<RepresentationPage> (root->addDefaultChild ());
		String name;
		name.format ("Page %d", p + 1);
		page->setBothNames (name.text8 ());
		for (int32 c = 0; c < 8; c++)
		{
			RepresentationLayer* knob = page->getLayerNode (c, 0);
			knob->setType (RepresentationLayer::kLed);
			// Both layers of a cell share one tag. Page 0, cell 0 gets 4201 and page 9, cell 7
			// gets 4201 + 72 + 7 = 4280, so the 80 cells never share a tag.
			knob->setParameterTag (4201 + p * 8 + c);
			knob->getAttributeSet ().setText8 ("ledStyle", "wrapLeft");
			knob->setTitleNames (u"Parameter Name");
			RepresentationLayer* push = page->getLayerNode (c, 1);
			push->setParameterTag (4201 + p * 8 + c);
			push->getAttributeSet ().setText8 ("switchStyle", "pushIncLooped");
		}
	}
	FMemoryStream stream;
	PluginTag tag;
	tag.classId = FUID (0x0BEE0000, 1, 2, 3);
	tag.hasClassId = true;
	tag.name = "Channel Strip";
	tag.vendor = "Korvathen";
	// The header and outer element are written by hand around the two writers' output; the closing
	// line below must match this one.
	stream.writeStr8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<kpxXML version=\"1.0\">\r", false);
	tag.writeXml (stream, 1);
	root->writeRepresentation (stream, 1);
	stream.writeStr8 ("</kpxXML>\r", false);
	// Copied by length, because the stream and its bytes end with this function.
	return std::string ((const char*)stream.getData (), size_t (stream.getSize ()));
}

void BM_RepresentationRead (benchmark::State& state)
{
	const std::string xml = benchRepresentationText ();
	RepresentationIdentity identity;
	for (auto _ : state)
	{
		// A fresh root each round, so no round reads into an already filled tree. Making and
		// freeing it is part of the measured time.
		auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 8));
		// The constructor wants a mutable pointer, hence the cast. The string outlives every
		// round's stream.
		FMemoryStream stream (const_cast<char*> (xml.data ()), (int64)xml.size ());
		benchmark::DoNotOptimize (root->loadFromStream (&stream));
	}
	state.SetBytesProcessed (state.iterations () * (int64)xml.size ());
}

void BM_RepresentationReadWrite (benchmark::State& state)
{
	const std::string xml = benchRepresentationText ();
	RepresentationIdentity identity;
	for (auto _ : state)
	{
		auto root = IPtr<RepresentationRootBase>::adopt (new RepresentationRootBase (&identity, 8));
		FMemoryStream stream (const_cast<char*> (xml.data ()), (int64)xml.size ());
		root->loadFromStream (&stream);
		FMemoryStream out;
		// The record written is the one held by the root after loading. The outer element is left
		// out here.
		root->getPluginTag ().writeXml (out, 1);
		root->writeRepresentation (out, 1);
		benchmark::DoNotOptimize (out.getSize ());
	}
	// Counts the bytes read only, though each round writes as well.
	state.SetBytesProcessed (state.iterations () * (int64)xml.size ());
}

void BM_RepresentationExpat (benchmark::State& state)
{
	benchExpatBaseline (state, benchRepresentationText (), "UTF-8");
}

// A fixed count gives all three the same number of rounds.
BENCHMARK (BM_RepresentationRead)->Iterations (1000);
BENCHMARK (BM_RepresentationReadWrite)->Iterations (1000);
BENCHMARK (BM_RepresentationExpat)->Iterations (1000);

} // namespace

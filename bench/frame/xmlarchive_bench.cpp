// Writing and reading an attribute document of settings size (the defaults
// file at start and shut-down), through memory streams.
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One group per setting area, a few values each: about the defaults file of a
// configured installation.
IPtr<FAttributes> settingsLikeSet (int groups)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	for (int g = 0; g < groups; g++)
	{
		auto* group = new FAttributes;
		group->setText8 ("Group", ("Group " + std::to_string (g)).c_str ());
		auto* values = new FAttributes;
		for (int v = 0; v < 10; v++)
		{
			std::string key = "value" + std::to_string (v);
			// Adding the group number makes the integers differ between groups: value 2 of group 3
			// is 2 * 1000 + 3 = 2003.
			values->setInt (key.c_str (), v * 1000 + g);
			values->setFloat ((key + "f").c_str (), v * 0.1);
			values->setText16 ((key + "t").c_str (), u"/home/user/Projects/Recording \u00E9t\u00E9 2026");
		}
		group->setObject ("Values", values, true);
		set->addSubAttributes ("Entries", group);
	}
	return set;
}

void writeDocument (benchmark::State& state)
{
	auto set = settingsLikeSet ((int)state.range (0));
	int64 bytes = 0;
	for (auto _ : state)
	{
		auto* stream = new FMemoryStream;
		{
			// The inner block ends the archive before the size is read and the stream is released,
			// so the archive never outlives the stream it writes to.
			FXmlArchive archive (stream, FXmlArchive::kWrite);
			archive.writeSet ("Defaults", *set);
		}
		// Each pass writes to a new stream, so this adds the size of one document and the sum
		// covers the whole run.
		bytes += stream->getSize ();
		stream->release ();
	}
	state.SetBytesProcessed (bytes);
}
BENCHMARK (writeDocument)->Arg (10)->Arg (200);

void readDocument (benchmark::State& state)
{
	auto set = settingsLikeSet ((int)state.range (0));
	auto* document = new FMemoryStream;
	{
		FXmlArchive archive (document, FXmlArchive::kWrite);
		archive.writeSet ("Defaults", *set);
	}
	for (auto _ : state)
	{
		// Writing and each earlier read move the position, so every pass has to go back to the
		// start.
		document->rewind ();
		// A new set per pass keeps the previous pass's attributes out; making and freeing it is
		// part of the measured time.
		auto read = IPtr<FAttributes>::adopt (new FAttributes);
		FXmlArchive archive (document, FXmlArchive::kRead);
		benchmark::DoNotOptimize (archive.readSet ("Defaults", *read));
	}
	state.SetBytesProcessed (state.iterations () * document->getSize ());
	document->release ();
}
BENCHMARK (readDocument)->Arg (10)->Arg (200);

} // namespace

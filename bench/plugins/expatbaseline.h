// The plain expat parse the plug-in library's XML readers are measured
// against: the document parsed once, elements counted, nothing built.
// Header only, for the benchmarks of this folder.
#pragma once

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <string>

inline void benchExpatBaseline (benchmark::State& state, const std::string& xml, const char* encoding = nullptr)
{
	for (auto _ : state)
	{
		XML_Parser parser = XML_ParserCreate (encoding);
		int64_t elements = 0;
		XML_SetUserData (parser, &elements);
		XML_SetElementHandler (
		    parser, [] (void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*> (data); },
		    [] (void*, const XML_Char*) {});
		benchmark::DoNotOptimize (XML_Parse (parser, xml.data (), (int)xml.size (), 1));
		XML_ParserFree (parser);
		benchmark::DoNotOptimize (elements);
	}
	state.SetBytesProcessed (state.iterations () * (int64_t)xml.size ());
}

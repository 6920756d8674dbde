// The parser plug-in against what a user would pick instead: a 10 MB
// document parsed into the tree against expat's bare callbacks counting its
// elements, and the property-list shape of 100,000 elements built through
// the stand-in host against a plain walk of the tree. The walk is measured
// two ways and both ratios are printed after the table: a walk that builds
// the same shape (lists and properties of the same content) in plain C++
// containers, which is what a program of its own would build instead and so
// the reference that does the same work; and a walk that only reads every
// string and allocates nothing, the floor of visiting the tree. The build
// is also timed without the release of the finished list.
#include "bench/ratioreporter.h"
#include "xtras/parslow/document.h"
#include "xtras/parslow/navigator.h"
#include "xtras/parslow/xtra.h"
#include "xtras/testhost/testhost.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace parslow;
using namespace moa;

namespace {

/** The host's allocator keeps the memory it gets back, as a host's own
 * allocator does: otherwise the system's allocator hands 60 MB of tree back
 * after each parse, and each parse measures the page faults of taking it again. */
struct KeepMemory
{
	KeepMemory ()
	{
		mallopt (M_TRIM_THRESHOLD, 1 << 30);
		mallopt (M_MMAP_THRESHOLD, 1 << 30);
	}
} keepMemory;

std::string makeDocument (size_t bytes)
{
	std::string text = "<?xml version=\"1.0\"?>\n<takes>\n";
	for (int i = 0; text.size () < bytes; i++)
		text += "  <take id=\"" + std::to_string (i) + "\" track=\"Vocals " + std::to_string (i % 24) +
		        "\"><name>Take " + std::to_string (i) + " &amp; more</name><length>" + std::to_string (i * 48000) +
		        "</length></take>\n";
	return text + "</takes>\n";
}

std::string makeElements (int count)
{
	std::string text = "<list>";
	for (int i = 0; i < count - 1; i++)
		text += "<item n=\"" + std::to_string (i) + "\">value " + std::to_string (i) + "</item>";
	return text + "</list>";
}

const std::string& tenMegabytes ()
{
	static const std::string text = makeDocument (10 * 1000 * 1000);
	return text;
}

void ParseIntoTree (benchmark::State& state)
{
	const std::string& text = tenMegabytes ();
	testhost::Host host;
	IMoaTextConversion* service = nullptr;
	host.callback ()->queryService (&ids::textConversion, reinterpret_cast<void**> (&service));
	for (auto _ : state)
	{
		xmlDocument* document = xmlDocument::create (host.memory ());
		xmlLoader* loader = xmlLoader::create (host.memory (), host.callback (), text.data (),
		                                       static_cast<int32_t> (text.size ()), service);
		if (!loader->parseInto (document, false))
			state.SkipWithError ("parse failed");
		benchmark::DoNotOptimize (document->root);
		xmlLoader::destroy (loader);
		document->release ();
	}
	service->release ();
	state.SetBytesProcessed (static_cast<int64_t> (state.iterations () * text.size ()));
}

void ExpatCountingElements (benchmark::State& state)
{
	const std::string& text = tenMegabytes ();
	for (auto _ : state)
	{
		long elements = 0;
		XML_Parser parser = XML_ParserCreate (nullptr);
		XML_SetUserData (parser, &elements);
		XML_SetStartElementHandler (parser, [] (void* count, const XML_Char*, const XML_Char**) {
			++*static_cast<long*> (count);
		});
		if (XML_Parse (parser, text.data (), static_cast<int> (text.size ()), XML_TRUE) != XML_STATUS_OK)
			state.SkipWithError ("parse failed");
		XML_ParserFree (parser);
		benchmark::DoNotOptimize (elements);
	}
	state.SetBytesProcessed (static_cast<int64_t> (state.iterations () * text.size ()));
}

struct Elements
{
	testhost::Host host;
	IMoaTextConversion* service = nullptr;
	xmlDocument* document = nullptr;
	std::string text = makeElements (100000);
	Elements ()
	{
		host.callback ()->queryService (&ids::textConversion, reinterpret_cast<void**> (&service));
		document = xmlDocument::create (host.memory ());
		xmlLoader* loader = xmlLoader::create (host.memory (), host.callback (), text.data (),
		                                       static_cast<int32_t> (text.size ()), service);
		loader->parseInto (document, false);
		xmlLoader::destroy (loader);
	}
	~Elements ()
	{
		document->release ();
		service->release ();
	}
	xmlElement* top () const { return static_cast<xmlElement*> (document->root->children[0]); }
};

/** The property-list shape through the host; without timeRelease the
 * release of the finished list is left out of the timing, so what the
 * build's host calls cost shows apart from letting the list go. */
void buildThroughTheHost (benchmark::State& state, bool timeRelease)
{
	Elements e;
	IMoaMmValueService* values = nullptr;
	IMoaMmListService* lists = nullptr;
	e.host.callback ()->queryService (&ids::valueService, reinterpret_cast<void**> (&values));
	e.host.callback ()->queryService (&ids::listService, reinterpret_cast<void**> (&lists));
	auto key = [&] (const char* name) { return e.host.symbol (name); };
	const PropListKeys keys = {key ("name"), key ("attributes"), key ("child"), key ("chardata"), key ("procinst"), key ("text")};
	for (auto _ : state)
	{
		MoaMmValue result;
		lists->newPropList (&result);
		buildPropList (values, lists, keys, &result, e.top (), true);
		if (!timeRelease)
			state.PauseTiming ();
		e.host.release (result);
		if (!timeRelease)
			state.ResumeTiming ();
	}
	values->release ();
	lists->release ();
	state.SetItemsProcessed (static_cast<int64_t> (state.iterations () * 100000));
}

void PropListThroughTheHost (benchmark::State& state) { buildThroughTheHost (state, true); }
void PropListBuildOnly (benchmark::State& state) { buildThroughTheHost (state, false); }

void PlainWalkOfTheTree (benchmark::State& state)
{
	Elements e;
	for (auto _ : state)
	{
		size_t bytes = 0;
		xmlNavigator::walkTree (e.top (), [&] (xmlItem* item) {
			if (item->getType () == xmlItem::kElement)
			{
				auto* element = static_cast<xmlElement*> (item);
				bytes += std::strlen (element->name);
				for (int32_t i = 0; i < element->attributeCount; i++)
					bytes += std::strlen (element->attributes[i]->name) + std::strlen (element->attributes[i]->value);
			}
			else if (item->getType () == xmlItem::kText)
				bytes += static_cast<xmlText*> (item)->length;
		});
		benchmark::DoNotOptimize (bytes);
	}
	state.SetItemsProcessed (static_cast<int64_t> (state.iterations () * 100000));
}

/** The property-list shape in plain containers. */
struct PlainNode
{
	std::string name;
	std::vector<std::pair<std::string, std::string>> attributes;
	std::vector<PlainNode> children;
	std::vector<std::string> texts;
};

void PlainCopyOfTheTree (benchmark::State& state)
{
	Elements e;
	for (auto _ : state)
	{
		struct Frame
		{
			xmlElement* element;
			PlainNode* node;
			int32_t next;
		};
		PlainNode top;
		std::vector<Frame> stack;
		auto open = [&] (xmlElement* element, PlainNode* node) {
			node->name = element->name;
			for (int32_t i = 0; i < element->attributeCount; i++)
				node->attributes.emplace_back (element->attributes[i]->name, element->attributes[i]->value);
			node->children.reserve (static_cast<size_t> (element->childCount));
			stack.push_back ({element, node, 0});
		};
		open (e.top (), &top);
		while (!stack.empty ())
		{
			Frame& f = stack.back ();
			if (f.next >= f.element->childCount)
			{
				stack.pop_back ();
				continue;
			}
			xmlItem* child = f.element->children[f.next++];
			if (child->getType () == xmlItem::kElement)
			{
				PlainNode* node = &f.node->children.emplace_back ();
				open (static_cast<xmlElement*> (child), node);
			}
			else if (child->getType () == xmlItem::kText)
				f.node->texts.emplace_back (static_cast<xmlText*> (child)->text);
		}
		benchmark::DoNotOptimize (top.children.data ());
	}
	state.SetItemsProcessed (static_cast<int64_t> (state.iterations () * 100000));
}

} // namespace

BENCHMARK (ParseIntoTree)->Unit (benchmark::kMillisecond);
BENCHMARK (ExpatCountingElements)->Unit (benchmark::kMillisecond);
BENCHMARK (PropListThroughTheHost)->Unit (benchmark::kMillisecond);
BENCHMARK (PropListBuildOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (PlainWalkOfTheTree)->Unit (benchmark::kMillisecond);
BENCHMARK (PlainCopyOfTheTree)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
	return runBenchmarksWithRatios (
	    argc, argv,
	    {
	        {"10 MB into the tree / expat counting elements", "ParseIntoTree", "ExpatCountingElements", 2},
	        {"property list, built and released / plain C++ copy of the same shape", "PropListThroughTheHost",
	         "PlainCopyOfTheTree", 3},
	        {"property list, build only / plain C++ copy of the same shape", "PropListBuildOnly", "PlainCopyOfTheTree",
	         3},
	        // No goal: shown for the reasoning.
	        {"property list, built and released / walk reading every string, no allocation",
	         "PropListThroughTheHost", "PlainWalkOfTheTree", 0},
	        {"property list, build only / walk reading every string, no allocation", "PropListBuildOnly",
	         "PlainWalkOfTheTree", 0},
	    },
	    "not the same work: no goal");
}

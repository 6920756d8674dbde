// Skins: reading a large skin (4000 templates of eight views each, with
// resources and defines) into a description against the bare tokenizer over
// the same bytes (no nodes built), and finding a template by name in the
// description's sorted section against a std::unordered_map of the names.
#include "components/fparslow.h"
#include "storage/fmemorystream.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Changing this count needs care: 7919 and 13, the multipliers used with it below, must share no
// factor with it, or template names repeat. 4000 has only the prime factors 2 and 5, so both hold.
constexpr int kTemplates = 4000;

// Multiplying by 7919 modulo kTemplates permutes the numbers, so 4000 consecutive values of i give
// 4000 different names in scattered order: 1 gives Window3919, 2 gives Window3838. The product is
// an int and would overflow for i above 271181; the largest i passed here is 3999 * 13 + 5 =
// 51992.
std::string templateName (int i)
{
	return "Window" + std::to_string ((i * 7919) % kTemplates);
}

const std::string& largeSkin ()
{
	// Built on the first call and kept until the program ends, so references and data pointers
	// taken from it stay valid. Callers fetch it before their timed loop, which keeps the building
	// out of the measurement.
	static const std::string text = [] {
		std::string skin = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin>\n<resources>\n";
		for (int i = 0; i < 500; i++)
			skin += " <bitmap name=\"bitmap" + std::to_string (i) + "\" path=\"images/b" + std::to_string (i) +
			        ".png\"/>\n";
		skin += "</resources>\n<definitions>\n";
		for (int i = 0; i < 200; i++)
			skin += " <define name=\"gap" + std::to_string (i) + "\" value=\"" + std::to_string (i) + "\"/>\n";
		skin += "</definitions>\n<templates>\n";
		for (int i = 0; i < kTemplates; i++)
		{
			skin += " <template name=\"" + templateName (i) + "\" size=\"0,0,400,300\" style=\"dialogstyle\">\n";
			skin += "  <view name=\"title\" size=\"10,10,200,20\" attach=\"left right\" title=\"Title\"/>\n";
			skin += "  <view name=\"ok\" size=\"230,10,80,scheme.buttonheight\"/>\n";
			skin += "  <view name=\"cancel\" size=\"230,ok.bottom+5,80,def.gap3\"/>\n";
			skin += "  <control class=\"Fader\" name=\"volume\" size=\"10,40,20,100\"/>\n";
			skin += "  <variant condition=\"NOT MAC\"><view name=\"other\" rect=\"1,2,3,4\"/></variant>\n";
			skin += "  <view name=\"a\" size=\"0,0,*,*\"/><view name=\"b\" size=\"1,1,2,2\"/>\n";
			skin += " </template>\n";
		}
		skin += "</templates>\n</skin>\n";
		return skin;
	}();
	return text;
}

// The tokenizer alone: every tag is reported and nothing is built.
class BareSkinTokenizer : public FParslow
{
public:
	explicit BareSkinTokenizer (FStream* stream) : FParslow (stream, true) {}
	bool startTag (const XmlTag& tag, bool isEmpty, void* context) override
	{
		tags++;
		return true;
	}
	// Counts start tags for one pass; handing the count to DoNotOptimize gives the parse a result
	// that is used.
	int64 tags = 0;
};

void BM_SkinReader (benchmark::State& state)
{
	const std::string& text = largeSkin ();
	for (auto _ : state)
	{
		UIParser parser (text.data (), (int32)text.size ());
		if (!parser.parseSkin (nullptr))
			state.SkipWithError ("parse failed");
		// The description is owned by this iteration, so freeing its nodes is timed along with
		// building them.
		std::unique_ptr<UIDescription> description (parser.takeDescription (true));
		benchmark::DoNotOptimize (description.get ());
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)text.size ());
}
BENCHMARK (BM_SkinReader)->Unit (benchmark::kMillisecond);

void BM_BareTokenizer (benchmark::State& state)
{
	const std::string& text = largeSkin ();
	for (auto _ : state)
	{
		// The cast only satisfies the stream's non-const parameter. The bytes belong to the shared
		// skin text, so nothing may write through this stream.
		FMemoryStream stream (const_cast<char*> (text.data ()), (int64)text.size ());
		BareSkinTokenizer tokenizer (&stream);
		tokenizer.parse (nullptr);
		benchmark::DoNotOptimize (tokenizer.tags);
	}
	state.SetBytesProcessed ((int64_t)state.iterations () * (int64_t)text.size ());
}
BENCHMARK (BM_BareTokenizer)->Unit (benchmark::kMillisecond);

// Parsed once and kept, so both lookup benchmarks search the same nodes and the raw node pointers
// in the hash map stay valid.
UIDescription& loadedSkin ()
{
	static std::unique_ptr<UIDescription> description = [] {
		const std::string& text = largeSkin ();
		UIParser parser (text.data (), (int32)text.size ());
		parser.parseSkin (nullptr);
		return std::unique_ptr<UIDescription> (parser.takeDescription (true));
	}();
	return *description;
}

void BM_FindTemplate (benchmark::State& state)
{
	UIDescription& description = loadedSkin ();
	std::vector<std::string> names;
	// The step of 13 visits each template once per 4000 lookups, in an order unlike the
	// document's: first Window3595, then Window2542. Every lookup is a hit.
	for (int i = 0; i < kTemplates; i++)
		names.push_back (templateName (i * 13 + 5));
	size_t at = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (description.findTemplate (names[at].c_str ()));
		// Wraps by comparison, sparing the timed loop a division.
		at = at + 1 == names.size () ? 0 : at + 1;
	}
}
BENCHMARK (BM_FindTemplate);

void BM_FindTemplateHashMap (benchmark::State& state)
{
	UIDescription& description = loadedSkin ();
	// Keys are the map's own strings, while the nodes stay owned by the description. Filling it
	// happens before timing starts.
	std::unordered_map<std::string, FTagNode*> map;
	for (FTagNode* node : description.getTemplates ()->getChildren ())
		map.emplace (node->name, node);
	std::vector<std::string> names;
	for (int i = 0; i < kTemplates; i++)
		names.push_back (templateName (i * 13 + 5));
	size_t at = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (map.find (names[at]));
		at = at + 1 == names.size () ? 0 : at + 1;
	}
}
BENCHMARK (BM_FindTemplateHashMap);

} // namespace

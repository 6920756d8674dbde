// The screenshot tool's cost: a list of 1,000 rows drawn with the tool
// installed on language "us" against the same list without it (goal:
// within 1.2x), and 100,000 composed texts translated by the tool after a
// first pass against a plain hash-map look-up of the same texts (what a
// user would pick instead; goal: within 2x).
#include "../ui/headlessbenchscope.h"

#include "core/iptr.h"
#include "tools/morrowlex/morrowlex.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times the tool in two settings, each beside a run without it. drawList is the shared body of
// both list benchmarks and differs only in whether a ToolScope exists around it. ToolScope writes
// the translation file, installs its own translator as the current instance and starts the tool,
// then undoes this in its destructor. The composed-text pair sends the same strings through
// translateText and through an unordered_map, with all strings built before timing starts.
constexpr int kRows = 1000;
constexpr int kComposed = 100000;

// Two languages and three keys, where each string carries a de text only. The texts from composed
// () have the shape of the first key; "Vocals" and "Mute" from row () are keys as they stand.
const char* kTranslation = "\xEF\xBB\xBF<Translation>\n"
                           "<LanguageTable><language key=\"us\">English</language>"
                           "<language key=\"de\">Deutsch</language></LanguageTable>\n<StringTable>\n"
                           " <String Key=\"Track [n] of [m]\"><de>Spur [n] von [m]</de></String>\n"
                           " <String Key=\"Vocals\"><de>Gesang</de></String>\n"
                           " <String Key=\"Mute\"><de>Stumm</de></String>\n"
                           "</StringTable></Translation>\n";

// Cycles through three kinds: row 0 is "Vocals", row 1 "Take 1", row 2 "Mute". The "Take" rows
// differ from each other and have no key in the table. Copying char by char into UTF-16 is right
// only because the texts are ASCII.
std::u16string row (int i)
{
	const std::string text = i % 3 == 0 ? "Vocals" : i % 3 == 1 ? "Take " + std::to_string (i) : "Mute";
	return std::u16string (text.begin (), text.end ());
}

// Gives a different text for each i, such as "Track 5 of 100000". The hash-map benchmark relies on
// the prefix "Track " being six characters long.
std::u16string composed (int i)
{
	const std::string text = "Track " + std::to_string (i) + " of " + std::to_string (kComposed);
	return std::u16string (text.begin (), text.end ());
}

/** The tool installed over a translator of our two languages. */
struct ToolScope
{
	// The order of the members matters: they are built from top to bottom and destroyed in
	// reverse, so this scope outlives the translator and the tool.
	HeadlessBenchScope scope;
	UTranslator global;
	// Installs the translator as a side effect of initialising the field, before the tool below is
	// created, and keeps what the destructor has to put back.
	UTranslator* saved = UTranslator::setInstance (&global);
	IPtr<Morrowlex> tool = adoptPtr (new Morrowlex);
	ToolScope ()
	{
		const std::string file = scope.folder + "/translation.xml";
		// The temporary stream is closed at the end of this statement, so the file is complete
		// before setLanguage is given its path. Binary mode keeps the bytes as written.
		std::ofstream (file, std::ios::binary) << kTranslation;
		global.setLanguage ("us", file.c_str ());
		UIWizard::instance ().addSkinText ("<skin><definitions><define name=\"morrowlex.xml\" value=\"1\"/>"
		                                   "</definitions></skin>");
		tool->initialize ({scope.folder + "/Morrowlex", file, false});
	}
	// Runs in the reverse order of the setup: the tool is ended and dropped while its translator
	// is still installed, and the former instance returns before global is destroyed, so the
	// current instance never points at a dead object.
	~ToolScope ()
	{
		tool->terminate ();
		tool = nullptr;
		UTranslator::setInstance (saved);
	}
};

void drawList (benchmark::State& state, bool withTool)
{
	// Declared first so that it is destroyed last, after the view, the device and the bitmap.
	std::unique_ptr<ToolScope> tool;
	if (withTool)
		tool = std::make_unique<ToolScope> ();
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (300, 200), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 300, 200)));
	root->setDrawDevice (device.get ());
	device->setFont (UFont (0, 12));
	std::vector<std::u16string> rows;
	for (int i = 0; i < kRows; i++)
		rows.push_back (row (i));
	for (auto _ : state)
	{
		UDrawPort port (root.get ());
		for (int i = 0; i < kRows; i++)
		{
			// Wraps the rows so that each starts inside the 200-pixel bitmap: row 12 is at 192,
			// row 13 would be at 208 and lands at 8.
			const int y = (i * 16) % 200;
			port.drawString (rows[size_t (i)].c_str (), URect (0, y, 300, y + 16), 0, 2);
			benchmark::DoNotOptimize (port.getStringWidth (rows[size_t (i)].c_str ()));
		}
	}
	// Detaches the view from the device before either is released.
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kRows);
}

void BM_ListWithoutTheTool (benchmark::State& state)
{
	drawList (state, false);
}
BENCHMARK (BM_ListWithoutTheTool)->Unit (benchmark::kMillisecond);

void BM_ListWithTheToolOnUs (benchmark::State& state)
{
	drawList (state, true);
}
BENCHMARK (BM_ListWithTheToolOnUs)->Unit (benchmark::kMillisecond);

void BM_ComposedTextsThroughTheTool (benchmark::State& state)
{
	ToolScope scope;
	scope.tool->selectLanguage (1);
	std::vector<std::u16string> texts;
	for (int i = 0; i < kComposed; i++)
		texts.push_back (composed (i));
	// Kept out of the timed loop, so work the tool does only on first meeting a text is not in the
	// figure.
	for (const std::u16string& text : texts) // the first pass
		benchmark::DoNotOptimize (scope.tool->translateText (text.c_str ()));
	for (auto _ : state)
		for (const std::u16string& text : texts)
			benchmark::DoNotOptimize (scope.tool->translateText (text.c_str ()));
	state.SetItemsProcessed (state.iterations () * kComposed);
}
BENCHMARK (BM_ComposedTextsThroughTheTool)->Unit (benchmark::kMillisecond);

void BM_ComposedTextsInAHashMap (benchmark::State& state)
{
	std::unordered_map<std::u16string, std::u16string> map;
	std::vector<std::u16string> texts;
	for (int i = 0; i < kComposed; i++)
	{
		texts.push_back (composed (i));
		// Swaps the six characters of "Track " for "Spur ": "Track 5 of 100000" maps to "Spur 5 of
		// 100000".
		map.emplace (texts.back (), u"Spur " + texts.back ().substr (6));
	}
	for (auto _ : state)
		for (const std::u16string& text : texts)
		{
			// Looked up from the caller's pointer, as the tool is asked.
			auto it = map.find (std::u16string (text.c_str ()));
			// Every text was inserted above, so the fallback to the text itself is not taken here.
			benchmark::DoNotOptimize (it == map.end () ? text.c_str () : it->second.c_str ());
		}
	state.SetItemsProcessed (state.iterations () * kComposed);
}
BENCHMARK (BM_ComposedTextsInAHashMap)->Unit (benchmark::kMillisecond);

} // namespace

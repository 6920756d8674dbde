// Category look-ups as the program makes them: 100,000 questions, a third
// each for a category's colour index (by its 8-bit name), a file's transpose
// lock (its attribute set's "MusicalCategory" and "MusicalInstrument") and a
// type's General MIDI program (a "category|type" value), on a tree shaped
// like the shipped "typelist" (13 categories of 3 to 8 types). Beside it:
// plain std::unordered_map look-ups of the same paths.
#include "devices/media/fcategorytree.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kQuestions = 100000;

struct Rig
{
	IPtr<FXmlTree> tree = adoptPtr (new FXmlTree);
	std::vector<std::string> categories;
	std::vector<std::string> paths; ///< "category|type"
	std::vector<std::string> types;
	std::vector<IPtr<Dovrel::PAttributes>> files;
	std::vector<FVariant> programValues;

	std::unordered_map<std::string, int> colorMap;
	std::unordered_map<std::string, bool> lockMap;
	std::unordered_map<std::string, int> programMap;

	Rig ()
	{
		for (int c = 0; c < 13; c++)
		{
			const std::string category = "Category " + std::to_string (c);
			auto* node = new CategoryNode (String (category.c_str ()).text16 (), c + 1);
			for (int t = 0; t < 3 + c % 6; t++)
			{
				const std::string type = "Type " + std::to_string (c) + "." + std::to_string (t);
				const bool lock = c == 4;
				node->addChild (new TypeNode (String (type.c_str ()).text16 (), (int8)(c * 8 + t), lock));
				paths.push_back (category + "|" + type);
				types.push_back (type);
				lockMap[category + "|" + type] = lock;
				programMap[type] = c * 8 + t;
				auto set = adoptPtr (new Dovrel::PAttributes);
				set->set ("MusicalCategory", FVariant (category.c_str ()), 0);
				set->set ("MusicalInstrument", FVariant (String (type.c_str ()).text16 ()), 0);
				files.push_back (set);
			}
			tree->getRoot ()->addChild (node);
			categories.push_back (category);
			colorMap[category] = c + 1;
		}
		for (const std::string& path : paths)
			programValues.emplace_back (path.c_str ());
	}
};

Rig& rig ()
{
	static Rig made;
	return made;
}

void BM_CategoryTreeLookUps (benchmark::State& state)
{
	Rig& r = rig ();
	const size_t typeCount = r.paths.size ();
	for (auto _ : state)
	{
		int64 sum = 0;
		for (int i = 0; i < kQuestions; i++)
			switch (i % 3)
			{
				case 0: sum += r.tree->getColorIndexOf (r.categories[(size_t)i % r.categories.size ()].c_str ()); break;
				case 1: sum += r.tree->isTransposeLocked (r.files[(size_t)i % typeCount].get ()); break;
				default: sum += r.tree->getGmProgramOf (r.programValues[(size_t)i % typeCount]); break;
			}
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kQuestions);
}
BENCHMARK (BM_CategoryTreeLookUps)->Unit (benchmark::kMillisecond);

// The peer answers the same questions from the same inputs: the category
// name, the file's attribute set (its two texts joined into the key), the
// type after the bar of the program value.
void BM_CategoryUnorderedMapLookUps (benchmark::State& state)
{
	Rig& r = rig ();
	const size_t typeCount = r.paths.size ();
	for (auto _ : state)
	{
		int64 sum = 0;
		for (int i = 0; i < kQuestions; i++)
			switch (i % 3)
			{
				case 0: sum += r.colorMap.find (r.categories[(size_t)i % r.categories.size ()])->second; break;
				case 1:
				{
					// The same attribute set read, its two texts joined into the key.
					Dovrel::PAttributes& file = *r.files[(size_t)i % typeCount];
					FVariant category, instrument;
					file.get ("MusicalCategory", &category);
					file.get ("MusicalInstrument", &instrument);
					std::string key (category.string8);
					key += '|';
					for (const char16* c = instrument.string16; *c; c++)
						key += (char)*c;
					category.clear ();
					instrument.clear ();
					auto found = r.lockMap.find (key);
					sum += found != r.lockMap.end () && found->second;
					break;
				}
				default:
				{
					const char8* path = r.programValues[(size_t)i % typeCount].string8;
					sum += r.programMap.find (std::string (std::strchr (path, '|') + 1))->second;
					break;
				}
			}
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kQuestions);
}
BENCHMARK (BM_CategoryUnorderedMapLookUps)->Unit (benchmark::kMillisecond);

} // namespace

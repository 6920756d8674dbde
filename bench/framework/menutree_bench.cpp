// The menu-tree filter against a plain scan.
//
// A menu of 5,000 items (50 submenus of 100 items, titled like "Strings
// 0042 Violin") is shown as a tree by the menu-tree informer; each pass
// filters it with a search text and clears the filter again (the matcher
// over every title, the visibility marks and the tree's refresh). Beside
// it, what a caller would otherwise write: a loop over the same titles
// that lower-cases each and looks for the text, marking the matches.
//
// A third run measures the foundation's string matcher alone over the
// same titles, the share of the filter that is matching.
//
// Ratio: compare the times.
#include "core/fstringmatcher.h"
#include "core/iptr.h"
#include "framework/tree/umenutreeselector.h"
#include "ui/menus/umenu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kMenuFolders = 50;
constexpr int kMenuPerFolder = 100;
const char* const kMenuSections[] = {"Strings", "Brass", "Winds", "Keys", "Drums"};
const char* const kMenuInstruments[] = {"Violin", "Cello", "Horn", "Flute", "Piano", "Snare", "Organ", "Harp"};

IPtr<UMenu> makeBenchMenu ()
{
	auto menu = adoptPtr (new UMenu (u"Sounds"));
	for (int f = 0; f < kMenuFolders; f++)
	{
		auto* folder = new UMenu (String ().format ("%s %02d", kMenuSections[f % 5], f).text16 ());
		for (int i = 0; i < kMenuPerFolder; i++)
		{
			String title;
			title.format ("%s %04d %s", kMenuSections[f % 5], f * kMenuPerFolder + i, kMenuInstruments[i % 8]);
			folder->appendItem (title.text16 (), f * kMenuPerFolder + i + 1, nullptr);
		}
		menu->appendItem (folder);
	}
	return menu;
}

void BM_MenuTreeFilter (benchmark::State& state)
{
	IPtr<UMenu> menu = makeBenchMenu ();
	auto informer = adoptPtr (new UMenuTreeInformer (menu.get (), nullptr));
	informer->getTree ()->buildAllChildren ();
	const String search (u"cello");
	const String none;
	for (auto _ : state)
	{
		informer->applyFilter (search);
		informer->applyFilter (none);
	}
	state.SetItemsProcessed (state.iterations () * kMenuFolders * kMenuPerFolder);
}
BENCHMARK (BM_MenuTreeFilter)->Unit (benchmark::kMillisecond);

void BM_MenuTitlePlainScan (benchmark::State& state)
{
	IPtr<UMenu> menu = makeBenchMenu ();
	const std::string search = "cello";
	std::vector<const UMenuItem*> matched;
	for (auto _ : state)
	{
		matched.clear ();
		for (int f = 0; f < menu->countItems (); f++)
		{
			UMenu* folder = menu->getItem (f)->getSubMenu ();
			for (int i = 0; folder && i < folder->countItems (); i++)
			{
				UMenuItem* item = folder->getItem (i);
				std::string title = item->getTitle ().text8 ();
				std::transform (title.begin (), title.end (), title.begin (), [] (unsigned char c) { return std::tolower (c); });
				if (title.find (search) != std::string::npos)
					matched.push_back (item);
			}
		}
		benchmark::DoNotOptimize (matched.data ());
	}
	state.SetItemsProcessed (state.iterations () * kMenuFolders * kMenuPerFolder);
}
BENCHMARK (BM_MenuTitlePlainScan)->Unit (benchmark::kMillisecond);

void BM_MenuTitleMatcherOnly (benchmark::State& state)
{
	IPtr<UMenu> menu = makeBenchMenu ();
	auto list = adoptPtr (new FObjectDescriptionList);
	for (int f = 0; f < menu->countItems (); f++)
	{
		UMenu* folder = menu->getItem (f)->getSubMenu ();
		for (int i = 0; folder && i < folder->countItems (); i++)
			list->add (static_cast<FObject*> (folder->getItem (i)), folder->getItem (i)->getTitle ().text16 (), nullptr);
	}
	for (auto _ : state)
	{
		auto matcher = adoptPtr (new FStringMatcher (u"cello"));
		IStringMatchResultList* found = matcher->matchDescriptions (list.get ());
		benchmark::DoNotOptimize (found->count ());
		found->release ();
	}
	state.SetItemsProcessed (state.iterations () * kMenuFolders * kMenuPerFolder);
}
BENCHMARK (BM_MenuTitleMatcherOnly)->Unit (benchmark::kMillisecond);

} // namespace

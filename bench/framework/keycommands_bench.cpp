// Key presses looked up in the command manager's key table: 400 commands
// with one key each (letters, digits and named keys under every modifier
// set), then presses of bound and unbound keys in a fixed random order.
// Beside it, what a caller would otherwise pick: a std::unordered_map from
// the packed canonical key to the command. And the key table read back from
// its stored attribute form, against the same key texts parsed in a loop.
#include "framework/commands/gcommandmanager.h"
#include "storage/fattributes.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCommands = 400;

std::vector<UKeyCode> allKeys ()
{
	std::vector<UKeyCode> keys;
	for (uint8 mods = 0; mods < 16 && (int)keys.size () < kCommands; mods++)
	{
		for (char16 c = u'A'; c <= u'Z'; c++)
			keys.emplace_back (c, 0, mods);
		for (uint8 vkey = kVKeyF1; vkey < kVKeyF1 + 12; vkey++)
			keys.emplace_back (0, vkey, mods);
	}
	keys.resize (kCommands);
	return keys;
}

struct Table
{
	GCommandManager manager;
	std::vector<UKeyCode> presses;
	Table ()
	{
		std::vector<UKeyCode> keys = allKeys ();
		for (int i = 0; i < kCommands; i++)
			manager.addCommand (i % 2 ? "Edit" : "Transport", ("Command " + std::to_string (i)).c_str (), nullptr,
			                    keys[(size_t)i]);
		std::mt19937 random (7);
		for (int i = 0; i < 1000; i++)
		{
			UKeyCode key = keys[random () % keys.size ()];
			if (i % 4 == 0)
				key.modifiers ^= 0x10; // no such binding
			presses.push_back (key);
		}
	}
};

void BM_KeyTableLookUp (benchmark::State& state)
{
	Table table;
	for (auto _ : state)
		for (const UKeyCode& key : table.presses)
			benchmark::DoNotOptimize (table.manager.findKeyCommand (key));
	state.SetItemsProcessed (state.iterations () * (int64_t)table.presses.size ());
}
BENCHMARK (BM_KeyTableLookUp);

void BM_HashMapLookUp (benchmark::State& state)
{
	Table table;
	std::unordered_map<uint32, GKeyCommand*> map;
	for (int32 i = 0; i < table.manager.countKeyCommands (); i++)
		map.emplace (table.manager.getKeyCommand (i)->getKeyNumber (), table.manager.getKeyCommand (i));
	for (auto _ : state)
		for (const UKeyCode& key : table.presses)
		{
			auto it = map.find (key.toNormalizedInt ());
			benchmark::DoNotOptimize (it == map.end () ? nullptr : it->second);
		}
	state.SetItemsProcessed (state.iterations () * (int64_t)table.presses.size ());
}
BENCHMARK (BM_HashMapLookUp);

void BM_LoadStoredKeyCommands (benchmark::State& state)
{
	Table table;
	FAttributes form;
	table.manager.storeAttributes (form);
	for (auto _ : state)
		table.manager.loadAttributes (form);
	state.SetItemsProcessed (state.iterations () * kCommands);
}
BENCHMARK (BM_LoadStoredKeyCommands);

void BM_ParseKeyTextsInALoop (benchmark::State& state)
{
	std::vector<String> texts;
	for (const UKeyCode& key : allKeys ())
	{
		String text;
		key.toString (text, false);
		texts.push_back (text);
	}
	for (auto _ : state)
		for (const String& text : texts)
		{
			UKeyCode key;
			key.fromString (text.text16 (), false);
			benchmark::DoNotOptimize (key.toNormalizedInt ());
		}
	state.SetItemsProcessed (state.iterations () * kCommands);
}
BENCHMARK (BM_ParseKeyTextsInALoop);

} // namespace

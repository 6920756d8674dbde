// A live translator for tests: shows each text its table names in the
// table's words and every other text as it is, installed as the process's
// live translator while it lives (the one before put back when it ends).
#pragma once

#include "ui/graphics/graphicsfactory.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace uitest {

class LiveTranslatorScope : public IRealtimeTranslator
{
public:
	/** Each entry: a text and the words it shows in. */
	explicit LiveTranslatorScope (std::initializer_list<std::pair<const char16*, const char16*>> entries)
	: previous (std::exchange (IRealtimeTranslator::instance, this))
	{
		for (const auto& [text, shown] : entries)
			table[text] = shown;
	}
	~LiveTranslatorScope () { IRealtimeTranslator::instance = previous; }
	LiveTranslatorScope (const LiveTranslatorScope&) = delete;
	LiveTranslatorScope& operator= (const LiveTranslatorScope&) = delete;

	const char16* translateText (const char16* text) override
	{
		if (!text)
			return nullptr;
		const auto found = table.find (text);
		return found != table.end () ? found->second.c_str () : text;
	}
	const char16* translateDrawnText (UDrawDevice*, const char16* text, const URect&) override { return text; }
	int32 getStringWidth (const UFont&, const char16*) override { return 0; }
	void getStringExtent (const UFont&, const char16*, URect&) override {}
	const char16* noteTooltip (const char16* text, UView*, const UPoint&) override { return text; }
	const char16* noteFeedback (const char16* text, UView*, const UPoint&) override { return text; }
	void beginMenu (UMenu*) override {}
	void endMenu () override {}

private:
	std::map<std::u16string, std::u16string> table;
	IRealtimeTranslator* previous;
};

} // namespace uitest

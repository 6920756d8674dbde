// Test helpers of the preset tests: a scope that answers alerts by script and
// records their texts, attributes presets of one level, the names of a list,
// and typing a name into the next asking dialog.
#pragma once

#include "ui/app/uitestsupport.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "core/fstring.h"
#include "storage/fattributes.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest {

class PresetAlertScope
{
public:
	/** Answers popped in order; 2 (the second button) when none is left. */
	static inline std::vector<int32> answers;
	static inline std::vector<std::string> asked;
	/** Called before an alert answers (posts the keys of the next dialog). */
	static inline std::function<void ()> onAlert;

	PresetAlertScope ()
	{
		answers.clear ();
		asked.clear ();
		onAlert = nullptr;
		saved = setAlertHandler (&PresetAlertScope::answer);
	}
	~PresetAlertScope ()
	{
		onAlert = nullptr;
		setAlertHandler (saved);
	}
	PresetAlertScope (const PresetAlertScope&) = delete;
	PresetAlertScope& operator= (const PresetAlertScope&) = delete;

private:
	AlertHandler saved = nullptr;

	static int32 answer (const char16* message, const char16*, const char16*, const char16*, int32)
	{
		asked.push_back (String (message).text8 ());
		if (onAlert)
			onAlert ();
		if (answers.empty ())
			return 2;
		const int32 next = answers.front ();
		answers.erase (answers.begin ());
		return next;
	}
};

/** A preset of the attributes {"Level": level}. */
inline void addLevelPreset (FPresetList& into, const char16* name, int32 level, bool writable = true)
{
	auto* attributes = new FAttributes;
	attributes->setInt ("Level", level);
	into.addPreset (attributes, name, writable, -1);
}

inline std::vector<std::string> presetNames (FPresetList& of)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < of.countPresets (false); i++)
		out.push_back (String (of.getPresetName (i)).text8 ());
	return out;
}

/** Replaces the proposed text of the next asking dialog and confirms it. */
inline void typeIntoNextDialog (HeadlessScope& scope, const std::string& text)
{
	std::vector<uint32> keys {0xFF08};
	for (char c : text)
		keys.push_back (uint32 (uint8 (c)));
	keys.push_back (0xFF0D);
	scope.postKeyPresses (keys);
}

} // namespace uitest

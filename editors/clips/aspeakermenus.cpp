/*
 * Fills menus with speaker arrangements and channel naming schemes, using the type or scheme
 * number as the tag. fillArrangementMenu either tests every type against a containing arrangement
 * or picks fixed lists by the application's features, which fillFromList then trims to the wanted
 * range.
 */
#include "editors/clips/aspeakermenus.h"

#include "audio/clips/audioutilities.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "ui/menus/umenu.h"

//------------------------------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------------------------------

namespace {

constexpr int32 kSep = 999999;

// The list ends at a negative entry and must ascend apart from separators, since the first type
// above upToType ends the walk. From type 10, the list 6 to 9, separator, 11 starts at 11, without
// a leading separator.
void fillFromList (UMenu* menu, const int32* list, int32 fromType, int32 upToType)
{
	int32 start = 0;
	while (list[start] >= 0 && (list[start] == kSep || (fromType != -1 && list[start] < fromType)))
		start++;
	bool pendingSeparator = false; // written only before a following entry
	for (int32 i = start; list[i] >= 0; i++)
	{
		// Tested before the upper bound, because the separator's mark is larger than the types and
		// would end the list there.
		if (list[i] == kSep)
		{
			pendingSeparator = true;
			continue;
		}
		if (upToType != -1 && list[i] > upToType)
			break;
		if (pendingSeparator)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		pendingSeparator = false;
		menu->appendItem (speakerArrangementName (list[i], false), list[i], nullptr);
	}
}

} // namespace

void fillArrangementMenu (UMenu* menu, const ASpeakerArrangement* containing, int32 fromType, int32 upToType)
{
	if (!menu)
		return;
	if (containing)
	{
		for (int32 type = 0; type <= 28; type++)
		{
			ASpeakerArrangement candidate (type), common;
			candidate.intersect (*containing, common);
			int32 n = candidate.countSpeakers ();
			// A candidate fits if the intersection loses none of its speakers. Five speakers
			// inside a containing six give 5 == 5 and 5 < 6; with one of them outside, common has
			// 4 and the type is skipped.
			if (n > 0 && common.countSpeakers () == n && n >= 2 && n < containing->countSpeakers ())
				menu->appendItem (speakerArrangementName (type, false), type, nullptr);
		}
		return;
	}
	static const int32 kStereoOnly[] = {0, 1, -1};
	static const int32 kSurroundMain[] = {0, 1, kSep, 10, kSep, 14, 15, -1};
	static const int32 kMoreSix[] = {6, 7, 8, 9, kSep, 11, 12, 13, kSep, 16, 17, -1};
	static const int32 kMoreAll[] = {6,  7,  8,  9,  kSep, 11, 12, 13, kSep, 16, 17, 18, 19, kSep, 20,
	                                 21, 22, 23, kSep, 24, 25, 26, 27, kSep, 28, -1};
	const bool app = hasApplication ();
	bool surround = !app || !isApplicationFeatureDisabled ("SURROUND");
	if (!surround)
	{
		fillFromList (menu, kStereoOnly, fromType, upToType);
		return;
	}
	fillFromList (menu, kSurroundMain, fromType, upToType);
	// This feature is a limit, so having it enabled selects the shorter list. Without an
	// application neither limit applies.
	const int32* more = app && !isApplicationFeatureDisabled ("SURROUND_6CH_MAX") ? kMoreSix : kMoreAll;
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	auto* sub = new UMenu (getTranslatedLiteral ("More..."));
	fillFromList (sub, more, fromType, upToType);
	menu->appendItem (sub);
}

UMenu* audioutil::createChannelNamingMenu ()
{
	auto* menu = new UMenu;
	for (int32 scheme = 0; scheme < audioutil::kChannelNamingSchemes; scheme++)
	{
		String text;
		audioutil::describeChannelNamingScheme (scheme, text);
		menu->appendItem (text.text16 (), scheme, nullptr);
	}
	return menu;
}

// Skin texts an outside module gives for its own templates, merged into a
// skin for a while (UISkinPart): whatever the text holds, the skin's own
// templates, definitions and resources are there while it is merged and
// after it left, and exactly as many nodes as before remain.
//
// Input: one mode byte (bit 0: a second part merged over the first and
// leaving before it; bit 1: the skin is replaced while the part is merged),
// then the text.
#include "fuzztarget.h"

#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace skinpart_fuzz {

constexpr const char8* kOwnSkin = "<skin><definitions><define name=\"own\" value=\"3\"/></definitions>"
                                  "<resources><bitmap name=\"ownBitmap\" path=\"own.png\"/></resources>"
                                  "<templates><template name=\"Own\" size=\"0,0,10,10\"/></templates></skin>";

size_t countNodes (UIDescription& description)
{
	size_t count = 0;
	for (UIDescription::Section section : {UIDescription::kHeader, UIDescription::kTemplates, UIDescription::kResources,
	                                       UIDescription::kScheme, UIDescription::kDefinitions})
		count += description.getSection (section)->getChildren ().size ();
	return count;
}

/** The skin's own nodes are found; exact: with their own values (a merged
 * part may name its own alike meanwhile). */
void checkOwn (UIDescription& description, bool exact)
{
	int32 value = 0;
	if (!description.findTemplate ("Own") || !description.getDefine ("own", value) || (exact && value != 3) ||
	    !description.findResource ("ownBitmap", kTagBitmap))
		std::abort ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	const auto* text = reinterpret_cast<const char8*> (body.data ());
	const int32 length = int32 (body.size ());

	UIWizard wizard;
	if (!wizard.addSkinText (kOwnSkin))
		return 0;
	const size_t before = countNodes (*wizard.getDescription ());
	{
		UISkinPart part (wizard, text, length);
		checkOwn (*wizard.getDescription (), false);
		// The program looks up what the module named.
		for (FTagNode* node : wizard.getDescription ()->getTemplates ()->getChildren ())
			wizard.getDescription ()->findTemplate (node->name.c_str ());
		if (mode & 1)
		{
			UISkinPart again (wizard, text, length);
			checkOwn (*wizard.getDescription (), false);
		}
		if (mode & 2)
			wizard.setDescription (new UIDescription);
	}
	if (!(mode & 2))
	{
		checkOwn (*wizard.getDescription (), true);
		if (countNodes (*wizard.getDescription ()) != before)
			std::abort ();
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char8* const texts[] = {
	    "<skin><templates><template name=\"Plugin Export Options\" size=\"0,0,300,40\">"
	    "<button title=\"Options\" size=\"4,4,200,22\"/></template></templates></skin>",
	    "<skin><header><info name=\"Skin-Name\" value=\"Module\"/></header>"
	    "<definitions><define name=\"own\" value=\"9\"/></definitions>"
	    "<scheme><color name=\"back\" color=\"#102030\"/></scheme>"
	    "<templates><template name=\"Own\"/><template name=\"Plugin Import Options\"/></templates></skin>",
	    "<templates><template name=\"Cut\"",
	};
	for (const char8* text : texts)
		for (uint8_t mode : {0, 1, 2})
		{
			vdfuzz::Bytes seed (1, mode);
			seed.insert (seed.end (), text, text + std::strlen (text));
			seeds.push_back (seed);
		}
}

} // namespace skinpart_fuzz

VD_FUZZ_TARGET (skinpart, skinpart_fuzz::fuzzOne, skinpart_fuzz::writeSeeds)

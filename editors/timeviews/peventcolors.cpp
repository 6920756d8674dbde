#include "editors/timeviews/peventcolors.h"

#include "components/applicationservices.h"
#include "model/commands/mattributecommands.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "ui/graphics/ucolorset.h"

namespace
{

constexpr uint32 kEventColorSetKey = 0x6F437645; // "EvCo"

/** The default event colours: muted, distinct hues that read on the dark
 * work area and carry white names. */
constexpr struct
{
	const char8* name;
	uint32 argb;
} kDefaultEventColors[] = {
    {"Red", 0xFFB8474Au},    {"Orange", 0xFFC0703Au}, {"Amber", 0xFFB89038u}, {"Olive", 0xFF8C9440u},
    {"Green", 0xFF4F9A55u},  {"Teal", 0xFF3F9590u},   {"Cyan", 0xFF3C8DAEu},  {"Blue", 0xFF4A74B8u},
    {"Indigo", 0xFF5E5CB0u}, {"Violet", 0xFF8256ACu}, {"Purple", 0xFFA04E98u}, {"Rose", 0xFFB44C74u},
    {"Slate", 0xFF66788Cu},  {"Sand", 0xFF9A8668u},   {"Moss", 0xFF6E8A5Au},  {"Steel", 0xFF5A7A94u},
};

MRoot* eventColorRootOf (CmObject* object, MContext* context)
{
	if (context)
		return dynamic_cast<MRoot*> (context->getRoot ());
	auto* event = dynamic_cast<MEvent*> (object);
	return event ? dynamic_cast<MRoot*> (event->getNodeOwner ()) : nullptr;
}

} // namespace

void fillWithFactoryEventColors (UColorSet& set)
{
	for (const auto& entry : kDefaultEventColors)
		set.addColor (String (getTranslatedLiteral (entry.name)), UColor (entry.argb));
}

UColorSet* getEventColorSet (MRoot* root)
{
	if (!root)
		return nullptr;
	if (auto* held = FCast<UColorSet> (root->getObject (kEventColorSetKey)))
		return held;
	auto* set = new UColorSet (u"Event Colors");
	set->deferChanges (true);
	fillWithFactoryEventColors (*set);
	set->storeAsDefault ();
	set->setFixedSize (true);
	set->deferChanges (false);
	// Kept with the root for its life, neither stored nor copied.
	root->setAttributeObject (kEventColorSetKey, set, 1, FAttributeValue::kNotInAttributes | FAttributeValue::kNotCopied);
	return set;
}

bool readColorAttribute (CmObject* object, int32& index)
{
	index = -1;
	auto* event = dynamic_cast<MEvent*> (object);
	FIntIDAttribute* stored = event ? event->findAttribute (MColorCommand::kIndexKey) : nullptr;
	if (!stored)
		return false;
	index = int32 (stored->getInt ());
	return true;
}

bool readCustomColorAttribute (CmObject* object, UColor& color)
{
	auto* event = dynamic_cast<MEvent*> (object);
	FIntIDAttribute* stored = event ? event->findAttribute (MColorCommand::kColorKey) : nullptr;
	if (!stored)
		return false;
	color.setARGB (uint32 (stored->getInt ()));
	return true;
}

bool findObjectColor (UColor& out, CmObject* object, MContext* context)
{
	if (!object)
		return false;
	if (readCustomColorAttribute (object, out))
		return true;
	MRoot* root = eventColorRootOf (object, context);
	if (!root)
		return false;
	int32 index = -1;
	if (readColorAttribute (object, index))
	{
		// An index beyond the set (a project from elsewhere) is no colour.
		UColorSet* set = getEventColorSet (root);
		if (!set || index < 0 || index >= set->count ())
			return false;
		out = set->getColor (index);
		return true;
	}
	auto* event = dynamic_cast<MEvent*> (object);
	if (!context)
	{
		MDataNode* container = event ? event->getParentNode () : nullptr;
		MEvent* first = container && container->countChildren () > 0 ? container->childAt (0) : nullptr;
		return first && first != event && findObjectColor (out, first, nullptr);
	}
	auto* edit = dynamic_cast<MEditContext*> (context);
	MEditContext* parent = edit ? edit->getParent () : nullptr;
	MEvent* container = context->getContainer ();
	if (parent && container && container != object)
		return findObjectColor (out, container, parent);
	return false;
}

UColor getEventDrawColor (CmObject* object, MContext* context)
{
	// The colour controller draws events plainly, always.
	return UColor (0);
}

PColorProvider& PColorProvider::instance ()
{
	static PColorProvider provider;
	return provider;
}

bool PColorProvider::getColor (uint32& argb, CmObject* object, MContext* context)
{
	UColor colour (0);
	if (!findObjectColor (colour, object, context))
		return false;
	argb = colour.getARGB ();
	return true;
}

namespace
{
/** The program's colour provider from static initialisation on. */
struct PColorProviderInstaller
{
	PColorProviderInstaller () { setColorProvider (&PColorProvider::instance ()); }
} colorProviderInstaller;
} // namespace

/*
 * Turns the component registry's audio classes into a plug-in menu and maps the chosen entry to an
 * integer and back. fillMenu walks the registry, addEntry filters and places one class, and the
 * collapse and split helpers then reshape the finished tree. The value, the entry tags and the
 * proxy's table share one encoding: 0 for none, otherwise runtime number + 1. A proxy copies the
 * tags once, when it is built, and from then on trades table indexes for source values. Two
 * filters reuse fillMenu to list plug-in titles for translation.
 */
#include "plugins/hosting/kpxeffecttypevalue.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <cctype>
#include <string>

DEFINE_UVALUE_CLASS (KpxEffectTypeValue, &UMenuValue::metaClass, 0);
DEFINE_UVALUE_CLASS (KpxEffectTypeProxyValue, &UIntValue::metaClass, 0);

namespace {

constexpr const char8* kEffectCategory = "Audio Module Class";
constexpr const char16* kMoreTitle = u"More Plug-ins...";

std::string effectTypeLower (const std::string& text)
{
	std::string out = text;
	// The lambda takes unsigned char because std::tolower is undefined for negative values, which
	// a plain char can hold for bytes above 127.
	std::transform (out.begin (), out.end (), out.begin (), [] (unsigned char c) { return (char)std::tolower (c); });
	return out;
}

bool effectTypeFeatureOff (const char8* name)
{
	UApplication* application = UApplication::getCurrent ();
	return !application || application->isFeatureOff (name);
}

bool effectTypeIsNone (UMenuItem* item)
{
	if (item->isSeparator ())
		return true;
	String title (item->getTitle ());
	return title == String (u"No Effect") || title == String (u"No KPX Instrument");
}

/** The folder of a class whose interface version is 3 (see the notes). */
std::string effectTypeFolder (const std::string& categories, int32 menuType)
{
	// The result has '/' between levels and is empty for the menu itself: "Fx|Delay|Stereo" gives
	// "Delay/Stereo", "Fx" gives "", "Spatial|Panner" gives "Spatial", and a lone "Instrument"
	// gives "Other".
	std::string path;
	size_t bar = categories.find ('|');
	if (bar == std::string::npos)
		path = categories == "Fx" ? "" : "Other";
	else if (categories.rfind ("Fx", 0) != 0 && categories.rfind ("Instrument", 0) != 0)
		path = categories.substr (0, bar);
	else
	{
		std::string rest = categories.substr (bar + 1);
		size_t next = rest.find ('|');
		if (next != std::string::npos)
		{
			std::string after = rest.substr (next + 1);
			path = rest.substr (0, next);
			for (const char* word : {"Surround", "Stereo", "Mono"})
				if (after.find (word) != std::string::npos)
				{
					path += "/";
					path += word;
					break;
				}
		}
		else
			path = rest;
		if (path == "Instrument")
			path.clear ();
		else if (path == "Fx")
			path = menuType == KpxEffectTypeValue::kInstruments ? "" : "Other";
	}
	return path;
}

/** Submenus before entries, each sorted by title; none entries and
 * separators stay at the top. */
void effectTypeInsertSorted (UMenu& menu, UMenuItem* item)
{
	bool isMenu = item->getSubMenu () != nullptr;
	String title (item->getTitle ());
	// The item goes before the first one that must follow it. An equal title does not count, so
	// duplicates keep the order in which they were added. A folder also stops at the first plain
	// entry, while an entry passes over folders.
	for (int32 i = 0; i < menu.countItems (); i++)
	{
		UMenuItem* other = menu.getItem (i);
		if (effectTypeIsNone (other))
			continue;
		bool otherIsMenu = other->getSubMenu () != nullptr;
		if (isMenu)
		{
			if (!otherIsMenu || String (other->getTitle ()).compare (title) > 0)
			{
				menu.insertItem (item, i);
				return;
			}
		}
		else if (!otherIsMenu && String (other->getTitle ()).compare (title) > 0)
		{
			menu.insertItem (item, i);
			return;
		}
	}
	menu.appendItem (item);
}

UMenu* effectTypeSubMenu (UMenu& menu, const String& title)
{
	for (int32 i = 0; i < menu.countItems (); i++)
		if (UMenu* sub = menu.getItem (i)->getSubMenu ())
			if (String (sub->getTitle ()) == title)
				return sub;
	auto* sub = new UMenu (title.text16 ());
	effectTypeInsertSorted (menu, sub);
	return sub;
}

/** A folder of one class becomes that class's entry; the top menu (and in
 * the instrument menu every folder) whose only item is a folder takes that
 * folder's items. */
void effectTypeCollapse (UMenu& menu, bool top, bool instruments)
{
	for (int32 i = 0; i < menu.countItems (); i++)
		if (UMenu* sub = menu.getItem (i)->getSubMenu ())
		{
			// Children fold first, so a chain such as Delay > Stereo > one class shrinks step by
			// step to that class.
			effectTypeCollapse (*sub, false, instruments);
			if (sub->countItems () == 1 && !sub->getItem (0)->getSubMenu ())
			{
				// A folder of one class becomes that class's entry.
				UMenuItem* only = sub->takeItem (0);
				menu.removeItem (sub);
				// The entry keeps the folder's position and is not sorted again: a lone "Wide"
				// stays where "Spatial + Panner" stood, ahead of a plain entry "Old".
				menu.insertItem (only, i);
			}
		}
	// A loop, because the items moved up can again be a single folder. A top menu that starts with
	// the none entry and its separator holds more than one item and so keeps its folders.
	while ((top || instruments) && menu.countItems () == 1 && menu.getItem (0)->getSubMenu ())
	{
		UMenu* sub = menu.getItem (0)->getSubMenu ();
		// The extra reference keeps sub usable after removeItem, until its items have moved.
		sub->addRef ();
		menu.removeItem (sub);
		while (sub->countItems () > 0)
			menu.appendItem (sub->takeItem (0));
		sub->release ();
	}
}

void effectTypeSplit (UMenu& menu)
{
	for (int32 i = 0; i < menu.countItems (); i++)
		if (UMenu* sub = menu.getItem (i)->getSubMenu ())
			if (String (sub->getTitle ()) != String (kMoreTitle))
				effectTypeSplit (*sub);
	if (menu.countItems () <= KpxEffectTypeValue::kMaxMenuItems)
		return;
	auto* more = new UMenu (kMoreTitle);
	int32 at = menu.countItems () > 1 && menu.getItem (1)->isSeparator () ? 2 : 0;
	menu.insertItem (more, at);
	// What lies past the limit moves over in order. With 100 entries the inserted folder makes
	// 101, so 68 move and 33 stay: the folder and 32 entries. The recursion then splits the 68 the
	// same way.
	while (menu.countItems () > KpxEffectTypeValue::kMaxMenuItems)
		more->appendItem (menu.takeItem (KpxEffectTypeValue::kMaxMenuItems));
	effectTypeSplit (*more);
}

// Separators and none entries count as leaves too, so callers that want classes must filter them
// out. A null menu gives nothing.
void effectTypeLeaves (UMenu* menu, std::vector<UMenuItem*>& out)
{
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		if (UMenu* sub = item->getSubMenu ())
			effectTypeLeaves (sub, out);
		else
			out.push_back (item);
	}
}

} // namespace

std::vector<FUID>& KpxEffectTypeValue::hiddenClasses ()
{
	static std::vector<FUID> hidden;
	return hidden;
}

KpxEffectTypeValue::KpxEffectTypeValue (int32 type) : UMenuValue (nullptr, UMenuValue::kTagMode), menuType (type)
{
	setMin (0);
	setMax (0);
}

void KpxEffectTypeValue::rebuildMenu ()
{
	if (UMenu* menu = getMenu ())
	{
		menu->removeAll ();
		fillMenu (*menu);
	}
}

void KpxEffectTypeValue::beforePopup ()
{
	rebuildMenu ();
	UMenuValue::beforePopup ();
}

int32 KpxEffectTypeValue::handleMessage (FMessage* message)
{
	// The popup asks every entry's target before it shows; an answer of 0
	// would grey every plug-in of the menu.
	if (message && message->hasId ("MenuCanSelect"))
		return 100;
	return UMenuValue::handleMessage (message);
}

// Appends to target without clearing it, which rebuildMenu does beforehand. Spatial and
// up/down-mix menus get no none entry, even with kWithNone set.
void KpxEffectTypeValue::fillMenu (UMenu& target)
{
	if ((filter & kWithNone) && (menuType == kInserts || menuType == kInstruments))
	{
		uint32 flags = getValue () == 0 ? 0x2 : 0;
		target.appendItem (menuType == kInstruments ? u"No KPX Instrument" : u"No Effect", 0, this, flags);
		target.appendItem (u"~-~", -1, nullptr);
	}
	FComponentRegistry* registry = FComponentRegistry::instance ();
	for (int32 i = 0; FComponentDescription* description = registry->getDescriptionAt (kEffectCategory, i); i++)
	{
		// The result is unused here, but addEntry takes the tag from peekRuntimeNumber, so this
		// call has to come first.
		description->getRuntimeNumber ();
		addEntry (target, *description);
	}
	effectTypeCollapse (target, true, menuType == kInstruments);
	effectTypeSplit (target);
}

void KpxEffectTypeValue::addEntry (UMenu& target, FComponentDescription& description)
{
	if (!description.isActive ())
		return;
	std::string categories = description.subCategories.text8 () ? description.subCategories.text8 () : "";
	std::string folded = effectTypeLower (categories);
	bool accepted = false;
	// Matching ignores case and is a plain substring search, except that spatial must open the
	// text: "Spatial|Panner" qualifies and "Fx|Spatial" does not. A class with both "Fx" and
	// "Instrument" lands in both menus.
	switch (menuType)
	{
		case kUpDownMix: accepted = folded.find ("up-downmix") != std::string::npos; break;
		case kSpatial: accepted = folded.rfind ("spatial", 0) == 0; break;
		case kInstruments: accepted = folded.find ("instrument") != std::string::npos; break;
		default: accepted = folded.find ("fx") != std::string::npos; break;
	}
	if (!accepted)
		return;
	for (const FUID& hidden : hiddenClasses ())
		if (hidden == description.getClassId ())
			return;
	// These marks are searched in the original text, so unlike the kind above they are
	// case-sensitive.
	bool missing = categories.find ("Missing") != std::string::npos;
	bool dspBased = categories.find ("DSPBased") != std::string::npos;
	bool external = categories.find ("External") != std::string::npos;
	bool offlineOnly = categories.find ("OnlyOfflineProcess") != std::string::npos;
	if (((filter & kNoExternal) && (external || dspBased)) || ((filter & kNoOfflineOnly) && offlineOnly) ||
	    ((filter & kNoMissing) && missing))
		return;
	String name (description.getName ());
	if (missing)
	{
		String decorated (u"!!! ");
		decorated.append (name.text16 ());
		decorated.append (u" !!!");
		name = decorated;
	}
	std::string path;
	std::string version = description.sdkVersion.text8 () ? description.sdkVersion.text8 () : "";
	if (missing)
		path = "Missing Plug-ins";
	else if (version.find ("KPX 3") != std::string::npos)
		path = effectTypeFolder (categories, menuType);
	// Only a whole first level is renamed: "Spatial/Stereo" becomes "Spatial + Panner/Stereo",
	// while "Spatializer" stays. The 7 is the length of "Spatial".
	if (path.rfind ("Spatial", 0) == 0 && (path.size () == 7 || path[7] == '/'))
		path = "Spatial + Panner" + path.substr (7);
	if (menuType == kSpatial)
		path.clear ();

	UMenu* folder = &target;
	// Walks the path level by level; "Delay/Stereo" yields "Delay" from 0 and "Stereo" from 6. An
	// empty path leaves folder at target, and empty parts create no folder.
	for (size_t start = 0; start < path.size ();)
	{
		size_t end = path.find ('/', start);
		std::string part = path.substr (start, end == std::string::npos ? std::string::npos : end - start);
		if (!part.empty ())
			folder = effectTypeSubMenu (*folder, String (part.c_str ()));
		start = end == std::string::npos ? path.size () : end + 1;
	}
	// The + 1 keeps tag 0 free for none, since a runtime number of 0 would otherwise look the
	// same; lookups subtract it again.
	int32 tag = description.peekRuntimeNumber () + 1;
	bool enabled = !missing;
	if (dspBased && effectTypeFeatureOff ("KPX_USE_KPX3_EXTERNALFX"))
		enabled = false;
	if (external && !dspBased && effectTypeFeatureOff ("KPX_USE_EXTERNALFX"))
		enabled = false;
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (false);
	// A class limited to one instance is greyed while that instance exists; a null manager counts
	// as no instances. The suffix is added before sorting, so it takes part in the order.
	if (description.getCardinality () == 1 && manager && manager->countInstances (&description) > 0)
	{
		name.append (u" (Used)");
		enabled = false;
	}
	else if (external && description.getCardinality () == 0)
	{
		name.append (u" (No DSP Resource)");
		enabled = false;
	}
	auto* entry = new UCommandMenuItem (name.text16 (), 0);
	entry->setTag (tag);
	entry->setTarget (this, false);
	entry->setEnabled (enabled);
	char digits[FUID::kStringSize];
	description.getClassId ().toString (digits);
	entry->setName (digits);
	if ((filter & kWithNone) && getValue () == tag)
		entry->setChecked (true);
	effectTypeInsertSorted (*folder, entry);
}

void KpxEffectTypeValue::toString (String& text)
{
	int32 value = getValue ();
	if (value == 0)
	{
		text.assign (menuType == kInstruments ? u"No KPX Instrument" : u"No Effect");
		return;
	}
	// Runtime numbers are looked up without the + 1 of the value. A number that matches no class
	// gives an empty text, not the none text.
	FComponentDescription* description =
	    FComponentRegistry::instance ()->findByRuntimeNumber (kEffectCategory, value - 1);
	if (!description)
	{
		text.assign (u"");
		return;
	}
	String name (description->getName ());
	if (description->subCategories.find (0, "Missing") >= 0)
	{
		text.assign (u"!!! ");
		text.append (name.text16 ());
		text.append (u" !!!");
	}
	else
		text = name;
}

// Filters, hidden classes and the enabled state are not consulted, so a missing plug-in can be
// selected. An unknown class leaves the value untouched, and the value is read back to report
// whether setValue took the tag.
bool KpxEffectTypeValue::selectClass (const FUID& classId)
{
	FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ());
	if (!description)
		return false;
	int32 tag = description->getRuntimeNumber () + 1;
	setValue (tag);
	return getValue () == tag;
}

bool KpxEffectTypeValue::getClassOf (int32 value, FUID& classId)
{
	classId = FUID ();
	if (value == 0)
		return false;
	FComponentDescription* description =
	    FComponentRegistry::instance ()->findByRuntimeNumber (kEffectCategory, value - 1);
	if (!description)
		return false;
	classId = description->getClassId ();
	return true;
}

bool KpxEffectTypeValue::isEntryEnabled (int32 index)
{
	// Item pointers taken from this menu earlier must not be used after this call: it rebuilds the
	// menu and leaves it empty. The state is read before the items go.
	rebuildMenu ();
	UMenu* menu = getMenu ();
	UMenuItem* item = menu ? menu->findItemByTag (index + 1) : nullptr;
	bool enabled = item && item->isEnabled ();
	if (menu)
		menu->removeAll ();
	return enabled;
}

UMenuItem* KpxEffectTypeValue::findLeaf (UMenu* menu, int32 n)
{
	std::vector<UMenuItem*> leaves;
	effectTypeLeaves (menu, leaves);
	return n >= 0 && n < (int32)leaves.size () ? leaves[(size_t)n] : nullptr;
}

//------------------------------------------------------------------------
// KpxEffectTypeProxyValue
//------------------------------------------------------------------------
KpxEffectTypeProxyValue::KpxEffectTypeProxyValue (KpxEffectTypeValue* from) : UIntValue (0, 0), source (from)
{
	if (!source)
		return;
	// The table must exist before the index is looked up in it, and the proxy starts to observe
	// the source once both are set. The base setValue stores the index without writing it back to
	// the source.
	buildTable ();
	UIntValue::setValue (indexOfSourceValue ());
	source->addDependent (this);
}

KpxEffectTypeProxyValue::KpxEffectTypeProxyValue (const KpxEffectTypeProxyValue& other)
: UIntValue (other), source (nullptr), table (other.table)
{
}

KpxEffectTypeProxyValue::~KpxEffectTypeProxyValue ()
{
	if (source)
		source->removeDependent (this);
}

// Needs a non-null source. The table is a snapshot: with Echo, Tape and a missing class it holds
// four tags, none first, and the maximum is 3. Disabled entries stay in, the separator drops out,
// and classes registered later do not reach it.
void KpxEffectTypeProxyValue::buildTable ()
{
	table.clear ();
	source->rebuildMenu ();
	std::vector<UMenuItem*> leaves;
	effectTypeLeaves (source->getMenu (), leaves);
	for (UMenuItem* leaf : leaves)
		if (!leaf->isSeparator () && leaf->getTag () >= 0)
			table.push_back (leaf->getTag ());
	setMax (table.empty () ? 0 : (int32)table.size () - 1);
	if (UMenu* menu = source->getMenu ())
		menu->removeAll ();
}

int32 KpxEffectTypeProxyValue::indexOfSourceValue () const
{
	int32 wanted = source ? source->getValue () : 0;
	if (wanted == 0)
		return 0;
	for (size_t i = 0; i < table.size (); i++)
		if (table[i] == wanted)
			return (int32)i;
	// A value outside the table shares index 0 with none.
	return 0;
}

void KpxEffectTypeProxyValue::setValue (int32 index)
{
	if (!source)
	{
		UIntValue::setValue (index);
		return;
	}
	source->setValue (index > 0 && index < (int32)table.size () ? table[(size_t)index] : 0);
	UIntValue::setValue (index);
}

void KpxEffectTypeProxyValue::setValueAndNotify (int32 index)
{
	if (!source)
	{
		UIntValue::setValueAndNotify (index);
		return;
	}
	// The index is stored before the source notifies, so whoever reacts to that notification
	// already reads the new index here.
	UIntValue::setValue (index);
	source->setValueAndNotify (index > 0 && index < (int32)table.size () ? table[(size_t)index] : 0);
}

void KpxEffectTypeProxyValue::toString (String& text)
{
	if (!source)
	{
		UIntValue::toString (text);
		return;
	}
	// Without this flag the text follows the source's value; with it, the proxy's own index picks
	// the class, and a missing one appears without the exclamation marks.
	if (!(getFlags () & 0x400))
	{
		source->toString (text);
		return;
	}
	int32 index = getValue ();
	if (index == 0 || index >= (int32)table.size ())
	{
		text.assign (source->getMenuType () == KpxEffectTypeValue::kInstruments ? u"No KPX Instrument" : u"No Effect");
		return;
	}
	FComponentDescription* description =
	    FComponentRegistry::instance ()->findByRuntimeNumber (kEffectCategory, table[(size_t)index] - 1);
	text.assign (description ? description->getName () : u"");
}

void KpxEffectTypeProxyValue::update (FUnknown* changed, int32 message)
{
	// The proxy observes its source alone.
	if (!source || !changed)
	{
		UIntValue::update (changed, message);
		return;
	}
	// Uses the base setValue, because the override would write the index back into the source that
	// has just changed.
	if (message == 1)
		UIntValue::setValue (indexOfSourceValue ());
	else if (message == 2)
	{
		// From here on the proxy acts as a plain integer, and its destructor no longer touches the
		// source.
		source->removeDependent (this);
		source = nullptr;
	}
	else
		notifyChanged (message);
}

//------------------------------------------------------------------------
// Translation filters
//------------------------------------------------------------------------
namespace {

KpxInsertTranslationFilter insertTranslationFilter;
KpxSynthsTranslationFilter synthsTranslationFilter;

/** The titles of a full menu of the type (no "none" entry). */
bool collectPlugNames (int32 menuType, CmContainer& list)
{
	// The value is declared before the menu and so destroyed after it, as the menu's entries have
	// the value as their target. Apart from the cleared bit the filter keeps its default, so
	// offline-only classes are left out.
	auto value = adoptPtr (new KpxEffectTypeValue (menuType));
	value->setFilter (value->getFilter () & ~KpxEffectTypeValue::kWithNone);
	auto menu = adoptPtr (new UMenu);
	value->fillMenu (*menu);
	auto titles = adoptPtr (new CmArray);
	titles->ownership = CmContainer::kOwns;
	menu->collectTitles (*titles, 2, nullptr);
	const int32 before = list.size ();
	for (int32 i = 0; i < titles->size (); i++)
		if (auto* title = FCast<CmString> (titles->at (i)))
			if (title->text16 () && ConstString (title->text16 ()) != ConstString (UMenu::kSeparatorTitle))
				list.add (new CmString (title->text16 ()));
	// The list may already hold other names, so the result compares sizes instead of testing for
	// an empty list.
	return list.size () > before;
}

} // namespace

bool KpxInsertTranslationFilter::getTitle (String& title)
{
	title = getTranslatedLiteral ("Audio Plugs-in Names");
	return true;
}

bool KpxInsertTranslationFilter::collect (CmContainer& list)
{
	return collectPlugNames (KpxEffectTypeValue::kInserts, list);
}

bool KpxSynthsTranslationFilter::getTitle (String& title)
{
	title = getTranslatedLiteral ("Synth Plugs-in Names");
	return true;
}

bool KpxSynthsTranslationFilter::collect (CmContainer& list)
{
	return collectPlugNames (KpxEffectTypeValue::kInstruments, list);
}

// The menu value from which a slot chooses its plug-in: it builds a menu of
// the classes of category "Audio Module Class" (inserts, instruments,
// spatial panners or up/down-mix converters), sorted and grouped by the
// classes' categories, and its integer value is 0 for "none" or the class
// description's tag + 1.
//
// Threads: the main thread, like every value.
#pragma once

#include "ui/menus/umenuvalue.h"
#include "ui/translation/translationregistries.h"
#include "values/uintvalue.h"

#include "core/fuid.h"

#include <vector>

class FComponentDescription;
class UMenu;

class KpxEffectTypeValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (KpxEffectTypeValue, UMenuValue)

	enum MenuType : int32
	{
		kInserts = 0,
		kInstruments = 1,
		kSpatial = 2,
		kUpDownMix = 3,
	};
	enum Filter : uint32
	{
		kWithNone = 0x1,
		kNoBridged = 0x2,
		kNoExternal = 0x4,
		kNoOfflineOnly = 0x8,
		kNoMissing = 0x10,
	};
	/** A menu folds more items than this into "More Plug-ins...". */
	static constexpr int32 kMaxMenuItems = 33;

	explicit KpxEffectTypeValue (int32 menuType = kInserts);
	KpxEffectTypeValue (const KpxEffectTypeValue& other) = default;

	int32 getMenuType () const { return menuType; }
	void setMenuType (int32 type) { menuType = type; }
	uint32 getFilter () const { return filter; }
	void setFilter (uint32 bits) { filter = bits; }

	/** Empties the menu and fills it again. */
	void rebuildMenu ();
	void fillMenu (UMenu& target);
	void beforePopup () override;
	/** "MenuCanSelect" of the menu's entries (their target is this value):
	 * 100, each entry keeps the state the menu was built with (greyed only
	 * when missing, in use or without its resource). */
	int32 handleMessage (FMessage* message) override;
	void toString (String& text) override;

	/** Sets the value to the class's entry; false when the class is unknown. */
	bool selectClass (const FUID& classId);
	static bool getClassOf (int32 value, FUID& classId);
	bool getSelectedClass (FUID& classId) { return getClassOf (getValue (), classId); }
	/** Whether the entry with the tag index + 1 is enabled (the menu is
	 * built for the answer and emptied again). */
	bool isEntryEnabled (int32 index);
	/** The n-th leaf of the menu, depth first; null when none. */
	static UMenuItem* findLeaf (UMenu* menu, int32 n);

	/** The class IDs never offered in any menu (built-in processors the
	 * edition keeps out). Main thread. */
	static std::vector<FUID>& hiddenClasses ();

private:
	void addEntry (UMenu& target, FComponentDescription& description);

	int32 menuType = kInserts;
	uint32 filter = kNoOfflineOnly | kWithNone;
};

/** A plain integer value over an effect type value's selectable entries in
 * menu order (0 is "none"), for controls that step through the choices. It
 * observes its source and forgets it when the source goes. */
class KpxEffectTypeProxyValue : public UIntValue
{
public:
	DECLARE_CMCLASS (KpxEffectTypeProxyValue, UIntValue)

	explicit KpxEffectTypeProxyValue (KpxEffectTypeValue* source = nullptr);
	/** A copy without source (the table is kept). */
	KpxEffectTypeProxyValue (const KpxEffectTypeProxyValue& other);
	~KpxEffectTypeProxyValue () override;

	/** With a source: the source takes the entry's value (0 for index 0). */
	void setValue (int32 index) override;
	void setValueAndNotify (int32 index) override;
	void toString (String& text) override;
	/** The source's changes move the index; its destruction ends the link. */
	void update (FUnknown* changed, int32 message) override;

	KpxEffectTypeValue* getSource () const { return source; }
	const std::vector<int32>& getTable () const { return table; }
	/** The index of the source's current value; 0 when none. */
	int32 indexOfSourceValue () const;

private:
	void buildTable ();

	KpxEffectTypeValue* source = nullptr;
	std::vector<int32> table;
};

/** Tells live translation which texts are plug-in names (never to be
 * translated): every title of the insert menu ("Inserts") or the
 * instrument menu ("Synths") as a menu of all classes would show it,
 * without its "none" entry, and the titles of the submenus that gave
 * titles. One static instance each. Main thread. */
class KpxInsertTranslationFilter : public IRealtimeTranslatorBlacklist
{
public:
	const char8* getName () override { return "Inserts"; }
	bool getTitle (String& title) override;
	bool collect (CmContainer& list) override;
};

class KpxSynthsTranslationFilter : public IRealtimeTranslatorBlacklist
{
public:
	const char8* getName () override { return "Synths"; }
	bool getTitle (String& title) override;
	bool collect (CmContainer& list) override;
};

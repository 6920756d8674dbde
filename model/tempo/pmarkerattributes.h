// The catalogue of marker attributes: the 27 built-in attributes for film
// and post-production spotting and the user attributes a project defines,
// each a PMarkerAttributeDef (type, name, ID string); one catalogue per
// project, kept on the project root as its attribute 'MASe' and reached only
// through getMarkerAttributeSettings. The catalogue owns the column setup of
// the marker views (PMarkerViewOptions). The values live on the markers
// under the attribute's ID string, in each marker's user attribute set.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <vector>

class MMarkerEvent;
class MRemoveUserAttributeCommand;
class MRoot;
class PMarkerViewOptions;
class UColumnList;
class UValue;
struct FVariant;

/** Attribute types. */
enum MarkerAttributeType : int32
{
	kMarkerAttributeInvalid = -1,
	kMarkerAttributeText = 0,
	kMarkerAttributeNumber = 1,
	kMarkerAttributeYesNo = 2,
};

/** The translated name of a type ("Invalid", "Text", "Number", "Yes/No"); null for other codes. */
const char16* markerAttributeTypeName (int32 type);

/** The catalogue as other components read it. Operations keep this order. */
class IUserAttributeSettings : public FUnknown
{
public:
	virtual int32 getCount () = 0;
	virtual const char8* getIDString (int32 index) = 0;
	virtual int32 getCategory (int32 index) = 0;
	virtual int32 getType (int32 index) = 0;
	virtual const char16* getName (int32 index) = 0;
	virtual int32 getCategoryCount () = 0;
	virtual const char16* getCategoryTitle (int32 category) = 0;
	virtual const char8* getCategoryKey (int32 category) = 0;

	static constexpr FUID iid{0x2DC6F5FF, 0x50F34343, 0x95F8182C, 0x4CAB74E6};

protected:
	~IUserAttributeSettings () = default;
};

/** Hands out a project's catalogue by category ("marker"). */
class IUserAttributeSettingsAccessor : public FUnknown
{
public:
	/** Borrowed; null for anything but a project root and "marker". */
	virtual IUserAttributeSettings* getUserAttributeSettings (FUnknown* project, const char8* category) = 0;

	static constexpr FUID iid{0x1AE74C26, 0xCA064513, 0xBBF42E0C, 0x7AAE0C56};

protected:
	~IUserAttributeSettingsAccessor () = default;
};

/** One attribute. Binary body: int32 type, the name and the ID string as
 * archive strings. Attribute form: "Type", "Name", "IDString". */
class PMarkerAttributeDef : public CmObject
{
public:
	DECLARE_CMCLASS (PMarkerAttributeDef, CmObject)

	/** Text, "New Attribute", "INVALID_ID_STRING". */
	PMarkerAttributeDef ();
	/** A user attribute: the ID string "User:<number>". */
	PMarkerAttributeDef (const char16* name, int32 type, int32 userNumber);
	/** A built-in: the ID string "User:" and the key (the key itself when it is "User:"). */
	PMarkerAttributeDef (const char16* name, int32 type, const char8* key);
	PMarkerAttributeDef (const PMarkerAttributeDef& other) = default;

	int32 getType () const { return type; }
	void setType (int32 value) { type = value; }
	const String& getName () const { return name; }
	void setName (const char16* value) { name.assign (value ? value : u""); }
	/** The 8-bit ID string (a 16-bit one is narrowed in place first). */
	const char8* getIDString ();
	/** The user number of an ID string "User:<n>", 0 for any other. */
	int32 getUserNumber ();

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	int32 type = kMarkerAttributeText;
	String name;
	String idString;
};

/** The catalogue of one project (class version 1).
 *
 * Binary body, version 1 (written): one attribute set in the binary
 * attribute form holding the attribute form: "LastUserID", "NrUserAttributes"
 * (written, never read), "UserAttributes" (the user definitions), and
 * "ViewOptions". Version 0 (read): int32 last user number, int32 count n, n
 * definition bodies, then the column setup's body. Built-ins are never
 * stored. A loaded last user number below one an ID string already holds is
 * raised to it, so an ID string is never given twice.
 *
 * Stored defaults: the settings group "MarkerAttributeSettings" holds the
 * default user attributes ("MarkerUserAttributeList") and the default
 * column setup ("DefaultMarkerPanelColumns"). */
class PMarkerAttributeSettings : public CmObject, public IUserAttributeSettings
{
public:
	DECLARE_CMCLASS (PMarkerAttributeSettings, CmObject)

	static constexpr int32 kBuiltInCount = 27;
	static constexpr int32 kUserCategory = 6;
	static constexpr uint32 kRootKey = 0x6553414D; // 'MASe'
	static constexpr const char8* kSettingsGroup = "MarkerAttributeSettings";
	static constexpr const char8* kUserListKey = "MarkerUserAttributeList";
	static constexpr const char8* kColumnsKey = "DefaultMarkerPanelColumns";

	/** The built-ins, the stored default user attributes (no undo steps) and
	 * the stored (or default) column setup. */
	explicit PMarkerAttributeSettings (MRoot* root = nullptr);
	/** Definitions, last user number and root link copied; the view options shared. */
	PMarkerAttributeSettings (const PMarkerAttributeSettings& other);
	/** Stores the column setup as the default one. */
	~PMarkerAttributeSettings () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// ---- IUserAttributeSettings ----
	int32 getCount () override { return (int32)definitions.size (); }
	/** "" when empty; null outside the range. */
	const char8* getIDString (int32 index) override;
	/** -1 outside the range. */
	int32 getCategory (int32 index) override;
	int32 getType (int32 index) override;
	/** Built-in names translated at every call; null outside the range. */
	const char16* getName (int32 index) override;
	/** 7 with user attributes, else 6. */
	int32 getCategoryCount () override { return getCount () > kBuiltInCount ? 7 : 6; }
	const char16* getCategoryTitle (int32 category) override;
	const char8* getCategoryKey (int32 category) override;

	// ---- queries ----
	int32 countAttributes (bool userOnly) const;
	const char8* getIDStringAt (int32 index, bool userOnly);
	/** -1 when none has it (or null). */
	int32 getTypeOf (const char8* idString);
	/** The untranslated name; null when none. */
	const char16* getNameOf (const char8* idString);
	bool containsIDString (const char8* idString) { return findDefinition (idString, false) != nullptr; }
	PMarkerAttributeDef* findDefinition (const char8* idString, bool userOnly);
	int32 indexOf (const char8* idString);
	PMarkerAttributeDef* definitionAt (int32 index) const;
	/** The first definition of the type whose stored name equals the name. */
	const char8* findIDString (const char16* name, int32 type, bool userOnly);
	bool containsNameAndType (const char16* name, int32 type) { return findIDString (name, type, false) != nullptr; }
	int32 getLastUserNumber () const { return lastUserNumber; }
	MRoot* getRoot () const { return root; }
	void setRoot (MRoot* value) { root = value; }

	// ---- user attributes (no undo; the commands wrap them) ----
	/** The new ID string; null when a definition has this type and name. */
	const char8* addUserAttribute (const char16* name, int32 type);
	/** Removes the values from every marker of the project (handed to the
	 * command first when given) and the attribute's columns. */
	bool removeUserAttribute (const char8* idString, MRemoveUserAttributeCommand* command);
	bool renameUserAttribute (const char8* idString, const char16* newName);
	bool setUserAttributeType (const char8* idString, int32 newType);
	/** "%s - %i" from 2 up until no definition has the name. */
	void makeUniqueName (String& name);
	void storeUserAttributeDefaults ();
	/** The user attributes become the stored list in name and type; undoable:
	 * one step "Restore Marker Attribute Defaults" (none when nothing changes). */
	void restoreUserAttributeDefaults (bool undoable);

	// ---- column setup ----
	PMarkerViewOptions* getViewOptions () const { return viewOptions.get (); }
	UColumnList* getListColumns ();
	UColumnList* getDetailsColumns ();
	UColumnList* getInspectorColumns ();
	UValue* getShowIdValue ();
	void loadColumnDefaults ();
	void storeColumnDefaults ();

	bool isDetailsColumnVisible (int32 column);
	bool isDetailsAttributeColumnVisible (int32 index);
	bool isListColumnVisible (int32 column);
	bool isListAttributeColumnVisible (int32 index);
	void setDetailsColumnVisible (int32 column, bool visible);
	void setDetailsAttributeColumnVisible (int32 index, bool visible);
	void setListColumnVisible (int32 column, bool visible);
	void setListAttributeColumnVisible (int32 index, bool visible);

private:
	std::vector<IPtr<PMarkerAttributeDef>> definitions;
	IPtr<PMarkerViewOptions> viewOptions;
	int32 lastUserNumber = 0;
	MRoot* root = nullptr;

	void removeUserDefinitions ();
	void raiseLastUserNumber ();
	PMarkerViewOptions* ensureViewOptions ();
};

/** The root's catalogue, made and kept as its owned attribute 'MASe' on the
 * first request (a catalogue read with the project gets its root link); null
 * for a null root. */
PMarkerAttributeSettings* getMarkerAttributeSettings (MRoot* root);

/** Hands out the catalogue of a project root for the category "marker"
 * (exactly); made by the class registry under the ID of its interface. */
class PUserAttributeSettingsAccessor : public CmObject, public IUserAttributeSettingsAccessor
{
public:
	DECLARE_CMCLASS (PUserAttributeSettingsAccessor, CmObject)

	PUserAttributeSettingsAccessor () = default;
	PUserAttributeSettingsAccessor (const PUserAttributeSettingsAccessor& other)
	: CmObject (other), IUserAttributeSettingsAccessor ()
	{
	}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	IUserAttributeSettings* getUserAttributeSettings (FUnknown* project, const char8* category) override;
};

// ---- values on markers ----

/** The marker's value of a "User:" attribute, read from its user attribute
 * set and converted by the attribute's type in the catalogue: Yes/No an
 * integer (a text counts as yes when not empty and not beginning with "0"),
 * Number a double (0 when it does not parse), Text a text (owned by the
 * variant). False when absent. The caller clears the variant. */
bool getMarkerUserValue (MMarkerEvent* marker, const char8* idString, FVariant& value,
                         PMarkerAttributeSettings* settings);
bool hasMarkerUserValue (MMarkerEvent* marker, const char8* idString);
/** The value as it is stored (integer, double or text owned by the variant,
 * no conversion by type); false when absent. The caller clears the variant. */
bool getMarkerUserRawValue (MMarkerEvent* marker, const char8* idString, FVariant& value);
/** Stores the value (an empty variant removes it). */
void setMarkerUserValue (MMarkerEvent* marker, const char8* idString, const FVariant& value);
bool removeMarkerUserValue (MMarkerEvent* marker, const char8* idString);

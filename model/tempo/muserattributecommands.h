// The undoable commands of the marker attribute catalogue: adding, removing,
// renaming and retyping a user attribute, and the edit of one marker's
// attribute value. Each holds the catalogue with a reference; the
// user-attribute commands find their attribute again at every do and undo
// by name and type (an undone removal re-creates it under a new ID string).
// None merges with an earlier step. Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"

#include <utility>
#include <vector>

class MMarkerEvent;
class PMarkerAttributeSettings;

/** An FVariant that frees what it owns: copies copy its text or reference,
 * moves take it over. */
class HeldVariant
{
public:
	HeldVariant () = default;
	/** A copy of the variant. */
	explicit HeldVariant (const FVariant& copied) : value (copied) {}
	/** Takes over the variant as it is; it is left empty. */
	static HeldVariant adopt (FVariant& taken)
	{
		HeldVariant held;
		held.take (taken);
		return held;
	}
	HeldVariant (const HeldVariant& other) : value (other.value) {}
	HeldVariant (HeldVariant&& other) noexcept { take (other.value); }
	HeldVariant& operator= (HeldVariant other) noexcept
	{
		std::swap (value.type, other.value.type);
		std::swap (value.intValue, other.value.intValue);
		return *this;
	}
	~HeldVariant () { value.clear (); }

	const FVariant& get () const { return value; }
	bool isEmpty () const { return value.isEmpty (); }

private:
	void take (FVariant& from)
	{
		value.type = from.type;
		value.intValue = from.intValue;
		from.type = FVariant::kEmpty;
		from.intValue = 0;
	}
	FVariant value;
};

class MAddUserAttributeCommand : public MCommand
{
	DECLARE_CMCLASS (MAddUserAttributeCommand, MCommand)
public:
	MAddUserAttributeCommand () = default;
	MAddUserAttributeCommand (const char16* name, int32 type, PMarkerAttributeSettings* settings);
	MAddUserAttributeCommand (const MAddUserAttributeCommand& other) = default;

	/** Nothing to do (true) when it exists; each do takes the next user number. */
	bool doIt () override;
	/** Removes it (values on markers go unremembered). */
	bool undoIt () override;
	void collectAffected (CmContainer*, CmContainer*) override {}
	/** Attribute definitions and values only. */
	bool keepsEventTimes () const override { return true; }

private:
	String name;
	int32 type = 0;
	IPtr<PMarkerAttributeSettings> settings;
};

/** Remembers the values it takes off the markers (each marker with a
 * reference) and puts them back on undo. */
class MRemoveUserAttributeCommand : public MCommand
{
	DECLARE_CMCLASS (MRemoveUserAttributeCommand, MCommand)
public:
	MRemoveUserAttributeCommand () = default;
	/** Type -1 when the ID string names no attribute. */
	MRemoveUserAttributeCommand (const char8* idString, PMarkerAttributeSettings* settings);
	MRemoveUserAttributeCommand (const MRemoveUserAttributeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	/** The markers it holds values of, and their parents. */
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** Values only. */
	bool keepsEventTimes () const override { return true; }

	/** A copy of the value. */
	void rememberValue (MMarkerEvent* marker, const FVariant& value);
	/** Takes the value over (it is left empty). */
	void takeValue (MMarkerEvent* marker, FVariant& value);
	int32 countRemembered () const { return (int32)removed.size (); }
	/** Room for that many more values. */
	void reserveValues (int32 count) { removed.reserve (removed.size () + (size_t)count); }

private:
	struct Removed
	{
		IPtr<MMarkerEvent> marker;
		HeldVariant value;
	};
	String name;
	int32 type = -1;
	IPtr<PMarkerAttributeSettings> settings;
	std::vector<Removed> removed;
};

class MChangeUserAttributeNameCommand : public MCommand
{
	DECLARE_CMCLASS (MChangeUserAttributeNameCommand, MCommand)
public:
	MChangeUserAttributeNameCommand () = default;
	MChangeUserAttributeNameCommand (const char8* idString, const char16* newName, PMarkerAttributeSettings* settings);
	MChangeUserAttributeNameCommand (const MChangeUserAttributeNameCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer*, CmContainer*) override {}
	/** Attribute definitions and values only. */
	bool keepsEventTimes () const override { return true; }

private:
	String newName;
	String oldName;
	int32 type = -1;
	IPtr<PMarkerAttributeSettings> settings;
};

class MChangeUserAttributeTypeCommand : public MCommand
{
	DECLARE_CMCLASS (MChangeUserAttributeTypeCommand, MCommand)
public:
	MChangeUserAttributeTypeCommand () = default;
	MChangeUserAttributeTypeCommand (const char8* idString, int32 newType, PMarkerAttributeSettings* settings);
	MChangeUserAttributeTypeCommand (const MChangeUserAttributeTypeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer*, CmContainer*) override {}
	/** Attribute definitions and values only. */
	bool keepsEventTimes () const override { return true; }

private:
	String name;
	int32 oldType = -1;
	int32 newType = -1;
	IPtr<PMarkerAttributeSettings> settings;
};

/** Sets one marker's value of an attribute (an empty value removes it) and
 * puts the value it replaced (or its absence) back on undo. The attribute is
 * found again by name and type at every do and undo (a removal undone in
 * between re-creates it under a new ID string); a step whose attribute is
 * gone fails. */
class MChangeAttributeCommand : public MCommand
{
	DECLARE_CMCLASS (MChangeAttributeCommand, MCommand)
public:
	MChangeAttributeCommand () = default;
	MChangeAttributeCommand (MMarkerEvent* marker, const char8* idString, const FVariant& value,
	                         PMarkerAttributeSettings* settings);
	MChangeAttributeCommand (const MChangeAttributeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override;
	bool redoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** A user value only. */
	bool keepsEventTimes () const override { return true; }

	bool isUndone () const { return undone; }

private:
	IPtr<MMarkerEvent> marker;
	/** The attribute's ID string now; null when it is gone. */
	const char8* currentID ();
	String attribute; ///< the ID string it was made for
	String name;      ///< the attribute's untranslated name, with type its key
	int32 type = -1;
	bool newValueEmpty = true;
	bool wasAbsent = true;
	bool undone = false;
	String newText;
	double newNumber = 0;
	bool newFlag = false;
	HeldVariant oldValue; ///< the raw value replaced
	IPtr<PMarkerAttributeSettings> settings;
};
